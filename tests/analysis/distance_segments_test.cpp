#include "analysis/distance_segments.h"
#include "analysis/lap_metrics.h"
#include "analysis/moving_split.h"
#include "analysis/time_sequence.h"

#include "activity_builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace drovik {
namespace {

using test::MakeActivity;
using test::MakeFile;
using test::PointAt;
using test::TimeOfDay;

// A loaded file after the time-sequence check and lap metrics, as the table
// sees it.
LoadedFile Prepared(std::vector<Activity> activities, double movingThreshold = 0)
{
    LoadedFile file = MakeFile(std::move(activities));
    // Messages stay in this local sink. A bad time order shows only as a failed expectation, and
    // the file is still returned.
    RecordingMessageSink sink;
    EXPECT_TRUE(CheckTimeSequence(file, sink));
    // This threshold is for the moving split stored in the activity. Windows are given their own,
    // so a test may leave this one at 0.
    ComputeLapMetrics(file, movingThreshold);
    return file;
}

// The window exactly as defined: a scan from the first point for the start
// and end points, then the first piece, the last piece and the inner legs.
std::optional<WindowFigures> DefinitionWindow(const Activity& activity, double from, double to,
                                              double movingThreshold)
{
    const std::int32_t n = activity.pointCount();
    const std::vector<double>& cum = activity.cumulativeDistance;
    const auto t = [&](std::int32_t i) { return activity.points[i].timeValue; };
    const auto seg = [&](std::int32_t i) { return activity.points[i].segmentNumber; };
    const double u = movingThreshold / 3.6;
    std::int32_t p = 0;
    bool foundStart = false;
    std::int32_t q = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        if (!foundStart && cum[i] == from) {
            p = i;
            foundStart = true;
        } else if (!foundStart && cum[i] > from) {
            p = i - 1;
            foundStart = true;
        }
        if (cum[i] <= to) {
            q = i;
        }
    }
    if (!foundStart || q < 0 || p < 0 || p == n - 1) {
        return std::nullopt;
    }
    double stoppedDistance = 0;
    double stoppedTime = 0;
    const auto test = [&](double dd, double dt) {
        if (dt > 0 && dd / dt < u) {
            stoppedDistance += dd;
            stoppedTime += dt;
        }
    };
    double t0 = t(p);
    if (cum[p] != from) {
        const double f = (from - cum[p]) / (cum[p + 1] - cum[p]);
        t0 = t(p) + (t(p + 1) - t(p)) * f;
    }
    // Each point belongs to the window it lies at or past the start of and
    // before the end of; the window that reaches the last point keeps it.
    std::int32_t pointCount = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        pointCount += cum[i] >= from && (cum[i] < to || (q >= n - 1 && cum[i] <= to)) ? 1 : 0;
    }
    double t1 = t(q);
    bool lastPiece = false;
    if (cum[q] == to || q >= n - 1) {
        to = cum[q];
    } else {
        const double f = (to - cum[q]) / (cum[q + 1] - cum[q]);
        t1 = t(q) + (t(q + 1) - t(q)) * f;
        lastPiece = true;
    }
    if (p == q) {
        if (seg(p) == seg(p + 1)) {
            test(to - from, t1 - t0);
        }
    } else {
        if (seg(p) == seg(p + 1)) {
            if (cum[p] == from) {
                test(cum[p + 1] - cum[p], t(p + 1) - t(p));
            } else {
                test(cum[p + 1] - from, t(p + 1) - t0);
            }
        }
        if (lastPiece && seg(q) == seg(q + 1)) {
            test(to - cum[q], t1 - t(q));
        }
        for (std::int32_t j = p + 2; j <= q; ++j) {
            if (seg(j - 1) == seg(j)) {
                test(cum[j] - cum[j - 1], t(j) - t(j - 1));
            }
        }
    }
    WindowFigures figures;
    figures.start = PointLocalTime(activity.points[p], activity.shownZone);
    figures.finish = PointLocalTime(activity.points[q], activity.shownZone);
    figures.duration = t1 - t0;
    figures.distance = to - from;
    figures.speed = figures.duration > 0 ? figures.distance / figures.duration : 0;
    figures.stoppedTime = stoppedTime;
    figures.movingTime = figures.duration - stoppedTime;
    figures.movingDistance = figures.distance - stoppedDistance;
    figures.movingSpeed = figures.movingTime > 0 ? figures.movingDistance / figures.movingTime : 0;
    figures.pointCount = pointCount;
    return figures;
}

