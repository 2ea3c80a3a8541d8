#pragma once

// The lists beside the segment table in the forms the table is exported in.

#include "model/window_state.h"
#include "presentation/numbers_export.h"
#include "presentation/statistics_table.h"
#include "presentation/table_export.h"

#include <span>
#include <string>
#include <string_view>

namespace drovik {

// Which list beside the segment table.
enum class ListKind { Stops, BestEfforts };

const ListTable& ListOf(const TableView& view, ListKind kind);

// The lists in the forms of the table's exports. Nothing when the table is
// hidden (no activity), but for JSON: a document of the same keys, all null.

// The column titles and the rows: RFC 4180 quoting, CRLF line ends.
void WriteListCsv(const TableView& view, ListKind kind, ExportOutput& output);
std::string ListToCsv(const TableView& view, ListKind kind);

// One JSON object: "file", "activityName", "activityDate", "thresholdLabel",
// "threshold", "minimumStop" (stops only), "columns", "rows", "totals" (an
// object of texts, stops only) and "note" (null when the list has rows).
void WriteListJson(const TableView& view, ListKind kind, ExportOutput& output);
std::string ListToJson(const TableView& view, ListKind kind);

// The header texts, the list in aligned columns, then its totals or note.
void WriteListText(const TableView& view, ListKind kind, ExportOutput& output);
std::string ListToText(const TableView& view, ListKind kind);

// The list of the selected activity in plain numbers, for programs: seconds,
// metres, degrees, ISO 8601 local times with their offset, no units; CSV with
// a header line and LF line ends, as the segment table's plain numbers.
// `file` names the file in the first column.
//   stops:        file,activity,stop,kind,start,duration_s,start_distance_m,segment,latitude,longitude
//   best efforts: file,activity,distance_m,elapsed_s,start_distance_m,start
// `kind` is "stop" or "pause"; a pause's segment is the one it follows.
// The columns of those lines, in order: the header is made from them.
std::span<const NumbersColumn> ListNumbersColumns(ListKind kind);
void WriteListNumbers(const WindowState& state, ListKind kind, std::string_view file, ExportOutput& output);
std::string ListToNumbers(const WindowState& state, ListKind kind, std::string_view file);

} // namespace drovik
