#include "analysis/lap_metrics.h"
#include "analysis/moving_split.h"
#include "analysis/time_sequence.h"
#include "analysis/truncate_to_int32.h"
#include "model/planar_position.h"

#include "activity_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace drovik {
namespace {

using test::MakeActivity;
using test::MakeFile;
using test::TimeOfDay;

TEST(TruncateToInt32, TruncatesTowardZeroAndGivesTheLowestIntOutsideTheRange)
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    struct Case { double value; std::int32_t result; };
    const Case cases[] = {
        {1.9, 1},
        {-1.9, -1},
        {2147483647.9, 2147483647},
        {2147483648.0, lowest},
        {-2147483648.9, lowest},
        {-2147483649.0, lowest},
        {1e300, lowest},
        {std::numeric_limits<double>::infinity(), lowest},
        {-std::numeric_limits<double>::infinity(), lowest},
        {std::numeric_limits<double>::quiet_NaN(), lowest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncateToInt32(c.value), c.result);
    }
}

TEST(ComputeLapMetrics, MeasuresLegsAndSegmentFromThePoints)
{
    // 5 m in 10 s, 6 m at the same time, then 2.7 s without moving.
    LoadedFile file = MakeFile({MakeActivity({{{0, 100}, {3, 110, 4}, {3, 110, 10}, {3, 112.7, 10}}})});
    ComputeLapMetrics(file, 0);
    const Activity& activity = file.activities[0];
    struct Leg { double distance; double time; double speed; };
    const Leg legs[] = {{0, 0, 0}, {5, 10, 0.5}, {6, 0, 0}, {0, 2, 0}};
    for (std::size_t k = 0; k < std::size(legs); ++k) {
        SCOPED_TRACE(k);
        const TrackPoint& point = activity.points[k];
        EXPECT_EQ(point.segmentNumber, 1);
        EXPECT_EQ(point.legDistance, legs[k].distance);
        EXPECT_EQ(point.legTime, legs[k].time);
        EXPECT_EQ(point.legSpeed(), legs[k].speed);
    }
    const Segment& segment = activity.segments[0];
    EXPECT_EQ(segment.distance, 11);
    EXPECT_EQ(segment.duration, 112.7 - 100);
    EXPECT_EQ(segment.speed, 11 / (112.7 - 100));
    EXPECT_EQ(segment.start, TimeOfDay(100));
    EXPECT_EQ(segment.finish, TimeOfDay(112.7));
    EXPECT_EQ(activity.distance, 11);
    EXPECT_EQ(activity.duration, segment.duration);
}

// A track on the ground: points as the readers make them, from degrees.
Activity TrackOf(const std::vector<std::pair<double, double>>& positions)
{
    Activity activity;
    activity.name = "Ride";
    for (const auto& [latitude, longitude] : positions) {
        TrackPoint& point = activity.points.emplace_back();
        point.latitude = latitude;
        point.longitude = longitude;
        point.y = MeridianArc(latitude);
        point.timeValue = 10.0 * static_cast<double>(activity.points.size());
    }
    Segment& segment = activity.segments.emplace_back();
    segment.pointCount = activity.pointCount();
    activity.cumulativeDistance.assign(activity.points.size(), 0.0);
    return activity;
}

TEST(ComputeLapMetrics, MeasuresLegsOnTheGroundAtAnyLongitude)
{
    // Due north, 0.001 degree a leg: the same 111.13 m wherever it is, in the
    // legs and in the cumulative distances alike.
    for (double longitude : {0.0, -79.0, 100.0, 179.9}) {
        SCOPED_TRACE(longitude);
        LoadedFile file = MakeFile({TrackOf({{45, longitude}, {45.001, longitude}, {45.002, longitude}})});
        RecordingMessageSink sink;
        ASSERT_TRUE(CheckTimeSequence(file, sink));
        ComputeLapMetrics(file, 0);
        const Activity& activity = file.activities[0];
        EXPECT_NEAR(activity.points[1].legDistance, 111.1318, 0.00005);
        EXPECT_EQ(activity.distance, activity.points[1].legDistance + activity.points[2].legDistance);
        EXPECT_EQ(activity.cumulativeDistance[2], activity.distance);
    }
    // Across the antimeridian the short way: 0.001 degree of the equator each.
    LoadedFile file = MakeFile({TrackOf({{0, 179.9995}, {0, -179.9995}, {0, -179.9985}})});
    RecordingMessageSink sink;
    ASSERT_TRUE(CheckTimeSequence(file, sink));
    ComputeLapMetrics(file, 0);
    EXPECT_NEAR(file.activities[0].points[1].legDistance, 111.3195, 0.0001);
    EXPECT_NEAR(file.activities[0].cumulativeDistance[2], 2 * 111.3195, 0.0002);
}

