#include "presentation/unit_format.h"

#include "analysis/truncate_to_int32.h"
#include "model/text.h"
#include "model/units.h"
#include "presentation/number_text.h"

#include <cmath>
#include <limits>

namespace drovik {

namespace {

constexpr std::int32_t hoursPerHalfDay = 12;

std::string FormatPace(double secondsPerUnit, const char* unit)
{
    // Adding half a second before the truncating split rounds to the nearest
    // second and carries a rounded 60 seconds into the minutes.
    const SplitTime split = SplitSeconds(secondsPerUnit + 0.5);
    const std::int32_t minutes = split.hours * minutesPerHour + split.minutes;
    std::string text;
    AppendInteger(text, minutes);
    text += "' ";
    AppendInteger(text, split.seconds, 2);
    text += '"';
    text += unit;
    return text;
}

} // namespace

std::string FormatWholeNumber(double value, const char* unit)
{
    if (std::isnan(value)) {
        return "-";
    }
    // A value that rounds to 0 from below (a temperature of -0.2) is 0, not
    // printf's "-0".
    return PrintC("%.0f %s", value >= -0.5 && value < 0 ? 0.0 : value, unit);
}

double ShownChannelValue(Channel channel, double value, bool useMiles, std::int32_t sport)
{
    const ShownUnit& unit = ShownUnitOf(channel, useMiles, sport);
    // Worked out only where the unit differs, so that a value shown as kept
    // is the very double.
    return unit.scale == 1 && unit.offset == 0 ? value : value * unit.scale + unit.offset;
}

std::string FormatChannelValue(Channel channel, double value, bool useMiles, std::int32_t sport)
{
    return FormatWholeNumber(ShownChannelValue(channel, value, useMiles, sport), ShownUnitOf(channel, useMiles, sport).unit);
}

std::string FormatClimb(double metres, const DisplayOptions& options)
{
    return options.useMiles ? FormatWholeNumber(metres / metresPerFoot, "ft") : FormatWholeNumber(metres, "m");
}

DisplayOptions DisplayOptionsOf(const WindowState& state)
{
    return {state.useMiles, state.showSpeed, state.decimalPlaces};
}

SplitTime SplitSeconds(double seconds)
{
    std::int32_t n = TruncateToInt32(seconds);
    SplitTime split;
    // The C++ remainder takes the sign of n, so a negative time splits into
    // negative parts; n - remainder is a multiple of 60 and cannot overflow.
    split.seconds = n % secondsPerMinute;
    n = (n - split.seconds) / secondsPerMinute;
    split.minutes = n % minutesPerHour;
    split.hours = (n - split.minutes) / minutesPerHour;
    return split;
}

std::string FormatDuration(double seconds, bool hundredths)
{
    const SplitTime split = SplitSeconds(seconds);
    std::string text;
    AppendInteger(text, split.hours, 2);
    text += ':';
    AppendInteger(text, split.minutes, 2);
    text += ':';
    if (hundredths) {
        const double withFraction = split.seconds + std::fmod(seconds, 1.0);
        AppendFixed(text, withFraction, 2, 5);
    } else {
        AppendInteger(text, split.seconds, 2);
    }
    return text;
}

std::string FormatDistance(double metres, const DisplayOptions& options)
{
    if (options.useMiles) {
        return FixedText(metres / metresPerMile, options.decimalPlaces) + " miles";
    }
    return FixedText(metres / metresPerKilometre, options.decimalPlaces) + " km";
}

std::string FormatSpeedOrPace(double metres, double seconds, const DisplayOptions& options)
{
    const double metresPerUnit = options.useMiles ? metresPerMile : metresPerKilometre;
    if (options.showSpeed) {
        if (seconds <= 0) {
            metres = 0;
            seconds = 1;
        }
        const double speed = (metres * secondsPerHour) / (seconds * metresPerUnit);
        return FixedText(speed, options.decimalPlaces) + (options.useMiles ? " mph" : " kph");
    }
    // No distance has no pace: a time per unit of nothing would be infinite,
    // and 0' 00" would claim the very opposite.
    if (metres <= 0) {
        return options.useMiles ? "--' --\" mile" : "--' --\" km";
    }
    return FormatPace((seconds * metresPerUnit) / metres, options.useMiles ? " mile" : " km");
}

std::string FormatTimeOfDay(const CalendarTime& time)
{
    // Midnight's hour is 12 am and noon's is 12 pm.
    const bool afternoon = time.hour >= hoursPerHalfDay;
    std::int32_t hour = afternoon ? time.hour - hoursPerHalfDay : time.hour;
    if (hour == 0) {
        hour = hoursPerHalfDay;
    }
    std::string text;
    AppendInteger(text, hour, 2, ' ');
    text += ':';
    AppendInteger(text, time.minute, 2);
    text += ':';
    AppendInteger(text, time.second, 2);
    text += afternoon ? " pm" : " am";
    return text;
}

std::string FormatThreshold(double kilometresPerHour, const DisplayOptions& options)
{
    if (options.showSpeed) {
        const double shown = options.useMiles ? kilometresPerHour / kilometresPerMile
                                              : kilometresPerHour;
        return PrintC("%.*f", options.decimalPlaces, shown);
    }
    // A threshold of 0 lets no leg count as stopped; as a pace it has no finite value.
    if (kilometresPerHour <= 0) {
        return "Stationary";
    }
    const double secondsPerUnit = options.useMiles
                                      ? secondsPerHour / kilometresPerHour * kilometresPerMile
                                      : secondsPerHour / kilometresPerHour;
    return FormatPace(secondsPerUnit, "");
}

std::string ThresholdLabel(const DisplayOptions& options)
{
    if (options.useMiles) {
        return options.showSpeed ? "Moving threshold (mph)" : "Moving threshold (mile pace)";
    }
    return options.showSpeed ? "Moving threshold (kph)" : "Moving threshold (km pace)";
}

std::int32_t DigitCount(double count)
{
    std::int32_t n = TruncateToInt32(count);
    std::int32_t digits = 1;
    while (n > 9) {
        n /= 10;
        ++digits;
    }
    return digits;
}

} // namespace drovik
