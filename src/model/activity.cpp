#include "model/activity.h"

#include "model/planar_position.h"

#include <cmath>
#include <utility>

namespace drovik {

bool PointChannels::empty() const
{
    return heartRate.empty() && cadence.empty() && power.empty() && elevationKnown.empty();
}

bool DeviceFigures::empty() const
{
    for (float value : {averageHeartRate, maximumHeartRate, averageCadence, averagePower, ascent, descent}) {
        if (!std::isnan(value)) {
            return false;
        }
    }
    return true;
}

double LegLengthAt(const Activity& activity, std::size_t k)
{
    const TrackPoint& from = activity.points[k - 1];
    const TrackPoint& to = activity.points[k];
    return activity.measuredByDevice ? DeviceLegLength(from, to) : LegLength(from, to);
}

void FreeLoadedFile(LoadedFile& file)
{
    // Swapping with a fresh value releases the memory, not just the sizes.
    LoadedFile empty;
    std::swap(file, empty);
}

CalendarTime PointLocalTime(const TrackPoint& point, LocalTimeConverter& converter)
{
    return LocalTimeOfTimeValue(converter, point.timeValue);
}

CalendarTime PointLocalTime(const TrackPoint& point, const ZoneRule& zone)
{
    LocalTimeConverter converter(zone);
    return PointLocalTime(point, converter);
}

ZoneRule ShownZone(const TimeZoneChoice& choice, const Activity& activity)
{
    if (choice.activityZone && activity.zoneOffset) {
        return ZoneRule::Fixed(*activity.zoneOffset);
    }
    return choice.zone;
}

void ApplyTimeZone(LoadedFile& file, const TimeZoneChoice& choice)
{
    for (Activity& activity : file.activities) {
        ZoneRule zone = ShownZone(choice, activity);
        if (zone == activity.shownZone) {
            continue;
        }
        activity.shownZone = std::move(zone);
        LocalTimeConverter converter(activity.shownZone);
        for (Segment& segment : activity.segments) {
            segment.start = LocalTimeOfTimeValue(converter, segment.startTime);
            segment.finish = LocalTimeOfTimeValue(converter, segment.finishTime);
        }
        activity.start = LocalTimeOfTimeValue(converter, activity.startTime);
        activity.finish = LocalTimeOfTimeValue(converter, activity.finishTime);
    }
}

} // namespace drovik
