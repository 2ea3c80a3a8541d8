#include "analysis/lap_metrics.h"

#include "analysis/moving_split.h"
#include "analysis/truncate_to_int32.h"

#include <cmath>

namespace drovik {
namespace {

// Where a segment's earliest and latest points are, as indices into the
// activity's points.
struct TimeExtremes {
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
};

// Legs of one segment's points and its measured distance; returns where its
// earliest and latest points lie. Among equal times the first point wins.
TimeExtremes MeasureLegs(Activity& activity, Segment& segment, std::int32_t segmentNumber)
{
    TrackPoint* points = activity.points.data() + segment.firstPoint;
    segment.distance = 0;
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
    for (std::int32_t k = 0; k < segment.pointCount; ++k) {
        TrackPoint& point = points[k];
        point.segmentNumber = segmentNumber;
        if (k == 0) {
            point.legDistance = 0;
            point.legTime = 0;
            point.legSpeed = 0;
        } else {
            const TrackPoint& previous = points[k - 1];
            const double dx = point.x - previous.x;
            const double dy = point.y - previous.y;
            point.legDistance = std::sqrt(dx * dx + dy * dy);
            // Whole seconds: the readers store whole seconds anyway, and the
            // leg times are added up into the stopped time.
            point.legTime = TruncateToInt32(std::fabs(previous.timeValue - point.timeValue));
            point.legSpeed = point.legTime > 0 ? point.legDistance / point.legTime : 0;
            segment.distance += point.legDistance;
        }
        if (point.timeValue < points[earliest].timeValue) {
            earliest = k;
        }
        if (point.timeValue > points[latest].timeValue) {
            latest = k;
        }
    }
    return {segment.firstPoint + earliest, segment.firstPoint + latest};
}

void ComputeActivityMetrics(Activity& activity, bool lapKind)
{
    activity.distance = 0;
    activity.duration = 0;
    double earliestTime = 0;
    double latestTime = 0;
    for (std::int32_t j = 0; j < activity.segmentCount(); ++j) {
        Segment& segment = activity.segments[j];
        const double lapDistance = segment.distance;
        const double lapDuration = segment.duration;
        const TimeExtremes extremes = MeasureLegs(activity, segment, j + 1);
        const TrackPoint& earliest = activity.points[extremes.earliest];
        const TrackPoint& latest = activity.points[extremes.latest];
        if (lapKind) {
            // The file's own lap totals win over the measured ones; the legs
            // still serve the moving split.
            segment.distance = lapDistance;
            segment.duration = lapDuration;
        } else {
            segment.duration = latest.timeValue - earliest.timeValue;
            segment.start = earliest.calendarTime;
            segment.finish = latest.calendarTime;
        }
        segment.speed = segment.duration > 0 ? segment.distance / segment.duration : 0;
        // Gaps between segments are not part of the activity's duration.
        activity.distance += segment.distance;
        activity.duration += segment.duration;
        // The point times decide which segment starts and finishes the
        // activity, also for laps whose start and finish come from the file;
        // on ties the earlier segment keeps its place.
        if (j == 0) {
            activity.start = segment.start;
            activity.finish = segment.finish;
            earliestTime = earliest.timeValue;
            latestTime = latest.timeValue;
        } else {
            if (earliest.timeValue < earliestTime) {
                earliestTime = earliest.timeValue;
                activity.start = segment.start;
            }
            if (latest.timeValue > latestTime) {
                latestTime = latest.timeValue;
                activity.finish = segment.finish;
            }
        }
    }
}

} // namespace

void ComputeLapMetrics(LoadedFile& file, double movingThreshold)
{
    const bool lapKind = IsLapKind(file.kind);
    for (Activity& activity : file.activities) {
        ComputeActivityMetrics(activity, lapKind);
    }
    SplitMovingStopped(file, movingThreshold);
}

} // namespace drovik