// Each start is the last end, reached by adding length over and over, so rounding builds up in
// from. The length must not be 0, or the first window could repeat without end.
std::vector<WindowFigures> DefinitionStepping(const Activity& activity, double length, double movingThreshold)
{
    std::vector<WindowFigures> windows;
    double from = 0;
    while (true) {
        const double to = from + length;
        std::optional<WindowFigures> figures = DefinitionWindow(activity, from, to, movingThreshold);
        if (!figures) {
            return windows;
        }
        windows.push_back(*figures);
        from = to;
    }
}

std::vector<WindowFigures> Stepping(const Activity& activity, double length, double movingThreshold)
{
    std::vector<WindowFigures> windows;
    DistanceWindowStepper stepper(activity, length, movingThreshold);
    while (std::optional<WindowFigures> figures = stepper.Next()) {
        windows.push_back(*figures);
    }
    return windows;
}

// Same figures to the last bit.
void ExpectIdentical(const WindowFigures& a, const WindowFigures& b)
{
    const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    EXPECT_EQ(bits(a.distance), bits(b.distance));
    EXPECT_EQ(bits(a.speed), bits(b.speed));
    EXPECT_EQ(bits(a.duration), bits(b.duration));
    EXPECT_EQ(bits(a.movingDistance), bits(b.movingDistance));
    EXPECT_EQ(bits(a.movingSpeed), bits(b.movingSpeed));
    EXPECT_EQ(bits(a.movingTime), bits(b.movingTime));
    EXPECT_EQ(bits(a.stoppedTime), bits(b.stoppedTime));
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.finish, b.finish);
    EXPECT_EQ(a.pointCount, b.pointCount);
}

struct Expected {
    double duration;
    double distance;
    double startTime; // time of day of the start point
    // time of day of the last point at or before the end
    double finishTime;
};

void ExpectWindow(const std::optional<WindowFigures>& figures, const Expected& expected)
{
    // Leaves only this function when there are no figures, so the lines below never read an empty
    // optional; the calling test goes on.
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->duration, expected.duration);
    EXPECT_EQ(figures->distance, expected.distance);
    EXPECT_EQ(figures->speed, expected.duration > 0 ? expected.distance / expected.duration : 0);
    EXPECT_EQ(figures->start, TimeOfDay(expected.startTime));
    EXPECT_EQ(figures->finish, TimeOfDay(expected.finishTime));
}

