/*
 * Tests the reading of FIT activity files from disk, down to the messages a user sees.
 * ActivityFile builds the bytes, and Parse puts them in a temporary folder and returns the parsed
 * list with its failure text and information lines. The first tests check how points, laps and
 * sessions become segments and activities and how raw units are converted. The later ones go
 * through ReadFitFile, which fills a LoadedFile and reports faults to a sink, with damaged files,
 * cut files and samples. The cut-file test also holds the streaming decoder to the same results.
 */
#include "readers/fit/fit_reader.h"

#include "support/fit_writer.h"
#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>

namespace drovik {
namespace {

using test::FitHeader;
using test::FitWriter;

// Unix time of FIT time zero. It is an integer here so that expected times also serve as whole
// seconds for the C time functions.
constexpr std::int64_t fitEpoch = 631065600;
// The invalid value of a signed 32-bit field, which positions are; noValue is that of an unsigned
// one, for times and totals.
constexpr std::uint64_t noPosition = 0x7FFFFFFF;
constexpr std::uint64_t noValue = 0xFFFFFFFF;

// Local numbers of the messages an activity file is written with.
enum Local : std::uint8_t {
    // Three local numbers stand for the same global record message, 20, and two for the activity
    // message, 34, so that one file can mix several layouts of a message.
    PointLocal, LapLocal, SessionLocal, ActivityLocal, ShortActivityLocal,
    EnhancedPointLocal, BarePointLocal, FileIdLocal,
};

// An activity file as devices write it, a message at a time.
class ActivityFile {
public:
    ActivityFile()
    {
        // The file id comes first, with type 4, an activity, as FIT expects of a file. Each
        // definition precedes its data, and the order of its fields is the order of values in the
        // Data calls. The three point layouts carry the altitude in two bytes, in four bytes, or
        // not at all.
        writer.Define(FileIdLocal, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
            .Data(FileIdLocal, {4, 1000})
            .Define(PointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}})
            .Define(EnhancedPointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {78, 4, 0x86}})
            .Define(BarePointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}})
            .Define(LapLocal, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
            .Define(SessionLocal, 18, {{253, 4, 0x86}})
            .Define(ActivityLocal, 34, {{253, 4, 0x86}, {1, 2, 0x84}, {2, 1, 0x00}, {3, 1, 0x00}, {4, 1, 0x00}})
            .Define(ShortActivityLocal, 34, {{253, 4, 0x86}, {2, 1, 0x00}, {3, 1, 0x00}, {4, 1, 0x00}});
    }

    // One point a second from `from` to `to` FIT seconds, one metre apart.
    ActivityFile& Points(std::uint32_t from, std::uint32_t to)
    {
        // Both ends are included, so Points(100, 109) writes ten points.
        for (std::uint32_t t = from; t <= to; ++t) {
            Point(t, 536870912 + 100 * t, 268435456);
        }
        return *this;
    }
    // Altitude is stored as five times the metres plus 500, so the default 3000 is 3000 / 5 - 500,
    // or 100 metres.
    ActivityFile& Point(std::uint64_t time, std::uint64_t latitude, std::uint64_t longitude,
                        std::uint64_t altitude = 3000)
    {
        writer.Data(PointLocal, {time, latitude, longitude, altitude});
        return *this;
    }
    ActivityFile& Lap(std::uint64_t start, std::uint64_t end, std::uint64_t timerMs, std::uint64_t distanceCm)
    {
        // The end goes first because the lap's timestamp is the first field defined. No elapsed
        // time is written, so a lap's span has to come from its start and this timestamp.
        writer.Data(LapLocal, {end, start, timerMs, distanceCm});
        return *this;
    }
    ActivityFile& Session(std::uint32_t time)
    {
        // The session has a timestamp and nothing else: no start and no sport.
        writer.Data(SessionLocal, {time});
        return *this;
    }

    // Open to the tests, which add messages the methods above do not cover and take the finished
    // bytes from it.
    FitWriter writer;
};

struct Parsed {
    bool ok = false;
    ParseList list;
    std::string failure;
    std::vector<std::string> information;
};

Parsed Parse(const std::string& bytes)
{
    test::TemporaryFolder folder;
    RecordingMessageSink sink;
    Parsed parsed;
    // Set before parsing, so a case that expects FromPoints shows that the parser changed it.
    parsed.list.kind = FitLaps;
    parsed.ok = ParseFitFile(folder.Write("activity.fit", bytes), parsed.list, sink, parsed.failure);
    // Copied out because the sink ends with this function.
    parsed.information = sink.information;
    return parsed;
}

