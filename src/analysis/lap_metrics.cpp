#include "analysis/lap_metrics.h"

#include "analysis/moving_split.h"
#include "analysis/truncate_to_int32.h"

#include "model/parallel_work.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace drovik {
namespace {

// Where a segment's earliest and latest points are, as indices into the
// activity's points.
struct TimeExtremes {
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
};

// Segments of fewer points are measured on the calling thread alone.
std::size_t PointsPerThread()
{
    return MinimumSlice(16384);
}

void MeasureLeg(TrackPoint* points, std::int32_t k, std::int32_t segmentNumber)
{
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
    }
}

// Marks for the moving split, set as the legs are measured, so that the
// split need not look at every point again: 1 for each point whose leg is
// stopped. Without room for them nothing is marked.
struct Marking {
    unsigned char* marks = nullptr;
    double stoppedBelow = 0;

    void Mark(std::int32_t index, const TrackPoint& point) const
    {
        if (marks != nullptr) {
            marks[index] = point.legSpeed < stoppedBelow ? 1 : 0;
        }
    }
};

// Legs of one segment's points and its measured distance; returns where its
// earliest and latest points lie. Among equal times the first point wins.
TimeExtremes MeasureLegsInOrder(Activity& activity, Segment& segment, std::int32_t segmentNumber,
                                const Marking& marking)
{
    TrackPoint* points = activity.points.data() + segment.firstPoint;
    segment.distance = 0;
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
    for (std::int32_t k = 0; k < segment.pointCount; ++k) {
        MeasureLeg(points, k, segmentNumber);
        const TrackPoint& point = points[k];
        marking.Mark(segment.firstPoint + k, point);
        if (k > 0) {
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

// The earliest and latest points of a slice, NaN times left out: -1 when
// there is none.
struct SliceExtremes {
    std::int32_t earliest = -1;
    std::int32_t latest = -1;
};

// MeasureLegsInOrder for a large segment. Slices work out the legs and copy
// their lengths into `legs`, where the distance is then added up in order;
// the scan for the extremes keeps the first point unless a later one is
// strictly earlier (or later), so folding the slices' own extremes in order
// picks the same points. A NaN time never wins a comparison; a NaN at the
// first point stays the pick, as in the single pass.
TimeExtremes MeasureLegs(Activity& activity, Segment& segment, std::int32_t segmentNumber,
                         std::vector<double>& legs, const Marking& marking)
{
    const auto count = static_cast<std::size_t>(segment.pointCount);
    if (count < 2 * PointsPerThread()) {
        return MeasureLegsInOrder(activity, segment, segmentNumber, marking);
    }
    TrackPoint* const points = activity.points.data() + segment.firstPoint;
    double* const lengths = legs.data();
    const std::vector<SliceExtremes> slices = CollectFromSlices<SliceExtremes>(
        count, PointsPerThread(), [=, &segment, &marking](std::size_t begin, std::size_t end) {
            SliceExtremes found;
            for (std::size_t k = begin; k < end; ++k) {
                const auto i = static_cast<std::int32_t>(k);
                MeasureLeg(points, i, segmentNumber);
                lengths[k] = points[k].legDistance;
                marking.Mark(segment.firstPoint + i, points[k]);
                const double t = points[k].timeValue;
                if (std::isnan(t)) {
                    continue;
                }
                if (found.earliest < 0 || t < points[found.earliest].timeValue) {
                    found.earliest = i;
                }
                if (found.latest < 0 || t > points[found.latest].timeValue) {
                    found.latest = i;
                }
            }
            return found;
        });
    double distance = 0;
    for (std::size_t k = 1; k < count; ++k) {
        distance += lengths[k];
    }
    segment.distance = distance;
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
    for (const SliceExtremes& slice : slices) {
        if (slice.earliest >= 0 && points[slice.earliest].timeValue < points[earliest].timeValue) {
            earliest = slice.earliest;
        }
        if (slice.latest >= 0 && points[slice.latest].timeValue > points[latest].timeValue) {
            latest = slice.latest;
        }
    }
    return {segment.firstPoint + earliest, segment.firstPoint + latest};
}

void ComputeActivityMetrics(Activity& activity, bool lapKind, const Marking& marking)
{
    // Room for the leg lengths of the largest segment measured in slices;
    // without it every segment is measured in one pass.
    std::vector<double> legs;
    std::int32_t largest = 0;
    for (const Segment& segment : activity.segments) {
        largest = std::max(largest, segment.pointCount);
    }
    if (static_cast<std::size_t>(largest) >= 2 * PointsPerThread()) {
        try {
            legs.resize(static_cast<std::size_t>(largest));
        } catch (const std::bad_alloc&) {
            legs.clear();
        }
    }
    activity.distance = 0;
    activity.duration = 0;
    double earliestTime = 0;
    double latestTime = 0;
    for (std::int32_t j = 0; j < activity.segmentCount(); ++j) {
        Segment& segment = activity.segments[j];
        const double lapDistance = segment.distance;
        const double lapDuration = segment.duration;
        const TimeExtremes extremes = legs.empty() ? MeasureLegsInOrder(activity, segment, j + 1, marking)
                                                   : MeasureLegs(activity, segment, j + 1, legs, marking);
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
    const double stoppedBelow = StoppedBelow(movingThreshold);
    for (Activity& activity : file.activities) {
        // The legs of a large activity are marked for the split as they are
        // measured; the split of a small one looks at its points again.
        std::vector<unsigned char> stopped;
        if (activity.points.size() >= 2 * PointsPerThread()) {
            try {
                stopped.resize(activity.points.size());
            } catch (const std::bad_alloc&) {
                stopped.clear();
            }
        }
        ComputeActivityMetrics(activity, lapKind, {stopped.empty() ? nullptr : stopped.data(), stoppedBelow});
        SplitActivity(activity, stoppedBelow, stopped);
    }
}

} // namespace drovik
