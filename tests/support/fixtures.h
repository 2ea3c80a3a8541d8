#pragma once

// Small fixtures that several test executables build the same way: calendar
// times written as people write them, and GPX files of tracks in seconds.

#include "model/calendar_time.h"

#include <string>
#include <vector>

namespace drovik::test {

// The calendar time of a date and time as written (2012, 4, 3 for 3 April
// 2012); weekday, day of the year and daylight saving left 0.
CalendarTime CalendarAt(int year, int month, int day, int hour, int minute, int second);

// A GPX track: segments of points, each 0.001 degrees north of the one before
// along the track, at the seconds given after 2021-03-07T09:00:00Z.
struct GpxTrack {
    std::string name;
    std::vector<std::vector<int>> segments;
};

// A GPX file of the tracks, at 300 m and longitude 14 from latitude 46.
std::string GpxText(const std::vector<GpxTrack>& tracks);

} // namespace drovik::test
