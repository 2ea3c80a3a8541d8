#include "analysis/time_sequence.h"

#include "model/parallel_work.h"
#include "model/point_slices.h"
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

// What one pass of slices over all the points of a large activity found:
// the directions seen in each segment and, on the way, whether any point
// comes before the one ahead of it. One pass rather than one per segment and
// another for the order.
struct ActivityPass {
    std::vector<std::atomic<unsigned char>> seen; // sawRise, sawFall; empty: not looked at
    bool outOfOrder = false;
};

// Looks at a large activity whose segments lie one after another; leaves
// `pass.seen` empty for any other, or when there is no room.
void LookAtActivity(const Activity& activity, ActivityPass& pass)
{
    const std::size_t count = activity.points.size();
    if (count < 2 * PointsPerThread()) {
        return;
    }
    std::size_t covered = 0;
    for (const Segment& segment : activity.segments) {
        if (static_cast<std::size_t>(segment.firstPoint) != covered || segment.pointCount < 0) {
            return;
        }
        covered += static_cast<std::size_t>(segment.pointCount);
    }
    if (covered != count) {
        return;
    }
    try {
        pass.seen = std::vector<std::atomic<unsigned char>>(activity.segments.size());
    } catch (const std::bad_alloc&) {
        return;
    }
    const TrackPoint* const points = activity.points.data();
    const std::vector<Segment>& segments = activity.segments;
    std::atomic<bool> outOfOrder{false};
    RunInSlices(count, PointsPerThread(), [&](std::size_t begin, std::size_t end) {
        // The segment holding the slice's first point, then each one after.
        auto segment = std::upper_bound(segments.begin(), segments.end(), begin,
                                        [](std::size_t k, const Segment& s) {
                                            return k < static_cast<std::size_t>(s.firstPoint);
                                        }) - 1;
        bool late = false;
        std::size_t k = begin;
        while (k < end) {
            const auto first = static_cast<std::size_t>(segment->firstPoint);
            const std::size_t stop = std::min(end, first + static_cast<std::size_t>(segment->pointCount));
            unsigned char found = 0;
            for (; k < stop; ++k) {
                if (k == 0) {
                    continue;
                }
                const double previous = points[k - 1].timeValue;
                const double t = points[k].timeValue;
                late = late || t < previous;
                if (k > first) {
                    found |= t > previous ? sawRise : t < previous ? sawFall : 0;
                }
            }
            if (found != 0) {
                pass.seen[static_cast<std::size_t>(segment - segments.begin())] |= found;
            }
            ++segment;
        }
        if (late) {
            outOfOrder = true;
        }
    });
    pass.outOfOrder = outOfOrder;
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

// The channels of a reversed segment's points go with them.
void ReverseChannels(PointChannels& channels, const Segment& segment)
{
    const auto begin = static_cast<std::ptrdiff_t>(segment.firstPoint);
    const auto end = begin + segment.pointCount;
    for (Channel channel : allChannels) {
        std::vector<float>& column = channels.column(channel);
        if (!column.empty()) {
            std::reverse(column.begin() + begin, column.begin() + end);
        }
    }
    if (!channels.elevationKnown.empty()) {
        std::reverse(channels.elevationKnown.begin() + begin, channels.elevationKnown.begin() + end);
    }
}

// True when some point of the activity's whole point array comes before the
// one ahead of it.
bool OutOfOrder(const Activity& activity)
{
    const TrackPoint* const p = activity.points.data();
    std::atomic<bool> outOfOrder{false};
    RunInSlices(activity.points.size(), PointsPerThread(), [&](std::size_t begin, std::size_t end) {
        bool late = false;
        for (std::size_t k = std::max<std::size_t>(begin, 1); k < end && !late; ++k) {
            late = p[k].timeValue < p[k - 1].timeValue;
        }
        if (late) {
            outOfOrder = true;
        }
    });
    return outOfOrder;
}

// Equal-distance windows need the whole point array in time order, the steps
// between segments included; a segment that starts before the previous one
// ends rules them out, and their distances are then all 0. The distances
// of an activity in order are added up by the lap metrics, which measure its
// legs anyway.
void DecideWindows(Activity& activity, bool outOfOrder)
{
    activity.resegmentLength = outOfOrder ? -1 : 0;
    std::vector<double>& cumulative = activity.cumulativeDistance;
    if (cumulative.size() != activity.points.size()) {
        cumulative.assign(activity.points.size(), 0.0);
        return;
    }
    if (!outOfOrder) {
        return;
    }
    double* const distances = cumulative.data();
    RunInSlices(cumulative.size(), PointsPerThread(), [distances](std::size_t begin, std::size_t end) {
        std::fill(distances + begin, distances + end, 0.0);
    });
}

} // namespace

bool CheckTimeSequence(LoadedFile& file, MessageSink& sink)
{
    std::vector<ActivityPass> passes(file.activities.size());
    std::vector<bool> turned(file.activities.size(), false);
    for (std::int32_t i = 0; i < file.activityCount(); ++i) {
        Activity& activity = file.activities[i];
        ActivityPass& pass = passes[static_cast<std::size_t>(i)];
        LookAtActivity(activity, pass);
        for (std::int32_t j = 0; j < activity.segmentCount(); ++j) {
            const Segment& segment = activity.segments[j];
            TrackPoint* points = activity.points.data() + segment.firstPoint;
            Direction direction = Direction::None;
            bool oneWay = true;
            if (pass.seen.empty()) {
                oneWay = FindDirection(points, segment.pointCount, direction);
            } else {
                const unsigned char found = pass.seen[static_cast<std::size_t>(j)];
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
                ReverseChannels(activity.channels, segment);
                turned[static_cast<std::size_t>(i)] = true;
            }
        }
    }
    for (std::size_t i = 0; i < file.activities.size(); ++i) {
        Activity& activity = file.activities[i];
        const ActivityPass& pass = passes[i];
        // A reversed segment changes the order the pass saw.
        DecideWindows(activity, pass.seen.empty() || turned[i] ? OutOfOrder(activity) : pass.outOfOrder);
    }
    return true;
}

} // namespace drovik
