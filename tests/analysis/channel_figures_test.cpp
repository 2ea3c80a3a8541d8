#include "analysis/channel_figures.h"
#include "analysis/distance_segments.h"
#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"

#include "activity_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace drovik {
namespace {

using test::MakeActivity;
using test::MakeFile;
using test::PointAt;

constexpr float none = std::numeric_limits<float>::quiet_NaN();

// Elevations of the fixture's points, and which of them the file gave: a NaN
// is a point without one.
void SetElevations(Activity& activity, const std::vector<double>& metres)
{
    activity.channels.elevationKnown.assign(activity.points.size(), 0);
    for (std::size_t k = 0; k < metres.size(); ++k) {
        if (!std::isnan(metres[k])) {
            activity.points[k].elevation = metres[k];
            activity.channels.elevationKnown[k] = 1;
        }
    }
}

LoadedFile Measured(Activity activity, SourceKind kind = FromPoints)
{
    LoadedFile file = MakeFile({std::move(activity)}, kind);
    RecordingMessageSink sink;
    EXPECT_TRUE(CheckTimeSequence(file, sink));
    ComputeLapMetrics(file, 0);
    return file;
}

TEST(ComputeChannelFigures, WeighsEachLegByItsTimeAndLeavesOutLegsWithoutTimeOrValue)
{
    // Legs of 10 s, 30 s, 0 s and 20 s: the leg of no time has the highest
    // heart rate and counts neither for the average nor for the maximum; the
    // last point has no heart rate, so its leg counts only for the power.
    Activity activity = MakeActivity({{{0, 0}, {50, 10}, {100, 40}, {110, 40}, {150, 60}}});
    activity.channels.column(Channel::HeartRate) = {90, 100, 160, 250, none};
    activity.channels.column(Channel::Power) = {0, 200, 100, 900, 400};
    const LoadedFile file = Measured(std::move(activity));
    const ChannelFigures& figures = file.activities[0].channelFigures;
    EXPECT_DOUBLE_EQ(figures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], (10 * 100.0 + 30 * 160.0) / 40);
    EXPECT_EQ(figures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 160);
    EXPECT_DOUBLE_EQ(figures.values[FigurePlace(Channel::Power, ChannelFigure::Average)], (10 * 200.0 + 30 * 100.0 + 20 * 400.0) / 60);
    EXPECT_TRUE(std::isnan(figures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)]));
    EXPECT_TRUE(std::isnan(figures.ascent));
    EXPECT_TRUE(std::isnan(figures.descent));
}

TEST(ComputeChannelFigures, LeavesCadenceZerosOutOfItsAverageAndKeepsPowerAndTemperatureZeros)
{
    // Legs of 10 s, 30 s and 20 s; the pedals stand on the second.
    Activity activity = MakeActivity({{{0, 0}, {50, 10}, {100, 40}, {150, 60}}});
    activity.channels.column(Channel::Cadence) = {90, 80, 0, 60};
    activity.channels.column(Channel::Power) = {0, 200, 0, 100};
    activity.channels.column(Channel::Temperature) = {9, -4, 0, 3};
    const LoadedFile file = Measured(std::move(activity));
    const Activity& measured = file.activities[0];
    EXPECT_DOUBLE_EQ(measured.channelFigures.average(Channel::Temperature), (10 * -4.0 + 20 * 3.0) / 60);
    EXPECT_TRUE(std::isnan(measured.channelFigures.maximum(Channel::Temperature)));
    EXPECT_DOUBLE_EQ(measured.channelFigures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], (10 * 80.0 + 20 * 60.0) / 30);
    EXPECT_DOUBLE_EQ(measured.segments[0].channelFigures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], (10 * 80.0 + 20 * 60.0) / 30);
    EXPECT_DOUBLE_EQ(measured.channelFigures.values[FigurePlace(Channel::Power, ChannelFigure::Average)], (10 * 200.0 + 20 * 100.0) / 60);

    // A window from half-way through the first leg: 5 s of it.
    const std::optional<WindowFigures> window = DistanceWindowStats(measured, 25, 150, 0);
    ASSERT_TRUE(window);
    EXPECT_DOUBLE_EQ(window->channelFigures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], (5 * 80.0 + 20 * 60.0) / 25);
    EXPECT_DOUBLE_EQ(window->channelFigures.values[FigurePlace(Channel::Power, ChannelFigure::Average)], (5 * 200.0 + 20 * 100.0) / 55);

    // Only zeros: no average cadence at all.
    Activity coasting = MakeActivity({{{0, 0}, {50, 10}, {100, 20}}});
    coasting.channels.column(Channel::Cadence) = {0, 0, 0};
    EXPECT_TRUE(std::isnan(Measured(std::move(coasting)).activities[0].channelFigures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)]));
}

