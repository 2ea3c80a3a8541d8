#pragma once

// The whole main window as data: the controls, the statistics list and the
// lists beside it, rebuilt from the window state.

#include "model/window_state.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace drovik {

// Ids of the main window's controls.
enum ControlId : int {
    idOpenFile = 1000,
    idSourceFileGroup = 1002,   // the "Source file" frame (1001 is no control of the main window)
    idFirstTableControl = 1003, // 1003 to 1018 are shown only when there is an activity
    idFileNameLabel = 1003,
    idSelectedActivityLabel = 1004,
    idActivityDateLabel = 1005,
    idActivityNameLabel = 1006,
    idThresholdLabel = 1007,
    idDecimalPlacesLabel = 1008,
    idOptionsGroup = 1009,      // the "Options" frame
    idFileName = 1010,
    idActivityList = 1011,
    idActivityName = 1012,
    idActivityDate = 1013,
    idMiles = 1014,
    idSpeed = 1015,
    idThreshold = 1016,
    idDecimalPlaces = 1017,
    idStatisticsList = 1018,
    idResegmentLabel = 1019,
    idSegmentLength = 1020,
    idMinimumStopLabel = 1021,
    idMinimumStop = 1022, // the minimum stop time edit, shown with the table
};

constexpr int firstControlId = 1000;
constexpr int lastControlId = 1022;
constexpr int columnCount = 10;

// Said in place of the rows when a file loads but holds no activity.
inline constexpr char noActivityNotice[] = "This file holds no activity with timed track points";

// What one control of the window shows.
struct ControlView {
    std::string text;     // meaningful for the controls whose texts the table writes
    bool shown = false;
    bool enabled = false;
};

using TableRow = std::array<std::string, columnCount>;

// The columns of figures that may follow the ten, in this order: the
// channel figures, one for each place of channelFigures (the column of
// value p shows the figure in place p), then the climbing, the wall-clock
// span of the row (timer pauses included, where Total time is the timer's),
// its number of points, and what its distances are measured by (the points'
// positions, or the device where they have none).
enum class FigureColumn : int {
    Ascent = static_cast<int>(channelFigureCount),
    Descent,
    Elapsed,
    Points,
    MeasuredBy,
};
constexpr int figureColumnCount = static_cast<int>(channelFigureCount) + 5;

// The column of a channel's figure, which the channel's row gives it.
constexpr FigureColumn ChannelFigureColumn(Channel channel, ChannelFigure figure)
{
    return static_cast<FigureColumn>(FigurePlace(channel, figure));
}
// The channel figure a column shows; false for the five after them.
constexpr bool IsChannelFigureColumn(FigureColumn column)
{
    return static_cast<int>(column) >= 0 && static_cast<std::size_t>(column) < channelFigureCount;
}

inline constexpr std::array<FigureColumn, figureColumnCount> allFigureColumns = [] {
    std::array<FigureColumn, figureColumnCount> columns{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i] = static_cast<FigureColumn>(i);
    }
    return columns;
}();
// A text of each column: the channel figures' from their rows, then those
// of the five after them.
constexpr std::array<const char*, figureColumnCount> FigureColumnTexts(const char* (*channelText)(ChannelFigureOf),
                                                                       std::array<const char*, 5> rest)
{
    std::array<const char*, figureColumnCount> texts{};
    for (std::size_t place = 0; place < channelFigureCount; ++place) {
        texts[place] = channelText(channelFigures[place]);
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        texts[channelFigureCount + i] = rest[i];
    }
    return texts;
}
// Their titles, and their short names (the report's --columns, the window's
// remembered choice).
inline constexpr std::array<const char*, figureColumnCount> figureColumnTitles =
    FigureColumnTexts(FigureTitle, {"Ascent", "Descent", "Elapsed", "Points", "Measured by"});
inline constexpr std::array<const char*, figureColumnCount> figureColumnNames =
    FigureColumnTexts(FigureKey, {"ascent", "descent", "elapsed", "points", "measured"});
