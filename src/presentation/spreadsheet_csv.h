#pragma once

// CSV meant to be opened in a spreadsheet.

#include <string>
#include <string_view>

namespace drovik {

// `csv` (RFC 4180 fields, CRLF or LF line ends) with every field that a
// spreadsheet would take as a formula, a link or a command made plain text:
// a field whose text starts with '=', '+', '-', '@', a tab or a carriage
// return gets a leading '\'' (inside its quotes where it is quoted), unless
// the whole field is a number in the C locale (a negative longitude, -0.1,
// stays a number). A file name or an activity name such as
// =HYPERLINK("...") is then shown, not followed. Every other byte is kept;
// one pass over the text.
std::string GuardCsvForSpreadsheets(std::string_view csv);

} // namespace drovik
