#include "analysis/distance_segments.h"
#include "analysis/lap_metrics.h"
#include "analysis/moving_split.h"
#include "analysis/stops.h"
#include "analysis/time_sequence.h"

#include "activity_builder.h"
#include "model/message_sink.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace drovik {
namespace {

using test::MakeActivity;
using test::MakeFile;
using test::PointAt;

constexpr double walkingThreshold = 3.6; // km/h: legs below 1 m/s are stopped

LoadedFile Measured(Activity activity, SourceKind kind = FromPoints)
{
    LoadedFile file = MakeFile({std::move(activity)}, kind);
    RecordingMessageSink sink;
    EXPECT_TRUE(CheckTimeSequence(file, sink));
    ComputeLapMetrics(file, walkingThreshold);
    return file;
}

TEST(ComputeLapMetrics, GivesEachLegItsWholeSecondsInTheTimersPauses)
{
    struct Case {
        const char* what;
        std::vector<TimerPause> pauses;
        std::vector<std::int32_t> paused;
    };
    // Two segments, legs of 10 s from 0 to 30 s, then 50 to 60 s.
    const Case cases[] = {
        {"no pauses: nothing kept", {}, {}},
        {"over the ends of two legs", {{5, 25}}, {0, 5, 10, 5, 0, 0}},
        {"two pauses in one leg, cut to whole seconds", {{2, 3}, {4, 7.5}}, {0, 4, 0, 0, 0, 0}},
        {"exactly one leg", {{10, 20}}, {0, 0, 10, 0, 0, 0}},
        {"less than a second in each of two legs", {{9.5, 10.5}}, {0, 0, 0, 0, 0, 0}},
        {"across the gap between the segments", {{25, 55}}, {0, 0, 0, 5, 0, 5}},
        {"longer than everything", {{-100, 100}}, {0, 10, 10, 10, 0, 10}},
        {"before and after the points", {{-50, -10}, {70, 90}}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Activity activity = MakeActivity({{{0, 0}, {100, 10}, {200, 20}, {300, 30}}, {{400, 50}, {500, 60}}});
        activity.pauses = c.pauses;
        const LoadedFile file = Measured(std::move(activity));
        EXPECT_EQ(file.activities[0].pausedSeconds, c.paused);
    }
}

// A ride that stands 1800 s at 300 m, of which the timer stood 1760 s, then
// moves on with the timer stopped for the last 60 s of a 120 s leg, and
// stands 60 s more with the timer running.
Activity PausedRide(bool withPauses)
{
    Activity activity = MakeActivity(
        {{{0, 0}, {300, 60}, {300, 1860}, {600, 1920}, {900, 2040}, {900, 2100}, {1200, 2160}}});
    activity.channels.column(Channel::HeartRate) = {150, 120, 90, 140, 100, 80, 130};
    if (withPauses) {
        activity.pauses = {{70.5, 1830.5}, {1980, 2040}};
    }
    return activity;
}

// The device's lap: its timer time leaves the 1820 paused seconds out.
Activity PausedLap(bool withPauses)
{
    Activity activity = PausedRide(withPauses);
    activity.segments[0].distance = 1200;
    activity.segments[0].duration = 2160 - 1820;
    return activity;
}

TEST(SplitMovingStopped, LeavesPausedSecondsOutOfTheStoppedTimeOfALapOnly)
{
    const LoadedFile lap = Measured(PausedLap(true), FitLaps);
    const Activity& measured = lap.activities[0];
    EXPECT_EQ(measured.pausedSeconds, (std::vector<std::int32_t>{0, 0, 1760, 0, 60, 0, 0}));
    // Stopped 40 s of the long stand and the whole 60 s of the short one;
    // the pause in the moving leg leaves its moving time as the timer has it.
    EXPECT_EQ(measured.segments[0].duration, 340);
    EXPECT_EQ(measured.segments[0].stoppedTime, 100);
    EXPECT_EQ(measured.segments[0].movingTime, 240);
    EXPECT_EQ(measured.stoppedTime, 100);
    EXPECT_EQ(measured.movingTime, 240);

    // Measured by its points the ride spans the pauses, and they are stopped
    // time as without them.
    const LoadedFile points = Measured(PausedRide(true));
    const LoadedFile plain = Measured(PausedRide(false));
    for (const Activity* activity : {&points.activities[0], &plain.activities[0]}) {
        EXPECT_EQ(activity->segments[0].duration, 2160);
        EXPECT_EQ(activity->segments[0].stoppedTime, 1860);
        EXPECT_EQ(activity->segments[0].movingTime, 300);
        EXPECT_EQ(activity->stoppedTime, 1860);
    }
    EXPECT_TRUE(plain.activities[0].pausedSeconds.empty());

    // A second threshold is split the same way.
    LoadedFile again = lap;
    SplitMovingStopped(again, 10); // legs below 2.78 m/s: the 2.5 m/s leg stops too
    EXPECT_EQ(again.activities[0].segments[0].stoppedTime, 100 + 120 - 60);
}

TEST(ComputeChannelFigures, WeighsEachLegByItsSecondsOutsideThePauses)
{
    // The same weights in a lap and in a row measured by its points.
    const double running =
        (60 * 120.0 + 40 * 90.0 + 60 * 140.0 + 60 * 100.0 + 60 * 80.0 + 60 * 130.0) / (60 + 40 + 60 + 60 + 60 + 60);
    for (const SourceKind kind : {FromPoints, FitLaps}) {
        SCOPED_TRACE(kind);
        const LoadedFile file = Measured(kind == FitLaps ? PausedLap(true) : PausedRide(true), kind);
        EXPECT_DOUBLE_EQ(file.activities[0].segments[0].channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], running);
        EXPECT_DOUBLE_EQ(file.activities[0].channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], running);
    }
    const LoadedFile plain = Measured(PausedRide(false));
    EXPECT_DOUBLE_EQ(plain.activities[0].channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)],
                     (60 * 120.0 + 1800 * 90.0 + 60 * 140.0 + 120 * 100.0 + 60 * 80.0 + 60 * 130.0) / 2160);
}

