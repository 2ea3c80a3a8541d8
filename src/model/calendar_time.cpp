#include "model/calendar_time.h"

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

namespace {

constexpr std::time_t lastSecondOfHour = secondsPerHour - 1;
constexpr std::time_t offsetProbeStep = secondsPerHour / 2;
constexpr std::int64_t daysPerEra = 146097;         // 400 Gregorian years
constexpr std::int64_t daysFromEraStartTo1970 = 719468;
// Years (since 1900) worked out here; any other goes to timegm itself.
constexpr std::int32_t firstQuickYear = -1900;
constexpr std::int32_t lastQuickYear = 100000;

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

// Within these ranges timegm's value is linear in the day, hour, minute and
// second, so a day past the month's end runs on into the next month.
bool QuickFields(const CalendarTime& time)
{
    return time.year >= firstQuickYear && time.year <= lastQuickYear && time.month >= 0
        && time.month <= 11 && time.day >= 1 && time.day <= 31 && time.hour >= 0
        && time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0
        && time.second <= 59;
}

std::int64_t DayStart(const CalendarTime& time)
{
    return DaysFromCivil(std::int64_t{time.year} + 1900, time.month + 1, time.day) * secondsPerDay;
}

double SecondsOfDay(std::int64_t dayStart, const CalendarTime& time)
{
    return static_cast<double>(dayStart + time.hour * secondsPerHour
                               + time.minute * secondsPerMinute + time.second);
}

double CallTimegm(const CalendarTime& time)
{
    std::tm copy = ToStdTm(time);
    return static_cast<double>(timegm(&copy));
}

} // namespace

// Counted from March, so that a leap day ends its year.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    if (month <= 2) {
        --year;
    }
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * daysPerEra + dayOfEra - daysFromEraStartTo1970;
}

CivilDate CivilFromDays(std::int64_t days)
{
    days += daysFromEraStartTo1970;
    const std::int64_t era = (days >= 0 ? days : days - (daysPerEra - 1)) / daysPerEra;
    const std::int64_t dayOfEra = days - era * daysPerEra;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / (daysPerEra - 1)) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    date.month = shifted < 10 ? shifted + 3 : shifted - 9;
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

double UniversalTimeValue(const CalendarTime& time)
{
    return QuickFields(time) ? SecondsOfDay(DayStart(time), time) : CallTimegm(time);
}

double TimeValueConverter::ConvertOtherDay(const CalendarTime& time)
{
    if (!QuickFields(time)) {
        return CallTimegm(time);
    }
    year_ = time.year;
    month_ = time.month;
    day_ = time.day;
    dayStart_ = DayStart(time);
    return SecondsOfDay(dayStart_, time);
}

CalendarTime LocalTimeConverter::ConvertOtherHour(std::time_t seconds)
{
    if (zone_.kind() != ZoneRule::Kind::Computer) {
        return ConvertInZone(seconds);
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
            HoldHour(start, result);
        }
    }
    return result;
}

CalendarTime LocalTimeConverter::ConvertInZone(std::time_t seconds)
{
    valid_ = false;
    // A billion years either way, far beyond any recording: within them no
    // sum below overflows and every year fits its field.
    constexpr std::time_t largestInZone = std::time_t{1} << 55;
    if (seconds < -largestInZone || seconds > largestInZone) {
        return CalendarTime{};
    }
    const ZoneSpan span = zone_.SpanAt(seconds);
    const std::int64_t local = std::int64_t{seconds} + span.utcOffset;
    std::int64_t days = local / secondsPerDay;
    if (days * secondsPerDay > local) {
        --days;
    }
    const std::int64_t ofDay = local - days * secondsPerDay;
    const CivilDate date = CivilFromDays(days);
    if (date.year - 1900 > std::numeric_limits<std::int32_t>::max()
        || date.year - 1900 < std::numeric_limits<std::int32_t>::min()) {
        return CalendarTime{};
    }
    constexpr std::int64_t daysPerWeek = 7;
    constexpr std::int64_t weekdayOfDayZero = 4; // 1970-01-01 was a Thursday
    CalendarTime result;
    result.second = static_cast<std::int32_t>(ofDay % secondsPerMinute);
    result.minute = static_cast<std::int32_t>(ofDay % secondsPerHour / secondsPerMinute);
    result.hour = static_cast<std::int32_t>(ofDay / secondsPerHour);
    result.day = static_cast<std::int32_t>(date.day);
    result.month = static_cast<std::int32_t>(date.month - 1);
    result.year = static_cast<std::int32_t>(date.year - 1900);
    result.weekday = static_cast<std::int32_t>(((days + weekdayOfDayZero) % daysPerWeek + daysPerWeek) % daysPerWeek);
    result.yearDay = static_cast<std::int32_t>(days - DaysFromCivil(date.year, 1, 1));
    result.daylightSaving = span.daylightSaving ? 1 : 0;
    result.utcOffset = span.utcOffset;
    // The hour is held when the offset lasts through it.
    const std::time_t start = seconds - static_cast<std::time_t>(ofDay % secondsPerHour);
    if (start >= span.from && start + lastSecondOfHour < span.until) {
        HoldHour(start, result);
    }
    return result;
}

void LocalTimeConverter::HoldHour(std::time_t start, const CalendarTime& local)
{
    valid_ = true;
    start_ = start;
    first_ = local;
    first_.minute = 0;
    first_.second = 0;
}

CalendarTime LocalTimeOfTimeValue(LocalTimeConverter& converter, double timeValue)
{
    // Inside the seconds a 64-bit time_t holds, with room to spare; the
    // comparisons fail for NaN too.
    constexpr double largestSeconds = 9.0e18;
    if (!(timeValue >= -largestSeconds && timeValue <= largestSeconds)) {
        return CalendarTime{};
    }
    return converter.Convert(static_cast<std::time_t>(timeValue));
}

} // namespace drovik
