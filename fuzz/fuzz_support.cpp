#include "fuzz_support.h"

#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "model/assembly.h"
#include "model/calendar_time.h"
#include "model/parse_list.h"
#include "presentation/load_pipeline.h"
#include "presentation/numbers_export.h"
#include "readers/fit/fit_decoder.h"
#include "support/failing_allocation.h"
#include "support/parse_list_compare.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <unistd.h>

namespace drovik::fuzz {
namespace {

// Equal-distance tables are kept to this many windows, by taking a longer
// segment length or none: a file whose points lie a world apart asks for
// millions of 100 m rows, which is work in proportion to what was asked, not
// a fault, and would only slow the fuzzer down.
constexpr double maxWindowsPerTable = 5000;
constexpr std::size_t maxActivitiesExercised = 16;
constexpr double shortestSegmentLength = 100;   // metres
constexpr double longestSegmentLength = 100000; // metres

// Made once per process and removed at its exit. The path is kept on the heap
// so that the exit handler never sees it destroyed.
const std::filesystem::path& ScratchFolder()
{
    static const std::filesystem::path* const folder = [] {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error)) {
            base = std::filesystem::temp_directory_path();
        }
        auto* made = new std::filesystem::path(base / ("drovik-fuzz-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*made, error);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

void AppendExamplePoint(ParseSegment& segment, int index, double seconds)
{
    ParsePoint& point = AppendPoint(segment);
    point.latitude = 51.0 + 0.0009 * index;
    point.longitude = -1.0 + 0.0003 * index;
    point.elevation = 100.0 + index;
    CalendarTime time;
    time.year = 112;
    time.month = 3;
    time.day = 3;
    time.hour = 10 + static_cast<int>(seconds) / 3600;
    time.minute = static_cast<int>(seconds) / 60 % 60;
    time.second = static_cast<int>(seconds) % 60;
    point.timeValue = UniversalTimeValue(time);
    UpdateEarliestTime(segment, point);
}

LoadedExample MakeExample()
{
    ParseList list;
    ParseActivity& activity = AppendActivity(list);
    activity.name = "Earlier ride";
    int index = 0;
    double seconds = 0;
    for (int s = 0; s < 2; ++s) {
        ParseSegment& segment = AppendSegment(list.activities.back());
        for (int k = 0; k < 20; ++k, ++index) {
            // A pause of a minute now and then, so that some legs are stopped.
            seconds += (k % 7 == 6) ? 60 : 20;
            AppendExamplePoint(segment, index, seconds);
        }
        seconds += 600;
    }
    LoadedExample example;
    RecordingMessageSink sink;
    Check(AssembleLoadedFile(list, "/earlier/ride.gpx", example.state.loadedFile, sink),
          "the example file does not assemble");
    Check(CheckTimeSequence(example.state.loadedFile, sink), "the example file is out of order");
    ComputeLapMetrics(example.state.loadedFile, example.state.movingThreshold);
    RebuildStatisticsTable(example.state, example.view);
    Check(sink.messages.empty(), "the example file gave a message");
    return example;
}

bool SameControls(const TableView& a, const TableView& b)
{
    for (std::size_t k = 0; k < a.controls.size(); ++k) {
        if (a.controls[k].text != b.controls[k].text || a.controls[k].shown != b.controls[k].shown ||
            a.controls[k].enabled != b.controls[k].enabled) {
            return false;
        }
    }
    return true;
}

bool SameView(const TableView& a, const TableView& b)
{
    return SameControls(a, b) && a.activityEntries == b.activityEntries &&
           a.selectedActivityItem == b.selectedActivityItem && a.columnTitles == b.columnTitles &&
           a.rows == b.rows;
}

bool SameFile(const LoadedFile& a, const LoadedFile& b)
{
    if (a.name != b.name || a.kind != b.kind || a.activities.size() != b.activities.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.activities.size(); ++k) {
        const Activity& x = a.activities[k];
        const Activity& y = b.activities[k];
        if (x.name != y.name || x.points.size() != y.points.size() ||
            x.segments.size() != y.segments.size() || x.resegmentLength != y.resegmentLength ||
            x.distance != y.distance || x.duration != y.duration) {
            return false;
        }
    }
    return true;
}

std::size_t OwnSegmentRows(const Activity& activity)
{
    return activity.segments.size() > 1 ? activity.segments.size() : 0;
}

// Rebuilds the selected activity's table in the four unit modes.
void RebuildInEveryMode(WindowState& state, TableView& view, std::uint64_t choice,
                        std::size_t segmentRows, bool countRows)
{
    for (int mode = 0; mode < 4; ++mode) {
        state.useMiles = (mode & 1) != 0;
        state.showSpeed = (mode & 2) != 0;
        state.decimalPlaces = static_cast<std::int32_t>((choice + static_cast<std::uint64_t>(mode)) % 7);
        RebuildStatisticsTable(state, view);
        Check(view.rows.size() >= 2, "a table without its complete-activity and blank rows");
        Check(std::all_of(view.rows[1].begin(), view.rows[1].end(),
                          [](const std::string& cell) { return cell.empty(); }),
              "the second row is not blank");
        if (countRows) {
            Check(view.rows.size() == 2 + segmentRows, "a table with the wrong number of segment rows");
        }
    }
}

// The numbers export of the selected activity gives the table's rows but the
// blank one, a line each under the header, whenever no name breaks a line.
void CheckNumbers(const WindowState& state, const TableView& view)
{
    const std::string numbers = TableToNumbers(state, "input");
    const std::string& name =
        state.loadedFile.activities[static_cast<std::size_t>(state.selectedActivity)].name;
    Check(!numbers.empty() && numbers.back() == '\n', "numbers that do not end a line");
    if (name.find_first_of("\r\n") == std::string::npos) {
        Check(static_cast<std::size_t>(std::count(numbers.begin(), numbers.end(), '\n')) == view.rows.size(),
              "numbers lines that are not the table's rows");
    }
}

double ChooseSegmentLength(double total, std::uint64_t choice)
{
    static constexpr std::array<double, 4> lengths{shortestSegmentLength, 1000, 1609.344, 5000};
    double length = lengths[choice % lengths.size()];
    while (total / length > maxWindowsPerTable && length < longestSegmentLength) {
        length = std::min(length * 10, longestSegmentLength);
    }
    return length;
}

// A moving threshold per input: none, the first run's 1 mph, a brisk walk, a
// fast ride.
double ChooseThreshold(std::uint64_t choice)
{
    static constexpr std::array<double, 4> thresholds{0, 1.609344, 6, 40};
    return thresholds[(choice >> 32) % thresholds.size()];
}

// Local time with daylight saving, given as a rule so that no zone files are
// needed: the local times of every reader then meet the hour
// that repeats and the hour that is skipped.
void UseZoneWithDaylightSaving()
{
    static const bool set = [] {
        ::setenv("TZ", "GMT0BST,M3.5.0/1,M10.5.0", 1);
        ::tzset();
        return true;
    }();
    (void)set;
}

// The load of `path` over the example with allocation number `step`
// failing: either the reader refuses the file for want of memory and the
// example stays exactly as it was, or a slower path stepped round the
// failure and the load ends as the whole one did (`whole`), its rows
// missing only when the view says so.
void LoadWithAllocationFailing(const std::string& path, const WindowState& whole, const TableView& wholeView,
                               std::uint64_t step)
{
    const LoadedExample& before = Example();
    WindowState state = before.state;
    state.movingThreshold = whole.movingThreshold;
    TableView view = before.view;
    RecordingMessageSink sink;
    // The recording of messages is not what is tested: its lists have room
    // before the allocations are counted, for as many lines as a file of
    // many activities shows (a recording that grew there, its new string
    // failing, was reported as a leak of the list's new block).
    sink.messages.reserve(1024);
    sink.information.reserve(1024);
    LoadOutcome outcome;
    bool failed = false;
    {
        test::FailingAllocation failing(static_cast<std::size_t>(step));
        outcome = LoadActivityFile(state, view, path, sink);
        failed = failing.Failed();
    }
    // A cache filled by an earlier input can make this load allocate less.
    if (!failed) {
        return;
    }
    const bool memoryMessage = !sink.messages.empty() && sink.messages.back() == "Not enough memory to load the file";
    if (memoryMessage) {
        Check(outcome == LoadOutcome::ReaderFailed, "a load out of memory that did not fail");
        Check(SameFile(state.loadedFile, before.state.loadedFile), "a load out of memory changed the loaded file");
        Check(state.selectedActivity == before.state.selectedActivity, "a load out of memory changed the selection");
        Check(SameView(view, before.view), "a load out of memory changed the table");
        return;
    }
    Check(SameFile(state.loadedFile, whole.loadedFile), "a failed allocation gave another file");
    if (view.rowsOutOfMemory) {
        Check(view.rows.empty(), "rows out of memory, yet rows shown");
        Check(outcome == LoadOutcome::Loaded, "rows out of memory after a failed load");
    } else {
        Check(SameView(view, wholeView), "a failed allocation gave another table");
    }
}

} // namespace

std::string WriteScratchFile(const std::uint8_t* data, std::size_t size, std::string_view extension)
{
    const std::string path = (ScratchFolder() / ("input" + std::string(extension))).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr, "cannot create the scratch file");
    Check(size == 0 || std::fwrite(data, 1, size, file) == size, "cannot write the scratch file");
    Check(std::fclose(file) == 0, "cannot close the scratch file");
    return path;
}

const LoadedExample& Example()
{
    static const LoadedExample example = MakeExample();
    return example;
}

void CheckLoadedFile(const LoadedFile& file)
{
    for (const Activity& activity : file.activities) {
        Check(!activity.segments.empty(), "an activity without segments");
        std::size_t next = 0;
        for (const Segment& segment : activity.segments) {
            Check(segment.pointCount >= 2, "a segment of fewer than two points");
            Check(segment.firstPoint >= 0 && static_cast<std::size_t>(segment.firstPoint) == next,
                  "segments that do not tile the points");
            next += static_cast<std::size_t>(segment.pointCount);
        }
        Check(next == activity.points.size(), "points outside every segment");
        Check(activity.cumulativeDistance.size() == activity.points.size(),
              "cumulative distances that do not match the points");
        Check(activity.resegmentLength == 0 || activity.resegmentLength == -1,
              "a fresh load with equal-distance segments");
    }
}

void ExerciseTable(WindowState& state, TableView& view, std::uint64_t choice)
{
    const std::size_t count = std::min(state.loadedFile.activities.size(), maxActivitiesExercised);
    for (std::size_t k = 0; k < count; ++k) {
        state.selectedActivity = static_cast<std::int32_t>(k);
        Activity& activity = state.loadedFile.activities[k];
        RebuildInEveryMode(state, view, choice, OwnSegmentRows(activity), activity.resegmentLength == 0);
        CheckNumbers(state, view);

        if (activity.resegmentLength < 0 || activity.cumulativeDistance.empty()) {
            continue;
        }
        const double total = activity.cumulativeDistance.back();
        const double length = ChooseSegmentLength(total, choice >> 8);
        if (!(total / length <= maxWindowsPerTable)) {
            continue;
        }
        activity.resegmentLength = length;
        RebuildInEveryMode(state, view, choice >> 16, 0, false);
        CheckNumbers(state, view);
        activity.resegmentLength = 0;
    }
    state.selectedActivity = 0;
}

void ExerciseFileLoad(const std::uint8_t* data, std::size_t size, std::string_view extension)
{
    UseZoneWithDaylightSaving();
    const std::string path = WriteScratchFile(data, size, extension);
    const std::uint64_t choice = InputHash(data, size);
    const LoadedExample& before = Example();
    WindowState state = before.state;
    TableView view = before.view;
    RecordingMessageSink sink;
    state.movingThreshold = ChooseThreshold(choice);

    std::size_t allocations = 0;
    LoadOutcome outcome;
    {
        test::FailingAllocation counting;
        outcome = LoadActivityFile(state, view, path, sink);
        allocations = counting.Count();
    }
    if (std::getenv("DROVIK_FUZZ_VERBOSE") != nullptr) {
        static const char* const names[] = {"loaded", "reader failed", "time sequence failed", "no reader"};
        std::fprintf(stderr, "outcome: %s, %d activities\n", names[static_cast<int>(outcome)],
                     state.loadedFile.activityCount());
        for (const std::string& message : sink.messages) {
            std::fprintf(stderr, "message: %s\n", message.c_str());
        }
    }
    // Now and then the same load with one of its allocations failing.
    if (choice % 4 == 2 && allocations > 0) {
        LoadWithAllocationFailing(path, state, view, (choice >> 40) % allocations);
    }
    switch (outcome) {
    case LoadOutcome::ReaderFailed:
        Check(!sink.messages.empty(), "a refused file without a message");
        Check(SameFile(state.loadedFile, before.state.loadedFile), "a refused file changed the loaded file");
        Check(state.selectedActivity == before.state.selectedActivity, "a refused file changed the selection");
        Check(SameView(view, before.view), "a refused file changed the table");
        return;
    case LoadOutcome::TimeSequenceFailed:
        Check(!sink.messages.empty(), "a time-sequence failure without a message");
        Check(state.loadedFile.activities.empty(), "a file left after the time-sequence check failed");
        for (int id = idFirstTableControl; id <= idStatisticsList; ++id) {
            Check(!view.control(id).shown, "table controls shown without a file");
        }
        return;
    case LoadOutcome::NoReader:
        Fail("a file of a known extension found no reader");
    case LoadOutcome::Cancelled:
        // Nothing here asks to stop.
        Fail("a load that nobody asked to stop was cancelled");
    case LoadOutcome::Loaded:
        break;
    }
    // A FIT file cut before its end loads what it holds and says so; a
    // loaded file says nothing else.
    for (const std::string& message : sink.messages) {
        Check(message.find(" ends early: showing what it holds up to ") != std::string::npos,
              "a loaded file with a message");
    }
    Check(state.selectedActivity == 0, "a load that does not select the first activity");
    CheckLoadedFile(state.loadedFile);

    // Now and then the same file again, over the same earlier file: a load
    // that depends on anything but its bytes would show another table.
    if (choice % 8 == 1) {
        WindowState again = before.state;
        TableView againView = before.view;
        again.movingThreshold = state.movingThreshold;
        RecordingMessageSink againSink;
        Check(LoadActivityFile(again, againView, path, againSink) == LoadOutcome::Loaded,
              "the same file loads once and fails the next time");
        Check(SameView(againView, view), "the same file gives another table the next time");
    }
    ExerciseTable(state, view, choice);
}

bool SameParseList(const ParseList& a, const ParseList& b)
{
    return test::ParseListDifference(a, b).empty();
}

void ReadParseListOnly(const std::uint8_t* data, std::size_t size, std::string_view extension,
                       ChunkedReader read)
{
    const std::string path = WriteScratchFile(data, size, extension);
    ChunkingOptions onePass;
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    RecordingMessageSink sink;
    ParseList list;
    if (!read(path, sink, list, onePass)) {
        Check(!sink.messages.empty(), "a refused file without a message");
        Check(list.activities.empty(), "a refused file left its list");
    }
}

void MatchFileCrc(std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 8) {
        return;
    }
    const std::uint64_t headerSize = bytes[0];
    const std::uint64_t dataSize = static_cast<std::uint64_t>(bytes[4]) | (static_cast<std::uint64_t>(bytes[5]) << 8) |
                                   (static_cast<std::uint64_t>(bytes[6]) << 16) |
                                   (static_cast<std::uint64_t>(bytes[7]) << 24);
    const std::uint64_t end = headerSize + dataSize;
    if (end + 2 > bytes.size()) {
        return;
    }
    const std::uint16_t crc = Crc16UpdateBytes(0, bytes.data(), static_cast<std::size_t>(end));
    bytes[end] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[end + 1] = static_cast<std::uint8_t>(crc >> 8);
}

void CompareChunkedReading(const std::uint8_t* data, std::size_t size, std::string_view extension,
                           ChunkedReader read, std::size_t largestChunk)
{
    const std::string path = WriteScratchFile(data, size, extension);
    ChunkingOptions onePass;
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    // The one pass takes every read the long way, so that the quick forms
    // of the chunks are held to the rules.
    onePass.quickForms = false;
    ChunkingOptions chunked;
    chunked.chunkBytes = 1 + InputHash(data, size) % largestChunk;
    chunked.smallFileBytes = 1;
    chunked.threads = 3;
    RecordingMessageSink expectedSink;
    RecordingMessageSink sink;
    ParseList expected;
    ParseList list;
    const bool expectedAccepted = read(path, expectedSink, expected, onePass);
    const bool accepted = read(path, sink, list, chunked);
    Check(accepted == expectedAccepted, "chunked reading accepted differently");
    Check(sink.messages == expectedSink.messages, "chunked reading showed other messages");
    Check(SameParseList(list, expected), "chunked reading gave another list");
}

} // namespace drovik::fuzz
