#include "presentation/statistics_table.h"

#include "analysis/distance_segments.h"
#include "model/page_advice.h"
#include "model/parallel_work.h"
#include "model/text.h"
#include "presentation/activity_lists.h"
#include "presentation/number_text.h"
#include "presentation/row_figures.h"
#include "presentation/unit_format.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <optional>

namespace drovik {

namespace {

constexpr const char* monthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr std::array<const char*, columnCount> speedTitles = {
    "Segment",     "Total time",   "Total dist",   "Total speed", "Moving time",
    "Moving dist", "Moving speed", "Stopped time", "Start TOD",   "Finish TOD"};
constexpr std::array<const char*, columnCount> paceTitles = {
    "Segment",     "Total time",  "Total dist",   "Total pace", "Moving time",
    "Moving dist", "Moving pace", "Stopped time", "Start TOD",  "Finish TOD"};

constexpr double maxSegmentWindows = 1000000.0;
// Each thread faults in the pages of at least this many bytes of rows.
constexpr std::size_t rowFaultSliceBytes = std::size_t{2} << 20;

double TotalDistance(const Activity& activity)
{
    return activity.cumulativeDistance.empty() ? 0.0 : activity.cumulativeDistance.back();
}

void Show(TableView& view, int id, bool shown)
{
    ControlView& control = view.control(id);
    control.shown = shown;
    control.enabled = shown;
}

std::string FormatDate(const CalendarTime& time)
{
    const char* month = time.month >= 0 && time.month < 12 ? monthAbbreviations[time.month] : "???";
    return PrintC("%d %s %d  %02d:%02d:%02d", time.day, month, time.year + 1900, time.hour,
                  time.minute, time.second);
}

// One row of figures; a Segment, an Activity and a distance window all carry them.
template <typename Record>
TableRow MakeRow(std::string label, const Record& record, bool hundredths,
                 const DisplayOptions& options)
{
    return {std::move(label),
            FormatDuration(record.duration, hundredths),
            FormatDistance(record.distance, options),
            FormatSpeedOrPace(record.distance, record.duration, options),
            FormatDuration(record.movingTime, hundredths),
            FormatDistance(record.movingDistance, options),
            FormatSpeedOrPace(record.movingDistance, record.movingTime, options),
            FormatDuration(record.stoppedTime, hundredths),
            FormatTimeOfDay(record.start),
            FormatTimeOfDay(record.finish)};
}

// What the figure texts of one row are made from.
struct FigureSource {
    ChannelFigures figures;
    double elapsed = 0;        // seconds
    std::int32_t points = 0;
    bool hundredths = false;   // as the row's other durations
};

FigureRow MakeFigureRow(const FigureSource& row, const Activity& activity, const DisplayOptions& options)
{
    const std::int32_t sport = activity.sport;
    const ChannelFigures& figures = row.figures;
    FigureRow texts;
    for (std::size_t place = 0; place < channelFigureCount; ++place) {
        texts[place] = FormatChannelValue(channelFigures[place].channel, figures[place], options.useMiles, sport);
    }
    texts[static_cast<std::size_t>(FigureColumn::Ascent)] = FormatClimb(figures.ascent, options);
    texts[static_cast<std::size_t>(FigureColumn::Descent)] = FormatClimb(figures.descent, options);
    texts[static_cast<std::size_t>(FigureColumn::Elapsed)] = FormatDuration(row.elapsed, row.hundredths);
    AppendInteger(texts[static_cast<std::size_t>(FigureColumn::Points)], row.points);
    texts[static_cast<std::size_t>(FigureColumn::MeasuredBy)] = MeasuredByText(activity);
    return texts;
}

FigureSource WindowSource(const WindowFigures& window)
{
    return {window.channelFigures, window.duration, window.pointCount, true};
}

bool Shows(const TableView& view, FigureColumn column)
{
    return std::find(view.figureColumns.begin(), view.figureColumns.end(), column) != view.figureColumns.end();
}

// The spans of the rows of the activity's own segments, where the table
// shows them: the pass over the points is made only for the column.
ElapsedTimes ElapsedTimesShown(const Activity& activity, const TableView& view)
{
    if (Shows(view, FigureColumn::Elapsed)) {
        return MeasureElapsedTimes(activity);
    }
    ElapsedTimes none;
    none.segments.assign(activity.segments.size(), 0.0);
    return none;
}

// The figure columns of `choice` for the activity.
std::vector<FigureColumn> ChosenFigureColumns(const FigureColumnChoice& choice, const Activity& activity)
{
    if (!choice.listed.empty()) {
        return choice.listed;
    }
    std::vector<FigureColumn> columns;
    if (choice.available) {
        for (const FigureColumn column : allFigureColumns) {
            if (!choice.hidden[static_cast<std::size_t>(column)] && ActivityHasFigure(activity, column)) {
                columns.push_back(column);
            }
        }
    }
    return columns;
}

std::string SegmentLabel(std::int32_t width, std::int32_t number)
{
    std::string label = "Segment ";
    AppendInteger(label, number, width);
    return label;
}

// The rows of the equal-distance windows, as DistanceWindowStepper steps
// through them: each window starts where the last one ended and the rows end
// before the first window there is none of. Tens of thousands of windows are
// worked out and written a batch at a time, each batch in slices on a few
// threads straight into their places in the list; every window depends only
// on its own start, so the rows are those of the stepper. With `legMarks`
// the windows mark their legs (WindowSearch::legMarks).
void AddWindowRows(const WindowState& state, const Activity& activity, std::int32_t width,
                   double total, LegMark* legMarks, TableView& view)
{
    const std::size_t windowsPerBatch = MinimumSlice(8192);
    // A window takes a fraction of a microsecond: a few hundred are done
    // before the pool's threads would have woken.
    const std::size_t windowsPerThread = MinimumSlice(1024);
    const DisplayOptions options = DisplayOptionsOf(state);
    const double length = activity.resegmentLength;
    // Room for the rows there will be and a few more, since the windows are
    // counted by stepping, not by dividing; a later batch, should one be
    // needed, moves the rows once.
    // Fresh pages cost more to fault in than the rows to work out, so they
    // are advised to be large and faulted in by a few threads at once, as
    // far as rows are expected.
    const auto expected = static_cast<std::size_t>(std::min(std::ceil(total / length), maxSegmentWindows)) + 1;
    const std::size_t had = view.rows.capacity();
    constexpr std::size_t spareWindows = 2;
    view.rows.reserve(view.rows.size() + expected + spareWindows);
    if (view.rows.capacity() != had) {
        PrepareFreshPages(view.rows.data() + view.rows.size(),
                          (view.rows.capacity() - view.rows.size()) * sizeof(TableRow),
                          expected * sizeof(TableRow), rowFaultSliceBytes);
    }
    double from = 0;
    bool lastBatch = false;
    std::vector<double> starts;
    // The first batch takes all the windows expected, in one go, and no
    // more: a short track has a handful of windows, not a batch of thousands.
    std::size_t batch = MinimumSlice(expected + spareWindows);
    while (!lastBatch) {
        starts.clear();
        while (starts.size() < batch) {
            const double to = from + length;
            // A length that no longer moves the window on ends the rows.
            if (!(to > from)) {
                lastBatch = true;
                break;
            }
            starts.push_back(from);
            from = to;
        }
        const std::size_t first = view.rows.size();
        view.rows.resize(first + starts.size());
        TableRow* const rows = view.rows.data() + first;
        const bool withFigures = !view.figureColumns.empty();
        if (withFigures) {
            view.figureRows.resize(view.rows.size());
        }
        FigureRow* const figureRows = withFigures ? view.figureRows.data() + first : nullptr;
        std::atomic<bool> outOfMemory{false};
        std::atomic<std::size_t> firstMissing{starts.size()};
        RunInSlices(starts.size(), windowsPerThread, [&](std::size_t begin, std::size_t end) {
            try {
                // The windows of a slice come in order, so each search
                // starts where the last one ended.
                WindowSearch search;
                search.legMarks = legMarks;
                search.channelFigures = figureRows != nullptr;
                for (std::size_t i = begin; i < end; ++i) {
                    const std::optional<WindowFigures> window = DistanceWindowStats(
                        activity, starts[i], starts[i] + length, state.movingThreshold, search);
                    if (!window) {
                        // No row here nor, as cut below, after it.
                        std::size_t missing = firstMissing.load();
                        while (i < missing && !firstMissing.compare_exchange_weak(missing, i)) {
                        }
                        return;
                    }
                    const auto number = static_cast<std::int32_t>(first + i - 1);
                    rows[i] = MakeRow(SegmentLabel(width, number), *window, true, options);
                    if (figureRows != nullptr) {
                        figureRows[i] = MakeFigureRow(WindowSource(*window), activity, options);
                    }
                }
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        });
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        if (firstMissing < starts.size()) {
            view.rows.resize(first + firstMissing);
            if (withFigures) {
                view.figureRows.resize(view.rows.size());
            }
            return;
        }
        batch = windowsPerBatch;
    }
}

void AddRows(const WindowState& state, const Activity& activity, TableView& view)
{
    const DisplayOptions options = DisplayOptionsOf(state);
    const bool lapKind = IsLapKind(state.loadedFile.kind);
    view.rows.clear();
    view.figureRows.clear();
    const bool withFigures = !view.figureColumns.empty();

    // The entry only stores lengths that fit; the check here keeps a rebuild
    // from running without end should any other way ever store one.
    if (activity.resegmentLength > 0 && SegmentLengthFits(activity, activity.resegmentLength)) {
        const double total = TotalDistance(activity);
        view.rows.emplace_back(); // the whole activity's row, filled in below
        view.rows.emplace_back();
        const std::int32_t width = DigitCount(std::ceil(total / activity.resegmentLength));
        // The windows mark which of their legs count as stopped, so that the
        // window over the whole activity need not test every leg again.
        // Without room for the marks it tests them itself.
        std::vector<LegMark> marks;
        try {
            marks.assign(activity.points.size(), legUntested);
        } catch (const std::bad_alloc&) {
            marks.clear();
        }
        LegMark* const legMarks = marks.empty() ? nullptr : marks.data();
        AddWindowRows(state, activity, width, total, legMarks, view);
        WindowSearch search;
        search.knownMarks = legMarks;
        search.channelFigures = withFigures;
        const std::optional<WindowFigures> whole =
            DistanceWindowStats(activity, 0, total, state.movingThreshold, search);
        // A track of no length has no window; its own totals stand in for it.
        view.rows[0] = whole ? MakeRow("Complete activity", *whole, true, options)
                             : MakeRow("Complete activity", activity, lapKind, options);
        if (withFigures) {
            view.figureRows.resize(view.rows.size());
            // The row's channel figures are those of its window, as its
            // distance and times are; its span and points are the activity's.
            const FigureSource source{whole ? whole->channelFigures : RowFigures(activity, state.lapFigures),
                                      ElapsedTimesShown(activity, view).activity, activity.pointCount(),
                                      whole || lapKind};
            view.figureRows[0] = MakeFigureRow(source, activity, options);
        }
        return;
    }

    view.rows.push_back(MakeRow("Complete activity", activity, lapKind, options));
    view.rows.emplace_back();
    if (activity.segmentCount() > 1) {
        const std::int32_t width = DigitCount(activity.segmentCount());
        std::int32_t number = 0;
        for (const Segment& segment : activity.segments) {
            ++number;
            view.rows.push_back(MakeRow(SegmentLabel(width, number), segment, lapKind, options));
        }
    }
    if (withFigures) {
        const ElapsedTimes elapsed = ElapsedTimesShown(activity, view);
        view.figureRows.reserve(view.rows.size());
        view.figureRows.push_back(MakeFigureRow(
            {RowFigures(activity, state.lapFigures), elapsed.activity, activity.pointCount(), lapKind},
            activity, options));
        view.figureRows.emplace_back();
        if (activity.segmentCount() > 1) {
            for (std::size_t j = 0; j < activity.segments.size(); ++j) {
                const Segment& segment = activity.segments[j];
                view.figureRows.push_back(MakeFigureRow(
                    {RowFigures(activity, j, state.lapFigures), elapsed.segments[j], segment.pointCount, lapKind},
                    activity, options));
            }
        }
    }
}

} // namespace

bool ActivityHasFigure(const Activity& activity, FigureColumn column)
{
    const PointChannels& channels = activity.channels;
    if (IsChannelFigureColumn(column)) {
        return !channels.column(channelFigures[static_cast<std::size_t>(column)].channel).empty();
    }
    switch (column) {
    case FigureColumn::Ascent:
    case FigureColumn::Descent:
        break;
    case FigureColumn::Elapsed:
    case FigureColumn::Points:
        return true;
    case FigureColumn::MeasuredBy:
        return activity.measuredByDevice;
    }
    return !channels.elevationKnown.empty();
}

bool SegmentLengthFits(const Activity& activity, double length)
{
    const double total = TotalDistance(activity);
    return std::isfinite(total) && length > 0 && std::ceil(total / length) <= maxSegmentWindows;
}

namespace {

void RebuildTable(const WindowState& state, TableView& view)
{
    const LoadedFile& file = state.loadedFile;
    const bool haveActivity = file.activityCount() > 0;

    // The open button and the source-file frame are always there.
    for (int id = firstControlId; id < idFirstTableControl; ++id) {
        Show(view, id, true);
    }
    for (int id = idFirstTableControl; id <= idStatisticsList; ++id) {
        Show(view, id, haveActivity);
    }
    Show(view, idResegmentLabel, false);
    Show(view, idSegmentLength, false);
    view.notice.clear();
    Show(view, idMinimumStopLabel, haveActivity);
    Show(view, idMinimumStop, haveActivity);
    if (!haveActivity) {
        // A course, a monitoring file or waypoints load without an activity:
        // no row of the file before may stay behind under this one's name.
        std::vector<TableRow>().swap(view.rows);
        std::vector<FigureRow>().swap(view.figureRows);
        // Columns asked for by name stay, so that a header says the same
        // whatever the file held.
        view.figureColumns = view.figureChoice.listed;
        view.stops = ListTable();
        view.bestEfforts = ListTable();
        view.selectedActivityItem = -1;
        if (!file.name.empty()) {
            view.control(idFileName).text = file.name;
            view.notice = noActivityNotice;
        }
        return;
    }

    // The window keeps the selection in range; should it ever not, the first
    // activity is shown rather than reading past the array.
    const std::int32_t selected =
        state.selectedActivity >= 0 && state.selectedActivity < file.activityCount()
            ? state.selectedActivity
            : 0;
    const Activity& activity = file.activities[static_cast<std::size_t>(selected)];
    const DisplayOptions options = DisplayOptionsOf(state);

    view.control(idFileName).text = file.name;
    view.control(idActivityName).text = activity.name;
    view.control(idActivityDate).text = FormatDate(activity.start);

    if (file.activityCount() < 2) {
        Show(view, idSelectedActivityLabel, false);
        Show(view, idActivityList, false);
    } else {
        view.control(idSelectedActivityLabel).text =
            PrintC("Selected activity (#%d of %d)", selected + 1, file.activityCount());
        view.selectedActivityItem = selected;
    }

    if (activity.resegmentLength == 0) {
        view.control(idSegmentLength).text = "ORIGINAL";
    } else if (activity.resegmentLength > 0) {
        view.control(idSegmentLength).text = FormatDistance(activity.resegmentLength, options);
    }
    const bool resegmentable = activity.resegmentLength >= 0;
    Show(view, idResegmentLabel, resegmentable);
    Show(view, idSegmentLength, resegmentable);

    view.control(idThreshold).text = FormatThreshold(state.movingThreshold, options);
    view.control(idThresholdLabel).text = ThresholdLabel(options);
    view.control(idMinimumStopLabel).text = minimumStopLabel;
    view.control(idMinimumStop).text = FormatMinimumStopTime(state.minimumStopTime);

    const std::array<const char*, columnCount>& titles = state.showSpeed ? speedTitles : paceTitles;
    for (int column = 0; column < columnCount; ++column) {
        view.columnTitles[static_cast<std::size_t>(column)] = titles[static_cast<std::size_t>(column)];
    }

    view.figureColumns = ChosenFigureColumns(view.figureChoice, activity);
    AddRows(state, activity, view);
    if (!view.withLists) {
        view.stops = ListTable();
        view.bestEfforts = ListTable();
        return;
    }
    try {
        BuildStopsList(state, activity, view.stops);
        BuildBestEffortsList(state, activity, view.bestEfforts);
    } catch (const std::bad_alloc&) {
        view.stops = ListTable();
        view.bestEfforts = ListTable();
    }
}

} // namespace

bool RebuildStatisticsTable(const WindowState& state, TableView& view)
{
    // A million equal-distance rows, or the rows of half a million laps, take
    // hundreds of megabytes; should they not fit, the list is left empty and
    // the view says so, rather than an exception leaving the core or a table
    // without rows passing for a whole one.
    try {
        RebuildTable(state, view);
    } catch (const std::bad_alloc&) {
        std::vector<TableRow>().swap(view.rows);
        std::vector<FigureRow>().swap(view.figureRows);
        view.rowsOutOfMemory = true;
        return false;
    }
    view.rowsOutOfMemory = false;
    return true;
}

} // namespace drovik
