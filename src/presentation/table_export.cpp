#include "presentation/table_export.h"

#include "model/text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace drovik {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `bytes`, or, when there
// is none, the length of the maximal invalid subsequence there (at least 1),
// negated.
int SequenceAt(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms and no surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // No overlong forms and nothing above U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        if (at >= bytes.size() || byte(at) < low || byte(at) > high) {
            return -i;
        }
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

std::size_t DisplayWidth(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"') {
            field += '"';
        }
        field += c;
    }
    field += '"';
    return field;
}

template <typename Texts>
void AppendCsvLine(std::string& out, const Texts& texts)
{
    bool first = true;
    for (const std::string& text : texts) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += CsvField(RepairUtf8(text));
    }
    out += "\r\n";
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : RepairUtf8(text)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += PrintC("\\u%04x", byte);
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

template <typename Texts>
std::string JsonArray(const Texts& texts)
{
    std::string out = "[";
    bool first = true;
    for (const std::string& text : texts) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += JsonString(text);
    }
    out += ']';
    return out;
}

std::string JsonControlText(const TableView& view, int id)
{
    const ControlView& control = view.control(id);
    return control.shown ? JsonString(control.text) : "null";
}

} // namespace

std::string RepairUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const int length = SequenceAt(text);
        if (length > 0) {
            out.append(text.substr(0, static_cast<std::size_t>(length)));
        } else {
            out.append(replacementCharacter);
        }
        text.remove_prefix(static_cast<std::size_t>(length > 0 ? length : -length));
    }
    return out;
}

std::string TableToCsv(const TableView& view)
{
    std::string out;
    if (!view.control(idStatisticsList).shown) {
        return out;
    }
    AppendCsvLine(out, view.columnTitles);
    for (const TableRow& row : view.rows) {
        AppendCsvLine(out, row);
    }
    return out;
}

std::string TableToJson(const TableView& view)
{
    const bool tableShown = view.control(idStatisticsList).shown;
    std::string out = "{\n";
    out += "  \"file\": " + JsonControlText(view, idFileName) + ",\n";
    out += "  \"activities\": " +
           (view.control(idActivityList).shown ? JsonArray(view.activityEntries) : "null") + ",\n";
    out += "  \"selectedActivity\": " + JsonControlText(view, idSelectedActivityLabel) + ",\n";
    out += "  \"activityName\": " + JsonControlText(view, idActivityName) + ",\n";
    out += "  \"activityDate\": " + JsonControlText(view, idActivityDate) + ",\n";
    out += "  \"thresholdLabel\": " + JsonControlText(view, idThresholdLabel) + ",\n";
    out += "  \"threshold\": " + JsonControlText(view, idThreshold) + ",\n";
    out += "  \"segmentLength\": " + JsonControlText(view, idSegmentLength) + ",\n";
    out += "  \"columns\": " + (tableShown ? JsonArray(view.columnTitles) : "null") + ",\n";
    out += "  \"rows\": ";
    if (!tableShown) {
        out += "null";
    } else if (view.rows.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        for (std::size_t i = 0; i < view.rows.size(); ++i) {
            out += "    " + JsonArray(view.rows[i]) + (i + 1 < view.rows.size() ? ",\n" : "\n");
        }
        out += "  ]";
    }
    out += "\n}\n";
    return out;
}

std::string TableToText(const TableView& view)
{
    std::string out;
    if (!view.control(idStatisticsList).shown) {
        return out;
    }
    const auto line = [&](std::string_view label, int id) {
        const ControlView& control = view.control(id);
        if (control.shown) {
            out += std::string(label) + ": " + RepairUtf8(control.text) + "\n";
        }
    };
    line("Filename", idFileName);
    if (view.control(idSelectedActivityLabel).shown) {
        out += RepairUtf8(view.control(idSelectedActivityLabel).text) + "\n";
    }
    if (view.control(idActivityList).shown) {
        for (std::size_t i = 0; i < view.activityEntries.size(); ++i) {
            const bool selected = static_cast<int>(i) == view.selectedActivityItem;
            out += (selected ? "* " : "  ") + RepairUtf8(view.activityEntries[i]) + "\n";
        }
    }
    line("Activity name", idActivityName);
    line("Activity date", idActivityDate);
    line(view.control(idThresholdLabel).text, idThreshold);
    line("Resegment", idSegmentLength);
    out += "\n";

    std::vector<TableRow> grid;
    grid.reserve(view.rows.size() + 1);
    grid.push_back(view.columnTitles);
    for (const TableRow& row : view.rows) {
        grid.push_back(row);
    }
    std::array<std::size_t, columnCount> widths{};
    for (TableRow& row : grid) {
        for (std::size_t column = 0; column < columnCount; ++column) {
            row[column] = RepairUtf8(row[column]);
            widths[column] = std::max(widths[column], DisplayWidth(row[column]));
        }
    }
    for (const TableRow& row : grid) {
        std::string text;
        for (std::size_t column = 0; column < columnCount; ++column) {
            if (column > 0) {
                text += "  ";
            }
            text += row[column];
            text.append(widths[column] - DisplayWidth(row[column]), ' ');
        }
        text.erase(text.find_last_not_of(' ') + 1);
        out += text + "\n";
    }
    return out;
}

} // namespace drovik
