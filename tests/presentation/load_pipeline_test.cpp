/*
 * Checks the way of a file from its path to the window: choice of reader, reading, time check,
 * measuring and the new view. The tests write small GPX files into a temporary folder, call
 * LoadActivityFile and compare its outcome, the messages in the sink, the state and the controls.
 * Much of it concerns what remains after a failure. A reader that fails or a load that is stopped
 * leaves the file on screen and its selection untouched, a bad time sequence leaves the window
 * without a file, and an unknown extension processes the file on screen again.
 */
#include "presentation/load_pipeline.h"

#include "model/text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace drovik {
namespace {

// The times are seconds after nine o'clock and must stay below 3600, because Gpx() writes them as
// minutes and seconds of that one hour.
struct Track {
    std::string name;
    std::vector<int> seconds; // one segment: a point a little further north at each time
};

// Writes each track as one trk element with a single segment. Names go in as they are, so they
// must not hold characters that XML reserves.
std::string Gpx(const std::vector<Track>& tracks)
{
    std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n";
    for (const Track& track : tracks) {
        text += "<trk>\n<name>" + track.name + "</name>\n<trkseg>\n";
        for (std::size_t i = 0; i < track.seconds.size(); ++i) {
            const int s = track.seconds[i];
            // A step of 0.001 degree of latitude is about 111 m, which keeps the points apart. 90
            // s would be written as 09:01:30.
            text += PrintC("<trkpt lat=\"%.4f\" lon=\"14.0000\">\n<ele>300</ele>\n"
                           "<time>2021-03-07T09:%02d:%02dZ</time>\n</trkpt>\n",
                           46.0 + 0.001 * static_cast<double>(i), s / 60, s % 60);
        }
        text += "</trkseg>\n</trk>\n";
    }
    return text + "</gpx>\n";
}

std::vector<Track> Rides(int count)
{
    std::vector<Track> tracks;
    // Counts from 1, so the names match the numbers in the activity list. Each ride lasts 60 s,
    // with its times in ascending order.
    for (int i = 1; i <= count; ++i) {
        tracks.push_back({PrintC("Ride %d", i), {0, 30, 60}});
    }
    return tracks;
}

TEST(LoadActivityFile, PicksTheReaderByTheExtensionFromTheLastDot)
{
    struct Case {
        const char* name;
        LoadOutcome outcome;
    };
    // Letter case does not matter, and dots earlier in the name are passed over. "ride.gpx.xml"
    // holds good GPX text and still finds no reader, as only its last extension counts.
    const Case cases[] = {
        {"ride.gpx", LoadOutcome::Loaded},
        {"RIDE.GPX", LoadOutcome::Loaded},
        {"tour.2012.gpx", LoadOutcome::Loaded},
        {"ride.gpx.xml", LoadOutcome::NoReader},
        {"ride", LoadOutcome::NoReader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        const std::string path = folder.Write(c.name, Gpx(Rides(1)));
        WindowState state;
        TableView view;
        RecordingMessageSink sink;
        EXPECT_EQ(LoadActivityFile(state, view, path, sink), c.outcome);
        // A missing reader is told by the outcome alone, without a message.
        EXPECT_TRUE(sink.messages.empty());
        const bool loaded = c.outcome == LoadOutcome::Loaded;
        EXPECT_EQ(state.loadedFile.activityCount(), loaded ? 1 : 0);
        EXPECT_EQ(view.control(idStatisticsList).shown, loaded);
        EXPECT_EQ(view.control(idFileName).text, loaded ? c.name : "");
    }
}

// Numbers get leading zeros up to the digits of the count: among 9 rides the first is "1", among
// 10 it is "01", among 100 "001".
TEST(LoadActivityFile, NumbersTheActivityListToTheWidthOfTheCount)
{
    struct Case {
        int activities;
        const char* first;
        const char* last;
    };
    const Case cases[] = {{1, "1: Ride 1", "1: Ride 1"},
                          {9, "1: Ride 1", "9: Ride 9"},
                          {10, "01: Ride 1", "10: Ride 10"},
                          {100, "001: Ride 1", "100: Ride 100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activities);
        test::TemporaryFolder folder;
        WindowState state;
        // A selection and a list entry from before, to show that a good load resets the one and
        // replaces the other. Index 3 would not even exist in the file of one ride.
        state.selectedActivity = 3;
        TableView view;
        view.activityEntries = {"earlier"};
        RecordingMessageSink sink;
        ASSERT_EQ(LoadActivityFile(state, view, folder.Write("rides.gpx", Gpx(Rides(c.activities))),
                                   sink),
                  LoadOutcome::Loaded);
        EXPECT_EQ(state.selectedActivity, 0);
        ASSERT_EQ(view.activityEntries.size(), static_cast<std::size_t>(c.activities));
        EXPECT_EQ(view.activityEntries.front(), c.first);
        EXPECT_EQ(view.activityEntries.back(), c.last);
        // With a single activity there is nothing to choose, so the list is filled but stays
        // hidden.
        EXPECT_EQ(view.control(idActivityList).shown, c.activities > 1);
    }
}

TEST(LoadActivityFile, CutsALongEntryTo255Characters)
{
    // The readers cut names shorter; a file on screen processed again through
    // another extension takes its names as they stand.
    WindowState state;
    Activity activity;
    activity.name = std::string(300, 'x');
    activity.points.resize(2);
    // The two points need ascending times, or the check of the time sequence would empty the
    // window before the entry could be read.
    activity.points[1].timeValue = 10;
    activity.segments.resize(1);
    activity.segments[0].pointCount = 2;
    state.loadedFile.activities.push_back(activity);
    TableView view;
    RecordingMessageSink sink;
    // No file of this name is written. The extension has no reader, so the activity already in the
    // state is processed.
    ASSERT_EQ(LoadActivityFile(state, view, "long.names", sink), LoadOutcome::NoReader);
    ASSERT_EQ(view.activityEntries.size(), 1u);
    // The limit includes the number: "1: " takes 3 characters and leaves 252 for the name.
    EXPECT_EQ(view.activityEntries[0], "1: " + std::string(252, 'x'));
}

TEST(LoadActivityFile, TellsItsProgressUpToTheWhole)
{
    test::TemporaryFolder folder;
    WindowState state;
    TableView view;
    RecordingMessageSink sink;
    std::vector<double> parts;
    // The return value tells the load whether to go on, and here it always does. The parts
    // recorded must begin at 0, end at 1 and never fall back.
    const LoadProgress progress = [&](double part) {
        parts.push_back(part);
        return true;
    };
    ASSERT_EQ(LoadActivityFile(state, view, folder.Write("two.gpx", Gpx(Rides(2))), sink, progress),
              LoadOutcome::Loaded);
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(parts.front(), 0);
    EXPECT_EQ(parts.back(), 1);
    EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
}

TEST(LoadActivityFile, AStopWhileReadingLeavesEverythingAsARefusedFileDoes)
{
    test::TemporaryFolder folder;
    const std::string two = folder.Write("two.gpx", Gpx(Rides(2)));
    const std::string three = folder.Write("three.gpx", Gpx(Rides(3)));
    // Stopped at the start, once the file is read but not yet assembled,
    // once it is checked and once it is measured: it never takes the place
    // of the file on screen.
    for (const int stopAt : {1, 2, 3, 4}) {
        SCOPED_TRACE(stopAt);
        WindowState state;
        TableView view;
        RecordingMessageSink sink;
        ASSERT_EQ(LoadActivityFile(state, view, two, sink), LoadOutcome::Loaded);
        state.selectedActivity = 1;
        RebuildStatisticsTable(state, view);
        int calls = 0;
        // Answers false on call number stopAt and true before it. With stopAt 3 the first two
        // calls let the load continue and the third stops it.
        const LoadProgress progress = [&](double) { return ++calls < stopAt; };
        EXPECT_EQ(LoadActivityFile(state, view, three, sink, progress), LoadOutcome::Cancelled);
        // Equality shows two things: the load got as far as this call, and it did not ask again
        // after being stopped.
        EXPECT_EQ(calls, stopAt);
        // Stopping is the user's wish and not an error, so nothing is reported.
        EXPECT_EQ(sink.messages, std::vector<std::string>());
        EXPECT_EQ(state.loadedFile.name, "two.gpx");
        EXPECT_EQ(state.loadedFile.activityCount(), 2);
        EXPECT_EQ(state.selectedActivity, 1);
        EXPECT_EQ(view.activityEntries.size(), 2u);
    }
}

TEST(LoadActivityFile, GivesTheSystemsReasonWhenTheFileCannotBeOpened)
{
    test::TemporaryFolder folder;
    // One name for each reader, since all three have to pass on the reason from the system.
    for (const char* name : {"missing.gpx", "missing.tcx", "missing.fit"}) {
        SCOPED_TRACE(name);
        WindowState state;
        TableView view;
        RecordingMessageSink sink;
        EXPECT_EQ(LoadActivityFile(state, view, (folder.path() / name).string(), sink), LoadOutcome::ReaderFailed);
        ASSERT_EQ(sink.messages.size(), 1u);
        // The sink keeps the reason apart from the message. This text is the one for ENOENT on the
        // platforms the test expects.
        EXPECT_EQ(sink.reasons, std::vector<std::string>{"No such file or directory"});
    }
}

TEST(LoadActivityFile, KeepsTheFileOnScreenWhenTheReaderFails)
{
    test::TemporaryFolder folder;
    WindowState state;
    TableView view;
    RecordingMessageSink sink;
    ASSERT_EQ(LoadActivityFile(state, view, folder.Write("two.gpx", Gpx(Rides(2))), sink),
              LoadOutcome::Loaded);
    // The second ride is selected by hand and the table rebuilt, so that a reset to the first
    // would show in both the index and the label.
    state.selectedActivity = 1;
    RebuildStatisticsTable(state, view);

    EXPECT_EQ(LoadActivityFile(state, view, (folder.path() / "missing.tcx").string(), sink),
              LoadOutcome::ReaderFailed);
    // The successful load before added no message, so this is the only one in the sink.
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Can't open the file"});
    EXPECT_EQ(state.loadedFile.name, "two.gpx");
    EXPECT_EQ(state.selectedActivity, 1);
    // The index counts from 0 and the label from 1.
    EXPECT_EQ(view.control(idSelectedActivityLabel).text, "Selected activity (#2 of 2)");
    EXPECT_EQ(view.activityEntries.size(), 2u);
}

// Paths whose reading would block (a FIFO opens only once a writer comes)
// or never end (a device of endless bytes), and ones that cannot be read as a
// file at all, are refused before they are opened.
TEST(LoadActivityFile, RefusesWhatIsNotARegularFile)
{
    test::TemporaryFolder folder;
    const std::filesystem::path fifo = folder.path() / "x.gpx";
    // Opening a FIFO for reading waits for a writer, so if the refusal came too late this test
    // would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path tcxFolder = folder.path() / "x.tcx";
    std::filesystem::create_directory(tcxFolder);
    const std::filesystem::path device = folder.path() / "z.gpx";
    // The link has an ordinary name and leads to a device, so the kind of file has to be judged by
    // the target and not by the link.
    std::filesystem::create_symlink("/dev/zero", device);
    const std::filesystem::path fitFifo = folder.path() / "y.fit";
    ASSERT_EQ(::mkfifo(fitFifo.c_str(), 0600), 0);
    const std::filesystem::path socket = folder.path() / "s.tcx";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison keeps room for the terminating zero
    // that strcpy adds, and a temporary folder with a long path stops the test here.
    ASSERT_LT(socket.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket.c_str());
    // Binding is what creates the socket in the folder. Nothing needs to listen or connect, as the
    // test only wants its path.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // The paths carry the extensions of all three readers, so the refusal cannot depend on a
    // single one of them.
    for (const std::filesystem::path& path : {fifo, tcxFolder, device, fitFifo, socket}) {
        SCOPED_TRACE(path.string());
        WindowState state;
        TableView view;
        RecordingMessageSink sink;
        ASSERT_EQ(LoadActivityFile(state, view, folder.Write("two.gpx", Gpx(Rides(2))), sink),
                  LoadOutcome::Loaded);
        state.selectedActivity = 1;
        RebuildStatisticsTable(state, view);

        // The outcome is that of a failed reader, with the same promise: file, selection and label
        // stay.
        EXPECT_EQ(LoadActivityFile(state, view, path.string(), sink), LoadOutcome::ReaderFailed);
        EXPECT_EQ(sink.messages, std::vector<std::string>{"Not a regular file"});
        EXPECT_EQ(state.loadedFile.name, "two.gpx");
        EXPECT_EQ(state.selectedActivity, 1);
        EXPECT_EQ(view.control(idSelectedActivityLabel).text, "Selected activity (#2 of 2)");
    }
    ::close(listening);
}

// Unlike a failed reader, a bad time sequence is found when the new file has already taken the
// place of the old one, so neither is left.
TEST(LoadActivityFile, LeavesNoFileWhenTheTimesGoBothWays)
{
    test::TemporaryFolder folder;
    WindowState state;
    TableView view;
    RecordingMessageSink sink;
    ASSERT_EQ(LoadActivityFile(state, view, folder.Write("good.gpx", Gpx(Rides(1))), sink),
              LoadOutcome::Loaded);

    // 0, 60, 30 rises and then falls, so the points are neither in ascending nor in descending
    // order.
    const std::string zigzag = folder.Write("zigzag.gpx", Gpx({{"Zigzag", {0, 60, 30}}}));
    EXPECT_EQ(LoadActivityFile(state, view, zigzag, sink), LoadOutcome::TimeSequenceFailed);
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{"Activity 1 (Zigzag) segment 1 has a bad time sequence"});
    // The good file loaded first is gone as well, and the window goes back to offering only to
    // open a file.
    EXPECT_EQ(state.loadedFile.activityCount(), 0);
    EXPECT_FALSE(view.control(idStatisticsList).shown);
    EXPECT_FALSE(view.control(idFileName).shown);
    EXPECT_TRUE(view.control(idOpenFile).shown);
    // The list holds the new file's entries, hidden until the next good load.
    EXPECT_EQ(view.activityEntries, std::vector<std::string>{"1: Zigzag"});
}

TEST(LoadActivityFile, ProcessesTheFileOnScreenAgainForAnotherExtension)
{
    test::TemporaryFolder folder;
    WindowState state;
    TableView view;
    RecordingMessageSink sink;
    ASSERT_EQ(LoadActivityFile(state, view, folder.Write("two.gpx", Gpx(Rides(2))), sink),
              LoadOutcome::Loaded);
    state.selectedActivity = 1;
    // A length set by hand on the second activity, to show that processing again clears it along
    // with the selection.
    state.loadedFile.activities[1].resegmentLength = 100;

    // The new path serves only for its extension. The rides on screen are what gets processed, so
    // the name shown below remains that of the GPX file.
    EXPECT_EQ(LoadActivityFile(state, view, folder.Write("notes.xml", "<xml/>"), sink),
              LoadOutcome::NoReader);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(state.selectedActivity, 0);
    EXPECT_EQ(state.loadedFile.activities[1].resegmentLength, 0);
    EXPECT_EQ(view.control(idFileName).text, "two.gpx");
    EXPECT_EQ(view.control(idSelectedActivityLabel).text, "Selected activity (#1 of 2)");
}

} // namespace
} // namespace drovik
