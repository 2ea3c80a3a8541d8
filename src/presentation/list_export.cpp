/*
 * Turns the stops list or the best efforts list into CSV, JSON, aligned text or plain numbers. The
 * first three forms copy texts already formatted in the TableView and take the shown flag of the
 * statistics list as the sign that there is an activity. The plain numbers bypass the view: they
 * are computed again from the selected activity and the settings in the WindowState. Each writer
 * builds its whole document in one string and hands it over in a single Write, so nothing partial
 * reaches the output. The ListTo functions run the same writers into a string.
 */
#include "presentation/list_export.h"

#include "analysis/best_efforts.h"
#include "analysis/stops.h"
#include "model/text.h"
#include "presentation/number_text.h"
#include "presentation/value_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace drovik {

namespace {

// Each text is repaired before it is quoted, so the quoting is decided on the bytes that are
// really written.
void AppendCsvLine(std::string& out, const std::vector<std::string>& texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendCsvField(out, RepairTerminalText(texts[i]));
    }
    out += "\r\n";
}

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : RepairUtf8(text)) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the test below 0x20
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += PrintC("\\u%04x", byte);
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendJsonArray(std::string& out, const std::vector<std::string>& texts)
{
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        AppendJsonString(out, texts[i]);
    }
    out += ']';
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "é" is the two bytes C3 A9
// and counts as 1. Padding by size() would shift the columns after such a letter.
std::size_t DisplayWidth(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Null when the selection is outside the file, which covers a file without activities: selection 0
// is not below a count of 0. The pointer leads into state.loadedFile and holds only while that
// file stays in place.
const Activity* SelectedActivity(const WindowState& state)
{
    const LoadedFile& file = state.loadedFile;
    if (state.selectedActivity < 0 || state.selectedActivity >= file.activityCount()) {
        return nullptr;
    }
    return &file.activities[static_cast<std::size_t>(state.selectedActivity)];
}

// A hidden control leaves no line at all, rather than a label with nothing after it. The
// threshold's label is read from the view, so it matches the one on screen.
std::string HeaderText(const TableView& view, ListKind kind)
{
    std::string out;
    const auto line = [&](std::string_view label, int id) {
        const ControlView& control = view.control(id);
        if (control.shown) {
            out += std::string(label) + ": " + RepairTerminalText(control.text) + "\n";
        }
    };
    line("Filename", idFileName);
    if (view.control(idSelectedActivityLabel).shown) {
        out += RepairTerminalText(view.control(idSelectedActivityLabel).text) + "\n";
    }
    line("Activity name", idActivityName);
    line("Activity date", idActivityDate);
    line(view.control(idThresholdLabel).text, idThreshold);
    if (kind == ListKind::Stops) {
        line("Minimum stop", idMinimumStop);
    }
    return out;
}

// Keeps a hidden control apart from an empty one: hidden gives null, shown without text gives "".
std::string JsonControl(const TableView& view, int id)
{
    std::string out;
    if (view.control(id).shown) {
        AppendJsonString(out, view.control(id).text);
    } else {
        out = "null";
    }
    return out;
}

} // namespace

const ListTable& ListOf(const TableView& view, ListKind kind)
{
    return kind == ListKind::Stops ? view.stops : view.bestEfforts;
}

void WriteListCsv(const TableView& view, ListKind kind, ExportOutput& output)
{
    if (!view.control(idStatisticsList).shown) {
        return;
    }
    const ListTable& list = ListOf(view, kind);
    std::string out;
    AppendCsvLine(out, list.titles);
    for (const std::vector<std::string>& row : list.rows) {
        AppendCsvLine(out, row);
    }
    output.Write(out);
}

