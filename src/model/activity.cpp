#include "model/activity.h"

#include <cmath>
#include <limits>
#include <utility>

namespace drovik {

std::vector<float>& PointChannels::column(Channel channel)
{
    switch (channel) {
    case Channel::HeartRate:
        return heartRate;
    case Channel::Cadence:
        return cadence;
    case Channel::Power:
        break;
    }
    return power;
}

const std::vector<float>& PointChannels::column(Channel channel) const
{
    return const_cast<PointChannels*>(this)->column(channel);
}

float PointChannels::value(Channel channel, std::size_t index) const
{
    const std::vector<float>& values = column(channel);
    return index < values.size() ? values[index] : std::numeric_limits<float>::quiet_NaN();
}

bool PointChannels::hasElevation(std::size_t index) const
{
    return index < elevationKnown.size() && elevationKnown[index] != 0;
}

bool PointChannels::empty() const
{
    return heartRate.empty() && cadence.empty() && power.empty() && elevationKnown.empty();
}

float ChannelReading(Channel channel, double value)
{
    const double ceiling = channel == Channel::Power ? 4000 : 255;
    // Written so that NaN fails the test too.
    if (!(value >= 0 && value <= ceiling)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(value);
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