TEST(ComputeLapMetrics, LeavesTheTimeBetweenSegmentsOutOfTheActivityDuration)
{
    LoadedFile file = MakeFile({MakeActivity({{{0, 0}, {100, 100}}, {{100, 5000}, {160, 5060}}, {{160, 5070}, {160, 5070}}})});
    ComputeLapMetrics(file, 0);
    const Activity& activity = file.activities[0];
    EXPECT_EQ(activity.duration, 160);
    EXPECT_EQ(activity.distance, 160);
    EXPECT_EQ(activity.start, TimeOfDay(0));
    EXPECT_EQ(activity.finish, TimeOfDay(5070));
    EXPECT_EQ(activity.points[3].segmentNumber, 2);
    EXPECT_EQ(activity.points[4].segmentNumber, 3);
    // One time only: no duration, no speed.
    EXPECT_EQ(activity.segments[2].duration, 0);
    EXPECT_EQ(activity.segments[2].speed, 0);
}

TEST(ComputeLapMetrics, KeepsTheFileTotalsOfLapsAndClampsTheirMovingFiguresAtZero)
{
    Activity activity = MakeActivity({{{0, 10}, {100, 20}}, {{100, 10}, {110, 50}}});
    // As assembly copies them from the laps: the first lap has no time.
    Segment& first = activity.segments[0];
    first.distance = 1000;
    first.duration = 0;
    first.lapStartTime = 1;
    first.lapFinishTime = 2;
    Segment& second = activity.segments[1];
    // The second lap's stopped leg is longer than the lap, in time and in
    // distance: it moved for 0 s over 0 m, never less.
    second.distance = 5;
    second.duration = 30;
    second.lapStartTime = 3;
    second.lapFinishTime = 4;
    for (SourceKind kind : {TcxLaps, FitLaps}) {
        SCOPED_TRACE(kind);
        LoadedFile file = MakeFile({activity}, kind);
        ComputeLapMetrics(file, 3.6); // 1 m/s: the second lap's 0.25 m/s leg is stopped
        const Activity& result = file.activities[0];
        const Segment& a = result.segments[0];
        const Segment& b = result.segments[1];
        EXPECT_EQ(a.distance, 1000);
        EXPECT_EQ(a.duration, 0);
        EXPECT_EQ(a.speed, 0);
        EXPECT_EQ(a.start, TimeOfDay(1));
        EXPECT_EQ(a.movingDistance, 1000);
        EXPECT_EQ(a.movingTime, 0);
        EXPECT_EQ(a.movingSpeed, 0);
        EXPECT_EQ(b.speed, 5.0 / 30);
        EXPECT_EQ(b.stoppedTime, 40);
        EXPECT_EQ(b.movingTime, 0);
        EXPECT_EQ(b.movingDistance, 0);
        EXPECT_EQ(b.movingSpeed, 0);
        EXPECT_EQ(result.distance, 1005);
        EXPECT_EQ(result.duration, 30);
        EXPECT_EQ(result.stoppedTime, 40);
        EXPECT_EQ(result.movingTime, 0);
        EXPECT_EQ(result.movingDistance, 1000);
        EXPECT_EQ(result.movingSpeed, 0);
        // Both laps start at 10 s by their points: the earlier lap gives the
        // start; the later finish comes from the second lap's own value.
        EXPECT_EQ(result.start, TimeOfDay(1));
        EXPECT_EQ(result.finish, TimeOfDay(4));
    }
}

TEST(ComputeLapMetrics, GivesTheLowestIntForALegTimeBeyondTheIntRange)
{
    LoadedFile file = MakeFile({MakeActivity({{{0, 0}, {10, 3e9}}})});
    ComputeLapMetrics(file, 0);
    const TrackPoint& point = file.activities[0].points[1];
    EXPECT_EQ(point.legTime, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(point.legSpeed(), 0);
}

TEST(SplitMovingStopped, StopsLegsStrictlyBelowTheThreshold)
{
    // 100 m in 10 s (10 m/s), 20 m at the same time, 10 m in 10 s (1 m/s);
    // a second segment with one leg of 100 m in 5 s, always moving.
    LoadedFile file = MakeFile({MakeActivity({{{0, 0}, {100, 10}, {120, 10}, {130, 20}}, {{130, 30}, {230, 35}}})});
    ComputeLapMetrics(file, 0);
    struct Case {
        double threshold;
        double stoppedTime;
        double movingTime;
        double movingDistance;
        double movingSpeed;
    };
    const Case cases[] = {
        {0, 0, 20, 130, 6.5},
        {1, 0, 20, 110, 5.5},      // only the leg of zero time is stopped
        {36, 10, 10, 100, 10},     // 10 m/s exactly is moving
        {36.000001, 20, 0, 0, 0},  // everything stopped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        SplitMovingStopped(file, c.threshold);
        const Activity& activity = file.activities[0];
        const Segment& segment = activity.segments[0];
        EXPECT_EQ(segment.stoppedTime, c.stoppedTime);
        EXPECT_EQ(segment.movingTime, c.movingTime);
        EXPECT_EQ(segment.movingDistance, c.movingDistance);
        EXPECT_EQ(segment.movingSpeed, c.movingSpeed);
        EXPECT_EQ(activity.stoppedTime, c.stoppedTime);
        EXPECT_EQ(activity.movingTime, c.movingTime + 5);
        EXPECT_EQ(activity.movingDistance, c.movingDistance + 100);
        EXPECT_EQ(activity.movingSpeed, (c.movingDistance + 100) / (c.movingTime + 5));
    }
}

} // namespace
} // namespace drovik
