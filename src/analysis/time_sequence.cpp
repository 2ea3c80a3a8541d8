#include "analysis/time_sequence.h"

#include "model/text.h"

#include <algorithm>
#include <cmath>

namespace drovik {
namespace {

enum class Direction { None, Rising, Falling };

// False when the segment's times go both up and down. Equal neighbours say
// nothing about the direction.
bool FindDirection(const TrackPoint* points, std::int32_t count, Direction& direction)
{
    direction = Direction::None;
    for (std::int32_t k = 1; k < count; ++k) {
        const double previous = points[k - 1].timeValue;
        const double t = points[k].timeValue;
        if (t > previous) {
            if (direction == Direction::Falling) {
                return false;
            }
            direction = Direction::Rising;
        } else if (t < previous) {
            if (direction == Direction::Rising) {
                return false;
            }
            direction = Direction::Falling;
        }
    }
    return true;
}

// Equal-distance windows need the whole point array in time order, the steps
// between segments included; a segment that starts before the previous one
// ends rules them out.
void FillCumulativeDistance(Activity& activity)
{
    const std::vector<TrackPoint>& points = activity.points;
    activity.resegmentLength = 0;
    activity.cumulativeDistance.assign(points.size(), 0.0);
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (points[k].timeValue < points[k - 1].timeValue) {
            activity.resegmentLength = -1;
            return;
        }
    }
    for (std::size_t k = 1; k < points.size(); ++k) {
        const double dx = points[k].x - points[k - 1].x;
        const double dy = points[k].y - points[k - 1].y;
        activity.cumulativeDistance[k] = activity.cumulativeDistance[k - 1] + std::sqrt(dx * dx + dy * dy);
    }
}

} // namespace

bool CheckTimeSequence(LoadedFile& file, MessageSink& sink)
{
    for (std::int32_t i = 0; i < file.activityCount(); ++i) {
        Activity& activity = file.activities[i];
        for (std::int32_t j = 0; j < activity.segmentCount(); ++j) {
            const Segment& segment = activity.segments[j];
            TrackPoint* points = activity.points.data() + segment.firstPoint;
            Direction direction = Direction::None;
            if (!FindDirection(points, segment.pointCount, direction)) {
                // Shown whole, like every message: cut at 255 bytes a long
                // name would hide which segment is at fault.
                sink.ShowMessage(PrintC("Activity %d (%s) segment %d has a bad time sequence", i + 1,
                                        activity.name.c_str(), j + 1));
                return false;
            }
            if (direction == Direction::Falling) {
                // Some devices write a lap newest point first.
                std::reverse(points, points + segment.pointCount);
            }
        }
    }
    for (Activity& activity : file.activities) {
        FillCumulativeDistance(activity);
    }
    return true;
}

} // namespace drovik
