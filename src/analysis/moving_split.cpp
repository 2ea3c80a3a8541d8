#include "analysis/moving_split.h"

#include "model/parallel_work.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace drovik {
namespace {

constexpr double kilometresPerHourPerMetrePerSecond = 3.6;

// Activities of fewer points are split on the calling thread alone.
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

// SplitSegmentInOrder with the stopped legs marked already: the sums add the
// marked legs in order, the very additions of the single pass. Stopped legs
// are mostly few, so the walk skips the unmarked ones eight at a time.
void SplitMarkedSegment(const Activity& activity, Segment& segment, const unsigned char* marks)
{
    const auto count = static_cast<std::size_t>(segment.pointCount);
    const TrackPoint* const points = activity.points.data() + segment.firstPoint;
    marks += segment.firstPoint;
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

double StoppedBelow(double movingThreshold)
{
    return movingThreshold / kilometresPerHourPerMetrePerSecond;
}

void SplitActivity(Activity& activity, double stoppedBelow, const std::vector<unsigned char>& stopped)
{
    const bool marked = stopped.size() == activity.points.size() && !stopped.empty();
    activity.movingTime = 0;
    activity.movingDistance = 0;
    activity.movingSpeed = 0;
    activity.stoppedTime = 0;
    for (Segment& segment : activity.segments) {
        if (marked) {
            SplitMarkedSegment(activity, segment, stopped.data());
        } else {
            SplitSegmentInOrder(activity, segment, stoppedBelow);
        }
        activity.movingTime += segment.movingTime;
        activity.movingDistance += segment.movingDistance;
        activity.stoppedTime += segment.stoppedTime;
    }
    activity.movingSpeed = activity.movingTime > 0 ? activity.movingDistance / activity.movingTime : 0;
}

void SplitMovingStopped(LoadedFile& file, double movingThreshold)
{
    const double thresholdSpeed = StoppedBelow(movingThreshold);
    for (Activity& activity : file.activities) {
        // A large activity has its stopped legs marked in slices first;
        // without room for the marks each leg is tested in the sums.
        std::vector<unsigned char> stopped;
        const std::size_t count = activity.points.size();
        if (count >= 2 * PointsPerThread()) {
            try {
                stopped.resize(count);
            } catch (const std::bad_alloc&) {
                stopped.clear();
            }
        }
        if (!stopped.empty()) {
            const TrackPoint* const points = activity.points.data();
            unsigned char* const marks = stopped.data();
            RunInSlices(count, PointsPerThread(), [=](std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k) {
                    marks[k] = points[k].legSpeed < thresholdSpeed ? 1 : 0;
                }
            });
        }
        SplitActivity(activity, thresholdSpeed, stopped);
    }
}

} // namespace drovik
