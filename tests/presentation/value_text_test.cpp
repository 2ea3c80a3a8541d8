/*
 * Checks the texts made for single values: numbers that read back exactly, local times with their
 * UTC offset, and CSV fields. The time tests cover two sources of the offset: the computer's zone,
 * set through ZoneSetting, and the offset a LocalTimeConverter stores in the record. Local builds
 * the records whose offset has to be worked out from the zone and the daylight saving flag.
 */
#include "presentation/value_text.h"

#include "model/time_zone.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace drovik {
namespace {

TEST(ShortestNumberText, ReadsBackToTheSameDouble)
{
    struct Case {
        double value;
        const char* text;
    };
    // The sum 0.1 + 0.2 needs all 17 digits: with 16 it would be written as 0.3, which reads back
    // as a different double.
    const Case cases[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {13471, "13471"},
        {1.609344, "1.609344"},
        {-5.3, "-5.3"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = ShortestNumberText(c.value);
        EXPECT_EQ(text, c.text);
        // Exact equality, not a tolerance: a text one unit off in its last place must fail.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value);
    }
}

TEST(ShortestNumberText, WritesNegativeZeroAsZeroAndNothingForNoValue)
{
    // As doubles, -0.0 and 0.0 compare equal, so only the text can show that the sign was dropped.
    EXPECT_EQ(ShortestNumberText(-0.0), "0");
    EXPECT_EQ(ShortestNumberText(0.0), "0");
    EXPECT_EQ(ShortestNumberText(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(ShortestNumberText(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(ShortestNumberText(-std::numeric_limits<double>::infinity()), "");
}

CalendarTime Local(int year, int month, int day, int hour, int minute, int second, int daylightSaving)
{
    CalendarTime time = test::CalendarAt(year, month, day, hour, minute, second);
    // The flag matters where a clock reading occurs twice: for Berlin at 02:30 on 31 October 2021,
    // 1 leads to +02:00 and 0 to +01:00.
    time.daylightSaving = daylightSaving;
    return time;
}

TEST(IsoLocalTimeText, GivesTheOffsetOfTheZoneAtThatTime)
{
    struct Case {
        const char* zone;
        CalendarTime time;
        const char* text;
    };
    const Case cases[] = {
        {"Europe/Berlin", Local(2014, 12, 26, 10, 0, 39, 0), "2014-12-26T10:00:39+01:00"},
        {"Europe/Berlin", Local(2021, 7, 1, 10, 0, 0, 1), "2021-07-01T10:00:00+02:00"},
        // The hour that an autumn change gives twice: the record's flag says
        // which of the two it is.
        {"Europe/Berlin", Local(2021, 10, 31, 2, 30, 0, 1), "2021-10-31T02:30:00+02:00"},
        {"Europe/Berlin", Local(2021, 10, 31, 2, 30, 0, 0), "2021-10-31T02:30:00+01:00"},
        {"America/New_York", Local(2021, 3, 14, 1, 59, 59, 0), "2021-03-14T01:59:59-05:00"},
        {"America/New_York", Local(2021, 3, 14, 3, 0, 0, 1), "2021-03-14T03:00:00-04:00"},
        {"America/St_Johns", Local(2021, 1, 2, 23, 5, 9, 0), "2021-01-02T23:05:09-03:30"},
        {"Asia/Kolkata", Local(1999, 12, 31, 23, 59, 59, 0), "1999-12-31T23:59:59+05:30"},
        {"UTC", Local(1970, 1, 1, 0, 0, 0, 0), "1970-01-01T00:00:00+00:00"},
        {"UTC", Local(1969, 12, 31, 23, 59, 59, 0), "1969-12-31T23:59:59+00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (!test::ZoneInstalled(c.zone)) {
            GTEST_SKIP() << "the zone " << c.zone << " is not installed";
        }
        // The records in the table were built before this zone was set, so the expected offset can
        // only come from the zone in force while the text is written. The setting therefore has to
        // outlive the call below.
        const test::ZoneSetting zone(c.zone);
        EXPECT_EQ(IsoLocalTimeText(c.time), c.text);
    }
}

TEST(IsoLocalTimeText, PutsFieldsOutOfRangeBackInTheirRanges)
{
    const test::ZoneSetting zone("UTC");
    // 24:00:60 on 31 December is the next year's first minute and second.
    EXPECT_EQ(IsoLocalTimeText(Local(2020, 12, 31, 24, 0, 60, 0)), "2021-01-01T00:01:00+00:00");
}

TEST(IsoLocalTimeText, WritesTheOffsetATimeOfAFixedOrNamedZoneWasMadeAt)
{
    // The computer's zone has no part in them.
    const test::ZoneSetting computer("America/New_York");
    struct Case {
        ZoneRule zone;
        std::time_t instant;
        const char* text;
    };
    // A vector, not an array, because the Berlin cases join it only where that zone is installed;
    // the fixed offsets need no zone data and run regardless.
    std::vector<Case> cases = {
        {ZoneRule::Fixed(9 * 3600), 1609459200, "2021-01-01T09:00:00+09:00"},
        {ZoneRule::Fixed(-(3 * 3600 + 1800)), 1609459200, "2020-12-31T20:30:00-03:30"},
        {ZoneRule::Fixed(5 * 3600 + 2700), 1609459199, "2021-01-01T05:44:59+05:45"},
        {ZoneRule::Fixed(0), 0, "1970-01-01T00:00:00+00:00"},
    };
    if (test::ZoneInstalled("Europe/Berlin")) {
        const ZoneRule berlin = ZoneRule::Named(LoadNamedZone("Europe/Berlin"));
        // The hour an autumn change gives twice, with the offset of each.
        cases.push_back({berlin, 1635640200, "2021-10-31T02:30:00+02:00"});
        // This instant is 3600 s after the one above and falls on the same clock reading, so only
        // the offset in the text tells the two apart.
        cases.push_back({berlin, 1635643800, "2021-10-31T02:30:00+01:00"});
        // Local mean time, an offset of seconds.
        cases.push_back({berlin, -2524521600, "1890-01-01T00:53:28+00:53:28"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LocalTimeConverter converter(c.zone);
        EXPECT_EQ(IsoLocalTimeText(converter.Convert(c.instant)), c.text);
    }
    // Fields out of their ranges are put back in them, the offset kept.
    CalendarTime late = Local(2020, 12, 31, 24, 0, 60, 0);
    // Second 60 carries into minute 1 and hour 24 into the next day, which here also changes month
    // and year. The offset of -3600 s is written as -01:00 and takes no part in the carrying.
    late.utcOffset = -3600;
    EXPECT_EQ(IsoLocalTimeText(late), "2021-01-01T00:01:00-01:00");
}

TEST(AppendCsvField, QuotesByRfc4180AndKeepsTheBytes)
{
    struct Case {
        std::string text;
        std::string field;
    };
    // A comma, a quote, a line feed or a carriage return brings quotes round the field, and quotes
    // inside it are doubled. A tab or bytes that are not valid UTF-8 do not.
    const Case cases[] = {
        {"Morning ride", "Morning ride"},
        {"", ""},
        {"Ride, long", "\"Ride, long\""},
        {"The \"big\" one", "\"The \"\"big\"\" one\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"caf\xC3\xA9 \xC3\x28 \xFF", "caf\xC3\xA9 \xC3\x28 \xFF"},
        {"tab\there", "tab\there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Text already in the string shows that the function appends, and that the separator is
        // left to the caller.
        std::string out = "x,";
        AppendCsvField(out, c.text);
        EXPECT_EQ(out, "x," + c.field);
    }
}

} // namespace
} // namespace drovik
