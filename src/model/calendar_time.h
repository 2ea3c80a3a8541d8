#pragma once

// Times of day as the points keep them, and the conversions between instants
// and calendar fields that every reader runs once per point.

#include "model/time_zone.h"
#include "model/units.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <utility>

namespace drovik {

// What CalendarTime::utcOffset holds for a local time of the computer's own
// zone, and for fields that are no local time (a time text's universal
// fields): the offset is the C library's to find for them.
inline constexpr std::int32_t computerZoneOffset = std::numeric_limits<std::int32_t>::min();

// A broken-down calendar time with the fields of the C library's tm, as nine
// 32-bit integers, and the offset it was worked out at. Starts and finishes
// are kept as the local time of the zone their activity is shown in
// (Activity::shownZone), the computer's unless chosen otherwise, whatever
// the file wrote them in.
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
    // Seconds east of universal time of the fields, for a time worked out in
    // a fixed or named zone (ZoneRule); computerZoneOffset otherwise.
    std::int32_t utcOffset = computerZoneOffset;

    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

// The nine fields of tm; a time from FromStdTm is one of the computer's zone.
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

// The local times of instants in one zone: for the computer's zone
// localtime_r, with one call per hour of the instants where the zone's
// offset stays the same through the hour (the times of one read: FIT times,
// and the universal times of GPX and TCX points); for a fixed or named zone
// the same fields worked out from the zone's offset, looked up once per
// hour too. A pure function of the instant: one converter per thread, on any
// thread.
class LocalTimeConverter {
public:
    LocalTimeConverter() = default; // the computer's zone
    explicit LocalTimeConverter(ZoneRule zone) : zone_(std::move(zone)) {}

    const ZoneRule& zone() const { return zone_; }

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
    CalendarTime ConvertInZone(std::time_t seconds);
    // Holds the local hour from `start`, whose second `local` is in it.
    void HoldHour(std::time_t start, const CalendarTime& local);

    ZoneRule zone_;
    bool valid_ = false;
    std::time_t start_ = 0;      // first second of the local hour held
    CalendarTime first_;         // its local time, minute and second 0
};

// The local time of a time value: the converter's local time of its whole
// second. A value that is no instant (NaN, or beyond the
// range of the system's seconds) has the zero calendar time.
CalendarTime LocalTimeOfTimeValue(LocalTimeConverter& converter, double timeValue);

} // namespace drovik
