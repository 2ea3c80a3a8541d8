#pragma once

// The table's figures as plain numbers, for programs rather than people.

#include "model/window_state.h"
#include "presentation/table_export.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// The figures of the table in plain numbers, for spreadsheets, dataframes
// and databases: CSV by RFC 4180 with LF line ends, one header line and one
// line per row of the table (no blank row). Columns: file, activity (from 1),
// activity_name, row ("complete" or the segment number), start and finish
// (ISO 8601 local time with offset), total_s, distance_m, speed_mps,
// moving_s, moving_distance_m, moving_speed_mps, stopped_s, threshold_kph
// (the moving threshold the figures were made with) and segment_m (the
// equal-distance length, 0 for the file's own segments). Numbers are the
// shortest texts that read back to the same doubles; a speed over no time
// and any figure that is not finite are left empty. Names and paths keep
// their bytes as they are. When asked for, figure columns follow segment_m:
// the channel figures under their rows' numbers names (avg_hr_bpm and the
// others, in the unit the channel keeps, whatever the sport: a run's strides
// as recorded), ascent_m, descent_m, elapsed_s (the row's wall-clock span)
// and points (its number of points), as chosen, empty where the row has no
// value. The figures of each row are the table's
// (RowFigures, with the state's LapFigures).

// Which rows of an activity the lines give.
enum class NumbersRows {
    Complete, // the complete activity's row only
    All,      // every row of the table: the complete activity, then each segment
};

// What a column of the plain numbers holds, for a program that reads them
// back into typed columns.
enum class NumbersField {
    Text,    // bytes as they are (file, names, the row's "complete")
    Integer, // a whole number
    Number,  // the shortest text of a double, empty where it has none
    Time,    // ISO 8601 local time with its offset
};

struct NumbersColumn {
    const char* name;
    NumbersField kind;
};

// The columns of the table's lines before the figure columns, in order, and
// the column of each FigureColumn: the header is made from them.
std::span<const NumbersColumn> TableNumbersColumns();
NumbersColumn FigureNumbersColumn(FigureColumn column);

// The header line, LF included.
std::string NumbersHeader(const std::vector<FigureColumn>& figures = {});

// The lines of activity `index` (0-based, within range) of the loaded file,
// made with the options of `state` and the activity's own segment length;
// `file` is written in the file column.
void WriteActivityNumbers(const WindowState& state, std::size_t index, std::string_view file,
                          NumbersRows rows, ExportOutput& output, const std::vector<FigureColumn>& figures = {});

// The header and every row of the selected activity, as the table shows it:
// what the window saves and drovik-report --format numbers prints. Only the
// header when the file holds no activity.
void WriteTableNumbers(const WindowState& state, std::string_view file, ExportOutput& output,
                       const std::vector<FigureColumn>& figures = {});
std::string TableToNumbers(const WindowState& state, std::string_view file,
                           const std::vector<FigureColumn>& figures = {});

} // namespace drovik