// Converts in the zone of the machine running the test, so expected local times hold wherever it
// runs.
CalendarTime LocalTime(std::int64_t seconds)
{
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&value, &local);
    return FromStdTm(local);
}

TEST(ParseFitFile, MakesASegmentOfEachLapAndAnActivityOfEachSession)
{
    ActivityFile file;
    // Two laps lie within the first session and one within the second. Each lap and session is
    // written after its own points.
    file.Points(100, 109).Lap(100, 109, 9000, 5000).Points(110, 119).Lap(110, 119, 9500, 6000).Session(119);
    file.Points(200, 204).Lap(200, 204, 4000, 700).Session(204);
    const Parsed parsed = Parse(file.writer.File());
    ASSERT_TRUE(parsed.ok) << parsed.failure;
    EXPECT_EQ(parsed.list.kind, FitLaps);
    ASSERT_EQ(parsed.list.count(), 2);
    const ParseActivity& first = parsed.list.activities[0];
    // The session names no sport, so there is nothing to make a name from.
    EXPECT_EQ(first.name, "");
    ASSERT_EQ(first.segmentCount(), 2);
    const ParseSegment& lap = first.segments[1];
    EXPECT_EQ(lap.pointCount(), 10);
    EXPECT_EQ(lap.lapStartTime, 110 + fitEpoch);
    EXPECT_EQ(lap.lapFinishTime, 119 + fitEpoch);
    // Totals change unit: 9500 milliseconds are 9.5 seconds and 6000 centimetres are 60 metres.
    EXPECT_DOUBLE_EQ(lap.lapDuration, 9.5);
    EXPECT_DOUBLE_EQ(lap.lapDistance, 60.0);
    EXPECT_DOUBLE_EQ(lap.earliestTime, 110 + fitEpoch);
    ASSERT_EQ(parsed.list.activities[1].segmentCount(), 1);
    EXPECT_DOUBLE_EQ(parsed.list.activities[1].segments[0].lapDistance, 7.0);
}

TEST(ParseFitFile, GivesPointsWithoutALapASegmentOfTheirOwn)
{
    // Points no lap describes, and laps without totals, leave the lap values at zero.
    struct Case {
        const char* name;
        ActivityFile file;
        SourceKind kind;
        std::vector<int> points;
        std::vector<double> lapDistances;
    };
    // A lap that lacks its distance or timer time still separates points 0 to 4 from 5 to 7, but
    // its totals are dropped and the list counts as FromPoints. Without a start it has no span to
    // use. A lap that holds no point, such as 5 to 9 after points 0 to 4, adds no segment.
    Case cases[] = {
        {"no laps", ActivityFile().Points(0, 9).Session(9), FitLaps, {10}, {0}},
        {"points after the last lap", ActivityFile().Points(0, 4).Lap(0, 4, 4000, 100).Points(5, 7),
         FitLaps, {5, 3}, {1, 0}},
        {"no session", ActivityFile().Points(0, 2).Lap(0, 2, 2000, 100).Points(3, 4).Lap(3, 4, 1000, 50),
         FitLaps, {3, 2}, {1, 0.5}},
        {"lap without a distance", ActivityFile().Points(0, 4).Lap(0, 4, 4000, noValue).Points(5, 7),
         FromPoints, {5, 3}, {0, 0}},
        {"lap without a timer time", ActivityFile().Points(0, 4).Lap(0, 4, noValue, 100).Points(5, 7),
         FromPoints, {5, 3}, {0, 0}},
        {"lap without a start", ActivityFile().Points(0, 4).Lap(noValue, 4, 4000, 100), FromPoints, {5}, {0}},
        // A lap written before its records still describes them by its span.
        {"lap before any point", ActivityFile().Lap(0, 4, 4000, 100).Points(0, 4), FitLaps, {5}, {1}},
        {"lap after a lap", ActivityFile().Points(0, 4).Lap(0, 4, 4000, 100).Lap(5, 9, 4000, 200),
         FitLaps, {5}, {1}},
        {"lap after a session", ActivityFile().Points(0, 4).Session(4).Lap(0, 4, 4000, 200), FitLaps, {5}, {0}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.file.writer.File());
        ASSERT_TRUE(parsed.ok) << parsed.failure;
        EXPECT_EQ(parsed.list.kind, c.kind);
        ASSERT_EQ(parsed.list.count(), 1);
        const ParseActivity& activity = parsed.list.activities[0];
        // Checked first because the loop indexes both lists by the same number.
        ASSERT_EQ(activity.segments.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(activity.segments[i].pointCount(), c.points[i]);
            EXPECT_DOUBLE_EQ(activity.segments[i].lapDistance, c.lapDistances[i]);
        }
        // An expected distance of 0 marks a segment without lap values. Its duration is then 0 as
        // well, but its start is NaN, since 0 would be a real time.
        if (c.lapDistances.back() == 0) {
            EXPECT_EQ(activity.segments.back().lapDuration, 0.0);
            EXPECT_TRUE(std::isnan(activity.segments.back().lapStartTime));
        }
    }
}