// What the Measured by column says of a row of an activity.
inline constexpr char measuredByPositions[] = "positions";
inline constexpr char measuredByDevice[] = "device";
inline const char* MeasuredByText(const Activity& activity)
{
    return activity.measuredByDevice ? measuredByDevice : measuredByPositions;
}
// Said on the activity's line in the window for an activity measured by the device.
inline constexpr char indoorActivityNote[] = "indoor: distances from the device";

// The texts of a row's figures, one per FigureColumn.
using FigureRow = std::array<std::string, figureColumnCount>;

// Which figure columns follow the ten. By default none: the ten columns
// stay what scripts that read the table rely on.
struct FigureColumnChoice {
    // Always these, in this order, whether or not the activity has them.
    std::vector<FigureColumn> listed;
    // Else, when set: those the selected activity has, in their order, but
    // the ones hidden.
    bool available = false;
    std::array<bool, figureColumnCount> hidden{};
};

// True when some point of the activity has what the column shows: the
// figure's channel, or an elevation for ascent and descent.
// Every activity has an elapsed time and points; only one measured by the
// device has a Measured by worth a column, so that the columns of an
// activity with positions stay as they were.
bool ActivityHasFigure(const Activity& activity, FigureColumn column);

// One figure under a list: "count" / "Stops" / "3".
struct ListTotal {
    std::string key;   // for programs: a JSON key
    std::string label; // for people
    std::string text;
};

// A list beside the segment table (the stops, the best efforts), as the
// texts the window shows.
struct ListTable {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
    std::vector<ListTotal> totals; // shown under the list
    std::string note;              // why the list is empty; empty when it is not
};

// The whole state of the main window as data; the window copies it into its
// widgets. It lives as long as the window: a rebuild changes it in place, so
// whatever a rebuild leaves alone keeps its earlier value.
struct TableView {
    std::array<ControlView, lastControlId - firstControlId + 1> controls;
    std::vector<std::string> activityEntries; // texts of the activity list (1011)
    int selectedActivityItem = -1;            // the item of 1011 selected, -1 for none
    std::array<std::string, columnCount> columnTitles;
    std::vector<TableRow> rows;               // the statistics list, row 0 first
    // Which figure columns follow the ten; left alone by the rebuild, which
    // works out from it `figureColumns`, and `figureRows` for them.
    FigureColumnChoice figureChoice;
    std::vector<FigureColumn> figureColumns;  // in the order shown; empty for the ten alone
    // The figure texts of each row, one FigureRow per row of `rows`, when
    // `figureColumns` is not empty; empty otherwise.
    std::vector<FigureRow> figureRows;
    // Shown in place of the list while the file on screen (its name in the
    // text of 1010) holds no activity; empty otherwise, also with no file.
    std::string notice;
    // Whether a rebuild also works out the stops and the best efforts of the
    // selected activity: the window shows them in tabs, the report only asks
    // for them when it prints them. Left alone by the rebuild.
    bool withLists = false;
    ListTable stops;                          // the stops of the selected activity
    ListTable bestEfforts;                    // its best efforts
    // Set by a rebuild whose rows did not fit in memory (the list is then
    // empty, the texts above it are current), cleared by one whose rows did.
    // Whoever shows the view tells the user, with notEnoughMemoryForTableMessage.
    bool rowsOutOfMemory = false;

    ControlView& control(int id) { return controls[static_cast<std::size_t>(id - firstControlId)]; }
    const ControlView& control(int id) const
    {
        return controls[static_cast<std::size_t>(id - firstControlId)];
    }
};

// True when cutting the activity into windows of `length` metres gives at
// most a million windows: its total distance must be finite. One bad position
// can put a point on the far side of the world, and the table must never try
// to build billions of rows.
bool SegmentLengthFits(const Activity& activity, double length);

// What the window shows, and the report prints, when the rows of a table do
// not fit in memory.
inline constexpr const char* notEnoughMemoryForTableMessage = "Not enough memory to show the table";

// Brings `view` in line with the loaded file and the options of `state`.
// False when the rows did not fit in memory: the list is left empty and
// `view.rowsOutOfMemory` is set; everything else is current.
bool RebuildStatisticsTable(const WindowState& state, TableView& view);

} // namespace drovik
