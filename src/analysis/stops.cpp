#include "analysis/stops.h"

#include "analysis/stopped_legs.h"
#include "model/planar_position.h"

#include <algorithm>

namespace drovik {

namespace {

// Distance from the activity's first point, for each point in order. The
// cumulative distances stand where the time-sequence check filled them; an
// activity whose points are out of time order has none, and then the same
// running sum is taken here as the profile takes it.
class RunningDistance {
public:
    explicit RunningDistance(const Activity& activity)
        : activity_(activity),
          filled_(activity.resegmentLength >= 0 &&
                  activity.cumulativeDistance.size() == activity.points.size())
    {
    }

    // Distance at point k; k never goes down from one call to the next.
    double At(std::int32_t k)
    {
        const auto index = static_cast<std::size_t>(k);
        if (filled_) {
            return activity_.cumulativeDistance[index];
        }
        for (; summedTo_ < index; ++summedTo_) {
            sum_ += LegLengthAt(activity_, summedTo_ + 1);
        }
        return sum_;
    }

private:
    const Activity& activity_;
    bool filled_;
    std::size_t summedTo_ = 0;
    double sum_ = 0;
};

Stop MakeStop(const Activity& activity, StopKind kind, std::int32_t segmentNumber, std::int32_t point,
              double duration, RunningDistance& distance, LocalTimeConverter& localTimes)
{
    const TrackPoint& at = activity.points[static_cast<std::size_t>(point)];
    Stop stop;
    stop.kind = kind;
    stop.segmentNumber = segmentNumber;
    stop.startPoint = point;
    stop.duration = duration;
    stop.startDistance = distance.At(point);
    stop.start = PointLocalTime(at, localTimes);
    stop.latitude = at.latitude;
    stop.longitude = at.longitude;
    return stop;
}

} // namespace

std::vector<Stop> FindStops(const Activity& activity, double movingThreshold, double minimumStopTime)
{
    std::vector<Stop> stops;
    const double stoppedBelow = StoppedBelow(movingThreshold);
    const std::vector<TrackPoint>& points = activity.points;
    RunningDistance distance(activity);
    // The stops come in time order, so most fall in an hour the converter
    // has looked up already.
    LocalTimeConverter localTimes(activity.shownZone);
    // Empty for an activity whose timer never stopped.
    const std::int32_t* const paused =
        activity.pausedSeconds.size() == points.size() && !points.empty() ? activity.pausedSeconds.data() : nullptr;
    const auto segmentCount = activity.segments.size();
    for (std::size_t j = 0; j < segmentCount; ++j) {
        const Segment& segment = activity.segments[j];
        const auto number = static_cast<std::int32_t>(j + 1);
        const std::int32_t first = segment.firstPoint;
        const std::int32_t last = segment.firstPoint + segment.pointCount - 1;
        // A segment's first point ends no leg: runs start at its second.
        std::int32_t runStart = -1;
        double runTime = 0;
        bool runPaused = false;
        for (std::int32_t k = first + 1; k <= last + 1; ++k) {
            const bool stopped = k <= last && StoppedInSplit(points[static_cast<std::size_t>(k)].legSpeed(), stoppedBelow);
            if (stopped) {
                if (runStart < 0) {
                    runStart = k - 1;
                    runTime = 0;
                    runPaused = false;
                }
                runTime += points[static_cast<std::size_t>(k)].legTime;
                runPaused = runPaused || (paused != nullptr && paused[k] > 0);
            } else if (runStart >= 0) {
                // A stop of exactly the minimum counts.
                if (runTime >= minimumStopTime) {
                    stops.push_back(MakeStop(activity, runPaused ? StopKind::Paused : StopKind::Stop, number,
                                             runStart, runTime, distance, localTimes));
                }
                runStart = -1;
            }
        }
        if (j + 1 < segmentCount) {
            const Segment& next = activity.segments[j + 1];
            const double gap = points[static_cast<std::size_t>(next.firstPoint)].timeValue -
                               points[static_cast<std::size_t>(last)].timeValue;
            // Segments that overlap in time leave no gap, whatever the minimum.
            if (gap > 0 && gap >= minimumStopTime) {
                stops.push_back(MakeStop(activity, StopKind::Pause, number, last, gap, distance, localTimes));
            }
        }
    }
    return stops;
}

StopTotals TotalStops(const std::vector<Stop>& stops)
{
    StopTotals totals;
    for (const Stop& stop : stops) {
        ++totals.count;
        totals.totalTime += stop.duration;
        totals.longest = std::max(totals.longest, stop.duration);
    }
    return totals;
}

} // namespace drovik
