// FIT records grouped into activities and segments by the spans of their
// sessions and laps, with what those messages say of the activity: both
// modes of the decoder must give the same lists.
#include "readers/fit/fit_image_reader.h"
#include "readers/fit/fit_import.h"
#include "readers/fit/fit_reader.h"

#include "support/fit_writer.h"
#include "support/parse_list_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace drovik {
namespace {

using test::FitWriter;

// Unix time of FIT time zero, the start of 31 December 1989 in UTC. Messages are written in FIT
// seconds and the lists hold Unix seconds, so an expected time is the FIT second plus this.
constexpr double fitEpoch = 631065600;
// FIT fills an unsigned field that has no value with ones, so 0xFF in a one-byte field and 0xFFFF
// in a two-byte field mean absent, not 255 or 65535.
constexpr std::uint64_t noByte = 0xFF;
constexpr std::uint64_t noShort = 0xFFFF;
constexpr std::uint64_t noLong = 0xFFFFFFFF;
// Positions are in semicircles, 2^31 of them to 180 degrees: 536870912 is 45 degrees and 268435456
// is 22.5 degrees.
constexpr std::uint64_t latitude = 536870912;
constexpr std::uint64_t longitude = 268435456;

// The constructor of File binds each of these local numbers to a global message; a Data call with
// the number is then laid out by that definition.
enum Local : std::uint8_t { RecordLocal, LapLocal, SessionLocal, EventLocal, ActivityLocal };

// The figures of a lap or session message: heart rate, maximum, cadence,
// power, ascent, descent, temperature (a signed byte as written).
struct Figures {
    // Each default is the invalid value of its field's type, so a lap or session given no figures
    // is written with none.
    std::uint64_t heartRate = noByte;
    std::uint64_t maximum = noByte;
    std::uint64_t cadence = noByte;
    std::uint64_t power = noShort;
    std::uint64_t ascent = noShort;
    std::uint64_t descent = noShort;
    // A signed byte has 0x7F as its invalid value. A negative temperature goes in as its two's
    // complement: 0xFD is 253 - 256, or -3.
    std::uint64_t temperature = 0x7F;
};

// Messages land in the file in the order of the calls, which is how a test puts a lap before or
// after its records. The methods return the object so that calls chain.
class File {
public:
    File()
    {
        // Each triple is a field number, its size in bytes and its base type. The order of the
        // triples is the order in which the Data calls below must list their values, so the two
        // have to change together. Defining all five messages here lets the methods be called in
        // any order.
        w.Define(RecordLocal, 20,
                 {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {3, 1, 0x02}, {4, 1, 0x02}, {53, 1, 0x02}})
            .Define(LapLocal, 19,
                    {{253, 4, 0x86}, {2, 4, 0x86}, {7, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}, {15, 1, 0x02},
                     {16, 1, 0x02}, {17, 1, 0x02}, {19, 2, 0x84}, {21, 2, 0x84}, {22, 2, 0x84}, {25, 1, 0x00}, {50, 1, 0x01}})
            .Define(SessionLocal, 18,
                    {{253, 4, 0x86}, {2, 4, 0x86}, {7, 4, 0x86}, {5, 1, 0x00}, {6, 1, 0x00}, {16, 1, 0x02},
                     {17, 1, 0x02}, {18, 1, 0x02}, {20, 2, 0x84}, {22, 2, 0x84}, {23, 2, 0x84}, {57, 1, 0x01}})
            .Define(EventLocal, 21, {{253, 4, 0x86}, {0, 1, 0x00}, {1, 1, 0x00}})
            .Define(ActivityLocal, 34, {{253, 4, 0x86}, {5, 4, 0x86}, {1, 2, 0x84}});
    }
    // One record a second from `from` to `to`, with a heart rate.
    File& Records(std::uint64_t from, std::uint64_t to, std::uint64_t heartRate = noByte)
    {
        // Both ends are included: Records(0, 29) writes 30 records.
        for (std::uint64_t t = from; t <= to; ++t) {
            // The latitude moves by 100 semicircles a second, a little under a metre, so no two
            // records of different seconds share a position.
            w.Data(RecordLocal, {t, latitude + 100 * t, longitude, heartRate, noByte, noByte});
        }
        return *this;
    }
    File& Cadence(std::uint64_t t, std::uint64_t cadence, std::uint64_t fraction)
    {
        // The fraction counts 128ths of a revolution, so 64 adds a half.
        w.Data(RecordLocal, {t, latitude + 100 * t, longitude, noByte, cadence, fraction});
        return *this;
    }
    // A lap from `start` lasting `elapsed` seconds, its timer `timer` seconds.
    File& Lap(std::uint64_t start, std::uint64_t elapsed, std::uint64_t timer, std::uint64_t distanceCm,
              const Figures& f = {}, std::uint64_t sport = noByte)
    {
        // The message is stamped with the lap's end. Elapsed and timer time go in as milliseconds,
        // distance as centimetres. Elapsed and timer differ when the device paused, and a test
        // sets them apart to see which one a result came from.
        w.Data(LapLocal, {start + elapsed, start, elapsed * 1000, timer * 1000, distanceCm, f.heartRate, f.maximum,
                          f.cadence, f.power, f.ascent, f.descent, sport, f.temperature});
        return *this;
    }
    File& Session(std::uint64_t start, std::uint64_t elapsed, std::uint64_t sport, std::uint64_t subSport,
                  const Figures& f = {})
    {
        // No timer time or distance is written for a session; its span comes from its start,
        // elapsed time and timestamp.
        w.Data(SessionLocal, {start + elapsed, start, elapsed * 1000, sport, subSport, f.heartRate, f.maximum,
                              f.cadence, f.power, f.ascent, f.descent, f.temperature});
        return *this;
    }
    File& Timer(std::uint64_t t, std::uint64_t type)
    {
        // Event 0 is the timer. The type says what happened to it: 0 is a start, 1 a stop and 4 a
        // stop of everything.
        w.Data(EventLocal, {t, 0, type});
        return *this;
    }
    File& Activity(std::uint64_t t, std::uint64_t local)
    {
        // The local time is the same moment by the device's clock, in the same seconds, so local
        // minus t is the zone's offset. The 1 is the number of sessions.
        w.Data(ActivityLocal, {t, local, 1});
        return *this;
    }
    FitWriter w;
};

const std::uint8_t* Bytes(const std::string& file)
{
    // The pointer borrows the string's storage, so the string must outlive every use of it.
    return reinterpret_cast<const std::uint8_t*>(file.data());
}

// The file read by the streaming decoder, held to the whole-file mode.
ParseList Read(const File& file)
{
    // Held in a named string because the decoders below all read through pointers into it.
    const std::string bytes = file.w.File();
    ParseList streamed;
    streamed.kind = FitLaps;
    RecordingMessageSink sink;
    std::string failure;
    EXPECT_TRUE(ParseFitBytes(Bytes(bytes), bytes.size(), streamed, sink, failure)) << failure;
    // The whole-file mode runs once with explicit options and once with its defaults; neither may
    // change the result.
    for (const FitImageOptions& options : {FitImageOptions{1, 1, 0}, FitImageOptions()}) {
        ParseList whole;
        whole.kind = FitLaps;
        EXPECT_EQ(ParseFitImage(Bytes(bytes), bytes.size(), whole, sink, failure, options), FitImageOutcome::Read);
        // An empty difference means the lists are equal; otherwise the failure prints what
        // differs.
        EXPECT_EQ(test::ParseListDifference(streamed, whole), "");
    }
    return streamed;
}

// Each segment as "points:first-last" FIT seconds, "*" for one a lap describes.
std::string Segments(const ParseActivity& activity)
{
    std::string text;
    for (const ParseSegment& segment : activity.segments) {
        text += text.empty() ? "" : " ";
        // front and back need a segment with at least one point. The epoch is taken off again so
        // that the text shows the seconds the test wrote.
        text += std::to_string(segment.points.size()) + ":"
            + std::to_string(static_cast<long>(segment.points.front().timeValue - fitEpoch)) + "-"
            + std::to_string(static_cast<long>(segment.points.back().timeValue - fitEpoch))
            + (segment.lapDescribed ? "*" : "");
    }
    return text;
}

TEST(GroupRecords, PutsEachRecordInTheLapAndSessionWhoseSpanHoldsIt)
{
    struct Case {
        const char* name;
        File file;
        std::vector<std::string> activities;
    };
    std::vector<Case> cases;
    cases.push_back({"laps and session after all the records",
                     File().Records(0, 29).Lap(0, 9, 9, 100).Lap(10, 9, 9, 100).Lap(20, 9, 9, 100).Session(0, 29, 2, 0),
                     {"10:0-9* 10:10-19* 10:20-29*"}});
    // Second 10 lies in both of the first two laps. It counts for the later one, so the first lap
    // has 10 points, 0 to 9, and not 11.
    cases.push_back({"a record on the boundary of two laps begins the later one",
                     File().Records(0, 29).Lap(0, 10, 10, 100).Lap(10, 10, 10, 100).Lap(20, 9, 9, 100).Session(0, 29, 2, 0),
                     {"10:0-9* 10:10-19* 10:20-29*"}});
    cases.push_back({"a lap written before its records",
                     File().Lap(0, 9, 9, 100).Records(0, 9).Lap(10, 9, 9, 100).Records(10, 19).Session(0, 19, 2, 0),
                     {"10:0-9* 10:10-19*"}});
    // The laps cover 0 to 4 and 7 to 8. Seconds 5 and 6 fall between them and 9 after them, so
    // these form segments of their own, without the star.
    cases.push_back({"records after the last lap, and between two laps",
                     File().Records(0, 9).Lap(0, 4, 4, 100).Lap(7, 1, 1, 100).Session(0, 9, 1, 0),
                     {"5:0-4* 2:5-6 2:7-8* 1:9-9"}});
    cases.push_back({"a lap whose timer paused keeps its span",
                     File().Records(0, 59).Lap(0, 59, 30, 100).Session(0, 59, 1, 0), {"60:0-59*"}});
    // All three sessions come last, so the records can be split only by span: 0 to 9, 100 to 104
    // and 200 to 219. The last session holds two laps and so two segments.
    cases.push_back({"sessions at the end of a multisport file",
                     File().Records(0, 9).Records(100, 104).Records(200, 219).Lap(0, 9, 9, 100).Lap(100, 4, 4, 10)
                         .Lap(200, 9, 9, 100).Lap(210, 9, 9, 100).Session(0, 9, 5, 18).Session(100, 4, 3, 0)
                         .Session(200, 19, 1, 0),
                     {"10:0-9*", "5:100-104*", "10:200-209* 10:210-219*"}});
    cases.push_back({"sessions in file order, as most devices write them",
                     File().Records(0, 9).Lap(0, 9, 9, 100).Session(0, 9, 2, 0).Records(20, 29).Lap(20, 9, 9, 100)
                         .Session(20, 9, 1, 0),
                     {"10:0-9*", "10:20-29*"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParseList list = Read(c.file);
        EXPECT_EQ(list.kind, FitLaps);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(list.activities.size(), c.activities.size());
        for (std::size_t a = 0; a < c.activities.size(); ++a) {
            EXPECT_EQ(Segments(list.activities[a]), c.activities[a]);
        }
    }
}

TEST(GroupRecords, GivesALapItsValuesAndAnActivityItsSessionsSportAndName)
{
    // The first lap lasts 9 seconds but its timer ran for 8, so the two cannot be confused below.
    const ParseList list = Read(File().Records(0, 9).Records(100, 109).Lap(0, 9, 8, 2500).Lap(100, 9, 9, 300)
                                    .Session(0, 9, 5, 18).Session(100, 9, 2, 6));
    ASSERT_EQ(list.activities.size(), 2u);
    EXPECT_EQ(list.activities[0].name, "Swimming, open water");
    EXPECT_EQ(list.activities[0].sport, 5);
    EXPECT_EQ(list.activities[1].name, "Cycling, indoor");
    EXPECT_EQ(list.activities[1].sport, sportCycling);
    const ParseSegment& lap = list.activities[0].segments[0];
    // The duration is the timer time, 8, while the finish is 9 seconds after the start. The 2500
    // centimetres become 25 metres.
    EXPECT_DOUBLE_EQ(lap.lapDuration, 8);
    EXPECT_DOUBLE_EQ(lap.lapDistance, 25);
    EXPECT_DOUBLE_EQ(lap.lapStartTime, fitEpoch);
    EXPECT_DOUBLE_EQ(lap.lapFinishTime, fitEpoch + 9);
}

TEST(GroupRecords, KeepsTheFiguresTheDeviceWroteInItsLapsAndSession)
{
    const Figures lapFigures{150, 171, 80, 210, 12, 9, 0xFD}; // -3 °C
    // The heart rates are real zeros, not the invalid 0xFF, and must still count as missing. The
    // temperature keeps its default, which is invalid too.
    const Figures strapOff{0, 0, noByte, noShort, noShort, noShort};
    const ParseList list = Read(File().Records(0, 9).Lap(0, 4, 4, 100, lapFigures).Lap(5, 4, 4, 100, strapOff)
                                    .Session(0, 9, 1, 0, {148, 175, 82, 205, 20, 18, 21}));
    ASSERT_EQ(list.activities.size(), 1u);
    const ParseActivity& activity = list.activities[0];
    ASSERT_EQ(activity.segments.size(), 2u);
    const DeviceFigures& first = activity.segments[0].deviceFigures;
    EXPECT_EQ(first.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 150);
    EXPECT_EQ(first.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 171);
    EXPECT_EQ(first.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], 80);
    EXPECT_EQ(first.values[FigurePlace(Channel::Power, ChannelFigure::Average)], 210);
    EXPECT_EQ(first.ascent, 12);
    EXPECT_EQ(first.descent, 9);
    EXPECT_EQ(first.values[FigurePlace(Channel::Temperature, ChannelFigure::Average)], -3);
    // Invalid values, and a heart rate of 0, are figures the device did not have.
    const DeviceFigures& second = activity.segments[1].deviceFigures;
    // A missing figure is NaN, which equals nothing, itself included, so it needs isnan and not a
    // comparison.
    for (float value : {second.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], second.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], second.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)],
                         second.values[FigurePlace(Channel::Power, ChannelFigure::Average)],
                         second.values[FigurePlace(Channel::Temperature, ChannelFigure::Average)], second.ascent,
                         second.descent}) {
        EXPECT_TRUE(std::isnan(value));
    }
    // The session's 148 differs from the 150 of the only lap with a heart rate, so it shows that
    // the activity takes the session's own figure and not one worked out from laps.
    EXPECT_EQ(activity.deviceFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 148);
    EXPECT_EQ(activity.deviceFigures.descent, 18);
    EXPECT_EQ(activity.deviceFigures.values[FigurePlace(Channel::Temperature, ChannelFigure::Average)], 21);
    EXPECT_EQ(activity.sport, sportRunning);
    EXPECT_EQ(activity.name, "Running");
}

