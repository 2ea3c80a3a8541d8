/*
 * Fixed inputs pin down the exact strings that the formatting functions give for durations,
 * distances, speeds, paces, times of day and thresholds, along with the two numeric helpers for
 * splitting seconds and counting digits. Distances go in as metres, times as seconds and
 * thresholds as kph, and the display options choose the unit, speed or pace, and the decimals.
 * Many cases sit on edges: zero or negative divisors, rounding that carries, noon and midnight,
 * and values that no int can hold.
 */
#include "presentation/unit_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace drovik {
namespace {

// In order: miles instead of kilometres, speed instead of pace, and the number of decimals, which
// paces ignore.
constexpr DisplayOptions kmSpeed{false, true, 2};
constexpr DisplayOptions kmPace{false, false, 2};
constexpr DisplayOptions milesSpeed{true, true, 2};
constexpr DisplayOptions milesPace{true, false, 2};

// Sets the clock fields alone and leaves the date at its defaults, which suffices for
// FormatTimeOfDay.
CalendarTime At(int hour, int minute, int second)
{
    CalendarTime time;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

TEST(UnitFormat, WritesEveryFigureAsTheTableShowsIt)
{
    // `text` already holds the formatter's result, computed while the table below is initialised;
    // the loop merely compares.
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    };
    // Paces are rounded to whole seconds before they are split: 359.5 s over 1 km becomes 360 and
    // reads 6' 00", never 5' 60". Durations without hundredths are cut instead, so 3725.9 ends in
    // 05. A threshold of 8 kph is 60 / 8 = 7.5 minutes per km, or 7' 30", and times 1.609344 it is
    // 12' 04" per mile. Zero has no pace and reads "Stationary", though as a speed it is plain
    // 0.00.
    const Case cases[] = {
        {"duration with hundredths", FormatDuration(3725.5, true), "01:02:05.50"},
        {"duration truncated", FormatDuration(3725.9, false), "01:02:05"},
        {"hours past a day", FormatDuration(90000, false), "25:00:00"},
        {"negative time", FormatDuration(-5.3, false), "00:00:-5"},
        {"negative time with hundredths", FormatDuration(-5.3, true), "00:00:-5.30"},
        {"NaN time", FormatDuration(std::nan(""), false), "-596523:-14:-8"},
        {"distance in km", FormatDistance(10000, kmSpeed), "10.00 km"},
        {"distance in miles", FormatDistance(10000, milesPace), "6.21 miles"},
        {"distance with no decimals", FormatDistance(1609.344, DisplayOptions{false, false, 0}),
         "2 km"},
        {"distance with six decimals", FormatDistance(1234.5678, DisplayOptions{false, false, 6}),
         "1.234568 km"},
        {"speed in kph", FormatSpeedOrPace(10000, 3600, kmSpeed), "10.00 kph"},
        {"speed in mph", FormatSpeedOrPace(1609.344, 360, milesSpeed), "10.00 mph"},
        {"speed with zero time", FormatSpeedOrPace(500, 0, kmSpeed), "0.00 kph"},
        {"speed with negative time", FormatSpeedOrPace(500, -3, milesSpeed), "0.00 mph"},
        {"pace with zero distance", FormatSpeedOrPace(0, 100, kmPace), "--' --\" km"},
        {"pace with no distance per mile", FormatSpeedOrPace(-5, 100, milesPace), "--' --\" mile"},
        {"pace rounded down", FormatSpeedOrPace(1000, 359.4, kmPace), "5' 59\" km"},
        {"pace rounded up and carried", FormatSpeedOrPace(1000, 359.5, kmPace), "6' 00\" km"},
        {"pace slower than an hour", FormatSpeedOrPace(1000, 3720, kmPace), "62' 00\" km"},
        {"pace per mile", FormatSpeedOrPace(1609.344, 480, milesPace), "8' 00\" mile"},
        {"pace ignores decimals", FormatSpeedOrPace(2000, 600, DisplayOptions{false, false, 6}),
         "5' 00\" km"},
        {"ten past midnight", FormatTimeOfDay(At(0, 10, 0)), "12:10:00 am"},
        {"early morning", FormatTimeOfDay(At(0, 5, 9)), "12:05:09 am"},
        {"one in the morning", FormatTimeOfDay(At(1, 0, 0)), " 1:00:00 am"},
        {"before noon", FormatTimeOfDay(At(11, 59, 59)), "11:59:59 am"},
        {"noon", FormatTimeOfDay(At(12, 0, 0)), "12:00:00 pm"},
        {"half past noon", FormatTimeOfDay(At(12, 30, 0)), "12:30:00 pm"},
        {"one in the afternoon", FormatTimeOfDay(At(13, 0, 0)), " 1:00:00 pm"},
        {"last second", FormatTimeOfDay(At(23, 59, 59)), "11:59:59 pm"},
        {"threshold kph", FormatThreshold(8, kmSpeed), "8.00"},
        {"threshold mph", FormatThreshold(16.09344, milesSpeed), "10.00"},
        {"threshold km pace", FormatThreshold(8, kmPace), "7' 30\""},
        {"threshold mile pace", FormatThreshold(8, milesPace), "12' 04\""},
        {"threshold 0 as a pace", FormatThreshold(0, kmPace), "Stationary"},
        {"threshold 0 as a mile pace", FormatThreshold(0, milesPace), "Stationary"},
        {"threshold 0 as a speed", FormatThreshold(0, kmSpeed), "0.00"},
        {"threshold with no decimals", FormatThreshold(1.609344, DisplayOptions{true, true, 0}),
         "1"},
        {"label kph", ThresholdLabel(kmSpeed), "Moving threshold (kph)"},
        {"label km pace", ThresholdLabel(kmPace), "Moving threshold (km pace)"},
        {"label mph", ThresholdLabel(milesSpeed), "Moving threshold (mph)"},
        {"label mile pace", ThresholdLabel(milesPace), "Moving threshold (mile pace)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text, c.expected);
    }
}

// Each part carries the sign, so -3725.99 gives -1, -2 and -5, with the fraction dropped toward
// zero and not down to -6.
TEST(UnitFormat, SplitsSecondsTowardZeroAndGuardsTheIntRange)
{
    struct Case {
        double seconds;
        int hours;
        int minutes;
        int secs;
    };
    // 2147483647 is the largest int and splits normally: 596523 hours leave 847 seconds, or 14
    // minutes and 7 seconds. One more, and likewise infinity, NaN or a huge negative value, gives
    // the split of the smallest int, -2147483648, whose remainder is -848.
    const Case cases[] = {
        {3725.99, 1, 2, 5},
        {-3725.99, -1, -2, -5},
        {90000, 25, 0, 0},
        {2147483647.0, 596523, 14, 7},
        {2147483648.0, -596523, -14, -8},
        {-1e300, -596523, -14, -8},
        {std::numeric_limits<double>::infinity(), -596523, -14, -8},
        {std::nan(""), -596523, -14, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const SplitTime split = SplitSeconds(c.seconds);
        EXPECT_EQ(split.hours, c.hours);
        EXPECT_EQ(split.minutes, c.minutes);
        EXPECT_EQ(split.seconds, c.secs);
    }
}

TEST(UnitFormat, CountsDigits)
{
    struct Case {
        double count;
        int digits;
    };
    // Zero still takes one digit, and the count rises exactly at each power of ten. NaN and 1e12
    // lie outside the int range and count as 1, although 1e12 has 13 digits written out.
    const Case cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {1000000, 7},
                          {std::nan(""), 1}, {1e12, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(DigitCount(c.count), c.digits);
    }
}

} // namespace
} // namespace drovik
