#include "analysis/distance_segments.h"

#include "analysis/channel_figures.h"
#include "analysis/stopped_legs.h"
#include "model/parallel_work.h"
#include "model/point_slices.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>
#include <cmath>

namespace drovik {
namespace {

// Stopped pieces of a window, each judged by StoppedInWindows: unlike the
// moving split, a leg of zero time is moving here.
struct StoppedShare {
    double thresholdSpeed = 0;
    double distance = 0;
    double time = 0;

    void Test(double dd, double dt)
    {
        if (StoppedInWindows(dd, dt, thresholdSpeed)) {
            distance += dd;
            time += dt;
        }
    }
};

// The leg that ends at point j as the windows measure it: along the
// cumulative distances, in the points' own times. False for the step from
// one segment to the next, which the windows never test.
inline bool WindowLeg(const double* cum, const TrackPoint* points, std::int32_t j, double& dd, double& dt)
{
    dd = cum[j] - cum[j - 1];
    dt = points[j].timeValue - points[j - 1].timeValue;
    return points[j - 1].segmentNumber == points[j].segmentNumber;
}

// The windows' verdict on the leg that ends at point j.
inline LegMark WindowLegMark(const double* cum, const TrackPoint* points, std::int32_t j, double stoppedBelow)
{
    double dd = 0;
    double dt = 0;
    const bool tested = WindowLeg(cum, points, j, dd, dt);
    return tested && StoppedInWindows(dd, dt, stoppedBelow) ? legStopped : legMoving;
}

// How many leading points have a cumulative distance that compares at all.
// The running sum never decreases, and once it is NaN it stays NaN, so the
// comparable values are a sorted prefix and the rest never matches a search.
std::int32_t ComparablePrefix(const Activity& activity)
{
    const std::vector<double>& cum = activity.cumulativeDistance;
    if (cum.size() != activity.points.size()) {
        return 0; // never filled for this activity: nothing to cut
    }
    const auto end = std::partition_point(cum.begin(), cum.end(), [](double d) { return !std::isnan(d); });
    return static_cast<std::int32_t>(end - cum.begin());
}

// The first index in [begin, limit) whose value fails `before`, when every
// value before `begin` passes it and the values pass it in a leading run: the
// index a binary search of the whole range gives, found by steps of growing
// length from `begin`, so that windows taken in order search little.
template <typename Before>
std::int32_t SearchFrom(const double* cum, std::int32_t begin, std::int32_t limit, Before before)
{
    std::int32_t low = begin;
    std::int32_t high = begin;
    std::int64_t step = 1;
    while (high < limit && before(cum[high])) {
        low = high + 1;
        high = static_cast<std::int32_t>(std::min<std::int64_t>(limit, begin + step));
        step *= 2;
    }
    return static_cast<std::int32_t>(std::partition_point(cum + low, cum + high, before) - cum);
}

// Stopped share of the inner legs j of (first, last] whose points lie in one
// segment, added in order. A long run is looked at in slices that mark its
// stopped legs; the marked legs are then added in order, the same additions.
void AddInnerLegs(StoppedShare& stopped, const double* cum, const TrackPoint* points, std::int32_t first,
                  std::int32_t last, const LegMark* known)
{
    const auto leg = [cum, points](std::int32_t j, double& dd, double& dt) {
        return WindowLeg(cum, points, j, dd, dt);
    };
    if (known != nullptr) {
        // Legs marked moving are passed over eight at a time; the others
        // are tested again or for the first time, in order.
        for (std::int32_t j = first + 1; j <= last; ++j) {
            if (j + 8 <= last + 1 && EightMarksAre(known + j, legMoving)) {
                j += 7;
                continue;
            }
            double dd = 0;
            double dt = 0;
            if (known[j] != legMoving && leg(j, dd, dt)) {
                stopped.Test(dd, dt);
            }
        }
        return;
    }
    const double threshold = stopped.thresholdSpeed;
    const auto count = static_cast<std::size_t>(last > first ? last - first : 0);
    std::vector<LegMark> marks;
    if (count >= 2 * PointsPerThread()) {
        try {
            marks.resize(count);
        } catch (const std::bad_alloc&) {
            marks.clear();
        }
    }
    if (marks.empty()) {
        for (std::int32_t j = first + 1; j <= last; ++j) {
            double dd = 0;
            double dt = 0;
            if (leg(j, dd, dt)) {
                stopped.Test(dd, dt);
            }
        }
        return;
    }
    LegMark* const mark = marks.data();
    RunInSlices(count, PointsPerThread(), [=](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            mark[i] = WindowLegMark(cum, points, first + 1 + static_cast<std::int32_t>(i), threshold);
        }
    });
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 8 <= count && EightMarksAre(mark + i, legMoving)) {
            i += 7;
            continue;
        }
        if (mark[i] != legMoving) {
            double dd = 0;
            double dt = 0;
            leg(first + 1 + static_cast<std::int32_t>(i), dd, dt);
            stopped.Test(dd, dt);
        }
    }
}

