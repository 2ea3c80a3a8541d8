#include "presentation/load_pipeline.h"

#include "model/text.h"
#include "support/fit_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

} // namespace
} // namespace drovik
