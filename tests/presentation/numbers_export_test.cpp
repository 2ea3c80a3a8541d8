/*
 * Loads small GPX, TCX and FIT files through LoadActivityFile and checks the comma-separated text
 * that TableToNumbers makes of the resulting state. Each test with a file sets the time zone
 * first, loads into a Loaded, then splits the text into lines and fields and compares them with
 * the model, the on-screen table or fixed strings. The builders for the three formats take lists
 * of times, so the same moments can be exported from different kinds of file.
 */
#include "presentation/numbers_export.h"

#include "model/text.h"
#include "presentation/entry.h"
#include "presentation/load_pipeline.h"
#include "support/fit_writer.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace drovik {
namespace {

// The newline belongs to the constant, so it can be compared with the whole output when there are
// no rows; a line taken from Lines has lost its newline and needs it put back.
const std::string header =
    "file,activity,activity_name,row,start,finish,total_s,distance_m,speed_mps,moving_s,"
    "moving_distance_m,moving_speed_mps,stopped_s,threshold_kph,segment_m\n";

using Track = test::GpxTrack;

// Keeps the folder, the path in it and the two objects that a load fills together for the length
// of a test.
struct Loaded {
    test::TemporaryFolder folder;
    std::string path;
    WindowState state;
    TableView view;
};

// Fills an object of the caller's and returns nothing, because ASSERT macros work only in
// functions returning void. A failed ASSERT leaves Load but not the test that called it.
void Load(Loaded& loaded, const std::string& name, const std::string& bytes)
{
    loaded.path = loaded.folder.Write(name, bytes);
    RecordingMessageSink sink;
    ASSERT_EQ(LoadActivityFile(loaded.state, loaded.view, loaded.path, sink), LoadOutcome::Loaded);
    ASSERT_TRUE(sink.messages.empty());
}

// getline drops the newlines and gives no extra empty line after the last one, so a header and
// four rows count as five lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The fields of a line without quoted commas.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, ',')) {
        fields.push_back(field);
    }
    // getline gives nothing after a final comma, so an empty last field has to be added by hand:
    // "a,b," gives a, b and an empty field, three in all.
    if (!line.empty() && line.back() == ',') {
        fields.emplace_back();
    }
    return fields;
}

// The whole field must be a number, as strtod has to stop at its terminating zero. An empty field
// passes too and reads as 0, so tests for empty fields compare the string instead.
double Read(const std::string& field)
{
    char* end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    EXPECT_EQ(*end, '\0') << field;
    return value;
}

TEST(TableToNumbers, GivesEveryRowOfTheTableWithFiguresThatReadBackExactly)
{
    const test::ZoneSetting zone("UTC");
    Loaded loaded;
    // Three track segments with points at these seconds after the start, with gaps of 70 and 30
    // seconds between them. The export should hold a header, a row for the whole activity and
    // three segment rows.
    Load(loaded, "ride.gpx", test::GpxText({{"Ride 1", {{0, 7, 19, 30}, {100, 103, 170}, {200, 213}}}}));
    const std::string text = TableToNumbers(loaded.state, "rides/ride.gpx");
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0] + "\n", header);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    const Activity& activity = loaded.state.loadedFile.activities[0];
    struct Figures {
        double duration, distance, movingTime, movingDistance, stoppedTime;
    };
    // The expected figures stand in the order of the rows: the whole activity first, then its
    // segments.
    std::vector<Figures> expected{{activity.duration, activity.distance, activity.movingTime,
                                   activity.movingDistance, activity.stoppedTime}};
    for (const Segment& s : activity.segments) {
        expected.push_back({s.duration, s.distance, s.movingTime, s.movingDistance, s.stoppedTime});
    }
    const char* const rows[] = {"complete", "1", "2", "3"};
    // The times follow from the seconds above, counted from 09:00:00: the second segment starts at
    // 100 s, which is 09:01:40, and the third ends at 213 s, which is 09:03:33.
    const char* const starts[] = {"2021-03-07T09:00:00+00:00", "2021-03-07T09:00:00+00:00",
                                  "2021-03-07T09:01:40+00:00", "2021-03-07T09:03:20+00:00"};
    const char* const finishes[] = {"2021-03-07T09:03:33+00:00", "2021-03-07T09:00:30+00:00",
                                    "2021-03-07T09:02:50+00:00", "2021-03-07T09:03:33+00:00"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        const std::vector<std::string> f = Fields(lines[i + 1]);
        ASSERT_EQ(f.size(), 15U);
        EXPECT_EQ(f[0], "rides/ride.gpx");
        EXPECT_EQ(f[1], "1");
        EXPECT_EQ(f[2], "Ride 1");
        EXPECT_EQ(f[3], rows[i]);
        EXPECT_EQ(f[4], starts[i]);
        EXPECT_EQ(f[5], finishes[i]);
        // EXPECT_EQ compares the doubles exactly, so the text must carry enough digits to read
        // back as the very same value; a figure rounded for display would fail.
        EXPECT_EQ(Read(f[6]), expected[i].duration);
        EXPECT_EQ(Read(f[7]), expected[i].distance);
        // The division is repeated here on the unrounded model figures, so the exported speed must
        // be that same quotient to the last bit.
        EXPECT_EQ(Read(f[8]), expected[i].distance / expected[i].duration);
        EXPECT_EQ(Read(f[9]), expected[i].movingTime);
        EXPECT_EQ(Read(f[10]), expected[i].movingDistance);
        EXPECT_EQ(Read(f[11]), expected[i].movingDistance / expected[i].movingTime);
        EXPECT_EQ(Read(f[12]), expected[i].stoppedTime);
        // The test leaves the threshold as loaded; in km/h it equals the kilometres in a mile,
        // that is, one mile per hour.
        EXPECT_EQ(Read(f[13]), kilometresPerMile);
        EXPECT_EQ(f[14], "0");
    }
}

