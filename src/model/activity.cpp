#include "model/activity.h"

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
