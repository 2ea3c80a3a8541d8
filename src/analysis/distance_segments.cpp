#include "analysis/distance_segments.h"

#include <algorithm>
#include <cmath>

namespace drovik {
namespace {

constexpr double kilometresPerHourPerMetrePerSecond = 3.6;

// Stopped pieces of a window. A piece is stopped when it takes time and its
// speed is strictly below the threshold: unlike the moving split, a leg of
// zero time is moving here.
struct StoppedShare {
    double thresholdSpeed = 0;
    double distance = 0;
    double time = 0;

    void Test(double dd, double dt)
    {
        if (dt > 0 && dd / dt < thresholdSpeed) {
            distance += dd;
            time += dt;
        }
    }
};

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

std::optional<WindowFigures> Window(const Activity& activity, std::int32_t limit, double from, double to,
                                    double thresholdSpeed)
{
    if (limit == 0 || std::isnan(from) || std::isnan(to)) {
        return std::nullopt;
    }
    const std::int32_t n = activity.pointCount();
    const double* cum = activity.cumulativeDistance.data();
    const TrackPoint* points = activity.points.data();

    // The start point is the first point exactly at `from`, else the last one
    // before it; the end point is the last point at or before `to`.
    const std::int32_t atOrAfter = static_cast<std::int32_t>(std::lower_bound(cum, cum + limit, from) - cum);
    if (atOrAfter == limit) {
        return std::nullopt; // starts beyond the last point
    }
    const std::int32_t p = cum[atOrAfter] == from ? atOrAfter : atOrAfter - 1;
    // A window that starts before the path or at its last point has no leg
    // to start on.
    if (p < 0 || p >= n - 1) {
        return std::nullopt;
    }
    const std::int32_t q = static_cast<std::int32_t>(std::upper_bound(cum, cum + limit, to) - cum) - 1;
    if (q < 0) {
        return std::nullopt;
    }

    StoppedShare stopped{thresholdSpeed};
    const bool startsOnPoint = cum[p] == from;
    double startTime = points[p].timeValue;
    if (!startsOnPoint) {
        const double f = (from - cum[p]) / (cum[p + 1] - cum[p]);
        startTime = points[p].timeValue + (points[p + 1].timeValue - points[p].timeValue) * f;
    }
    const bool endsOnPoint = cum[q] == to || q >= n - 1;
    double endTime = points[q].timeValue;
    if (endsOnPoint) {
        to = cum[q]; // a window reaching past the last point is cut there
    } else {
        const double f = (to - cum[q]) / (cum[q + 1] - cum[q]);
        endTime = points[q].timeValue + (points[q + 1].timeValue - points[q].timeValue) * f;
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
        for (std::int32_t j = p + 2; j <= q; ++j) {
            if (sameSegment(j - 1)) {
                stopped.Test(cum[j] - cum[j - 1], points[j].timeValue - points[j - 1].timeValue);
            }
        }
    }

    WindowFigures figures;
    figures.start = points[p].calendarTime;
    figures.finish = points[q].calendarTime;
    figures.duration = endTime - startTime;
    figures.distance = to - from;
    figures.speed = figures.duration > 0 ? figures.distance / figures.duration : 0;
    figures.stoppedTime = stopped.time;
    figures.movingTime = figures.duration - stopped.time;
    figures.movingDistance = figures.distance - stopped.distance;
    figures.movingSpeed = figures.movingTime > 0 ? figures.movingDistance / figures.movingTime : 0;
    return figures;
}

} // namespace

std::optional<WindowFigures> DistanceWindowStats(const Activity& activity, double from, double to,
                                                 double movingThreshold)
{
    return Window(activity, ComparablePrefix(activity), from, to,
                  movingThreshold / kilometresPerHourPerMetrePerSecond);
}

DistanceWindowStepper::DistanceWindowStepper(const Activity& activity, double length, double movingThreshold)
    : activity_(activity),
      length_(length),
      thresholdSpeed_(movingThreshold / kilometresPerHourPerMetrePerSecond),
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
    std::optional<WindowFigures> figures = Window(activity_, limit_, from_, to, thresholdSpeed_);
    if (!figures) {
        done_ = true;
        return figures;
    }
    from_ = to;
    return figures;
}

} // namespace drovik