TEST(TableToNumbers, LeavesSpeedsOverNoTimeEmpty)
{
    const test::ZoneSetting zone("UTC");
    Loaded loaded;
    // Three points of one time: a distance but no time at all, no moving time.
    Load(loaded, "still.gpx", test::GpxText({{"Still", {{5, 5, 5}}}}));
    const std::vector<std::string> lines = Lines(TableToNumbers(loaded.state, "still.gpx"));
    // The single track segment gets no row of its own, so only the header and the complete row are
    // expected.
    ASSERT_EQ(lines.size(), 2U);
    const std::vector<std::string> f = Fields(lines[1]);
    ASSERT_EQ(f.size(), 15U);
    EXPECT_EQ(f[6], "0");
    EXPECT_GT(Read(f[7]), 0);
    // A speed over zero seconds has no value, so the field is left empty while its comma stays and
    // the line keeps its 15 fields. The times themselves are still written, as 0.
    EXPECT_EQ(f[8], "");
    EXPECT_EQ(f[9], "0");
    EXPECT_EQ(f[11], "");
}

TEST(TableToNumbers, QuotesNamesAndPathsAndKeepsTheirBytes)
{
    const test::ZoneSetting zone("UTC");
    Loaded loaded;
    // The bytes C3 28 are not valid UTF-8, since 28 cannot continue a sequence begun by C3, and FF
    // in the path below never occurs in UTF-8. They must come through unchanged rather than be
    // replaced.
    Load(loaded, "ride.gpx", test::GpxText({{"Ride, \"fast\" \xC3\x28", {{0, 30, 60}}}}));
    const std::vector<std::string> lines =
        Lines(TableToNumbers(loaded.state, "a,b/\"x\"\xFF.gpx"));
    ASSERT_EQ(lines.size(), 2U);
    // Fields would split at the quoted commas, so the raw line is compared. Finding the text at
    // position 0 means the line starts with it; a field with a comma or quote is enclosed in
    // quotes and its inner quotes are doubled, while the plain number 1 stays bare.
    EXPECT_EQ(lines[1].rfind("\"a,b/\"\"x\"\"\xFF.gpx\",1,\"Ride, \"\"fast\"\" \xC3\x28\",complete,"
                             "2021-03-07T09:00:00+00:00,2021-03-07T09:01:00+00:00,60,",
                             0),
              0U)
        << lines[1];
}