TEST(ChannelFigures, CountTheHeartRateOfTheFirstPointARowHoldsInItsMaximum)
{
    // Two segments whose first points have the highest heart rates.
    Activity activity = MakeActivity({{{0, 0}, {100, 10}, {200, 20}}, {{300, 100}, {400, 130}}});
    activity.channels.column(Channel::HeartRate) = {170, 120, 130, 180, 110};
    const LoadedFile file = Measured(std::move(activity));
    const Activity& measured = file.activities[0];
    EXPECT_EQ(measured.segments[0].channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 170);
    EXPECT_EQ(measured.segments[1].channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 180);
    EXPECT_EQ(measured.channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 180);
    EXPECT_DOUBLE_EQ(measured.segments[1].channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 110);

    struct Case {
        const char* what;
        double from;
        double to;
        float maximum;
    };
    const Case cases[] = {
        {"starts on the first point", 0, 150, 170},
        {"starts inside the first leg: the first point is not in it", 50, 150, 130},
        {"starts on the second segment's first point", 300, 350, 180},
        {"holds the second segment's first point", 150, 350, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<WindowFigures> window = DistanceWindowStats(measured, c.from, c.to, 0);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], c.maximum);
    }
}

TEST(ComputeChannelFigures, FiguresEachSegmentOverItsOwnPointsAndTheActivityOverAll)
{
    // The step from the first segment to the second is no leg: the second
    // segment's first value weighs nothing.
    for (const SourceKind kind : {FromPoints, TcxLaps, FitLaps}) {
        SCOPED_TRACE(kind);
        Activity activity = MakeActivity({{{0, 0}, {100, 10}, {200, 20}}, {{300, 100}, {400, 130}}});
        activity.channels.column(Channel::Cadence) = {0, 80, 90, 255, 70};
        SetElevations(activity, {100, 110, 120, 90, 95});
        const LoadedFile file = Measured(std::move(activity), kind);
        const Activity& measured = file.activities[0];
        EXPECT_DOUBLE_EQ(measured.segments[0].channelFigures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], 85);
        EXPECT_DOUBLE_EQ(measured.segments[1].channelFigures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], 70);
        EXPECT_DOUBLE_EQ(measured.channelFigures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], (800.0 + 900 + 2100) / 50);
        EXPECT_EQ(measured.segments[0].channelFigures.ascent, 20);
        EXPECT_EQ(measured.segments[0].channelFigures.descent, 0);
        EXPECT_EQ(measured.segments[1].channelFigures.ascent, 5);
        // Across the segments: up 20, down 30, up 5.
        EXPECT_EQ(measured.channelFigures.ascent, 25);
        EXPECT_EQ(measured.channelFigures.descent, 30);
        EXPECT_TRUE(std::isnan(measured.channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)]));
        EXPECT_TRUE(std::isnan(measured.channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)]));
    }
}

