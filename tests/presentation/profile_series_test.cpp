/*
 * Checks how a loaded activity becomes the data of a profile chart, and how that data is thinned,
 * banded, scaled and read out for drawing. Loaded turns bare points into a WindowState and runs
 * the time check and lap metrics on it; Built then takes the ProfileSeries from that state. The
 * tests of the drawing helpers mostly skip this path and fill a ProfileSeries or plain vectors by
 * hand. Order matters where a test alters the state after Loaded: new pauses need the lap metrics
 * again, and a new threshold needs the moving split again, before the series and the activity's
 * totals can be compared.
 */
#include "presentation/profile_series.h"

#include "analysis/lap_metrics.h"
#include "analysis/moving_split.h"
#include "analysis/stops.h"
#include "analysis/time_sequence.h"
#include "model/units.h"
#include "presentation/load_pipeline.h"
#include "support/ground_points.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace drovik {
namespace {

// One point of a fixture: metres along the track (north), seconds, elevation,
// metres across it (east).
struct At {
    double x = 0;
    // The fixtures give whole seconds, so sums of leg times are exact and can be compared with
    // EXPECT_EQ.
    double t = 0;
    double elevation = 0;
    // Stands last so that a fixture on a straight northward track can leave it out, as {100, 10}
    // does.
    double y = 0;
};

// A window state holding one activity as the load leaves it: the
// time-sequence check and lap metrics have run under the state's threshold.
WindowState Loaded(const std::vector<std::vector<At>>& segments, double movingThreshold = 0,
                   bool useMiles = false, bool showSpeed = true)
{
    WindowState state;
    state.useMiles = useMiles;
    state.showSpeed = showSpeed;
    state.movingThreshold = movingThreshold;
    Activity& activity = state.loadedFile.activities.emplace_back();
    activity.name = "Ride";
    for (const std::vector<At>& points : segments) {
        Segment& segment = activity.segments.emplace_back();
        // Taken before the points are appended, so it is the index of the segment's first point: 0
        // and then 4 for twoSegments. Read after the inner loop it would lie past the segment.
        segment.firstPoint = activity.pointCount();
        segment.pointCount = static_cast<std::int32_t>(points.size());
        for (const At& at : points) {
            // The reference holds until the next emplace_back, which may move the points; it is
            // not kept beyond this pass of the loop.
            TrackPoint& point = activity.points.emplace_back();
            // The offset keeps the track away from the origin of the ground plane, so a series
            // that forgot to measure from the first point would show it in trackX and trackY.
            test::PlaceAt(point, at.x + 7000, at.y + 5000);
            point.elevation = at.elevation;
            point.timeValue = at.t;
        }
    }
    // The points went straight into their vector, so this parallel array is sized by hand, one
    // zero for each point, before the check and the metrics run.
    activity.cumulativeDistance.assign(activity.points.size(), 0.0);
    RecordingMessageSink sink;
    // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
    // that returns one. The check runs before the metrics, in the order the comment above the
    // function gives.
    EXPECT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    ComputeLapMetrics(state.loadedFile, movingThreshold);
    return state;
}

// Builds the series for one stretch, by default the complete activity. A refused build is reported
// as a failure but the series is still returned, so a test that expects a refusal calls
// BuildProfileSeries itself.
ProfileSeries Built(const WindowState& state, int stretch = completeActivityStretch)
{
    ProfileSeries series;
    EXPECT_TRUE(BuildProfileSeries(state, stretch, series));
    return series;
}

// Compares two lists in which NaN stands for "no value". NaN is unequal even to itself, so it
// needs a branch of its own; other values may differ by a few units in the last place.
void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // Leaves this helper when the sizes differ, which keeps the indexing below in range. The
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        if (std::isnan(expected[k])) {
            EXPECT_TRUE(std::isnan(actual[k])) << actual[k];
        } else {
            EXPECT_DOUBLE_EQ(actual[k], expected[k]);
        }
    }
}

// Legs of 10 m/s, a stop, 5 m/s; then a jump of 300 m to a second segment
// ridden at 4 m/s.
const std::vector<std::vector<At>> twoSegments = {
    {{0, 0, 12}, {100, 10, 15}, {100, 20, 15}, {400, 80, 9}},
    {{700, 200, 20}, {1100, 300, 22}},
};

