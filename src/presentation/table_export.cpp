/*
 * Writes a table view to an output as CSV, JSON or aligned text, the last two with header texts of
 * the window as well. Each Write function builds its opening part in one string and passes it on,
 * then gives WriteRows a function that appends a single row; WriteRows makes the rows in slices
 * and writes them in row order. Texts are repaired on the way out with the help of SequenceAt: CSV
 * and text lose their control characters, while JSON keeps them and escapes those below 0x20. The
 * To functions run the same writers into a string.
 */
#include "presentation/table_export.h"

#include "model/parallel_work.h"
#include "model/text.h"
#include "presentation/value_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>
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
    // The range allowed for the next byte. Some leads narrow it, but for the second byte only.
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
        // A stray continuation byte, C0 and C1 (which could only begin overlong forms) or a byte
        // above F4: none can start a sequence, so it is invalid alone.
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        // The size is tested first, so a text cut off in the middle of a sequence is not read past
        // its end.
        if (at >= bytes.size() || byte(at) < low || byte(at) > high) {
            return -i;
        }
        // From the third byte on, the full continuation range holds again.
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// Counts code points by skipping continuation bytes (10xxxxxx). It expects repaired text, in which
// each continuation byte belongs to a counted lead; a U+FFFD counts as one.
std::size_t DisplayWidth(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A table cell as UTF-8 fit for a terminal: the cell itself when it is
// printable ASCII, as nearly every cell is, else its repaired copy.
struct RepairedCell {
    explicit RepairedCell(std::string_view cell)
    {
        // Accepts just what RepairTerminalText would leave unchanged in ASCII, the tab included,
        // so the shortcut and the repair give the same text.
        const bool plain = std::all_of(cell.begin(), cell.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte >= 0x20 && byte < 0x7F) || c == '\t';
        });
        if (plain) {
            text = cell;
        } else {
            repaired = RepairTerminalText(cell);
            text = repaired;
        }
    }
    // A copy's `text` would still point into the source's `repaired` and dangle once the source is
    // gone.
    RepairedCell(const RepairedCell&) = delete;
    RepairedCell& operator=(const RepairedCell&) = delete;
    operator std::string_view() const { return text; }

    std::string repaired;
    std::string_view text;
};

// A field with a comma, quote or line break is put in quotes and its own quotes are doubled: a"b
// becomes "a""b". Others stay as they are.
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
        out += CsvField(RepairTerminalText(text));
    }
    // WriteTableCsv relies on the line ending in exactly these two bytes when it adds figure
    // fields.
    out += "\r\n";
}