// Every member written before the note ends with its own comma. The note comes last in both
// branches and closes the object without one, so optional members can come or go without breaking
// the JSON.
void WriteListJson(const TableView& view, ListKind kind, ExportOutput& output)
{
    // Without an activity the document is still one, of nulls, as the
    // table's is: a program reading it finds every key it looks for.
    const bool shown = view.control(idStatisticsList).shown;
    const ListTable& list = ListOf(view, kind);
    std::string out = "{\n";
    out += "  \"file\": " + JsonControl(view, idFileName) + ",\n";
    out += "  \"activityName\": " + JsonControl(view, idActivityName) + ",\n";
    out += "  \"activityDate\": " + JsonControl(view, idActivityDate) + ",\n";
    out += "  \"thresholdLabel\": " + JsonControl(view, idThresholdLabel) + ",\n";
    out += "  \"threshold\": " + JsonControl(view, idThreshold) + ",\n";
    if (kind == ListKind::Stops) {
        out += "  \"minimumStop\": " + JsonControl(view, idMinimumStop) + ",\n";
    }
    if (!shown) {
        out += "  \"columns\": null,\n  \"rows\": null,\n";
        out += kind == ListKind::Stops ? "  \"totals\": null,\n" : "";
        out += "  \"note\": null\n}\n";
        output.Write(out);
        return;
    }
    out += "  \"columns\": ";
    AppendJsonArray(out, list.titles);
    out += ",\n  \"rows\": [";
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        AppendJsonArray(out, list.rows[i]);
    }
    // With no rows the bracket closes at once, giving []. Otherwise it goes on a line of its own
    // after the last row.
    out += list.rows.empty() ? "],\n" : "\n  ],\n";
    if (!list.totals.empty()) {
        out += "  \"totals\": {";
        for (std::size_t i = 0; i < list.totals.size(); ++i) {
            out += i == 0 ? "" : ", ";
            AppendJsonString(out, list.totals[i].key);
            out += ": ";
            AppendJsonString(out, list.totals[i].text);
        }
        out += "},\n";
    }
    out += "  \"note\": ";
    if (list.note.empty()) {
        out += "null";
    } else {
        AppendJsonString(out, list.note);
    }
    out += "\n}\n";
    output.Write(out);
}

// Works in two passes, since a column's width is known only after the titles and all rows have
// been measured.
void WriteListText(const TableView& view, ListKind kind, ExportOutput& output)
{
    if (!view.control(idStatisticsList).shown) {
        return;
    }
    const ListTable& list = ListOf(view, kind);
    std::string out = HeaderText(view, kind) + "\n";
    // The titles set the number of columns: cells beyond them are neither measured nor written,
    // and a shorter row just ends early.
    std::vector<std::size_t> widths(list.titles.size(), 0);
    const auto measure = [&](const std::vector<std::string>& row) {
        for (std::size_t column = 0; column < widths.size() && column < row.size(); ++column) {
            widths[column] = std::max(widths[column], DisplayWidth(RepairTerminalText(row[column])));
        }
    };
    measure(list.titles);
    for (const std::vector<std::string>& row : list.rows) {
        measure(row);
    }
    const auto append = [&](const std::vector<std::string>& row) {
        const std::size_t start = out.size();
        for (std::size_t column = 0; column < widths.size() && column < row.size(); ++column) {
            if (column > 0) {
                out += "  ";
            }
            const std::string cell = RepairTerminalText(row[column]);
            out += cell;
            // The subtraction is unsigned, so the width must be at least that of the cell. It is,
            // because measure saw the same rows through the same repair; a row appended without
            // being measured could wrap around to a huge count.
            out.append(widths[column] - DisplayWidth(cell), ' ');
        }
        const std::size_t kept = out.find_last_not_of(' ');
        // Drops the padding after the last visible cell. For a row of blanks the search runs back
        // into the line before, so the cut is held at start and an empty line remains.
        out.erase(kept == std::string::npos || kept < start ? start : kept + 1);
        out += '\n';
    };
    append(list.titles);
    for (const std::vector<std::string>& row : list.rows) {
        append(row);
    }
    if (!list.note.empty()) {
        out += "\n" + list.note + "\n";
    }
    if (!list.totals.empty()) {
        out += "\n";
        for (const ListTotal& total : list.totals) {
            out += total.label + ": " + total.text + "\n";
        }
    }
    output.Write(out);
}

