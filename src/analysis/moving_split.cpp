#include "analysis/moving_split.h"

#include "model/page_advice.h"
#include "model/parallel_work.h"
#include "model/point_slices.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace drovik {
namespace {

void Finish(Segment& segment, double stoppedDistance)
{
    // With a file's own lap totals the stopped legs can add up to more than
    // the lap itself; no part of a lap moves for less than no time or
    // distance, so such a lap moved for 0.
    segment.movingTime = segment.duration - segment.stoppedTime;
    segment.movingDistance = segment.distance - stoppedDistance;
    if (segment.movingTime < 0) {
        segment.movingTime = 0;
    }
    if (segment.movingDistance < 0) {
        segment.movingDistance = 0;
    }
    segment.movingSpeed = segment.movingTime > 0 ? segment.movingDistance / segment.movingTime : 0;
}

void SplitSegmentInOrder(const Activity& activity, Segment& segment, double thresholdSpeed)
{
    const TrackPoint* points = activity.points.data() + segment.firstPoint;
    segment.stoppedTime = 0;
    double stoppedDistance = 0;
    // A segment's first point carries an empty leg, so testing it adds
    // nothing.
    for (std::int32_t k = 0; k < segment.pointCount; ++k) {
        const TrackPoint& point = points[k];
        if (StoppedInSplit(point.legSpeed(), thresholdSpeed)) {
            segment.stoppedTime += point.legTime;
            stoppedDistance += point.legDistance;
        }
    }
    Finish(segment, stoppedDistance);
}

// SplitSegmentInOrder for an activity whose device paused its timer. A lap's
// duration is the device's timer time, which leaves the pauses out already,
// so a stopped leg of a segment with lap totals adds only its seconds
// outside them; a segment measured by its points spans the pauses, and they
// are stopped time there as any stand-still.
void SplitPausedSegment(const Activity& activity, Segment& segment, double thresholdSpeed)
{
    if (!segment.lapTotals) {
        SplitSegmentInOrder(activity, segment, thresholdSpeed);
        return;
    }
    const TrackPoint* points = activity.points.data() + segment.firstPoint;
    const std::int32_t* paused = activity.pausedSeconds.data() + segment.firstPoint;
    segment.stoppedTime = 0;
    double stoppedDistance = 0;
    for (std::int32_t k = 0; k < segment.pointCount; ++k) {
        const TrackPoint& point = points[k];
        if (StoppedInSplit(point.legSpeed(), thresholdSpeed)) {
            segment.stoppedTime += point.legTime - paused[k];
            stoppedDistance += point.legDistance;
        }
    }
    Finish(segment, stoppedDistance);
}

// The times and distances of an activity's stopped legs, in order, gathered
// by slices into contiguous arrays when there are many: the sums then read
// them one after another instead of every point's record.
struct StoppedLegs {
    std::unique_ptr<double[]> times;     // left unset until the slices fill them,
    std::unique_ptr<double[]> distances; // each its own part of fresh pages
};

// Gathers the marked legs when they are more than a few; leaves `legs`
// empty otherwise, or when there is no room for them.
void GatherStoppedLegs(const Activity& activity, const LegMark* marks, StoppedLegs& legs)
{
    const std::size_t count = activity.points.size();
    if (count < 2 * PointsPerThread()) {
        return;
    }
    // The points are cut into pieces of their own, so that both passes
    // below see the same pieces whatever slices the threads are given.
    const std::size_t piece = PointsPerThread();
    const std::size_t pieces = (count + piece - 1) / piece;
    std::vector<std::size_t> offsets;
    try {
        offsets.assign(pieces, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    std::size_t* const marked = offsets.data();
    // The sum of a piece's marks is the number of its stopped legs.
    static_assert(legMoving == 0 && legStopped == 1);
    RunInSlices(pieces, 1, [=](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            std::size_t found = 0;
            for (std::size_t k = p * piece; k < std::min(count, (p + 1) * piece); ++k) {
                found += marks[k];
            }
            marked[p] = found;
        }
    });
    std::size_t total = 0;
    for (std::size_t& offset : offsets) {
        const std::size_t found = offset;
        offset = total;
        total += found;
    }
    // Few stopped legs are quicker to pick out of the points as they come.
    if (total < count / 16) {
        return;
    }
    try {
        legs.times.reset(new double[total]);
        legs.distances.reset(new double[total]);
    } catch (const std::bad_alloc&) {
        legs = StoppedLegs();
        return;
    }
    const TrackPoint* const points = activity.points.data();
    double* const times = legs.times.get();
    double* const distances = legs.distances.get();
    AdviseLargePages(times, total * sizeof(double));
    AdviseLargePages(distances, total * sizeof(double));
    const std::size_t* const starts = offsets.data();
    RunInSlices(pieces, 1, [=](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            std::size_t next = starts[p];
            for (std::size_t k = p * piece; k < std::min(count, (p + 1) * piece); ++k) {
                if (marks[k] != legMoving) {
                    times[next] = points[k].legTime;
                    distances[next] = points[k].legDistance;
                    ++next;
                }
            }
        }
    });
}

// SplitSegmentInOrder with the stopped legs marked already: the sums add the
// marked legs in order, the very additions of the single pass, taking them
// from `legs` where they were gathered (`next` is the first of this segment)
// and otherwise from the points, skipping the moving ones eight at a time.
void SplitMarkedSegment(const Activity& activity, Segment& segment, const LegMark* marks,
                        const StoppedLegs& legs, std::size_t& next)
{
    const auto count = static_cast<std::size_t>(segment.pointCount);
    const TrackPoint* const points = activity.points.data() + segment.firstPoint;
    marks += segment.firstPoint;
    const bool gathered = legs.times != nullptr;
    segment.stoppedTime = 0;
    double stoppedDistance = 0;
    std::size_t k = 0;
    while (k < count) {
        if (k + 8 <= count && EightMarksAre(marks + k, legMoving)) {
            k += 8;
            continue;
        }
        if (marks[k] != legMoving) {
            if (gathered) {
                segment.stoppedTime += legs.times[next];
                stoppedDistance += legs.distances[next];
                ++next;
            } else {
                segment.stoppedTime += points[k].legTime;
                stoppedDistance += points[k].legDistance;
            }
        }
        ++k;
    }
    Finish(segment, stoppedDistance);
}

} // namespace

