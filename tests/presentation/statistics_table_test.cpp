/*
 * Checks how the statistics table is filled from a window state: its rows, column titles, control
 * texts and which controls are shown. The tests put a state together, call RebuildStatisticsTable
 * and read the TableView. Where layout and formatting matter, HandMadeActivity sets the figures
 * and no analysis runs. Where windows are cut by distance, points go through CheckTimeSequence and
 * ComputeLapMetrics first, and resegmentLength is set after that. Rows keep a fixed order: the
 * complete activity, a blank row, then the segments.
 */
#include "presentation/statistics_table.h"

#include "analysis/distance_segments.h"
#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "presentation/unit_format.h"
#include "support/ground_points.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace drovik {
namespace {

// A time on the date that the table shows as 7 Mar 2021. The fields count as in the C library's
// tm: months from 0, years from 1900.
CalendarTime At(int hour, int minute, int second)
{
    CalendarTime time;
    time.day = 7;
    time.month = 2;
    time.year = 121;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

// An activity whose figures are set by hand: `segments` segments of two
// points each, every one 3725 s and 10 km long with 600 s stopped.
Activity HandMadeActivity(const std::string& name, int segments)
{
    Activity activity;
    activity.name = name;
    activity.points.resize(static_cast<std::size_t>(2 * segments));
    activity.cumulativeDistance.assign(activity.points.size(), 0.0);
    for (int i = 0; i < segments; ++i) {
        Segment segment;
        segment.firstPoint = 2 * i;
        segment.pointCount = 2;
        // The figures agree with each other: 3125 s moving and 600 s stopped make 3725 s, the
        // 1:02:05 between start and finish. If one changes, the others and the expected texts have
        // to follow.
        segment.distance = 10000;
        segment.duration = 3725;
        segment.movingDistance = 9000;
        segment.movingTime = 3125;
        segment.stoppedTime = 600;
        segment.start = At(13, 0, 0);
        segment.finish = At(14, 2, 5);
        activity.segments.push_back(segment);
    }
    activity.distance = 10000.0 * segments;
    activity.duration = 3725.0 * segments;
    activity.movingDistance = 9000.0 * segments;
    activity.movingTime = 3125.0 * segments;
    activity.stoppedTime = 600.0 * segments;
    activity.start = At(13, 0, 0);
    activity.finish = At(14, 2, 5);
    return activity;
}

// Wraps activities in a state that shows kilometres, so the expected texts do not hang on the
// default unit. The kind affects the durations: uncut FromPoints activities show whole seconds,
// the lap kinds hundredths.
WindowState StateWith(std::vector<Activity> activities, SourceKind kind = FromPoints)
{
    WindowState state;
    state.useMiles = false;
    state.loadedFile.name = "tour.2021.gpx";
    state.loadedFile.kind = kind;
    state.loadedFile.activities = std::move(activities);
    return state;
}

std::vector<std::string> Labels(const TableView& view)
{
    std::vector<std::string> labels;
    for (const TableRow& row : view.rows) {
        labels.push_back(row[0]);
    }
    return labels;
}

// With no file the earlier name stays in place and there is no notice; a file without an activity
// puts its own name there and gives the notice.
TEST(RebuildStatisticsTable, HidesAllButTheFileControlsWithoutAnActivity)
{
    struct Case {
        const char* what;
        const char* loadedName; // "" for no file at all
        const char* fileText;
        const char* notice;
    };
    const Case cases[] = {
        {"no file", "", "earlier.gpx", ""},
        {"a file that holds no activity", "course.fit", "course.fit", noActivityNotice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableView view;
        // The view starts as if a file were still displayed, with its controls shown. The test can
        // then pass only if the rebuild itself clears the rows, the selection and the controls.
        view.control(idFileName).text = "earlier.gpx";
        view.rows = {TableRow{"earlier row"}};
        view.selectedActivityItem = 1;
        for (ControlView& control : view.controls) {
            control.shown = true;
            control.enabled = true;
        }
        WindowState state;
        state.loadedFile.name = c.loadedName;
        RebuildStatisticsTable(state, view);
        for (int id = firstControlId; id <= lastControlId; ++id) {
            SCOPED_TRACE(id);
            const bool fileControl = id == idOpenFile || id == 1001 || id == idSourceFileGroup;
            EXPECT_EQ(view.control(id).shown, fileControl);
            EXPECT_EQ(view.control(id).enabled, fileControl);
        }
        // No row of the file before stays behind.
        EXPECT_EQ(Labels(view), std::vector<std::string>{});
        EXPECT_EQ(view.selectedActivityItem, -1);
        EXPECT_EQ(view.control(idFileName).text, c.fileText);
        EXPECT_EQ(view.notice, c.notice);
    }
}

TEST(RebuildStatisticsTable, ShowsOneActivityWithItsOwnTotals)
{
    struct Case {
        SourceKind kind;
        bool showSpeed;
        TableRow completeActivity;
    };
    const Case cases[] = {
        {FromPoints, false,
         {"Complete activity", "01:02:05", "10.00 km", "6' 13\" km", "00:52:05", "9.00 km",
          "5' 47\" km", "00:10:00", " 1:00:00 pm", " 2:02:05 pm"}},
        {TcxLaps, false,
         {"Complete activity", "01:02:05.00", "10.00 km", "6' 13\" km", "00:52:05.00", "9.00 km",
          "5' 47\" km", "00:10:00.00", " 1:00:00 pm", " 2:02:05 pm"}},
        {FitLaps, true,
         {"Complete activity", "01:02:05.00", "10.00 km", "9.66 kph", "00:52:05.00", "9.00 km",
          "10.37 kph", "00:10:00.00", " 1:00:00 pm", " 2:02:05 pm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WindowState state = StateWith({HandMadeActivity("Morning ride", 1)}, c.kind);
        state.showSpeed = c.showSpeed;
        TableView view;
        RebuildStatisticsTable(state, view);

        for (int id = idFirstTableControl; id <= idSegmentLength; ++id) {
            SCOPED_TRACE(id);
            // With one activity there is nothing to select, so the label and the list are the two
            // controls hidden in this range.
            const bool shown = id != idSelectedActivityLabel && id != idActivityList;
            EXPECT_EQ(view.control(id).shown, shown);
            EXPECT_EQ(view.control(id).enabled, shown);
        }
        EXPECT_EQ(view.control(idFileName).text, "tour.2021.gpx");
        EXPECT_EQ(view.control(idActivityName).text, "Morning ride");
        EXPECT_EQ(view.control(idActivityDate).text, "7 Mar 2021  13:00:00");
        EXPECT_EQ(view.control(idSegmentLength).text, "ORIGINAL");
        // Both texts show one threshold of about 1.609 kph. The pace comes from the unrounded
        // figure: 3600 / 1.609 is 2237 s, or 37' 17", while 3600 / 1.61 would give 37' 16".
        EXPECT_EQ(view.control(idThreshold).text, c.showSpeed ? "1.61" : "37' 17\"");
        EXPECT_EQ(view.control(idThresholdLabel).text,
                  c.showSpeed ? "Moving threshold (kph)" : "Moving threshold (km pace)");
        const std::array<std::string, columnCount> titles = {
            "Segment",      "Total time",  "Total dist",
            c.showSpeed ? "Total speed" : "Total pace",
            "Moving time",  "Moving dist",
            c.showSpeed ? "Moving speed" : "Moving pace",
            "Stopped time", "Start TOD",   "Finish TOD"};
        EXPECT_EQ(view.columnTitles, titles);
        // A single segment gets no row of its own, which leaves the complete activity and the
        // blank row.
        ASSERT_EQ(view.rows.size(), 2u);
        EXPECT_EQ(view.rows[0], c.completeActivity);
        EXPECT_EQ(view.rows[1], TableRow{});
    }
}

TEST(RebuildStatisticsTable, OffersTheActivitySelectorForSeveralActivities)
{
    WindowState state = StateWith(
        {HandMadeActivity("First", 1), HandMadeActivity("Second", 2), HandMadeActivity("Third", 1)});
    state.selectedActivity = 1;
    TableView view;
    RebuildStatisticsTable(state, view);
    EXPECT_TRUE(view.control(idSelectedActivityLabel).shown);
    EXPECT_TRUE(view.control(idActivityList).enabled);
    // The label counts from 1 and the state from 0, so index 1 reads #2, while the list item keeps
    // the index.
    EXPECT_EQ(view.control(idSelectedActivityLabel).text, "Selected activity (#2 of 3)");
    EXPECT_EQ(view.selectedActivityItem, 1);
    EXPECT_EQ(view.control(idActivityName).text, "Second");
    EXPECT_EQ(Labels(view),
              (std::vector<std::string>{"Complete activity", "", "Segment 1", "Segment 2"}));
}

// Numbers are padded to the digits of the segment count: 9 needs one, 12 two and 100 three. The
// labels of one table are then equally long.
TEST(RebuildStatisticsTable, NumbersSegmentsToTheWidthOfTheirCount)
{
    struct Case {
        int segments;
        const char* first;
        const char* last;
    };
    const Case cases[] = {{9, "Segment 1", "Segment 9"}, {12, "Segment 01", "Segment 12"},
                          {100, "Segment 001", "Segment 100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        TableView view;
        RebuildStatisticsTable(StateWith({HandMadeActivity("Laps", c.segments)}, TcxLaps), view);
        ASSERT_EQ(view.rows.size(), static_cast<std::size_t>(c.segments + 2));
        EXPECT_EQ(view.rows[2][0], c.first);
        EXPECT_EQ(view.rows.back()[0], c.last);
        EXPECT_EQ(view.rows[2][1], "01:02:05.00");
    }
}

// A resegmentLength of -1 marks an activity out of time order. The length control is hidden but
// its old text stays, so the text alone does not tell whether a length applies. The segments are
// still listed.
TEST(RebuildStatisticsTable, HidesTheSegmentLengthOfAnActivityOutOfTimeOrder)
{
    WindowState state = StateWith({HandMadeActivity("Tangled", 2)});
    state.loadedFile.activities[0].resegmentLength = -1;
    TableView view;
    view.control(idSegmentLength).text = "1.00 km";
    view.control(idSegmentLength).shown = true;
    RebuildStatisticsTable(state, view);
    EXPECT_FALSE(view.control(idSegmentLength).shown);
    EXPECT_FALSE(view.control(idResegmentLabel).enabled);
    EXPECT_EQ(view.control(idSegmentLength).text, "1.00 km");
    EXPECT_EQ(view.rows.size(), 4u);
}

// A straight track of 10.4 km: a point every 100 m, ten seconds apart.
WindowState StraightTrack()
{
    Activity activity;
    activity.name = "Straight";
    for (int i = 0; i <= 104; ++i) {
        TrackPoint point;
        test::PlaceAt(point, 100.0 * i);
        // From nine in the morning, as universal time.
        point.timeValue = UniversalTimeValue(At(9, 0, 0)) + 10.0 * i;
        activity.points.push_back(point);
    }
    Segment segment;
    // One segment covers the whole track: 104 legs of 100 m in 1040 s, which the table shows as
    // 17:20.
    segment.pointCount = activity.pointCount();
    activity.segments.push_back(segment);
    WindowState state = StateWith({activity});
    RecordingMessageSink sink;
    EXPECT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    ComputeLapMetrics(state.loadedFile, state.movingThreshold);
    return state;
}

// The stepper gives the windows one after another and serves as the reference. A row lost, doubled
// or misplaced where two batches meet would show up as a difference.
TEST(RebuildStatisticsTable, GivesTheStepperWindowsAcrossManyBatches)
{
    // 20,000 points with uneven legs and stops, in 3 segments: over 20,000
    // windows of 2 m, more than one batch and thread handles.
    Activity activity;
    activity.name = "Long";
    double x = 0;
    for (int i = 0; i < 20000; ++i) {
        TrackPoint point;
        // Every seventh leg makes no headway along the track, which gives very slow legs; the
        // others advance 1.3 to 5 m, so windows of 2 m often start or end between points.
        x += (i % 7 == 0) ? 0.0 : 1.3 + 0.37 * (i % 11);
        test::PlaceAt(point, x, 0.5 * (i % 5));
        point.timeValue = 3.0 * i;
        activity.points.push_back(point);
    }
    for (int first : {0, 5000, 12000}) {
        Segment segment;
        segment.firstPoint = first;
        segment.pointCount = (first == 0 ? 5000 : first == 5000 ? 7000 : 8000);
        activity.segments.push_back(segment);
    }
    WindowState state = StateWith({activity});
    state.useMiles = false;
    state.decimalPlaces = 3;
    RecordingMessageSink sink;
    ASSERT_TRUE(CheckTimeSequence(state.loadedFile, sink));
    ComputeLapMetrics(state.loadedFile, state.movingThreshold);
    Activity& loaded = state.loadedFile.activities[0];
    loaded.resegmentLength = 2;
    TableView view;
    RebuildStatisticsTable(state, view);

    const DisplayOptions options = DisplayOptionsOf(state);
    DistanceWindowStepper stepper(loaded, 2, state.movingThreshold);
    std::size_t row = 2;
    int number = 0;
    while (const std::optional<WindowFigures> window = stepper.Next()) {
        ++number;
        ASSERT_LT(row, view.rows.size());
        char label[32];
        // Five digits match the padding for a count above 20,000, which is checked after the loop.
        std::snprintf(label, sizeof label, "Segment %05d", number);
        const TableRow expected = {label,
                                   FormatDuration(window->duration, true),
                                   FormatDistance(window->distance, options),
                                   FormatSpeedOrPace(window->distance, window->duration, options),
                                   FormatDuration(window->movingTime, true),
                                   FormatDistance(window->movingDistance, options),
                                   FormatSpeedOrPace(window->movingDistance, window->movingTime, options),
                                   FormatDuration(window->stoppedTime, true),
                                   FormatTimeOfDay(window->start),
                                   FormatTimeOfDay(window->finish)};
        // An ASSERT ends the test at the first difference, since one shifted row would make
        // thousands after it differ too.
        ASSERT_EQ(view.rows[row], expected) << "row " << row;
        ++row;
    }
    EXPECT_GT(number, 20000);
    // By now row is one past the last expected row, so equality means that the table has none left
    // over.
    EXPECT_EQ(view.rows.size(), row);
}

TEST(RebuildStatisticsTable, CutsEqualDistanceSegments)
{
    // Set before the track is made and kept until the test ends, because times of day depend on
    // the zone: the start, nine o'clock universal time, reads 9:00:00 am under UTC.
    const test::ZoneSetting zone("UTC");
    WindowState state = StraightTrack();
    state.loadedFile.activities[0].resegmentLength = 1000;
    TableView view;
    RebuildStatisticsTable(state, view);

    EXPECT_EQ(view.control(idSegmentLength).text, "1.00 km");
    // Ten windows of 1 km, one of the remaining 0.4 km, the complete activity and the blank row
    // make 13. At 10 m/s a full window takes 100 s, shown with hundredths although the kind is
    // FromPoints.
    ASSERT_EQ(view.rows.size(), 13u);
    EXPECT_EQ(view.rows[0], (TableRow{"Complete activity", "00:17:20.00", "10.40 km", "1' 40\" km",
                                      "00:17:20.00", "10.40 km", "1' 40\" km", "00:00:00.00",
                                      " 9:00:00 am", " 9:17:20 am"}));
    EXPECT_EQ(view.rows[1], TableRow{});
    EXPECT_EQ(view.rows[2][0], "Segment 01");
    EXPECT_EQ(view.rows[2][1], "00:01:40.00");
    EXPECT_EQ(view.rows[2][2], "1.00 km");
    EXPECT_EQ(view.rows[12][0], "Segment 11");
    EXPECT_EQ(view.rows[12][2], "0.40 km");
    EXPECT_EQ(view.rows[12][9], " 9:17:20 am");
}

} // namespace
} // namespace drovik
