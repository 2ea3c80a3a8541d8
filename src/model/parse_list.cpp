#include "model/parse_list.h"

#include "model/page_advice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drovik {

ParseActivity& AppendActivity(ParseList& list)
{
    return list.activities.emplace_back();
}

ParseSegment& AppendSegment(ParseActivity& activity)
{
    const std::size_t from =
        activity.segments.empty() ? 0 : activity.segments.back().channelsFrom + activity.segments.back().points.size();
    ParseSegment& segment = activity.segments.emplace_back();
    segment.channelsFrom = from;
    return segment;
}

namespace {

// Makes room for `more` points behind the segment's points: growth by
// doubling, as the vector would, with each new block advised before its
// pages are touched. A segment gets room only for the points it really
// gets: a file of millions of one-point segments would otherwise hold room
// for many times its points.
void MakeRoom(std::vector<ParsePoint>& points, std::size_t more)
{
    if (points.capacity() - points.size() < more) {
        std::vector<ParsePoint> grown;
        grown.reserve(std::max<std::size_t>(2 * points.capacity(), points.size() + more));
        // The pages of the copy and of the next half as many points are
        // faulted in at once; the rest is left to be touched as the points
        // come, so a segment that ends soon after holds no more than it
        // would.
        const std::size_t ahead = std::min(
            grown.capacity(), std::max(points.size() + points.size() / 2, points.size() + more));
        PrepareFreshPages(grown.data(), grown.capacity() * sizeof(ParsePoint), ahead * sizeof(ParsePoint));
        grown.insert(grown.end(), points.begin(), points.end());
        points.swap(grown);
    }
}

} // namespace

ParsePoint& AppendPoint(ParseSegment& segment)
{
    MakeRoom(segment.points, 1);
    return segment.points.emplace_back();
}

void AppendPoints(ParseSegment& segment, const ParsePoint* first, std::size_t count)
{
    MakeRoom(segment.points, count);
    segment.points.insert(segment.points.end(), first, first + count);
}

void SetPointChannel(PointChannels& channels, Channel channel, std::size_t index, float value)
{
    if (std::isnan(value)) {
        return;
    }
    std::vector<float>& values = channels.column(channel);
    if (values.size() <= index) {
        values.resize(index + 1, std::numeric_limits<float>::quiet_NaN());
    }
    values[index] = value;
}

void SetElevationKnown(PointChannels& channels, std::size_t index)
{
    std::vector<std::uint8_t>& known = channels.elevationKnown;
    if (known.size() <= index) {
        known.resize(index + 1, 0);
    }
    known[index] = 1;
}

void UpdateEarliestTime(ParseSegment& segment, const ParsePoint& point)
{
    if (&point == segment.points.data() || point.timeValue < segment.earliestTime) {
        segment.earliestTime = point.timeValue;
    }
}

void FreeParseList(ParseList& list)
{
    ParseList empty;
    std::swap(list, empty);
}

} // namespace drovik
