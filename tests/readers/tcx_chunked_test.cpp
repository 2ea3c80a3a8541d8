/*
 * Checks that a TCX file read in chunks, with varying numbers of threads, gives what a single pass
 * gives: the same acceptance, messages and parse list. SoundFile writes the text, a test leaves it
 * whole, damages it or adds a point, and ExpectSameInChunks reads the result both ways. The single
 * pass is the measure, so no result is written down for a damaged file, and a refusal is as good
 * as a list if both ways agree. One test instead stops a chunked reading through its progress
 * callback.
 */
#include "readers/tcx_reader.h"

#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace drovik {
namespace {

using namespace std::string_literals;

// A read of a file: whether it was accepted, its messages and its list.
struct Reading {
    bool accepted = false;
    std::vector<std::string> messages;
    ParseList list;
};

Reading Read(const std::string& path, const ChunkingOptions& options)
{
    Reading reading;
    RecordingMessageSink sink;
    reading.accepted = ReadTcxParseList(path, sink, reading.list, options);
    reading.messages = sink.messages;
    return reading;
}

// The highest limit makes every file count as small, so chunk size and thread count can keep their
// defaults.
ChunkingOptions OnePass()
{
    ChunkingOptions options;
    options.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    options.quickForms = false; // the long way, which the quick forms must match
    return options;
}

// The limit of 1 byte gets even these short test files cut into chunks, where a larger one could
// leave them whole.
ChunkingOptions Chunks(std::size_t chunkBytes, unsigned threads)
{
    ChunkingOptions options;
    options.chunkBytes = chunkBytes;
    options.smallFileBytes = 1;
    options.threads = threads;
    return options;
}

// Reads the file in one pass and in chunks of every given size, and expects
// the same outcome, messages and list each time.
void ExpectSameInChunks(const std::string& path, const std::vector<std::size_t>& chunkSizes)
{
    const Reading expected = Read(path, OnePass());
    unsigned threads = 1;
    for (const std::size_t chunkBytes : chunkSizes) {
        // Runs through 2, 3, 4, 1 and round again, so a call with three sizes uses 2, 3 and 4
        // threads, and one thread comes only with a fourth size.
        threads = threads % 4 + 1;
        SCOPED_TRACE(testing::Message()
                     << "chunks of " << chunkBytes << ", " << threads << " threads");
        const Reading reading = Read(path, Chunks(chunkBytes, threads));
        EXPECT_EQ(reading.accepted, expected.accepted);
        EXPECT_EQ(reading.messages, expected.messages);
        EXPECT_EQ(test::ParseListDifference(reading.list, expected.list), "");
    }
}

// The time text of `seconds` after the universal time `start`.
std::string Time(std::time_t start, int seconds)
{
    const std::time_t at = start + seconds;
    std::tm fields{};
    gmtime_r(&at, &fields);
    // Room for 20 characters and the closing NUL: 1349258400 with 0 seconds gives
    // "2012-10-03T10:00:00Z", whatever time zone is set.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// A file of two activities with laps of every kind (with and without their
// totals and start, points beyond a lap's time, points without a position),
// points written in several ways, then a course. Points are `step` seconds
// apart from `start`.
std::string SoundFile(std::time_t start, int step)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<TrainingCenterDatabase\n"
                       "  xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\n"
                       "  <Activities>\n";
    int seconds = 0;
    // Sees `seconds` by reference, and only points move that on, so a lap starts at the time of
    // its first point. With a step of 7 the second lap starts at 12 * 7 = 84 seconds.
    const auto now = [&] { return Time(start, seconds); };
    for (int activity = 0; activity < 2; ++activity) {
        text += "    <Activity Sport=\"Running\">\n      <Id>Run " + std::to_string(activity)
            + "</Id>\n";
        for (int lap = 0; lap < 3; ++lap) {
            // In the second activity the first lap lacks its start and the last lacks its totals;
            // the other laps have both.
            const bool withStart = !(activity == 1 && lap == 0);
            const bool withTotals = !(activity == 1 && lap == 2);
            text += withStart ? "      <Lap StartTime=\"" + now() + "\">\n"
                              : "      <Lap Intensity=\"Active\">\n";
            // With a step of 7 the first lap lasts 63 seconds while its points run to 77, so those
            // at 70 and 77 lie beyond it. The 100000 seconds of the other laps reach far past
            // their points.
            if (withTotals) {
                // The first lap's time ends before its last points.
                text += "        <TotalTimeSeconds>" + std::to_string(lap == 0 ? 9 * step : 100000)
                    + "</TotalTimeSeconds>\n        <DistanceMeters>" + std::to_string(300 + lap)
                    + ".5</DistanceMeters>\n";
            }
            text += "        <Track>\n";
            for (int point = 0; point < 12; ++point) {
                const std::string latitude = "<LatitudeDegrees>51."
                    + std::to_string(5000 + point * 7 + lap) + "</LatitudeDegrees>";
                const std::string longitude = "<LongitudeDegrees>-0."
                    + std::to_string(1000 + point * 3) + "</LongitudeDegrees>";
                text += "          <Trackpoint>\n            <Time>" + now() + "</Time>\n";
                // Points 3 and 8 of a lap have no position, points 1, 5 and 9 have it on one line,
                // and the others spread it over four.
                if (point % 5 == 3) {
                    // No position: skipped.
                } else if (point % 4 == 1) {
                    text += "            <Position>" + latitude + longitude + "</Position>\n";
                } else {
                    text += "            <Position>\n              " + latitude + "\n              "
                        + longitude + "\n            </Position>\n";
                }
                // Points 2, 5, 8 and 11 go without an altitude, so point 8 has neither position
                // nor altitude.
                if (point % 3 != 2) {
                    text += "            <AltitudeMeters>" + std::to_string(20 + point)
                        + ".25</AltitudeMeters>\n";
                }
                text += "          </Trackpoint>\n";
                seconds += step;
            }
            text += "        </Track>\n      </Lap>\n";
        }
        text += "      <Creator><Name>Watch</Name></Creator>\n    </Activity>\n";
    }
    // The course holds a point with a time but no position, outside the activities. The first test
    // expects two activities in spite of it.
    text += "  </Activities>\n  <Courses><Course><Name>Loop</Name>\n"
            "    <Trackpoint><Time>2012-10-01T00:00:00Z</Time></Trackpoint>\n"
            "  </Course></Courses>\n</TrainingCenterDatabase>\n";
    return text;
}

TEST(ReadTcxInChunks, ReadsASoundFileAsInOnePass)
{
    test::TemporaryFolder folder;
    const std::string path = folder.Write("sound.tcx", SoundFile(1349258400, 7));
    const Reading reading = Read(path, OnePass());
    // Checked before the comparison because two readings that both failed would agree as well.
    ASSERT_TRUE(reading.accepted) << testing::PrintToString(reading.messages);
    ASSERT_EQ(reading.list.count(), 2);
    ASSERT_EQ(reading.list.activities[1].segmentCount(), 3);
    // Chunks of 1 byte cut between every two characters, while 1 << 20 is more than the whole
    // file.
    ExpectSameInChunks(path, {1, 2, 3, 7, 16, 50, 120, 333, 1000, 4096, 1 << 20});
}

TEST(ReadTcxInChunks, StopsWhenTheProgressSaysSoAndShowsNothing)
{
    test::TemporaryFolder folder;
    const std::string path = folder.Write("sound.tcx", SoundFile(1349258400, 7));
    ChunkingOptions options;
    options.chunkBytes = 50;
    options.smallFileBytes = 1;
    int told = 0;
    // True on the first call and false on the second, where the reading has to stop. Chunks of 50
    // bytes give it enough calls to get there, and `told` still being 2 afterwards shows that no
    // third call came.
    options.progress = [&](std::uint64_t, std::uint64_t) { return ++told < 2; };
    const Reading reading = Read(path, options);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(reading.accepted);
    EXPECT_EQ(reading.messages, std::vector<std::string>());
    EXPECT_EQ(reading.list.count(), 0);
}

TEST(ReadTcxInChunks, ReadsDamagedFilesAsInOnePass)
{
    const std::string sound = SoundFile(1349258400, 7);
    // Texts that change what the lines around them mean.
    const std::string inserts[] = {
        "<Trackpoint>",
        "</Trackpoint>",
        "<Lap StartTime=\"2012-10-03T11:00:00Z\">",
        "</Lap>",
        "<Activity Sport=\"Biking\">",
        "</Activity>",
        "<Id>Again</Id>",
        "<TotalTimeSeconds>5</TotalTimeSeconds>",
        "<DistanceMeters>7</DistanceMeters>",
        "<TotalTimeSeconds>x</TotalTimeSeconds>",
        "<Time>2012-10-03T10:00:01Z</Time>",
        "<LatitudeDegrees>91</LatitudeDegrees>",
        "<AltitudeMeters>1</AltitudeMeters><AltitudeMeters>2</AltitudeMeters>",
        "<?xml version=\"1.0\"?>",
        "</xml>",
        "</TrainingCenterDatabase>",
        "<TrainingCenterDatabase xmlns=\"y\">",
        std::string(10050, 'z'),
        "a\0<Trackpoint>"s,
    };
    // The `s` suffix keeps the zero byte and what follows it; a string made from the plain literal
    // would end there.
    const std::string bytes = "<>/\n\0 x9.-Z\r"s;
    std::mt19937 random(20121028);
    test::TemporaryFolder folder;
    for (int variant = 0; variant < 120; ++variant) {
        std::string text = sound;
        const std::size_t at = random() % text.size();
        // The four kinds of damage take turns, 30 variants each: cut the file off, change a byte,
        // add a line, take out a line. A cut at 0 leaves an empty file.
        switch (variant % 4) {
        case 0:
            text.resize(at);
            break;
        case 1:
            text[at] = bytes[random() % bytes.size()];
            break;
        case 2: {
            // On the first line `rfind` finds nothing and returns npos, and npos + 1 wraps to 0,
            // the start of the text.
            const std::size_t lineStart = text.rfind('\n', at) + 1;
            text.insert(lineStart, inserts[random() % std::size(inserts)] + "\n");
            break;
        }
        default: {
            const std::size_t lineStart = text.rfind('\n', at) + 1;
            // A line that starts at 100 and has its break at 130 gives 130 - 100 + 1 = 31
            // characters, so the break goes with it. The sound text ends in a line break, so
            // `find` has one to reach from any `at`.
            text.erase(lineStart, text.find('\n', at) - lineStart + 1);
            break;
        }
        }
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        const std::string path = folder.Write("damaged.tcx", text);
        ExpectSameInChunks(path, {4 + random() % 30, 40 + random() % 200, 300 + random() % 2000});
    }
}

TEST(ReadTcxInChunks, ReadsUnusualPointValuesAsInOnePass)
{
    // Each line goes into a trackpoint of its own in the middle of a sound
    // file, which gives the point's other values, so that it is read inside
    // a chunk taken as it was read.
    enum Kind { Time, Latitude, Longitude, Other };
    struct Case {
        // Tells which of the point's usual values `line` replaces, so that it is not written a
        // second time; Other replaces none. Inside this test `Time` is the enumerator and hides
        // the function of that name.
        Kind kind;
        std::string line;
    };
    const Case cases[] = {
        {Latitude, "<LatitudeDegrees>90</LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees>-90.0000001</LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees>nan</LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees>1e1</LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees>0x10</LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees> +5</LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees>5x</LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees></LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees>5</LatitudeDegrees><LatitudeDegrees>6</LatitudeDegrees>"},
        {Latitude, "<LatitudeDegrees>5</latitudedegrees>"},
        {Latitude, "<LatitudeDegrees>5"},
        {Latitude, "<LatitudeDegrees>5</LatitudeDegrees>\n<LatitudeDegrees>5</LatitudeDegrees>"},
        {Longitude, "<LongitudeDegrees>180</LongitudeDegrees>"},
        {Longitude, "<LongitudeDegrees>-180.5</LongitudeDegrees>"},
        {Other, "<AltitudeMeters>inf</AltitudeMeters>"},
        {Other, "<AltitudeMeters>nan</AltitudeMeters>"},
        {Other, "<AltitudeMeters>-1e308</AltitudeMeters>"},
        {Other, "<AltitudeMeters>high</AltitudeMeters>"},
        {Other, "<AltitudeMeters>1</AltitudeMeters>\n<AltitudeMetres>2</AltitudeMetres>"},
        {Time, "<Time>2012-10-03T10:59:59Z</Time>"},
        {Time, "<Time>2012-13-03T10:00:00Z</Time>"},
        {Time, "<Time>2012-02-29T10:00:00.5Z</Time>"},
        {Time, "<Time>2012-10-03T10:00:00Z</Time>\n<Time>2012-10-03T10:00:00Z</Time>"},
        {Time, "<Time>2012-10-03T10:00:00Z</Time><Lap StartTime=\"2012-10-03T10:00:00Z\">"},
        {Other, "<DistanceMeters>5</DistanceMeters><Trackpoint>"},
        {Other, "<DistanceMeters>x</DistanceMeters>"},
        {Other, "<DistanceMeters>1</DistanceMeters></Trackpoint>"},
        {Other, "</Trackpoint>"},
        {Other, "</trackpoint>"},
        {Other, "</Trackpoint></Lap>"},
    };
    const std::string sound = SoundFile(1349258400, 7);
    // Searches backwards from the middle, so it finds the last trackpoint that starts there or
    // before.
    const std::size_t middle = sound.rfind("<Trackpoint>", sound.size() / 2);
    const std::size_t lineStart = sound.rfind('\n', middle) + 1;
    const std::size_t timeAt = sound.find("<Time>", middle);
    // The added point takes the time of the trackpoint it is put in front of, so its time fits the
    // order of the points around it.
    const std::string time = sound.substr(timeAt, sound.find('\n', timeAt) - timeAt);
    test::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A Latitude case becomes `<Trackpoint>`, the copied time, the case's line, the longitude
        // -0.25 and `</Trackpoint>`. An Other case keeps time, latitude and longitude and has its
        // line after the time.
        std::string point = "<Trackpoint>\n";
        point += c.kind == Time ? "" : time + "\n";
        point += c.line + "\n";
        point += c.kind == Latitude ? "" : "<LatitudeDegrees>51.25</LatitudeDegrees>\n";
        point += c.kind == Longitude ? "" : "<LongitudeDegrees>-0.25</LongitudeDegrees>\n";
        point += "</Trackpoint>\n";
        std::string text = sound;
        text.insert(lineStart, point);
        const std::string path = folder.Write("values.tcx", text);
        ExpectSameInChunks(path, {200, 700, 3000});
    }
}

