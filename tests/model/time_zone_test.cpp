#include "model/calendar_time.h"
#include "model/time_zone.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace drovik {
namespace {

using test::ZoneInstalled;
using test::ZoneSetting;

constexpr std::int64_t hour = 3600;
constexpr std::int64_t day = 24 * hour;

// What localtime_r gives in the zone TZ names, with the offset it gives.
CalendarTime Localtime(std::time_t seconds)
{
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return CalendarTime{};
    }
    CalendarTime time = FromStdTm(local);
    time.utcOffset = static_cast<std::int32_t>(local.tm_gmtoff);
    return time;
}

std::string Describe(const CalendarTime& time)
{
    char text[96];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d wd %d yd %d dst %d offset %d",
                  time.year + 1900, time.month + 1, time.day, time.hour, time.minute, time.second,
                  time.weekday, time.yearDay, time.daylightSaving, time.utcOffset);
    return text;
}

// Converts the instants in order with one converter, as the points of a
// track are, and holds each to the C library in the zone TZ names; stops at
// the first that differs.
void ExpectLocaltime(LocalTimeConverter& converter, std::int64_t from, std::int64_t to, std::int64_t step)
{
    for (std::int64_t seconds = from; seconds <= to; seconds += step) {
        const CalendarTime converted = converter.Convert(static_cast<std::time_t>(seconds));
        const CalendarTime expected = Localtime(static_cast<std::time_t>(seconds));
        if (!(converted == expected)) {
            ADD_FAILURE() << "at " << seconds << ": " << Describe(converted) << ", localtime "
                          << Describe(expected);
            return;
        }
    }
}

// Zones of every kind of change: daylight saving both ways, half an hour of
// saving (Lord Howe), saving that takes the clock back in winter (Dublin's
// rule, and Casablanca's months of Ramadan), offsets of 45 minutes
// (Kathmandu, Chatham), a skipped day (Apia), a zone that stopped saving
// (Sao Paulo), Nuuk's changes at negative hours and Paris's offset of
// minutes and seconds before 1911.
const char* const zoneNames[] = {
    "Europe/Paris",    "America/New_York", "Australia/Lord_Howe", "Europe/Dublin",  "Africa/Casablanca",
    "Asia/Kathmandu",  "Pacific/Chatham",  "Pacific/Apia",        "America/Sao_Paulo", "America/Nuuk",
};

TEST(NamedZone, ConvertsAsLocaltimeDoesInTheSameZone)
{
    bool anyZone = false;
    for (const char* name : zoneNames) {
        if (!ZoneInstalled(name)) {
            continue;
        }
        anyZone = true;
        SCOPED_TRACE(name);
        const std::shared_ptr<const NamedZone> zone = LoadNamedZone(name);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->name, name);
        const ZoneSetting setting(name);
        LocalTimeConverter converter(ZoneRule::Named(zone));
        // Second by second around every tenth change of the file, every 13
        // seconds for half a day around it.
        for (std::size_t i = 0; i < zone->transitions.size(); i += 10) {
            const std::int64_t at = zone->transitions[i];
            if (at < -4102444800 || at > 4102444800) { // 1840 to 2100
                continue;
            }
            ExpectLocaltime(converter, at - hour, at + hour, 1);
            ExpectLocaltime(converter, at - 6 * hour, at + 6 * hour, 13);
        }
        // Before the first change; across the years the file's rule takes
        // over from its list (2037), with the changes it makes second by
        // second; and far on.
        ExpectLocaltime(converter, -3000000000, -2900000000, 99991);
        ExpectLocaltime(converter, 2114380800, 2304000000, 1201); // 2037 to 2043
        if (zone->rule) {
            for (const std::int64_t at : {2240611200, 2256508800}) { // 2041-01-01 and 2041-07-01
                const ZoneSpan span = PosixRuleSpanAt(*zone->rule, at);
                for (const std::int64_t end : {span.from, span.until}) {
                    if (end > at - 400 * day && end < at + 400 * day) {
                        ExpectLocaltime(converter, end - hour, end + hour, 1);
                    }
                }
            }
        }
        ExpectLocaltime(converter, 32503680000, 32503680000 + 400 * day, 7777); // 3000
    }
    if (!anyZone) {
        GTEST_SKIP() << "no zone files in " << SystemZoneFolder();
    }
}

