#include "analysis/stops.h"

#include "activity_builder.h"
#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "model/message_sink.h"

#include <gtest/gtest.h>

#include <random>

namespace drovik {
namespace {

using test::MakeActivity;
using test::MakeFile;
using test::PointAt;

constexpr double walkingThreshold = 3.6; // km/h: legs below 1 m/s are stopped

// A file of one activity with legs measured and cumulative distances filled,
// as a load leaves it.
LoadedFile Measured(const std::vector<std::vector<PointAt>>& segments, double threshold = walkingThreshold)
{
    LoadedFile file = MakeFile({MakeActivity(segments)});
    RecordingMessageSink sink;
    EXPECT_TRUE(CheckTimeSequence(file, sink));
    ComputeLapMetrics(file, threshold);
    return file;
}

struct Expected {
    StopKind kind;
    std::int32_t segment;
    std::int32_t startPoint;
    double duration;
    double startDistance;
};

void ExpectStops(const std::vector<Stop>& stops, const std::vector<Expected>& expected)
{
    ASSERT_EQ(stops.size(), expected.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stops[i].kind, expected[i].kind);
        EXPECT_EQ(stops[i].segmentNumber, expected[i].segment);
        EXPECT_EQ(stops[i].startPoint, expected[i].startPoint);
        EXPECT_EQ(stops[i].duration, expected[i].duration);
        EXPECT_EQ(stops[i].startDistance, expected[i].startDistance);
    }
}

TEST(FindStops, ListsRunsOfAtLeastTheMinimum)
{
    // Runs of 9 s, 10 s (the minimum) and 11 s (two legs) between legs at 5 m/s.
    LoadedFile file = Measured({{{0, 0},
                                 {50, 10},
                                 {50, 19},
                                 {100, 29},
                                 {100, 39},
                                 {150, 49},
                                 {150, 55},
                                 {150.5, 60},
                                 {200, 70}}});
    Activity& activity = file.activities[0];
    // Positions that tell the points apart; the legs are measured already.
    for (std::size_t k = 0; k < activity.points.size(); ++k) {
        activity.points[k].latitude = 45 + 0.001 * static_cast<double>(k);
        activity.points[k].longitude = 7 - 0.002 * static_cast<double>(k);
    }
    const std::vector<Stop> stops = FindStops(activity, walkingThreshold, 10);
    ExpectStops(stops, {{StopKind::Stop, 1, 3, 10, 100}, {StopKind::Stop, 1, 5, 11, 150}});
    // The time of day and the position are those of the point where it began.
    EXPECT_EQ(stops[0].start, test::TimeOfDay(29));
    EXPECT_EQ(stops[0].latitude, 45 + 0.001 * 3.0);
    EXPECT_EQ(stops[0].longitude, 7 - 0.002 * 3.0);

    ExpectStops(FindStops(activity, walkingThreshold, 11), {{StopKind::Stop, 1, 5, 11, 150}});
    ExpectStops(FindStops(activity, walkingThreshold, 9), {{StopKind::Stop, 1, 1, 9, 50},
                                                           {StopKind::Stop, 1, 3, 10, 100},
                                                           {StopKind::Stop, 1, 5, 11, 150}});
    // Under a threshold of 0 no leg is stopped.
    EXPECT_TRUE(FindStops(activity, 0, 1).empty());
}

TEST(FindStops, CutsAStopAtASegmentsEndAndListsThePause)
{
    // 12 s standing at the end of the first segment, 30 s until the second
    // starts at the same place, 15 s standing at its start.
    const LoadedFile file = Measured({{{0, 0}, {50, 10}, {50, 16}, {50, 22}},
                                      {{50, 52}, {50, 67}, {100, 77}}});
    const std::vector<Stop> stops = FindStops(file.activities[0], walkingThreshold, 10);
    ExpectStops(stops, {{StopKind::Stop, 1, 1, 12, 50},
                        {StopKind::Pause, 1, 3, 30, 50},
                        {StopKind::Stop, 2, 4, 15, 50}});
    EXPECT_EQ(stops[1].start, test::TimeOfDay(22));

    const StopTotals totals = TotalStops(stops);
    EXPECT_EQ(totals.count, 3);
    EXPECT_EQ(totals.totalTime, 57);
    EXPECT_EQ(totals.longest, 30);
    EXPECT_EQ(TotalStops({}).longest, 0);
}

TEST(FindStops, ListsGapsBetweenSegmentsOfAtLeastTheMinimum)
{
    struct Case {
        double gap;
        std::size_t pauses;
    };
    const Case cases[] = {{9, 0}, {10, 1}, {600, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        // Moving throughout: only the gap can be a stop, and only a
        // threshold of 0 leaves it alone.
        const LoadedFile file =
            Measured({{{0, 0}, {50, 10}}, {{60, 10 + c.gap}, {110, 20 + c.gap}}});
        for (const double threshold : {walkingThreshold, 0.0}) {
            const std::vector<Stop> stops = FindStops(file.activities[0], threshold, 10);
            ASSERT_EQ(stops.size(), c.pauses);
            if (c.pauses > 0) {
                ExpectStops(stops, {{StopKind::Pause, 1, 1, c.gap, 50}});
            }
        }
    }
}

TEST(FindStops, MeasuresAlongThePointsWhenTheSegmentsOverlapInTime)
{
    // The second segment starts before the first ends: no cumulative
    // distances, so the stops' distances are summed here, the jump included.
    const LoadedFile file = Measured({{{0, 0}, {50, 10}, {50, 30}, {100, 40}}, {{300, 35}, {300, 50}, {350, 60}}});
    const Activity& activity = file.activities[0];
    ASSERT_EQ(activity.resegmentLength, -1);
    ExpectStops(FindStops(activity, walkingThreshold, 10),
                {{StopKind::Stop, 1, 1, 20, 50}, {StopKind::Stop, 2, 4, 15, 300}});
}

// The stops by their definition: every run of stopped legs inside a
// segment that cannot grow on either side, looked for among all pairs of
// first and last legs, then the gaps between segments.
std::vector<Stop> StopsByDefinition(const Activity& activity, double threshold, double minimum)
{
    const double below = threshold / 3.6;
    const auto stoppedLeg = [&](std::int32_t k) { return activity.points[static_cast<std::size_t>(k)].legSpeed() < below; };
    std::vector<Stop> stops;
    for (std::size_t j = 0; j < activity.segments.size(); ++j) {
        const Segment& segment = activity.segments[j];
        const std::int32_t first = segment.firstPoint + 1; // legs end at points first to last
        const std::int32_t last = segment.firstPoint + segment.pointCount - 1;
        for (std::int32_t a = first; a <= last; ++a) {
            for (std::int32_t b = a; b <= last; ++b) {
                bool all = true;
                double time = 0;
                for (std::int32_t k = a; k <= b; ++k) {
                    all = all && stoppedLeg(k);
                    time += activity.points[static_cast<std::size_t>(k)].legTime;
                }
                const bool maximal = (a == first || !stoppedLeg(a - 1)) && (b == last || !stoppedLeg(b + 1));
                if (all && maximal && time >= minimum) {
                    Stop stop;
                    stop.kind = StopKind::Stop;
                    stop.segmentNumber = static_cast<std::int32_t>(j + 1);
                    stop.startPoint = a - 1;
                    stop.duration = time;
                    stops.push_back(stop);
                }
            }
        }
        if (j + 1 < activity.segments.size()) {
            const double gap = activity.points[static_cast<std::size_t>(activity.segments[j + 1].firstPoint)].timeValue -
                               activity.points[static_cast<std::size_t>(last)].timeValue;
            if (gap > 0 && gap >= minimum) {
                Stop stop;
                stop.kind = StopKind::Pause;
                stop.segmentNumber = static_cast<std::int32_t>(j + 1);
                stop.startPoint = last;
                stop.duration = gap;
                stops.push_back(stop);
            }
        }
    }
    return stops;
}

TEST(FindStops, AgreesWithTheDefinitionOnRandomActivities)
{
    std::mt19937 random(19);
    std::uniform_int_distribution<int> segmentCount(1, 4);
    std::uniform_int_distribution<int> pointCount(2, 60);
    std::uniform_int_distribution<int> legSeconds(0, 6);
    std::uniform_int_distribution<int> gapSeconds(0, 30);
    std::uniform_int_distribution<int> kindOfLeg(0, 3);
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::vector<PointAt>> segments(static_cast<std::size_t>(segmentCount(random)));
        double x = 0;
        double t = 0;
        for (std::vector<PointAt>& points : segments) {
            t += gapSeconds(random);
            const int count = pointCount(random);
            for (int k = 0; k < count; ++k) {
                if (k > 0) {
                    t += legSeconds(random);
                    // Standing, creeping or moving.
                    const int kind = kindOfLeg(random);
                    x += kind == 0 ? 0 : kind == 1 ? 0.5 : 8;
                }
                points.push_back({x, t});
            }
        }
        const LoadedFile file = Measured(segments);
        const Activity& activity = file.activities[0];
        for (const double minimum : {1.0, 5.0, 10.0}) {
            SCOPED_TRACE(minimum);
            const std::vector<Stop> found = FindStops(activity, walkingThreshold, minimum);
            const std::vector<Stop> expected = StopsByDefinition(activity, walkingThreshold, minimum);
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(found[i].kind, expected[i].kind);
                EXPECT_EQ(found[i].segmentNumber, expected[i].segmentNumber);
                EXPECT_EQ(found[i].startPoint, expected[i].startPoint);
                EXPECT_EQ(found[i].duration, expected[i].duration);
                EXPECT_EQ(found[i].startDistance,
                          activity.cumulativeDistance[static_cast<std::size_t>(found[i].startPoint)]);
            }
        }
    }
}

} // namespace
} // namespace drovik
