#pragma once

// Where and for how long an activity stood still, for the list of stops.

#include "model/activity.h"
#include "model/calendar_time.h"

#include <cstdint>
#include <vector>

namespace drovik {

// What kept the activity from moving.
enum class StopKind {
    Stop,   // a run of stopped legs inside one segment
    Pause,  // the time between the end of one segment and the start of the next
    Paused, // a run of stopped legs inside one segment during which the device's timer stopped
};

// One stop of an activity. Metres, seconds, degrees.
struct Stop {
    StopKind kind = StopKind::Stop;
    std::int32_t segmentNumber = 0; // 1-based; for a pause, the segment it follows
    std::int32_t startPoint = 0;    // the point where it began: the first stopped leg's first point, or the segment's last
    double duration = 0;            // the stopped legs' summed legTime, or the gap between the segments
    double startDistance = 0;       // along the activity from its first point to startPoint
    CalendarTime start;             // time of day of startPoint
    double latitude = 0;            // of startPoint
    double longitude = 0;
};

// The stops of an activity in the order they happened: every maximal run of
// consecutive stopped legs inside one segment (StoppedInSplit against
// movingThreshold km/h, as the moving split has it)
// whose legTime adds up to at least `minimumStopTime` seconds, and every gap
// of at least that time between two segments. A run that holds paused
// seconds (Activity::pausedSeconds) is of kind Paused. A stop that runs over the end
// of a segment is thus two stops and the pause between them. One pass over
// the points; the legs must have been measured (lap metrics).
std::vector<Stop> FindStops(const Activity& activity, double movingThreshold, double minimumStopTime);

// Number, total time and longest of a list of stops.
struct StopTotals {
    std::int32_t count = 0;
    double totalTime = 0; // seconds
    double longest = 0;   // seconds; 0 without stops
};

StopTotals TotalStops(const std::vector<Stop>& stops);

} // namespace drovik