TEST(PosixZoneRule, GivesTheOffsetsTheCLibraryGivesForTheText)
{
    // Names that are no zone file, so that the C library reads the text
    // itself.
    const char* const rules[] = {
        "ABC-1DEF,M3.5.0,M10.5.0/3",       // central Europe
        "ABC5DEF,M3.2.0,M11.1.0",          // eastern North America
        "ABC-10DEF,M10.1.0,M4.1.0/3",      // south-eastern Australia, saving over New Year
        "IST-1GMT0,M10.5.0,M3.5.0/1",      // Dublin: the winter's offset is the lower
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", // Nuuk: a change at -1:00
        "<+0545>-5:45",                    // no saving
        "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
        "ABC3DEF2:30,J60/2,J300/1:30:15",  // days counted without 29 February
        "ABC3DEF,59,300/4",                // days counted from 0 with it
        "ABC-3DEF,M2.5.6/23,M11.5.0/26",   // the last Saturday, a change after midnight
    };
    for (const char* text : rules) {
        SCOPED_TRACE(text);
        const std::optional<PosixZoneRule> rule = ParsePosixZoneRule(text);
        ASSERT_TRUE(rule.has_value());
        const ZoneSetting setting(text);
        // Leap years and common ones, every 53 minutes, and each span's ends
        // held to the same offset.
        for (std::int64_t at = 1577836800; at < 1704067200; at += 3181) { // 2020 to 2023
            const ZoneSpan span = PosixRuleSpanAt(*rule, at);
            const CalendarTime expected = Localtime(static_cast<std::time_t>(at));
            ASSERT_EQ(span.utcOffset, expected.utcOffset) << Describe(expected);
            ASSERT_EQ(span.daylightSaving ? 1 : 0, expected.daylightSaving) << Describe(expected);
            ASSERT_LE(span.from, at);
            ASSERT_GT(span.until, at);
            if (span.from > at - 400 * day) {
                ASSERT_EQ(Localtime(static_cast<std::time_t>(span.from)).utcOffset, span.utcOffset);
                ASSERT_NE(Localtime(static_cast<std::time_t>(span.from - 1)).utcOffset, span.utcOffset);
            }
            if (span.until < at + 400 * day) {
                ASSERT_EQ(Localtime(static_cast<std::time_t>(span.until - 1)).utcOffset, span.utcOffset);
                ASSERT_NE(Localtime(static_cast<std::time_t>(span.until)).utcOffset, span.utcOffset);
            }
        }
    }
}

TEST(PosixZoneRule, ReadsTheFormsOfAZoneFilesFooterOnly)
{
    const std::optional<PosixZoneRule> paris = ParsePosixZoneRule("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_TRUE(paris.has_value());
    EXPECT_EQ(paris->standardOffset, 3600);
    EXPECT_TRUE(paris->daylight);
    EXPECT_EQ(paris->daylightOffset, 7200);
    EXPECT_EQ(paris->start.month, 3);
    EXPECT_EQ(paris->start.week, 5);
    EXPECT_EQ(paris->start.day, 0);
    EXPECT_EQ(paris->start.time, 2 * 3600);
    EXPECT_EQ(paris->end.month, 10);
    EXPECT_EQ(paris->end.time, 3 * 3600);

    const std::optional<PosixZoneRule> india = ParsePosixZoneRule("IST-5:30");
    ASSERT_TRUE(india.has_value());
    EXPECT_EQ(india->standardOffset, 5 * 3600 + 1800);
    EXPECT_FALSE(india->daylight);

    // Saving without its days changes as eastern North America does.
    const std::optional<PosixZoneRule> plain = ParsePosixZoneRule("EST5EDT");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->daylightOffset, -4 * 3600);
    EXPECT_EQ(plain->start.month, 3);
    EXPECT_EQ(plain->start.week, 2);
    EXPECT_EQ(plain->end.month, 11);
    EXPECT_EQ(plain->end.week, 1);

    for (const char* refused : {"", "UT0", "CET", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
                                "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0", "CET-25",
                                "CET-1CEST,J0,J100", "CET-1CEST,366,100", "CET-1CEST,M3.5.0/168,M10.5.0",
                                "CET-1:60", "<+01-1", "CET-1 ", ":Europe/Paris", "CET-1CEST,M3.5.0,M10.5.0/3x"}) {
        EXPECT_FALSE(ParsePosixZoneRule(refused).has_value()) << refused;
    }
}

// A TZif file as zic writes one, of the version given ('\0' for 1, whose
// times are 32 bits), with the same data in both blocks of a later one.
struct ZoneFileData {
    std::vector<std::int64_t> transitions;
    std::vector<std::uint8_t> indices;
    std::vector<NamedZone::LocalType> types;
    std::string footer;
    int leapRecords = 0;
};