// Runs one ride through the four pairs of distance unit and speed or pace, and checks titles,
// distances, leg values and elevations together.
TEST(BuildProfileSeries, GivesDistancesLegValuesAndElevationsInEveryUnitMode)
{
    const double nan = std::nan("");
    const double mile = metresPerMile;
    struct Case {
        bool useMiles;
        bool showSpeed;
        const char* distanceTitle;
        const char* valueTitle;
        double metresPerUnit;
        std::vector<double> values;
    };
    // Leg 1 is 100 m in 10 s: 10 m/s, 36 kph, or 100 s per km, written 100.0 / 60 minutes. The
    // stand of 10 s has speed 0 but no pace, hence NaN. The first point of each segment has no leg
    // and so no value in either mode; the last leg, 400 m in 100 s, gives 14.4 kph.
    const Case cases[] = {
        {false, true, "Distance (km)", "Speed (kph)", 1000, {nan, 36, 0, 18, nan, 14.4}},
        {true, true, "Distance (miles)", "Speed (mph)", mile,
         {nan, 36000 / mile, 0, 18000 / mile, nan, 14400 / mile}},
        {false, false, "Distance (km)", "Pace (min/km)", 1000, {nan, 100.0 / 60, nan, 200.0 / 60, nan, 250.0 / 60}},
        {true, false, "Distance (miles)", "Pace (min/mile)", mile,
         {nan, mile / 600, nan, mile / 300, nan, mile / 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueTitle);
        const ProfileSeries series = Built(Loaded(twoSegments, 0, c.useMiles, c.showSpeed));
        EXPECT_EQ(series.distanceTitle, c.distanceTitle);
        EXPECT_EQ(series.valueTitle, c.valueTitle);
        EXPECT_EQ(series.showSpeed, c.showSpeed);
        EXPECT_EQ(series.firstPoint, 0);
        EXPECT_DOUBLE_EQ(series.from, 0);
        // The jump of 300 m between the segments counts as distance, so the second segment starts
        // at 700 m and the ride ends at 1100 m.
        EXPECT_DOUBLE_EQ(series.to, 1100 / c.metresPerUnit);
        std::vector<double> distances;
        for (double metres : {0, 100, 100, 400, 700, 1100}) {
            distances.push_back(metres / c.metresPerUnit);
        }
        ExpectValues(series.distance, distances);
        ExpectValues(series.value, c.values);
        // Elevations in feet with miles, as the table's ascent.
        EXPECT_EQ(series.elevationInFeet, c.useMiles);
        EXPECT_EQ(series.elevationTitle, c.useMiles ? "Elevation (ft)" : "Elevation (m)");
        std::vector<double> elevations;
        for (double metres : {12, 15, 15, 9, 20, 22}) {
            elevations.push_back(c.useMiles ? metres / metresPerFoot : metres);
        }
        // Compared exactly, unlike the distances: the series must hold the same double that this
        // division gives.
        EXPECT_EQ(series.elevation, elevations);
    }
}

TEST(BuildProfileSeries, GivesTheTrackFromTheFirstPointAndMarksTheSegmentStretch)
{
    const WindowState state = Loaded({{{0, 0, 0, 0}, {40, 10, 0, 30}}, {{40, 20, 0, 30}, {120, 30, 0, 90}}});
    // The legs are 3-4-5 triangles: 40 m north and 30 m east make 50 m, 80 and 60 make 100 m, so
    // segment 1 runs from 0.05 to 0.15 km. The track still holds all four points of the activity,
    // while the distances hold two; firstPoint, here 2, ties the one to the other.
    const ProfileSeries series = Built(state, 1);
    // East offsets go through longitudes, exact only to rounding.
    auto expectNear = [](const std::vector<double>& actual, const std::vector<double>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_NEAR(actual[k], expected[k], 1e-9) << k;
        }
    };
    expectNear(series.trackX, {0, 30, 30, 90});
    // North offsets come back without rounding, so they can be compared exactly.
    EXPECT_EQ(series.trackY, (std::vector<double>{0, 40, 40, 120}));
    EXPECT_EQ(series.firstPoint, 2);
    expectNear(series.distance, {0.05, 0.15});
    EXPECT_NEAR(series.from, 0.05, 1e-9);
    EXPECT_NEAR(series.to, 0.15, 1e-9);
    expectNear(series.boundaries, {0.05, 0.15});
}

