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

// The channel figures of a row: "%.0f bpm", "%.0f rpm", "%.0f W", and
// climbing as "%.0f m" with kilometres or "%.0f ft" with miles; "-" for a
// figure the row has no value of (NaN). The cadence of a run is counted in
// steps, "%.0f spm", two to each stride the cadence channel counts, as a
// watch shows it.
std::string FormatHeartRate(double beatsPerMinute);
std::string FormatCadence(double revolutionsPerMinute, std::int32_t sport = sportUnknown);
// "%.0f spm" of a rate already in steps per minute.
std::string FormatStepRate(double stepsPerMinute);
// The cadence as shown for the sport: steps per minute for a run, else
// revolutions (or strides) per minute as recorded.
double ShownCadence(double revolutionsPerMinute, std::int32_t sport);
std::string FormatPower(double watts);
std::string FormatClimb(double metres, const DisplayOptions& options);

// Number of decimal digits of a count (1 for 0 to 9); a count outside the
// 32-bit range counts as -2147483648.
std::int32_t DigitCount(double count);

} // namespace drovik
