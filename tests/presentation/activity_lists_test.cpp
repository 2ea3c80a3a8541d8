/*
 * Checks the lists of stops and best efforts, from the activity's points to the exported text.
 * Ride builds one small measured activity; RebuildStatisticsTable turns it into the table and,
 * when the view asks for them, the two lists. ListToCsv, ListToText and ListToJson write what the
 * view holds, so they need a rebuild first, while ListToNumbers works from the state itself.
 * ApplyEntry changes the minimum stop time and brings the view up to date in the same call.
 */
#include "presentation/activity_lists.h"

#include "analysis/activity_builder.h"
#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "model/message_sink.h"
#include "presentation/entry.h"
#include "presentation/list_export.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace drovik {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// 7 March 2021, `seconds` after ten in the morning.
CalendarTime MorningAt(double seconds)
{
    // The fraction of a second is dropped. 100 gives minute 1 and second 40, which is 10:01:40.
    const auto whole = static_cast<std::int32_t>(seconds);
    CalendarTime time;
    // Years count from 1900 and months from 0, so 121 and 2 are March 2021; the day counts from 1.
    time.year = 121;
    time.month = 2;
    time.day = 7;
    time.hour = 10 + whole / 3600;
    time.minute = whole / 60 % 60;
    time.second = whole % 60;
    return time;
}

// A ride of 1.5 km at 5 m/s in two segments: 30 s standing at 500 m, a
// minute between the segments at 1 km. `pauses` are the timer's, in seconds
// after ten.
WindowState Ride(const std::vector<TimerPause>& pauses = {})
{
    WindowState state;
    state.useMiles = false;
    // Each pair is a distance in metres and a time in seconds. The two points at 500 m, 100 s and
    // 130 s, make the stop; the gap from 230 s to 290 s at 1000 m, between the segments, makes the
    // pause.
    state.loadedFile = test::MakeFile(
        {test::MakeActivity({{{0, 0}, {500, 100}, {500, 130}, {1000, 230}}, {{1000, 290}, {1500, 390}}})});
    state.loadedFile.name = "ride.gpx";
    std::vector<TrackPoint>& points = state.loadedFile.activities[0].points;
    // The times are seconds after ten in the morning, universal time.
    const double ten = UniversalTimeValue(MorningAt(0));
    for (TrackPoint& point : points) {
        point.timeValue += ten;
    }
    for (const TimerPause& pause : pauses) {
        state.loadedFile.activities[0].pauses.push_back({ten + pause.begin, ten + pause.end});
    }
    RecordingMessageSink sink;
    EXPECT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    // The metrics come after the times and the pauses are final, and before the positions are
    // overwritten below: the made-up positions lie far more than 500 m apart and do not match the
    // legs.
    ComputeLapMetrics(state.loadedFile, state.movingThreshold);
    // Positions that tell the points apart, once the legs are measured.
    for (std::size_t k = 0; k < points.size(); ++k) {
        // Eighths and quarters of a degree are exact in binary, so the numbers export can be
        // compared digit for digit. Point 1, where the stop starts, is at 46.125, 14.75; point 3,
        // where the pause starts, is at 46.375, 15.25.
        points[k].latitude = 46 + 0.125 * static_cast<double>(k);
        points[k].longitude = 14.5 + 0.25 * static_cast<double>(k);
    }
    return state;
}

TEST(MinimumStopTime, ReadsSecondsOrMinutesAndSeconds)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // A time is whole seconds, or minutes and seconds with one colon and seconds below 60, and
    // spaces around it are ignored. The range is 1 to 5999 s, that is 99:59, so 0 and 6000 both
    // fail however they are written. Failure is an empty optional, not a zero.
    const Case cases[] = {
        {"10", 10},     {" 45 ", 45},   {"1:30", 90},      {"0:05", 5},     {"99:59", 5999},
        {"5999", 5999}, {"1", 1},       {"0", std::nullopt}, {"0:00", std::nullopt},
        {"6000", std::nullopt}, {"100:00", std::nullopt}, {"1:60", std::nullopt}, {"1:5:0", std::nullopt},
        {"", std::nullopt}, {"ten", std::nullopt}, {"-5", std::nullopt}, {"1.5", std::nullopt},
        {":30", std::nullopt}, {"2:", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseMinimumStopTime(c.text), c.seconds);
    }
    EXPECT_EQ(FormatMinimumStopTime(10), "0:10");
    // 725 is 12 * 60 + 5. Minutes are written without a leading zero and seconds with one.
    EXPECT_EQ(FormatMinimumStopTime(725), "12:05");
    EXPECT_EQ(FormatMinimumStopTime(5999), "99:59");
}

