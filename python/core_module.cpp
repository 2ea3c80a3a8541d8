// drovik._core: the core's reading and figures for the Python package. The
// package (python/drovik) turns what this gives into pandas frames; the
// tables and lists travel as the numbers export writes them, so that Python
// sees the very figures the report prints, and the points as arrays filled
// here straight from the activity's records.

#include "analysis/moving_split.h"
#include "model/activity.h"
#include "model/message_sink.h"
#include "model/parallel_work.h"
#include "model/point_slices.h"
#include "model/text.h"
#include "model/time_zone.h"
#include "model/window_state.h"
#include "presentation/entry.h"
#include "presentation/list_export.h"
#include "presentation/load_pipeline.h"
#include "presentation/numbers_export.h"
#include "presentation/statistics_table.h"
#include "presentation/table_export.h"
#include "presentation/value_text.h"
#include "readers/fit/fit_import.h"
#include "readers/archive_path.h"
#include "readers/formats.h"
#include "readers/zip_archive.h"
#include "report/summary.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

using namespace drovik;

constexpr double nanosecondsPerSecond = 1e9;
// The fastest threshold the window takes: 100 mph, in km/h.
constexpr double maximumThreshold = 100 * kilometresPerMile;


const char* KindName(NumbersField kind)
{
    switch (kind) {
    case NumbersField::Text:
        return "text";
    case NumbersField::Integer:
        return "integer";
    case NumbersField::Number:
        break;
    case NumbersField::Time:
        return "time";
    }
    return "number";
}

py::list ColumnList(std::span<const NumbersColumn> columns, const std::vector<FigureColumn>& figures = {})
{
    py::list list;
    for (const NumbersColumn& column : columns) {
        list.append(py::make_tuple(column.name, KindName(column.kind)));
    }
    for (const FigureColumn figure : figures) {
        const NumbersColumn column = FigureNumbersColumn(figure);
        list.append(py::make_tuple(column.name, KindName(column.kind)));
    }
    return list;
}

// Messages can quote a file's bytes: Python decodes them as it decodes paths.
py::list ByteTexts(const std::vector<std::string>& texts)
{
    py::list list;
    for (const std::string& text : texts) {
        list.append(py::bytes(text));
    }
    return list;
}

// The options a table or list was asked for; what the view was last built
// with is kept so that asking again for the same costs no rebuild.
struct TableOptions {
    std::int32_t activity = 0;
    double segmentLength = 0; // metres, 0 for the file's own segments
    double threshold = kilometresPerMile;
    LapFigures lapFigures = LapFigures::Device;
    std::string timeZone = "activity"; // as drovik-report --time-zone takes it, checked
    double minimumStop = defaultMinimumStopTime;
    bool withLists = false;
    friend bool operator==(const TableOptions&, const TableOptions&) = default;
};

// One read file, shared by its File and Activity objects. Every use of the
// options takes the mutex: asking for another threshold changes the file's
// moving split, and Python threads may ask at once. The points and their
// channels are never changed after the read.
class ReadFile {
public:
    std::string path;
    WindowState state;
    TableView view;
    TableOptions built;
    std::mutex mutex;

    const Activity& ActivityAt(std::int32_t index) const
    {
        if (index < 0 || index >= state.loadedFile.activityCount()) {
            throw py::index_error("no such activity");
        }
        return state.loadedFile.activities[static_cast<std::size_t>(index)];
    }

    // Brings the state and the view to `options`; false when the table's
    // rows did not fit in memory.
    bool Prepare(const TableOptions& options)
    {
        if (options == built) {
            return !view.rowsOutOfMemory;
        }
        state.selectedActivity = options.activity;
        state.lapFigures = options.lapFigures;
        if (options.timeZone != shownZone) {
            TimeZoneChoice choice;
            ReadTimeZoneChoice(options.timeZone, choice);
            ChooseTimeZone(state, choice);
            shownZone = options.timeZone;
        }
        state.minimumStopTime = options.minimumStop;
        if (options.threshold != state.movingThreshold) {
            state.movingThreshold = options.threshold;
            SplitMovingStopped(state.loadedFile, state.movingThreshold);
        }
        Activity& activity = state.loadedFile.activities[static_cast<std::size_t>(options.activity)];
        if (activity.resegmentLength >= 0) {
            activity.resegmentLength = options.segmentLength;
        }
        view.withLists = options.withLists;
        RebuildStatisticsTable(state, view);
        built = options;
        return !view.rowsOutOfMemory;
    }

private:
    std::string shownZone = "activity"; // the zone of the state's times, as read
};

