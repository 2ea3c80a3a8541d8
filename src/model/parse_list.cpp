#include "model/parse_list.h"

#include "model/page_advice.h"

#include <algorithm>

namespace drovik {

ParseActivity& AppendActivity(ParseList& list)
{
    return list.activities.emplace_back();
}

ParseSegment& AppendSegment(ParseActivity& activity)
{
    return activity.segments.emplace_back();
}

ParsePoint& AppendPoint(ParseSegment& segment)
{
    std::vector<ParsePoint>& points = segment.points;
    if (points.size() == points.capacity()) {
        // Growth by doubling, as the vector would, with each new block
        // advised before its pages are touched.
        std::vector<ParsePoint> grown;
        grown.reserve(std::max<std::size_t>(16, 2 * points.capacity()));
        AdviseLargePages(grown.data(), grown.capacity() * sizeof(ParsePoint));
        grown.insert(grown.end(), points.begin(), points.end());
        points.swap(grown);
    }
    return points.emplace_back();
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
