#include "analysis/time_sequence.h"

#include "model/parallel_work.h"
#include "model/text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>
#include <utility>

namespace drovik {
namespace {

enum class Direction { None, Rising, Falling };

// Runs of fewer points are worked through on the calling thread alone.
std::size_t PointsPerThread()
{
    return MinimumSlice(16384);
}

// False when the segment's times go both up and down. Equal neighbours say
// nothing about the direction.
bool FindDirectionInOrder(const TrackPoint* points, std::int32_t count, Direction& direction)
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

// The pass above fails exactly when some neighbours rise and others fall,
// and otherwise ends with the one direction it saw; slices of a large
// segment each tell which they saw.
bool FindDirection(const TrackPoint* points, std::int32_t count, Direction& direction)
{
    const auto pairs = static_cast<std::size_t>(std::max(count, 1) - 1);
    if (pairs < 2 * PointsPerThread()) {
        return FindDirectionInOrder(points, count, direction);
    }
    std::atomic<bool> rising{false};
    std::atomic<bool> falling{false};
    RunInSlices(pairs, PointsPerThread(), [&](std::size_t begin, std::size_t end) {
        bool up = false;
        bool down = false;
        for (std::size_t k = begin + 1; k <= end && !(up && down); ++k) {
            const double previous = points[k - 1].timeValue;
            const double t = points[k].timeValue;
            up = up || t > previous;
            down = down || t < previous;
        }
        if (up) {
            rising = true;
        }
        if (down) {
            falling = true;
        }
    });
    direction = rising ? Direction::Rising : falling ? Direction::Falling : Direction::None;
    return !(rising && falling);
}

constexpr unsigned char sawRise = 1;
constexpr unsigned char sawFall = 2;

// The directions seen in each segment of a large activity whose segments lie
// one after another: one pass of slices over all its points rather than one
// per segment. Each entry holds sawRise and sawFall; empty when the activity
// is small, its segments lie otherwise, or there is no room.
std::vector<std::atomic<unsigned char>> SegmentDirections(const Activity& activity)
{
    std::vector<std::atomic<unsigned char>> seen;
    const std::size_t count = activity.points.size();
    if (count < 2 * PointsPerThread() || activity.segments.size() < 2) {
        return seen;
    }
    std::size_t covered = 0;
    for (const Segment& segment : activity.segments) {
        if (static_cast<std::size_t>(segment.firstPoint) != covered || segment.pointCount < 0) {
            return seen;
        }
        covered += static_cast<std::size_t>(segment.pointCount);
    }
    if (covered != count) {
        return seen;
    }
    try {
        seen = std::vector<std::atomic<unsigned char>>(activity.segments.size());
    } catch (const std::bad_alloc&) {
        return seen;
    }
    const TrackPoint* const points = activity.points.data();
    const std::vector<Segment>& segments = activity.segments;
    RunInSlices(count, PointsPerThread(), [&](std::size_t begin, std::size_t end) {
        // The segment holding the slice's first point, then each one after.
        auto segment = std::upper_bound(segments.begin(), segments.end(), begin,
                                        [](std::size_t k, const Segment& s) {
                                            return k < static_cast<std::size_t>(s.firstPoint);
                                        }) - 1;
        std::size_t k = begin;
        while (k < end) {
            const auto first = static_cast<std::size_t>(segment->firstPoint);
            const std::size_t stop = std::min(end, first + static_cast<std::size_t>(segment->pointCount));
            unsigned char found = 0;
            for (k = std::max(k, first + 1); k < stop && found != (sawRise | sawFall); ++k) {
                const double previous = points[k - 1].timeValue;
                const double t = points[k].timeValue;
                found |= t > previous ? sawRise : t < previous ? sawFall : 0;
            }
            if (found != 0) {
                seen[static_cast<std::size_t>(segment - segments.begin())] |= found;
            }
            k = stop;
            ++segment;
        }
    });
    return seen;
}

void Reverse(TrackPoint* points, std::int32_t count)
{
    const auto half = static_cast<std::size_t>(count / 2);
    const auto last = static_cast<std::size_t>(count) - 1;
    RunInSlices(half, PointsPerThread(), [points, last](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            std::swap(points[k], points[last - k]);
        }
    });
}

// Equal-distance windows need the whole point array in time order, the steps
// between segments included; a segment that starts before the previous one
// ends rules them out. The legs are worked out in slices while the order is
// checked; the running sum then adds them in order, so every value is the
// one a single pass gives.
void FillCumulativeDistance(Activity& activity)
{
    const std::vector<TrackPoint>& points = activity.points;
    std::vector<double>& cumulative = activity.cumulativeDistance;
    activity.resegmentLength = 0;
    const std::size_t count = points.size();
    if (cumulative.size() != count) {
        cumulative.assign(count, 0.0);
    }
    if (count == 0) {
        return;
    }
    const TrackPoint* const p = points.data();
    double* const legs = cumulative.data();
    std::atomic<bool> outOfOrder{false};
    RunInSlices(count, PointsPerThread(), [&](std::size_t begin, std::size_t end) {
        bool late = false;
        for (std::size_t k = std::max<std::size_t>(begin, 1); k < end; ++k) {
            late = late || p[k].timeValue < p[k - 1].timeValue;
            const double dx = p[k].x - p[k - 1].x;
            const double dy = p[k].y - p[k - 1].y;
            legs[k] = std::sqrt(dx * dx + dy * dy);
        }
        if (late) {
            outOfOrder = true;
        }
    });
    if (outOfOrder) {
        activity.resegmentLength = -1;
        RunInSlices(count, PointsPerThread(), [legs](std::size_t begin, std::size_t end) {
            std::fill(legs + begin, legs + end, 0.0);
        });
        return;
    }
    legs[0] = 0;
    for (std::size_t k = 1; k < count; ++k) {
        legs[k] = legs[k - 1] + legs[k];
    }
}

} // namespace

bool CheckTimeSequence(LoadedFile& file, MessageSink& sink)
{
    for (std::int32_t i = 0; i < file.activityCount(); ++i) {
        Activity& activity = file.activities[i];
        const std::vector<std::atomic<unsigned char>> seen = SegmentDirections(activity);
        for (std::int32_t j = 0; j < activity.segmentCount(); ++j) {
            const Segment& segment = activity.segments[j];
            TrackPoint* points = activity.points.data() + segment.firstPoint;
            Direction direction = Direction::None;
            bool oneWay = true;
            if (seen.empty()) {
                oneWay = FindDirection(points, segment.pointCount, direction);
            } else {
                const unsigned char found = seen[static_cast<std::size_t>(j)];
                oneWay = found != (sawRise | sawFall);
                direction = found == sawRise ? Direction::Rising : found == sawFall ? Direction::Falling : Direction::None;
            }
            if (!oneWay) {
                // Shown whole, like every message: cut at 255 bytes a long
                // name would hide which segment is at fault.
                sink.ShowMessage(PrintC("Activity %d (%s) segment %d has a bad time sequence", i + 1,
                                        activity.name.c_str(), j + 1));
                return false;
            }
            if (direction == Direction::Falling) {
                // Some devices write a lap newest point first.
                Reverse(points, segment.pointCount);
            }
        }
    }
    for (Activity& activity : file.activities) {
        FillCumulativeDistance(activity);
    }
    return true;
}

} // namespace drovik