TEST(ParseFitFile, KeepsEveryPointOfALapWhoseTimerPaused)
{
    // An auto-paused lap's timer time is shorter than its span: its points
    // are all its own, and its totals stay the lap's.
    ActivityFile file;
    file.Points(1000, 1065).Lap(1000, 1065, 60000, 6000);
    const Parsed parsed = Parse(file.writer.File());
    ASSERT_TRUE(parsed.ok) << parsed.failure;
    const ParseSegment& segment = parsed.list.activities[0].segments[0];
    // Seconds 1000 to 1065 are 66 points. Ending the lap by its 60 seconds of timer would stop at
    // 1060 and lose the last five.
    ASSERT_EQ(segment.pointCount(), 66);
    EXPECT_DOUBLE_EQ(segment.points.back().timeValue, 1065 + fitEpoch);
    EXPECT_TRUE(segment.lapDescribed);
    EXPECT_DOUBLE_EQ(segment.lapDuration, 60);
}

TEST(ParseFitFile, ConvertsPositionAltitudeAndTime)
{
    ActivityFile file;
    // The writer takes unsigned values, so a negative position goes in as its 32-bit two's
    // complement; -268435456 semicircles are -22.5 degrees.
    file.Point(0, 536870912, static_cast<std::uint32_t>(-268435456), 3000)
        .Point(1, static_cast<std::uint32_t>(-536870912), 0, 2500)
        .Point(2, noPosition, 5, 3000)   // no fix: no point
        .Point(3, 5, noPosition, 3000)
        .Point(noValue, 5, 5, 3000)      // no time
        .Point(4, 5, 5, 0xFFFF)          // no altitude: still a point
        .Point(1600000000, 5, 5, 2600);  // past 2038 in Unix time
    // The four-byte altitude has the same scale as the short one. Neither a message without an
    // altitude field nor one with an invalid altitude loses its point.
    file.writer.Data(EnhancedPointLocal, {5, 5, 5, 3000}).Data(BarePointLocal, {6, 5, 5});
    file.writer.Data(EnhancedPointLocal, {7, 5, 5, noValue});
    const Parsed parsed = Parse(file.writer.File());
    ASSERT_TRUE(parsed.ok) << parsed.failure;
    ASSERT_EQ(parsed.list.count(), 1);
    const std::vector<ParsePoint>& points = parsed.list.activities[0].segments[0].points;
    // Ten points are written and three dropped: two lack half of their position and one lacks its
    // time.
    ASSERT_EQ(points.size(), 7u);

    EXPECT_DOUBLE_EQ(points[0].latitude, 45.0);
    EXPECT_DOUBLE_EQ(points[0].longitude, -22.5);
    EXPECT_DOUBLE_EQ(points[0].elevation, 100.0);
    EXPECT_DOUBLE_EQ(points[0].timeValue, 631065600.0);
    LocalTimeConverter localTimes;
    EXPECT_EQ(LocalTimeOfTimeValue(localTimes, points[0].timeValue), LocalTime(fitEpoch));
    EXPECT_DOUBLE_EQ(points[1].latitude, -45.0);
    // 2500 / 5 - 500 is 0, so an elevation of 0 can be a measured one as well as a missing one.
    EXPECT_DOUBLE_EQ(points[1].elevation, 0.0);

    struct Case { double time; double elevation; };
    // The points stay in file order, so the one at 1600000000 comes before 5, 6 and 7. Missing
    // altitudes read as 0, and 2600 gives 20 metres.
    const Case rest[] = {
        {4, 0.0}, {1600000000, 20.0}, {5, 100.0}, {6, 0.0}, {7, 0.0},
    };
    for (std::size_t i = 0; i < std::size(rest); ++i) {
        SCOPED_TRACE(i);
        // The first two points were checked above, so the table starts at the third.
        EXPECT_DOUBLE_EQ(points[2 + i].timeValue, rest[i].time + fitEpoch);
        EXPECT_DOUBLE_EQ(points[2 + i].elevation, rest[i].elevation);
    }
    EXPECT_EQ(LocalTimeOfTimeValue(localTimes, points[3].timeValue), LocalTime(1600000000 + fitEpoch));
    // Years count from 1900, so 138 is 2038. The time is 2231065600 in Unix seconds, beyond the
    // 2147483647 a signed 32-bit time can hold.
    EXPECT_GE(LocalTimeOfTimeValue(localTimes, points[3].timeValue).year, 138);
    // The earliest time is the smallest one, here that of the first point at FIT second 0.
    EXPECT_DOUBLE_EQ(parsed.list.activities[0].segments[0].earliestTime, fitEpoch);
}