TEST(GroupRecords, ReadsTheFractionalCadence)
{
    // 85 and 64/128 give 85.5. An invalid fraction leaves the whole 86, and a fraction without a
    // whole cadence gives no value rather than 0.5.
    const ParseList list = Read(File().Cadence(0, 85, 64).Cadence(1, 86, noByte).Cadence(2, noByte, 64));
    const ParseActivity& activity = list.activities.at(0);
    EXPECT_EQ(activity.channels.value(Channel::Cadence, 0), 85.5f);
    EXPECT_EQ(activity.channels.value(Channel::Cadence, 1), 86.0f);
    EXPECT_TRUE(std::isnan(activity.channels.value(Channel::Cadence, 2)));
}

TEST(GroupRecords, GivesEveryActivityTheTimersPausesAndTheDevicesZone)
{
    // The events stand after the records they interrupt, so the pauses must come from their times
    // and not their place in the file.
    const ParseList list = Read(File().Timer(0, 0).Records(0, 19).Timer(5, 1).Timer(8, 0).Timer(19, 4)
                                    .Lap(0, 19, 16, 100).Session(0, 19, 2, 0).Activity(19, 19 + 7200));
    const ParseActivity& activity = list.activities.at(0);
    // The stop at 19 has no start after it, so its pause never ends.
    const std::vector<TimerPause> expected = {{fitEpoch + 5, fitEpoch + 8},
                                              {fitEpoch + 19, std::numeric_limits<double>::infinity()}};
    EXPECT_EQ(activity.pauses, expected);
    EXPECT_EQ(activity.zoneOffset, 7200);

    // A clock never set, or beyond any zone, gives no zone.
    for (std::uint64_t local : {19 + 18 * 60, 19 + 15 * 3600}) {
        SCOPED_TRACE(local);
        EXPECT_EQ(Read(File().Records(0, 3).Activity(19, local)).activities.at(0).zoneOffset, std::nullopt);
    }
    // Local time 0 against 3600 is an hour behind UTC, so the difference has to be signed.
    EXPECT_EQ(Read(File().Records(0, 3).Activity(3600, 0)).activities.at(0).zoneOffset, -3600);
}

