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

double MakeTimeValue(const CalendarTime& time)
{
    std::tm copy = ToStdTm(time);
    return static_cast<double>(std::mktime(&copy));
}

} // namespace drovik