TEST(DistanceWindowStats, WeighsThePiecesOfAPausedLegByItsRunningShare)
{
    const LoadedFile file = Measured(PausedRide(true));
    const Activity& activity = file.activities[0];
    // Half of the leg to 600 m, 30 s running; half of the leg to 900 m by
    // distance, 60 s of which the timer ran half.
    const std::optional<WindowFigures> cut = DistanceWindowStats(activity, 450, 750, walkingThreshold);
    ASSERT_TRUE(cut);
    EXPECT_DOUBLE_EQ(cut->channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], (30 * 140.0 + 30 * 100.0) / 60);
    EXPECT_EQ(cut->duration, 90);

    // The whole ride gives the activity's figure; a window spans the pauses
    // and counts them stopped, as without them.
    const std::optional<WindowFigures> whole = DistanceWindowStats(activity, 0, 1200, walkingThreshold);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], activity.channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)]);
    const LoadedFile plain = Measured(PausedRide(false));
    const std::optional<WindowFigures> unpaused =
        DistanceWindowStats(plain.activities[0], 0, 1200, walkingThreshold);
    ASSERT_TRUE(unpaused);
    EXPECT_EQ(whole->stoppedTime, 1860);
    EXPECT_EQ(whole->stoppedTime, unpaused->stoppedTime);
    EXPECT_EQ(whole->movingTime, unpaused->movingTime);
}

TEST(FindStops, TellsAStopThatHoldsPausedSecondsAsPaused)
{
    const LoadedFile file = Measured(PausedRide(true));
    const std::vector<Stop> stops = FindStops(file.activities[0], walkingThreshold, 10);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].kind, StopKind::Paused);
    EXPECT_EQ(stops[0].startPoint, 1);
    EXPECT_EQ(stops[0].duration, 1800);
    EXPECT_EQ(stops[1].kind, StopKind::Stop);
    EXPECT_EQ(stops[1].startPoint, 4);
    EXPECT_EQ(stops[1].duration, 60);

    const LoadedFile plain = Measured(PausedRide(false));
    for (const Stop& stop : FindStops(plain.activities[0], walkingThreshold, 10)) {
        EXPECT_EQ(stop.kind, StopKind::Stop);
    }
}

} // namespace
} // namespace drovik