void SplitActivity(Activity& activity, double stoppedBelow, const std::vector<LegMark>& marks)
{
    // The marks and the gathered legs know nothing of pauses: an activity
    // with them takes the plain pass, which gives the same figures anyway.
    const bool paused = !activity.pausedSeconds.empty() && activity.pausedSeconds.size() == activity.points.size();
    const bool marked = !paused && marks.size() == activity.points.size() && !marks.empty();
    // Gathered legs are taken in order, which is the segments' order only
    // when they lie one after another, as assembly leaves them.
    bool inOrder = true;
    std::size_t covered = 0;
    for (const Segment& segment : activity.segments) {
        inOrder = inOrder && static_cast<std::size_t>(segment.firstPoint) == covered;
        covered += static_cast<std::size_t>(segment.pointCount);
    }
    StoppedLegs legs;
    if (marked && inOrder && covered == marks.size()) {
        GatherStoppedLegs(activity, marks.data(), legs);
    }
    std::size_t next = 0;
    activity.movingTime = 0;
    activity.movingDistance = 0;
    activity.movingSpeed = 0;
    activity.stoppedTime = 0;
    for (Segment& segment : activity.segments) {
        if (paused) {
            SplitPausedSegment(activity, segment, stoppedBelow);
        } else if (marked) {
            SplitMarkedSegment(activity, segment, marks.data(), legs, next);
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
        std::vector<LegMark> marks;
        const std::size_t count = activity.points.size();
        if (count >= 2 * PointsPerThread() && activity.pausedSeconds.empty()) {
            try {
                marks.resize(count);
            } catch (const std::bad_alloc&) {
                marks.clear();
            }
        }
        if (!marks.empty()) {
            const TrackPoint* const points = activity.points.data();
            LegMark* const mark = marks.data();
            RunInSlices(count, PointsPerThread(), [=](std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k) {
                    mark[k] = SplitMark(points[k].legSpeed(), thresholdSpeed);
                }
            });
        }
        SplitActivity(activity, thresholdSpeed, marks);
    }
}

} // namespace drovik
