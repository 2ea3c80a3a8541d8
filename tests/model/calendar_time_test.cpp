#include "model/calendar_time.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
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

// What the C library's timegm gives for a copy of the fields.
double Timegm(const CalendarTime& time)
{
    std::tm copy = ToStdTm(time);
    return static_cast<double>(timegm(&copy));
}

void ExpectTimegm(const CalendarTime& time)
{
    EXPECT_EQ(UniversalTimeValue(time), Timegm(time))
        << 1900 + time.year << "-" << time.month + 1 << "-" << time.day << " " << time.hour
        << ":" << time.minute << ":" << time.second << " flag " << time.daylightSaving;
}

TEST(UniversalTimeValue, GivesTheInstantOfUniversalFields)
{
    struct Case {
        CalendarTime time;
        double value;
    };
    const Case cases[] = {
        {test::CalendarAt(1970, 1, 1, 0, 0, 0), 0},
        {test::CalendarAt(1969, 12, 31, 23, 59, 59), -1},
        {test::CalendarAt(1900, 1, 1, 0, 0, 0), -2208988800.0},
        {test::CalendarAt(2012, 4, 3, 10, 5, 9), 1333447509},
        {test::CalendarAt(2000, 2, 29, 12, 0, 0), 951825600},
        // A 29 February of a common year runs on to 1 March, as timegm has it.
        {test::CalendarAt(2011, 2, 29, 12, 0, 0), 1298980800},
        {test::CalendarAt(2011, 3, 1, 12, 0, 0), 1298980800},
        {test::CalendarAt(1900, 2, 29, 0, 0, 0), -2203891200.0},
        // 31 April is 1 May.
        {test::CalendarAt(2012, 4, 31, 8, 0, 0), 1335859200},
        {test::CalendarAt(3000, 12, 31, 23, 59, 59), 32535215999.0},
    };
    for (const Case& c : cases) {
        ExpectTimegm(c.time);
        EXPECT_EQ(UniversalTimeValue(c.time), c.value);
    }
}

TEST(UniversalTimeValue, GivesTimegmForEveryWeekOfTheYearsATimeTextHoldsAndOddFields)
{
    // 1900 to 3000, a time in each week's worth of every year, with days
    // past the month's end.
    std::mt19937_64 random(20111230);
    for (std::int32_t year = 0; year <= 1100; ++year) {
        for (int week = 0; week < 52; ++week) {
            CalendarTime time;
            time.year = year;
            time.month = static_cast<std::int32_t>(week * 12 / 52);
            time.day = static_cast<std::int32_t>(1 + random() % 31);
            time.hour = static_cast<std::int32_t>(random() % 24);
            time.minute = static_cast<std::int32_t>(random() % 60);
            time.second = static_cast<std::int32_t>(random() % 60);
            time.daylightSaving = static_cast<std::int32_t>(random() % 2);
            ExpectTimegm(time);
        }
    }
    // Fields out of their ranges, and years far away, go to timegm itself.
    const CalendarTime base = test::CalendarAt(2012, 4, 3, 10, 5, 9);
    for (const int field : {0, 1, 2, 3, 4, 5}) {
        for (const std::int32_t value : {-100000, -1, 0, 12, 24, 32, 60, 61, 99999}) {
            CalendarTime odd = base;
            std::int32_t* fields[] = {&odd.second, &odd.minute, &odd.hour,
                                      &odd.day,    &odd.month,  &odd.year};
            *fields[field] = value;
            SCOPED_TRACE(field);
            ExpectTimegm(odd);
        }
    }
    for (const std::int32_t year : {-1901, -1900, 100000, 100001, 2000000}) {
        CalendarTime far = base;
        far.year = year;
        ExpectTimegm(far);
    }
}

TEST(TimeValueConverter, GivesTimegmForTimesInOrderAndOddFieldsBetweenThem)
{
    // Runs of points within a day, across midnight and month ends, with
    // fields out of their ranges and jumps to other years among them.
    std::mt19937_64 random(20210704);
    TimeValueConverter converter;
    CalendarTime time = test::CalendarAt(2011, 2, 27, 22, 0, 0);
    for (int i = 0; i < 20000; ++i) {
        time.second += static_cast<std::int32_t>(random() % 200);
        while (time.second > 59) {
            time.second -= 60;
            ++time.minute;
        }
        while (time.minute > 59) {
            time.minute -= 60;
            ++time.hour;
        }
        if (time.hour > 23) {
            time.hour -= 24;
            // Days run past the month's end, as a time text allows.
            if (++time.day > 31) {
                time.day = 1;
                time.month = (time.month + 1) % 12;
            }
        }
        CalendarTime given = time;
        switch (random() % 50) {
        case 0:
            given.minute = 75;
            break;
        case 1:
            given.hour = -1;
            break;
        case 2:
            given.year = static_cast<std::int32_t>(random() % 1101);
            break;
        default:
            break;
        }
        ASSERT_EQ(converter.Convert(given), Timegm(given))
            << 1900 + given.year << "-" << given.month + 1 << "-" << given.day << " "
            << given.hour << ":" << given.minute << ":" << given.second;
    }
}

TEST(UniversalTimeValue, DoesNotDependOnTheZone)
{
    const CalendarTime time = test::CalendarAt(2014, 10, 26, 1, 30, 0); // twice in Moscow that night
    const double value = UniversalTimeValue(time);
    for (const char* name : {"Europe/Moscow", "America/New_York", "Asia/Tokyo", "UTC"}) {
        if (!ZoneInstalled(name)) {
            continue;
        }
        const ZoneSetting zone(name);
        EXPECT_EQ(UniversalTimeValue(time), value) << name;
        ExpectTimegm(time);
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

TEST(LocalTimeOfTimeValue, GivesLocaltimeOfTheWholeSecondAndNothingForNoInstant)
{
    const ZoneSetting zone("America/New_York");
    struct Case { double value; std::time_t second; };
    const Case cases[] = {
        {1333454400.0, 1333454400}, // a point of a file, whole seconds
        {1333454400.75, 1333454400}, // a time between points keeps its second
        {-0.5, 0},                   // toward zero, as the readers converted
        {-86399.0, -86399},
    };
    LocalTimeConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::tm local{};
        ASSERT_NE(localtime_r(&c.second, &local), nullptr);
        EXPECT_EQ(LocalTimeOfTimeValue(converter, c.value), FromStdTm(local));
    }
    for (double none : {std::nan(""), 1e300, -1e300}) {
        EXPECT_EQ(LocalTimeOfTimeValue(converter, none), CalendarTime{});
    }
}

TEST(CivilFromDays, UndoesDaysFromCivilAcrossLeapDaysAndCenturies)
{
    struct Case { std::int64_t year, month, day, days; };
    const Case cases[] = {
        {1970, 1, 1, 0}, {1969, 12, 31, -1}, {2000, 2, 29, 11016}, {2000, 3, 1, 11017},
        {1900, 3, 1, -25508}, {2100, 2, 28, 47540}, {1600, 1, 1, -135140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days);
    }
    // 29 February of a common year runs on to 1 March.
    EXPECT_EQ(DaysFromCivil(2023, 2, 29), DaysFromCivil(2023, 3, 1));
    for (std::int64_t days = -800000; days <= 800000; days += 97) {
        const CivilDate date = CivilFromDays(days);
        ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
        ASSERT_GE(date.month, 1);
        ASSERT_LE(date.month, 12);
        ASSERT_GE(date.day, 1);
        ASSERT_LE(date.day, 31);
    }
}

} // namespace
} // namespace drovik
