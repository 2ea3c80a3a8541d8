#include "model/calendar_time.h"

#include <initializer_list>

namespace drovik {

std::tm ToStdTm(const CalendarTime& time)
{
    std::tm result{};
    result.tm_sec = time.second;
    result.tm_min = time.minute;
    result.tm_hour = time.hour;
    result.tm_mday = time.day;
    result.tm_mon = time.month;
    result.tm_year = time.year;
    result.tm_wday = time.weekday;
    result.tm_yday = time.yearDay;
    result.tm_isdst = time.daylightSaving;
    return result;
}

CalendarTime FromStdTm(const std::tm& time)
{
    CalendarTime result;
    result.second = time.tm_sec;
    result.minute = time.tm_min;
    result.hour = time.tm_hour;
    result.day = time.tm_mday;
    result.month = time.tm_mon;
    result.year = time.tm_year;
    result.weekday = time.tm_wday;
    result.yearDay = time.tm_yday;
    result.daylightSaving = time.tm_isdst;
    return result;
}

double MakeTimeValue(const CalendarTime& time)
{
    std::tm copy = ToStdTm(time);
    return static_cast<double>(std::mktime(&copy));
}


namespace {

constexpr std::time_t secondsPerMinute = 60;
constexpr std::time_t secondsPerHour = 3600;
constexpr std::time_t lastSecondOfHour = secondsPerHour - 1;
// Two readings of one local time lie at most the widest gap between two
// offsets apart (UTC-12 to UTC+14); with no change of offset that far around
// an hour, its local times have one reading only.
constexpr std::time_t uniqueReadingMargin = 27 * secondsPerHour;
constexpr std::time_t offsetProbeStep = secondsPerHour / 2;
// mktime's search for a time with the asked daylight-saving flag: probes a
// week apart in both directions, up to half the longest period of one flag.
constexpr std::time_t makeTimeProbeStride = 601200;
constexpr std::time_t makeTimeProbeBound = 457243200 / 2 + makeTimeProbeStride;

bool FlagsDiffer(int asked, int found)
{
    return (asked == 0) != (found == 0) && asked >= 0 && found >= 0;
}

std::tm HourStart(const CalendarTime& time, std::int32_t minute, std::int32_t second)
{
    CalendarTime copy = time;
    copy.minute = minute;
    copy.second = second;
    return ToStdTm(copy);
}

// True when localtime gives every instant from `from` to `to` the same
// offset and flag, looked at every half hour and at both ends.
bool SameOffsetThroughout(std::time_t from, std::time_t to, long offset, int flag)
{
    for (std::time_t t = from;; t += offsetProbeStep) {
        if (t > to) {
            t = to;
        }
        std::tm local{};
        if (localtime_r(&t, &local) == nullptr || local.tm_gmtoff != offset
            || (local.tm_isdst > 0) != (flag > 0)) {
            return false;
        }
        if (t == to) {
            return true;
        }
    }
}

// The hour's values are its first second's plus the minutes and seconds when
// mktime reads every second of the hour the same way: t1 is its last second.
bool IsLinearHour(const CalendarTime& time, std::time_t t0, std::time_t t1)
{
    if (t0 == static_cast<std::time_t>(-1) || t1 != t0 + lastSecondOfHour) {
        return false;
    }
    std::tm local{};
    if (localtime_r(&t0, &local) == nullptr) {
        return false;
    }
    const long offset = local.tm_gmtoff;
    const int flag = local.tm_isdst;
    if (!SameOffsetThroughout(t0 - uniqueReadingMargin, t1 + uniqueReadingMargin, offset, flag)) {
        return false;
    }
    if (!FlagsDiffer(time.daylightSaving, flag)) {
        return true;
    }
    // Asked for the other flag, mktime takes the offset of the nearest probe
    // that has it. Every second of the hour must reach the same probe.
    std::tm asUniversal = HourStart(time, 0, 0);
    const std::time_t solved = timegm(&asUniversal) - offset;
    for (std::time_t delta = makeTimeProbeStride; delta < makeTimeProbeBound;
         delta += makeTimeProbeStride) {
        for (const std::time_t direction : {-1, 1}) {
            const std::time_t a = solved + direction * delta;
            const std::time_t b = a + lastSecondOfHour;
            std::tm atA{};
            std::tm atB{};
            if (localtime_r(&a, &atA) == nullptr || localtime_r(&b, &atB) == nullptr) {
                return false;
            }
            const bool foundA = !FlagsDiffer(time.daylightSaving, atA.tm_isdst);
            const bool foundB = !FlagsDiffer(time.daylightSaving, atB.tm_isdst);
            if (foundA != foundB) {
                return false;
            }
            if (foundA) {
                return atA.tm_gmtoff == atB.tm_gmtoff;
            }
        }
    }
    return true;
}

} // namespace

double TimeValueConverter::CallMakeTime(const CalendarTime& time)
{
    if (havePrevious_ && !makeTimeSawPrevious_) {
        std::tm previous = ToStdTm(previous_);
        std::mktime(&previous);
    }
    std::tm copy = ToStdTm(time);
    const double value = static_cast<double>(std::mktime(&copy));
    previous_ = time;
    havePrevious_ = true;
    makeTimeSawPrevious_ = true;
    return value;
}

const TimeValueConverter::Hour& TimeValueConverter::Lookup(const CalendarTime& time)
{
    for (const Hour& hour : hours_) {
        if (hour.used && hour.hour == time.hour && hour.day == time.day
            && hour.month == time.month && hour.year == time.year
            && hour.daylightSaving == time.daylightSaving) {
            return hour;
        }
    }
    Hour& entry = hours_[nextHour_];
    nextHour_ = (nextHour_ + 1) % hourCount;
    entry.used = true;
    entry.year = time.year;
    entry.month = time.month;
    entry.day = time.day;
    entry.hour = time.hour;
    entry.daylightSaving = time.daylightSaving;
    std::tm first = HourStart(time, 0, 0);
    std::tm last = HourStart(time, 59, 59);
    entry.first = std::mktime(&first);
    const std::time_t lastValue = std::mktime(&last);
    makeTimeSawPrevious_ = false;
    entry.linear = IsLinearHour(time, entry.first, lastValue);
    return entry;
}

double TimeValueConverter::Convert(const CalendarTime& time)
{
    if (time.minute >= 0 && time.minute <= 59 && time.second >= 0 && time.second <= 59) {
        const Hour& hour = Lookup(time);
        if (hour.linear) {
            previous_ = time;
            havePrevious_ = true;
            makeTimeSawPrevious_ = false;
            return static_cast<double>(hour.first + time.minute * secondsPerMinute + time.second);
        }
    }
    return CallMakeTime(time);
}

CalendarTime LocalTimeConverter::Convert(std::time_t seconds)
{
    if (valid_ && seconds >= start_ && seconds - start_ < secondsPerHour) {
        const std::time_t into = seconds - start_;
        CalendarTime result = first_;
        result.minute = static_cast<std::int32_t>(into / secondsPerMinute);
        result.second = static_cast<std::int32_t>(into % secondsPerMinute);
        return result;
    }
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        valid_ = false;
        return CalendarTime{};
    }
    const CalendarTime result = FromStdTm(local);
    // The hour is held when its last second has the same offset, flag and
    // hour, and the offset holds at every ten minutes in between.
    valid_ = false;
    if (local.tm_sec >= 0 && local.tm_sec <= 59 && local.tm_min >= 0 && local.tm_min <= 59) {
        const std::time_t start = seconds - local.tm_min * secondsPerMinute - local.tm_sec;
        const std::time_t end = start + lastSecondOfHour;
        std::tm atEnd{};
        if (localtime_r(&end, &atEnd) != nullptr && atEnd.tm_min == 59 && atEnd.tm_sec == 59
            && atEnd.tm_hour == local.tm_hour && atEnd.tm_mday == local.tm_mday
            && SameOffsetThroughout(start, end, local.tm_gmtoff, local.tm_isdst)) {
            valid_ = true;
            start_ = start;
            first_ = result;
            first_.minute = 0;
            first_.second = 0;
        }
    }
    return result;
}

} // namespace drovik
