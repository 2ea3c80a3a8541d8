#include "model/activity.h"

#include <utility>

namespace drovik {

bool PointChannels::empty() const
{
    return heartRate.empty() && cadence.empty() && power.empty() && elevationKnown.empty();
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

CalendarTime PointLocalTime(const TrackPoint& point)
{
    LocalTimeConverter converter;
    return PointLocalTime(point, converter);
}

} // namespace drovik
