// Loads and rebuilds with one allocation failing, each in turn: whatever
// step runs out of memory, the file on screen is either replaced whole or
// left exactly as it was, and a table that does not fit says so.
#include "model/text.h"
#include "presentation/load_pipeline.h"
#include "presentation/statistics_table.h"
#include "support/failing_allocation.h"
#include "support/fit_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik {
namespace {

using test::FailingAllocation;

// Builds two tracks on successive days, 7 and 8 March, each of two segments with four points. Two
// activities are needed so that the second can be selected, and two segments so that the table has
// numbered rows.
std::string TwoTrackGpx()
{
    std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n";
    for (int track = 0; track < 2; ++track) {
        text += PrintC("<trk>\n<name>Ride %d</name>\n", track + 1);
        for (int segment = 0; segment < 2; ++segment) {
            text += "<trkseg>\n";
            for (int i = 0; i < 4; ++i) {
                // Segments start ten minutes apart and points are 20 seconds apart: point 2 of the
                // second segment is at 600 + 40 = 640 seconds, written 09:10:40.
                const int s = 600 * segment + 20 * i;
                text += PrintC("<trkpt lat=\"%.4f\" lon=\"14.0000\">\n<ele>300</ele>\n"
                               "<time>2021-03-0%dT09:%02d:%02dZ</time>\n</trkpt>\n",
                               46.0 + 0.001 * (4 * segment + i), 7 + track, s / 60, s % 60);
            }
            text += "</trkseg>\n";
        }
        text += "</trk>\n";
    }
    return text + "</gpx>\n";
}

// Builds one activity of two laps starting a minute apart, with four points each at 0, 15, 30 and
// 45 seconds. The latitude index 4 * lap + i runs on across the laps, so the second starts at
// 46.004 rather than going back to 46.000.
std::string TwoLapTcx()
{
    std::string text = "<?xml version=\"1.0\"?>\n<TrainingCenterDatabase xmlns=\"x\">\n<Activities>\n"
                       "<Activity Sport=\"Running\">\n<Id>2021-03-07T09:00:00Z</Id>\n";
    for (int lap = 0; lap < 2; ++lap) {
        text += PrintC("<Lap StartTime=\"2021-03-07T09:%02d:00Z\">\n"
                       "<TotalTimeSeconds>60</TotalTimeSeconds>\n"
                       "<DistanceMeters>300</DistanceMeters>\n<Track>\n",
                       lap);
        for (int i = 0; i < 4; ++i) {
            text += PrintC("<Trackpoint>\n<Time>2021-03-07T09:%02d:%02dZ</Time>\n<Position>\n"
                           "<LatitudeDegrees>%.4f</LatitudeDegrees>\n"
                           "<LongitudeDegrees>14.0</LongitudeDegrees>\n</Position>\n"
                           "<AltitudeMeters>300</AltitudeMeters>\n</Trackpoint>\n",
                           lap, 15 * i, 46.0 + 0.001 * (4 * lap + i));
        }
        text += "</Track>\n</Lap>\n";
    }
    return text + "</Activity>\n</Activities>\n</TrainingCenterDatabase>\n";
}

// Builds a FIT activity of two laps with five points each, one second apart, and a closing session
// message.
std::string TwoLapFit()
{
    // These are the local numbers that tie each Data call to its Define; the second argument of
    // Define is the message's global number in the FIT format.
    enum : std::uint8_t { FileId, Point, Lap, Session };
    test::FitWriter writer;
    writer.Define(FileId, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
        .Data(FileId, {4, 1000})
        .Define(Point, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}})
        .Define(Lap, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Define(Session, 18, {{253, 4, 0x86}});
    for (std::uint64_t lap = 0; lap < 2; ++lap) {
        // The first lap covers seconds 0 to 4 and the second 5 to 9, so each spans four seconds,
        // given as 4000 thousandths in the lap message. The session ends with the last point, at
        // second 9.
        for (std::uint64_t t = 5 * lap; t < 5 * lap + 5; ++t) {
            writer.Data(Point, {1000000000 + t, 536870912 + 1000 * t, 268435456, 3000});
        }
        writer.Data(Lap, {1000000000 + 5 * lap + 4, 1000000000 + 5 * lap, 4000, 400});
    }
    writer.Data(Session, {1000000009});
    return writer.File();
}

// Everything a user could see of a file and its table.
void ExpectSameFile(const LoadedFile& a, const LoadedFile& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.kind, b.kind);
    // The counts must agree before the loop, which indexes both lists by the first one's size.
    ASSERT_EQ(a.activities.size(), b.activities.size());
    for (std::size_t k = 0; k < a.activities.size(); ++k) {
        EXPECT_EQ(a.activities[k].name, b.activities[k].name);
        EXPECT_EQ(a.activities[k].points.size(), b.activities[k].points.size());
        EXPECT_EQ(a.activities[k].segments.size(), b.activities[k].segments.size());
        EXPECT_EQ(a.activities[k].distance, b.activities[k].distance);
        EXPECT_EQ(a.activities[k].movingTime, b.activities[k].movingTime);
    }
}