// The segment length in metres the table takes, checked as the window
// checks a typed one (100 m to 100 km, a million windows at most).
double CheckedSegmentLength(const std::optional<double>& metres, const Activity& activity)
{
    if (!metres || *metres == 0) {
        return 0;
    }
    WindowState probe;
    probe.useMiles = false;
    probe.loadedFile.activities.emplace_back();
    TableView view;
    const std::string text = PrintC("%.17g", *metres / 1000);
    if (!std::isfinite(*metres) ||
        ApplyEntry(probe, view, idSegmentLength, text) != EntryResult::Accepted ||
        !SegmentLengthFits(activity, *metres)) {
        throw py::value_error(PrintC("segment_length takes 100 to 100000 metres, not %g", *metres));
    }
    if (activity.resegmentLength < 0) {
        throw py::value_error("the activity's points are out of time order: it has no equal-distance segments");
    }
    return *metres;
}

double CheckedThreshold(const std::optional<double>& threshold)
{
    if (!threshold) {
        return kilometresPerMile;
    }
    if (!(*threshold >= 0 && *threshold <= maximumThreshold)) {
        throw py::value_error(PrintC("threshold takes 0 to %.6g km/h, not %g", maximumThreshold, *threshold));
    }
    return *threshold;
}

// The zone a table's times are shown in, as drovik-report --time-zone
// takes it.
std::string CheckedTimeZone(const std::string& text)
{
    TimeZoneChoice choice;
    if (!ReadTimeZoneChoice(text, choice)) {
        throw py::value_error("time_zone takes \"activity\", \"computer\" or the name of a zone such as "
                              "\"Europe/Paris\", not \"" + text + "\"");
    }
    return text;
}

LapFigures CheckedLapFigures(const std::string& text)
{
    if (text == "device") {
        return LapFigures::Device;
    }
    if (text == "points") {
        return LapFigures::Points;
    }
    throw py::value_error("lap_figures takes \"device\" or \"points\", not \"" + text + "\"");
}

// The path that is read for `path` and `member`, as drovik-report takes
// FILE and --member: a .zip names the activity file inside it that is read,
// the one named or the only one it holds. Sets `refusal` when the archive
// cannot give one; raises for a member the arguments cannot name.
std::string MemberPath(const std::string& path, const std::optional<std::string>& member, std::string& refusal)
{
    if (!HasZipSuffix(path)) {
        if (member) {
            throw py::value_error("member goes with a .zip file");
        }
        return path;
    }
    if (member) {
        return path + "/" + *member;
    }
    std::vector<ArchiveEntry> entries;
    {
        const py::gil_scoped_release released;
        if (!ListArchiveActivities(path, entries, refusal)) {
            return path;
        }
    }
    if (entries.empty()) {
        refusal = "the archive holds no " + ExtensionsText(" or ") + " file";
        return path;
    }
    if (entries.size() > 1) {
        std::string names;
        for (std::size_t i = 0; i < entries.size() && i < 3; ++i) {
            names += (i > 0 ? ", " : "") + entries[i].name;
        }
        names += entries.size() > 3 ? ", ..." : "";
        throw py::value_error(PrintC("the archive holds %zu activity files (%s): name one with member=",
                                     entries.size(), names.c_str()));
    }
    return path + "/" + entries.front().name;
}