TEST(BuildStopsList, ListsTheStopsAndTheirTotalsInTheUnitsOnDisplay)
{
    // The expected times of day hold only in universal time; without this they would follow the
    // zone of the machine that runs the test.
    const test::ZoneSetting zone("UTC");
    WindowState state = Ride();
    TableView view;
    view.withLists = true;
    RebuildStatisticsTable(state, view);
    EXPECT_EQ(view.stops.titles, (std::vector<std::string>{"Stop", "Kind", "Start TOD", "Duration", "Start dist",
                                                           "Segment", "Latitude", "Longitude"}));
    // The stop starts 100 s after ten and the pause 230 s after. A pause belongs to no single
    // segment, so it is shown with both its neighbours, 1-2. The totals below are the count, 30 +
    // 60 = 90 s, and the longest of the two.
    EXPECT_EQ(view.stops.rows,
              (Rows{{"1", "Stop", "10:01:40 am", "00:00:30", "0.50 km", "1", "46.125000", "14.750000"},
                    {"2", "Pause", "10:03:50 am", "00:01:00", "1.00 km", "1-2", "46.375000", "15.250000"}}));
    ASSERT_EQ(view.stops.totals.size(), 3u);
    EXPECT_EQ(view.stops.totals[0].text, "2");
    EXPECT_EQ(view.stops.totals[1].text, "00:01:30");
    EXPECT_EQ(view.stops.totals[2].text, "00:01:00");
    EXPECT_EQ(view.stops.note, "");
    EXPECT_EQ(view.control(idMinimumStop).text, "0:10");
    EXPECT_TRUE(view.control(idMinimumStop).shown);
    EXPECT_EQ(view.control(idMinimumStopLabel).text, "Minimum stop (m:ss)");
    // A view that does not ask for the lists is spared their work.
    TableView tableOnly;
    RebuildStatisticsTable(state, tableOnly);
    EXPECT_TRUE(tableOnly.stops.titles.empty());
    EXPECT_TRUE(tableOnly.bestEfforts.titles.empty());
    // Asking for the lists must not change the table itself.
    EXPECT_EQ(tableOnly.rows, view.rows);

    // The lists follow the units and the minimum stop time.
    state.useMiles = true;
    state.decimalPlaces = 3;
    // 0:31 is one second more than the stop lasts, so only the 60 s pause is left, now first in
    // the list. Its 1000 m are 1000 / 1609.344 = 0.621 miles.
    EXPECT_EQ(ApplyEntry(state, view, idMinimumStop, "0:31"), EntryResult::Accepted);
    EXPECT_EQ(state.minimumStopTime, 31);
    EXPECT_EQ(view.control(idMinimumStop).text, "0:31");
    ASSERT_EQ(view.stops.rows.size(), 1u);
    EXPECT_EQ(view.stops.rows[0][4], "0.621 miles");
    // One second more than the pause lasts, so the list is empty and the note gives the reason.
    EXPECT_EQ(ApplyEntry(state, view, idMinimumStop, "1:01"), EntryResult::Accepted);
    EXPECT_TRUE(view.stops.rows.empty());
    EXPECT_EQ(view.stops.note, "No stop or pause between segments lasts 1:01 or longer.");
    // A rejected entry keeps the last accepted time, 61 s.
    EXPECT_EQ(ApplyEntry(state, view, idMinimumStop, "0"), EntryResult::Rejected);
    EXPECT_EQ(state.minimumStopTime, 61);
    EXPECT_NE(AcceptedEntryForms(state, idMinimumStop), "");
}

TEST(BuildStopsList, ShowsAStopDuringATimerPauseAsPausedInEveryForm)
{
    const test::ZoneSetting zone("UTC");
    // The timer stood for 20 of the 30 s at 500 m.
    WindowState state = Ride({{105, 125}});
    TableView view;
    view.withLists = true;
    RebuildStatisticsTable(state, view);
    EXPECT_EQ(view.stops.rows,
              (Rows{{"1", "Paused", "10:01:40 am", "00:00:30", "0.50 km", "1", "46.125000", "14.750000"},
                    {"2", "Pause", "10:03:50 am", "00:01:00", "1.00 km", "1-2", "46.375000", "15.250000"}}));
    EXPECT_EQ(ListToCsv(view, ListKind::Stops),
              "Stop,Kind,Start TOD,Duration,Start dist,Segment,Latitude,Longitude\r\n"
              "1,Paused,10:01:40 am,00:00:30,0.50 km,1,46.125000,14.750000\r\n"
              "2,Pause,10:03:50 am,00:01:00,1.00 km,1-2,46.375000,15.250000\r\n");
    // The file column takes the name passed here, not the loaded file's "ride.gpx". Kinds are in
    // lower case, and times carry their offset from universal time.
    EXPECT_EQ(ListToNumbers(state, ListKind::Stops, "ride.fit"),
              "file,activity,stop,kind,start,duration_s,start_distance_m,segment,latitude,longitude\n"
              "ride.fit,1,1,paused,2021-03-07T10:01:40+00:00,30,500,1,46.125,14.75\n"
              "ride.fit,1,2,pause,2021-03-07T10:03:50+00:00,60,1000,1,46.375,15.25\n");
}

