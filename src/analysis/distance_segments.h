#pragma once

#include "model/activity.h"
#include "model/calendar_time.h"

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
};

// The window [from, to] metres along the activity's cumulative distance;
// nothing when it starts beyond the last point (or at the last point).
// `movingThreshold` is in km/h.
std::optional<WindowFigures> DistanceWindowStats(const Activity& activity, double from, double to,
                                                 double movingThreshold);

// Steps through an activity in windows of `length` metres: [0, L], [L, 2L],
// ... each start being the previous end as repeated addition gives it, the
// last cut at the last point. One pass over the points for the whole stepping.
class DistanceWindowStepper {
public:
    DistanceWindowStepper(const Activity& activity, double length, double movingThreshold);

    // The next window's figures, or nothing once the activity is exhausted.
    std::optional<WindowFigures> Next();

private:
    const Activity& activity_;
    double length_;
    double movingThreshold_;
    double from_ = 0;
    int searchFrom_ = 0; // a point at or before the next window's start point
    bool done_ = false;
};

} // namespace drovik