TEST(ParseFitFile, SkipsRecordsWithoutAPositionEntirely)
{
    ActivityFile file;
    // One point lacks its latitude and the other its longitude. The lap and the session then have
    // no points to hold, so they make no activity, yet the parse succeeds.
    file.Point(1, noPosition, 5).Session(2).Point(3, 5, noPosition).Lap(0, 3, 3000, 100);
    const Parsed parsed = Parse(file.writer.File());
    ASSERT_TRUE(parsed.ok) << parsed.failure;
    EXPECT_EQ(parsed.list.count(), 0);
}

TEST(ParseFitFile, WritesALineForEachActivityMessage)
{
    ActivityFile file;
    file.Points(0, 2);
    // The first message has no field for the number of sessions and its line shows 1; the second
    // carries 3 and its line shows that. The other values follow the order of each definition:
    // type, event, event type.
    file.writer.Data(ShortActivityLocal, {1000, 0, 26, 1}).Data(ActivityLocal, {1001, 3, 1, 26, 1});
    const Parsed parsed = Parse(file.writer.File());
    ASSERT_TRUE(parsed.ok) << parsed.failure;
    EXPECT_EQ(parsed.information,
              (std::vector<std::string>{
                  "Restored num_sessions=1 - Activity: timestamp=1000, type=0, event=26, event_type=1, num_sessions=1",
                  "Restored num_sessions=1 - Activity: timestamp=1001, type=1, event=26, event_type=1, num_sessions=3",
              }));
}

TEST(ReadFitFile, AssemblesTheFileItRead)
{
    test::TemporaryFolder folder;
    ActivityFile file;
    file.Points(0, 9).Lap(0, 9, 9000, 900).Points(10, 19).Lap(10, 19, 9000, 1000).Session(19);
    // The capital extension and the space check that the name is kept as it stands, without its
    // folder.
    const std::string path = folder.Write("Morning Ride.FIT", file.writer.File());
    RecordingMessageSink sink;
    LoadedFile loaded;
    ASSERT_TRUE(ReadFitFile(path, sink, loaded));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(loaded.name, "Morning Ride.FIT");
    EXPECT_EQ(loaded.kind, FitLaps);
    ASSERT_EQ(loaded.activityCount(), 1);
    ASSERT_EQ(loaded.activities[0].segmentCount(), 2);
    // The nine steps between the lap's points come to about 8.4 metres, so 10 can only be the 1000
    // centimetres the lap wrote.
    EXPECT_DOUBLE_EQ(loaded.activities[0].segments[1].distance, 10.0);
}