namespace {

// The header line comes from this table, but the values are appended one by one in
// WriteListNumbers. A column added or moved here must be added or moved there too.
constexpr std::array<NumbersColumn, 10> stopColumns = {{
    {"file", NumbersField::Text},
    {"activity", NumbersField::Integer},
    {"stop", NumbersField::Integer},
    {"kind", NumbersField::Text},
    {"start", NumbersField::Time},
    {"duration_s", NumbersField::Number},
    {"start_distance_m", NumbersField::Number},
    {"segment", NumbersField::Integer},
    {"latitude", NumbersField::Number},
    {"longitude", NumbersField::Number},
}};

constexpr std::array<NumbersColumn, 6> bestEffortColumns = {{
    {"file", NumbersField::Text},
    {"activity", NumbersField::Integer},
    {"distance_m", NumbersField::Number},
    {"elapsed_s", NumbersField::Number},
    {"start_distance_m", NumbersField::Number},
    {"start", NumbersField::Time},
}};

} // namespace

// The arrays differ in length, so a span stands for either; they are static, and the span stays
// valid after the call.
std::span<const NumbersColumn> ListNumbersColumns(ListKind kind)
{
    if (kind == ListKind::Stops) {
        return stopColumns;
    }
    return bestEffortColumns;
}

// Without a selected activity the header line is still written, unlike the CSV of shown texts,
// which then writes nothing.
void WriteListNumbers(const WindowState& state, ListKind kind, std::string_view file, ExportOutput& output)
{
    std::string out;
    for (const NumbersColumn& column : ListNumbersColumns(kind)) {
        out += out.empty() ? "" : ",";
        out += column.name;
    }
    out += '\n';
    const Activity* activity = SelectedActivity(state);
    if (activity == nullptr) {
        output.Write(out);
        return;
    }
    // The first two fields are the same on every line, so they are built once. The activity is
    // counted from 1: selection 0 of a.fit gives "a.fit,1,".
    std::string prefix;
    AppendCsvField(prefix, file);
    prefix += ',';
    AppendInteger(prefix, state.selectedActivity + 1);
    prefix += ',';
    if (kind == ListKind::Stops) {
        const std::vector<Stop> stops = FindStops(*activity, state.movingThreshold, state.minimumStopTime);
        std::int32_t number = 0;
        for (const Stop& stop : stops) {
            out += prefix;
            AppendInteger(out, ++number);
            // The word carries the commas on both sides of it, so none is appended before or
            // after. Any kind other than Pause and Paused is written as stop.
            out += stop.kind == StopKind::Pause ? ",pause," : stop.kind == StopKind::Paused ? ",paused," : ",stop,";
            AppendIsoLocalTime(out, stop.start);
            out += ',';
            AppendShortestNumber(out, stop.duration);
            out += ',';
            AppendShortestNumber(out, stop.startDistance);
            out += ',';
            AppendInteger(out, stop.segmentNumber);
            out += ',';
            AppendShortestNumber(out, stop.latitude);
            out += ',';
            AppendShortestNumber(out, stop.longitude);
            out += '\n';
        }
    } else {
        std::vector<BestEffort> efforts;
        // Unlike the stops, the efforts depend on neither the moving threshold nor the minimum
        // stop time.
        FindBestEfforts(*activity, efforts);
        for (const BestEffort& effort : efforts) {
            out += prefix;
            AppendShortestNumber(out, effort.distance);
            out += ',';
            AppendShortestNumber(out, effort.elapsed);
            out += ',';
            AppendShortestNumber(out, effort.startDistance);
            out += ',';
            AppendIsoLocalTime(out, effort.start);
            out += '\n';
        }
    }
    output.Write(out);
}

std::string ListToCsv(const TableView& view, ListKind kind)
{
    StringExportOutput output;
    WriteListCsv(view, kind, output);
    return output.Take();
}

std::string ListToJson(const TableView& view, ListKind kind)
{
    StringExportOutput output;
    WriteListJson(view, kind, output);
    return output.Take();
}

std::string ListToText(const TableView& view, ListKind kind)
{
    StringExportOutput output;
    WriteListText(view, kind, output);
    return output.Take();
}

std::string ListToNumbers(const WindowState& state, ListKind kind, std::string_view file)
{
    StringExportOutput output;
    WriteListNumbers(state, kind, file, output);
    return output.Take();
}

} // namespace drovik
