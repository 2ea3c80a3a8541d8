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

// MakeTimeValue for the points of one read, in the order they come, with the
// same values but about one mktime call per hour of them instead of one per
// point: mktime consults the time zone on every call. An hour of local time
// whose seconds map one to one onto an hour of the clock, far from any change
// of the zone's offset, gets its values by adding the minutes and seconds to
// its first second; any other hour is left to mktime point by point. Make a
// new one when the time zone may have changed.
class TimeValueConverter {
public:
    double Convert(const CalendarTime& time);

private:
    struct Hour {
        std::int32_t year = 0;
        std::int32_t month = 0;
        std::int32_t day = 0;
        std::int32_t hour = 0;
        std::int32_t daylightSaving = 0;
        bool linear = false;     // values are `first` plus minutes and seconds
        std::time_t first = 0;   // mktime of the hour's first second
        bool used = false;
    };

    const Hour& Lookup(const CalendarTime& time);
    double CallMakeTime(const CalendarTime& time);

    static constexpr int hourCount = 4;
    Hour hours_[hourCount];
    int nextHour_ = 0;
    // mktime remembers the offset of its last result and starts its next
    // search there, which decides between the two readings of a local time
    // that occurs twice. Before it is called for a point, it is shown the
    // previous point again whenever other calls came in between.
    CalendarTime previous_;
    bool havePrevious_ = false;
    bool makeTimeSawPrevious_ = false;
};

// localtime for the FIT times of one read, with one localtime call per hour
// of them where the zone's offset stays the same through the hour.
class LocalTimeConverter {
public:
    CalendarTime Convert(std::time_t seconds);

private:
    bool valid_ = false;
    std::time_t start_ = 0;      // first second of the local hour held
    CalendarTime first_;         // its local time, minute and second 0
};

} // namespace drovik
