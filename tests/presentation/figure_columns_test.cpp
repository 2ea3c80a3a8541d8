/*
 * Checks the optional figure columns that stand to the right of the table's ten fixed ones. The
 * first test covers how single values are written; the others measure a small activity from
 * StateWithChannels, set the view's figureChoice and call RebuildStatisticsTable, which fills
 * figureColumns with the columns to show and figureRows with their cells. The exports then append
 * those columns to each row.
 */
#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "presentation/statistics_table.h"
#include "presentation/table_export.h"
#include "presentation/unit_format.h"
#include "support/ground_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace drovik {
namespace {

// Not a number stands for a missing value, so that a real 0, such as 0 W, can still be shown.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

TEST(FormatChannelFigures, WritesWholeNumbersInTheirUnitsAndADashForNoValue)
{
    const DisplayOptions miles{true, false, 2};
    const DisplayOptions kilometres{false, false, 2};
    struct Case {
        std::string text;
        const char* expected;
    };
    // The flag after the value chooses Fahrenheit over Celsius. Running cadence is doubled before
    // it is rounded: 87.4 * 2 = 174.8 gives 175, where doubling a rounded 87 would give 174.
    // Climbs are whole numbers whatever the decimal places in the options: 100 / 0.3048 = 328.08
    // is written as 328 ft.
    const Case cases[] = {
        {FormatChannelValue(Channel::HeartRate, 142.5, true), "142 bpm"}, // printf rounds half to even
        {FormatChannelValue(Channel::HeartRate, 142.51, true), "143 bpm"},
        {FormatChannelValue(Channel::HeartRate, none, true), "-"},
        {FormatChannelValue(Channel::Cadence, 87.4, true), "87 rpm"},
        {FormatChannelValue(Channel::Cadence, 87.4, true, sportCycling), "87 rpm"},
        {FormatChannelValue(Channel::Cadence, 87.4, true, sportGeneric), "87 rpm"},
        {FormatChannelValue(Channel::Cadence, 87.4, true, sportRunning), "175 spm"}, // two steps a stride, the fraction kept
        {FormatChannelValue(Channel::Cadence, none, true), "-"},
        {FormatChannelValue(Channel::Cadence, none, true, sportRunning), "-"},
        {FormatChannelValue(Channel::Power, 0, false), "0 W"},
        {FormatChannelValue(Channel::Power, 3999.6, false), "4000 W"},
        {FormatChannelValue(Channel::Power, none, false), "-"},
        {FormatChannelValue(Channel::Temperature, 21.4, false), "21 °C"},
        {FormatChannelValue(Channel::Temperature, 21.4, true), "71 °F"}, // 70.52
        {FormatChannelValue(Channel::Temperature, -5, false), "-5 °C"},
        {FormatChannelValue(Channel::Temperature, -5, true), "23 °F"},
        {FormatChannelValue(Channel::Temperature, -0.4, false), "0 °C"}, // not "-0"
        {FormatChannelValue(Channel::Temperature, -0.6, false), "-1 °C"},
        {FormatChannelValue(Channel::Temperature, 0, true, sportRunning), "32 °F"},
        {FormatChannelValue(Channel::Temperature, none, true), "-"},
        {FormatClimb(100, kilometres), "100 m"},
        {FormatClimb(100, miles), "328 ft"},
        {FormatClimb(0.3048 * 1000.5, miles), "1000 ft"},
        {FormatClimb(none, miles), "-"},
        {FormatClimb(none, kilometres), "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.text, c.expected);
    }
}

// Two segments of three points 100 m apart, 10 s a leg; heart rate and
// elevations on every point, no cadence or power.
WindowState StateWithChannels()
{
    WindowState state;
    state.useMiles = false;
    state.loadedFile.name = "ride.gpx";
    Activity activity;
    activity.name = "Ride";
    const double heartRates[] = {100, 110, 120, 130, 140, 150};
    const double elevations[] = {10, 20, 30, 30, 20, 10};
    for (int s = 0; s < 2; ++s) {
        Segment segment;
        // A segment holds no points, only its range in the activity's one array: points 0 to 2,
        // then 3 to 5.
        segment.firstPoint = 3 * s;
        segment.pointCount = 3;
        activity.segments.push_back(segment);
        for (int k = 0; k < 3; ++k) {
            const int i = 3 * s + k;
            TrackPoint point;
            test::PlaceAt(point, 100.0 * i);
            // The second segment starts at 130 s, 110 s after the last point of the first at 20 s.
            point.timeValue = 10.0 * i + 100 * s;
            point.elevation = elevations[i];
            activity.points.push_back(point);
            // A channel column runs parallel to the points, so each point adds exactly one entry
            // to it and to elevationKnown.
            activity.channels.column(Channel::HeartRate).push_back(static_cast<float>(heartRates[i]));
            activity.channels.elevationKnown.push_back(1);
        }
    }
    activity.cumulativeDistance.assign(activity.points.size(), 0);
    state.loadedFile.activities.push_back(std::move(activity));
    RecordingMessageSink sink;
    EXPECT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    ComputeLapMetrics(state.loadedFile, 0);
    return state;
}

TEST(FigureColumns, ByDefaultTheTableKeepsItsTenColumns)
{
    const WindowState state = StateWithChannels();
    TableView view;
    ASSERT_TRUE(RebuildStatisticsTable(state, view));
    EXPECT_TRUE(view.figureColumns.empty());
    EXPECT_TRUE(view.figureRows.empty());
    const std::string csv = TableToCsv(view);
    // Only the header, up to the first line end, is compared.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Segment,Total time,Total dist,Total pace,Moving time,Moving dist,Moving pace,Stopped time,"
              "Start TOD,Finish TOD");
}

std::size_t At(FigureColumn column)
{
    // The cells of a figure row are found by the column's own value, not by its position among the
    // columns shown.
    return static_cast<std::size_t>(column);
}

TEST(FigureColumns, AvailableGivesTheColumnsTheActivityHasButTheHiddenOnesAndElapsedAndPoints)
{
    const WindowState state = StateWithChannels();
    TableView view;
    view.figureChoice.available = true;
    ASSERT_TRUE(RebuildStatisticsTable(state, view));
    // Cadence and power have no data here, so they get no column.
    EXPECT_EQ(view.figureColumns,
              (std::vector<FigureColumn>{ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average), ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Maximum),
                                         FigureColumn::Ascent, FigureColumn::Descent, FigureColumn::Elapsed,
                                         FigureColumn::Points}));
    ASSERT_EQ(view.figureRows.size(), view.rows.size());
    // The whole activity: 10 s each at 110, 120, 140 and 150; up 20, down 20.
    const FigureRow& whole = view.figureRows[0];
    // A leg counts with the heart rate of the point it ends at: (110 + 120 + 140 + 150) / 4 = 130.
    EXPECT_EQ(whole[0], "130 bpm");
    EXPECT_EQ(whole[1], "150 bpm");
    // A column that is not shown still has its cell in the row, with a dash.
    EXPECT_EQ(whole[2], "-");
    EXPECT_EQ(whole[At(FigureColumn::Ascent)], "20 m");
    EXPECT_EQ(whole[At(FigureColumn::Descent)], "20 m");
    // Row 1 is the blank line between the whole activity and its segments, so segment 1 is row 2
    // and segment 2 is row 3.
    EXPECT_EQ(view.figureRows[1], FigureRow{});
    EXPECT_EQ(view.figureRows[2][0], "115 bpm");
    EXPECT_EQ(view.figureRows[3][At(FigureColumn::Descent)], "20 m");

    // Hiding works on top of the available columns chosen above: the rest keep their order.
    view.figureChoice.hidden[static_cast<std::size_t>(ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Maximum))] = true;
    view.figureChoice.hidden[static_cast<std::size_t>(FigureColumn::Ascent)] = true;
    view.figureChoice.hidden[static_cast<std::size_t>(FigureColumn::Points)] = true;
    ASSERT_TRUE(RebuildStatisticsTable(state, view));
    EXPECT_EQ(view.figureColumns,
              (std::vector<FigureColumn>{ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average), FigureColumn::Descent,
                                         FigureColumn::Elapsed}));
    const std::string csv = TableToCsv(view);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Segment,Total time,Total dist,Total pace,Moving time,Moving dist,Moving pace,Stopped time,"
              "Start TOD,Finish TOD,Avg HR,Descent,Elapsed");
}