std::optional<WindowFigures> Window(const Activity& activity, std::int32_t limit, double from, double to,
                                    double thresholdSpeed, WindowSearch& search)
{
    if (limit == 0 || std::isnan(from) || std::isnan(to)) {
        return std::nullopt;
    }
    const std::int32_t n = activity.pointCount();
    const double* cum = activity.cumulativeDistance.data();
    const TrackPoint* points = activity.points.data();

    // The start point is the first point exactly at `from`, else the last one
    // before it; the end point is the last point at or before `to`.
    // Searches of windows in order start where the last ones ended.
    const std::int32_t atOrAfter =
        SearchFrom(cum, std::min(search.atOrAfter, limit), limit, [from](double d) { return d < from; });
    search.atOrAfter = atOrAfter;
    if (atOrAfter == limit) {
        return std::nullopt; // starts beyond the last point
    }
    const std::int32_t p = cum[atOrAfter] == from ? atOrAfter : atOrAfter - 1;
    // A window that starts before the path or at its last point has no leg
    // to start on.
    if (p < 0 || p >= n - 1) {
        return std::nullopt;
    }
    const std::int32_t pastEnd =
        SearchFrom(cum, std::min(search.pastEnd, limit), limit, [to](double d) { return !(to < d); });
    search.pastEnd = pastEnd;
    const std::int32_t q = pastEnd - 1;
    if (q < 0) {
        return std::nullopt;
    }

    if (search.legMarks != nullptr) {
        // The legs whose first point lies in [from, to): from the first
        // point at or after `from` up to the first point at or after `to`.
        const std::int32_t next = SearchFrom(cum, atOrAfter, limit, [to](double d) { return d < to; });
        for (std::int32_t j = atOrAfter + 1; j <= std::min(next, n - 1); ++j) {
            search.legMarks[j] = WindowLegMark(cum, points, j, thresholdSpeed);
        }
    }

    StoppedShare stopped{thresholdSpeed};
    const bool startsOnPoint = cum[p] == from;
    double startTime = points[p].timeValue;
    double startFraction = 0;
    if (!startsOnPoint) {
        const double f = (from - cum[p]) / (cum[p + 1] - cum[p]);
        startTime = points[p].timeValue + (points[p + 1].timeValue - points[p].timeValue) * f;
        startFraction = f;
    }
    // A point at the window's very end belongs to the next window, but
    // for the last, which keeps the track's last points.
    const std::int32_t beforeEnd =
        q >= n - 1 ? pastEnd : SearchFrom(cum, atOrAfter, pastEnd, [to](double d) { return d < to; });
    const std::int32_t pointCount = std::max(0, beforeEnd - atOrAfter);
    const bool endsOnPoint = cum[q] == to || q >= n - 1;
    double endTime = points[q].timeValue;
    double endFraction = 0;
    if (endsOnPoint) {
        to = cum[q]; // a window reaching past the last point is cut there
    } else {
        const double f = (to - cum[q]) / (cum[q + 1] - cum[q]);
        endTime = points[q].timeValue + (points[q + 1].timeValue - points[q].timeValue) * f;
        endFraction = f;
    }

    // The jump between two segments is never tested: its time and distance
    // count as moving.
    const auto sameSegment = [points](std::int32_t a) {
        return points[a].segmentNumber == points[a + 1].segmentNumber;
    };
    if (p == q) {
        // No point falls inside the window: it is one piece of a single leg.
        if (sameSegment(p)) {
            stopped.Test(to - from, endTime - startTime);
        }
    } else {
        // The sums run first piece, last piece, inner legs, so that the
        // figures come out the same to the last bit whichever way the window
        // was found.
        if (sameSegment(p)) {
            if (startsOnPoint) {
                stopped.Test(cum[p + 1] - cum[p], points[p + 1].timeValue - points[p].timeValue);
            } else {
                stopped.Test(cum[p + 1] - from, points[p + 1].timeValue - startTime);
            }
        }
        if (!endsOnPoint && sameSegment(q)) {
            stopped.Test(to - cum[q], endTime - points[q].timeValue);
        }
        AddInnerLegs(stopped, cum, points, p + 1, q, search.knownMarks);
    }

    WindowFigures figures;
    // A search made without the activity's zone takes it at its first window.
    if (!(search.localTimes.zone() == activity.shownZone)) {
        search.localTimes = LocalTimeConverter(activity.shownZone);
    }
    figures.start = PointLocalTime(points[p], search.localTimes);
    figures.finish = PointLocalTime(points[q], search.localTimes);
    figures.duration = endTime - startTime;
    figures.distance = to - from;
    figures.speed = figures.duration > 0 ? figures.distance / figures.duration : 0;
    figures.stoppedTime = stopped.time;
    figures.movingTime = figures.duration - stopped.time;
    figures.movingDistance = figures.distance - stopped.distance;
    figures.movingSpeed = figures.movingTime > 0 ? figures.movingDistance / figures.movingTime : 0;
    figures.pointCount = pointCount;
    if (search.channelFigures && !activity.channels.empty()) {
        figures.channelFigures = WindowChannelFigures(
            activity, {p, q, startsOnPoint, startFraction, endsOnPoint, endFraction, startTime, endTime});
    }
    return figures;
}

} // namespace

