#pragma once

#include "model/activity.h"
#include "support/ground_points.h"

#include <string>
#include <vector>

namespace drovik::test {

// One point of a fixture: metres along the track (north, up the prime
// meridian), a time in seconds, and metres across it (east).
struct PointAt {
    double x = 0;
    double t = 0;
    double y = 0;
};

// The local time a point of time value `seconds` shows (PointLocalTime), so
// that tests can tell which point a start or finish came from.
inline CalendarTime TimeOfDay(double seconds)
{
    LocalTimeConverter converter;
    return LocalTimeOfTimeValue(converter, seconds);
}

// An activity as assembly leaves it: the segments' points one after the
// other, cumulative distances allocated and zero.
inline Activity MakeActivity(const std::vector<std::vector<PointAt>>& segments, const std::string& name = "Ride")
{
    Activity activity;
    activity.name = name;
    for (const std::vector<PointAt>& points : segments) {
        Segment segment;
        segment.firstPoint = activity.pointCount();
        segment.pointCount = static_cast<std::int32_t>(points.size());
        for (const PointAt& at : points) {
            TrackPoint point;
            PlaceAt(point, at.x, at.y);
            point.timeValue = at.t;
            activity.points.push_back(point);
        }
        activity.segments.push_back(segment);
    }
    activity.cumulativeDistance.assign(activity.points.size(), 0.0);
    return activity;
}

inline LoadedFile MakeFile(std::vector<Activity> activities, SourceKind kind = FromPoints)
{
    LoadedFile file;
    file.name = "test.gpx";
    file.activities = std::move(activities);
    file.kind = kind;
    // As assembly leaves a file of laps whose every segment a lap describes.
    for (Activity& activity : file.activities) {
        for (Segment& segment : activity.segments) {
            segment.lapTotals = segment.lapTotals || IsLapKind(kind);
        }
    }
    return file;
}

inline std::vector<double> Times(const Activity& activity)
{
    std::vector<double> times;
    for (const TrackPoint& point : activity.points) {
        times.push_back(point.timeValue);
    }
    return times;
}

} // namespace drovik::test
