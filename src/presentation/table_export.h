#pragma once

// The table as text, CSV and JSON, written piece by piece for the report and
// the window's exports.

#include "presentation/statistics_table.h"

#include <string>
#include <string_view>
#include <utility>

namespace drovik {

// The text with every maximal subsequence of bytes that is not valid UTF-8
// replaced by one U+FFFD; names in files are not always UTF-8.
std::string RepairUtf8(std::string_view text);

// The same, and every control character replaced by one U+FFFD too: bytes
// below 0x20 but the tab, 0x7F, and U+0080 to U+009F. A name in a file can
// hold escape sequences that would retitle or clear the terminal that shows
// it; the text and CSV forms are read in terminals, JSON escapes them.
std::string RepairTerminalText(std::string_view text);

// Where an export writes its text, piece by piece in order: a table of tens
// of thousands of rows then never has to be held as one string.
class ExportOutput {
public:
    virtual ~ExportOutput() = default;
    virtual void Write(std::string_view text) = 0;
};

// Collects an export's text in one string, for the To functions.
class StringExportOutput final : public ExportOutput {
public:
    void Write(std::string_view text) override { text_ += text; }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

// Each To function below gives the text its Write function writes. All
// write the ten columns and after them the figure columns the rebuild chose
// (TableView::figureColumns), none by default.
void WriteTableCsv(const TableView& view, ExportOutput& output);
void WriteTableJson(const TableView& view, ExportOutput& output);
void WriteTableText(const TableView& view, ExportOutput& output);

// The column titles and the rows as CSV: RFC 4180 quoting, CRLF line ends,
// the blank row as empty fields, texts as RepairTerminalText gives them.
// Empty when the table is hidden.
std::string TableToCsv(const TableView& view);

// One JSON object with the texts of the window: "file", "activities",
// "selectedActivity", "activityName", "activityDate", "thresholdLabel",
// "threshold", "segmentLength", "columns", "rows", in this order; a key
// whose control is hidden is null. UTF-8 throughout.
std::string TableToJson(const TableView& view);

// The header texts and the table in aligned columns, for reading in a
// terminal, texts as RepairTerminalText gives them. Empty when the table is
// hidden.
std::string TableToText(const TableView& view);

} // namespace drovik
