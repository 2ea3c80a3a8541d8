#include "analysis/moving_split.h"

#include "model/parallel_work.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace drovik {
namespace {

constexpr double kilometresPerHourPerMetrePerSecond = 3.6;

// Segments of fewer points are split on the calling thread alone.
std::size_t PointsPerThread()
{
    return MinimumSlice(16384);
}

void Finish(Segment& segment, double stoppedDistance)
{
    // Not clamped: with a file's own lap totals the stopped legs can exceed
    // the lap, and the negative figure is what the lap really says.
    segment.movingTime = segment.duration - segment.stoppedTime;
    segment.movingDistance = segment.distance - stoppedDistance;
    segment.movingSpeed = segment.movingTime > 0 ? segment.movingDistance / segment.movingTime : 0;
}

void SplitSegmentInOrder(const Activity& activity, Segment& segment, double thresholdSpeed)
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
    Finish(segment, stoppedDistance);
}

// SplitSegmentInOrder for a large segment: slices mark the stopped legs, and
// the sums then add the marked legs in order, the very additions of the
// single pass. Stopped legs are mostly few, so the second walk skips the
// unmarked ones eight at a time.
void SplitSegment(const Activity& activity, Segment& segment, double thresholdSpeed,
                  std::vector<unsigned char>& stopped)
{
    const auto count = static_cast<std::size_t>(segment.pointCount);
    const TrackPoint* const points = activity.points.data() + segment.firstPoint;
    unsigned char* const marks = stopped.data();
    RunInSlices(count, PointsPerThread(), [=](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            marks[k] = points[k].legSpeed < thresholdSpeed ? 1 : 0;
        }
    });
    segment.stoppedTime = 0;
    double stoppedDistance = 0;
    std::size_t k = 0;
    while (k < count) {
        if (k + 8 <= count) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, marks + k, sizeof eight);
            if (eight == 0) {
                k += 8;
                continue;
            }
        }
        if (marks[k] != 0) {
            segment.stoppedTime += points[k].legTime;
            stoppedDistance += points[k].legDistance;
        }
        ++k;
    }
    Finish(segment, stoppedDistance);
}

} // namespace

void SplitMovingStopped(LoadedFile& file, double movingThreshold)
{
    const double thresholdSpeed = movingThreshold / kilometresPerHourPerMetrePerSecond;
    for (Activity& activity : file.activities) {
        // Marks for the largest segment split in slices; without them every
        // segment is split in one pass.
        std::vector<unsigned char> stopped;
        std::int32_t largest = 0;
        for (const Segment& segment : activity.segments) {
            largest = std::max(largest, segment.pointCount);
        }
        if (static_cast<std::size_t>(largest) >= 2 * PointsPerThread()) {
            try {
                stopped.resize(static_cast<std::size_t>(largest));
            } catch (const std::bad_alloc&) {
                stopped.clear();
            }
        }
        activity.movingTime = 0;
        activity.movingDistance = 0;
        activity.movingSpeed = 0;
        activity.stoppedTime = 0;
        for (Segment& segment : activity.segments) {
            if (stopped.empty() || static_cast<std::size_t>(segment.pointCount) < 2 * PointsPerThread()) {
                SplitSegmentInOrder(activity, segment, thresholdSpeed);
            } else {
                SplitSegment(activity, segment, thresholdSpeed, stopped);
            }
            activity.movingTime += segment.movingTime;
            activity.movingDistance += segment.movingDistance;
            activity.stoppedTime += segment.stoppedTime;
        }
        activity.movingSpeed = activity.movingTime > 0 ? activity.movingDistance / activity.movingTime : 0;
    }
}

} // namespace drovik