TEST(BuildProfileSeries, FlagsStoppedLegsAsTheMovingSplitDoes)
{
    // Legs: 1 m/s, 2 m/s, none in no time, 0.5 m/s, 3 m/s.
    const std::vector<std::vector<At>> segments = {{{0, 0}, {10, 10}, {30, 20}, {35, 20}, {40, 30}, {70, 40}}};
    struct Case { double threshold; std::vector<std::uint8_t> stopped; };
    // Thresholds are in kph, so 3.6 is 1 m/s and 3.6 * 2.5 is 2.5 m/s. Under a threshold of 0
    // nothing is stopped; under the others the leg that takes no time counts as stopped, though it
    // covers 5 m. The first point ends no leg and is not flagged.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0}},
        {3.6, {0, 0, 0, 1, 1, 0}},         // exactly 1 m/s is moving
        {3.6 * 2.5, {0, 1, 1, 1, 1, 0}},
        {20, {0, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        EXPECT_EQ(Built(Loaded(segments, c.threshold)).stopped, c.stopped);
    }
}

TEST(BuildProfileSeries, MarksAStopDuringATimerPauseAsAStop)
{
    // The stand of 10 s at 100 m with the timer stopped for 6 of them, and
    // the 120 s between the segments.
    WindowState state = Loaded(twoSegments, 3.6);
    Activity& activity = state.loadedFile.activities[0];
    activity.pauses = {{12, 18}};
    // Loaded ran the metrics before the pause was set, so they are run again to take it into
    // account.
    ComputeLapMetrics(state.loadedFile, state.movingThreshold);
    // Makes sure the fixture is what the test needs: FindStops calls this stand Paused. Without
    // that, the check below that the profile does not mark it as a pause would prove nothing.
    ASSERT_EQ(FindStops(activity, state.movingThreshold, state.minimumStopTime).front().kind, StopKind::Paused);
    const ProfileSeries series = Built(state);
    ASSERT_EQ(series.stops.size(), 2u);
    EXPECT_DOUBLE_EQ(series.stops[0].at, 0.1);
    EXPECT_EQ(series.stops[0].duration, 10);
    EXPECT_FALSE(series.stops[0].pause);
    EXPECT_EQ(series.stops[1].number, 2);
    // The gap between the segments, from 80 s to 200 s, is the one marked as a pause, and it takes
    // the next number in the same count as the stops.
    EXPECT_TRUE(series.stops[1].pause);
}

// Checks the flags of the series against the total the moving split writes, over legs of random
// length, some of them taking no time. Two computed results are compared, not fixed numbers, so
// the test holds even where a standard library draws other values from the same seed.
TEST(BuildProfileSeries, StoppedLegsAddUpToTheMovingSplitsStoppedTime)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(0, 12);
    std::uniform_int_distribution<int> seconds(0, 3);
    std::vector<std::vector<At>> segments(3);
    double x = 0;
    double t = 0;
    for (std::vector<At>& segment : segments) {
        for (int k = 0; k < 400; ++k) {
            segment.push_back({x, t});
            x += step(random);
            t += seconds(random);
        }
        // Adds a minute between segments on top of the last random step, so that time spent
        // outside a segment would show if it were counted as a leg's.
        t += 60;
    }
    for (double threshold : {0.0, 5.0, 12.5, 30.0}) {
        SCOPED_TRACE(threshold);
        WindowState state = Loaded(segments, threshold);
        // A reference into the state, so it sees the new stopped time after the split is run again
        // below.
        const Activity& activity = state.loadedFile.activities[0];
        const ProfileSeries series = Built(state);
        double stoppedTime = 0;
        for (std::size_t k = 0; k < series.stopped.size(); ++k) {
            if (series.stopped[k] != 0) {
                stoppedTime += activity.points[k].legTime;
            }
        }
        // Exact equality is sound here because leg times are whole seconds, whose sum a double
        // holds without rounding.
        EXPECT_EQ(stoppedTime, activity.stoppedTime);
        // The profile follows a new threshold as the split does.
        SplitMovingStopped(state.loadedFile, threshold + 3);
        // The split wrote its totals under the threshold passed to it, while the series reads its
        // threshold from the state. Both must be given the same one, or the two sums part.
        state.movingThreshold = threshold + 3;
        const ProfileSeries changed = Built(state);
        double changedTime = 0;
        for (std::size_t k = 0; k < changed.stopped.size(); ++k) {
            if (changed.stopped[k] != 0) {
                changedTime += activity.points[k].legTime;
            }
        }
        EXPECT_EQ(changedTime, activity.stoppedTime);
    }
}

TEST(BuildProfileSeries, MarksTheBoundariesOfTheFileSegments)
{
    const ProfileSeries series = Built(Loaded(twoSegments));
    // Both ends of each segment are marked, so the jump from 0.4 to 0.7 km lies between two
    // boundaries of its own.
    EXPECT_EQ(series.boundaries, (std::vector<double>{0, 0.4, 0.7, 1.1}));
    const ProfileSeries first = Built(Loaded(twoSegments), 0);
    EXPECT_EQ(first.boundaries, (std::vector<double>{0, 0.4}));
    EXPECT_EQ(first.distance.size(), 4u);
}

TEST(BuildProfileSeries, MarksTheBoundariesOfTheDistanceWindows)
{
    // 2.5 km at 5 m/s in windows of 1 km: the last window is 0.5 km.
    std::vector<At> points;
    for (int k = 0; k <= 25; ++k) {
        points.push_back({100.0 * k, 20.0 * k});
    }
    WindowState state = Loaded({points});
    // The windows follow from this length when the series is built, so the lap metrics need not
    // run again.
    state.loadedFile.activities[0].resegmentLength = 1000;
    const ProfileSeries whole = Built(state);
    EXPECT_EQ(whole.boundaries, (std::vector<double>{0, 1, 2, 2.5}));

    struct Case { int stretch; double from; double to; std::int32_t firstPoint; std::size_t points; };
    // A point on a border belongs to both windows: point 10, at 1 km, ends window 0 and starts
    // window 1, giving 11 points each. The last window holds points 20 to 25.
    const Case cases[] = {{0, 0, 1, 0, 11}, {1, 1, 2, 10, 11}, {2, 2, 2.5, 20, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stretch);
        const ProfileSeries window = Built(state, c.stretch);
        EXPECT_DOUBLE_EQ(window.from, c.from);
        EXPECT_DOUBLE_EQ(window.to, c.to);
        EXPECT_EQ(window.firstPoint, c.firstPoint);
        EXPECT_EQ(window.distance.size(), c.points);
        EXPECT_EQ(window.boundaries, (std::vector<double>{c.from, c.to}));
    }
    ProfileSeries none;
    // The three windows are numbered 0 to 2, so 3 is refused and the series passed in stays empty.
    EXPECT_FALSE(BuildProfileSeries(state, 3, none));
    EXPECT_TRUE(none.distance.empty());
}

