#include "model/parse_list.h"

#include <cstddef>

namespace drovik {

namespace {

// Drops the activity's points without a position, keeping the channels of
// the others in a fresh set of columns that grow as the reader's would
// have without them, so that a column exists exactly when a point with a
// position has its channel.
void DropDevicePoints(ParseActivity& activity, SourceKind kind)
{
    PointChannels kept;
    std::size_t next = 0;
    for (ParseSegment& segment : activity.segments) {
        const std::size_t from = segment.channelsFrom;
        segment.channelsFrom = next;
        std::size_t written = 0;
        for (std::size_t i = 0; i < segment.points.size(); ++i) {
            const ParsePoint point = segment.points[i];
            if (IsDevicePoint(point)) {
                continue;
            }
            for (Channel channel : allChannels) {
                SetPointChannel(kept, channel, next + written, activity.channels.value(channel, from + i));
            }
            if (activity.channels.hasElevation(from + i)) {
                SetElevationKnown(kept, next + written);
            }
            segment.points[written] = point;
            if (written == 0 || point.timeValue < segment.earliestTime) {
                segment.earliestTime = point.timeValue;
            }
            ++written;
        }
        segment.points.resize(written);
        next += written;
        // A TCX lap finishes at the last point read before it closed, which
        // in its segment is the last point kept.
        if (kind == TcxLaps && segment.lapDescribed && written > 0) {
            segment.lapFinishTime = segment.points.back().timeValue;
        }
    }
    activity.channels = std::move(kept);
}

} // namespace

void SettlePositionlessPoints(ParseList& list)
{
    if (!list.devicePoints) {
        return;
    }
    for (ParseActivity& activity : list.activities) {
        std::size_t points = 0;
        std::size_t measured = 0;
        for (const ParseSegment& segment : activity.segments) {
            points += segment.points.size();
            for (const ParsePoint& point : segment.points) {
                measured += IsDevicePoint(point) ? 1 : 0;
            }
        }
        if (measured == 0) {
            continue;
        }
        if (measured == points) {
            activity.measuredByDevice = true;
        } else {
            DropDevicePoints(activity, list.kind);
        }
    }
    list.devicePoints = false;
}

} // namespace drovik