// True for a text of printable ASCII with nothing to escape: it stands in
// JSON as it is, and most texts of the table are such.
bool IsPlainJsonText(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up go the slow way because they may need repair; 0x7F goes there too,
        // though it comes out unchanged.
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

void AppendJsonString(std::string& out, std::string_view text)
{
    if (IsPlainJsonText(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    out += '"';
    // The repair comes before the escaping, so the loop sees valid UTF-8 and can copy the bytes of
    // longer sequences one by one. RepairTerminalText would be wrong here: it would replace the
    // control characters that the switch below escapes.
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
}

std::string JsonString(std::string_view text)
{
    std::string out;
    AppendJsonString(out, text);
    return out;
}

template <typename Texts>
void AppendJsonArray(std::string& out, const Texts& texts)
{
    out += '[';
    bool first = true;
    for (const std::string& text : texts) {
        if (!first) {
            out += ", ";
        }
        first = false;
        AppendJsonString(out, text);
    }
    out += ']';
}

template <typename Texts>
std::string JsonArray(const Texts& texts)
{
    std::string out;
    AppendJsonArray(out, texts);
    return out;
}

std::string JsonControlText(const TableView& view, int id)
{
    const ControlView& control = view.control(id);
    // A hidden control gives null, a shown one with no text gives "", so a reader can tell the two
    // apart.
    return control.shown ? JsonString(control.text) : "null";
}

// Writes the texts of rows [0, count) in order, each made by
// append(text, index). Tens of thousands of rows are made a batch at a time,
// each batch in slices on a few threads; each row's text depends on that row
// alone, so the output is that of one pass.
template <typename AppendRow>
void WriteRows(std::size_t count, ExportOutput& output, const AppendRow& append)
{
    constexpr std::size_t rowsPerBatch = 16384;
    constexpr std::size_t rowsPerSlice = 1024;
    // With 40000 rows the batches hold 16384, 16384 and 7232 rows. The texts of one batch are
    // released before the next is made, which bounds the memory in use.
    for (std::size_t first = 0; first < count; first += rowsPerBatch) {
        const std::size_t batch = std::min(rowsPerBatch, count - first);
        std::atomic<bool> outOfMemory{false};
        const std::vector<std::string> texts = CollectFromSlices<std::string>(
            batch, MinimumSlice(rowsPerSlice), [&](std::size_t begin, std::size_t end) {
                std::string text;
                try {
                    for (std::size_t i = begin; i < end; ++i) {
                        // Slices count from the start of their batch; adding `first` gives the
                        // row's index in the whole table.
                        append(text, first + i);
                    }
                } catch (const std::bad_alloc&) {
                    // The failure is noted in the shared flag instead of leaving the slice, then
                    // thrown again below by the calling function. That happens before any text of
                    // this batch is written, though earlier batches have already gone out.
                    outOfMemory = true;
                    text.clear();
                }
                return text;
            });
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        for (const std::string& text : texts) {
            output.Write(text);
        }
    }
}

// The figure texts of row `i`, when the rebuild made them.
const FigureRow* FigureRowOf(const TableView& view, std::size_t i)
{
    // `figureRows` may be shorter than `rows`, even empty; callers take null as empty figures. The
    // pointer is good only while the view's rows stay unchanged.
    return i < view.figureRows.size() ? &view.figureRows[i] : nullptr;
}

// The ten texts of a row (or the titles) followed by those of the figure
// columns chosen; empty figures where the row has none made.
std::vector<std::string> WithFigures(const TableView& view, const TableRow& ten, const FigureRow* figures,
                                     bool titles)
{
    std::vector<std::string> texts(ten.begin(), ten.end());
    for (const FigureColumn column : view.figureColumns) {
        const auto c = static_cast<std::size_t>(column);
        // `titles` is tested before `figures`, so the title row can pass null.
        texts.emplace_back(titles ? figureColumnTitles[c] : figures != nullptr ? (*figures)[c] : std::string());
    }
    return texts;
}

// One cell of the table as written out: the ten columns, then the figure
// columns chosen. `row` of npos is the titles.
std::string_view CellOf(const TableView& view, std::size_t row, std::size_t column)
{
    constexpr std::size_t titles = static_cast<std::size_t>(-1);
    if (column < columnCount) {
        return row == titles ? view.columnTitles[column] : view.rows[row][column];
    }
    // Columns past the fixed ones index the chosen figures: with ten fixed columns, column 11 is
    // figureColumns[1], whose value in turn picks the title or the figure.
    const auto figure = static_cast<std::size_t>(view.figureColumns[column - columnCount]);
    if (row == titles) {
        return figureColumnTitles[figure];
    }
    const FigureRow* const figures = FigureRowOf(view, row);
    return figures != nullptr ? std::string_view((*figures)[figure]) : std::string_view();
}

} // namespace

std::string RepairTerminalText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const int length = SequenceAt(text);
        const auto lead = static_cast<unsigned char>(text[0]);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so they show up as valid two-byte
        // sequences; C2 A0 and above are kept. The second byte can be read because a length of 2
        // proves it is there.
        const bool control = (length == 1 && (lead < 0x20 || lead == 0x7F) && lead != '\t')
            || (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F);
        if (length > 0 && !control) {
            out.append(text.substr(0, static_cast<std::size_t>(length)));
        } else {
            out.append(replacementCharacter);
        }
        // The length is at least 1 either way, so each turn shortens the text and the loop ends.
        text.remove_prefix(static_cast<std::size_t>(length > 0 ? length : -length));
    }
    return out;
}

// Keeps control characters, unlike RepairTerminalText, since the JSON writer escapes them
// afterwards. The bytes 61 FF 62 become "a", U+FFFD, "b".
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

void WriteTableCsv(const TableView& view, ExportOutput& output)
{
    if (!view.control(idStatisticsList).shown) {
        return;
    }
    // The figure columns' fields go after the ten, before the line end.
    const auto figures = [&](std::string& text, const FigureRow* row, bool titles) {
        if (view.figureColumns.empty()) {
            return;
        }
        // Takes off the CRLF that AppendCsvLine has just written, so this must run right after it.
        // `text` may hold earlier rows of the slice, and only the end of the last one is touched.
        text.resize(text.size() - 2);
        for (const FigureColumn column : view.figureColumns) {
            const auto c = static_cast<std::size_t>(column);
            text += ',';
            // A row without figures still gets an empty field per chosen column, so all lines have
            // the same number of fields.
            AppendCsvField(text, RepairTerminalText(titles ? figureColumnTitles[c] : row != nullptr ? (*row)[c] : ""));
        }
        text += "\r\n";
    };
    std::string line;
    AppendCsvLine(line, view.columnTitles);
    figures(line, nullptr, true);
    output.Write(line);
    WriteRows(view.rows.size(), output, [&](std::string& text, std::size_t i) {
        AppendCsvLine(text, view.rows[i]);
        figures(text, FigureRowOf(view, i), false);
    });
}

