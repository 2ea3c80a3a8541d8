#include "analysis/distance_segments.h"
#include "analysis/lap_metrics.h"
#include "analysis/moving_split.h"
#include "analysis/time_sequence.h"
#include "model/assembly.h"
#include "model/message_sink.h"
#include "model/parallel_work.h"
#include "model/parse_list.h"
#include "presentation/statistics_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace drovik {
namespace {

// A parse list of a few activities with awkward times: steps of 0 to 3
// seconds, segments written newest first, a step back in the middle, a NaN
// time now and then, segments that start before the last one ended, and
// positions with an odd NaN or a jump to the far side of the world.
ParseList RandomList(std::uint32_t seed)
{
    std::mt19937 random(seed);
    const auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Which segments a lap describes and the timer's pauses are drawn
    // apart, so that the rest of each list is what it was before segments
    // and activities had them.
    std::mt19937 pauseRandom(seed + 104729);
    const auto pauseBetween = [&pauseRandom](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(pauseRandom);
    };
    ParseList list;
    list.kind = static_cast<SourceKind>(between(0, 2));
    const int activities = between(1, 3);
    for (int a = 0; a < activities; ++a) {
        ParseActivity& activity = AppendActivity(list);
        activity.name = "A" + std::to_string(a);
        double t = between(0, 5000);
        const double first = t;
        double latitude = 50 + between(0, 100) / 100.0;
        double longitude = between(-100, 100) / 100.0;
        const int segments = between(1, 4);
        for (int s = 0; s < segments; ++s) {
            ParseSegment& segment = AppendSegment(activity);
            segment.lapDuration = between(0, 900);
            segment.lapDistance = between(0, 3000);
            // A file of laps has its laps describe most of its segments.
            segment.lapDescribed = pauseBetween(0, 4) > 0;
            const int count = chance(10) ? between(0, 2) : between(3, 300);
            const bool falling = chance(20);
            const bool mixed = chance(10);
            const int stepBack = chance(10) ? between(1, count + 1) : -1;
            if (chance(25)) {
                t -= between(0, 400); // starts before the last segment ended
            }
            std::vector<ParsePoint> points(static_cast<std::size_t>(count));
            for (int k = 0; k < count; ++k) {
                ParsePoint& point = points[static_cast<std::size_t>(falling ? count - 1 - k : k)];
                t += k == stepBack ? -between(1, 5) : between(0, 3);
                if (chance(20)) {
                    latitude += between(-30, 30) / 100000.0;
                    longitude += between(-30, 30) / 100000.0;
                }
                point.latitude = chance(1) ? nan : latitude;
                point.longitude = chance(1) ? longitude + 179 : longitude;
                point.elevation = between(0, 500);
                point.timeValue = chance(1) ? nan : t;
                if (mixed) {
                    // Every step touches a NaN, so no direction is ever
                    // seen and the extremes lie anywhere, with ties.
                    point.timeValue = k % 2 == 1 ? nan : between(0, 5);
                }
            }
            AppendPoints(segment, points.data(), points.size());
            for (const ParsePoint& point : segment.points) {
                UpdateEarliestTime(segment, point);
            }
            // Lap times of their own, which the lap kinds show as they are.
            segment.lapDescribed = true;
            segment.lapStartTime = count > 0 ? 60 : 0;
            segment.lapFinishTime = static_cast<double>(count);
        }
        // Pauses over the activity's times now and then, some of a
        // fraction of a second, some over many legs or a segment's end.
        if (pauseBetween(0, 2) > 0) {
            double at = first - pauseBetween(0, 50);
            while (at < t + 50) {
                const double begin = at + pauseBetween(0, 80) + pauseBetween(0, 3) / 4.0;
                const double end = begin + pauseBetween(1, 120) - pauseBetween(0, 3) / 4.0;
                activity.pauses.push_back({begin, end});
                at = end;
            }
        }
    }
    return list;
}

// Everything a load works out, and the tables a user gets to see.
struct Outcome {
    bool assembled = false;
    // When false, tables and split stay empty.
    bool inOrder = false;
    std::vector<std::string> messages;
    LoadedFile file;
    // For each activity the table as loaded, followed by one in windows of 7 m if its
    // resegmentLength was 0.
    std::vector<std::vector<TableRow>> tables;
    std::vector<double> split; // figures of a second threshold
};

Outcome Load(ParseList list)
{
    Outcome outcome;
    RecordingMessageSink sink;
    WindowState state;
    outcome.assembled = AssembleLoadedFile(list, "/rides/random.gpx", state.loadedFile, sink);
    outcome.inOrder = CheckTimeSequence(state.loadedFile, sink);
    // Nothing more is worked out for a file with times out of order, but its messages and the file
    // itself are still returned for comparison.
    if (outcome.inOrder) {
        ComputeLapMetrics(state.loadedFile, 5);
        TableView view;
        for (std::int32_t i = 0; i < state.loadedFile.activityCount(); ++i) {
            state.selectedActivity = i;
            Activity& activity = state.loadedFile.activities[static_cast<std::size_t>(i)];
            const double shown = activity.resegmentLength;
            RebuildStatisticsTable(state, view);
            outcome.tables.push_back(view.rows);
            if (shown == 0) {
                activity.resegmentLength = 7; // metres: windows of a few points each
                RebuildStatisticsTable(state, view);
                outcome.tables.push_back(view.rows);
                // Put back because ExpectSameFigures compares this length and
                // WholeWindowFromTheWindowsMarks skips activities where it is not 0.
                activity.resegmentLength = shown;
            }
        }
        // Each split replaces the moving figures of the one before. Those at 0.5 km/h are
        // therefore copied out before the split at 0, whose figures the returned file carries.
        SplitMovingStopped(state.loadedFile, 0.5);
        for (const Activity& activity : state.loadedFile.activities) {
            for (const Segment& segment : activity.segments) {
                outcome.split.push_back(segment.stoppedTime);
                outcome.split.push_back(segment.movingDistance);
            }
        }
        // No leg is slower than nothing, but a leg of no time has speed 0.
        SplitMovingStopped(state.loadedFile, 0);
    }
    outcome.messages = sink.messages;
    outcome.file = std::move(state.loadedFile);
    return outcome;
}

// The lists hold NaN positions and times, and NaN is not equal to itself under ==. Bits also tell
// 0 from -0.
std::uint64_t Bits(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// #a names the compared expression in the failure message, where the bits alone would not show
// which figure differs.
#define EXPECT_SAME(a, b) EXPECT_EQ(Bits(a), Bits(b)) << #a

void ExpectSameFigures(const Outcome& sliced, const Outcome& single)
{
    EXPECT_EQ(sliced.assembled, single.assembled);
    EXPECT_EQ(sliced.inOrder, single.inOrder);
    EXPECT_EQ(sliced.messages, single.messages);
    EXPECT_EQ(sliced.tables, single.tables);
    ASSERT_EQ(sliced.split.size(), single.split.size());
    for (std::size_t k = 0; k < single.split.size(); ++k) {
        EXPECT_SAME(sliced.split[k], single.split[k]);
    }
    ASSERT_EQ(sliced.file.activityCount(), single.file.activityCount());
    for (std::size_t i = 0; i < single.file.activities.size(); ++i) {
        const Activity& a = sliced.file.activities[i];
        const Activity& b = single.file.activities[i];
        EXPECT_SAME(a.distance, b.distance);
        EXPECT_SAME(a.duration, b.duration);
        EXPECT_SAME(a.movingDistance, b.movingDistance);
        EXPECT_SAME(a.movingSpeed, b.movingSpeed);
        EXPECT_SAME(a.movingTime, b.movingTime);
        EXPECT_SAME(a.stoppedTime, b.stoppedTime);
        EXPECT_SAME(a.resegmentLength, b.resegmentLength);
        EXPECT_EQ(a.pauses, b.pauses);
        EXPECT_EQ(a.pausedSeconds, b.pausedSeconds);
        EXPECT_EQ(a.start, b.start);
        EXPECT_EQ(a.finish, b.finish);
        ASSERT_EQ(a.segmentCount(), b.segmentCount());
        for (std::size_t j = 0; j < b.segments.size(); ++j) {
            const Segment& s = a.segments[j];
            const Segment& r = b.segments[j];
            EXPECT_EQ(s.firstPoint, r.firstPoint);
            EXPECT_EQ(s.pointCount, r.pointCount);
            EXPECT_SAME(s.distance, r.distance);
            EXPECT_SAME(s.speed, r.speed);
            EXPECT_SAME(s.duration, r.duration);
            EXPECT_SAME(s.movingDistance, r.movingDistance);
            EXPECT_SAME(s.movingSpeed, r.movingSpeed);
            EXPECT_SAME(s.movingTime, r.movingTime);
            EXPECT_SAME(s.stoppedTime, r.stoppedTime);
            EXPECT_EQ(s.start, r.start);
            EXPECT_EQ(s.finish, r.finish);
        }
        ASSERT_EQ(a.pointCount(), b.pointCount());
        ASSERT_EQ(a.cumulativeDistance.size(), b.cumulativeDistance.size());
        for (std::size_t k = 0; k < b.points.size(); ++k) {
            const TrackPoint& p = a.points[k];
            const TrackPoint& q = b.points[k];
            EXPECT_EQ(p.segmentNumber, q.segmentNumber);
            EXPECT_SAME(p.latitude, q.latitude);
            EXPECT_SAME(p.y, q.y);
            EXPECT_SAME(p.legDistance, q.legDistance);
            EXPECT_EQ(p.legTime, q.legTime);
            EXPECT_SAME(p.legSpeed(), q.legSpeed());
            EXPECT_SAME(p.timeValue, q.timeValue);
            EXPECT_SAME(a.cumulativeDistance[k], b.cumulativeDistance[k]);
        }
    }
}

// Slices of one to a few items, so that every sliced path runs on these
// small lists and meets slice edges at every kind of place.
TEST(SlicedPaths, GiveTheFiguresOfASinglePass)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        // Loaded outside the scope of small, and so under the default policy.
        const Outcome single = Load(RandomList(seed));
        for (std::size_t items : {1, 2, 3, 7}) {
            SCOPED_TRACE(items);
            // In force only until the end of this round. The list is built again from the seed
            // because Load takes it over by value.
            const ScopedSlicePolicy small({.sliceCap = items});
            ExpectSameFigures(Load(RandomList(seed)), single);
        }
        // Ends the run at the first failing seed, after all four slice sizes have had their turn.
        if (HasFailure()) {
            break;
        }
    }
}