TEST(BuildProfileSeries, TakesTheWindowPointsAroundItsEnds)
{
    // A window from 150 m to 250 m starts and ends between points.
    WindowState state = Loaded({{{0, 0}, {100, 10}, {200, 20}, {300, 30}, {400, 40}}});
    state.loadedFile.activities[0].resegmentLength = 150;
    // Window 1 of 150 m runs from 150 to 300 m. It starts between points 1 and 2, so the point
    // before it, at 100 m, is taken too and a line can be drawn in from the left edge; from and to
    // keep the window's own ends. It ends on point 3, so nothing beyond is needed.
    const ProfileSeries second = Built(state, 1);
    EXPECT_DOUBLE_EQ(second.from, 0.15);
    EXPECT_DOUBLE_EQ(second.to, 0.3);
    EXPECT_EQ(second.firstPoint, 1);
    EXPECT_EQ(second.distance, (std::vector<double>{0.1, 0.2, 0.3}));
}

TEST(ProfileStretchOfRow, FollowsTheRowsOfTheList)
{
    WindowState state = Loaded(twoSegments);
    struct Case { int row; std::optional<int> stretch; };
    // Row 0 is the complete activity and row 1 stands for no stretch; from row 2 on the stretch is
    // the row less 2, for as many rows as there are segments or windows.
    const Case cases[] = {
        {0, completeActivityStretch}, {1, std::nullopt}, {2, 0}, {3, 1}, {4, std::nullopt}, {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ProfileStretchOfRow(state, c.row), c.stretch);
    }
    // Windows of 500 m over 1.1 km: three rows.
    state.loadedFile.activities[0].resegmentLength = 500;
    // 1100 m in windows of 500 m gives two full windows and one of 100 m, in rows 2 to 4.
    EXPECT_EQ(ProfileStretchOfRow(state, 4), 2);
    EXPECT_EQ(ProfileStretchOfRow(state, 5), std::nullopt);

    const WindowState single = Loaded({{{0, 0}, {10, 10}}});
    EXPECT_EQ(ProfileStretchOfRow(single, 0), completeActivityStretch);
    // An activity of one segment has no rows for its segments, since the complete activity already
    // shows the same, and building stretch 0 of it is refused to match.
    EXPECT_EQ(ProfileStretchOfRow(single, 2), std::nullopt);
    ProfileSeries series;
    EXPECT_FALSE(BuildProfileSeries(single, 0, series));

    // With no activity loaded even the complete activity is refused.
    WindowState empty;
    EXPECT_EQ(ProfileStretchOfRow(empty, 0), std::nullopt);
    EXPECT_FALSE(BuildProfileSeries(empty, completeActivityStretch, series));
}

// Compares the reduction with a slow search of its own over 100000 noisy samples, about 2000 to a
// column.
TEST(ReduceToColumns, KeepsTheFirstLastLowestAndHighestOfEveryColumn)
{
    constexpr int columns = 50;
    constexpr std::size_t n = 100000;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<double>(i) / 1000;
        y[i] = std::sin(x[i]) + noise(random);
    }
    // Far outside the noise, whose deviation is 1, so each of these must be the extreme of its
    // column. Thinning by taking one sample in so many would most likely lose them.
    y[777] = 40;    // a spike
    y[55555] = -40; // and a dip
    const std::vector<ChartPoint> reduced = ReduceToColumns(x, y, 0, x.back(), columns);
    // At most four samples are kept for a column: 200 here out of 100000.
    EXPECT_LE(reduced.size(), 4u * columns);
    // Compares both coordinates exactly, so a kept point must be one of the given samples and not
    // an average.
    const auto has = [&](std::size_t i) {
        return std::find(reduced.begin(), reduced.end(), ChartPoint{x[i], y[i]}) != reduced.end();
    };
    EXPECT_TRUE(has(777));
    EXPECT_TRUE(has(55555));
    EXPECT_TRUE(std::is_sorted(reduced.begin(), reduced.end(),
                               [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));
    // Every column's ends and extremes, found the long way.
    const double width = x.back() / columns;
    for (int c = 0; c < columns; ++c) {
        SCOPED_TRACE(c);
        // The value n, one past the last index, means none found yet.
        std::size_t first = n;
        std::size_t last = n;
        std::size_t lowest = n;
        std::size_t highest = n;
        for (std::size_t i = 0; i < n; ++i) {
            // The last sample lies on the right edge, where the division gives about 50; the
            // minimum puts it into the last column, 49.
            const int column = std::min(columns - 1, static_cast<int>(std::floor(x[i] / width)));
            if (column != c) {
                continue;
            }
            first = std::min(first, i);
            last = i;
            // The strict comparison keeps the first of equal samples, as the reduction does.
            if (lowest == n || y[i] < y[lowest]) {
                lowest = i;
            }
            if (highest == n || y[i] > y[highest]) {
                highest = i;
            }
        }
        EXPECT_TRUE(has(first));
        EXPECT_TRUE(has(last));
        EXPECT_TRUE(has(lowest));
        EXPECT_TRUE(has(highest));
    }
}

