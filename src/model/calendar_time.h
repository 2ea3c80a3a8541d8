#pragma once

// Times of day as the points keep them, and the conversions between instants
// and calendar fields that every reader runs once per point.

#include "model/units.h"

#include <cstdint>
#include <ctime>

namespace drovik {

// A broken-down calendar time with the fields of the C library's tm, as nine
// 32-bit integers. Points and laps keep their time as the machine's local
// time (localtime_r of the instant), whatever the file wrote it in.
struct CalendarTime {
    std::int32_t second = 0;
    std::int32_t minute = 0;
    std::int32_t hour = 0;       // 0 to 23
    std::int32_t day = 0;        // day of the month, 1 to 31
    std::int32_t month = 0;      // 0 to 11
    std::int32_t year = 0;       // years since 1900
    std::int32_t weekday = 0;
    std::int32_t yearDay = 0;
    std::int32_t daylightSaving = 0;

    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

std::tm ToStdTm(const CalendarTime& time);
CalendarTime FromStdTm(const std::tm& time);

// Seconds since 1970-01-01 00:00:00 UTC of a calendar time read as universal
// time, exactly what the C library's timegm gives for a copy of it (fields
// beyond their ranges run on into the next ones: 29 February of a common
// year is 1 March). Worked out by arithmetic for the fields a time text can
// hold, so it costs no zone lookup and may run on any thread.
double UniversalTimeValue(const CalendarTime& time);

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, month 1
// to 12 (a day past the month's end runs on into the next month).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);

// A date of the proleptic Gregorian calendar.
struct CivilDate {
    std::int64_t year = 0;
    std::int64_t month = 0; // 1 to 12
    std::int64_t day = 0;   // 1 to 31
};

// The date `days` after 1970-01-01: the inverse of DaysFromCivil.
CivilDate CivilFromDays(std::int64_t days);

// UniversalTimeValue for the points of one read, which come a day at a time:
// the day's first second is worked out once, and each time of the day adds
// its hours, minutes and seconds to it.
class TimeValueConverter {
public:
    double Convert(const CalendarTime& time)
    {
        if (time.day == day_ && time.month == month_ && time.year == year_ && time.hour >= 0
            && time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0
            && time.second <= 59) {
            return static_cast<double>(dayStart_ + time.hour * secondsPerHour
                                       + time.minute * secondsPerMinute + time.second);
        }
        return ConvertOtherDay(time);
    }

private:
    double ConvertOtherDay(const CalendarTime& time);

    std::int32_t year_ = 0;
    std::int32_t month_ = -1;   // no day held
    std::int32_t day_ = 0;
    std::int64_t dayStart_ = 0; // the held day's first second
};

// localtime_r for the times of one read (FIT times, and the universal times
// of GPX and TCX points), with one localtime_r call per hour of them where
// the zone's offset stays the same through the hour. A pure function of the
// instant: one converter per thread, on any thread.
class LocalTimeConverter {
public:
    CalendarTime Convert(std::time_t seconds)
    {
        if (valid_ && seconds >= start_ && seconds - start_ < secondsPerHour) {
            const std::time_t into = seconds - start_;
            CalendarTime result = first_;
            result.minute = static_cast<std::int32_t>(into / secondsPerMinute);
            result.second = static_cast<std::int32_t>(into % secondsPerMinute);
            return result;
        }
        return ConvertOtherHour(seconds);
    }

private:
    CalendarTime ConvertOtherHour(std::time_t seconds);

    bool valid_ = false;
    std::time_t start_ = 0;      // first second of the local hour held
    CalendarTime first_;         // its local time, minute and second 0
};

// The local time readers keep for a time value: the converter's local time
// of its whole second. A value that is no instant (NaN, or beyond the
// range of the system's seconds) has the zero calendar time.
CalendarTime LocalTimeOfTimeValue(LocalTimeConverter& converter, double timeValue);

} // namespace drovik
