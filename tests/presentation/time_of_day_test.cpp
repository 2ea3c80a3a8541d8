#include "presentation/load_pipeline.h"

#include "model/text.h"
#include "presentation/entry.h"
#include "presentation/list_export.h"
#include "presentation/numbers_export.h"
#include "presentation/profile_series.h"
#include "support/fit_writer.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace drovik {
namespace {

constexpr std::int64_t fitEpochOffsetSeconds = 631065600;
constexpr int pointSpacingSeconds = 10;

// GPX and TCX write universal time; the same two instants in each format.
std::string Gpx(const std::string& day, const std::string& first, const std::string& second)
{
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n<trk>\n"
           "<name>Ride</name>\n<trkseg>\n"
           "<trkpt lat=\"40.7000\" lon=\"-74.0000\">\n<ele>10</ele>\n<time>" + day + "T" + first
        + "Z</time>\n</trkpt>\n"
          "<trkpt lat=\"40.7001\" lon=\"-74.0000\">\n<ele>10</ele>\n<time>" + day + "T" + second
        + "Z</time>\n</trkpt>\n"
          "</trkseg>\n</trk>\n</gpx>\n";
}

std::string Tcx(const std::string& day, const std::string& first, const std::string& second)
{
    const auto point = [&](const std::string& time, const char* latitude) {
        return "<Trackpoint>\n<Time>" + day + "T" + time + "Z</Time>\n<Position>\n"
               "<LatitudeDegrees>" + latitude + "</LatitudeDegrees>\n"
               "<LongitudeDegrees>-74.0</LongitudeDegrees>\n</Position>\n</Trackpoint>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<TrainingCenterDatabase xmlns=\"x\">\n<Activities>\n<Activity Sport=\"Biking\">\n"
           "<Id>" + day + "T" + first + "Z</Id>\n"
           "<Lap StartTime=\"" + day + "T" + first + "Z\">\n"
           "<TotalTimeSeconds>10</TotalTimeSeconds>\n<DistanceMeters>11.1</DistanceMeters>\n"
           "<Track>\n" + point(first, "40.7") + point(second, "40.7001")
        + "</Track>\n</Lap>\n</Activity>\n</Activities>\n</TrainingCenterDatabase>\n";
}

// A FIT file of two points `pointSpacingSeconds` apart from `unixSeconds`,
// closed by a lap over them and a session.
std::string Fit(std::int64_t unixSeconds)
{
    enum Local : std::uint8_t { FileIdLocal, PointLocal, LapLocal, SessionLocal };
    const auto start = static_cast<std::uint64_t>(unixSeconds - fitEpochOffsetSeconds);
    const std::uint64_t end = start + pointSpacingSeconds;
    // 40.7 degrees north, 74 degrees west; 10 m up.
    constexpr std::uint64_t latitudeSemicircles = 485569914;
    constexpr std::uint64_t longitudeSemicircles = static_cast<std::uint32_t>(-882854389);
    test::FitWriter writer;
    writer.Define(FileIdLocal, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
        .Data(FileIdLocal, {4, 1000})
        .Define(PointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}})
        .Define(LapLocal, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Define(SessionLocal, 18, {{253, 4, 0x86}})
        .Data(PointLocal, {start, latitudeSemicircles, longitudeSemicircles, 2550})
        .Data(PointLocal, {end, latitudeSemicircles + 1193, longitudeSemicircles, 2550})
        .Data(LapLocal, {end, start, pointSpacingSeconds * 1000, 1110})
        .Data(SessionLocal, {end});
    return writer.File();
}

struct Shown {
    std::string date;
    std::string start;
    std::string finish;
};

// What the window shows of the file, and the activity's duration.
struct Loaded {
    Shown shown;
    double duration = 0;
};

Loaded Load(const std::string& name, const std::string& bytes)
{
    test::TemporaryFolder folder;
    WindowState state;
    TableView view;
    RecordingMessageSink sink;
    const LoadOutcome outcome = LoadActivityFile(state, view, folder.Write(name, bytes), sink);
    EXPECT_EQ(outcome, LoadOutcome::Loaded) << name;
    EXPECT_TRUE(sink.messages.empty()) << name;
    if (view.rows.empty()) {
        ADD_FAILURE() << name << " shows no rows";
        return {};
    }
    constexpr std::size_t startColumn = 8;
    constexpr std::size_t finishColumn = 9;
    // Every row with times (the file has one segment) starts and finishes
    // alike.
    int timedRows = 0;
    for (const TableRow& row : view.rows) {
        if (!row[startColumn].empty()) {
            ++timedRows;
            EXPECT_EQ(row[startColumn], view.rows[0][startColumn]) << name;
            EXPECT_EQ(row[finishColumn], view.rows[0][finishColumn]) << name;
        }
    }
    EXPECT_GE(timedRows, 1) << name;
    return {{view.control(idActivityDate).text, view.rows[0][startColumn],
             view.rows[0][finishColumn]},
            state.loadedFile.activities[0].duration};
}

TEST(TimesOfDay, ShowGpxTcxAndFitTimesInTheUsersZone)
{
    struct Case {
        const char* zone;
        const char* day;    // the universal date and times the files write
        const char* first;
        const char* second;
        std::int64_t unixSeconds; // the first instant, for the FIT file
        Shown shown;
    };
    const Case cases[] = {
        // Daylight saving time in New York (UTC-4), standard time (UTC-5).
        {"America/New_York", "2021-07-04", "20:08:52", "20:09:02", 1625429332,
         {"4 Jul 2021  16:08:52", " 4:08:52 pm", " 4:09:02 pm"}},
        {"America/New_York", "2021-01-15", "20:08:52", "20:09:02", 1610741332,
         {"15 Jan 2021  15:08:52", " 3:08:52 pm", " 3:09:02 pm"}},
        // Tokyo (UTC+9) is already on the next day.
        {"Asia/Tokyo", "2021-07-04", "20:08:52", "20:09:02", 1625429332,
         {"5 Jul 2021  05:08:52", " 5:08:52 am", " 5:09:02 am"}},
        {"Asia/Tokyo", "2021-01-15", "20:08:52", "20:09:02", 1610741332,
         {"16 Jan 2021  05:08:52", " 5:08:52 am", " 5:09:02 am"}},
        {"UTC", "2021-07-04", "20:08:52", "20:09:02", 1625429332,
         {"4 Jul 2021  20:08:52", " 8:08:52 pm", " 8:09:02 pm"}},
        // A 29 February of a common year is 1 March.
        {"Asia/Tokyo", "2021-02-29", "20:08:52", "20:09:02", 1614629332,
         {"2 Mar 2021  05:08:52", " 5:08:52 am", " 5:09:02 am"}},
    };
    for (const Case& c : cases) {
        if (!test::ZoneInstalled(c.zone)) {
            GTEST_SKIP() << c.zone << " is not installed";
        }
        SCOPED_TRACE(std::string(c.zone) + " " + c.day);
        const test::ZoneSetting zone(c.zone);
        for (const Loaded& loaded : {Load("ride.gpx", Gpx(c.day, c.first, c.second)),
                                   Load("ride.tcx", Tcx(c.day, c.first, c.second)),
                                   Load("ride.fit", Fit(c.unixSeconds))}) {
            EXPECT_EQ(loaded.shown.date, c.shown.date);
            EXPECT_EQ(loaded.shown.start, c.shown.start);
            EXPECT_EQ(loaded.shown.finish, c.shown.finish);
            EXPECT_EQ(loaded.duration, pointSpacingSeconds);
        }
    }
}

TEST(TimesOfDay, KeepDurationsAcrossAChangeOfClock)
{
    // New York's clocks went back at 06:00Z on 7 November 2021: ten minutes
    // on either side are twenty minutes long, though the clock shows 1:50
    // and then 1:10.
    if (!test::ZoneInstalled("America/New_York")) {
        GTEST_SKIP() << "America/New_York is not installed";
    }
    const test::ZoneSetting zone("America/New_York");
    const Loaded gpx = Load("ride.gpx", Gpx("2021-11-07", "05:50:00", "06:10:00"));
    EXPECT_EQ(gpx.shown.date, "7 Nov 2021  01:50:00");
    EXPECT_EQ(gpx.shown.start, " 1:50:00 am");
    EXPECT_EQ(gpx.shown.finish, " 1:10:00 am");
    EXPECT_EQ(gpx.duration, 1200);
}

// Every time of day and date the window and its exports show of the
// selected activity: the date, each row's start and finish, each stop's and
// best effort's start, the numbers of the table and of both lists, and the
// profile's clock at its first and last point.
std::vector<std::string> TimesShown(const WindowState& state, TableView& view)
{
    RebuildStatisticsTable(state, view);
    std::vector<std::string> shown{view.control(idActivityDate).text};
    constexpr std::size_t startColumn = 8;
    constexpr std::size_t finishColumn = 9;
    for (const TableRow& row : view.rows) {
        shown.push_back(row[startColumn] + " to " + row[finishColumn]);
    }
    constexpr std::size_t stopStartColumn = 2;
    for (const std::vector<std::string>& row : view.stops.rows) {
        shown.push_back("stop " + row[stopStartColumn]);
    }
    constexpr std::size_t effortStartColumn = 4;
    for (const std::vector<std::string>& row : view.bestEfforts.rows) {
        shown.push_back("effort " + row[effortStartColumn]);
    }
    shown.push_back(TableToNumbers(state, "ride"));
    for (const ListKind kind : {ListKind::Stops, ListKind::BestEfforts}) {
        StringExportOutput output;
        WriteListNumbers(state, kind, "ride", output);
        shown.push_back(output.Take());
    }
    ProfileSeries series;
    if (BuildProfileSeries(state, completeActivityStretch, series, 0) && !series.clock.empty()) {
        shown.push_back(PrintC("clock %d to %d", series.clock.front(), series.clock.back()));
    }
    return shown;
}

bool Shows(const std::vector<std::string>& shown, const std::string& text)
{
    for (const std::string& line : shown) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(TimesOfDay, ShowAnActivityAtTheOffsetItsDeviceRecordedAndFollowTheChoice)
{
    if (!test::ZoneInstalled("America/New_York") || !test::ZoneInstalled("Asia/Tokyo")) {
        GTEST_SKIP() << "America/New_York or Asia/Tokyo is not installed";
    }
    const test::ZoneSetting zone("America/New_York");
    TimeZoneChoice tokyo;
    ASSERT_TRUE(ReadTimeZoneChoice("Asia/Tokyo", tokyo));
    // From 09:00:00Z on 7 March 2021, 111 m apart; a stop from 09:01:00Z.
    const std::string gpx = test::GpxText({{"Ride", {{0, 30, 60, 700, 730, 760}}}});
    // 09:00:00Z to 09:00:10Z on 7 March 2021, one lap of the file.
    const std::string fit = Fit(1615107600);
    struct Case {
        const char* name;
        const std::string& bytes;
        std::vector<std::string> computer;  // in New York, standard time
        std::vector<std::string> device;    // at the device's +05:45
        std::vector<std::string> named;     // in Tokyo
    };
    const Case cases[] = {
        {"ride.gpx", gpx,
         {"7 Mar 2021  04:00:00", " 4:00:00 am to  4:12:40 am", "stop  4:01:00 am", "effort  4:0",
          "2021-03-07T04:00:00-05:00,2021-03-07T04:12:40-05:00", "stop,2021-03-07T04:01:00-05:00",
          "clock 14400 to 15160"},
         {"7 Mar 2021  14:45:00", " 2:45:00 pm to  2:57:40 pm", "stop  2:46:00 pm", "effort  2:4",
          "2021-03-07T14:45:00+05:45,2021-03-07T14:57:40+05:45", "stop,2021-03-07T14:46:00+05:45",
          "clock 53100 to 53860"},
         {"7 Mar 2021  18:00:00", " 6:00:00 pm to  6:12:40 pm", "stop  6:01:00 pm", "effort  6:0",
          "2021-03-07T18:00:00+09:00,2021-03-07T18:12:40+09:00", "stop,2021-03-07T18:01:00+09:00",
          "clock 64800 to 65560"}},
        // The lap's own start and finish.
        {"ride.fit", fit,
         {"7 Mar 2021  04:00:00", " 4:00:00 am to  4:00:10 am", "2021-03-07T04:00:00-05:00,2021-03-07T04:00:10-05:00",
          "clock 14400 to 14410"},
         {"7 Mar 2021  14:45:00", " 2:45:00 pm to  2:45:10 pm", "2021-03-07T14:45:00+05:45,2021-03-07T14:45:10+05:45",
          "clock 53100 to 53110"},
         {"7 Mar 2021  18:00:00", " 6:00:00 pm to  6:00:10 pm", "2021-03-07T18:00:00+09:00,2021-03-07T18:00:10+09:00",
          "clock 64800 to 64810"}},
    };
    const auto expectShown = [](const std::vector<std::string>& shown, const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            EXPECT_TRUE(Shows(shown, text)) << text;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        const std::string path = folder.Write(c.name, c.bytes);
        RecordingMessageSink sink;
        WindowState state;
        TableView view;
        view.withLists = true;
        ASSERT_EQ(LoadActivityFile(state, view, path, sink), LoadOutcome::Loaded);
        const std::vector<std::string> computer = TimesShown(state, view);
        {
            SCOPED_TRACE("no offset recorded");
            expectShown(computer, c.computer);
        }

        // As the FIT reader leaves an activity whose device was at +05:45.
        state.loadedFile.activities[0].zoneOffset = 5 * 3600 + 45 * 60;
        ChooseTimeZone(state, TimeZoneChoice{});
        {
            SCOPED_TRACE("the device's offset");
            expectShown(TimesShown(state, view), c.device);
        }
        if (c.bytes == gpx) {
            // Segments of equal distance (0.1 mile) start and finish in the
            // same zone: the second one at the third point, 60 s in.
            ASSERT_EQ(ApplyEntry(state, view, idSegmentLength, "0.1"), EntryResult::Accepted);
            const std::vector<std::string> windows = TimesShown(state, view);
            EXPECT_TRUE(Shows(windows, " 2:45:30 pm to  2:46:00 pm"));
            EXPECT_TRUE(Shows(windows, "2021-03-07T14:45:30+05:45,2021-03-07T14:46:00+05:45"));
            ASSERT_EQ(ApplyEntry(state, view, idSegmentLength, "ORIGINAL"), EntryResult::Accepted);
        }

        // The computer's zone for every activity, the offset left aside:
        // exactly what was shown before it.
        ChooseTimeZone(state, TimeZoneChoice{false, ZoneRule()});
        EXPECT_EQ(TimesShown(state, view), computer);
        ChooseTimeZone(state, tokyo);
        {
            SCOPED_TRACE("a named zone");
            expectShown(TimesShown(state, view), c.named);
        }

        // A file loaded under a choice is shown in it from the start.
        WindowState named;
        named.timeZone = tokyo;
        TableView namedView;
        namedView.withLists = true;
        ASSERT_EQ(LoadActivityFile(named, namedView, path, sink), LoadOutcome::Loaded);
        EXPECT_EQ(TimesShown(named, namedView), TimesShown(state, view));
        EXPECT_TRUE(sink.messages.empty());
    }
}

} // namespace
} // namespace drovik
