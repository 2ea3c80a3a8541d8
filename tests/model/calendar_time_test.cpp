#include "model/calendar_time.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace drovik {
namespace {

using test::ZoneInstalled;
using test::ZoneSetting;


// The calendar fields of `seconds` after `start` (all fields as written in
// a file: universal time, no zone applied), with the given flag.
CalendarTime Fields(std::time_t seconds, int daylightSaving)
{
    std::tm universal{};
    gmtime_r(&seconds, &universal);
    CalendarTime time = FromStdTm(universal);
    time.weekday = 0;
    time.yearDay = 0;
    time.daylightSaving = daylightSaving;
    return time;
}

// mktime's values for the times in order, after the same call that starts
// the converter's run, so that both begin from the same remembered offset.
std::vector<double> MakeTimeValues(const std::vector<CalendarTime>& times)
{
    std::tm start = ToStdTm(Fields(946728000, 0));
    std::mktime(&start);
    std::vector<double> values;
    for (const CalendarTime& time : times) {
        values.push_back(MakeTimeValue(time));
    }
    return values;
}

std::vector<double> ConvertedValues(const std::vector<CalendarTime>& times)
{
    std::tm start = ToStdTm(Fields(946728000, 0));
    std::mktime(&start);
    TimeValueConverter converter;
    std::vector<double> values;
    for (const CalendarTime& time : times) {
        values.push_back(converter.Convert(time));
    }
    return values;
}

void ExpectSameValues(const std::vector<CalendarTime>& times)
{
    const std::vector<double> expected = MakeTimeValues(times);
    const std::vector<double> converted = ConvertedValues(times);
    ASSERT_EQ(expected.size(), converted.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (expected[i] != converted[i]) {
            const CalendarTime& t = times[i];
            ADD_FAILURE() << "point " << i << ": " << 1900 + t.year << "-" << t.month + 1 << "-"
                          << t.day << " " << t.hour << ":" << t.minute << ":" << t.second
                          << " flag " << t.daylightSaving << ": mktime " << expected[i]
                          << ", converter " << converted[i];
            return;
        }
    }
}

struct Window {
    const char* zone;
    std::time_t from;   // the first point's fields are those of this universal time
    std::time_t seconds;
    std::time_t step;
};

// Fields of local times around changes of offset, second by second over the
// change and every 13 seconds for hours around it: daylight saving both
// ways, half-hour saving, Moscow's move to a standard UTC+4 (27 March 2011)
// and back to UTC+3 (26 October 2014), Samoa skipping 30 December 2011, and
// zones without a change.
constexpr std::time_t hour = 3600;
const Window windows[] = {
    {"Europe/London", 1332637200 - hour, 2 * hour, 1},        // 2012-03-25 01:00
    {"Europe/London", 1351386000 - hour, 2 * hour, 1},        // 2012-10-28 01:00
    {"America/New_York", 1331431200 - hour, 2 * hour, 1},     // 2012-03-11 02:00
    {"America/New_York", 1351990800 - hour, 2 * hour, 1},     // 2012-11-04 01:00
    {"Australia/Lord_Howe", 1333245600 - hour, 2 * hour, 1},  // 2012-04-01 02:00
    {"Europe/Moscow", 1301191200 - hour, 2 * hour, 1},        // 2011-03-27 02:00
    {"Europe/Moscow", 1301191200 - 12 * hour, 24 * hour, 13},
    {"Europe/Moscow", 1414285200 - hour, 2 * hour, 1},        // 2014-10-26 01:00
    {"Europe/Moscow", 1414285200 - 12 * hour, 24 * hour, 13},
    {"Pacific/Apia", 1325203200 - hour, 2 * hour, 1},         // 2011-12-30 00:00
    {"Pacific/Apia", 1325289600 - hour, 2 * hour, 1},         // 2011-12-31 00:00
    {"Pacific/Apia", 1325203200 - 24 * hour, 72 * hour, 13},
    {"Asia/Kolkata", 1333411200, 2 * hour, 1},
    {"UTC", 1333411200, 2 * hour, 1},
};

TEST(TimeValueConverter, GivesMakeTimeValuesSecondBySecondAroundOffsetChanges)
{
    bool anyZone = false;
    for (const Window& window : windows) {
        if (!ZoneInstalled(window.zone)) {
            continue;
        }
        anyZone = true;
        for (const int flag : {0, 1}) {
            SCOPED_TRACE(std::string(window.zone) + " from " + std::to_string(window.from)
                         + " flag " + std::to_string(flag));
            const ZoneSetting zone(window.zone);
            std::vector<CalendarTime> times;
            for (std::time_t s = 0; s < window.seconds; s += window.step) {
                times.push_back(Fields(window.from + s, flag));
            }
            ExpectSameValues(times);
        }
    }
    if (!anyZone) {
        GTEST_SKIP() << "no time zone files in /usr/share/zoneinfo";
    }
}

TEST(TimeValueConverter, GivesMakeTimeValuesForScatteredAndOddTimes)
{
    const char* const zones[] = {"Europe/Moscow", "Pacific/Apia", "America/St_Johns",
                                 "Europe/Berlin", "Australia/Lord_Howe", "UTC"};
    std::mt19937_64 random(20111230);
    bool anyZone = false;
    for (const char* name : zones) {
        if (!ZoneInstalled(name)) {
            continue;
        }
        anyZone = true;
        SCOPED_TRACE(name);
        const ZoneSetting zone(name);
        std::vector<CalendarTime> times;
        for (int i = 0; i < 800; ++i) {
            CalendarTime time;
            // Runs of a few points in one hour, then a jump anywhere in 1900
            // to 3000, with days past the month's end and both flags.
            time.year = static_cast<std::int32_t>(random() % 1101);
            if (random() % 2 == 0) {
                time.year = static_cast<std::int32_t>(105 + random() % 20); // 2005 to 2024
            }
            time.month = static_cast<std::int32_t>(random() % 12);
            time.day = static_cast<std::int32_t>(1 + random() % 31);
            time.hour = static_cast<std::int32_t>(random() % 24);
            time.daylightSaving = static_cast<std::int32_t>(random() % 2);
            const int run = static_cast<int>(1 + random() % 5);
            for (int k = 0; k < run; ++k) {
                time.minute = static_cast<std::int32_t>(random() % 60);
                time.second = static_cast<std::int32_t>(random() % 60);
                times.push_back(time);
            }
        }
        // Fields out of their ranges go to mktime as they stand.
        CalendarTime odd = times.front();
        odd.second = 60;
        times.push_back(odd);
        odd.second = -1;
        times.push_back(odd);
        odd.second = 0;
        odd.minute = 75;
        times.push_back(odd);
        odd.daylightSaving = -1;
        times.push_back(odd);
        ExpectSameValues(times);
    }
    if (!anyZone) {
        GTEST_SKIP() << "no time zone files in /usr/share/zoneinfo";
    }
}

TEST(TimeValueConverter, GivesMakeTimeValuesWhenAnHourThatOccursTwiceIsComeBackTo)
{
    // Which of the two readings of such an hour mktime gives depends on the
    // call before; a file whose points come back to it must still get them.
    struct Case {
        const char* zone;
        std::time_t twiceHour; // fields of the hour that occurs twice
    };
    const Case cases[] = {
        {"Europe/Moscow", 1414285200}, // 2014-10-26 01:00, at UTC+4 and at UTC+3
        {"Europe/London", 1351386000}, // 2012-10-28 01:00
        {"America/New_York", 1351990800},
    };
    bool anyZone = false;
    for (const Case& c : cases) {
        if (!ZoneInstalled(c.zone)) {
            continue;
        }
        anyZone = true;
        for (const int flag : {0, 1}) {
            SCOPED_TRACE(std::string(c.zone) + " flag " + std::to_string(flag));
            const ZoneSetting zone(c.zone);
            std::vector<CalendarTime> times;
            for (const std::time_t offset : {-1800, 600, 7200, 1200, 1800, -7200, 2400, 3000}) {
                times.push_back(Fields(c.twiceHour + offset, flag));
            }
            ExpectSameValues(times);
        }
    }
    if (!anyZone) {
        GTEST_SKIP() << "no time zone files in /usr/share/zoneinfo";
    }
}

TEST(LocalTimeConverter, GivesLocaltimeSecondBySecondAroundOffsetChanges)
{
    bool anyZone = false;
    for (const Window& window : windows) {
        if (!ZoneInstalled(window.zone)) {
            continue;
        }
        anyZone = true;
        SCOPED_TRACE(window.zone);
        const ZoneSetting zone(window.zone);
        LocalTimeConverter converter;
        for (std::time_t s = 0; s < window.seconds; s += window.step) {
            const std::time_t seconds = window.from + s;
            std::tm local{};
            ASSERT_NE(localtime_r(&seconds, &local), nullptr);
            const CalendarTime converted = converter.Convert(seconds);
            if (!(converted == FromStdTm(local))) {
                ADD_FAILURE() << "time " << seconds << ": hour " << converted.hour << ":"
                              << converted.minute << ":" << converted.second << ", localtime "
                              << local.tm_hour << ":" << local.tm_min << ":" << local.tm_sec;
                break;
            }
        }
    }
    if (!anyZone) {
        GTEST_SKIP() << "no time zone files in /usr/share/zoneinfo";
    }
}

} // namespace
} // namespace drovik
