#pragma once

// The activity cut into windows of equal distance, whatever its own segments:
// the rows the table shows when a segment length is set.

#include "analysis/stopped_legs.h"
#include "model/activity.h"
#include "model/calendar_time.h"

#include <cstdint>
#include <optional>

namespace drovik {

// Figures of one distance window along an activity: the fields of a Segment
// without its points. Metres, seconds, metres per second.
struct WindowFigures {
    double distance = 0;
    double speed = 0;
    double duration = 0;
    double movingDistance = 0;
    double movingSpeed = 0;
    double movingTime = 0;
    double stoppedTime = 0;
    CalendarTime start;
    CalendarTime finish;
    ChannelFigures channelFigures; // analysis/channel_figures.h
    // The points at or past its start and before its end, and for the
    // window that reaches the last point those at its end too: windows in
    // order count every point once.
    std::int32_t pointCount = 0;
};

// The window [from, to] metres along the activity's cumulative distance, for
// an activity whose cumulative distances and segment numbers are filled in.
// Nothing when it starts at or beyond the last point, before the first, or
// when from or to is not a number. `movingThreshold` is in km/h.
std::optional<WindowFigures> DistanceWindowStats(const Activity& activity, double from, double to,
                                                 double movingThreshold);

// Where the searches of a window may start. For windows taken in order, each
// starting and ending past the last one's start and end, the searches pick
// up where the last ones ended; the figures are the same either way.
struct WindowSearch {
    std::int32_t atOrAfter = 0;   // no point before it lies at or past the last start
    std::int32_t pastEnd = 0;     // no point before it lies past the last end
    std::int32_t comparable = -1; // leading points whose cumulative distance compares, once known
    // When set, each window marks the legs whose first point lies in it
    // (from its start up to but not at its end), one LegMark per point for
    // the leg that ends there (stopped_legs.h): legStopped for a leg that
    // counts as stopped, legMoving for any other. Windows that share no legs
    // may mark at once from several threads.
    LegMark* legMarks = nullptr;
    // When set, marks as above of windows taken before, of which the legs
    // inside this window take their tests; a leg legUntested is tested here.
    const LegMark* knownMarks = nullptr;
    // The local times of the windows' first and last points, in the
    // activity's shown zone (a converter of another zone is replaced);
    // windows in order look up the same hours again and again.
    LocalTimeConverter localTimes;
    // Whether the windows' channel figures are worked out: a table that
    // shows none of them need not, and they cost as much as the rest.
    bool channelFigures = true;
};

// DistanceWindowStats for one of a series of windows in order.
std::optional<WindowFigures> DistanceWindowStats(const Activity& activity, double from, double to,
                                                 double movingThreshold, WindowSearch& search);

// Steps through an activity in windows of `length` metres: [0, L], [L, 2L],
// ... each start being the previous end as repeated addition gives it, the
// last cut at the last point. Each window is found by binary search, so a whole
// stepping costs one pass over the points plus a search per window. Stops for
// good at the first window that gives nothing, and when `length` would not
// move the window on.
class DistanceWindowStepper {
public:
    DistanceWindowStepper(const Activity& activity, double length, double movingThreshold);

    // The next window's figures, or nothing once the activity is exhausted.
    std::optional<WindowFigures> Next();

private:
    const Activity& activity_;     // must outlive the stepper
    double length_;                // metres
    double thresholdSpeed_;        // metres per second
    std::int32_t limit_;           // leading points whose cumulative distance compares
    double from_ = 0;              // start of the next window
    WindowSearch search_;
    bool done_ = false;
};

} // namespace drovik
