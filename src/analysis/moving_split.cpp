#include "analysis/moving_split.h"

namespace drovik {
namespace {

constexpr double kilometresPerHourPerMetrePerSecond = 3.6;

void SplitSegment(const Activity& activity, Segment& segment, double thresholdSpeed)
{
    const TrackPoint* points = activity.points.data() + segment.firstPoint;
    segment.stoppedTime = 0;
    double stoppedDistance = 0;
    // A segment's first point carries an empty leg, so testing it adds
    // nothing. A leg of zero time has speed 0 and counts as stopped whenever
    // the threshold is above 0: its distance leaves the moving distance.
    for (std::int32_t k = 0; k < segment.pointCount; ++k) {
        const TrackPoint& point = points[k];
        if (point.legSpeed < thresholdSpeed) {
            segment.stoppedTime += point.legTime;
            stoppedDistance += point.legDistance;
        }
    }
    // Not clamped: with a file's own lap totals the stopped legs can exceed
    // the lap, and the negative figure is what the lap really says.
    segment.movingTime = segment.duration - segment.stoppedTime;
    segment.movingDistance = segment.distance - stoppedDistance;
    segment.movingSpeed = segment.movingTime > 0 ? segment.movingDistance / segment.movingTime : 0;
}

} // namespace

void SplitMovingStopped(LoadedFile& file, double movingThreshold)
{
    const double thresholdSpeed = movingThreshold / kilometresPerHourPerMetrePerSecond;
    for (Activity& activity : file.activities) {
        activity.movingTime = 0;
        activity.movingDistance = 0;
        activity.movingSpeed = 0;
        activity.stoppedTime = 0;
        for (Segment& segment : activity.segments) {
            SplitSegment(activity, segment, thresholdSpeed);
            activity.movingTime += segment.movingTime;
            activity.movingDistance += segment.movingDistance;
            activity.stoppedTime += segment.stoppedTime;
        }
        activity.movingSpeed = activity.movingTime > 0 ? activity.movingDistance / activity.movingTime : 0;
    }
}

} // namespace drovik
