#include "presentation/numbers_export.h"

#include "analysis/distance_segments.h"
#include "presentation/number_text.h"
#include "presentation/row_figures.h"
#include "presentation/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace drovik {

namespace {

// The row column holds "complete" or a segment number: a text.
constexpr std::array<NumbersColumn, 15> tableColumns = {{
    {"file", NumbersField::Text},
    {"activity", NumbersField::Integer},
    {"activity_name", NumbersField::Text},
    {"row", NumbersField::Text},
    {"start", NumbersField::Time},
    {"finish", NumbersField::Time},
    {"total_s", NumbersField::Number},
    {"distance_m", NumbersField::Number},
    {"speed_mps", NumbersField::Number},
    {"moving_s", NumbersField::Number},
    {"moving_distance_m", NumbersField::Number},
    {"moving_speed_mps", NumbersField::Number},
    {"stopped_s", NumbersField::Number},
    {"threshold_kph", NumbersField::Number},
    {"segment_m", NumbersField::Number},
}};

// Lines are handed on in pieces of about this size.
constexpr std::size_t flushBytes = 64 * 1024;

constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

// The header fields of the figure columns, in the order of FigureColumn:
// the channel figures' from their rows.
constexpr std::array<NumbersColumn, figureColumnCount> figureFields = [] {
    std::array<NumbersColumn, figureColumnCount> fields{};
    for (std::size_t place = 0; place < channelFigureCount; ++place) {
        fields[place] = {FigureNumbersName(channelFigures[place]), NumbersField::Number};
    }
    fields[static_cast<std::size_t>(FigureColumn::Ascent)] = {"ascent_m", NumbersField::Number};
    fields[static_cast<std::size_t>(FigureColumn::Descent)] = {"descent_m", NumbersField::Number};
    fields[static_cast<std::size_t>(FigureColumn::Elapsed)] = {"elapsed_s", NumbersField::Number};
    fields[static_cast<std::size_t>(FigureColumn::Points)] = {"points", NumbersField::Integer};
    fields[static_cast<std::size_t>(FigureColumn::MeasuredBy)] = {"measured_by", NumbersField::Text};
    return fields;
}();

// What one line says besides its figures: the same for every row of an activity.
struct LineContext {
    std::string prefix; // file, activity and activity_name, each followed by a comma
    std::string suffix; // ",threshold_kph,segment_m"
    const std::vector<FigureColumn>* figures = nullptr; // written after the suffix
    const char* measuredBy = measuredByPositions;        // MeasuredByText of the activity
};

// What a line's figure columns are made from.
struct LineFigures {
    ChannelFigures figures;
    double elapsed = 0;      // seconds
    std::int32_t points = 0;
};

// A channel's figure stays in the unit its column is named by whatever the
// sport and unit system: a program reading the column need not know how a
// run's steps are counted.
double FigureValue(const LineFigures& line, FigureColumn column)
{
    const ChannelFigures& figures = line.figures;
    if (IsChannelFigureColumn(column)) {
        return figures[static_cast<std::size_t>(column)];
    }
    switch (column) {
    case FigureColumn::Ascent:
        return figures.ascent;
    case FigureColumn::Descent:
        return figures.descent;
    case FigureColumn::Elapsed:
        return line.elapsed;
    case FigureColumn::MeasuredBy:
        return noValue;
    case FigureColumn::Points:
        break;
    }
    return line.points;
}

// A speed is a distance over a positive time; over no time it has no value.
double SpeedOf(double metres, double seconds)
{
    return seconds > 0 ? metres / seconds : noValue;
}

void AppendNumberField(std::string& out, double value)
{
    out += ',';
    AppendShortestNumber(out, value);
}

// A channel figure: one kept as a float is written as the shortest text that
// reads back to that float, the text the file or the device gave; one worked
// out in double as a double.
void AppendFigureField(std::string& out, const LineFigures& figures, FigureColumn column)
{
    const double value = FigureValue(figures, column);
    // The marks' bits are the channel figures' places, then the ascent's and
    // the descent's, as the columns come.
    const auto index = static_cast<unsigned>(column);
    if (index > descentFigureBit || (figures.figures.keptAsFloat & (1u << index)) == 0 || !std::isfinite(value)) {
        AppendNumberField(out, value);
        return;
    }
    out += ',';
    if (value == 0) {
        out += '0';
        return;
    }
    char buffer[32];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
    }
}

// One line: a Segment, an Activity and a distance window all carry the figures.
template <typename Record>
void AppendLine(std::string& out, const LineContext& context, std::string_view row,
                const Record& record, const LineFigures& figures)
{
    out += context.prefix;
    out += row;
    out += ',';
    AppendIsoLocalTime(out, record.start);
    out += ',';
    AppendIsoLocalTime(out, record.finish);
    AppendNumberField(out, record.duration);
    AppendNumberField(out, record.distance);
    AppendNumberField(out, SpeedOf(record.distance, record.duration));
    AppendNumberField(out, record.movingTime);
    AppendNumberField(out, record.movingDistance);
    AppendNumberField(out, SpeedOf(record.movingDistance, record.movingTime));
    AppendNumberField(out, record.stoppedTime);
    out += context.suffix;
    if (context.figures != nullptr) {
        for (const FigureColumn column : *context.figures) {
            if (column == FigureColumn::MeasuredBy) {
                out += ',';
                out += context.measuredBy;
            } else {
                AppendFigureField(out, figures, column);
            }
        }
    }
    out += '\n';
}