TEST(ReduceToColumns, RunsToTheEdgesAndLeavesOutValuesThatAreNotNumbers)
{
    const double nan = std::nan("");
    const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6};
    const std::vector<double> y = {5, 1, nan, 2, 3, nan, 7};
    // Columns are 1 wide from 1.5 to 4.5. The samples at 3 and 4 lie inside and the one at 2 is
    // dropped as NaN. One sample beyond each edge is added so that the line reaches the edges: the
    // one at 1 on the left and, as the one at 5 is NaN, the one at 6 on the right.
    EXPECT_EQ(ReduceToColumns(x, y, 1.5, 4.5, 3),
              (std::vector<ChartPoint>{{1, 1}, {3, 2}, {4, 3}, {6, 7}}));
    // One column holds everything: its ends, then its extremes, where equal
    // extremes keep the first; a sample that is two of them is kept once.
    EXPECT_EQ(ReduceToColumns(x, {4, 4, 9, 4, 0, 0, 4}, 0, 6, 1),
              (std::vector<ChartPoint>{{0, 4}, {2, 9}, {4, 0}, {6, 4}}));
    // The first sample is also the highest and the last also the lowest, so four roles leave two
    // points.
    EXPECT_EQ(ReduceToColumns(x, {9, 4, 4, 4, 4, 4, 0}, 0, 6, 1),
              (std::vector<ChartPoint>{{0, 9}, {6, 0}}));
    EXPECT_TRUE(ReduceToColumns({}, {}, 0, 1, 10).empty());
}

TEST(ReducePath, KeepsOnePointPerCellAndBothEnds)
{
    const std::vector<double> x = {0, 0.2, 0.4, 3, 3.1, 3.2, 9, 9.5};
    const std::vector<double> y = {0, 0.1, 0.3, 0, 0.2, 0.4, 9, 9.1};
    // The third argument is the first index and the fourth a count. With cells 1 wide the first
    // three points share a cell and leave (0, 0), the next three leave (3, 0). The last point
    // shares its cell with (9, 9) but is kept as the end of the path.
    EXPECT_EQ(ReducePath(x, y, 0, 8, 1), (std::vector<ChartPoint>{{0, 0}, {3, 0}, {9, 9}, {9.5, 9.1}}));
    EXPECT_EQ(ReducePath(x, y, 3, 3, 1), (std::vector<ChartPoint>{{3, 0}, {3.2, 0.4}}));
    // A cell size of 0 must still give both ends.
    EXPECT_EQ(ReducePath(x, y, 0, 2, 0).size(), 2u);
}

TEST(StoppedBands, WidensStopsOfNoDistanceToAColumnAndMergesNeighbours)
{
    ProfileSeries series;
    series.from = 0;
    series.to = 10;
    series.distance = {0, 1, 1, 1, 4, 6, 7, 8, 10};
    // A flag belongs to the leg that ends at its point. Flags 2 and 3 are legs from 1 to 1, of no
    // distance; flags 5 and 6 are the legs from 4 to 6 and from 6 to 7, which touch and become one
    // band.
    series.stopped = {0, 0, 1, 1, 0, 1, 1, 0, 0};
    const std::vector<DistanceBand> bands = StoppedBands(series, 20);
    ASSERT_EQ(bands.size(), 2u);
    // Twenty columns over 10 make a column 0.5 wide, so the stop at 1 is widened by 0.25 on either
    // side.
    EXPECT_DOUBLE_EQ(bands[0].from, 0.75);
    EXPECT_DOUBLE_EQ(bands[0].to, 1.25);
    EXPECT_DOUBLE_EQ(bands[1].from, 4);
    EXPECT_DOUBLE_EQ(bands[1].to, 7);
}

