#pragma once

// What a reader grows while it reads, before assembly turns it into the file on screen.

#include "model/activity.h"
#include "model/calendar_time.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace drovik {

// The lists a reader grows while it walks a file, appended at the tail only.
// Each level is a contiguous list that keeps the file's order; a node is
// reached as the list's last element (`activities.back()`), since a reference
// taken before a later append at the same level is no longer valid.

struct ParsePoint {
    double latitude = 0;            // NaN for a point the device measured (MakeDevicePoint)
    double longitude = 0;           // of such a point, its device distance
    double elevation = 0;           // 0 when the file gave none
    // The local time of day follows from it (LocalTimeOfTimeValue), so a
    // point keeps none of its own.
    double timeValue = 0;
};

// The largest cumulative distance a device writes at a point, in metres:
// that of a FIT record's field (a 32-bit count of centimetres).
inline constexpr double largestDeviceDistanceMetres = 42949672.94;

// A point without a position that carries the distance the device measured
// from the start (a foot pod on a treadmill, a trainer's wheel), in metres.
// No position has a NaN latitude, so the point needs no room of its own for
// it: the distance stands in its longitude until assembly
// (SettlePositionlessPoints) decides what the point is worth.
inline bool IsDevicePoint(const ParsePoint& point) { return point.latitude != point.latitude; }
inline double DeviceDistance(const ParsePoint& point) { return point.longitude; }
inline void MakeDevicePoint(double& latitude, double& longitude, double deviceDistance)
{
    latitude = std::numeric_limits<double>::quiet_NaN();
    longitude = deviceDistance;
}

// A GPX track segment, a TCX lap or a FIT lap.
struct ParseSegment {
    std::vector<ParsePoint> points;
    // Where the channels of its points begin in its activity's columns: the
    // points its activity's segments before it had when it opened. A lap
    // that drops its last points leaves their values behind it, unread.
    std::size_t channelsFrom = 0;
    double earliestTime = 0;        // smallest timeValue of its points (UpdateEarliestTime)
    double lapDuration = 0;         // TCX TotalTimeSeconds, FIT lap time; GPX 0
    double lapDistance = 0;         // TCX DistanceMeters, FIT lap distance; GPX 0
    // The instants the lap starts and finishes, NaN where the reader has
    // none; their local times are worked out by assembly.
    double lapStartTime = std::numeric_limits<double>::quiet_NaN();
    double lapFinishTime = std::numeric_limits<double>::quiet_NaN();
    // True when a lap of the file describes the segment, with its totals;
    // false for points outside every lap (FIT) and for GPX segments.
    bool lapDescribed = false;
    // What the device wrote of the lap's channels and climbing.
    DeviceFigures deviceFigures;

    std::int32_t pointCount() const { return static_cast<std::int32_t>(points.size()); }
};

struct ParseActivity {
    std::string name;               // GPX <name>, TCX <id>, FIT empty; at most 255 bytes
    std::vector<ParseSegment> segments;
    // The channels of the points of all its segments, each segment's from
    // its channelsFrom on, so that an activity whose segments follow one
    // another hands them over whole; columns may be shorter (SetPointChannel).
    PointChannels channels;
    DeviceFigures deviceFigures;       // the session's own (FIT)
    std::int32_t sport = sportUnknown; // as Activity::sport
    std::vector<TimerPause> pauses;    // as Activity::pauses
    std::optional<std::int32_t> zoneOffset; // as Activity::zoneOffset
    // Every point is one the device measured (SettlePositionlessPoints).
    bool measuredByDevice = false;

    std::int32_t segmentCount() const { return static_cast<std::int32_t>(segments.size()); }
};

struct ParseList {
    std::vector<ParseActivity> activities;
    SourceKind kind = FromPoints;
    // True once a reader kept a point the device measured (IsDevicePoint):
    // only then does assembly look for them, so a file whose points all
    // have positions costs nothing more.
    bool devicePoints = false;

    std::int32_t count() const { return static_cast<std::int32_t>(activities.size()); }
};

// Each appends a zero-filled node at the tail of its list and returns it. The
// reference stays valid until the next append to the same list.
ParseActivity& AppendActivity(ParseList& list);
ParseSegment& AppendSegment(ParseActivity& activity);
ParsePoint& AppendPoint(ParseSegment& segment);
// Appends copies of `count` points at the tail of the segment's list, with
// the same growth as point by point. The points must not be the segment's own.
void AppendPoints(ParseSegment& segment, const ParsePoint* first, std::size_t count);

// Gives point `index` of a run of points (an activity's, each segment's
// from its channelsFrom on, or a chunk's read ahead) the channel's value, or
// nothing when the value is NaN (see ChannelReading); the column grows with
// NaN up to it.
void SetPointChannel(PointChannels& channels, Channel channel, std::size_t index, float value);
// Marks point `index` of a run as one whose file gave an elevation.
void SetElevationKnown(PointChannels& channels, std::size_t index);

// Applied right after a point's timeValue is set: a segment's first point
// gives its earliest time, a later point replaces it only when strictly
// smaller. `point` must belong to `segment`.
void UpdateEarliestTime(ParseSegment& segment, const ParsePoint& point);

// Settles the points the device measured, before assembly: an activity
// whose points are all such points is measured by the device
// (`measuredByDevice`); in an activity that has positions they are dropped,
// with their channels, and each segment's earliest time (and a TCX lap's
// finish, its last point's time) is what its points with positions give,
// as if the reader had never kept the others. Nothing to do without
// `devicePoints`.
void SettlePositionlessPoints(ParseList& list);

// Frees every node and zeroes the list (kind 0).
void FreeParseList(ParseList& list);

} // namespace drovik