// Compares all controls, both end ids included, as well as the rows and the out-of-memory mark, so
// a view that was only partly updated shows up as a difference.
void ExpectSameView(const TableView& a, const TableView& b)
{
    for (int id = firstControlId; id <= lastControlId; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(a.control(id).text, b.control(id).text);
        EXPECT_EQ(a.control(id).shown, b.control(id).shown);
        EXPECT_EQ(a.control(id).enabled, b.control(id).enabled);
    }
    EXPECT_EQ(a.activityEntries, b.activityEntries);
    EXPECT_EQ(a.selectedActivityItem, b.selectedActivityItem);
    EXPECT_EQ(a.columnTitles, b.columnTitles);
    EXPECT_EQ(a.rows, b.rows);
    EXPECT_EQ(a.rowsOutOfMemory, b.rowsOutOfMemory);
}

// A file name and its contents; the extension of the name is the format in which the contents are
// written.
struct Case {
    const char* name;
    std::string bytes;
};

// State and view are copied together, so assigning an earlier Screen puts both back to the same
// moment.
struct Screen {
    WindowState state;
    TableView view;
};

// The earlier file on screen: its second activity selected, in kilometres.
Screen EarlierFile(const test::TemporaryFolder& folder)
{
    Screen screen;
    RecordingMessageSink sink;
    // EXPECT is used because the function returns a value, which rules out ASSERT.
    EXPECT_EQ(LoadActivityFile(screen.state, screen.view, folder.Write("earlier.gpx", TwoTrackGpx()), sink),
              LoadOutcome::Loaded);
    // Selects something other than the first activity, which a successful load selects. A
    // selection of 1 afterwards therefore means that the state was left alone, and 0 that the new
    // file took over.
    screen.state.selectedActivity = 1;
    screen.state.useMiles = false;
    // The fields above were changed directly, so the table has to be rebuilt before view and state
    // agree again.
    EXPECT_TRUE(RebuildStatisticsTable(screen.state, screen.view));
    return screen;
}