void PutBigEndian(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

void PutBlock(std::string& out, char version, const ZoneFileData& data, int timeSize)
{
    out += "TZif";
    out += version;
    out.append(15, '\0');
    const std::string designations = "LMT\0STD\0DST"; // the abbreviations, unread
    for (const std::size_t count : {std::size_t{0}, std::size_t{0}, static_cast<std::size_t>(data.leapRecords),
                                    data.transitions.size(), data.types.size(), designations.size() + 1}) {
        PutBigEndian(out, count, 4);
    }
    for (const std::int64_t at : data.transitions) {
        PutBigEndian(out, static_cast<std::uint64_t>(at), timeSize);
    }
    for (const std::uint8_t index : data.indices) {
        out += static_cast<char>(index);
    }
    for (const NamedZone::LocalType& type : data.types) {
        PutBigEndian(out, static_cast<std::uint32_t>(type.utcOffset), 4);
        out += type.daylightSaving ? '\1' : '\0';
        out += '\0';
    }
    out += designations;
    out += '\0';
    for (int i = 0; i < data.leapRecords; ++i) {
        PutBigEndian(out, static_cast<std::uint64_t>(78796800 + i), timeSize); // 1972-07-01
        PutBigEndian(out, static_cast<std::uint64_t>(i + 1), 4);
    }
}

std::string ZoneFile(char version, const ZoneFileData& data)
{
    std::string out;
    PutBlock(out, version, data, 4);
    if (version != '\0') {
        PutBlock(out, version, data, 8);
        out += '\n' + data.footer + '\n';
    }
    return out;
}

// Standard time +1, saving +2 from 2020-03-29 01:00Z to 2020-10-25 01:00Z,
// then central Europe's rule; an offset of local mean time before 1938.
ZoneFileData EuropeanZone()
{
    ZoneFileData data;
    data.types = {{561, false}, {3600, false}, {7200, true}};
    data.transitions = {-1000000000, 1585443600, 1603587600};
    data.indices = {1, 2, 1};
    data.footer = "CET-1CEST,M3.5.0,M10.5.0/3";
    return data;
}

TEST(ReadZoneFile, ReadsTheChangesAndTheRuleAfterThem)
{
    NamedZone zone;
    ASSERT_TRUE(ReadZoneFile(ZoneFile('2', EuropeanZone()), zone));
    EXPECT_EQ(zone.transitions, EuropeanZone().transitions);
    ASSERT_TRUE(zone.rule.has_value());
    struct Case {
        std::int64_t at;
        std::int32_t offset;
        bool daylight;
        std::int64_t from;
        std::int64_t until;
    };
    const Case cases[] = {
        {-1000000001, 561, false, INT64_MIN, -1000000000}, // before the first change: the first type
        {-1000000000, 3600, false, -1000000000, 1585443600},
        {1585443599, 3600, false, -1000000000, 1585443600},
        {1585443600, 7200, true, 1585443600, 1603587600},
        // From the last change on, the rule: 2021's saving from 28 March.
        {1603587600, 3600, false, 1603587600, 1616893200},
        {1616893200, 7200, true, 1616893200, 1635642000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const ZoneSpan span = NamedZoneSpanAt(zone, c.at);
        EXPECT_EQ(span.utcOffset, c.offset);
        EXPECT_EQ(span.daylightSaving, c.daylight);
        EXPECT_EQ(span.from, c.from);
        EXPECT_EQ(span.until, c.until);
    }

    // A file of the first version has no rule: the last type holds on; a
    // later file may have none either. Leap seconds change nothing.
    for (const char version : {'\0', '3'}) {
        ZoneFileData data = EuropeanZone();
        data.footer.clear();
        data.leapRecords = 2;
        ASSERT_TRUE(ReadZoneFile(ZoneFile(version, data), zone));
        EXPECT_FALSE(zone.rule.has_value());
        const ZoneSpan span = NamedZoneSpanAt(zone, 1625097600); // July 2021
        EXPECT_EQ(span.utcOffset, 3600);
        EXPECT_EQ(span.until, INT64_MAX);
    }
}

TEST(ReadZoneFile, RefusesEveryCutAndFaultyFile)
{
    const std::string whole = ZoneFile('2', EuropeanZone());
    NamedZone zone;
    for (std::size_t size = 0; size < whole.size(); ++size) {
        ASSERT_FALSE(ReadZoneFile(std::string_view(whole).substr(0, size), zone)) << size;
    }
    const auto faulty = [](auto change) {
        ZoneFileData data = EuropeanZone();
        change(data);
        return ZoneFile('2', data);
    };
    const std::string faults[] = {
        faulty([](ZoneFileData& d) { d.indices[1] = 3; }),                       // no such type
        faulty([](ZoneFileData& d) { d.transitions[2] = d.transitions[1]; }),    // not ascending
        faulty([](ZoneFileData& d) { d.types[2].utcOffset = 26 * 3600; }),       // beyond 26 hours
        faulty([](ZoneFileData& d) { d.types.clear(); d.transitions.clear(); d.indices.clear(); }),
        faulty([](ZoneFileData& d) { d.footer = "CET-1CEST,M3.5.0"; }),          // a rule that does not read
        "TZxf" + whole.substr(4),
    };
    for (const std::string& bytes : faults) {
        EXPECT_FALSE(ReadZoneFile(bytes, zone));
    }
}

TEST(LoadNamedZone, ReadsAZoneFileOfTheFolderByARelativeNameOnly)
{
    const test::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "Test");
    folder.Write("Test/Zone", ZoneFile('2', EuropeanZone()));
    folder.Write("Test/Junk", "not a zone file");
    const std::string root = folder.path().string();
    const std::shared_ptr<const NamedZone> zone = LoadNamedZone("Test/Zone", root);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->name, "Test/Zone");
    EXPECT_EQ(zone->transitions, EuropeanZone().transitions);
    for (const char* refused : {"Test", "Test/Junk", "Test/Missing", "", "Test/", "/Test/Zone", "Test//Zone",
                                "Test/./Zone", "Test/../Test/Zone", "Test/Zone ", "Test\\Zone"}) {
        EXPECT_EQ(LoadNamedZone(refused, root), nullptr) << refused;
    }
    EXPECT_EQ(LoadNamedZone((folder.path() / "Test/Zone").string(), "/"), nullptr);
}