TEST(BuildBestEffortsList, ListsEachDistanceNoLongerThanTheActivity)
{
    const test::ZoneSetting zone("UTC");
    WindowState state = Ride();
    TableView view;
    view.withLists = true;
    RebuildStatisticsTable(state, view);
    EXPECT_EQ(view.bestEfforts.titles,
              (std::vector<std::string>{"Distance", "Elapsed time", "Pace", "Start dist", "Start TOD"}));
    // At 5 m/s, 400 m take 80 s, or 200 s a kilometre. Several stretches are equally fast, and the
    // earliest is listed. Half a mile cannot avoid both the stop and the pause, so the best one
    // takes in the shorter: 804.672 / 5 + 30 = 190.93 s. For 1 km it is 200 + 30 = 230 s.
    EXPECT_EQ(view.bestEfforts.rows,
              (Rows{{"400 m", "00:01:20.00", "3' 20\" km", "0.00 km", "10:00:00 am"},
                    {"1/2 mile", "00:03:10.93", "3' 57\" km", "0.00 km", "10:00:00 am"},
                    {"1 km", "00:03:50.00", "3' 50\" km", "0.00 km", "10:00:00 am"}}));
    EXPECT_EQ(view.bestEfforts.note, "");

    state.showSpeed = true;
    RebuildStatisticsTable(state, view);
    EXPECT_EQ(view.bestEfforts.titles[2], "Speed");
    // 400 m in 80 s are 5 m/s, and 5 * 3.6 = 18.
    EXPECT_EQ(view.bestEfforts.rows[0][2], "18.00 kph");
}

TEST(BuildBestEffortsList, SaysWhyThereAreNone)
{
    const test::ZoneSetting zone("UTC");
    WindowState state = Ride();
    Activity& activity = state.loadedFile.activities[0];
    TableView view;
    view.withLists = true;
    // The segments of this ride do not overlap; the value alone makes the list give overlap as its
    // reason.
    activity.resegmentLength = -1;
    RebuildStatisticsTable(state, view);
    EXPECT_TRUE(view.bestEfforts.rows.empty());
    EXPECT_EQ(view.bestEfforts.note, "No best efforts: a segment of this activity starts before the one before "
                                     "it ends, so its distance along the track is not known.");

    state = WindowState();
    // One metre short of the shortest distance listed.
    state.loadedFile = test::MakeFile({test::MakeActivity({{{0, 0}, {399, 100}}})});
    RecordingMessageSink sink;
    ASSERT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    ComputeLapMetrics(state.loadedFile, state.movingThreshold);
    RebuildStatisticsTable(state, view);
    EXPECT_TRUE(view.bestEfforts.rows.empty());
    EXPECT_EQ(view.bestEfforts.note, "No best efforts: the activity is shorter than 400 m.");

    // Long enough for 400 m, but both points have the same time, so an effort would take 0 s and
    // have no pace.
    state.loadedFile = test::MakeFile({test::MakeActivity({{{0, 0}, {500, 0}}})});
    ASSERT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    ComputeLapMetrics(state.loadedFile, state.movingThreshold);
    RebuildStatisticsTable(state, view);
    EXPECT_TRUE(view.bestEfforts.rows.empty());
    EXPECT_EQ(view.bestEfforts.note, "No best efforts: the activity covers every distance in no time.");
}

