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
    // Whether every point also carries a heart rate, a cadence and a power,
    // as a watch with its sensors writes them (the elevation every point
    // has). The positions, times and elevations are the same either way.
    bool channels = false;
};

struct GeneratedPoint {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double elevation = 0;  // metres
    double distance = 0;   // metres walked since the start
    std::int64_t unixTime = 0; // seconds since 1970-01-01T00:00:00Z
    int heartRate = 0;     // beats per minute, 90 to 180
    int cadence = 0;       // revolutions per minute, 0 while halted
    int power = 0;         // watts, 0 while halted
    int temperature = 0;   // degrees Celsius, 3 to 21
};

std::vector<GeneratedPoint> GeneratePoints(const ActivityPlan& plan);

// Index of the first point of lap `lap` (and the point count for lapCount).
std::size_t LapStart(const ActivityPlan& plan, std::size_t lap);

// The activity as its file would be written by the usual devices: GPX and
// TCX with one element per line, indented, CR LF line ends (a track segment
// per lap in GPX, laps with their totals in TCX); FIT with file id, records
// of time, position and altitude, a lap message per lap, a session and the
// activity message. With plan.channels: GPX points with <extensions> of
// <power> and the track-point extension's <gpxtpx:hr> and <gpxtpx:cad>, TCX
// trackpoints with <HeartRateBpm><Value>, <Cadence> and <ns3:Watts> in their
// extensions, FIT records with heart_rate (3), cadence (4) and power (7).
std::string GenerateGpx(const ActivityPlan& plan);
std::string GenerateTcx(const ActivityPlan& plan);
std::string GenerateFit(const ActivityPlan& plan);

} // namespace drovik::bench