std::string RowNumber(std::int32_t number)
{
    std::string text;
    AppendInteger(text, number);
    return text;
}

void FlushIfLong(std::string& out, ExportOutput& output)
{
    if (out.size() >= flushBytes) {
        output.Write(out);
        out.clear();
    }
}

} // namespace

std::span<const NumbersColumn> TableNumbersColumns()
{
    return tableColumns;
}

NumbersColumn FigureNumbersColumn(FigureColumn column)
{
    return figureFields[static_cast<std::size_t>(column)];
}

std::string NumbersHeader(const std::vector<FigureColumn>& figures)
{
    std::string text;
    for (const NumbersColumn& column : tableColumns) {
        text += text.empty() ? "" : ",";
        text += column.name;
    }
    for (const FigureColumn column : figures) {
        text += ',';
        text += FigureNumbersColumn(column).name;
    }
    return text + '\n';
}

void WriteActivityNumbers(const WindowState& state, std::size_t index, std::string_view file,
                          NumbersRows rows, ExportOutput& output, const std::vector<FigureColumn>& figures)
{
    const Activity& activity = state.loadedFile.activities[index];
    // The table's rules: equal-distance rows only for a length it would take.
    const bool windows =
        activity.resegmentLength > 0 && SegmentLengthFits(activity, activity.resegmentLength);

    LineContext context;
    AppendCsvField(context.prefix, file);
    context.prefix += ',';
    AppendInteger(context.prefix, static_cast<std::int32_t>(index + 1));
    context.prefix += ',';
    AppendCsvField(context.prefix, activity.name);
    context.prefix += ',';
    AppendNumberField(context.suffix, state.movingThreshold);
    AppendNumberField(context.suffix, windows ? activity.resegmentLength : 0.0);
    context.figures = figures.empty() ? nullptr : &figures;
    context.measuredBy = MeasuredByText(activity);

    // The spans cost a pass over the points, made only for their column.
    const bool withElapsed = std::find(figures.begin(), figures.end(), FigureColumn::Elapsed) != figures.end();
    ElapsedTimes elapsed;
    if (withElapsed) {
        elapsed = MeasureElapsedTimes(activity);
    } else {
        elapsed.segments.assign(activity.segments.size(), 0.0);
    }
    const LineFigures activityFigures{RowFigures(activity, state.lapFigures), elapsed.activity,
                                      activity.pointCount()};

    std::string out;
    if (!windows) {
        AppendLine(out, context, "complete", activity, activityFigures);
        if (rows == NumbersRows::All && activity.segmentCount() > 1) {
            std::int32_t number = 0;
            for (std::size_t j = 0; j < activity.segments.size(); ++j) {
                const Segment& segment = activity.segments[j];
                AppendLine(out, context, RowNumber(++number), segment,
                           {RowFigures(activity, j, state.lapFigures), elapsed.segments[j], segment.pointCount});
                FlushIfLong(out, output);
            }
        }
        output.Write(out);
        return;
    }

    // The whole activity taken as one window, as the table's first row; a
    // track of no length has no window, and its own totals stand in for it.
    const double total = activity.cumulativeDistance.empty() ? 0.0 : activity.cumulativeDistance.back();
    const std::optional<WindowFigures> whole =
        DistanceWindowStats(activity, 0, total, state.movingThreshold);
    if (whole) {
        AppendLine(out, context, "complete", *whole,
                   {whole->channelFigures, activityFigures.elapsed, activityFigures.points});
    } else {
        AppendLine(out, context, "complete", activity, activityFigures);
    }
    if (rows == NumbersRows::All) {
        DistanceWindowStepper stepper(activity, activity.resegmentLength, state.movingThreshold);
        std::int32_t number = 0;
        while (const std::optional<WindowFigures> window = stepper.Next()) {
            AppendLine(out, context, RowNumber(++number), *window,
                       {window->channelFigures, window->duration, window->pointCount});
            FlushIfLong(out, output);
        }
    }
    output.Write(out);
}

void WriteTableNumbers(const WindowState& state, std::string_view file, ExportOutput& output,
                       const std::vector<FigureColumn>& figures)
{
    output.Write(NumbersHeader(figures));
    const LoadedFile& loaded = state.loadedFile;
    if (loaded.activityCount() == 0) {
        return;
    }
    // As the table: a selection out of range shows the first activity.
    const std::int32_t selected =
        state.selectedActivity >= 0 && state.selectedActivity < loaded.activityCount()
            ? state.selectedActivity
            : 0;
    WriteActivityNumbers(state, static_cast<std::size_t>(selected), file, NumbersRows::All, output, figures);
}

std::string TableToNumbers(const WindowState& state, std::string_view file, const std::vector<FigureColumn>& figures)
{
    StringExportOutput output;
    WriteTableNumbers(state, file, output, figures);
    return output.Take();
}

} // namespace drovik