TEST(FigureColumns, ListedColumnsComeInTheirOrderAlsoWithoutTheChannel)
{
    WindowState state = StateWithChannels();
    state.useMiles = true;
    TableView view;
    // A column asked for by name is shown even when the activity has no such data; its cells are
    // then dashes. The ascent of 20 m is 20 / 0.3048 = 65.6, written as 66 ft.
    view.figureChoice.listed = {ChannelFigureColumn(Channel::Power, ChannelFigure::Average), FigureColumn::Ascent};
    ASSERT_TRUE(RebuildStatisticsTable(state, view));
    const std::string json = TableToJson(view);
    EXPECT_NE(json.find("\"Start TOD\", \"Finish TOD\", \"Avg power\", \"Ascent\"]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"-\", \"66 ft\"]"), std::string::npos) << json;
    const std::string text = TableToText(view);
    EXPECT_NE(text.find("Avg power  Ascent\n"), std::string::npos) << text;
}

TEST(FigureColumns, EqualDistanceWindowsHaveTheirOwnFigures)
{
    WindowState state = StateWithChannels();
    // Windows of 250 m over the 500 m track: the first ends half-way through
    // the third leg, the step from one segment to the next.
    state.loadedFile.activities[0].resegmentLength = 250;
    TableView view;
    view.figureChoice.listed = {ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average), FigureColumn::Ascent, FigureColumn::Descent};
    ASSERT_TRUE(RebuildStatisticsTable(state, view));
    // The whole activity, the blank row and two windows.
    ASSERT_EQ(view.rows.size(), 4u);
    ASSERT_EQ(view.figureRows.size(), 4u);
    EXPECT_EQ(view.figureRows[0][0], "130 bpm");
    // The step between the segments is split over both windows but counts in neither average: here
    // it is (110 + 120) / 2 = 115, and in the second window (140 + 150) / 2 = 145.
    EXPECT_EQ(view.figureRows[2][0], "115 bpm");
    // Elevations 10, 20, 30 and 30 half-way to point 3.
    EXPECT_EQ(view.figureRows[2][At(FigureColumn::Ascent)], "20 m");
    EXPECT_EQ(view.figureRows[3][0], "145 bpm");
    // From 30 half-way to point 3, down to 20 and then 10.
    EXPECT_EQ(view.figureRows[3][At(FigureColumn::Descent)], "20 m");
}

} // namespace
} // namespace drovik