TEST(VisibleBoundaries, ShowsOnlyBoundariesAFewPixelsApart)
{
    // 100 columns over 0 to 10: a pixel is 0.1, four pixels 0.4.
    struct Case {
        const char* label;
        std::vector<double> boundaries;
        std::vector<double> visible;
    };
    const Case cases[] = {
        {"apart", {0, 2, 5, 10}, {0, 2, 5, 10}},
        // A segment's end and the next one's start across a short jump: one line.
        {"a pair", {0, 5, 5.1, 10}, {0, 5, 10}},
        // Windows too short for the picture: none, rather than a solid block.
        {"dense", {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {}},
        {"dense among apart", {0, 3, 3.1, 3.2, 3.3, 7, 10}, {0, 7, 10}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ProfileSeries series;
        series.from = 0;
        series.to = 10;
        series.boundaries = c.boundaries;
        // A close pair leaves its first boundary, but a longer run of close ones goes as a whole:
        // 3 to 3.3 vanishes while 0, 7 and 10 stay.
        EXPECT_EQ(VisibleBoundaries(series, 100), c.visible);
    }
}

// Points of one segment at the given times (seconds) and distances (metres
// from the start), with their legs as lap metrics leave them.
std::vector<TrackPoint> Legs(const std::vector<std::pair<double, double>>& timesAndDistances)
{
    std::vector<TrackPoint> points;
    for (const auto& [time, distance] : timesAndDistances) {
        TrackPoint& point = points.emplace_back();
        point.timeValue = time;
        // The first point has no leg before it and keeps the defaults of TrackPoint.
        if (points.size() > 1) {
            const TrackPoint& before = points[points.size() - 2];
            point.legTime = static_cast<std::int32_t>(time - before.timeValue);
            // A point stores its leg, not its distance from the start, so the previous distance is
            // summed from the legs so far, leaving out the point just added. For the point at 6 m
            // the sum is 2, which makes its leg 4 m.
            point.legDistance = distance - std::accumulate(points.begin(), points.end() - 1, 0.0,
                                                           [](double sum, const TrackPoint& p) { return sum + p.legDistance; });
        }
    }
    return points;
}

TEST(SmoothedLegSpeeds, AveragesTheLegsWithinHalfTheTimeOnEitherSide)
{
    // Legs of 1 s at 2, 4, 2, 4, 10 m/s.
    const std::vector<TrackPoint> points = Legs({{0, 0}, {1, 2}, {2, 6}, {3, 8}, {4, 12}, {5, 22}});
    struct Case {
        double seconds;
        std::vector<double> speeds;
    };
    const Case cases[] = {
        // Half a second either side holds the point's own leg only.
        {1, {std::nan(""), 2, 4, 2, 4, 10}},
        // One second either side: the legs before and after it with its own.
        {2, {std::nan(""), 6.0 / 2, 8.0 / 3, 10.0 / 3, 16.0 / 3, 14.0 / 2}},
        // Two seconds: two legs on either side where the segment has them.
        {4, {std::nan(""), 8.0 / 3, 12.0 / 4, 22.0 / 5, 20.0 / 4, 16.0 / 3}},
        // Longer than the segment: the whole segment everywhere.
        {60, {std::nan(""), 22.0 / 5, 22.0 / 5, 22.0 / 5, 22.0 / 5, 22.0 / 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The indices name the first and the last point, both included. Each speed is the distance
        // of the legs in reach over their time, not a mean of speeds: with 2 s, the point at 4 s
        // takes 2, 4 and 10 m in 3 s.
        ExpectValues(SmoothedLegSpeeds(points, 0, static_cast<std::int32_t>(points.size()) - 1, c.seconds), c.speeds);
    }
    // A stop of no time and no distance counts as standing still.
    const std::vector<TrackPoint> still = Legs({{0, 0}, {0, 0}});
    // Dividing no distance by no time would give NaN and break the line, so 0 is expected.
    ExpectValues(SmoothedLegSpeeds(still, 0, 1, 10), {std::nan(""), 0});
}

TEST(BuildProfileSeries, SmoothsTheValuesButNotTheStops)
{
    // 10 m/s, a stop of 10 s, 10 m/s: legs of 5 s.
    const WindowState state = Loaded({{{0, 0}, {50, 5}, {100, 10}, {100, 15}, {100, 20}, {150, 25}, {200, 30}}},
                                     1.0, false, true);
    const ProfileSeries raw = Built(state);
    ProfileSeries smoothed;
    // Called directly because Built does not pass on the smoothing time.
    ASSERT_TRUE(BuildProfileSeries(state, completeActivityStretch, smoothed, 10));
    EXPECT_EQ(raw.smoothingSeconds, 0);
    EXPECT_EQ(smoothed.smoothingSeconds, 10);
    // The stop flags come from the raw legs. The smoothed stop reads 12 kph, well over the
    // threshold of 1, and would be lost if the flags followed the smoothed values.
    EXPECT_EQ(smoothed.stopped, raw.stopped);
    ExpectValues(raw.value, {std::nan(""), 36, 36, 0, 0, 36, 36});
    // Five seconds either side: the legs ending within that time, the
    // point's own among them.
    ExpectValues(smoothed.value, {std::nan(""), 36, 24, 12, 12, 24, 36});
    EXPECT_EQ(smoothed.distance, raw.distance);
}

TEST(ReadoutAt, SaysWhatTheNearestPointShows)
{
    ProfileSeries series;
    series.distanceTitle = "Distance (km)";
    series.valueTitle = "Pace (min/km)";
    series.showSpeed = false;
    series.distance = {0, 1, 2};
    series.elevation = {100.4, 120.6, 90};
    series.time = {1000, 1300, 1630};
    // Seconds since midnight, which start again at 0 while time runs on: 23:55:00, midnight, then
    // 00:05:30.
    series.clock = {(23 * 60 + 55) * 60, 0, 5 * 60 + 30};
    series.value = {std::nan(""), 5.25, 5.5};
    struct Case {
        double distance;
        std::int32_t point;
        const char* distanceText;
        const char* timeOfDay;
        const char* value;
        const char* elevation;
    };
    // The nearest point is taken, so 0.6 goes to the point at 1, and a distance past the end, 9,
    // to the last point. A value that is NaN reads "-", a pace of 5.25 minutes reads 5:15, and
    // elevations are rounded to whole units.
    const Case cases[] = {
        {0.2, 0, "0.00 km", "11:55:00 pm", "-", "100 m"},
        {0.6, 1, "1.00 km", "12:00:00 am", "5:15 min/km", "121 m"},
        {9, 2, "2.00 km", "12:05:30 am", "5:30 min/km", "90 m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const std::optional<ProfileReadout> readout = ReadoutAt(series, c.distance, 2);
        ASSERT_TRUE(readout.has_value());
        EXPECT_EQ(readout->point, c.point);
        EXPECT_EQ(readout->distance, c.distanceText);
        EXPECT_EQ(readout->timeOfDay, c.timeOfDay);
        EXPECT_EQ(readout->value, c.value);
        EXPECT_EQ(readout->elevation, c.elevation);
    }
    series.showSpeed = true;
    series.valueTitle = "Speed (kph)";
    series.value = {std::nan(""), 11.4, 10.9};
    EXPECT_EQ(ReadoutAt(series, 1, 1)->value, "11.4 kph");
    series.elevationInFeet = true;
    series.elevation = {328.4, 395.7, 295.3};
    // The elevations are already in feet in the series; the flag picks the unit's name and must
    // not convert them a second time.
    EXPECT_EQ(ReadoutAt(series, 1, 1)->elevation, "396 ft");
    // A series without points has no nearest one, so no readout comes back.
    EXPECT_FALSE(ReadoutAt(ProfileSeries{}, 1, 2).has_value());
}

TEST(AtLeastSpan, WidensASteadyRangeAboutItsMiddle)
{
    struct Case { ValueRange range; double least; ValueRange expected; };
    // The range grows by the same amount on both sides: 99 to 101 has its middle at 100 and
    // becomes 95 to 105. A range at or over the least span is left as it is.
    const Case cases[] = {
        {{101, 101}, 10, {96, 106}},   // a flat road
        {{99, 101}, 10, {95, 105}},
        {{5.5, 5.6}, 0.5, {5.3, 5.8}}, // a steady pace
        {{80, 120}, 10, {80, 120}},    // wide enough already
        {{90, 100}, 10, {90, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.low << " to " << c.range.high);
        const ValueRange widened = AtLeastSpan(c.range, c.least);
        EXPECT_NEAR(widened.low, c.expected.low, 1e-12);
        EXPECT_NEAR(widened.high, c.expected.high, 1e-12);
    }
}

TEST(RoundTickStep, GivesRoundStepsNeverFinerThanAsked)
{
    struct Case { double span; int ticks; double least; double step; };
    // The span over the number of ticks is rounded up to a round step, so there may be fewer ticks
    // than asked but not finer ones: 11 over 5 is 2.2 and becomes 5, 300 over 8 is 37.5 and
    // becomes 50. The third number is the smallest step allowed.
    const Case cases[] = {
        {2, 5, 0, 0.5},   // 0.4 a tick, rounded up to 0.5
        {2, 5, 1, 1},     // whole-number labels: 99, 100, 101, never 99, 100, 100
        {11, 5, 1, 5},
        {300, 8, 1, 50},
        {0.07, 4, 0, 0.02},
        {0, 5, 1, 0},     // no span, no ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << " over " << c.ticks);
        EXPECT_DOUBLE_EQ(RoundTickStep(c.span, c.ticks, c.least), c.step);
    }
}

TEST(MovingValueRange, LeavesOutStoppedLegsUnlessAllAreStopped)
{
    ProfileSeries series;
    series.showSpeed = true;
    series.value = {std::nan(""), 4, 250, 6, 5};
    series.stopped = {0, 0, 1, 0, 0};
    const std::optional<ValueRange> range = MovingValueRange(series);
    ASSERT_TRUE(range);
    // The 250 belongs to a stopped leg and would flatten the rest of the line if it set the top.
    EXPECT_EQ(range->low, 4);
    EXPECT_EQ(range->high, 6);
    series.stopped = {1, 1, 1, 1, 1};
    // With all legs stopped there is nothing else to scale by, so the stopped ones are used after
    // all.
    EXPECT_EQ(MovingValueRange(series)->high, 250);
    series.value = {std::nan(""), std::nan(""), std::nan(""), std::nan(""), std::nan("")};
    // With no number at all there is no range, and a caller must test for that before using it.
    EXPECT_FALSE(MovingValueRange(series));
}

TEST(MovingValueRange, ShowsPacesUpToThreeTimesTheirMedian)
{
    ProfileSeries series;
    series.showSpeed = false;
    series.value = {5, 4, 6, 5, 90, 5.5};
    series.stopped = {0, 0, 0, 0, 0, 0};
    std::optional<ValueRange> range = MovingValueRange(series);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->low, 4);
    // Slow legs have large paces, so one crawl of 90 would squeeze the rest. Sorted, the values
    // are 4, 5, 5, 5.5, 6, 90; of the two in the middle the upper, 5.5, is the median.
    EXPECT_EQ(range->high, 16.5); // three times the median of 5.5
    series.value = {5, 4, 6, 5, 9, 5.5};
    // The limit is again 16.5, but the slowest pace is 9, so the range ends at the data and not at
    // the limit.
    EXPECT_EQ(MovingValueRange(series)->high, 9);
    // In speeds the fastest leg sets the top.
    series.showSpeed = true;
    series.value = {5, 4, 6, 5, 90, 5.5};
    EXPECT_EQ(MovingValueRange(series)->high, 90);
}

// Loads real files through the full pipeline and checks the first activity of each, where the
// fixtures above skip the readers.
TEST(BuildProfileSeries, CoversEveryPointOfTheRealSamples)
{
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"gpx", "tcx", "fit"}) {
        for (const std::filesystem::path& file : test::SampleFiles(kind)) {
            files.push_back(file);
        }
    }
    if (files.empty()) {
        GTEST_SKIP() << "the sample files are absent";
    }
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        WindowState state;
        TableView view;
        RecordingMessageSink sink;
        // The code below takes activities[0], so a sample that does not load or holds no activity
        // is passed over.
        if (LoadActivityFile(state, view, file.string(), sink) != LoadOutcome::Loaded ||
            state.loadedFile.activityCount() == 0) {
            continue;
        }
        const Activity& activity = state.loadedFile.activities[0];
        const ProfileSeries series = Built(state);
        ASSERT_EQ(series.distance.size(), activity.points.size());
        EXPECT_TRUE(std::is_sorted(series.distance.begin(), series.distance.end()));
        // A lap row whose timer time the device gives leaves the timer's
        // pauses out of its stopped time.
        double stoppedTime = 0;
        for (const Segment& segment : activity.segments) {
            for (std::int32_t i = 0; i < segment.pointCount; ++i) {
                // An index into the whole activity. It fits series.stopped as well because the
                // series covers the complete activity and so starts at point 0.
                const auto k = static_cast<std::size_t>(segment.firstPoint + i);
                if (series.stopped[k] == 0) {
                    continue;
                }
                const bool paused = segment.lapTotals && !activity.pausedSeconds.empty();
                stoppedTime += activity.points[k].legTime - (paused ? activity.pausedSeconds[k] : 0);
            }
        }
        EXPECT_EQ(stoppedTime, activity.stoppedTime);
        EXPECT_EQ(series.boundaries.front(), 0);
    }
}

} // namespace
} // namespace drovik

