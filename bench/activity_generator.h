#pragma once

// The activities the benchmarks read, made from a seed so that every machine
// writes the same GPX, TCX and FIT files of a million points.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace drovik::bench {

// What an activity of the benchmarks looks like: a walk or run of
// `pointCount` points one second apart from 2012-04-03T00:00:00Z, in
// `lapCount` laps of nearly equal length, with `stopCount` halts at one place
// spread over it, wandering turns and a rolling elevation. The same plan
// gives the same activity byte for byte on every machine.
struct ActivityPlan {
    std::size_t pointCount = 1000000;
    std::uint64_t seed = 1;
    std::size_t lapCount = 8;
    std::size_t stopCount = 5;
};

struct GeneratedPoint {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double elevation = 0;  // metres
    double distance = 0;   // metres walked since the start
    std::int64_t unixTime = 0; // seconds since 1970-01-01T00:00:00Z
};

std::vector<GeneratedPoint> GeneratePoints(const ActivityPlan& plan);

// Index of the first point of lap `lap` (and the point count for lapCount).
std::size_t LapStart(const ActivityPlan& plan, std::size_t lap);

// The activity as its file would be written by the usual devices: GPX and
// TCX with one element per line, indented, CR LF line ends (a track segment
// per lap in GPX, laps with their totals in TCX); FIT with file id, records
// of time, position and altitude, a lap message per lap, a session and the
// activity message.
std::string GenerateGpx(const ActivityPlan& plan);
std::string GenerateTcx(const ActivityPlan& plan);
std::string GenerateFit(const ActivityPlan& plan);

} // namespace drovik::bench
