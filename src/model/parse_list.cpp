#include "model/parse_list.h"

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
    return segment.points.emplace_back();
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
