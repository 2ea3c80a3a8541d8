#include "analysis/lap_metrics.h"

#include "analysis/channel_figures.h"
#include "analysis/moving_split.h"
#include "analysis/stopped_legs.h"
#include "analysis/truncate_to_int32.h"

#include "model/parallel_work.h"
#include "model/point_slices.h"
#include "model/planar_position.h"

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

// A leg's length, on the globe or, for an activity measured by the
// device, by the growth of its distance: a choice made once per segment,
// so that the loops over the points of a file with positions are what
// they were.
template <bool ByDevice>
double MeasuredLength(const TrackPoint& from, const TrackPoint& to)
{
    if constexpr (ByDevice) {
        return DeviceLegLength(from, to);
    } else {
        return LegLength(from, to);
    }
}

template <bool ByDevice>
void MeasureLeg(TrackPoint* points, std::int32_t k, std::int32_t segmentNumber)
{
    TrackPoint& point = points[k];
    point.segmentNumber = segmentNumber;
    if (k == 0) {
        point.legDistance = 0;
        point.legTime = 0;
    } else {
        const TrackPoint& previous = points[k - 1];
        point.legDistance = MeasuredLength<ByDevice>(previous, point);
        // Whole seconds: the readers store whole seconds anyway, and the
        // leg times are added up into the stopped time.
        point.legTime = TruncateToInt32(std::fabs(previous.timeValue - point.timeValue));
    }
}

// Marks for the moving split, set as the legs are measured, so that the
// split need not look at every point again: SplitMark of each point's leg.
// Without room for them nothing is marked.
struct Marking {
    LegMark* marks = nullptr;
    double stoppedBelow = 0;

    void Mark(std::int32_t index, const TrackPoint& point) const
    {
        if (marks != nullptr) {
            marks[index] = SplitMark(point.legSpeed(), stoppedBelow);
        }
    }
};

// The step of the cumulative distances to the first point of a segment: the
// jump from the point before it in the activity's points (the previous
// segment's last), 0 for the first point of all. Inside a segment the step
// is the point's leg.
double StepToSegment(const Activity& activity, std::int32_t firstPoint)
{
    if (firstPoint == 0) {
        return 0;
    }
    return LegLengthAt(activity, static_cast<std::size_t>(firstPoint));
}