TEST(DistanceWindowStats, StartsOnAPointOrInterpolatesBetweenPoints)
{
    const LoadedFile file = Prepared({MakeActivity({{{0, 0}, {100, 10}, {200, 30}, {300, 60}}})});
    struct Case { double from; double to; bool found; Expected expected; };
    // The first row ends halfway between 200 m at 30 s and 300 m at 60 s, so at 45 s, which is 35
    // s after the start at 10 s. Its finish still shows 30, the point before the end.
    const Case cases[] = {
        {100, 250, true, {35, 150, 10, 30}},   // on a point, then halfway to the next
        {50, 200, true, {25, 150, 0, 30}},     // halfway between points, to a point
        {250, 1000, true, {15, 50, 30, 60}},   // cut at the last point
        {300, 400, false, {}},                 // starts at the last point
        {301, 400, false, {}},                 // beyond the last point
        {-10, 100, false, {}},                 // before the first point
        {std::nan(""), 100, false, {}},
        {0, std::nan(""), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
        const std::optional<WindowFigures> figures = DistanceWindowStats(file.activities[0], c.from, c.to, 0);
        if (c.found) {
            ExpectWindow(figures, c.expected);
        } else {
            EXPECT_FALSE(figures.has_value());
        }
    }
}

TEST(DistanceWindowStepper, CutsTwoAndAHalfKilometresIntoThreeWindows)
{
    const LoadedFile file = Prepared({MakeActivity({{{0, 0}, {500, 50}, {1500, 150}, {2000, 200}, {2500, 250}}})});
    // The end at 1000 m falls halfway through the leg from 50 s to 150 s, so at 100 s. A window
    // from 3000 m would start beyond the path, so there is no fourth.
    const std::vector<WindowFigures> windows = Stepping(file.activities[0], 1000, 0);
    ASSERT_EQ(windows.size(), 3u);
    // The second window starts between points but shows the time of day of
    // the point before, which the first window also finishes on.
    ExpectWindow(windows[0], {100, 1000, 0, 50});
    ExpectWindow(windows[1], {100, 1000, 50, 200});
    ExpectWindow(windows[2], {50, 500, 200, 250});
}

TEST(DistanceWindowStepper, StopsAtAWindowThatWouldStartAtTheLastPoint)
{
    const LoadedFile file = Prepared({MakeActivity({{{0, 0}, {100, 10}, {200, 30}, {300, 60}}})});
    // The windows start at 0, 100 and 200 m; the next start, 300 m, is the last point.
    EXPECT_EQ(Stepping(file.activities[0], 100, 0).size(), 3u);
    // A length that cannot move the window on gives nothing at all.
    EXPECT_TRUE(Stepping(file.activities[0], 0, 0).empty());
    EXPECT_TRUE(Stepping(file.activities[0], -100, 0).empty());
}

TEST(DistanceWindowStats, CountsTheJumpBetweenSegmentsAndLegsOfZeroTimeAsMoving)
{
    // 10 m/s, then 50 m in 990 s, then 10 m at one time, then 10 m/s. With a
    // threshold of 1 m/s only the slow leg can be stopped, and only when it
    // lies inside a segment.
    const std::vector<PointAt> points = {{0, 0}, {100, 10}, {150, 1000}, {160, 1000}, {260, 1010}};
    struct Case { std::vector<std::vector<PointAt>> segments; double windowStopped; double splitStopped; };
    const Case cases[] = {
        {{{points[0], points[1]}, {points[2], points[3], points[4]}}, 0, 0},
        {{points}, 990, 990},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments.size());
        const LoadedFile file = Prepared({MakeActivity(c.segments)}, 3.6);
        const Activity& activity = file.activities[0];
        const std::optional<WindowFigures> figures = DistanceWindowStats(activity, 0, 260, 3.6);
        ASSERT_TRUE(figures.has_value());
        EXPECT_EQ(figures->duration, 1010);
        EXPECT_EQ(figures->stoppedTime, c.windowStopped);
        EXPECT_EQ(figures->movingTime, 1010 - c.windowStopped);
        // A stopped slow leg takes its 50 m off the 260 m. The leg of zero time keeps its 10 m in
        // both rows.
        EXPECT_EQ(figures->movingDistance, c.windowStopped > 0 ? 210 : 260);
        // The moving split takes the leg of zero time out of the moving
        // distance (and knows nothing of the jump between segments).
        EXPECT_EQ(activity.stoppedTime, c.splitStopped);
        // Both rows agree: 210 m of legs less 10 m without the jump, or 260 m less 10 m and the 50
        // m stopped.
        EXPECT_EQ(activity.movingDistance, 200);
    }
}

TEST(DistanceWindowStats, TestsAWindowInsideOneLegAsOnePiece)
{
    // Windows [20, 60] inside a leg of 1 m/s, with a threshold of 2 m/s: in
    // one segment it is one stopped piece of 40 s; across the jump between
    // two segments it is not tested.
    struct Case { std::vector<std::vector<PointAt>> segments; double startTime; double stoppedTime; };
    // In the second row the points at 0 s and 5 s both lie at 0 m, and the later one is the point
    // before 20 m. The window then runs from 25 s to 65 s.
    const Case cases[] = {
        {{{{0, 0}, {100, 100}, {200, 110}}}, 0, 40},
        {{{{0, 0}, {0, 5}}, {{100, 105}, {200, 110}}}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments.size());
        const LoadedFile file = Prepared({MakeActivity(c.segments)});
        const std::optional<WindowFigures> figures = DistanceWindowStats(file.activities[0], 20, 60, 7.2);
        ASSERT_TRUE(figures.has_value());
        EXPECT_EQ(figures->duration, 40);
        EXPECT_EQ(figures->distance, 40);
        EXPECT_EQ(figures->stoppedTime, c.stoppedTime);
        EXPECT_EQ(figures->movingTime, 40 - c.stoppedTime);
        // At 1 m/s the stopped metres equal the stopped seconds, so one expected value serves for
        // both.
        EXPECT_EQ(figures->movingDistance, 40 - c.stoppedTime);
        EXPECT_EQ(figures->start, TimeOfDay(c.startTime));
        EXPECT_EQ(figures->finish, TimeOfDay(c.startTime));
    }
}

