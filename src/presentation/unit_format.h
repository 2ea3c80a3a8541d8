#pragma once

// Figures as the window shows them: distances, speeds and paces in the unit on
// display, times of day and durations.

#include "model/calendar_time.h"
#include "model/window_state.h"

#include <cstdint>
#include <string>

namespace drovik {

// The options that decide how a figure is written.
struct DisplayOptions {
    bool useMiles = true;          // miles, else kilometres
    bool showSpeed = false;        // speeds, else paces
    std::int32_t decimalPlaces = 2; // precision of distances, speeds and the threshold speed
};

DisplayOptions DisplayOptionsOf(const WindowState& state);

// Whole hours, minutes and seconds of a time; each part keeps the sign of the time.
struct SplitTime {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
};

// Truncates toward zero (a caller that wants rounding adds 0.5 first); NaN and
// times outside the 32-bit range split as -2147483648 seconds. Hours run past 24.
SplitTime SplitSeconds(double seconds);

// "hh:mm:ss", or "hh:mm:ss.ss" with hundredths; whole seconds are truncated.
std::string FormatDuration(double seconds, bool hundredths);

// "d miles" or "d km" with the chosen decimals.
std::string FormatDistance(double metres, const DisplayOptions& options);

// "v mph" / "v kph", or a pace rounded to the second: "m' ss\" mile" / "m' ss\" km".
std::string FormatSpeedOrPace(double metres, double seconds, const DisplayOptions& options);

// 12-hour clock: " 1:05:09 pm", "12:10:00 am" for ten past midnight.
std::string FormatTimeOfDay(const CalendarTime& time);

// Text of the moving threshold (km/h) in the units on display, as the
// threshold edit shows it: a speed, a pace, or "Stationary" for a pace of 0.
std::string FormatThreshold(double kilometresPerHour, const DisplayOptions& options);

// The caption of the threshold edit for the units on display.
std::string ThresholdLabel(const DisplayOptions& options);

// A channel's value as its row shows it: a whole number of its unit under
// the unit system and the sport ("142 bpm", "230 W", or for a sport its
// row counts otherwise that unit: a run's steps, as a watch shows them), or
// "-" for no value (NaN). Climbing shows as "%.0f m" with kilometres or
// "%.0f ft" with miles.
std::string FormatChannelValue(Channel channel, double value, bool useMiles, std::int32_t sport = sportUnknown);
// A whole number of the unit, "%.0f UNIT", or "-" for no value (NaN).
std::string FormatWholeNumber(double value, const char* unit);
// The number shown for a channel's value under the unit system and sport,
// in the unit ShownUnitOf gives.
double ShownChannelValue(Channel channel, double value, bool useMiles, std::int32_t sport);
std::string FormatClimb(double metres, const DisplayOptions& options);

// Number of decimal digits of a count (1 for 0 to 9); a count outside the
// 32-bit range counts as -2147483648.
std::int32_t DigitCount(double count);

} // namespace drovik
