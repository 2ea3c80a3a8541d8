#pragma once

// The fastest stretch of an activity over each standard distance, for the
// list beside the segment table.

#include "model/activity.h"
#include "model/calendar_time.h"
#include "model/units.h"

#include <array>
#include <cstdint>
#include <vector>

namespace drovik {

// A distance that runners and riders compare their times over.
struct StandardDistance {
    const char* name; // as the list shows it
    double metres;
};

inline constexpr std::array<StandardDistance, 15> standardDistances = {{
    {"400 m", 400.0},
    {"1/2 mile", metresPerMile / 2},
    {"1 km", 1000.0},
    {"1 mile", metresPerMile},
    {"2 miles", 2 * metresPerMile},
    {"5 km", 5000.0},
    {"10 km", 10000.0},
    {"15 km", 15000.0},
    {"10 miles", 10 * metresPerMile},
    {"20 km", 20000.0},
    {"Half marathon", 21097.5},
    {"30 km", 30000.0},
    {"Marathon", 42195.0},
    {"50 km", 50000.0},
    {"100 km", 100000.0},
}};

// The fastest stretch of one distance inside an activity. Metres along the
// activity's cumulative distance, seconds of its timeValue.
struct BestEffort {
    double distance = 0;      // the stretch's length
    double elapsed = 0;       // from its start to its end
    double startDistance = 0; // where it starts
    double startTime = 0;     // when it starts (timeValue, interpolated)
    double endDistance = 0;
    double endTime = 0;
    std::int32_t startPoint = 0; // the last point at or before the start
    CalendarTime start;          // local time of day of the start, whole seconds
};

// Why an activity has no best efforts at all.
enum class BestEffortsStatus {
    Found,           // the list holds every standard distance no longer than the activity
    NotInTimeOrder,  // no cumulative distances: the points are not in time order
    NoDistance,      // the activity's length is 0 or not a number
    NoElapsedTime,   // every distance it covers was covered in no time
};

// The shortest elapsed time over any stretch of exactly `metres` along the
// activity, the stretch's ends placed by linear interpolation of time along
// the cumulative distance inside the legs where they fall, the steps between
// segments included. False when the activity is shorter, has no cumulative
// distances or `metres` is not above 0. One pass over the points with two
// moving ends: the fastest stretch starts or ends at a point, since the
// elapsed time is linear between those places. False too when the fastest
// stretch takes no time (its points share one time): it tells no speed.
bool FindBestEffort(const Activity& activity, double metres, BestEffort& effort);

// FindBestEffort for each of the standard distances no longer than the
// activity, in their order, those of no elapsed time left out; `efforts` is
// emptied first.
BestEffortsStatus FindBestEfforts(const Activity& activity, std::vector<BestEffort>& efforts);

} // namespace drovik