// An activity of random legs: stops, legs of zero time or distance, whole and
// fractional metres, pauses and jumps between segments.
Activity RandomActivity(std::mt19937& random)
{
    std::uniform_int_distribution<int> segmentCount(1, 4);
    std::uniform_int_distribution<int> pointCount(2, 60);
    std::uniform_int_distribution<int> choice(0, 9);
    std::uniform_int_distribution<int> wholeMetres(1, 40);
    std::uniform_real_distribution<double> metres(0, 40);
    std::uniform_int_distribution<int> seconds(1, 20);
    std::vector<std::vector<PointAt>> segments(segmentCount(random));
    double x = 0;
    double y = 0;
    double t = 0;
    for (std::vector<PointAt>& segment : segments) {
        const int count = pointCount(random);
        for (int k = 0; k < count; ++k) {
            const int kind = choice(random);
            // Kinds 0 and 1 stay in place, 2 to 5 move whole metres, so that window ends can fall
            // exactly on points, and the rest move by fractions.
            x += kind < 2 ? 0 : kind < 6 ? wholeMetres(random) : metres(random);
            if (kind == 9) {
                y += metres(random);
            }
            // Kind 3 moves in no time, and kind 4 takes 300 s for at most 40 m, which is slow
            // enough to be stopped at most of the thresholds.
            t += kind == 3 ? 0 : kind == 4 ? 300 : seconds(random);
            segment.push_back({x, t, y});
        }
        // The jump to the next segment covers 0 m about half the time, else 10 to 400 m, and takes
        // 30 to 600 s.
        x += choice(random) < 5 ? 0 : wholeMetres(random) * 10;
        t += seconds(random) * 30;
    }
    return MakeActivity(segments);
}

TEST(DistanceWindowStepper, GivesTheFiguresOfTheDefinitionOnRandomActivities)
{
    // One generator with a fixed seed runs through all trials, so a trial depends on every draw
    // before it.
    std::mt19937 random(20121103);
    const double thresholds[] = {0, 1.609344, 5, 20, 100};
    std::uniform_real_distribution<double> fraction(0, 1.2);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const double threshold = thresholds[trial % std::size(thresholds)];
        const LoadedFile file = Prepared({RandomActivity(random)}, threshold);
        const Activity& activity = file.activities[0];
        const double total = activity.cumulativeDistance.back();
        // With total and total / 3 a window ends on the last point or within rounding of it, where
        // the cut and the stop are decided.
        for (double length : {100.0, 37.5, 10.0, total / 3, total, 1 + fraction(random) * 200}) {
            SCOPED_TRACE(length);
            const std::vector<WindowFigures> expected = DefinitionStepping(activity, length, threshold);
            const std::vector<WindowFigures> actual = Stepping(activity, length, threshold);
            ASSERT_EQ(actual.size(), expected.size());
            for (std::size_t w = 0; w < actual.size(); ++w) {
                SCOPED_TRACE(w);
                ExpectIdentical(actual[w], expected[w]);
            }
        }
        // Single windows, their ends often on points, sometimes reversed,
        // empty or outside the path.
        std::uniform_int_distribution<std::int32_t> pointIndex(0, activity.pointCount() - 1);
        for (int w = 0; w < 20; ++w) {
            // An odd w starts on a point, and a w not divisible by 3 ends on one. Fractions up to
            // 1.2 reach past the end of the path.
            const double from = w % 2 ? activity.cumulativeDistance[pointIndex(random)] : total * fraction(random);
            const double to = w % 3 ? activity.cumulativeDistance[pointIndex(random)] : total * fraction(random);
            SCOPED_TRACE(::testing::Message() << from << " to " << to);
            const std::optional<WindowFigures> expected = DefinitionWindow(activity, from, to, threshold);
            const std::optional<WindowFigures> actual = DistanceWindowStats(activity, from, to, threshold);
            ASSERT_EQ(actual.has_value(), expected.has_value());
            if (actual) {
                ExpectIdentical(*actual, *expected);
            }
        }
    }
}

} // namespace
} // namespace drovik
