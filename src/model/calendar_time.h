#pragma once

#include <cstdint>
#include <ctime>

namespace drovik {

// A broken-down calendar time with the fields of the C library's tm, as nine
// 32-bit integers. Points keep the time of day exactly as their file wrote it
// (normally universal time); no zone conversion is ever applied to it.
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

// Seconds of a calendar time as the C library's mktime gives them for a copy
// of it (the time counts as local time with the record's own daylight-saving
// flag). Only differences and comparisons of these values are ever used.
double MakeTimeValue(const CalendarTime& time);

} // namespace drovik