// The window over a whole activity takes the tests of its legs from the
// marks the windows of a stepping left, and comes out as without them.
TEST(SlicedPaths, WholeWindowFromTheWindowsMarks)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        const Outcome outcome = Load(RandomList(seed));
        for (const Activity& activity : outcome.file.activities) {
            // Only activities without a window length of their own are stepped here, and back()
            // below needs at least one point.
            if (activity.resegmentLength != 0 || activity.cumulativeDistance.empty()) {
                continue;
            }
            const double total = activity.cumulativeDistance.back();
            for (double length : {3.0, 7.0, 50.0, total / 40}) {
                SCOPED_TRACE(length);
                // Negated so that NaN is skipped as well. With a total of 0 the length total / 40
                // is 0 and 0 / 0 is NaN; stepping by 0 would never leave the start. At 3 m the
                // limit allows a total of 15000 m.
                if (!(total / length <= 5000)) {
                    continue; // a position on the far side of the world
                }
                // One mark for each point, all untested at first. Both searches hold plain
                // pointers into this vector, so it must outlive them.
                std::vector<LegMark> marks(activity.points.size(), legUntested);
                WindowSearch marking;
                marking.legMarks = marks.data();
                // The body is empty because the calls are made for the marks they leave; their
                // figures only tell whether there is another window.
                for (double from = 0; DistanceWindowStats(activity, from, from + length, 5, marking); from += length) {
                }
                WindowSearch known;
                known.knownMarks = marks.data();
                // The threshold has to be the 5 used while marking, since a mark answers the test
                // of a leg at that threshold only.
                const std::optional<WindowFigures> marked = DistanceWindowStats(activity, 0, total, 5, known);
                const std::optional<WindowFigures> plain = DistanceWindowStats(activity, 0, total, 5);
                // An activity of a single point has no window, so both may be empty and there is
                // nothing more to compare.
                ASSERT_EQ(marked.has_value(), plain.has_value());
                if (plain) {
                    EXPECT_SAME(marked->distance, plain->distance);
                    EXPECT_SAME(marked->duration, plain->duration);
                    EXPECT_SAME(marked->movingDistance, plain->movingDistance);
                    EXPECT_SAME(marked->movingTime, plain->movingTime);
                    EXPECT_SAME(marked->stoppedTime, plain->stoppedTime);
                    EXPECT_SAME(marked->movingSpeed, plain->movingSpeed);
                }
            }
        }
        if (HasFailure()) {
            break;
        }
    }
}

