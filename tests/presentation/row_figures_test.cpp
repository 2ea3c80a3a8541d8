#include "analysis/activity_builder.h"
#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "model/parallel_work.h"
#include "presentation/numbers_export.h"
#include "presentation/row_figures.h"
#include "presentation/statistics_table.h"
#include "presentation/table_export.h"
#include "presentation/value_text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace drovik {
namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

std::size_t At(FigureColumn column)
{
    return static_cast<std::size_t>(column);
}

// A run of two FIT laps of three points 100 m apart, 10 s a leg, with a
// heart rate and a cadence of strides at every point. The first lap's
// message says it ran from 0 to 25 s, 20 s of them on the timer, and gives
// its heart rates and a cadence; the second gives its start alone and no
// figures. The session gives an average heart rate and an ascent.
WindowState LapsOfARun()
{
    Activity activity = test::MakeActivity(
        {{{0, 0}, {100, 10}, {200, 20}}, {{300, 100}, {400, 110}, {500, 120}}}, "Run");
    activity.sport = sportRunning;
    const float heartRates[] = {100, 110, 120, 130, 140, 150};
    for (const float rate : heartRates) {
        activity.channels.column(Channel::HeartRate).push_back(rate);
        activity.channels.column(Channel::Cadence).push_back(80);
    }
    Segment& first = activity.segments[0];
    first.distance = 200;
    first.duration = 20;
    first.lapStartTime = 0;
    first.lapFinishTime = 25;
    activity.lapFigures.resize(2);
    activity.lapFigures[0].values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)] = 150;
    activity.lapFigures[0].values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)] = 170;
    activity.lapFigures[0].values[FigurePlace(Channel::Cadence, ChannelFigure::Average)] = 85.5;
    Segment& second = activity.segments[1];
    second.distance = 200;
    second.duration = 20;
    second.lapStartTime = 90;
    activity.deviceFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)] = 140;
    activity.deviceFigures.ascent = 12;

    WindowState state;
    state.useMiles = false;
    state.loadedFile = test::MakeFile({std::move(activity)}, FitLaps);
    state.loadedFile.name = "run.fit";
    RecordingMessageSink sink;
    EXPECT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    ComputeLapMetrics(state.loadedFile, 0);
    return state;
}

TEST(RowFigures, TakeTheDevicesFiguresOfLapsAndSessionAndThePointsForTheRest)
{
    const WindowState state = LapsOfARun();
    const Activity& activity = state.loadedFile.activities[0];
    const ChannelFigures lap = RowFigures(activity, 0, LapFigures::Device);
    EXPECT_EQ(lap.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 150);
    EXPECT_EQ(lap.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 170);
    EXPECT_EQ(lap.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], 85.5);
    EXPECT_TRUE(std::isnan(lap.values[FigurePlace(Channel::Power, ChannelFigure::Average)])); // neither has one

    const ChannelFigures whole = RowFigures(activity, LapFigures::Device);
    EXPECT_EQ(whole.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 140);
    EXPECT_EQ(whole.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], activity.channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)]);
    EXPECT_EQ(whole.ascent, 12);

    // The points' figures for every row when asked, and for a segment no lap
    // describes whatever it holds.
    const ChannelFigures points = RowFigures(activity, 0, LapFigures::Points);
    EXPECT_EQ(points.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 115);
    EXPECT_EQ(points.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 120);
    EXPECT_EQ(RowFigures(activity, LapFigures::Points).values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 130);
    Activity unlapped = activity;
    unlapped.segments[0].lapTotals = false;
    EXPECT_EQ(RowFigures(unlapped, 0, LapFigures::Device).values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 115);
}