void WriteTableJson(const TableView& view, ExportOutput& output)
{
    // Unlike the CSV and text forms, a hidden table still yields a whole object, with null for
    // "columns" and "rows".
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
    const std::string columns = view.figureColumns.empty()
                                    ? JsonArray(view.columnTitles)
                                    : JsonArray(WithFigures(view, view.columnTitles, nullptr, true));
    out += "  \"columns\": " + (tableShown ? columns : "null") + ",\n";
    out += "  \"rows\": ";
    if (!tableShown) {
        out += "null";
    } else if (view.rows.empty()) {
        out += "[]";
    } else {
        out += "[\n";
        // The head must go out before WriteRows writes the rows; clearing it then lets the same
        // string collect the tail without writing the head twice.
        output.Write(out);
        out.clear();
        WriteRows(view.rows.size(), output, [&](std::string& text, std::size_t i) {
            text += "    ";
            if (view.figureColumns.empty()) {
                AppendJsonArray(text, view.rows[i]);
            } else {
                AppendJsonArray(text, WithFigures(view, view.rows[i], FigureRowOf(view, i), false));
            }
            // JSON allows no comma after the last element. `i` is the index in the whole table, so
            // the test also holds at the ends of slices and batches.
            text += i + 1 < view.rows.size() ? ",\n" : "\n";
        });
        out += "  ]";
    }
    out += "\n}\n";
    output.Write(out);
}

void WriteTableText(const TableView& view, ExportOutput& output)
{
    if (!view.control(idStatisticsList).shown) {
        return;
    }
    std::string out;
    const auto line = [&](std::string_view label, int id) {
        const ControlView& control = view.control(id);
        if (control.shown) {
            out += RepairTerminalText(label) + ": " + RepairTerminalText(control.text) + "\n";
        }
    };
    line("Filename", idFileName);
    if (view.control(idSelectedActivityLabel).shown) {
        out += RepairTerminalText(view.control(idSelectedActivityLabel).text) + "\n";
    }
    if (view.control(idActivityList).shown) {
        for (std::size_t i = 0; i < view.activityEntries.size(); ++i) {
            // The index is compared as a signed number, so a negative selectedActivityItem marks
            // no entry.
            const bool selected = static_cast<int>(i) == view.selectedActivityItem;
            out += (selected ? "* " : "  ") + RepairTerminalText(view.activityEntries[i]) + "\n";
        }
    }
    line("Activity name", idActivityName);
    line("Activity date", idActivityDate);
    // The caption comes from the label control's text, but whether the line appears depends on the
    // threshold control alone.
    line(view.control(idThresholdLabel).text, idThreshold);
    line("Resegment", idSegmentLength);
    out += "\n";
    output.Write(out);

    // Two passes over the cells, the widths first; a cell is repaired where
    // it is used rather than the whole table copied.
    // Row npos is the titles.
    constexpr std::size_t titles = static_cast<std::size_t>(-1);
    const std::size_t columns = columnCount + view.figureColumns.size();
    std::vector<std::size_t> widths(columns, 0);
    const auto measure = [&](std::size_t row) {
        for (std::size_t column = 0; column < columns; ++column) {
            widths[column] = std::max(widths[column], DisplayWidth(RepairedCell(CellOf(view, row, column))));
        }
    };
    // The titles and every row must be measured before anything is appended: the padding below is
    // an unsigned difference, which would wrap round for a cell wider than its column.
    measure(titles);
    for (std::size_t row = 0; row < view.rows.size(); ++row) {
        measure(row);
    }
    const auto append = [&](std::string& text, std::size_t row) {
        const std::size_t start = text.size();
        for (std::size_t column = 0; column < columns; ++column) {
            if (column > 0) {
                text += "  ";
            }
            const RepairedCell cell(CellOf(view, row, column));
            text += cell.text;
            // Pads on the right, so a cell of 3 in a column of 8 gets 5 blanks, and two more part
            // it from the next column.
            text.append(widths[column] - DisplayWidth(cell), ' ');
        }
        // Trailing blanks go, and with them a line of nothing else.
        const std::size_t kept = text.find_last_not_of(' ');
        text.erase(kept == std::string::npos || kept < start ? start : kept + 1);
        text += '\n';
    };
    out.clear();
    append(out, titles);
    output.Write(out);
    // The widths are final by now and only read, so the slices can share them.
    WriteRows(view.rows.size(), output, [&](std::string& text, std::size_t i) { append(text, i); });
}

// Holds the whole export in memory, unlike a writer given an output that passes its pieces on.
std::string TableToCsv(const TableView& view)
{
    StringExportOutput output;
    WriteTableCsv(view, output);
    return output.Take();
}

std::string TableToJson(const TableView& view)
{
    StringExportOutput output;
    WriteTableJson(view, output);
    return output.Take();
}

std::string TableToText(const TableView& view)
{
    StringExportOutput output;
    WriteTableText(view, output);
    return output.Take();
}

} // namespace drovik