namespace drovik {
namespace {

TEST(AddChannelLines, GivesTheHeartRateAndTheChosenChannelOfTheStretchsPoints)
{
    WindowState state = Loaded({{{0, 0}, {100, 10}, {200, 20}}, {{300, 40}, {400, 50}}});
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    Activity& activity = state.loadedFile.activities[0];
    // A channel holds one value for each point of the activity, not of the stretch, and NaN marks
    // a point without a reading.
    activity.channels.column(Channel::HeartRate) = {120, 130, none, 150, 160};
    activity.channels.column(Channel::Cadence) = {80, 82, 84, 86, 88};

    // The second segment: points 3 and 4.
    ProfileSeries series = Built(state, 1);
    AddChannelLines(state, ProfileExtraOf(Channel::Cadence), series);
    ExpectValues(series.heartRate, {150, 160});
    ExpectValues(series.extraChannel, {86, 88});
    EXPECT_EQ(series.extraTitle, "Cadence (rpm)");
    // Index 1 of the stretch is point 4 of the activity, so the readout must give 160 and 88.
    const std::optional<ProfileReadout> readout = ReadoutAt(series, series.distance[1], 2);
    ASSERT_TRUE(readout);
    EXPECT_EQ(readout->heartRate, "160 bpm");
    EXPECT_EQ(readout->extra, "88 rpm");

    // A run's line and readout are in steps, two to each stride recorded.
    activity.sport = sportRunning;
    // The same series is filled again: lines and titles are replaced. The doubling, 86 to 172, is
    // done in the line itself, and the readout takes it from there.
    AddChannelLines(state, ProfileExtraOf(Channel::Cadence), series);
    ExpectValues(series.extraChannel, {172, 176});
    EXPECT_EQ(series.extraTitle, "Cadence (spm)");
    EXPECT_EQ(ReadoutAt(series, series.distance[1], 2)->extra, "176 spm");
    activity.sport = sportCycling;

    // No power in the file: no line of it; and none chosen: none at all.
    series = Built(state);
    AddChannelLines(state, ProfileExtraOf(Channel::Power), series);
    ExpectValues(series.heartRate, {120, 130, std::nan(""), 150, 160});
    EXPECT_TRUE(series.extraChannel.empty());
    EXPECT_EQ(series.extraTitle, "");
    // A point without a reading in a line that exists reads "-"; a line that does not exist reads
    // as empty text.
    EXPECT_EQ(ReadoutAt(series, series.distance[2], 2)->heartRate, "-");
    EXPECT_EQ(ReadoutAt(series, series.distance[2], 2)->extra, "");
    AddChannelLines(state, ProfileExtra::None, series);
    EXPECT_TRUE(series.extraChannel.empty());
    // Still five values after a second call, so the heart rate is replaced and not appended to,
    // and it does not depend on the channel chosen.
    EXPECT_EQ(series.heartRate.size(), 5u);

    // A temperature, below 0 too, in degrees Celsius with kilometres and
    // Fahrenheit with miles, line, title and readout alike.
    activity.channels.column(Channel::Temperature) = {-5, 0, 10, 20, 25};
    state.useMiles = false;
    AddChannelLines(state, ProfileExtraOf(Channel::Temperature), series);
    ExpectValues(series.extraChannel, {-5, 0, 10, 20, 25});
    EXPECT_EQ(series.extraTitle, "Temperature (°C)");
    EXPECT_EQ(ReadoutAt(series, series.distance[0], 2)->extra, "-5 °C");
    state.useMiles = true;
    // The unit is taken from the state at this call, so the series need not be built again after
    // useMiles changes. -5 °C becomes -5 * 9 / 5 + 32 = 23 °F.
    AddChannelLines(state, ProfileExtraOf(Channel::Temperature), series);
    ExpectValues(series.extraChannel, {23, 32, 50, 68, 77});
    EXPECT_EQ(series.extraTitle, "Temperature (°F)");
    EXPECT_EQ(ReadoutAt(series, series.distance[4], 2)->extra, "77 °F");

    // A file without channels gives no lines and readouts as before.
    WindowState plain = Loaded({{{0, 0}, {100, 10}}});
    series = Built(plain);
    AddChannelLines(plain, ProfileExtraOf(Channel::Power), series);
    EXPECT_TRUE(series.heartRate.empty());
    EXPECT_EQ(ReadoutAt(series, 0, 2)->heartRate, "");
}

} // namespace
} // namespace drovik