TEST(TimerPauses, RunsFromAStopToTheNextStart)
{
    using fit_import::TimerEvent;
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<TimerEvent> events;
        std::vector<TimerPause> pauses;
    };
    // An event is a FIT second and a type; 8 and 9 are stops as well. In the repeated stop, the
    // pause opened at 10 keeps that start when another stop comes at 12, and the start at 20
    // closes it.
    const Case cases[] = {
        {"none", {}, {}},
        {"start only", {{5, 0}}, {}},
        {"the events of the last leg only: it ran before them", {{10, 1}, {20, 0}}, {{fitEpoch + 10, fitEpoch + 20}}},
        {"every kind of stop, a stop repeated", {{10, 8}, {12, 1}, {20, 0}, {30, 9}, {40, 0}, {50, 4}},
         {{fitEpoch + 10, fitEpoch + 20}, {fitEpoch + 30, fitEpoch + 40}, {fitEpoch + 50, inf}}},
        {"out of time order", {{20, 0}, {10, 1}}, {{fitEpoch + 10, fitEpoch + 20}}},
        {"a marker is no stop", {{10, 3}, {20, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_import::TimerPauses(c.events), c.pauses);
    }
}

TEST(SportName, WordsTheSportAndSubSportAsTheProfileDoes)
{
    struct Case {
        std::uint8_t sport;
        std::uint8_t subSport;
        const char* name;
    };
    // An unknown sub-sport, such as 200, falls back to the bare sport, while an unknown sport
    // gives an empty name whatever its sub-sport.
    const Case cases[] = {
        {2, 0, "Cycling"},          {2, 6, "Cycling, indoor"},     {5, 18, "Swimming, open water"},
        {3, 0, "Transition"},       {1, 1, "Running, treadmill"},  {4, 15, "Fitness equipment, elliptical"},
        {1, 255, "Running"},        {1, 200, "Running"},           {255, 6, ""},
        {200, 0, ""},
    };
    for (const Case& c : cases) {
        // Cast to int because a one-byte integer would print as a character.
        SCOPED_TRACE(testing::Message() << int(c.sport) << "/" << int(c.subSport));
        EXPECT_EQ(fit_import::SportName(c.sport, c.subSport), c.name);
    }
}

} // namespace
} // namespace drovik