TEST(TableToNumbers, GivesTheEqualDistanceRowsOfTheTableAndTheirLength)
{
    const test::ZoneSetting zone("UTC");
    Loaded loaded;
    // Forty points ten seconds apart make a ride of 390 seconds in one segment, so the numbered
    // rows below come from the equal-distance division.
    std::vector<int> seconds;
    for (int s = 0; s < 40; ++s) {
        seconds.push_back(s * 10);
    }
    Load(loaded, "ride.gpx", test::GpxText({{"Ride", {seconds}}}));
    // The unit is set before the entries are applied, because the texts are typed in the unit in
    // use: 2.5 is meant as km/h and 0.5 as kilometres, which the export gives as 2.5 and 500
    // metres.
    loaded.state.useMiles = false;
    loaded.state.showSpeed = true;
    ASSERT_EQ(ApplyEntry(loaded.state, loaded.view, idThreshold, "2.5"), EntryResult::Accepted);
    ASSERT_EQ(ApplyEntry(loaded.state, loaded.view, idSegmentLength, "0.5"), EntryResult::Accepted);
    const std::vector<std::string> lines = Lines(TableToNumbers(loaded.state, "ride.gpx"));
    // The table's rows but the blank one, in its order, with the same figures.
    ASSERT_EQ(lines.size(), loaded.view.rows.size());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 15U);
        EXPECT_EQ(f[3], i == 1 ? std::string("complete") : std::to_string(i - 1));
        const TableRow& row = loaded.view.rows[i == 1 ? 0 : i];
        // The table shows kilometres with two decimals and the export full metres, so the exported
        // figure is brought to the table's form before comparing.
        EXPECT_EQ(PrintC("%.2f km", Read(f[7]) / 1000), row[2]);
        EXPECT_EQ(PrintC("%.2f km", Read(f[10]) / 1000), row[5]);
        EXPECT_EQ(f[13], "2.5");
        EXPECT_EQ(f[14], "500");
    }
}

TEST(TableToNumbers, GivesOnlyTheHeaderWithoutAnActivity)
{
    // A state with nothing loaded has no activities, and the result must still be a valid header
    // with its newline.
    const WindowState state;
    EXPECT_EQ(TableToNumbers(state, "none.gpx"), header);
}

// A FIT activity of points at the given universal times, one lap over all.
std::string FitActivity(const std::vector<std::int64_t>& unixTimes)
{
    // FIT counts seconds from 1989-12-31 00:00 UTC, and this is that moment in Unix time. Times
    // before it would wrap round in the unsigned casts below.
    constexpr std::int64_t fitEpochOffsetSeconds = 631065600;
    test::FitWriter writer;
    // Each definition lists the field number, size and base type, and the Data calls for that
    // local number must give their values in the same order.
    writer.Define(0, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
        .Data(0, {4, 1000})
        .Define(1, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}})
        .Define(2, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Define(3, 18, {{253, 4, 0x86}});
    // FIT positions are in units of 180 / 2^31 degrees, so this is 2^29, or 45 degrees, and the
    // longitude 2^28 is 22.5. Adding 1000 per point moves each about nine metres north.
    std::uint64_t latitude = 536870912;
    for (const std::int64_t time : unixTimes) {
        writer.Data(1, {static_cast<std::uint64_t>(time - fitEpochOffsetSeconds), latitude, 268435456, 3000});
        latitude += 1000;
    }
    // The list must not be empty, since front and back are read without a check.
    const auto first = static_cast<std::uint64_t>(unixTimes.front() - fitEpochOffsetSeconds);
    const auto last = static_cast<std::uint64_t>(unixTimes.back() - fitEpochOffsetSeconds);
    // The lap gives its end, its start and its duration in thousandths of a second: 120 seconds
    // are written as 120000.
    writer.Data(2, {last, first, (last - first) * 1000, 5000}).Data(3, {last});
    return writer.File();
}

