#pragma once

// Small fixtures that several test executables build the same way: calendar
// times written as people write them, and GPX files of tracks in seconds.

#include "model/calendar_time.h"

#include <cstdint>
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

// A TCX run of two laps of three trackpoints a minute apart, each with a
// heart rate and a cadence of 80 strides a minute. The first lap, from
// 2021-03-07T09:00:00Z, has 100 s on its timer and carries the device's
// figures: 150 bpm on average, 170 at most, a cadence of 85; its points
// give 135 and 140 bpm. The second, from 09:05:00Z, carries none; its
// points give 115 bpm.
std::string LappedRunTcxText();

// The bytes as one gzip member, as gzip writes them.
std::string GzipBytes(const std::string& bytes);

// A file of a zip archive written by ZipBytes, with what a test may change.
struct ZipEntry {
    std::string name;
    std::string bytes;
    bool deflated = true;
    bool encrypted = false;      // the flag only; the bytes stay as they are
    std::uint32_t crcChange = 0; // XORed into the check sum written
    std::int64_t sizeGiven = -1; // the inflated size written, if not the true one
    std::uint16_t method = 0;    // written instead of 0 or 8 when not 0
};

// A zip archive of the entries, in their order, as zip tools write it.
std::string ZipBytes(const std::vector<ZipEntry>& entries);

} // namespace drovik::test