std::optional<WindowFigures> DistanceWindowStats(const Activity& activity, double from, double to,
                                                 double movingThreshold)
{
    WindowSearch search;
    return DistanceWindowStats(activity, from, to, movingThreshold, search);
}

std::optional<WindowFigures> DistanceWindowStats(const Activity& activity, double from, double to,
                                                 double movingThreshold, WindowSearch& search)
{
    if (search.comparable < 0) {
        search.comparable = ComparablePrefix(activity);
    }
    return Window(activity, search.comparable, from, to, StoppedBelow(movingThreshold), search);
}

DistanceWindowStepper::DistanceWindowStepper(const Activity& activity, double length, double movingThreshold)
    : activity_(activity),
      length_(length),
      thresholdSpeed_(StoppedBelow(movingThreshold)),
      limit_(ComparablePrefix(activity))
{
}

std::optional<WindowFigures> DistanceWindowStepper::Next()
{
    if (done_) {
        return std::nullopt;
    }
    const double to = from_ + length_;
    // A length that no longer moves the window on (0, negative, or too small
    // for the distance reached) would repeat the same window for ever.
    if (!(to > from_)) {
        done_ = true;
        return std::nullopt;
    }
    std::optional<WindowFigures> figures = Window(activity_, limit_, from_, to, thresholdSpeed_, search_);
    if (!figures) {
        done_ = true;
        return figures;
    }
    from_ = to;
    return figures;
}

} // namespace drovik