TEST(TableToNumbers, GivesFitTimesInTheLocalTimeOfTheZoneWithTheirOffsets)
{
    if (!test::ZoneInstalled("Europe/Berlin")) {
        GTEST_SKIP() << "the zone Europe/Berlin is not installed";
    }
    struct Case {
        const char* what;
        std::vector<std::int64_t> times;
        const char* start;
        const char* finish;
    };
    const Case cases[] = {
        {"winter", {1610697600, 1610697660, 1610697720}, "2021-01-15T09:00:00+01:00",
         "2021-01-15T09:02:00+01:00"},
        {"summer", {1625126400, 1625126460, 1625126520}, "2021-07-01T10:00:00+02:00",
         "2021-07-01T10:02:00+02:00"},
        // 00:30 to 01:30 universal time on the day of the autumn change: from
        // half past two in summer time to half past two in winter time.
        {"autumn change", {1635640200, 1635642000, 1635643800}, "2021-10-31T02:30:00+02:00",
         "2021-10-31T02:30:00+01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and kept until its end, so that the load and the export both run
        // in this zone.
        const test::ZoneSetting zone("Europe/Berlin");
        Loaded loaded;
        Load(loaded, "ride.fit", FitActivity(c.times));
        const std::vector<std::string> lines = Lines(TableToNumbers(loaded.state, "ride.fit"));
        ASSERT_EQ(lines.size(), 2U);
        const std::vector<std::string> f = Fields(lines[1]);
        ASSERT_EQ(f.size(), 15U);
        EXPECT_EQ(f[4], c.start);
        EXPECT_EQ(f[5], c.finish);
        // The duration comes from the universal times, not from the clock readings: in the autumn
        // case both ends show 02:30, yet 3600 seconds lie between them.
        EXPECT_EQ(Read(f[6]), static_cast<double>(c.times.back() - c.times.front()));
    }
}

// One activity in GPX and in TCX (one lap with its totals) whose points lie
// at the given universal times.
std::string GpxAt(const std::vector<std::string>& times)
{
    std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n"
                       "<trk>\n<name>Ride</name>\n<trkseg>\n";
    // Each point lies 0.001 degrees, about 111 metres, north of the one before, so the activity
    // has a distance.
    double latitude = 46.0;
    for (const std::string& time : times) {
        text += PrintC("<trkpt lat=\"%.4f\" lon=\"14.0000\">\n<ele>300</ele>\n<time>%s</time>\n</trkpt>\n",
                       latitude, time.c_str());
        latitude += 0.001;
    }
    return text + "</trkseg>\n</trk>\n</gpx>\n";
}

// The caller's seconds become the lap's total time and should match the span of the times, because
// the test expects them as the exported duration. The list must not be empty, as its first entry
// is the lap's start.
std::string TcxAt(const std::vector<std::string>& times, int seconds)
{
    std::string text = "<?xml version=\"1.0\"?>\n<TrainingCenterDatabase xmlns=\"x\">\n<Activities>\n"
                       "<Activity Sport=\"Running\">\n<Id>Run</Id>\n<Lap StartTime=\"" +
                       times.front() + "\">\n" + PrintC("<TotalTimeSeconds>%d</TotalTimeSeconds>\n", seconds) +
                       "<DistanceMeters>300</DistanceMeters>\n<Track>\n";
    double latitude = 46.0;
    for (const std::string& time : times) {
        text += "<Trackpoint>\n<Time>" + time + "</Time>\n<Position>\n" +
                PrintC("<LatitudeDegrees>%.4f</LatitudeDegrees>\n", latitude) +
                "<LongitudeDegrees>14.0</LongitudeDegrees>\n</Position>\n</Trackpoint>\n";
        latitude += 0.001;
    }
    return text + "</Track>\n</Lap>\n</Activity>\n</Activities>\n</TrainingCenterDatabase>\n";
}

TEST(TableToNumbers, GivesGpxAndTcxTimesInTheLocalTimeOfTheZoneWithTheirOffsets)
{
    if (!test::ZoneInstalled("Europe/Berlin")) {
        GTEST_SKIP() << "the zone Europe/Berlin is not installed";
    }
    struct Case {
        const char* what;
        std::vector<std::string> times;
        int seconds;
        const char* start;
        const char* finish;
    };
    const Case cases[] = {
        {"winter", {"2021-01-15T08:00:00Z", "2021-01-15T08:01:00Z", "2021-01-15T08:02:00Z"}, 120,
         "2021-01-15T09:00:00+01:00", "2021-01-15T09:02:00+01:00"},
        {"summer", {"2021-07-01T08:00:00Z", "2021-07-01T08:01:00Z", "2021-07-01T08:02:00Z"}, 120,
         "2021-07-01T10:00:00+02:00", "2021-07-01T10:02:00+02:00"},
        // From half past two in summer time to half past two in winter time.
        {"autumn change", {"2021-10-31T00:30:00Z", "2021-10-31T01:00:00Z", "2021-10-31T01:30:00Z"},
         3600, "2021-10-31T02:30:00+02:00", "2021-10-31T02:30:00+01:00"},
    };
    for (const Case& c : cases) {
        // Both formats carry the same moments, so one set of expected times serves for either.
        for (const bool tcx : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (tcx ? " TCX" : " GPX"));
            const test::ZoneSetting zone("Europe/Berlin");
            Loaded loaded;
            Load(loaded, tcx ? "run.tcx" : "ride.gpx", tcx ? TcxAt(c.times, c.seconds) : GpxAt(c.times));
            const std::vector<std::string> lines = Lines(TableToNumbers(loaded.state, "f"));
            ASSERT_EQ(lines.size(), 2U);
            const std::vector<std::string> f = Fields(lines[1]);
            ASSERT_EQ(f.size(), 15U);
            EXPECT_EQ(f[4], c.start);
            EXPECT_EQ(f[5], c.finish);
            // For TCX this is also the total written in the lap; for GPX it can only come from the
            // times of the points.
            EXPECT_EQ(Read(f[6]), static_cast<double>(c.seconds));
        }
    }
}

} // namespace
} // namespace drovik