TEST(RowFigures, TheTableShowsTheChosenFiguresTheRunsCadenceInStepsAndTheElapsedTime)
{
    WindowState state = LapsOfARun();
    TableView view;
    view.figureChoice.available = true;
    struct Case {
        LapFigures choice;
        const char* wholeHeartRate;
        const char* lapHeartRate;
        const char* lapMaximum;
        const char* lapCadence;
        const char* wholeAscent;
    };
    const Case cases[] = {
        {LapFigures::Device, "140 bpm", "150 bpm", "170 bpm", "171 spm", "12 m"},
        {LapFigures::Points, "130 bpm", "115 bpm", "120 bpm", "160 spm", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lapHeartRate);
        state.lapFigures = c.choice;
        ASSERT_TRUE(RebuildStatisticsTable(state, view));
        EXPECT_EQ(view.figureColumns,
                  (std::vector<FigureColumn>{ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average), ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Maximum),
                                             ChannelFigureColumn(Channel::Cadence, ChannelFigure::Average), FigureColumn::Elapsed,
                                             FigureColumn::Points}));
        ASSERT_EQ(view.figureRows.size(), 4u);
        const FigureRow& whole = view.figureRows[0];
        const FigureRow& lap = view.figureRows[2];
        EXPECT_EQ(whole[At(ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average))], c.wholeHeartRate);
        EXPECT_EQ(whole[At(FigureColumn::Ascent)], c.wholeAscent);
        EXPECT_EQ(lap[At(ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average))], c.lapHeartRate);
        EXPECT_EQ(lap[At(ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Maximum))], c.lapMaximum);
        EXPECT_EQ(lap[At(ChannelFigureColumn(Channel::Cadence, ChannelFigure::Average))], c.lapCadence);
        // The second lap wrote no figures: its points' in both cases.
        EXPECT_EQ(view.figureRows[3][At(ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average))], "145 bpm");
        EXPECT_EQ(view.figureRows[3][At(ChannelFigureColumn(Channel::Cadence, ChannelFigure::Average))], "160 spm");

        // The first lap's own span, 5 s past its last point; the second's
        // lap gives no finish, so its points' span. The whole activity from
        // the first lap's start to the last point: its 40 s of timer time
        // leave out the 70 s between the laps.
        EXPECT_EQ(view.rows[0][1], "00:00:40.00");
        EXPECT_EQ(whole[At(FigureColumn::Elapsed)], "00:02:00.00");
        EXPECT_EQ(lap[At(FigureColumn::Elapsed)], "00:00:25.00");
        EXPECT_EQ(view.figureRows[3][At(FigureColumn::Elapsed)], "00:00:20.00");
        EXPECT_EQ(whole[At(FigureColumn::Points)], "6");
        EXPECT_EQ(lap[At(FigureColumn::Points)], "3");
    }

    // Another sport's cadence is the channel's own.
    state.loadedFile.activities[0].sport = sportCycling;
    state.lapFigures = LapFigures::Device;
    ASSERT_TRUE(RebuildStatisticsTable(state, view));
    EXPECT_EQ(view.figureRows[2][At(ChannelFigureColumn(Channel::Cadence, ChannelFigure::Average))], "86 rpm");
    EXPECT_EQ(view.figureRows[3][At(ChannelFigureColumn(Channel::Cadence, ChannelFigure::Average))], "80 rpm");
}

// The field of `name` in each line of a numbers text, header first.
std::vector<std::string> Field(const std::string& numbers, const std::string& name)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream text(numbers);
    for (std::string line; std::getline(text, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell);
        }
        if (!line.empty() && line.back() == ',') {
            fields.emplace_back();
        }
        lines.push_back(fields);
    }
    std::vector<std::string> values;
    std::size_t column = 0;
    while (column < lines[0].size() && lines[0][column] != name) {
        ++column;
    }
    for (const std::vector<std::string>& fields : lines) {
        values.push_back(column < fields.size() ? fields[column] : "?");
    }
    return values;
}

TEST(RowFigures, TheNumbersGiveTheTablesFiguresWithTheCadenceInCyclesAndTheSpanInSeconds)
{
    WindowState state = LapsOfARun();
    const std::vector<FigureColumn> all(allFigureColumns.begin(), allFigureColumns.end());
    std::string numbers = TableToNumbers(state, "run.fit", all);
    EXPECT_NE(numbers.find(",segment_m,avg_hr_bpm,max_hr_bpm,avg_cadence_rpm,avg_power_w,avg_temperature_c,ascent_m,descent_m,"
                           "elapsed_s,points,measured_by\n"),
              std::string::npos)
        << numbers;
    EXPECT_EQ(Field(numbers, "avg_hr_bpm"), (std::vector<std::string>{"avg_hr_bpm", "140", "150", "145"}));
    EXPECT_EQ(Field(numbers, "avg_cadence_rpm"), (std::vector<std::string>{"avg_cadence_rpm", "80", "85.5", "80"}));
    EXPECT_EQ(Field(numbers, "ascent_m"), (std::vector<std::string>{"ascent_m", "12", "", ""}));
    EXPECT_EQ(Field(numbers, "elapsed_s"), (std::vector<std::string>{"elapsed_s", "120", "25", "20"}));
    EXPECT_EQ(Field(numbers, "points"), (std::vector<std::string>{"points", "6", "3", "3"}));
    EXPECT_EQ(Field(numbers, "measured_by"),
              (std::vector<std::string>{"measured_by", "positions", "positions", "positions"}));

    state.lapFigures = LapFigures::Points;
    numbers = TableToNumbers(state, "run.fit", all);
    EXPECT_EQ(Field(numbers, "avg_hr_bpm"), (std::vector<std::string>{"avg_hr_bpm", "130", "115", "145"}));
    EXPECT_EQ(Field(numbers, "avg_cadence_rpm"), (std::vector<std::string>{"avg_cadence_rpm", "80", "80", "80"}));
}