TEST(ComputeChannelFigures, ClimbsOnlyPastTheDeadband)
{
    const double n = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<double> elevations;
        double ascent;
        double descent;
    };
    const Case cases[] = {
        {"sawtooth of 2 m", {100, 102, 100, 102, 100, 102, 100}, 0, 0},
        {"sawtooth of 4 m", {100, 104, 100, 104, 100, 104, 100}, 12, 12},
        {"exactly 3 m counts", {100, 103, 100}, 3, 3},
        {"a slow climb counts a step at a time", {100, 101, 102, 103.5, 104, 105, 106, 107}, 7, 0},
        {"points without elevation are passed over", {100, n, 110, n, n, 90}, 10, 20},
        {"two equal elevations: no climb", {100, n, n, n, n, 100}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PointAt> points;
        for (std::size_t k = 0; k < c.elevations.size(); ++k) {
            points.push_back({10.0 * static_cast<double>(k), 5.0 * static_cast<double>(k)});
        }
        Activity activity = MakeActivity({points});
        SetElevations(activity, c.elevations);
        const LoadedFile file = Measured(std::move(activity));
        EXPECT_EQ(file.activities[0].channelFigures.ascent, c.ascent);
        EXPECT_EQ(file.activities[0].channelFigures.descent, c.descent);
    }
}

TEST(ComputeChannelFigures, GivesNoClimbForFewerThanTwoElevationsAndNothingWithoutChannels)
{
    Activity one = MakeActivity({{{0, 0}, {10, 5}, {20, 10}}});
    SetElevations(one, {std::numeric_limits<double>::quiet_NaN(), 250, std::numeric_limits<double>::quiet_NaN()});
    const LoadedFile file = Measured(std::move(one));
    EXPECT_TRUE(std::isnan(file.activities[0].channelFigures.ascent));
    EXPECT_TRUE(std::isnan(file.activities[0].channelFigures.descent));

    // Elevations the file did not give are never climbed, whatever they hold.
    Activity bare = MakeActivity({{{0, 0}, {10, 5}, {20, 10}}});
    bare.points[1].elevation = 500;
    const LoadedFile plain = Measured(std::move(bare));
    const ChannelFigures& figures = plain.activities[0].channelFigures;
    for (const double value : {figures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], figures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], figures.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)],
                               figures.values[FigurePlace(Channel::Power, ChannelFigure::Average)], figures.ascent, figures.descent}) {
        EXPECT_TRUE(std::isnan(value));
    }
}

// Four points 100 m apart, legs of 10 s, 20 s and 30 s.
Activity CutFixture()
{
    Activity activity = MakeActivity({{{0, 0}, {100, 10}, {200, 30}, {300, 60}}});
    activity.channels.column(Channel::HeartRate) = {0, 100, 130, 160};
    SetElevations(activity, {0, 10, 0, 20});
    return activity;
}

TEST(WindowChannelFigures, WeighsTheCutPiecesOfLegsByTheirShareOfTheTime)
{
    const LoadedFile file = Measured(CutFixture());
    const Activity& activity = file.activities[0];
    // From half-way through the first leg to half-way through the last:
    // 5 s at 100, 20 s at 130, 15 s at 160; elevations 5, 10, 0, 10.
    const std::optional<WindowFigures> window = DistanceWindowStats(activity, 50, 250, 0);
    ASSERT_TRUE(window);
    EXPECT_DOUBLE_EQ(window->channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], (5 * 100.0 + 20 * 130.0 + 15 * 160.0) / 40);
    EXPECT_EQ(window->channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 160);
    EXPECT_DOUBLE_EQ(window->channelFigures.ascent, 15);
    EXPECT_DOUBLE_EQ(window->channelFigures.descent, 10);

    // Inside a single leg: its value alone, the elevation from 9 m to 1 m.
    const std::optional<WindowFigures> inside = DistanceWindowStats(activity, 110, 190, 0);
    ASSERT_TRUE(inside);
    EXPECT_DOUBLE_EQ(inside->channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 130);
    EXPECT_DOUBLE_EQ(inside->channelFigures.descent, 8);
    EXPECT_DOUBLE_EQ(inside->channelFigures.ascent, 0);

    // Starting on a point, ending inside the next leg: the first leg whole.
    const std::optional<WindowFigures> onPoint = DistanceWindowStats(activity, 100, 250, 0);
    ASSERT_TRUE(onPoint);
    EXPECT_DOUBLE_EQ(onPoint->channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], (20 * 130.0 + 15 * 160.0) / 35);
}