TEST(ReadTcxInChunks, ConvertsTimesAcrossAChangeOfClockAsInOnePass)
{
    // Times are written in universal time and kept as local time. Where the
    // clocks go back an hour of local times occurs twice, with the same
    // daylight-saving flag in Moscow in October 2014.
    struct Case {
        const char* zone;
        bool fromZoneFile;   // else a rule in the text itself
        std::time_t start;
    };
    // At 300 seconds a step the 72 points run from 22:00 to 03:55. Under the first rule the clocks
    // go back at 01:00 universal time, so local times from 01:00 to 01:55 come twice: in the last
    // lap of the first activity and in the first lap of the second.
    const Case cases[] = {
        {"GMT0BST,M3.5.0/1,M10.5.0", false, 1351375200}, // 2012-10-27 22:00
        {"Europe/Moscow", true, 1414274400},             // 2014-10-25 22:00
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // A rule in the text needs no file. A zone name whose file is absent is commonly taken as
        // universal time, which has no change of clock to test.
        if (c.fromZoneFile
            && !std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / c.zone)) {
            std::printf("%s is not installed: skipped\n", c.zone);
            continue;
        }
        // Stays in scope for the single pass and the chunked readings alike, as they can be
        // compared only under one zone.
        const test::ZoneSetting zone(c.zone);
        test::TemporaryFolder folder;
        const std::string path = folder.Write("change.tcx", SoundFile(c.start, 300));
        const Reading reading = Read(path, OnePass());
        ASSERT_TRUE(reading.accepted);
        ExpectSameInChunks(path, {1, 5, 40, 300, 2000});
    }
}

} // namespace
} // namespace drovik