TEST(RowFigures, TheNumbersGiveAFigureKeptAsAFloatAsTheFloatsShortestText)
{
    // Heart rates and a device's cadence of tenths, which floats hold only
    // nearly: a maximum and a device's figure are the float that was read;
    // an average worked out of them stays a double's text.
    WindowState state = LapsOfARun();
    Activity& activity = state.loadedFile.activities[0];
    activity.channels.column(Channel::HeartRate) = {140.7f, 120.2f, 120.2f, 130.3f, 130.3f, 130.3f};
    activity.lapFigures[0].values[FigurePlace(Channel::Cadence, ChannelFigure::Average)] = 85.3f;
    activity.deviceFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)] = ChannelFigures::none;
    ComputeLapMetrics(state.loadedFile, 0);
    const std::vector<FigureColumn> all(allFigureColumns.begin(), allFigureColumns.end());
    const std::string numbers = TableToNumbers(state, "run.fit", all);
    EXPECT_EQ(Field(numbers, "max_hr_bpm"), (std::vector<std::string>{"max_hr_bpm", "140.7", "170", "130.3"}));
    EXPECT_EQ(Field(numbers, "avg_cadence_rpm")[2], "85.3");
    const std::string average = Field(numbers, "avg_hr_bpm")[3];
    EXPECT_EQ(average, ShortestNumberText(static_cast<double>(130.3f))) << numbers;
}

TEST(RowFigures, EqualDistanceWindowsTakeTheirPointsFiguresSpanAndPointsOnce)
{
    WindowState state = LapsOfARun();
    // Windows of 250 m over the 500 m: the first ends half-way through the
    // step from one lap to the next, at 60 s.
    state.loadedFile.activities[0].resegmentLength = 250;
    TableView view;
    view.figureChoice.listed = {ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average), FigureColumn::Elapsed, FigureColumn::Points};
    ASSERT_TRUE(RebuildStatisticsTable(state, view));
    ASSERT_EQ(view.figureRows.size(), 4u);
    EXPECT_EQ(view.figureRows[0][At(ChannelFigureColumn(Channel::HeartRate, ChannelFigure::Average))], "130 bpm"); // no lap's figures
    EXPECT_EQ(view.figureRows[2][At(FigureColumn::Elapsed)], "00:01:00.00");
    EXPECT_EQ(view.figureRows[3][At(FigureColumn::Elapsed)], "00:01:00.00");
    // The points on each side of the cut, the last window keeping the
    // track's last point.
    EXPECT_EQ(view.figureRows[2][At(FigureColumn::Points)], "3");
    EXPECT_EQ(view.figureRows[3][At(FigureColumn::Points)], "3");
    EXPECT_EQ(view.figureRows[0][At(FigureColumn::Points)], "6");

    const std::string numbers = TableToNumbers(state, "run.fit", view.figureChoice.listed);
    EXPECT_EQ(Field(numbers, "elapsed_s"), (std::vector<std::string>{"elapsed_s", "120", "60", "60"}));
    EXPECT_EQ(Field(numbers, "points"), (std::vector<std::string>{"points", "6", "3", "3"}));
}

TEST(MeasureElapsedTimes, FindTheEarliestAndLatestPointsInSlicesAsInOnePass)
{
    // Times out of order, a NaN among them: the spans run from the earliest
    // to the latest time, wherever they lie.
    std::vector<test::PointAt> first;
    std::vector<test::PointAt> second;
    for (int k = 0; k < 40; ++k) {
        first.push_back({10.0 * k, 100.0 + ((k * 7) % 40)});
        second.push_back({400 + 10.0 * k, 300.0 + k});
    }
    first[13].t = 90;  // the first segment's earliest
    first[29].t = 150; // and latest
    Activity activity = test::MakeActivity({first, second});
    activity.points[50].timeValue = none;
    const ElapsedTimes single = MeasureElapsedTimes(activity);
    EXPECT_EQ(single.segments, (std::vector<double>{60, 39}));
    EXPECT_EQ(single.activity, 249);
    for (const std::size_t cap : {1, 2, 3, 7}) {
        SCOPED_TRACE(cap);
        const ScopedSlicePolicy small({.sliceCap = cap});
        const ElapsedTimes sliced = MeasureElapsedTimes(activity);
        EXPECT_EQ(sliced.segments, single.segments);
        EXPECT_EQ(sliced.activity, single.activity);
    }
}

TEST(RowFigures, WindowsEndingOnAPointCountItInTheNextWindow)
{
    // Windows of 100 m end exactly on the points: each holds the point at
    // its start, and the last the track's last point too.
    WindowState state;
    Activity activity = test::MakeActivity({{{0, 0}, {100, 10}, {200, 20}, {300, 30}}});
    state.loadedFile = test::MakeFile({std::move(activity)});
    RecordingMessageSink sink;
    ASSERT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    ComputeLapMetrics(state.loadedFile, 0);
    state.loadedFile.activities[0].resegmentLength = 100;
    const std::string numbers = TableToNumbers(state, "walk.gpx", {FigureColumn::Points});
    EXPECT_EQ(Field(numbers, "points"), (std::vector<std::string>{"points", "4", "1", "1", "2"}));
}

} // namespace
} // namespace drovik