// Legs of one segment's points and its measured distance; returns where its
// earliest and latest points lie. Among equal times the first point wins.
template <bool ByDevice>
TimeExtremes MeasureLegsInOrder(Activity& activity, Segment& segment, std::int32_t segmentNumber,
                                const Marking& marking, double* steps)
{
    TrackPoint* points = activity.points.data() + segment.firstPoint;
    segment.distance = 0;
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
    for (std::int32_t k = 0; k < segment.pointCount; ++k) {
        MeasureLeg<ByDevice>(points, k, segmentNumber);
        const TrackPoint& point = points[k];
        marking.Mark(segment.firstPoint + k, point);
        if (k > 0) {
            segment.distance += point.legDistance;
        }
        if (steps != nullptr) {
            steps[segment.firstPoint + k] = k == 0 ? StepToSegment(activity, segment.firstPoint) : point.legDistance;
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

// MeasureLegsInOrder of an activity measured by the device, out of line:
// the loop of an activity with positions stays as it was where it is
// inlined.
[[gnu::noinline]] TimeExtremes MeasureDeviceLegsInOrder(Activity& activity, Segment& segment,
                                                        std::int32_t segmentNumber, const Marking& marking,
                                                        double* steps)
{
    return MeasureLegsInOrder<true>(activity, segment, segmentNumber, marking, steps);
}

// The earliest and latest points of a slice, NaN times left out: -1 when
// there is none.
struct SliceExtremes {
    std::int32_t earliest = -1;
    std::int32_t latest = -1;
};

// The distance of a segment measured in slices, still to be added up from
// its legs in order. It is added while the next segment is measured, by the
// thread of that one's first slice, so that the threads need not wait for it.
struct PendingDistance {
    const double* lengths = nullptr;
    std::size_t count = 0;
    double* distance = nullptr;

    void Add()
    {
        if (distance == nullptr) {
            return;
        }
        double sum = 0;
        for (std::size_t k = 1; k < count; ++k) {
            sum += lengths[k];
        }
        *distance = sum;
        distance = nullptr;
    }
};

// MeasureLegsInOrder for a large segment. Slices work out the legs and copy
// their lengths into `lengths`, where the distance is added up in order,
// later (`pending` takes it over, after adding up the one it held); the
// scan for the extremes keeps the first point unless a later one is
// strictly earlier (or later), so folding the slices' own extremes in order
// picks the same points. A NaN time never wins a comparison; a NaN at the
// first point stays the pick, as in the single pass.
template <bool ByDevice>
TimeExtremes MeasureLegs(Activity& activity, Segment& segment, std::int32_t segmentNumber,
                         double* lengths, const Marking& marking, PendingDistance& pending)
{
    const auto count = static_cast<std::size_t>(segment.pointCount);
    TrackPoint* const points = activity.points.data() + segment.firstPoint;
    const std::vector<SliceExtremes> slices = CollectFromSlices<SliceExtremes>(
        count, PointsPerThread(), [=, &activity, &segment, &marking, &pending](std::size_t begin, std::size_t end) {
            if (begin == 0) {
                pending.Add();
            }
            SliceExtremes found;
            for (std::size_t k = begin; k < end; ++k) {
                const auto i = static_cast<std::int32_t>(k);
                MeasureLeg<ByDevice>(points, i, segmentNumber);
                lengths[k] = k == 0 ? StepToSegment(activity, segment.firstPoint) : points[k].legDistance;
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
    pending.Add(); // when no slice started at 0, which never happens
    pending = {lengths, count, &segment.distance};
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

// A measured segment waiting for its figures: its file's lap totals, saved
// before the measuring overwrote them, and its extremes.
struct Measured {
    double lapDistance = 0;
    double lapDuration = 0;
    TimeExtremes extremes;
};

// Running figures of an activity, segment by segment in order.
struct ActivityTotals {
    double earliestTime = 0;
    double latestTime = 0;
    LocalTimeConverter localTimes; // in the activity's shown zone
};

void FinishSegment(Activity& activity, std::int32_t j, const Measured& measured, ActivityTotals& totals)
{
    Segment& segment = activity.segments[j];
    const TrackPoint& earliest = activity.points[measured.extremes.earliest];
    const TrackPoint& latest = activity.points[measured.extremes.latest];
    if (segment.lapTotals) {
        // The file's own lap totals win over the measured ones; the legs
        // still serve the moving split. A segment no lap describes, in a
        // file of laps, is measured as any other.
        segment.distance = measured.lapDistance;
        segment.duration = measured.lapDuration;
        segment.startTime = segment.lapStartTime;
        segment.finishTime = segment.lapFinishTime;
    } else {
        segment.duration = latest.timeValue - earliest.timeValue;
        segment.startTime = earliest.timeValue;
        segment.finishTime = latest.timeValue;
    }
    segment.start = LocalTimeOfTimeValue(totals.localTimes, segment.startTime);
    segment.finish = LocalTimeOfTimeValue(totals.localTimes, segment.finishTime);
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
        activity.startTime = segment.startTime;
        activity.finishTime = segment.finishTime;
        totals.earliestTime = earliest.timeValue;
        totals.latestTime = latest.timeValue;
    } else {
        if (earliest.timeValue < totals.earliestTime) {
            totals.earliestTime = earliest.timeValue;
            activity.start = segment.start;
            activity.startTime = segment.startTime;
        }
        if (latest.timeValue > totals.latestTime) {
            totals.latestTime = latest.timeValue;
            activity.finish = segment.finish;
            activity.finishTime = segment.finishTime;
        }
    }
}

// True when the activity's segments lie one after another and cover all its
// points, as assembly leaves them.
bool SegmentsInSequence(const Activity& activity)
{
    std::size_t covered = 0;
    for (const Segment& segment : activity.segments) {
        if (segment.pointCount < 0 || static_cast<std::size_t>(segment.firstPoint) != covered) {
            return false;
        }
        covered += static_cast<std::size_t>(segment.pointCount);
    }
    return covered == activity.points.size();
}

// The running sum of the steps, in order: the additions of a single pass
// over the points.
void AddUpSteps(std::vector<double>& cumulative)
{
    if (cumulative.empty()) {
        return;
    }
    cumulative[0] = 0;
    for (std::size_t k = 1; k < cumulative.size(); ++k) {
        cumulative[k] = cumulative[k - 1] + cumulative[k];
    }
}

void ComputeActivityMetrics(Activity& activity, const Marking& marking)
{
    // An activity in time order gets its cumulative distances: the legs are
    // written into them as they are measured, with the jumps between
    // segments, and added up at the end.
    const bool windows = activity.resegmentLength >= 0 && activity.cumulativeDistance.size() == activity.points.size();
    double* const steps = windows && SegmentsInSequence(activity) ? activity.cumulativeDistance.data() : nullptr;
    // Without them, room for the leg lengths of two segments measured in
    // slices, one measured while the other's distance is added up; without
    // either every segment is measured in one pass.
    const std::size_t sliced = 2 * PointsPerThread();
    std::size_t largest = 0;
    int large = 0;
    for (const Segment& segment : activity.segments) {
        const auto count = static_cast<std::size_t>(segment.pointCount);
        largest = std::max(largest, count);
        large += count >= sliced ? 1 : 0;
    }
    std::vector<double> legs;
    if (large > 0 && steps == nullptr) {
        try {
            legs.resize(largest * (large > 1 ? 2 : 1));
        } catch (const std::bad_alloc&) {
            legs.clear();
        }
    }
    activity.distance = 0;
    activity.duration = 0;
    ActivityTotals totals{0, 0, LocalTimeConverter(activity.shownZone)};
    PendingDistance pending;
    Measured held;
    int measuredInSlices = 0;
    // Each segment's figures are finished once the next one is measured, as
    // by then its distance has been added up.
    for (std::int32_t j = 0; j < activity.segmentCount(); ++j) {
        Segment& segment = activity.segments[j];
        Measured measuring{segment.distance, segment.duration, {}};
        if ((steps == nullptr && legs.empty()) || static_cast<std::size_t>(segment.pointCount) < sliced) {
            measuring.extremes = activity.measuredByDevice
                ? MeasureDeviceLegsInOrder(activity, segment, j + 1, marking, steps)
                : MeasureLegsInOrder<false>(activity, segment, j + 1, marking, steps);
        } else {
            double* const lengths = steps != nullptr ? steps + segment.firstPoint
                                                     : legs.data() + (measuredInSlices % 2 == 0 ? 0 : largest);
            ++measuredInSlices;
            measuring.extremes = activity.measuredByDevice
                ? MeasureLegs<true>(activity, segment, j + 1, lengths, marking, pending)
                : MeasureLegs<false>(activity, segment, j + 1, lengths, marking, pending);
        }
        if (j > 0) {
            if (pending.distance == &activity.segments[j - 1].distance) {
                pending.Add();
            }
            FinishSegment(activity, j - 1, held, totals);
        }
        held = measuring;
    }
    if (activity.segmentCount() > 0) {
        pending.Add();
        FinishSegment(activity, activity.segmentCount() - 1, held, totals);
    }
    if (steps == nullptr && windows) {
        // Segments laid out otherwise: every step measured afresh.
        for (std::size_t k = 1; k < activity.points.size(); ++k) {
            activity.cumulativeDistance[k] = LegLengthAt(activity, k);
        }
    }
    if (windows) {
        AddUpSteps(activity.cumulativeDistance);
    }
}

// The first pause that ends after `time`: the pauses are in time order and
// do not overlap, so their ends are sorted too.
std::size_t FirstPauseEndingAfter(const std::vector<TimerPause>& pauses, double time)
{
    const auto found = std::partition_point(pauses.begin(), pauses.end(),
                                            [time](const TimerPause& pause) { return pause.end <= time; });
    return static_cast<std::size_t>(found - pauses.begin());
}

// The whole seconds of the legs that end at points [begin, end) of a
// segment (`points`, its first point at 0) that the device's timer spent
// stopped, clamped to the leg's own whole seconds, into `paused`. A
// segment's points are in time order after the time-sequence check, so one
// cursor goes forward through the pauses with the legs; it is found by
// binary search at the start and again after a leg that goes back in time.
void MeasurePausedLegs(const std::vector<TimerPause>& pauses, const TrackPoint* points, std::size_t begin,
                       std::size_t end, std::int32_t* paused)
{
    begin = std::max<std::size_t>(begin, 1);
    if (begin >= end) {
        return;
    }
    std::size_t cursor = FirstPauseEndingAfter(pauses, points[begin - 1].timeValue);
    double reached = points[begin - 1].timeValue;
    for (std::size_t k = begin; k < end; ++k) {
        const std::int32_t legTime = points[k].legTime;
        if (legTime <= 0) {
            continue;
        }
        const double from = std::min(points[k - 1].timeValue, points[k].timeValue);
        const double to = std::max(points[k - 1].timeValue, points[k].timeValue);
        if (!(from >= reached)) {
            cursor = FirstPauseEndingAfter(pauses, from);
        }
        reached = from;
        while (cursor < pauses.size() && pauses[cursor].end <= from) {
            ++cursor;
        }
        double inside = 0;
        for (std::size_t i = cursor; i < pauses.size() && pauses[i].begin < to; ++i) {
            inside += std::min(to, pauses[i].end) - std::max(from, pauses[i].begin);
        }
        paused[k] = std::clamp(TruncateToInt32(inside), 0, legTime);
    }
}

// Activity::pausedSeconds of every point, a segment's first point 0. Each
// leg's seconds depend on its own times alone, so a large segment is
// measured in slices, each with a cursor of its own.
void MeasurePausedSeconds(Activity& activity)
{
    const std::vector<TimerPause>& pauses = activity.pauses;
    activity.pausedSeconds.assign(activity.points.size(), 0);
    std::int32_t* const paused = activity.pausedSeconds.data();
    const TrackPoint* const all = activity.points.data();
    for (const Segment& segment : activity.segments) {
        if (segment.pointCount <= 0) {
            continue;
        }
        const TrackPoint* const points = all + segment.firstPoint;
        std::int32_t* const into = paused + segment.firstPoint;
        const auto count = static_cast<std::size_t>(segment.pointCount);
        if (count < 2 * PointsPerThread()) {
            MeasurePausedLegs(pauses, points, 0, count, into);
            continue;
        }
        RunInSlices(count, PointsPerThread(), [&pauses, points, into](std::size_t begin, std::size_t end) {
            MeasurePausedLegs(pauses, points, begin, end, into);
        });
    }
}

} // namespace

void ComputeLapMetrics(LoadedFile& file, double movingThreshold)
{
    const double stoppedBelow = StoppedBelow(movingThreshold);
    for (Activity& activity : file.activities) {
        // The legs of a large activity are marked for the split as they are
        // measured; the split of a small one looks at its points again.
        // An activity with timer pauses is split leg by leg: no marks.
        std::vector<LegMark> marks;
        if (activity.points.size() >= 2 * PointsPerThread() && activity.pauses.empty()) {
            try {
                marks.resize(activity.points.size());
            } catch (const std::bad_alloc&) {
                marks.clear();
            }
        }
        ComputeActivityMetrics(activity, {marks.empty() ? nullptr : marks.data(), stoppedBelow});
        // Only a file with timer events has pauses; any other is left
        // without paused seconds and costs nothing more.
        if (activity.pauses.empty()) {
            activity.pausedSeconds.clear();
        } else {
            MeasurePausedSeconds(activity);
        }
        // From the legs just measured; nothing to do without channels.
        ComputeChannelFigures(activity);
        SplitActivity(activity, stoppedBelow, marks);
    }
}

} // namespace drovik