// A falling segment is turned round, and a segment that goes both ways is
// reported with its number, whichever slices saw which direction.
TEST(SlicedPaths, TurnFallingSegmentsAndReportMixedOnes)
{
    // With at most two items to a slice, the eight times of each case are spread over several
    // slices.
    const ScopedSlicePolicy small({.sliceCap = 2});
    struct Case {
        std::vector<double> times;
        bool inOrder;
    };
    // The third and fourth rows change direction only at their last step, 7 to 6 and 3 to 4, after
    // every earlier step agreed. Equal times count as neither direction, so the row of fives is in
    // order.
    const Case cases[] = {
        {{9, 8, 8, 7, 5, 4, 2, 1}, true},
        {{1, 2, 2, 3, 5, 8, 9, 9}, true},
        {{1, 2, 3, 4, 5, 6, 7, 6}, false},
        {{9, 8, 7, 6, 5, 4, 3, 4}, false},
        {{5, 5, 5, 5, 5, 5, 5, 5}, true},
    };
    for (const Case& c : cases) {
        ParseList list;
        ParseActivity& activity = AppendActivity(list);
        activity.name = "Ride";
        ParseSegment& segment = AppendSegment(activity);
        for (double t : c.times) {
            ParsePoint point;
            // The place follows the time, 5 giving 50.005, so points at equal times share a
            // position.
            point.latitude = 50 + t / 1000;
            point.timeValue = t;
            AppendPoints(segment, &point, 1);
            UpdateEarliestTime(segment, segment.points.back());
        }
        // activity and segment refer into the list, so neither may be used after this move.
        const Outcome outcome = Load(std::move(list));
        EXPECT_EQ(outcome.inOrder, c.inOrder);
        if (c.inOrder) {
            const std::vector<TrackPoint>& points = outcome.file.activities[0].points;
            for (std::size_t k = 1; k < points.size(); ++k) {
                // Ties are allowed: the first row comes out as 1, 2, 4, 5, 7, 8, 8, 9.
                EXPECT_LE(points[k - 1].timeValue, points[k].timeValue);
            }
        } else {
            // The whole list of messages is compared, so a second message would fail as well.
            // Activities and segments are numbered from 1.
            EXPECT_EQ(outcome.messages,
                      std::vector<std::string>{"Activity 1 (Ride) segment 1 has a bad time sequence"});
        }
    }
}

} // namespace
} // namespace drovik