TEST(ReadFitFile, ReportsEachFaultAndKeepsTheFileItHad)
{
    test::TemporaryFolder folder;
    // Takes a copy of the writer, since the ActivityFile it belongs to ends with this statement.
    const FitWriter good = ActivityFile().Points(0, 3).writer;
    std::string changed = good.File();
    // Flips a single bit, which a cyclic checksum is certain to notice.
    changed[40] = static_cast<char>(changed[40] ^ 1);
    std::filesystem::create_directory(folder.path() / "folder.fit");

    struct Case { const char* name; std::string path; std::string message; };
    // The header's second number is the protocol version, its major part in the upper four bits:
    // 0x10 is 1 and 0x30 is 3. The message for a file that cannot be opened ends with the full
    // path as it was given.
    const Case cases[] = {
        {"changed byte", folder.Write("changed.fit", changed), "Error decoding file"},
        {"short data size", folder.Write("short.fit", good.File({14, 0x10, 2093, -1})), "Error decoding file"},
        {"cut short", folder.Write("cut.fit", good.File().substr(0, 60)), "Unexpected end of file"},
        {"empty", folder.Write("empty.fit", ""), "Unexpected end of file"},
        {"folder", (folder.path() / "folder.fit").string(), "Not a regular file"},
        {"protocol 3", folder.Write("protocol.fit", good.File({14, 0x30})), "Protocol version not supported"},
        {"missing", (folder.path() / "missing.fit").string(),
         "Error opening file " + (folder.path() / "missing.fit").string()},
        {"long path", std::string(300, 'x') + ".fit", "Error opening file " + std::string(300, 'x') + ".fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageSink sink;
        LoadedFile loaded;
        // Fills the target beforehand, so that a failed read which cleared or half replaced it
        // would show.
        loaded.name = "before.gpx";
        loaded.activities.resize(1);
        EXPECT_FALSE(ReadFitFile(c.path, sink, loaded));
        // Comparing the whole list also rules out a second message for the same fault.
        EXPECT_EQ(sink.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(loaded.name, "before.gpx");
        EXPECT_EQ(loaded.activityCount(), 1);
    }
}

// A device that dies before it finishes its file leaves every message before
// the cut whole: each prefix past the first point loads what it holds, with
// the warning, and reads alike through the whole-file path and streaming; a
// prefix inside the header or before any point is refused as it always was.
TEST(ReadFitFile, LoadsEveryCutPrefixUpToTheCut)
{
    // The warning gives a time of day in the local zone, so the zone is fixed. FIT time zero is a
    // midnight in UTC, which puts second 3600 at 01:00:00.
    const test::ZoneSetting zone("UTC");
    test::TemporaryFolder folder;
    ActivityFile file;
    file.Points(3600, 3605).Lap(3600, 3605, 5000, 500).Session(3605);
    const std::string bytes = file.writer.File();
    // The first byte of a FIT file is the length of its header.
    const std::size_t headerSize = static_cast<std::uint8_t>(bytes[0]);
    std::size_t lastPoints = 0;
    int loaded = 0;
    // Stops one byte short of the complete file, which is read by itself at the end.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string cut = bytes.substr(0, length);
        const std::string path = folder.Write("cut.fit", cut);

        ParseList streamed;
        RecordingMessageSink streamedSink;
        std::string streamedFailure;
        bool streamedEndsEarly = false;
        // Passing the last argument asks for the contents of a cut file: the call then succeeds
        // and sets the flag instead of failing.
        const bool streamedOk = ParseFitBytes(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size(),
                                              streamed, streamedSink, streamedFailure, &streamedEndsEarly);
        ParseList whole;
        RecordingMessageSink wholeSink;
        std::string wholeFailure;
        bool wholeEndsEarly = false;
        const bool wholeOk = ParseFitFile(path, whole, wholeSink, wholeFailure, nullptr, &wholeEndsEarly);
        EXPECT_EQ(wholeOk, streamedOk);
        EXPECT_EQ(wholeEndsEarly, streamedEndsEarly);
        EXPECT_EQ(wholeFailure, streamedFailure);
        // Compared as text so that a mismatch prints both lists.
        EXPECT_EQ(test::DescribeParseList(whole), test::DescribeParseList(streamed));
        // A whole header is enough for the parse to succeed, even with no point in the list.
        // Turning such a file away is left to ReadFitFile, as checked below.
        EXPECT_EQ(streamedOk, length >= headerSize);
        EXPECT_EQ(streamedEndsEarly, length >= headerSize);

        std::size_t points = 0;
        for (const ParseActivity& activity : streamed.activities) {
            for (const ParseSegment& segment : activity.segments) {
                points += segment.points.size();
            }
        }
        EXPECT_GE(points, lastPoints) << "a longer prefix holds every point a shorter one holds";
        lastPoints = points;

        // Without asking for a cut file's messages, it is refused as before.
        ParseList refused;
        std::string failure;
        // The same bytes without the flag argument.
        EXPECT_FALSE(ParseFitBytes(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size(), refused,
                                   streamedSink, failure));
        EXPECT_EQ(failure, "Unexpected end of file");

        RecordingMessageSink sink;
        LoadedFile loadedFile;
        const bool read = ReadFitFile(path, sink, loadedFile);
        // With no point there is nothing to show, so the warning gives way to the plain error and
        // nothing is loaded.
        if (points == 0) {
            EXPECT_FALSE(read);
            EXPECT_EQ(sink.messages, std::vector<std::string>{"Unexpected end of file"});
            EXPECT_EQ(loadedFile.activityCount(), 0);
            continue;
        }
        ++loaded;
        EXPECT_TRUE(read);
        // The points are a second apart from 01:00:00 on.
        const std::string upTo = "01:00:0" + std::to_string(points - 1);
        EXPECT_EQ(sink.messages, std::vector<std::string>{"cut.fit ends early: showing what it holds up to " + upTo});
    }
    // Every point is whole before the lap and the session are.
    EXPECT_EQ(lastPoints, 6u);
    // Guards the loop itself: if almost every prefix were refused, the checks on the warning would
    // hardly have run.
    EXPECT_GT(loaded, 20);
    RecordingMessageSink sink;
    LoadedFile complete;
    // The complete file loads without a warning, so the warning depends on the cut and not on the
    // contents.
    EXPECT_TRUE(ReadFitFile(folder.Write("whole.fit", bytes), sink, complete));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(ReadFitFile, ReadsOnlyTheFirstOfFilesOneAfterAnother)
{
    const std::string first = ActivityFile().Points(0, 3).writer.File();
    const std::string second = ActivityFile().Points(10, 20).writer.File();
    const Parsed parsed = Parse(first + second);
    ASSERT_TRUE(parsed.ok) << parsed.failure;
    ASSERT_EQ(parsed.list.count(), 1);
    // The first file holds four points; reading on into the second would give up to fifteen.
    EXPECT_EQ(parsed.list.activities[0].segments[0].pointCount(), 4);
}

TEST(ReadFitFile, LoadsOrRefusesEachSampleFile)
{
    const auto files = test::SampleFiles("fit");
    // The samples are optional, so their absence skips the test instead of failing it.
    if (files.empty()) {
        GTEST_SKIP() << "no sample FIT files beside the project";
    }
    // A sample may be refused, but only with one of these texts.
    const std::vector<std::string> texts = {"Error decoding file", "Unexpected end of file",
                                            "Protocol version not supported"};
    const std::string cutText = " ends early: showing what it holds up to ";
    int protocolTwo = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::string header(12, '\0');
        if (FILE* input = std::fopen(path.c_str(), "rb")) {
            // Shrinks to the bytes actually read, so a shorter file is not judged by the zeros the
            // string started with.
            header.resize(std::fread(header.data(), 1, header.size(), input));
            std::fclose(input);
        }
        RecordingMessageSink sink;
        LoadedFile loaded;
        if (ReadFitFile(path.string(), sink, loaded)) {
            // This sample is cut off, so loading it must give the warning and nothing else; the
            // others that load must do so in silence.
            if (path.filename() == "fitparse_tests_files_activity-unexpected-eof.fit") {
                ASSERT_EQ(sink.messages.size(), 1u);
                EXPECT_NE(sink.messages[0].find(cutText), std::string::npos) << sink.messages[0];
            } else {
                EXPECT_TRUE(sink.messages.empty());
            }
        } else {
            ASSERT_EQ(sink.messages.size(), 1u);
            EXPECT_NE(std::find(texts.begin(), texts.end(), sink.messages[0]), texts.end()) << sink.messages[0];
            EXPECT_EQ(loaded.activityCount(), 0);
        }
        // The second header byte is the protocol version, with the major number in the upper four
        // bits, so 0x20 matches any 2.x file.
        if (header.size() > 1 && (static_cast<std::uint8_t>(header[1]) & 0xF0) == 0x20) {
            ++protocolTwo;
            EXPECT_TRUE(sink.messages.empty()) << "protocol 2.0 files load";
        }
    }
    // Without at least one such sample the check above would pass without having tested anything.
    EXPECT_GT(protocolTwo, 0);
}

} // namespace
} // namespace drovik