TEST(LocalTimeConverter, GivesTheFieldsOfAFixedOffsetInEveryZone)
{
    // The computer's zone has no part in a fixed offset.
    const ZoneSetting setting("America/New_York");
    std::mt19937_64 random(20240229);
    std::uniform_int_distribution<std::int64_t> instants(-2208988800, 4102444800); // 1900 to 2100
    for (const std::int32_t offset : {0, 3600, -12600, 20700, 50400, -43200}) {
        SCOPED_TRACE(offset);
        LocalTimeConverter converter(ZoneRule::Fixed(offset));
        std::vector<std::int64_t> times;
        // In order across a leap day and a New Year, then anywhere.
        for (std::int64_t at = 951782400 - day; at < 951782400 + 2 * day; at += 13) {
            times.push_back(at);
        }
        for (std::int64_t at = 978307200 - day; at < 978307200 + day; at += 7) {
            times.push_back(at);
        }
        for (int i = 0; i < 20000; ++i) {
            times.push_back(instants(random));
        }
        for (const std::int64_t at : times) {
            const std::time_t shifted = static_cast<std::time_t>(at + offset);
            std::tm fields{};
            ASSERT_NE(gmtime_r(&shifted, &fields), nullptr);
            CalendarTime expected = FromStdTm(fields);
            expected.utcOffset = offset;
            const CalendarTime converted = converter.Convert(static_cast<std::time_t>(at));
            ASSERT_EQ(converted, expected) << at << ": " << Describe(converted) << ", " << Describe(expected);
        }
    }
    LocalTimeConverter converter(ZoneRule::Fixed(3600));
    EXPECT_EQ(LocalTimeOfTimeValue(converter, std::nan("")), CalendarTime{});
    EXPECT_EQ(LocalTimeOfTimeValue(converter, 1e18), CalendarTime{});
}

TEST(TimeZoneChoice, ReadsActivityComputerAndZoneNamesBack)
{
    TimeZoneChoice choice;
    ASSERT_TRUE(ReadTimeZoneChoice("computer", choice));
    EXPECT_FALSE(choice.activityZone);
    EXPECT_EQ(choice.zone.kind(), ZoneRule::Kind::Computer);
    EXPECT_EQ(TimeZoneChoiceText(choice), "computer");
    ASSERT_TRUE(ReadTimeZoneChoice("activity", choice));
    EXPECT_TRUE(choice.activityZone);
    EXPECT_EQ(TimeZoneChoiceText(choice), "activity");
    // A name of no zone leaves the choice as it was.
    EXPECT_FALSE(ReadTimeZoneChoice("Mars/Olympus", choice));
    EXPECT_FALSE(ReadTimeZoneChoice("Activity", choice));
    EXPECT_TRUE(choice.activityZone);
    if (!ZoneInstalled("Asia/Tokyo")) {
        GTEST_SKIP() << "Asia/Tokyo is not installed";
    }
    ASSERT_TRUE(ReadTimeZoneChoice("Asia/Tokyo", choice));
    EXPECT_FALSE(choice.activityZone);
    EXPECT_EQ(choice.zone.kind(), ZoneRule::Kind::Named);
    EXPECT_EQ(TimeZoneChoiceText(choice), "Asia/Tokyo");
}

} // namespace
} // namespace drovik
