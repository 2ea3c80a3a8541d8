#pragma once

// The conversions between the units the records hold (metres, seconds,
// metres per second) and the ones on display, written once for every module.

#include <cstdint>

namespace drovik {

inline constexpr double metresPerKilometre = 1000.0;
inline constexpr double metresPerMile = 1609.344;
// The international foot, in which climbing shows when distances are in miles.
inline constexpr double metresPerFoot = 0.3048;
// The same mile in kilometres, for thresholds held in km/h. Written out
// rather than worked out from metresPerMile, as the settings store it.
inline constexpr double kilometresPerMile = 1.609344;

// A speed in metres per second times this is the speed in km/h.
inline constexpr double kilometresPerHourPerMetrePerSecond = 3.6;

// Whole counts of time. They take part in integer sums of seconds of any
// width and convert exactly where a double is worked with.
inline constexpr std::int64_t secondsPerMinute = 60;
inline constexpr std::int64_t minutesPerHour = 60;
inline constexpr std::int64_t secondsPerHour = 3600;
inline constexpr std::int64_t secondsPerDay = 86400;

} // namespace drovik
