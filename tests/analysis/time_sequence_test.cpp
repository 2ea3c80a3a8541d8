/*
 * Builds small activities with chosen times, runs CheckTimeSequence on them and checks what it
 * leaves in the file and in the message sink. A segment whose times run backwards is turned round
 * in place with its channels, while one that runs both ways fails the check and leaves a message.
 * The last test goes on to ComputeLapMetrics, which needs the check to have run first, since the
 * check decides which activities get cumulative distances.
 */
#include "analysis/time_sequence.h"
#include "analysis/lap_metrics.h"

#include "activity_builder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace drovik {
namespace {

using test::MakeActivity;
using test::MakeFile;
using test::PointAt;

// Points one metre apart, with the given times.
std::vector<PointAt> Line(const std::vector<double>& times)
{
    std::vector<PointAt> points;
    for (std::size_t k = 0; k < times.size(); ++k) {
        // The index doubles as the position, so a point's y still tells where it stood before a
        // reversal.
        points.push_back({static_cast<double>(k), times[k]});
    }
    return points;
}

TEST(CheckTimeSequence, PassesOneWaySegmentsAndReversesBackwardOnes)
{
    struct Case {
        std::vector<double> times;
        bool passes;
        std::vector<double> timesAfter;
        double firstAlong; // which point ends up first
    };
    // Equal neighbours give no direction, so the ties in the first two rows break neither a rising
    // nor a falling run, and a segment of ties alone stays as it is. The two failing rows change
    // direction once each, one from rising and one from falling, and keep their order.
    const Case cases[] = {
        {{10, 10, 20, 20}, true, {10, 10, 20, 20}, 0},
        {{30, 20, 20, 10}, true, {10, 20, 20, 30}, 3},
        {{5, 5, 5}, true, {5, 5, 5}, 0},
        {{10, 20, 15}, false, {10, 20, 15}, 0},
        {{20, 10, 15}, false, {20, 10, 15}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.times));
        LoadedFile file = MakeFile({MakeActivity({Line(c.times)})});
        // A new sink for each case, as the failing ones expect exactly one message.
        RecordingMessageSink sink;
        EXPECT_EQ(CheckTimeSequence(file, sink), c.passes);
        const Activity& activity = file.activities[0];
        EXPECT_EQ(test::Times(activity), c.timesAfter);
        // For 5, 5, 5 the times read the same either way round; only the position shows that
        // nothing was turned.
        EXPECT_EQ(activity.points[0].y, c.firstAlong);
        if (c.passes) {
            EXPECT_TRUE(sink.messages.empty());
        } else {
            EXPECT_EQ(sink.messages,
                      std::vector<std::string>{"Activity 1 (Ride) segment 1 has a bad time sequence"});
        }
    }
}

TEST(CheckTimeSequence, AReversedSegmentTakesItsChannelsAlong)
{
    LoadedFile file = MakeFile({MakeActivity({Line({1, 2}), Line({30, 20, 10})})});
    Activity& activity = file.activities[0];
    // Channel values lie in one column across segments, so the second segment owns indices 2 to 4.
    // Its 130, 120, NaN must become NaN, 120, 130, and the elevation flag moves from 2 to 4, while
    // index 0 stays put.
    activity.channels.column(Channel::HeartRate) = {100, 101, 130, 120, std::nanf("")};
    activity.channels.elevationKnown = {0, 0, 1, 0, 0};
    RecordingMessageSink sink;
    ASSERT_TRUE(CheckTimeSequence(file, sink));
    EXPECT_EQ(activity.channels.value(Channel::HeartRate, 0), 100);
    EXPECT_TRUE(std::isnan(activity.channels.value(Channel::HeartRate, 2)));
    EXPECT_EQ(activity.channels.value(Channel::HeartRate, 3), 120);
    EXPECT_EQ(activity.channels.value(Channel::HeartRate, 4), 130);
    EXPECT_TRUE(activity.channels.hasElevation(4));
    EXPECT_FALSE(activity.channels.hasElevation(2));
}

TEST(CheckTimeSequence, NumbersTheMessageFromOneAndStopsAtTheFirstBadSegment)
{
    // The second segment of Evening is mixed as well, so a single message shows that the check
    // ended at the first.
    LoadedFile file = MakeFile({
        MakeActivity({Line({1, 2})}, "Morning"),
        MakeActivity({Line({5, 7, 6}), Line({9, 8, 10})}, "Evening"),
        MakeActivity({Line({30, 20})}, "Late"),
    });
    file.activities[0].resegmentLength = 1000;
    RecordingMessageSink sink;
    EXPECT_FALSE(CheckTimeSequence(file, sink));
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Activity 2 (Evening) segment 1 has a bad time sequence"});
    // Nothing after the fault is looked at: the last activity stays backwards.
    EXPECT_EQ(test::Times(file.activities[2]), (std::vector<double>{30, 20}));
}

TEST(CheckTimeSequence, ShowsAMessageWithALongNameWhole)
{
    LoadedFile file = MakeFile({MakeActivity({Line({10, 20, 15})}, std::string(255, 'n'))});
    RecordingMessageSink sink;
    EXPECT_FALSE(CheckTimeSequence(file, sink));
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0],
              "Activity 1 (" + std::string(255, 'n') + ") segment 1 has a bad time sequence");
}

TEST(CheckTimeSequence, OffersEqualDistanceSegmentsOnlyWhenTheWholeActivityIsInOrder)
{
    // Two segments 500 m apart, in order, and two that overlap in time.
    LoadedFile file = MakeFile({
        MakeActivity({{{0, 0}, {3, 10, 4}}, {{503, 20, 4}, {503, 30, 10}}}),
        MakeActivity({{{0, 0}, {10, 20}}, {{20, 10}, {30, 30}}}),
    });
    file.activities[0].resegmentLength = 1000; // an entry of a previous load is not kept
    file.activities[1].resegmentLength = 1000;
    RecordingMessageSink sink;
    file.activities[1].cumulativeDistance = {1, 2, 3, 4}; // as a previous measuring left them
    // Overlapping segments do not fail the check, because each is in order by itself.
    ASSERT_TRUE(CheckTimeSequence(file, sink));
    // The second activity gets -1 because its second segment starts at 10 while the first runs
    // until 20.
    EXPECT_EQ(file.activities[0].resegmentLength, 0);
    EXPECT_EQ(file.activities[1].resegmentLength, -1);
    EXPECT_EQ(file.activities[1].cumulativeDistance, (std::vector<double>{0, 0, 0, 0}));
    // The lap metrics add up the distances of the activity in order, the
    // jump between its segments included, and leave the other's at 0.
    ComputeLapMetrics(file, 0);
    // The first leg is 3 along and 4 up, hence 5; the jump adds 500 and the last leg climbs 6.
    EXPECT_EQ(file.activities[0].cumulativeDistance, (std::vector<double>{0, 5, 505, 511}));
    EXPECT_EQ(file.activities[1].cumulativeDistance, (std::vector<double>{0, 0, 0, 0}));
}

} // namespace
} // namespace drovik
