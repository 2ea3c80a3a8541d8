/*
 * Builds small parse trees by hand, runs AssembleLoadedFile on them and checks the LoadedFile that
 * comes out: which segments survive, their order, and how points, channels and lap values follow
 * them. Assembly empties the ParseList it is given, so a test that compares against the input
 * copies the list first. PlainSelectionSort is an independent reference for the segment order,
 * ties and NaN keys included. ChannelReading and LastPathComponent are also checked directly.
 */
#include "model/assembly.h"
#include "model/parallel_work.h"

#include "model/planar_position.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

namespace drovik {
namespace {

// A segment whose points carry the given times; latitude tags each point
// with `tag` so tests can tell where it went.
void AddSegment(ParseActivity& activity, std::initializer_list<double> times, double tag = 0)
{
    // An empty list of times still appends a segment, one without points, which the dropping test
    // relies on.
    ParseSegment& segment = AppendSegment(activity);
    for (double t : times) {
        ParsePoint& point = AppendPoint(segment);
        // The time is stored before UpdateEarliestTime gets the point, so the segment's earliest
        // time can take it into account.
        point.timeValue = t;
        point.latitude = tag;
        UpdateEarliestTime(segment, point);
    }
}

std::vector<double> FirstTimes(const Activity& activity)
{
    // Reads one point per segment through firstPoint, so every segment must have at least one
    // point; assembled segments do, since short ones are dropped.
    std::vector<double> times;
    for (const Segment& segment : activity.segments) {
        times.push_back(activity.points[segment.firstPoint].timeValue);
    }
    return times;
}

TEST(AssembleLoadedFile, DropsShortSegmentsAndEmptyActivities)
{
    // Each activity is filled before the next one is appended, so the test never uses a reference
    // from before the list grew.
    ParseList list;
    ParseActivity& a = AppendActivity(list);
    a.name = "A";
    AddSegment(a, {1});              // one point: dropped
    AddSegment(a, {2, 3});
    ParseActivity& b = AppendActivity(list);
    b.name = "B";
    AddSegment(b, {4});              // every segment too short: activity dropped
    AddSegment(list.activities.back(), {});
    ParseActivity& c = AppendActivity(list);
    c.name = "C";
    AddSegment(c, {5, 6, 7});

    LoadedFile file;
    RecordingMessageSink sink;
    ASSERT_TRUE(AssembleLoadedFile(list, "/rides/2012/morning.gpx", file, sink));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(file.name, "morning.gpx");
    ASSERT_EQ(file.activityCount(), 2);
    EXPECT_EQ(file.activities[0].name, "A");
    EXPECT_EQ(file.activities[1].name, "C");
    EXPECT_EQ(file.activities[0].segmentCount(), 1);
    EXPECT_EQ(file.activities[0].pointCount(), 2);
    EXPECT_EQ(file.activities[1].pointCount(), 3);
    EXPECT_EQ(file.activities[1].cumulativeDistance.size(), 3u);
    // Assembly consumes its input: the list holds no activities afterwards.
    EXPECT_EQ(list.count(), 0);
}

TEST(AssembleLoadedFile, AFileWithoutActivitiesKeepsItsNameAndKind)
{
    ParseList list;
    list.kind = TcxLaps;
    AddSegment(AppendActivity(list), {1});
    LoadedFile file;
    // The target starts with a name and an activity of its own, so anything left over from an
    // earlier load would show in the checks below.
    file.name = "previous.gpx";
    file.activities.resize(1);
    RecordingMessageSink sink;
    ASSERT_TRUE(AssembleLoadedFile(list, "course.tcx", file, sink));
    EXPECT_EQ(file.name, "course.tcx");
    EXPECT_EQ(file.activityCount(), 0);
    EXPECT_EQ(file.kind, TcxLaps);
    // The emptied list also goes back to the default kind, from TcxLaps to FromPoints.
    EXPECT_EQ(list.kind, FromPoints);
}

TEST(AssembleLoadedFile, OrdersSegmentsByEarliestTimeWithSwapTies)
{
    // inputPositions holds the 1-based input places in their expected output order. In the first
    // case 10 changes places with 50, then 50 with 70, which leaves 10, 30, 50, 70 from places 4,
    // 2, 1, 3.
    struct Case { std::vector<double> earliest; std::vector<double> inputPositions; };
    // 5 A, 3, 5 B, 1 comes out as 1, 3, B, A: the swaps move A behind B,
    // which a stable sort would not do.
    const Case cases[] = {
        {{50, 30, 70, 10}, {4, 2, 1, 3}},
        {{5, 3, 5, 1}, {4, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        ParseList list;
        ParseActivity& activity = AppendActivity(list);
        double position = 1;
        for (double t : c.earliest) {
            // The latitude carries the input position, so a segment can be recognised after
            // sorting whatever its times are, even when two segments tie.
            AddSegment(activity, {t + 1, t}, position++); // earliest is the second point
        }
        LoadedFile file;
        RecordingMessageSink sink;
        ASSERT_TRUE(AssembleLoadedFile(list, "x.gpx", file, sink));
        const Activity& result = file.activities[0];
        std::vector<double> got;
        int next = 0;
        for (const Segment& segment : result.segments) {
            // Segments must lie in the point array in their sorted order without gaps: with two
            // points each, they start at 0, 2, 4 and 6.
            EXPECT_EQ(segment.firstPoint, next);
            next += segment.pointCount;
            got.push_back(result.points[segment.firstPoint].latitude);
        }
        EXPECT_EQ(got, c.inputPositions);
    }
}

TEST(AssembleLoadedFile, CopiesLapValuesOnlyForLapKindsAndLapsThatDescribeTheirSegment)
{
    // The hours checked below are calendar fields of lap times, so the zone is fixed: 9 * 3600
    // seconds is 09:00 in UTC but another hour elsewhere.
    const test::ZoneSetting zone("UTC");
    for (SourceKind kind : {FromPoints, TcxLaps, FitLaps}) {
      for (bool described : {true, false}) {
        SCOPED_TRACE(described);
        ParseList list;
        list.kind = kind;
        ParseActivity& activity = AppendActivity(list);
        AddSegment(activity, {10, 20});
        ParseSegment& segment = activity.segments.back();
        // The lap values are filled in for all six combinations, so the zeros expected below show
        // that they were ignored and not merely absent.
        segment.lapDuration = 600;
        segment.lapDistance = 2500;
        segment.lapStartTime = 9 * 3600;
        segment.lapFinishTime = 10 * 3600;
        segment.lapDescribed = described;
        LoadedFile file;
        RecordingMessageSink sink;
        ASSERT_TRUE(AssembleLoadedFile(list, "x.tcx", file, sink));
        const Segment& result = file.activities[0].segments[0];
        const bool lap = kind != FromPoints && described;
        EXPECT_EQ(result.lapTotals, lap);
        EXPECT_EQ(result.duration, lap ? 600 : 0);
        EXPECT_EQ(result.distance, lap ? 2500 : 0);
        EXPECT_EQ(result.start.hour, lap ? 9 : 0);
        EXPECT_EQ(result.finish.hour, lap ? 10 : 0);
        EXPECT_EQ(FirstTimes(file.activities[0]), std::vector<double>{10});
      }
    }
}

TEST(AssembleLoadedFile, NameIsTheLastPathComponent)
{
    EXPECT_EQ(LastPathComponent("/home/rider/rides/morning.gpx"), "morning.gpx");
    EXPECT_EQ(LastPathComponent("morning.gpx"), "morning.gpx");
    EXPECT_EQ(LastPathComponent("/tour.2012.gpx"), "tour.2012.gpx");
    // A component of 300 characters is cut to 255.
    EXPECT_EQ(LastPathComponent("/a/" + std::string(300, 'n')), std::string(255, 'n'));
}

std::vector<std::size_t> PlainSelectionSort(const std::vector<double>& keys)
{
    // Works on a copy of the keys and swaps the order along with it, so order[i] is the input
    // index of the key now at place i.
    std::vector<double> k = keys;
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    for (std::size_t p = 0; p < k.size(); ++p) {
        std::size_t best = p;
        for (std::size_t q = p + 1; q < k.size(); ++q) {
            // The strict comparison picks the first of equal keys. It is false whenever a NaN
            // takes part, so a NaN is never chosen as the smallest, and one at place p stays
            // there: {2, NaN, 1} gives the order 2, 1, 0.
            if (k[q] < k[best]) {
                best = q;
            }
        }
        if (best != p) {
            std::swap(k[p], k[best]);
            std::swap(order[p], order[best]);
        }
    }
    return order;
}

TEST(AssembleLoadedFile, CopiesPointsWithTheirMeridianArcs)
{
    // Large enough segments to be copied in slices on several threads, and
    // on the calling thread alone, where the building must not wait for
    // threads that fill.
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "on this thread" : "on the pool");
        // Holds the policy until the end of this pass of the loop; it stays empty in the pool
        // pass, which runs under the policy already in force.
        std::optional<ScopedSlicePolicy> oneThread;
        if (alone) {
            oneThread.emplace(SlicePolicy{.usePool = false});
        }
        // The fixed seed is set anew in each pass, so both ways of copying get the same points.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> latitude(-89.9, 89.9);
        std::uniform_real_distribution<double> longitude(-180, 180);
        ParseList list;
        ParseActivity& activity = AppendActivity(list);
        const std::size_t sizes[] = {70001, 3, 40000};
        double time = 0;
        for (std::size_t size : sizes) {
            ParseSegment& segment = AppendSegment(activity);
            for (std::size_t i = 0; i < size; ++i) {
                ParsePoint& point = AppendPoint(segment);
                point.latitude = latitude(random);
                point.longitude = longitude(random);
                point.elevation = static_cast<double>(random() % 5000) / 7;
                // Times rise across all segments, so sorting leaves them in input order and the
                // check below can walk both sides with one counter.
                point.timeValue = time++;
                UpdateEarliestTime(segment, point);
            }
        }
        // Taken before assembly, which empties the list.
        const ParseList copy = list;
        LoadedFile file;
        RecordingMessageSink sink;
        ASSERT_TRUE(AssembleLoadedFile(list, "big.gpx", file, sink));
        ASSERT_EQ(file.activityCount(), 1);
        const Activity& result = file.activities[0];
        ASSERT_EQ(result.pointCount(), 110004);
        std::size_t n = 0;
        for (const ParseSegment& segment : copy.activities[0].segments) {
            for (const ParsePoint& p : segment.points) {
                const TrackPoint& point = result.points[n++];
                // Values are compared exactly, without a tolerance: the copy must not change a bit
                // of them, and y must equal what MeridianArc gives for that latitude. Leg
                // distances are still zero at this stage.
                if (point.latitude != p.latitude || point.longitude != p.longitude
                    || point.elevation != p.elevation || point.timeValue != p.timeValue
                    || point.y != MeridianArc(p.latitude) || point.legDistance != 0) {
                    // FAIL leaves the test at the first differing point, which avoids up to 110004
                    // reports of one cause.
                    FAIL() << "point " << n - 1 << " differs";
                }
            }
        }
    }
}

TEST(AssembleLoadedFile, JoinsChannelsInPointOrderAndKeepsNoneThatNoPointHas)
{
    // Sorting by 30, 10, 20 puts the second segment at points 0 and 1, the third at 2 and 3, and
    // the first at 4 to 6. Heart rate therefore lands on point 5, known elevation on 4 and power
    // on 2.
    ParseList list;
    ParseActivity& a = AppendActivity(list);
    AddSegment(a, {30, 31, 32}); // sorted last; heart rate on its middle point only
    // channelsFrom is the place of the segment's first point in the activity's channels, so adding
    // 1 addresses its second point.
    SetPointChannel(a.channels, Channel::HeartRate, a.segments.back().channelsFrom + 1, 150);
    SetElevationKnown(a.channels, a.segments.back().channelsFrom);
    AddSegment(a, {10, 11});     // sorted first; no channel at all
    AddSegment(a, {20, 21});     // power on both, a NaN reading kept as none
    SetPointChannel(a.channels, Channel::Power, a.segments.back().channelsFrom, 200);
    SetPointChannel(a.channels, Channel::Power, a.segments.back().channelsFrom + 1,
                    ChannelReading(Channel::Power, 4001));

    LoadedFile file;
    RecordingMessageSink sink;
    ASSERT_TRUE(AssembleLoadedFile(list, "x.gpx", file, sink));
    const PointChannels& channels = file.activities[0].channels;
    // A channel that no point has stays an empty column, while one with a single reading gets a
    // place for each of the seven points.
    EXPECT_TRUE(channels.column(Channel::Cadence).empty());
    ASSERT_EQ(channels.column(Channel::HeartRate).size(), 7u);
    ASSERT_EQ(channels.column(Channel::Power).size(), 7u);
    ASSERT_EQ(channels.elevationKnown.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        // Comparing two truth values checks both sides at once: the reading is at its own point
        // and at no other.
        EXPECT_EQ(channels.value(Channel::HeartRate, k) == 150, k == 5);
        EXPECT_EQ(channels.value(Channel::Power, k) == 200, k == 2);
        EXPECT_EQ(std::isnan(channels.value(Channel::Power, k)), k != 2);
        EXPECT_EQ(channels.hasElevation(k), k == 4);
    }
}

TEST(ChannelReading, KeepsValuesInTheirRangeOnly)
{
    struct Case {
        Channel channel;
        double value;
        bool kept;
    };
    // Zero is a reading for cadence and power but not for heart rate, and limits are tested on
    // both sides: 4000 is kept, 4000.5 is not.
    const Case cases[] = {
        {Channel::HeartRate, 0, false},    {Channel::HeartRate, 1, true},
        {Channel::HeartRate, 255, true},   {Channel::Cadence, 0, true},
        {Channel::Power, 0, true},
        {Channel::HeartRate, 255.5, false}, {Channel::HeartRate, -1, false},
        {Channel::Cadence, 90.5, true},    {Channel::Cadence, 256, false},
        {Channel::Power, 4000, true},      {Channel::Power, 4000.5, false},
        {Channel::Power, std::nan(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const float kept = ChannelReading(c.channel, c.value);
        EXPECT_EQ(!std::isnan(kept), c.kept);
        // A rejected reading is NaN, which equals nothing, so the value is compared only when it
        // is kept.
        if (c.kept) {
            EXPECT_EQ(kept, static_cast<float>(c.value));
        }
    }
}

TEST(SelectionSortOrder, MatchesThePlainSortOnRandomKeysWithTies)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 0 to 69, so empty and single-key inputs occur too, and at most eight
        // distinct values make ties frequent.
        const std::size_t size = random() % 70;
        const int distinct = 1 + static_cast<int>(random() % 8);
        std::vector<double> keys(size);
        for (double& key : keys) {
            key = static_cast<double>(random() % distinct);
            if (random() % 40 == 0) {
                key = std::numeric_limits<double>::quiet_NaN();
            }
        }
        SCOPED_TRACE(round);
        // Whole orders are compared, not just the sorted keys, because equal keys moved
        // differently would otherwise go unnoticed.
        EXPECT_EQ(SelectionSortOrder(keys), PlainSelectionSort(keys));
    }
}

} // namespace
} // namespace drovik
