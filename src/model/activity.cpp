/*
 * Answers questions about a loaded file's records, empties them, or changes the zone they are
 * shown in. For a new zone choice, ShownZone settles each activity's zone, and only where it
 * differs from the stored one are the calendar starts and finishes worked out again. They come
 * from the stored instants, which stay unchanged.
 */
#include "model/activity.h"

#include "model/planar_position.h"

#include <cmath>
#include <utility>

namespace drovik {

bool PointChannels::anyChannel() const
{
    for (const std::vector<float>& column : columns) {
        if (!column.empty()) {
            return true;
        }
    }
    return false;
}

bool PointChannels::empty() const
{
    // Only the size counts: an elevationKnown column holding nothing but zeros still makes this
    // false.
    return !anyChannel() && elevationKnown.empty();
}

// The mask sets each bit from 0 up to the descent's, NaN figures included: were descentFigureBit
// 9, 1 << 10 is 1024, less 1 is 1023, bits 0 to 9.
ChannelFigures DeviceFigures::Figures() const
{
    ChannelFigures figures;
    for (std::size_t place = 0; place < values.size(); ++place) {
        figures[place] = values[place];
    }
    figures.ascent = ascent;
    figures.descent = descent;
    // Every figure a device writes is kept as a float.
    figures.keptAsFloat = static_cast<std::uint16_t>((1u << (descentFigureBit + 1)) - 1);
    return figures;
}

bool DeviceFigures::empty() const
{
    for (float value : values) {
        // A figure of 0 counts as written.
        if (!std::isnan(value)) {
            return false;
        }
    }
    return std::isnan(ascent) && std::isnan(descent);
}

double LegLengthAt(const Activity& activity, std::size_t k)
{
    // k must be at least 1: an unsigned 0 less 1 wraps far past the array.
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
        // zone is moved from here, so the converter below is built from activity.shownZone.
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