py::tuple Load(const std::string& given, const std::optional<std::string>& member)
{
    std::string refusal;
    const std::string path = MemberPath(given, member, refusal);
    if (!refusal.empty()) {
        return py::make_tuple(py::none(), ByteTexts({refusal}));
    }
    auto file = std::make_shared<ReadFile>();
    file->path = path;
    file->view.figureChoice.available = true;
    RecordingMessageSink sink;
    LoadOutcome outcome;
    {
        const py::gil_scoped_release released;
        outcome = LoadActivityFile(file->state, file->view, path, sink);
    }
    std::vector<std::string> messages = sink.messages;
    if (outcome == LoadOutcome::NoReader) {
        messages.push_back("not a " + ExtensionsText(" or ") + " file");
    }
    if (outcome != LoadOutcome::Loaded) {
        return py::make_tuple(py::none(), ByteTexts(messages));
    }
    if (file->view.rowsOutOfMemory) {
        throw std::bad_alloc();
    }
    return py::make_tuple(file, ByteTexts(messages));
}

// The table's numbers lines with every figure column the activity has, and
// the columns' names and kinds.
py::tuple TableNumbers(ReadFile& file, std::int32_t index, std::optional<double> segmentLength,
                       std::optional<double> threshold, const std::string& lapFigures, const std::string& timeZone)
{
    TableOptions options;
    options.lapFigures = CheckedLapFigures(lapFigures);
    options.timeZone = CheckedTimeZone(timeZone);
    options.threshold = CheckedThreshold(threshold);
    std::string text;
    std::vector<FigureColumn> figures;
    {
        // The GIL goes before the lock is taken: a thread holding the lock
        // may be waiting for the GIL to return.
        const py::gil_scoped_release released;
        const std::lock_guard<std::mutex> lock(file.mutex);
        options.activity = index;
        options.segmentLength = CheckedSegmentLength(segmentLength, file.ActivityAt(index));
        if (!file.Prepare(options)) {
            throw std::bad_alloc();
        }
        figures = file.view.figureColumns;
        text = TableToNumbers(file.state, file.path, figures);
    }
    return py::make_tuple(py::bytes(text), ColumnList(TableNumbersColumns(), figures));
}

py::tuple ListNumbers(ReadFile& file, std::int32_t index, bool stops, double minimumStop)
{
    if (!(minimumStop >= 0 && std::isfinite(minimumStop))) {
        throw py::value_error(PrintC("minimum_stop takes seconds of 0 or more, not %g", minimumStop));
    }
    TableOptions options;
    options.minimumStop = minimumStop;
    options.withLists = true;
    const ListKind kind = stops ? ListKind::Stops : ListKind::BestEfforts;
    std::string text;
    {
        const py::gil_scoped_release released;
        const std::lock_guard<std::mutex> lock(file.mutex);
        file.ActivityAt(index);
        options.activity = index;
        if (!file.Prepare(options)) {
            throw std::bad_alloc();
        }
        text = ListToNumbers(file.state, kind, file.path);
    }
    return py::make_tuple(py::bytes(text), ColumnList(ListNumbersColumns(kind)));
}

// The points of an activity: the float columns in one block of rows (the
// layout a frame keeps them in, so that it takes the block without a copy),
// their names, the times in nanoseconds since 1970 (UTC) and the segment
// numbers. The points and their channels stay as read, whatever the
// options: no lock is needed.
py::tuple Points(const ReadFile& file, std::int32_t index)
{
    const Activity& activity = file.ActivityAt(index);
    const std::size_t count = activity.points.size();
    std::vector<std::string> names = {"latitude", "longitude", "elevation", "distance_m"};
    std::vector<Channel> channels;
    for (const Channel channel : allChannels) {
        if (!activity.channels.column(channel).empty()) {
            channels.push_back(channel);
            names.emplace_back(InfoOf(channel).pointNumbers);
        }
    }
    const std::size_t rows = names.size();
    py::array_t<double> block({rows, count});
    py::array_t<std::int64_t> times(static_cast<py::ssize_t>(count));
    py::array_t<std::int32_t> segments(static_cast<py::ssize_t>(count));
    double* const values = block.mutable_data();
    std::int64_t* const nanoseconds = times.mutable_data();
    std::int32_t* const numbers = segments.mutable_data();
    {
        const py::gil_scoped_release released;
        double* const latitude = values;
        double* const longitude = values + count;
        double* const elevation = values + 2 * count;
        double* const distance = values + 3 * count;
        // The columns of each point alone are filled in slices, which also
        // share out the faults of the fresh pages.
        RunInSlices(count, PointsPerThread(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const TrackPoint& point = activity.points[i];
                latitude[i] = point.latitude;
                longitude[i] = point.longitude;
                elevation[i] = activity.channels.hasElevation(i) ? point.elevation : std::nan("");
                nanoseconds[i] = std::llround(point.timeValue * nanosecondsPerSecond);
                numbers[i] = point.segmentNumber;
            }
            for (std::size_t c = 0; c < channels.size(); ++c) {
                double* const column = values + (4 + c) * count;
                for (std::size_t i = begin; i < end; ++i) {
                    column[i] = activity.channels.value(channels[c], i);
                }
            }
        });
        // The distance as the table adds it up, in one pass in order: each
        // segment's legs from 0, and the segments' sums one after another,
        // so that the last point of a file measured by its points has the
        // complete row's distance to the bit.
        double before = 0;
        for (const Segment& segment : activity.segments) {
            const auto first = static_cast<std::size_t>(segment.firstPoint);
            const auto last = first + static_cast<std::size_t>(segment.pointCount);
            double within = 0;
            for (std::size_t i = first; i < last; ++i) {
                if (i > first) {
                    within += activity.points[i].legDistance;
                }
                distance[i] = before + within;
            }
            before += within;
        }
    }
    return py::make_tuple(block, names, times, segments);
}