TEST(OutOfMemory, ALoadThatFailsAtAnyStepLeavesTheEarlierFileAsItWas)
{
    test::TemporaryFolder folder;
    const Case cases[] = {
        {"ride.gpx", TwoTrackGpx()},
        {"laps.tcx", TwoLapTcx()},
        {"laps.fit", TwoLapFit()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write(c.name, c.bytes);
        const Screen before = EarlierFile(folder);

        // The load with nothing failing, and how many allocations it makes
        // once the thread pool has been started by an earlier load.
        Screen whole = before;
        RecordingMessageSink wholeSink;
        ASSERT_EQ(LoadActivityFile(whole.state, whole.view, path, wholeSink), LoadOutcome::Loaded);
        // Back to the same start as the runs below, so that the counted load makes the allocations
        // that those runs will make.
        whole = before;
        std::size_t steps = 0;
        {
            // Without a step number the object only counts. The count has to be read before the
            // scope ends.
            FailingAllocation counting;
            ASSERT_EQ(LoadActivityFile(whole.state, whole.view, path, wholeSink), LoadOutcome::Loaded);
            steps = counting.Count();
        }
        ASSERT_TRUE(wholeSink.messages.empty());
        // Guards against an empty check: with a count near zero the loop below would pass without
        // testing anything.
        ASSERT_GT(steps, 10u);

        std::size_t refused = 0;
        for (std::size_t step = 0; step < steps; ++step) {
            SCOPED_TRACE(step);
            // The copy, the sink and the trace are made before the failing object exists, so their
            // allocations neither use up a step nor fail.
            Screen screen = before;
            RecordingMessageSink sink;
            LoadOutcome outcome;
            bool failed = false;
            {
                // Refuses the allocation numbered step, counted from 0. The scope holds just the
                // load and the reading of its result, so the checks after it can allocate freely.
                FailingAllocation failing(step);
                outcome = LoadActivityFile(screen.state, screen.view, path, sink);
                failed = failing.Failed();
            }
            // Each step below the count must really be reached; otherwise the run would be an
            // ordinary load that proves nothing about failure.
            ASSERT_TRUE(failed);
            // The load was refused as a whole: one message is shown, and file, selection and view
            // must equal those from before the load.
            if (outcome == LoadOutcome::ReaderFailed) {
                ++refused;
                EXPECT_EQ(sink.messages, std::vector<std::string>{"Not enough memory to load the file"});
                ExpectSameFile(screen.state.loadedFile, before.state.loadedFile);
                EXPECT_EQ(screen.state.selectedActivity, 1);
                ExpectSameView(screen.view, before.view);
                continue;
            }
            // A failure that a slower path stepped round leaves a whole load,
            // or, when it hit the rows, a loaded file whose table says so.
            ASSERT_EQ(outcome, LoadOutcome::Loaded);
            EXPECT_TRUE(sink.messages.empty());
            ExpectSameFile(screen.state.loadedFile, whole.state.loadedFile);
            EXPECT_EQ(screen.state.selectedActivity, 0);
            // The file was replaced but its rows did not fit. The table must then be empty rather
            // than hold the earlier file's rows, and the file name must already be the new one.
            if (screen.view.rowsOutOfMemory) {
                EXPECT_TRUE(screen.view.rows.empty());
                EXPECT_EQ(screen.view.control(idFileName).text, c.name);
            } else {
                ExpectSameView(screen.view, whole.view);
            }
        }
        // At least one step must have led to a refusal, or the branch that checks the earlier file
        // would never have run.
        EXPECT_GT(refused, 0u);
    }
}

// A refused file shows its messages; showing them can run out of memory too.
TEST(OutOfMemory, ARefusedFileThatRunsOutOfMemoryStillLeavesTheEarlierFile)
{
    test::TemporaryFolder folder;
    const std::string gpx = TwoTrackGpx();
    const Case cases[] = {
        {"no end.gpx", gpx.substr(0, gpx.rfind("</gpx>"))},
        {"no end.tcx", TwoLapTcx().substr(0, 400)},
        {"cut.fit", TwoLapFit().substr(0, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write(c.name, c.bytes);
        const Screen before = EarlierFile(folder);
        Screen screen = before;
        RecordingMessageSink wholeSink;
        ASSERT_EQ(LoadActivityFile(screen.state, screen.view, path, wholeSink), LoadOutcome::ReaderFailed);
        ASSERT_FALSE(wholeSink.messages.empty());
        std::size_t steps = 0;
        {
            FailingAllocation counting;
            LoadActivityFile(screen.state, screen.view, path, wholeSink);
            steps = counting.Count();
        }
        for (std::size_t step = 0; step < steps; ++step) {
            SCOPED_TRACE(step);
            // Resets file and view before each step, so that damage done at one step cannot hide
            // in or spread to the next.
            screen = before;
            RecordingMessageSink sink;
            LoadOutcome outcome;
            {
                FailingAllocation failing(step);
                outcome = LoadActivityFile(screen.state, screen.view, path, sink);
            }
            // The outcome is the same whether the allocation failed while reading or while showing
            // the messages. The wording may differ between steps, so it is only required that
            // something was shown.
            EXPECT_EQ(outcome, LoadOutcome::ReaderFailed);
            EXPECT_FALSE(sink.messages.empty());
            ExpectSameFile(screen.state.loadedFile, before.state.loadedFile);
            ExpectSameView(screen.view, before.view);
        }
    }
}

TEST(OutOfMemory, ARebuildThatFailsAtAnyStepSaysSoAndLeavesNoRows)
{
    test::TemporaryFolder folder;
    const Screen before = EarlierFile(folder);
    // Length 0 keeps the file's own segments, while 50 metres makes the rebuild divide the
    // activity anew, which takes it through other allocations.
    for (const double length : {0.0, 50.0}) {
        SCOPED_TRACE(length);
        Screen whole = before;
        whole.state.showSpeed = true;
        // Index 1 is the activity selected by EarlierFile, the one whose table is rebuilt.
        whole.state.loadedFile.activities[1].resegmentLength = length;
        std::size_t steps = 0;
        {
            FailingAllocation counting;
            ASSERT_TRUE(RebuildStatisticsTable(whole.state, whole.view));
            steps = counting.Count();
        }
        ASSERT_GT(steps, 0u);
        std::size_t failed = 0;
        for (std::size_t step = 0; step < steps; ++step) {
            SCOPED_TRACE(step);
            Screen screen = before;
            // Only the state is taken from the finished rebuild. The view still holds the earlier
            // rows, so a failure that left them in place would be caught below.
            screen.state = whole.state;
            bool built = false;
            {
                FailingAllocation failing(step);
                built = RebuildStatisticsTable(screen.state, screen.view);
            }
            // The return value and the mark in the view must tell the same story at each step.
            EXPECT_EQ(screen.view.rowsOutOfMemory, !built);
            if (built) {
                ExpectSameView(screen.view, whole.view);
                continue;
            }
            ++failed;
            EXPECT_TRUE(screen.view.rows.empty());
            // Only the rows are given up; the name of the loaded file stays on screen.
            EXPECT_EQ(screen.view.control(idFileName).text, "earlier.gpx");
            // The next rebuild that fits clears the mark.
            EXPECT_TRUE(RebuildStatisticsTable(screen.state, screen.view));
            // After the retry nothing of the failure may remain: the view must equal one that was
            // built without any failure.
            ExpectSameView(screen.view, whole.view);
        }
        // Shows that some steps did fail, so the checks on the empty table were really made.
        EXPECT_GT(failed, 0u);
    }
}

} // namespace
} // namespace drovik