TEST(WindowChannelFigures, InterpolatesAnEndOnlyWhereBothPointsOfItsLegHaveAnElevation)
{
    Activity activity = CutFixture();
    SetElevations(activity, {0, std::numeric_limits<double>::quiet_NaN(), 0, 20});
    const LoadedFile file = Measured(std::move(activity));
    // Starts in the leg 0-1, which has one elevation only: the climb starts
    // at point 2 and ends at 10 m, half-way up the last leg.
    const std::optional<WindowFigures> window = DistanceWindowStats(file.activities[0], 50, 250, 0);
    ASSERT_TRUE(window);
    EXPECT_DOUBLE_EQ(window->channelFigures.ascent, 10);
    EXPECT_DOUBLE_EQ(window->channelFigures.descent, 0);
}

TEST(WindowChannelFigures, SkipsTheStepBetweenSegmentsAndOverTheWholeTrackEqualsTheActivity)
{
    // Random channels over three segments: the window from the first point to
    // the last gives the activity's figures to the last bit.
    std::mt19937 random(16);
    std::uniform_real_distribution<double> step(0.5, 20);
    std::uniform_int_distribution<int> seconds(0, 6);
    std::uniform_real_distribution<float> beat(60, 190);
    std::vector<std::vector<PointAt>> segments(3);
    double x = 0;
    double t = 0;
    for (std::vector<PointAt>& segment : segments) {
        for (int k = 0; k < 300; ++k) {
            x += step(random);
            t += seconds(random);
            segment.push_back({x, t});
        }
        t += 120;
    }
    Activity activity = MakeActivity(segments);
    std::vector<double> elevations;
    for (std::size_t k = 0; k < activity.points.size(); ++k) {
        activity.channels.column(Channel::HeartRate).push_back(k % 7 == 0 ? none : beat(random));
        activity.channels.column(Channel::Power).push_back(beat(random) * 2);
        elevations.push_back(k % 5 == 0 ? std::numeric_limits<double>::quiet_NaN() : beat(random) / 10);
    }
    SetElevations(activity, elevations);
    const LoadedFile file = Measured(std::move(activity));
    const Activity& measured = file.activities[0];
    const std::optional<WindowFigures> whole =
        DistanceWindowStats(measured, 0, measured.cumulativeDistance.back(), 0);
    ASSERT_TRUE(whole);
    const ChannelFigures& a = whole->channelFigures;
    const ChannelFigures& b = measured.channelFigures;
    EXPECT_EQ(a.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], b.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)]);
    EXPECT_EQ(a.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], b.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)]);
    EXPECT_EQ(a.values[FigurePlace(Channel::Power, ChannelFigure::Average)], b.values[FigurePlace(Channel::Power, ChannelFigure::Average)]);
    EXPECT_EQ(a.ascent, b.ascent);
    EXPECT_EQ(a.descent, b.descent);
    EXPECT_TRUE(std::isnan(a.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)]));

    // A window inside the step from the first segment to the second holds
    // no leg: no average, though it has a duration.
    const double gapFrom = measured.cumulativeDistance[299];
    const double gapTo = measured.cumulativeDistance[300];
    const std::optional<WindowFigures> gap =
        DistanceWindowStats(measured, gapFrom + (gapTo - gapFrom) / 4, gapTo - (gapTo - gapFrom) / 4, 0);
    ASSERT_TRUE(gap);
    EXPECT_GT(gap->duration, 0);
    EXPECT_TRUE(std::isnan(gap->channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)]));
}

} // namespace
} // namespace drovik