// The summary's lines and refusals, kept for Python.
class KeepingReceiver final : public SummaryReceiver {
public:
    std::string lines;
    std::vector<std::pair<std::string, std::vector<std::string>>> refusals;

    void Lines(std::string_view text) override { lines += text; }
    void Refused(const std::string& path, const std::vector<std::string>& messages) override
    {
        refusals.emplace_back(path, messages);
    }
};

py::tuple Summary(const std::vector<std::string>& paths, bool recursive, bool rows)
{
    SummaryOptions options;
    options.paths = paths;
    options.recursive = recursive;
    options.allRows = rows;
    KeepingReceiver receiver;
    options.receiver = &receiver;
    {
        const py::gil_scoped_release released;
        RunSummary(options);
    }
    py::list refusals;
    for (const auto& [path, messages] : receiver.refusals) {
        refusals.append(py::make_tuple(py::bytes(path), ByteTexts(messages)));
    }
    return py::make_tuple(py::bytes(receiver.lines), refusals, ColumnList(TableNumbersColumns()));
}

std::optional<std::string> SportOf(const Activity& activity)
{
    if (activity.sport < 0 || activity.sport > 0xFE) {
        return std::nullopt;
    }
    const std::string name = fit_import::SportName(static_cast<std::uint8_t>(activity.sport), 0);
    if (name.empty()) {
        return std::nullopt;
    }
    return name;
}

} // namespace

PYBIND11_MODULE(_core, module)
{
    module.doc() = "The reading and figures of Drovik's core, for the drovik package.";

    py::class_<ReadFile, std::shared_ptr<ReadFile>>(module, "ReadFile", "A file the core has read.")
        .def("activity_count", [](const ReadFile& file) { return file.state.loadedFile.activityCount(); })
        .def("name", [](const ReadFile& file, std::int32_t i) { return py::bytes(file.ActivityAt(i).name); })
        .def("sport", [](const ReadFile& file, std::int32_t i) { return SportOf(file.ActivityAt(i)); })
        .def("start", [](const ReadFile& file, std::int32_t i) { return IsoLocalTimeText(file.ActivityAt(i).start); })
        .def("table_numbers", &TableNumbers, py::arg("index"), py::arg("segment_length"), py::arg("threshold"),
             py::arg("lap_figures"), py::arg("time_zone"), "The table's numbers lines and their columns.")
        .def("list_numbers", &ListNumbers, py::arg("index"), py::arg("stops"), py::arg("minimum_stop"),
             "The stops' or best efforts' numbers lines and their columns.")
        .def("points", &Points, py::arg("index"), "The points' columns.");

    module.def("load", &Load, py::arg("path"), py::arg("member") = py::none(),
               "Reads a file: (ReadFile or None, messages).");
    module.def("summary", &Summary, py::arg("paths"), py::arg("recursive"), py::arg("rows"),
               "The summary's lines, refusals and columns.");
}