TEST(ListExport, WritesTheListsInEveryForm)
{
    const test::ZoneSetting zone("UTC");
    WindowState state = Ride();
    TableView view;
    view.withLists = true;
    RebuildStatisticsTable(state, view);
    EXPECT_EQ(ListToCsv(view, ListKind::Stops),
              "Stop,Kind,Start TOD,Duration,Start dist,Segment,Latitude,Longitude\r\n"
              "1,Stop,10:01:40 am,00:00:30,0.50 km,1,46.125000,14.750000\r\n"
              "2,Pause,10:03:50 am,00:01:00,1.00 km,1-2,46.375000,15.250000\r\n");
    // The threshold is kept as a speed and shown as a pace: 60 / 1.609344 = 37.28 minutes, or 37'
    // 17". Each column is as wide as its longest cell, with two spaces between columns.
    EXPECT_EQ(ListToText(view, ListKind::Stops),
              "Filename: ride.gpx\n"
              "Activity name: Ride\n"
              "Activity date: 7 Mar 2021  10:00:00\n"
              "Moving threshold (km pace): 37' 17\"\n"
              "Minimum stop: 0:10\n"
              "\n"
              "Stop  Kind   Start TOD    Duration  Start dist  Segment  Latitude   Longitude\n"
              "1     Stop   10:01:40 am  00:00:30  0.50 km     1        46.125000  14.750000\n"
              "2     Pause  10:03:50 am  00:01:00  1.00 km     1-2      46.375000  15.250000\n"
              "\n"
              "Stops: 2\n"
              "Total time: 00:01:30\n"
              "Longest: 00:01:00\n");
    // The cells are the strings on display, so the seconds mark of a pace has to be escaped. An
    // empty note is written as null.
    EXPECT_EQ(ListToJson(view, ListKind::BestEfforts),
              "{\n"
              "  \"file\": \"ride.gpx\",\n"
              "  \"activityName\": \"Ride\",\n"
              "  \"activityDate\": \"7 Mar 2021  10:00:00\",\n"
              "  \"thresholdLabel\": \"Moving threshold (km pace)\",\n"
              "  \"threshold\": \"37' 17\\\"\",\n"
              "  \"columns\": [\"Distance\", \"Elapsed time\", \"Pace\", \"Start dist\", \"Start TOD\"],\n"
              "  \"rows\": [\n"
              "    [\"400 m\", \"00:01:20.00\", \"3' 20\\\" km\", \"0.00 km\", \"10:00:00 am\"],\n"
              "    [\"1/2 mile\", \"00:03:10.93\", \"3' 57\\\" km\", \"0.00 km\", \"10:00:00 am\"],\n"
              "    [\"1 km\", \"00:03:50.00\", \"3' 50\\\" km\", \"0.00 km\", \"10:00:00 am\"]\n"
              "  ],\n"
              "  \"note\": null\n"
              "}\n");

    EXPECT_EQ(ListToNumbers(state, ListKind::Stops, "/rides/ride.gpx"),
              "file,activity,stop,kind,start,duration_s,start_distance_m,segment,latitude,longitude\n"
              "/rides/ride.gpx,1,1,stop,2021-03-07T10:01:40+00:00,30,500,1,46.125,14.75\n"
              "/rides/ride.gpx,1,2,pause,2021-03-07T10:03:50+00:00,60,1000,1,46.375,15.25\n");
    // The comma in the name forces quotes around it. Numbers are not rounded for display: the half
    // mile keeps all its digits here and is 00:03:10.93 in the list.
    EXPECT_EQ(ListToNumbers(state, ListKind::BestEfforts, "a,b.gpx"),
              "file,activity,distance_m,elapsed_s,start_distance_m,start\n"
              "\"a,b.gpx\",1,400,80,0,2021-03-07T10:00:00+00:00\n"
              "\"a,b.gpx\",1,804.672,190.93440008163452,0,2021-03-07T10:00:00+00:00\n"
              "\"a,b.gpx\",1,1000,230,0,2021-03-07T10:00:00+00:00\n");

    // Nothing but the header without an activity, a document of nulls in
    // JSON, as the table's; nothing at all in CSV and text while the table
    // is hidden.
    WindowState empty;
    TableView hidden;
    hidden.withLists = true;
    RebuildStatisticsTable(empty, hidden);
    EXPECT_EQ(ListToNumbers(empty, ListKind::BestEfforts, "x.gpx"),
              "file,activity,distance_m,elapsed_s,start_distance_m,start\n");
    // Both lists open with these five members. Minimum stop and totals belong to the stops only,
    // so best efforts leave them out instead of writing null.
    const std::string heads = "{\n  \"file\": null,\n  \"activityName\": null,\n  \"activityDate\": null,\n"
                              "  \"thresholdLabel\": null,\n  \"threshold\": null,\n";
    EXPECT_EQ(ListToJson(hidden, ListKind::Stops),
              heads + "  \"minimumStop\": null,\n  \"columns\": null,\n  \"rows\": null,\n"
                      "  \"totals\": null,\n  \"note\": null\n}\n");
    EXPECT_EQ(ListToJson(hidden, ListKind::BestEfforts),
              heads + "  \"columns\": null,\n  \"rows\": null,\n  \"note\": null\n}\n");
    EXPECT_EQ(ListToCsv(hidden, ListKind::Stops), "");
    EXPECT_EQ(ListToText(hidden, ListKind::Stops), "");
}

} // namespace
} // namespace drovik
