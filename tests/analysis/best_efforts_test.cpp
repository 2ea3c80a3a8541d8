#include "analysis/best_efforts.h"

#include "activity_builder.h"
#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "model/message_sink.h"
#include "model/parallel_work.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

namespace drovik {
namespace {

using test::MakeActivity;
using test::MakeFile;
using test::PointAt;

// One activity with its cumulative distances, as a load leaves it.
LoadedFile Measured(const std::vector<std::vector<PointAt>>& segments)
{
    LoadedFile file = MakeFile({MakeActivity(segments)});
    RecordingMessageSink sink;
    // Has to succeed for segments that overlap in time as well, since the test of activities
    // without efforts sends such a file through here.
    EXPECT_TRUE(CheckTimeSequence(file, sink));
    // Replaces the zeros that MakeActivity leaves as cumulative distances.
    ComputeLapMetrics(file, 0);
    return file;
}

// In the first case the legs run at 4, 10 and 2 m/s: the fast 200 m take 20 s and 200 m at 4 m/s
// take 50 s, so the stretch starts 100 m and 25 s into the track and lasts 70 s. The second case
// is the mirror image and ends at 700 m, at 170 + 50 = 220 s.
TEST(FindBestEffort, PlacesAnEndInsideALegByInterpolation)
{
    struct Case {
        const char* name;
        std::vector<PointAt> points;
        double elapsed, startDistance, startTime, endDistance, endTime;
        // The last point at or before the start: 0 when the start lies inside the first leg, 1
        // when it falls on the second point.
        std::int32_t startPoint;
    };
    // 300 m, then 200 m fast, then 300 m. The fastest 400 m takes in the fast
    // 200 m and the faster of its neighbours: it starts inside the first leg,
    // or ends inside the last.
    const Case cases[] = {
        {"starts inside a leg", {{0, 0}, {300, 75}, {500, 95}, {800, 245}}, 70, 100, 25, 500, 95, 0},
        {"ends inside a leg", {{0, 0}, {300, 150}, {500, 170}, {800, 245}}, 70, 300, 150, 700, 220, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedFile file = Measured({c.points});
        BestEffort effort;
        ASSERT_TRUE(FindBestEffort(file.activities[0], 400, effort));
        EXPECT_EQ(effort.distance, 400);
        EXPECT_DOUBLE_EQ(effort.elapsed, c.elapsed);
        EXPECT_DOUBLE_EQ(effort.startDistance, c.startDistance);
        EXPECT_DOUBLE_EQ(effort.startTime, c.startTime);
        EXPECT_DOUBLE_EQ(effort.endDistance, c.endDistance);
        EXPECT_DOUBLE_EQ(effort.endTime, c.endTime);
        EXPECT_EQ(effort.startPoint, c.startPoint);
        // The time of day of the start: its point's, plus the whole seconds since.
        const CalendarTime expected = test::TimeOfDay(c.startTime);
        EXPECT_EQ(effort.start.hour, expected.hour);
        EXPECT_EQ(effort.start.minute, expected.minute);
        EXPECT_EQ(effort.start.second, expected.second);
    }
}

// The limit is inclusive: 400 m fit into an activity of exactly 400 m and not into one of 399 m.
TEST(FindBestEffort, TakesTheWholeActivityAsLongAsTheDistanceAndNothingLonger)
{
    const LoadedFile exact = Measured({{{0, 0}, {250, 40}, {400, 100}}});
    BestEffort effort;
    ASSERT_TRUE(FindBestEffort(exact.activities[0], 400, effort));
    EXPECT_EQ(effort.elapsed, 100);
    EXPECT_EQ(effort.startDistance, 0);
    EXPECT_EQ(effort.endDistance, 400);

    std::vector<BestEffort> efforts;
    EXPECT_EQ(FindBestEfforts(exact.activities[0], efforts), BestEffortsStatus::Found);
    ASSERT_EQ(efforts.size(), 1u);
    EXPECT_EQ(efforts[0].distance, 400);

    const LoadedFile shorter = Measured({{{0, 0}, {250, 40}, {399, 100}}});
    EXPECT_FALSE(FindBestEffort(shorter.activities[0], 400, effort));
    // Being too short for every standard distance is still Found, with an empty list. `efforts`
    // holds an entry from the call before, so this also shows that the list is cleared.
    EXPECT_EQ(FindBestEfforts(shorter.activities[0], efforts), BestEffortsStatus::Found);
    EXPECT_TRUE(efforts.empty());
}

TEST(FindBestEffort, CrossesASlowSegmentAndThePausesBetweenFastOnes)
{
    // 600 m at 5 m/s, 10 s pause, 200 m at 2 m/s, 10 s pause, 600 m at
    // 10 m/s. No kilometre avoids the slow segment; the fastest ends at the
    // finish and starts 200 m before the end of the first segment.
    const LoadedFile file = Measured({{{0, 0}, {600, 120}}, {{600, 130}, {800, 230}}, {{800, 240}, {1400, 300}}});
    BestEffort effort;
    ASSERT_TRUE(FindBestEffort(file.activities[0], 1000, effort));
    // 200 m at 5 m/s, the pause, the slow segment, the pause and 600 m at 10 m/s make 220 s.
    // Starting at 0 instead would take 120 + 10 + 100 + 10 + 20 = 260 s, as each metre moved
    // towards the finish trades 5 m/s for 10 m/s.
    EXPECT_DOUBLE_EQ(effort.elapsed, 40 + 10 + 100 + 10 + 60);
    EXPECT_DOUBLE_EQ(effort.startDistance, 400);
    EXPECT_DOUBLE_EQ(effort.startTime, 80);
    EXPECT_EQ(effort.endTime, 300);

    // The fastest 400 m lies in the last segment alone.
    ASSERT_TRUE(FindBestEffort(file.activities[0], 400, effort));
    // Every start from 800 m to 1000 m ties at 40 s, so the position is left unchecked.
    EXPECT_DOUBLE_EQ(effort.elapsed, 40);
}

TEST(FindBestEfforts, SaysWhyAnActivityHasNone)
{
    // Begins with one element, so that an empty list afterwards proves the call cleared it.
    std::vector<BestEffort> efforts(1);
    // The second segment starts before the first ends.
    const LoadedFile overlapping = Measured({{{0, 0}, {500, 100}}, {{500, 50}, {1000, 150}}});
    // Makes sure the fixture really carries the mark of segments out of time order; without it the
    // status below would be tested on the wrong ground.
    ASSERT_EQ(overlapping.activities[0].resegmentLength, -1);
    EXPECT_EQ(FindBestEfforts(overlapping.activities[0], efforts), BestEffortsStatus::NotInTimeOrder);
    EXPECT_TRUE(efforts.empty());
    BestEffort effort;
    EXPECT_FALSE(FindBestEffort(overlapping.activities[0], 400, effort));

    // Two points at the same place, 100 s apart: time passes but the total distance is zero, which
    // has a status of its own, unlike an activity that is merely short.
    const LoadedFile standing = Measured({{{0, 0}, {0, 100}}});
    EXPECT_EQ(FindBestEfforts(standing.activities[0], efforts), BestEffortsStatus::NoDistance);
    EXPECT_TRUE(efforts.empty());
}

TEST(FindBestEfforts, LeavesOutADistanceCoveredInNoTime)
{
    // 500 m at one time, then a kilometre in 100 s: no 400 m effort, though
    // the longer ones are there.
    const LoadedFile jump = Measured({{{0, 0}, {500, 0}, {1500, 100}}});
    BestEffort effort;
    EXPECT_FALSE(FindBestEffort(jump.activities[0], 400, effort));
    std::vector<BestEffort> efforts;
    EXPECT_EQ(FindBestEfforts(jump.activities[0], efforts), BestEffortsStatus::Found);
    ASSERT_EQ(efforts.size(), 2u);
    EXPECT_EQ(efforts[0].distance, standardDistances[1].metres);
    EXPECT_GT(efforts[0].elapsed, 0);
    EXPECT_EQ(efforts[1].distance, 1000);

    // Every point at one time: nothing to list, and the status says why.
    const LoadedFile still = Measured({{{0, 50}, {300, 50}, {700, 50}}});
    EXPECT_EQ(FindBestEfforts(still.activities[0], efforts), BestEffortsStatus::NoElapsedTime);
    EXPECT_TRUE(efforts.empty());
}

TEST(FindBestEffort, GivesTheStartsLocalTimeAcrossAChangeOfTheClock)
{
    if (!test::ZoneInstalled("Europe/Paris")) {
        GTEST_SKIP() << "no rules for Europe/Paris on this system";
    }
    const test::ZoneSetting zone("Europe/Paris");
    // The fastest 400 m starts 25 s into the first leg, which runs from
    // 01:59:50 local time (00:59:50 UTC) over the change to summer time at
    // 01:00 UTC: it starts at 03:00:15 local time, not at 02:00:15.
    const double base = UniversalTimeValue(test::CalendarAt(2021, 3, 28, 0, 59, 50));
    const LoadedFile file =
        Measured({{{0, base}, {300, base + 75}, {500, base + 95}, {800, base + 245}}});
    BestEffort effort;
    ASSERT_TRUE(FindBestEffort(file.activities[0], 400, effort));
    ASSERT_EQ(effort.startPoint, 0);
    EXPECT_EQ(effort.startTime, base + 25);
    EXPECT_EQ(effort.start.hour, 3);
    EXPECT_EQ(effort.start.minute, 0);
    EXPECT_EQ(effort.start.second, 15);
    EXPECT_EQ(effort.start, test::TimeOfDay(base + 25));
    std::vector<BestEffort> efforts;
    ASSERT_EQ(FindBestEfforts(file.activities[0], efforts), BestEffortsStatus::Found);
    ASSERT_FALSE(efforts.empty());
    EXPECT_EQ(efforts[0].start, effort.start);
}

TEST(FindBestEfforts, GivesEveryStandardDistanceUpToTheActivitysLength)
{
    // 25 km at 4 m/s, in enough points that their times are gathered
    // before the searches: up to the half marathon.
    std::vector<PointAt> points;
    // 5001 points, 5 m and 1.25 s apart, reach 25,000 m after 6250 s.
    for (int k = 0; k <= 5000; ++k) {
        points.push_back({5.0 * k, 1.25 * k});
    }
    const LoadedFile file = Measured({points});
    std::vector<BestEffort> efforts;
    ASSERT_EQ(FindBestEfforts(file.activities[0], efforts), BestEffortsStatus::Found);
    ASSERT_EQ(efforts.size(), 11u);
    for (std::size_t i = 0; i < efforts.size(); ++i) {
        SCOPED_TRACE(standardDistances[i].name);
        EXPECT_EQ(efforts[i].distance, standardDistances[i].metres);
        // At an even pace each distance takes its metres divided by 4, so 400 m take 100 s.
        EXPECT_NEAR(efforts[i].elapsed, standardDistances[i].metres / 4, 1e-9);
        BestEffort alone;
        ASSERT_TRUE(FindBestEffort(file.activities[0], standardDistances[i].metres, alone));
        // Compared exactly, start included: at an even pace practically every stretch ties, so
        // both ways of searching have to settle on the same one.
        EXPECT_EQ(efforts[i].elapsed, alone.elapsed);
        EXPECT_EQ(efforts[i].startDistance, alone.startDistance);
        EXPECT_EQ(efforts[i].start, alone.start);
    }
    EXPECT_STREQ(standardDistances[10].name, "Half marathon");
}

// The fastest stretch by brute force: every point as a start with every leg
// or point the end may fall on, and every point as an end with every leg or
// point the start may fall on.
double FastestByBruteForce(const Activity& activity, double metres)
{
    // The activity must have at least one point, as back() is taken below.
    const std::vector<double>& cum = activity.cumulativeDistance;
    const auto time = [&](std::size_t k) { return activity.points[k].timeValue; };
    const std::size_t n = cum.size();
    const double total = cum.back();
    double best = std::numeric_limits<double>::infinity();
    // Time is linear in distance within a leg, so the duration of a sliding stretch changes
    // linearly until one of its ends meets a point. A minimum is therefore found with the start or
    // the end on a point, and trying both for each point is enough.
    for (std::size_t i = 0; i < n; ++i) {
        const double target = cum[i] + metres;
        if (target <= total) {
            double end = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < n; ++k) {
                // Points recorded while standing share one distance. The earliest of them is the
                // best end, and below the latest is the best start, which leaves the standing time
                // out of the stretch.
                if (cum[k] == target) {
                    end = std::min(end, time(k));
                }
                // Strict on both sides, so a leg without length is never divided by and an end on
                // a point is left to the test above.
                if (k > 0 && cum[k - 1] < target && target < cum[k]) {
                    const double f = (target - cum[k - 1]) / (cum[k] - cum[k - 1]);
                    end = std::min(end, time(k - 1) + (time(k) - time(k - 1)) * f);
                }
            }
            best = std::min(best, end - time(i));
        }
        const double from = cum[i] - metres;
        if (from >= 0) {
            double start = -std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < n; ++k) {
                if (cum[k] == from) {
                    start = std::max(start, time(k));
                }
                if (k + 1 < n && cum[k] < from && from < cum[k + 1]) {
                    // For the end at 500 m of the first hand-worked case, `from` is 100 and f is
                    // 1/3, so the start is at 25 s and the stretch takes 95 - 25 = 70 s.
                    const double f = (from - cum[k]) / (cum[k + 1] - cum[k]);
                    start = std::max(start, time(k) + (time(k + 1) - time(k)) * f);
                }
            }
            best = std::min(best, time(i) - start);
        }
    }
    return best;
}

TEST(FindBestEffort, AgreesWithABruteForceSearchOnRandomActivities)
{
    std::mt19937 random(1919);
    std::uniform_int_distribution<int> segmentCount(1, 3);
    std::uniform_int_distribution<int> pointCount(2, 80);
    std::uniform_int_distribution<int> legSeconds(0, 9);
    std::uniform_int_distribution<int> standing(0, 4);
    std::uniform_real_distribution<double> step(0, 40);
    std::uniform_real_distribution<double> share(0.01, 1.0);
    for (int run = 0; run < 300; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::vector<PointAt>> segments(static_cast<std::size_t>(segmentCount(random)));
        double x = 0;
        double t = 0;
        for (std::vector<PointAt>& points : segments) {
            t += legSeconds(random) * 5;
            x += step(random);
            const int count = pointCount(random);
            for (int k = 0; k < count; ++k) {
                if (k > 0) {
                    t += legSeconds(random);
                    x += standing(random) == 0 ? 0 : step(random);
                }
                points.push_back({x, t});
            }
        }
        const LoadedFile file = Measured(segments);
        const Activity& activity = file.activities[0];
        const double total = activity.cumulativeDistance.back();
        for (int d = 0; d < 5; ++d) {
            // Now and then exactly a leg's length or the whole activity.
            const double metres = d == 0 ? total
                                  : d == 1 ? activity.cumulativeDistance[1]
                                           : total * share(random);
            SCOPED_TRACE(metres);
            BestEffort effort;
            if (!(metres > 0)) {
                EXPECT_FALSE(FindBestEffort(activity, metres, effort));
                continue;
            }
            const double expected = FastestByBruteForce(activity, metres);
            if (expected == 0) {
                // Covered in no time: not an effort.
                EXPECT_FALSE(FindBestEffort(activity, metres, effort));
                continue;
            }
            ASSERT_TRUE(FindBestEffort(activity, metres, effort));
            EXPECT_NEAR(effort.elapsed, expected, 1e-9 * std::max(1.0, expected));
            EXPECT_NEAR(effort.endDistance - effort.startDistance, metres, 1e-9 * std::max(1.0, metres));
            EXPECT_EQ(effort.endTime - effort.startTime, effort.elapsed);
            EXPECT_LE(activity.cumulativeDistance[static_cast<std::size_t>(effort.startPoint)], effort.startDistance);
        }
    }
}

TEST(FindBestEfforts, AgreesWithABruteForceSearchInPiecesOnSeveralThreads)
{
    // Pieces of a few points each, three distances side by side in each:
    // the results must be those of one pass.
    const ScopedSlicePolicy small({.sliceCap = 5});
    std::mt19937 random(2019);
    std::uniform_int_distribution<int> pointCount(20, 150);
    std::uniform_int_distribution<int> legSeconds(0, 40);
    std::uniform_int_distribution<int> standing(0, 5);
    // Steps of up to 300 m over 40 to 300 points make activities of several kilometres, so that a
    // number of standard distances fit into most runs.
    std::uniform_real_distribution<double> step(0, 300);
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::vector<PointAt>> segments(2);
        double x = 0;
        double t = 0;
        for (std::vector<PointAt>& points : segments) {
            t += legSeconds(random) * 10;
            const int count = pointCount(random);
            for (int k = 0; k < count; ++k) {
                t += legSeconds(random);
                x += standing(random) == 0 ? 0 : step(random);
                points.push_back({x, t});
            }
        }
        const LoadedFile file = Measured(segments);
        const Activity& activity = file.activities[0];
        std::vector<BestEffort> efforts;
        ASSERT_EQ(FindBestEfforts(activity, efforts), BestEffortsStatus::Found);
        std::size_t expectedCount = 0;
        // Counts the distances that fit, which relies on the table being in ascending order. An
        // activity exactly as long as a distance includes it.
        while (expectedCount < standardDistances.size() &&
               standardDistances[expectedCount].metres <= activity.cumulativeDistance.back()) {
            ++expectedCount;
        }
        ASSERT_EQ(efforts.size(), expectedCount);
        for (std::size_t i = 0; i < efforts.size(); ++i) {
            SCOPED_TRACE(standardDistances[i].name);
            const double expected = FastestByBruteForce(activity, standardDistances[i].metres);
            EXPECT_NEAR(efforts[i].elapsed, expected, 1e-9 * std::max(1.0, expected));
            BestEffort alone;
            ASSERT_TRUE(FindBestEffort(activity, standardDistances[i].metres, alone));
            // Brute force gives only the time, within a tolerance; the single search must agree
            // exactly, also on which stretch was chosen.
            EXPECT_EQ(efforts[i].elapsed, alone.elapsed);
            EXPECT_EQ(efforts[i].startDistance, alone.startDistance);
            EXPECT_EQ(efforts[i].startPoint, alone.startPoint);
        }
    }
}

} // namespace
} // namespace drovik
