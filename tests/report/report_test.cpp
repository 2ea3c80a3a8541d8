// Runs the built drovik-report on small files written by the test.

#include "model/text.h"
#include "support/fit_writer.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace drovik {
namespace {

// The outcome of one run of the command, filled by Report and ReportOnTerminal. A status of -1
// means the process did not exit normally, for instance because a signal ended it, so a crash can
// never match the 0, 1 or 2 the tests expect. Both streams are kept byte for byte, with their
// carriage returns and control characters, because several tests compare exactly those.
struct ReportRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any argument, since Report passes its command through a shell. Inside
// single quotes only the quote itself is special, so it is written as close, escaped quote,
// reopen: it's becomes 'it'\''s'. An empty argument becomes '' and still arrives as an argument.
// Names with spaces, brackets or escape bytes pass unchanged.
std::string Quoted(const std::string& argument)
{
    std::string quoted = "'";
    for (const char c : argument) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Reads a file whole in binary, so CRLF line ends and stray bytes reach the comparisons untouched.
// A file that cannot be opened gives an empty string, the same as an empty file; tests that expect
// no output therefore check the exit status as well.
std::string Contents(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// `limits`, when given, is a shell command run first in the same shell
// (ulimit -v ...).
ReportRun Report(const test::TemporaryFolder& folder, const std::vector<std::string>& arguments,
                 const std::string& limits = "")
{
    // The limit has to be set in the shell that becomes the report, because a process inherits its
    // limits: "ulimit -v 300000; exec 'report'" replaces that shell, so the report runs under the
    // limit and its own exit or signal is what is seen. The limits text is pasted unquoted since
    // it is shell code, not an argument.
    std::string command = (limits.empty() ? "" : limits + "; exec ") + Quoted(DROVIK_REPORT_COMMAND);
    for (const std::string& argument : arguments) {
        command += " " + Quoted(argument);
    }
    // Both captures have fixed names in the test's own folder, and each run overwrites those of
    // the run before. That is why the results are copied into strings before returning, and why
    // tests that walk a folder put its files in a subfolder instead of walking this one.
    const std::filesystem::path out = folder.path() / "stdout.txt";
    const std::filesystem::path err = folder.path() / "stderr.txt";
    command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
    ReportRun run;
    // Blocks until the command ends, and without a time limit: a report that waited for input
    // would stall the test here instead of failing it.
    const int status = std::system(command.c_str());
    // The value from system() is a wait status, not an exit code, and must be unpacked. A death by
    // signal, or the -1 that system() returns when it cannot start a child, fails WIFEXITED and
    // leaves -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Contents(out);
    run.err = Contents(err);
    return run;
}

using Track = test::GpxTrack;

// The line of a top-level key as the report writes it, or "" when it is absent.
std::string KeyLine(const std::string& json, const std::string& key)
{
    // Finds the key by the start of the line: two spaces, the quoted key, a colon and a space.
    // Rows are indented by four spaces, so a cell with the same text is not taken for a key.
    // KeyLine("", "") gives "", which the cases below use to mark a line whose text they do not
    // compare.
    std::istringstream lines(json);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can only match at the very start, so this is a "starts with" test;
        // the same idiom is used all through these tests.
        if (line.rfind("  \"" + key + "\": ", 0) == 0) {
            return line;
        }
    }
    return "";
}

// The ten top-level keys in the order the report must write them. The expected lines of each case
// run parallel to this array, index by index, so a key added or moved here needs the same change
// in every case.
const char* const jsonKeys[] = {"file",          "activities", "selectedActivity", "activityName",
                                "activityDate",  "thresholdLabel", "threshold",    "segmentLength",
                                "columns",       "rows"};

TEST(DrovikReport, WritesTheWindowTextsAsJson)
{
    // The activity date is shown in the user's zone (the report inherits
    // it): in UTC, as the file writes it.
    const test::ZoneSetting zone("UTC");
    // One file content with its options and the key lines they must give. A track is a name and
    // its segments, each segment a list of times in seconds after 09:00:00Z on 7 March 2021.
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        std::vector<std::string> options;
        // An empty string leaves the text of that line unchecked; its presence and its place among
        // the keys are still tested.
        std::vector<std::string> lines; // key lines expected, in key order
    };
    // The row of empty cells that separates the complete activity from its segments, one cell for
    // each of the ten standard columns.
    const std::string blankRow = "[\"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]";
    // The default threshold is one speed shown in two units: 60 minutes a mile is 1 mile an hour,
    // or 1.609 km/h, hence "1.6" with one decimal. In the second case the activity starts at
    // second 60, so its date reads 09:01:00. In the overlap case the second segment starts at 30,
    // before the first ends at 60. The byte FC is not valid UTF-8 by itself and comes out as
    // U+FFFD, the bytes EF BF BD.
    const Case cases[] = {
        {"one activity",
         {{"Ride 1", {{0, 30, 60}}}},
         {},
         {"  \"file\": \"ride.gpx\",", "  \"activities\": null,", "  \"selectedActivity\": null,",
          "  \"activityName\": \"Ride 1\",", "  \"activityDate\": \"7 Mar 2021  09:00:00\",",
          "  \"thresholdLabel\": \"Moving threshold (mile pace)\",",
          "  \"threshold\": \"60' 00\\\"\",", "  \"segmentLength\": \"ORIGINAL\",",
          "  \"columns\": [\"Segment\", \"Total time\", \"Total dist\", \"Total pace\", \"Moving "
          "time\", \"Moving dist\", \"Moving pace\", \"Stopped time\", \"Start TOD\", \"Finish "
          "TOD\"],",
          "  \"rows\": ["}},
        {"several activities, the second selected",
         {{"Ride 1", {{0, 30}}}, {"Ride 2", {{60, 90}}}},
         {"--activity=2", "--km", "--speed", "--decimals", "1"},
         {"  \"file\": \"ride.gpx\",", "  \"activities\": [\"1: Ride 1\", \"2: Ride 2\"],",
          "  \"selectedActivity\": \"Selected activity (#2 of 2)\",",
          "  \"activityName\": \"Ride 2\",", "  \"activityDate\": \"7 Mar 2021  09:01:00\",",
          "  \"thresholdLabel\": \"Moving threshold (kph)\",", "  \"threshold\": \"1.6\",",
          "  \"segmentLength\": \"ORIGINAL\",",
          "  \"columns\": [\"Segment\", \"Total time\", \"Total dist\", \"Total speed\", \"Moving "
          "time\", \"Moving dist\", \"Moving speed\", \"Stopped time\", \"Start TOD\", \"Finish "
          "TOD\"],",
          "  \"rows\": ["}},
        {"segments that overlap in time: no segment length",
         {{"Overlap", {{0, 60}, {30, 90}}}},
         {},
         {"  \"file\": \"ride.gpx\",", "  \"activities\": null,", "  \"selectedActivity\": null,",
          "  \"activityName\": \"Overlap\",", "  \"activityDate\": \"7 Mar 2021  09:00:00\",",
          "  \"thresholdLabel\": \"Moving threshold (mile pace)\",",
          "  \"threshold\": \"60' 00\\\"\",", "  \"segmentLength\": null,", KeyLine("", ""),
          "  \"rows\": ["}},
        {"a name that is not UTF-8",
         {{"Z\xFCrich", {{0, 30}}}},
         {"--pace", "--miles"},
         {"  \"file\": \"ride.gpx\",", "  \"activities\": null,", "  \"selectedActivity\": null,",
          "  \"activityName\": \"Z\xEF\xBF\xBDrich\",",
          "  \"activityDate\": \"7 Mar 2021  09:00:00\",", KeyLine("", ""), KeyLine("", ""),
          "  \"segmentLength\": \"ORIGINAL\",", KeyLine("", ""), "  \"rows\": ["}},
        {"no activity",
         {},
         {},
         {"  \"file\": null,", "  \"activities\": null,", "  \"selectedActivity\": null,",
          "  \"activityName\": null,", "  \"activityDate\": null,", "  \"thresholdLabel\": null,",
          "  \"threshold\": null,", "  \"segmentLength\": null,", "  \"columns\": null,",
          "  \"rows\": null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder folder;
        // The arguments are built as format first, then the options of the case, then the file, so
        // options are also exercised between the format and the file name.
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.begin(), "--format=json");
        arguments.push_back(folder.Write("ride.gpx", test::GpxText(c.tracks)));
        const ReportRun run = Report(folder, arguments);
        EXPECT_EQ(run.status, 0);
        // A file without an activity is not a failure: the exit status stays 0, the JSON is
        // written with null values, and only stderr says why.
        EXPECT_EQ(run.err, c.tracks.empty() ? "drovik-report: the file holds no activity\n" : "");
        // An ASSERT, not an EXPECT, because the loop below indexes both lists with the same k and
        // would read past the shorter array otherwise.
        ASSERT_EQ(c.lines.size(), std::size(jsonKeys));
        // The opening brace must stand on a line of its own: the search below looks for a line
        // break before each key, and for the first key that is the break after the brace.
        EXPECT_EQ(run.out.rfind("{\n", 0), 0u);
        // Offset of the key line found last. Each key must lie strictly further on, which proves
        // the order. The first key starts at offset 2, after the brace and its line break, and so
        // already passes the comparison with 0.
        std::size_t previous = 0;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            SCOPED_TRACE(jsonKeys[k]);
            const std::string line = KeyLine(run.out, jsonKeys[k]);
            if (!c.lines[k].empty()) {
                EXPECT_EQ(line, c.lines[k]);
            }
            // An absent key gives an empty line here, and the search is then for two line breaks
            // in a row; output without a blank line fails the ASSERT below, so a key cannot go
            // absent unnoticed even where its text is not compared.
            const std::size_t at = run.out.find("\n" + line + "\n");
            ASSERT_NE(at, std::string::npos);
            EXPECT_GT(at + 1, previous);
            previous = at + 1;
        }
        // Rows exist only when there is an activity; otherwise "rows" is null and has already been
        // compared above.
        if (!c.tracks.empty()) {
            EXPECT_NE(run.out.find("    [\"Complete activity\", "), std::string::npos);
            EXPECT_NE(run.out.find("    " + blankRow), std::string::npos);
        }
    }
}

// Checks the other two layouts of the same table on one file of two 30 s segments, the first from
// 0 to 30 and the second from 60 to 90.
TEST(DrovikReport, WritesCsvAndText)
{
    test::TemporaryFolder folder;
    const std::string file = folder.Write("two.gpx", test::GpxText({{"Laps", {{0, 30}, {60, 90}}}}));

    // The format is given twice, once as two words and once with an equals sign: both spellings
    // are accepted and the later one wins.
    const ReportRun csv = Report(folder, {"--format", "text", "--format=csv", "--speed", file});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.err, "");
    std::vector<std::string> lines;
    std::istringstream stream(csv.out);
    // getline splits at the line feed only, so the carriage return of each CSV line end stays on
    // the line and is part of the texts expected below.
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    // Header, complete activity, blank row and two segments make five lines. The ASSERT keeps the
    // indexing below within the vector.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Segment,Total time,Total dist,Total speed,Moving time,Moving dist,"
                        "Moving speed,Stopped time,Start TOD,Finish TOD\r");
    // The total is 30 s + 30 s; the 30 s between the segments belong to neither and are left out.
    EXPECT_EQ(lines[1].rfind("Complete activity,00:01:00,", 0), 0u);
    // Nine commas separate ten empty cells: the blank row keeps the column count, so a reader of
    // the CSV sees rows of equal width.
    EXPECT_EQ(lines[2], ",,,,,,,,,\r");
    EXPECT_EQ(lines[3].rfind("Segment 1,00:00:30,", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Segment 2,00:00:30,", 0), 0u);

    // With no options the text layout is the default. Its first line shows the bare file name,
    // although the full path was given on the command line.
    const ReportRun text = Report(folder, {file});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out.rfind("Filename: two.gpx\nActivity name: Laps\n", 0), 0u);
    EXPECT_NE(text.out.find("\nSegment            Total time  Total dist"), std::string::npos);
    EXPECT_NE(text.out.find("\nSegment 2          00:00:30"), std::string::npos);
}

// Splits output into lines for indexing. A final line break adds no empty last line, empty text
// gives an empty vector, and the carriage return of a CSV line is kept at the end of its string.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(DrovikReport, ChoosesTheFigureColumnsAfterTheTenAndAllAddsElapsedAndPoints)
{
    // The file has no heart rate, cadence or power, and its points no
    // elevation: "all" is the ten columns with the elapsed time and the
    // points, which every activity has, and the columns named show "-".
    test::TemporaryFolder folder;
    // The fixture writes an elevation for its points, which would add elevation columns to "all",
    // so the text is taken out before the file is written. Each pass removes one occurrence and
    // searches again from the start, until none is left.
    std::string gpx = test::GpxText({{"Laps", {{0, 30}, {60, 90}}}});
    const std::string elevation = "<ele>300</ele>\n";
    for (std::size_t at = gpx.find(elevation); at != std::string::npos; at = gpx.find(elevation)) {
        gpx.erase(at, elevation.size());
    }
    const std::string file = folder.Write("two.gpx", gpx);
    // Two equalities must hold in each format: naming "standard" is the same as naming nothing,
    // and "all" on this file is the same as "elapsed,points".
    for (const char* format : {"text", "csv", "json", "numbers"}) {
        SCOPED_TRACE(format);
        const ReportRun standard = Report(folder, {"--format", format, file});
        EXPECT_EQ(standard.status, 0);
        EXPECT_EQ(Report(folder, {"--columns=standard", "--format", format, file}).out, standard.out);
        EXPECT_EQ(Report(folder, {"--columns=elapsed,points", "--format", format, file}).out,
                  Report(folder, {"--columns=all", "--format", format, file}).out);
    }

    // The same "all" choice, now compared with literal text, since the equalities above would also
    // hold if both sides were wrong in the same way.
    const ReportRun all = Report(folder, {"--format=csv", "--columns=all", file});
    EXPECT_EQ(all.status, 0);
    const std::vector<std::string> allLines = Lines(all.out);
    ASSERT_EQ(allLines.size(), 5u);
    EXPECT_EQ(allLines[0], "Segment,Total time,Total dist,Total pace,Moving time,Moving dist,"
                           "Moving pace,Stopped time,Start TOD,Finish TOD,Elapsed,Points\r");
    // The complete activity spans both segments and the minute between them.
    EXPECT_EQ(allLines[1].substr(allLines[1].size() - 12), ",00:01:30,4\r");
    // Eleven commas for twelve cells: the blank row grows with the two added columns.
    EXPECT_EQ(allLines[2], ",,,,,,,,,,,\r");
    // The last 12 characters hold the two added cells and the carriage return. A segment has two
    // points and lasts 30 s, against 90 s and four points for the whole activity, whose elapsed
    // time runs on through the gap.
    EXPECT_EQ(allLines[3].substr(allLines[3].size() - 12), ",00:00:30,2\r");

    // The columns come out in the order they were named, power before heart rate, and are shown
    // even though the file holds neither.
    const ReportRun csv = Report(folder, {"--format=csv", "--columns", "power,hr", file});
    EXPECT_EQ(csv.status, 0);
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Segment,Total time,Total dist,Total pace,Moving time,Moving dist,"
                        "Moving pace,Stopped time,Start TOD,Finish TOD,Avg power,Avg HR\r");
    // A figure the file does not have is a dash in the table formats, while the blank row stays
    // empty; that keeps "no value" apart from "no row".
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), ",-,-\r");
    EXPECT_EQ(lines[2], ",,,,,,,,,,,\r");

    const ReportRun json = Report(folder, {"--format=json", "--columns=descent", file});
    // Only the tail of the column list is compared: the last 25 characters are the tenth standard
    // column, the added one, and the closing bracket with its comma.
    EXPECT_EQ(KeyLine(json.out, "columns").substr(KeyLine(json.out, "columns").size() - 25),
              "\"Finish TOD\", \"Descent\"],");

    // The numbers format has no blank row, so two segments make four lines: header, complete, 1
    // and 2. The added columns follow segment_m, the last of the fixed ones, and carry their units
    // in their names.
    const ReportRun numbers = Report(folder, {"--format=numbers", "--columns=maxhr,ascent,elapsed,points", file});
    const std::vector<std::string> numberLines = Lines(numbers.out);
    ASSERT_EQ(numberLines.size(), 4u);
    EXPECT_EQ(numberLines[0].substr(numberLines[0].find("segment_m")),
              "segment_m,max_hr_bpm,ascent_m,elapsed_s,points");
    // Read from the left: segment_m is 0, maximum heart rate and ascent are empty, elapsed is 90
    // and points is 4. A figure that is absent is an empty field here, not the dash of the table,
    // so a program does not have to parse text.
    EXPECT_EQ(numberLines[1].substr(numberLines[1].size() - 9), ",0,,,90,4");
    EXPECT_EQ(numberLines[3].substr(numberLines[3].size() - 9), ",0,,,30,2");

    const ReportRun text = Report(folder, {"--columns=cadence", file});
    EXPECT_NE(text.out.find("Finish TOD   Avg cadence\n"), std::string::npos) << text.out;
}

// Compares figures the device stored for a lap with those worked out from the lap's points. Only
// the first lap of the file has stored figures that differ from its points, so only that row may
// change with the option.
TEST(DrovikReport, ShowsTheDevicesLapFiguresUnlessAskedForThePoints)
{
    test::TemporaryFolder folder;
    const std::string file = folder.Write("run.tcx", test::LappedRunTcxText());
    const std::vector<std::string> columns = {"--columns=hr,maxhr,cadence,elapsed,points", "--format=csv"};
    // The choice goes before the columns, and the expected text is the end of the first lap's row.
    // Leaving the option out must equal asking for "device", which makes that the default.
    struct Case {
        std::vector<std::string> choice;
        std::string firstLap;
    };
    // A run's cadence in steps; the second lap wrote no figures, and the
    // file no session's, so those rows show their points' wherever asked.
    const Case cases[] = {
        {{}, ",150 bpm,170 bpm,170 spm,00:02:00.00,3\r"},
        {{"--lap-figures=device"}, ",150 bpm,170 bpm,170 spm,00:02:00.00,3\r"},
        {{"--lap-figures", "points"}, ",135 bpm,140 bpm,160 spm,00:02:00.00,3\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLap);
        std::vector<std::string> arguments = c.choice;
        arguments.insert(arguments.end(), columns.begin(), columns.end());
        arguments.push_back(file);
        const ReportRun run = Report(folder, arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = Lines(run.out);
        // Five lines again: header, complete activity, blank row and two laps, so the laps are at
        // index 3 and 4.
        ASSERT_EQ(lines.size(), 5u);
        // The timer's 200 s of the two laps, and the wall clock's 7 minutes.
        EXPECT_EQ(lines[1].substr(0, 30), "Complete activity,00:03:20.00,");
        // These 39 characters are the same in all three cases. The maximum stays 140 bpm although
        // the device wrote 170 for the first lap, because the complete row takes its figures from
        // the points. The average of 125 lies midway between the laps' 135 and 115, which have
        // three points each.
        EXPECT_EQ(lines[1].substr(lines[1].size() - 39), ",125 bpm,140 bpm,160 spm,00:07:00.00,6\r");
        // The length of the expected text decides how much of the row's end is compared, so a case
        // can be changed without counting characters.
        EXPECT_EQ(lines[3].substr(lines[3].size() - c.firstLap.size()), c.firstLap);
        // The second lap stored no figures and falls back to its points even when the device's are
        // asked for; its row must not go blank or change with the option.
        EXPECT_EQ(lines[4].substr(lines[4].size() - 39), ",115 bpm,120 bpm,160 spm,00:02:00.00,3\r");
    }

    // The numbers give the same figures, the cadence in strides.
    const ReportRun device = Report(folder, {"--format=numbers", "--columns=hr,cadence", file});
    const ReportRun points = Report(folder, {"--format=numbers", "--columns=hr,cadence", "--lap-figures=points", file});
    ASSERT_EQ(Lines(device.out).size(), 4u);
    ASSERT_EQ(Lines(points.out).size(), 4u);
    EXPECT_EQ(Lines(device.out)[2].substr(Lines(device.out)[2].size() - 7), ",150,85");
    EXPECT_EQ(Lines(points.out)[2].substr(Lines(points.out)[2].size() - 7), ",135,80");

    // Without figure columns nothing changes, so scripts read the same table.
    EXPECT_EQ(Report(folder, {"--lap-figures=points", file}).out, Report(folder, {file}).out);
}

// Covers the two reports that replace the table. The one pause of this file lies between its
// segments, from second 60 to second 120, so it lasts exactly 60 s; the minimum lengths tried
// below are chosen around that value.
TEST(DrovikReport, PrintsTheStopsAndTheBestEffortsInsteadOfTheTable)
{
    test::TemporaryFolder folder;
    // About 111 m a leg, a minute between the two segments.
    const std::string file = folder.Write("laps.gpx", test::GpxText({{"Laps", {{0, 30, 60}, {120, 150}}}}));

    // The pause starts after two legs of about 111 m, 222 m or 0.14 miles, and "1-2" names the
    // segments on either side. The default minimum of 10 s is printed with the list, so a reader
    // can tell what was left out.
    const ReportRun stops = Report(folder, {"--stops", file});
    EXPECT_EQ(stops.status, 0);
    EXPECT_EQ(stops.err, "");
    EXPECT_NE(stops.out.find("\nMinimum stop: 0:10\n"), std::string::npos);
    EXPECT_NE(stops.out.find("\nStop  Kind   Start TOD"), std::string::npos);
    EXPECT_NE(stops.out.find("00:01:00  0.14 miles  1-2"), std::string::npos);
    EXPECT_NE(stops.out.find("\nStops: 1\nTotal time: 00:01:00\nLongest: 00:01:00\n"), std::string::npos);

    const ReportRun numbers = Report(folder, {"--stops", "--format", "numbers", file});
    EXPECT_EQ(numbers.status, 0);
    // One header and one stop. The asserted count guards the index below.
    const std::vector<std::string> lines = Lines(numbers.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "file,activity,stop,kind,start,duration_s,start_distance_m,segment,latitude,longitude");
    // The full path is the first field, where the text report shows only the file name. Only the
    // date of the start is compared, so this line does not depend on the zone the test runs in.
    EXPECT_EQ(lines[1].rfind(file + ",1,1,pause,2021-03-07T", 0), 0u);
    EXPECT_NE(lines[1].find(",60,"), std::string::npos);
    // In numbers the pause is given the segment it began in, 1, and the position of the last point
    // before it.
    EXPECT_NE(lines[1].find(",1,46.002,14"), std::string::npos);

    // A minimum of 61 s is one second more than the pause, so nothing is left. The rows are then
    // an empty list, not null as they are for a file without an activity.
    const ReportRun longer = Report(folder, {"--stops", "--minimum-stop=1:01", "--format=json", file});
    EXPECT_EQ(longer.status, 0);
    EXPECT_EQ(KeyLine(longer.out, "minimumStop"), "  \"minimumStop\": \"1:01\",");
    EXPECT_EQ(KeyLine(longer.out, "rows"), "  \"rows\": [],");
    // An unacceptable minimum is a warning and not an error: the status stays 0, the value in
    // force is kept, and the message says which value that is.
    const ReportRun refused = Report(folder, {"--stops", "--minimum-stop=0", file});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.err, "drovik-report: minimum stop \"0\" not accepted; it stays 0:10\n");

    // The three legs inside the segments come to about 333 m, so a 400 m effort exists only
    // because the distance between the two segments counts as well. It is the only listed distance
    // this short track reaches, which leaves one row under the header.
    const ReportRun efforts = Report(folder, {"--best-efforts", "--km", "--format=csv", file});
    EXPECT_EQ(efforts.status, 0);
    const std::vector<std::string> rows = Lines(efforts.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "Distance,Elapsed time,Pace,Start dist,Start TOD\r");
    EXPECT_EQ(rows[1].rfind("400 m,", 0), 0u);
    const ReportRun plain = Report(folder, {"--best-efforts", "--format=numbers", file});
    EXPECT_EQ(Lines(plain.out).size(), 2u);
    EXPECT_EQ(Lines(plain.out)[1].rfind(file + ",1,400,", 0), 0u);
}

// A name that would retitle and clear the terminal reaches it as text; JSON,
// read by programs, keeps it escaped.
TEST(DrovikReport, KeepsControlCharactersOfTheFileFromTheTerminal)
{
    // The file name and the activity name both carry escape sequences. Text output and messages
    // must replace the control bytes, while JSON must keep them in escaped form.
    test::TemporaryFolder folder;
    const std::string file =
        folder.Write("ride\x1B[1m.gpx", test::GpxText({{"\x1B]0;owned\x07\x1B[2J", {{0, 30}}}}));
    const std::string fffd = "\xEF\xBF\xBD";

    // The name starts with an escape byte, 27, which the reader trims; the BEL and the second
    // escape lie inside the name and each become one U+FFFD. What remains of each sequence is
    // harmless text such as "[2J".
    const ReportRun text = Report(folder, {file});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(text.out.find('\x07'), std::string::npos);
    // The reader trims the bytes below 33 that start the name.
    EXPECT_EQ(text.out.rfind("Filename: ride" + fffd + "[1m.gpx\nActivity name: ]0;owned" + fffd + fffd + "[2J\n", 0),
              0u);

    const ReportRun json = Report(folder, {"--format=json", file});
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"activityName\": \"]0;owned\\u0007\\u001b[2J\""), std::string::npos);

    // A message that quotes the file reaches the terminal on stderr as clean.
    const std::string malformed = folder.Write(
        "malformed.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">\n<trk>\n<trkseg>\n"
                         "<trkpt lat=\"4\x1B[2J6.0\" lon=\"14.0\">\n<time>2021-03-07T09:00:00Z</time>\n"
                         "</trkpt>\n</trkseg>\n</trk>\n</gpx>\n");
    // The escape byte sits inside a latitude, so the entry cannot be read and the error quotes it.
    // The message must still name the entry well enough to find it, with just the control byte
    // replaced.
    const ReportRun refused = Report(folder, {malformed});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.find('\x1B'), std::string::npos);
    EXPECT_NE(refused.err.find("Malformed entry:<trkpt lat=\"4" + fffd + "[2J6.0\""), std::string::npos);
}

// Entries the report cannot use for the table cause a warning on stderr and leave the setting as
// it was. With --summary the same kind of entry is a usage error with status 2, as
// RefusesUsageErrors shows.
TEST(DrovikReport, WarnsAboutEntriesTheWindowWouldNotTake)
{
    struct Case {
        std::vector<std::string> options;
        const char* err;
        const char* threshold;
        const char* segmentLength;
    };
    // The first case keeps the default, 1.61 km/h with the usual two decimals, because 150 is
    // refused. A decimal comma is read like a point, so "5,5" gives 5.50. Without --speed the
    // threshold is a pace, and "8:00" reads as 8' 00". In the last case the length is refused
    // while the threshold beside it is still taken.
    const Case cases[] = {
        {{"--km", "--speed", "--threshold", "150"},
         "drovik-report: threshold \"150\" not accepted; the threshold is unchanged\n",
         "  \"threshold\": \"1.61\",", "  \"segmentLength\": \"ORIGINAL\","},
        {{"--km", "--speed", "--threshold", "12.5", "--segment-length=0.1"}, "",
         "  \"threshold\": \"12.50\",", "  \"segmentLength\": \"0.10 km\","},
        {{"--km", "--speed", "--threshold", "5,5", "--segment-length=1,5"}, "",
         "  \"threshold\": \"5.50\",", "  \"segmentLength\": \"1.50 km\","},
        {{"--threshold", "8:00"}, "", "  \"threshold\": \"8' 00\\\"\",",
         "  \"segmentLength\": \"ORIGINAL\","},
        {{"--segment-length", "70", "--threshold", "stationary"},
         "drovik-report: segment length \"70\" not accepted; the segments are unchanged\n",
         "  \"threshold\": \"Stationary\",", "  \"segmentLength\": \"ORIGINAL\","},
    };
    for (const Case& c : cases) {
        // The last option names the case in a failure message, so every case needs at least one
        // option: back() of an empty vector is undefined.
        SCOPED_TRACE(c.options.back());
        test::TemporaryFolder folder;
        std::vector<std::string> arguments = c.options;
        arguments.push_back("--format=json");
        arguments.push_back(folder.Write("ride.gpx", test::GpxText({{"Ride", {{0, 30, 60}}}})));
        const ReportRun run = Report(folder, arguments);
        EXPECT_EQ(run.status, 0);
        // Compares all of stderr, so an accepted entry must leave it empty and a refused one must
        // give its warning and nothing else.
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(KeyLine(run.out, "threshold"), c.threshold);
        EXPECT_EQ(KeyLine(run.out, "segmentLength"), c.segmentLength);
    }
}

// A FIT activity of 31 points a second apart, one lap, one session and the
// activity message whose line the reader writes.
std::string FitActivity()
{
    // Define describes a message layout under a number, and each Data call with that number must
    // give its values in the order the fields were listed. The calls write into the same writer,
    // so a layout has to be defined before its data.
    test::FitWriter writer;
    writer.Define(0, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
        .Data(0, {4, 1000})
        .Define(1, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}});
    // The end is included: 31 points from second 0 to 30 span 30 s, the total time that the tests
    // on this file expect. The latitude grows by the same step each second, so the speed is
    // constant.
    for (std::uint64_t t = 0; t <= 30; ++t) {
        writer.Data(1, {1000000000 + t, 536870912 + 100 * t, 268435456, 3000});
    }
    // The lap starts at 1000000000 and ends at the last point, 30 s later. In the last message the
    // values are the time, then 1, 0, 26 and 1, which the verbose line prints as num_sessions,
    // type, event and event_type.
    writer.Define(2, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Data(2, {1000000030, 1000000000, 30000, 3000})
        .Define(3, 18, {{253, 4, 0x86}})
        .Data(3, {1000000031})
        .Define(4, 34, {{253, 4, 0x86}, {1, 2, 0x84}, {2, 1, 0x00}, {3, 1, 0x00}, {4, 1, 0x00}})
        .Data(4, {1000000032, 1, 0, 26, 1});
    return writer.File();
}

TEST(DrovikReport, PrintsTheFitActivityLineOnlyWhenVerbose)
{
    test::TemporaryFolder folder;
    const std::string file = folder.Write("ride.fit", FitActivity());
    // The run without the option is the baseline: stderr must be empty although the file does hold
    // the activity message.
    const ReportRun quiet = Report(folder, {"--format=csv", file});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out.rfind("Segment,Total time,", 0), 0u);
    EXPECT_NE(quiet.out.find("\nComplete activity,00:00:30.00,"), std::string::npos) << quiet.out;

    // The option adds its line to stderr and nothing else; standard output must be identical, so a
    // script that reads the table is not disturbed by it.
    const ReportRun verbose = Report(folder, {"--verbose", "--format=csv", file});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.err, "Restored num_sessions=1 - Activity: timestamp=1000000032, type=0, "
                           "event=26, event_type=1, num_sessions=1\n");
    EXPECT_EQ(verbose.out, quiet.out);

    // In a summary, behind the file's path as every message there.
    const ReportRun summary = Report(folder, {"--summary", file});
    EXPECT_EQ(summary.status, 0);
    EXPECT_EQ(summary.err, "1 files, 1 activities, 0 refused, 0 without an activity\n");
    const ReportRun verboseSummary = Report(folder, {"--summary", "--verbose", file});
    EXPECT_EQ(verboseSummary.err, file + ": Restored num_sessions=1 - Activity: timestamp=1000000032, "
                                         "type=0, event=26, event_type=1, num_sessions=1\n" +
                                      summary.err);
    EXPECT_EQ(verboseSummary.out, summary.out);

    // A switch refuses a value, even a plausible one, with status 2. Only the first line is
    // compared, since usage errors go on with a hint to --help.
    const ReportRun valued = Report(folder, {"--verbose=yes", file});
    EXPECT_EQ(valued.status, 2);
    EXPECT_EQ(valued.err.substr(0, valued.err.find('\n')),
              "drovik-report: option '--verbose' takes no value");
}

// A ride whose device writes its laps and session after every record: a
// lap of 60 s whose timer stopped from 10 s to 40 s (no records then), a
// second lap, and records after the last lap. The rider stood still while
// the timer was stopped. With `zoneOffset`, the activity message says the
// device was that many seconds east of universal time.
std::string FitRideWithLapsAtTheEnd(std::int64_t zoneOffset = 0)
{
    // Keeps the rider in place during the pause: 30 is subtracted from second 40 on, so seconds 10
    // and 40 both give a factor of 10 and the same latitude. Without the shift the pause would add
    // a jump of distance.
    const auto latitude = [](std::uint64_t t) { return 536870912 + 100 * (t < 40 ? t : t - 30); };
    test::FitWriter writer;
    writer.Define(0, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
        .Data(0, {4, 1000})
        .Define(1, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}})
        .Define(5, 21, {{253, 4, 0x86}, {0, 1, 0x00}, {1, 1, 0x00}});
    const std::uint64_t start = 1000000000;
    writer.Data(5, {start, 0, 0});
    // Second 10 writes its record and then the timer's stop. Setting t to 39 lets the loop's
    // increment go on at 40, where the timer's start comes before the record. That gives 11
    // records from 0 to 10 and 51 from 40 to 90, and none in between.
    for (std::uint64_t t = 0; t <= 90; ++t) {
        if (t == 10) {
            writer.Data(1, {start + t, latitude(t), 268435456, 3000}).Data(5, {start + t, 0, 1});
            t = 39;
            continue;
        }
        if (t == 40) {
            writer.Data(5, {start + t, 0, 0});
        }
        writer.Data(1, {start + t, latitude(t), 268435456, 3000});
    }
    // The laps come after all records, so a reader can place records only by the laps' times. The
    // first lap ends at 60 with an elapsed 60 s but only 30 s on the timer and 30 m; the second
    // runs from 61 to 80. Records 81 to 90 belong to no lap.
    writer.Define(2, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {7, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Data(2, {start + 60, start, 60000, 30000, 3000})
        .Data(2, {start + 80, start + 61, 19000, 19000, 1900})
        .Define(3, 18, {{253, 4, 0x86}, {2, 4, 0x86}, {7, 4, 0x86}, {5, 1, 0x00}})
        .Data(3, {start + 80, start, 80000, 2});
    // The local time is the message's own time plus the offset. The sum is done in signed
    // arithmetic, so a zone west of universal time could be passed as a negative number. With an
    // offset of 0 no activity message is written, and the file then records no zone.
    if (zoneOffset != 0) {
        writer.Define(4, 34, {{253, 4, 0x86}, {5, 4, 0x86}, {1, 2, 0x84}})
            .Data(4, {start + 91, static_cast<std::uint64_t>(static_cast<std::int64_t>(start + 91) + zoneOffset), 1});
    }
    return writer.File();
}

TEST(DrovikReport, GroupsFitRecordsByTheirLapsAndLeavesTheTimersPauseOutOfTheStoppedTime)
{
    const test::ZoneSetting zone("UTC");
    test::TemporaryFolder folder;
    const std::string file = folder.Write("ride.fit", FitRideWithLapsAtTheEnd());
    // Elapsed time and points are added to tell the wall clock from the timer and to count the
    // records each lap was given.
    const ReportRun run = Report(folder, {"--km", "--format=csv", "--columns=elapsed,points", file});
    ASSERT_EQ(run.status, 0) << run.err;
    // The first lap moved for its whole timer time: the 30 s its timer was
    // stopped are not taken off it; its wall-clock span shows them. The
    // records after the last lap make a row of their own, measured by them.
    EXPECT_NE(run.out.find("\nSegment 1,00:00:30.00,0.03 km,\"16' 40\"\" km\",00:00:30.00,"), std::string::npos)
        << run.out;
    // The first lap has 11 records before the pause and 21 from second 40 to 60, together 32. It
    // spans a minute by the clock, yet its stopped time is zero. Its pace of 16' 40" a kilometre
    // is 1000 s for 1000 m, from 30 m in 30 s.
    EXPECT_NE(run.out.find(",00:00:00.00, 1:46:40 am, 1:47:40 am,00:01:00.00,32\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nSegment 2,00:00:19.00,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nSegment 3,00:00:09.00,"), std::string::npos) << run.out;
    // The rest after the last lap starts at second 81, which is 1:46:40 plus 1:21, and its ten
    // records span 9 s.
    EXPECT_NE(run.out.find(",00:00:00.00, 1:48:01 am, 1:48:10 am,00:00:09.00,10\r\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Dec 1899"), std::string::npos);

    // The pause is not lost, only kept out of the table's stopped time: the list of stops shows it
    // as "Paused" from second 10, 1:46:50.
    const ReportRun stops = Report(folder, {"--stops", "--format=csv", file});
    ASSERT_EQ(stops.status, 0) << stops.err;
    EXPECT_NE(stops.out.find(",Paused, 1:46:50 am,"), std::string::npos) << stops.out;

    const ReportRun json = Report(folder, {"--format=json", file});
    EXPECT_EQ(KeyLine(json.out, "activityName"), "  \"activityName\": \"Cycling\",");
}

// The offset is 5 h 45 min, a value with minutes, so that rounding to whole hours would show. The
// start at 01:46:40 UTC becomes 07:31:40.
TEST(DrovikReport, ShowsAFitFilesTimesInTheZoneItsDeviceWasIn)
{
    const test::ZoneSetting zone("UTC");
    test::TemporaryFolder folder;
    const std::string file = folder.Write("ride.fit", FitRideWithLapsAtTheEnd(5 * 3600 + 45 * 60));
    const ReportRun shown = Report(folder, {"--km", "--format=csv", file});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find(", 7:31:40 am, 7:33:10 am"), std::string::npos) << shown.out;
    // The numbers format writes the local time together with its offset, +05:45, so the instant
    // can still be recovered from it.
    const ReportRun numbers = Report(folder, {"--format=numbers", file});
    EXPECT_NE(numbers.out.find(",complete,2021-09-08T07:31:40+05:45,2021-09-08T07:33:10+05:45,"), std::string::npos)
        << numbers.out;
    // Asking for the computer's zone overrides the one in the file; the test runs in UTC, so the
    // plain UTC times come back.
    const ReportRun computer = Report(folder, {"--km", "--format=csv", "--time-zone=computer", file});
    EXPECT_NE(computer.out.find(", 1:46:40 am, 1:48:10 am"), std::string::npos) << computer.out;
}

// For a file that cannot be shown, the status is 1, standard output is empty even with
// --format=json, and stderr holds the reader's message alone. A program reading the output never
// gets half a document.
TEST(DrovikReport, FailsWithTheReadersMessageAndNothingOnStdout)
{
    struct Case {
        const char* what;
        const char* name;
        std::string contents; // empty: the file is not written
        const char* err;
    };
    const Case cases[] = {
        {"a missing file", "missing.gpx", "", "Can't open the file\n"},
        {"times both ways", "zigzag.gpx", test::GpxText({{"Zigzag", {{0, 60, 30}}}}),
         "Activity 1 (Zigzag) segment 1 has a bad time sequence\n"},
        {"a file that is not GPX", "plain.gpx", "just text\n",
         "Line 1: missing <?xml ... >\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder folder;
        // For the file that must not exist, the path is built without writing anything, since
        // writing empty contents would create an empty file and test something else.
        const std::string path = c.contents.empty() ? (folder.path() / c.name).string()
                                                    : folder.Write(c.name, c.contents);
        const ReportRun run = Report(folder, {"--format=json", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

// Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does here,
// so a report that opened it that way would hang and the test with it. Both paths have accepted
// extensions, so they are not turned away by name.
TEST(DrovikReport, RefusesAFifoAndAFolderWithoutWaiting)
{
    test::TemporaryFolder folder;
    const std::filesystem::path fifo = folder.path() / "x.gpx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path tcxFolder = folder.path() / "x.tcx";
    std::filesystem::create_directory(tcxFolder);
    // Both kinds give the same message and status 1, so the check is for a regular file and not
    // for particular other types.
    for (const std::filesystem::path& path : {fifo, tcxFolder}) {
        SCOPED_TRACE(path.string());
        const ReportRun run = Report(folder, {path.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Not a regular file\n");
    }
}

// 2 GiB of zeros in some 2 MB of gzip data, written a mebibyte at a time.
std::string ZerosGzipBomb()
{
    // The empty initializer leaves zlib's allocator pointers null, which tells it to use its own;
    // deflateInit2 requires them to be set beforehand.
    z_stream stream{};
    // Adding 16 to the window bits of 15 asks zlib for a gzip header and trailer instead of its
    // own format. On failure the result is empty, which the size check in the test below turns
    // into a failure.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    const std::string zeros(std::size_t{1} << 20, '\0');
    std::string out;
    std::string block(std::size_t{1} << 16, '\0');
    // The bound is included: passes 0 to 2047 each feed one mebibyte, 2 GiB in all, and pass 2048
    // feeds nothing and only finishes the stream. The same block of zeros is reused, so the test
    // itself never holds the inflated data.
    for (int mebibyte = 0; mebibyte <= 2048; ++mebibyte) {
        const bool last = mebibyte == 2048;
        // The cast only satisfies zlib's pointer type; deflate reads its input and does not write
        // to it.
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
        // A completely filled output block means that more may be waiting, so deflate is called
        // again with the same input state. When room is left over, the input is used up, or on the
        // last pass the stream is finished.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(block.data());
            stream.avail_out = static_cast<uInt>(block.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            // Only the part of the block that was written is appended; avail_out counts what is
            // still free.
            out.append(block.data(), block.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// A gzip bomb and a zip bomb are refused under an address-space limit far
// below what they inflate to: the inflated bytes never enter the process's
// memory, and the inflating stops at its bound.
TEST(DrovikReport, RefusesBombsInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Sanitizers reserve far more address space than the limit allows, so under them the process
    // would fail for a reason that has nothing to do with the test. One compiler announces them by
    // macros, another through __has_feature, hence the two branches.
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
#endif
    test::TemporaryFolder folder;
    // The entry holds 64 MiB of zeros but declares 1000 bytes. The bound must therefore come from
    // counting the bytes actually inflated; trusting the declared size would let the entry
    // through.
    test::ZipEntry lying{"a.fit", std::string(std::size_t{64} << 20, '\0')};
    lying.sizeGiven = 1000;
    struct Case { const char* name; std::string bytes; std::string err; };
    const Case cases[] = {
        {"bomb.gpx.gz", ZerosGzipBomb(), "bomb.gpx.gz expands too far to be an activity file\n"},
        {"bomb.zip", test::ZipBytes({lying}), "a.fit expands too far to be an activity file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure the archives were really built: an empty string from a failed deflate setup
        // would otherwise be tested as an empty file.
        ASSERT_GT(c.bytes.size(), 1000u);
        // ulimit -v counts in units of 1024 bytes, so the report gets about 293 MiB of address
        // space, against the 2 GiB the gzip file would need.
        const ReportRun run = Report(folder, {folder.Write(c.name, c.bytes)}, "ulimit -v 300000");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

// A table of some 900,000 rows of 100 m along a track that zigzags from
// pole to pole takes some 300 MB; under an address-space limit of 200 MB the
// file loads but its rows do not fit.
TEST(DrovikReport, PrintsNothingWhenTheTableDoesNotFitInMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
#endif
    std::string points;
    // Six points an hour apart alternate between latitude -80 and 80. Each of the five legs covers
    // 160 degrees, nearly 17,800 km, so the track is about 89,000 km long and gives some 890,000
    // segments of 0.1 km from a very small file.
    for (int i = 0; i < 6; ++i) {
        points += PrintC("<trkpt lat=\"%d.0\" lon=\"14.0\">\n<ele>3</ele>\n"
                         "<time>2021-03-07T%02d:00:00Z</time>\n</trkpt>\n",
                         i % 2 == 0 ? -80 : 80, i);
    }
    test::TemporaryFolder folder;
    const std::string file = folder.Write(
        "zigzag.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n<trk>\n"
                      "<name>Pole to pole</name>\n<trkseg>\n" + points + "</trkseg>\n</trk>\n</gpx>\n");
    const ReportRun run = Report(folder, {"--km", "--segment-length", "0.1", file}, "ulimit -v 200000");
    EXPECT_EQ(run.status, 1);
    // Standard output must be empty, not cut off: the rows have to be complete before the first
    // byte is printed, and running out of memory is reported like any other failure instead of
    // ending the process.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Not enough memory to show the table\n");
}

// A mistake on the command line gives status 2, apart from the 1 of a file that cannot be read,
// and writes nothing to standard output. Most cases pass a good file too, so that the option alone
// is the cause.
TEST(DrovikReport, RefusesUsageErrors)
{
    test::TemporaryFolder folder;
    // Two activities are needed for the cases on --activity: 0 and 3 lie just outside the range,
    // and the message quotes the range of this file, 1 to 2.
    const std::string two = folder.Write("two.gpx", test::GpxText({{"A", {{0, 30}}}, {"B", {{60, 90}}}}));
    const std::string notes = folder.Write("notes.xml", "<xml/>");
    // The name holds an escape byte and a BEL, and its extension is not accepted. It is 15 bytes
    // long, the number the case below cuts from the path to put the cleaned name in its place.
    const std::string titled = folder.Write("x\x1b]0;TITLE\x07.txt", "");
    struct Case {
        std::vector<std::string> arguments;
        std::string firstLine;
    };
    // The "needs a value" cases leave out the file on purpose: an argument after the option would
    // be taken as its value. The column names are compared exactly, so "HR" is refused, as are an
    // empty list, a trailing comma and a repeated name.
    const Case cases[] = {
        {{}, "drovik-report: no FILE given"},
        {{"--bogus", two}, "drovik-report: unknown option '--bogus'"},
        {{"-x", two}, "drovik-report: unknown option '-x'"},
        {{"--decimals", "7", two}, "drovik-report: --decimals takes a number from 0 to 6, not '7'"},
        {{"--decimals=-1", two}, "drovik-report: --decimals takes a number from 0 to 6, not '-1'"},
        {{"--decimals=2x", two}, "drovik-report: --decimals takes a number from 0 to 6, not '2x'"},
        {{"--decimals"}, "drovik-report: option '--decimals' needs a value"},
        {{"--miles=yes", two}, "drovik-report: option '--miles' takes no value"},
        {{"--format", "xml", two}, "drovik-report: --format takes text, csv, json or numbers, not 'xml'"},
        {{"--summary"}, "drovik-report: no PATH given"},
        {{"--summary", "--format=csv", two}, "drovik-report: --summary writes numbers only; --format takes no other value with it"},
        {{"--summary", "--activity=1", two}, "drovik-report: --summary gives every activity; --activity does not go with it"},
        {{"--recursive", two}, "drovik-report: --recursive goes with --summary only"},
        {{"--rows", two}, "drovik-report: --rows goes with --summary only"},
        {{"--summary", "--threshold=fast", two}, "drovik-report: threshold \"fast\" not accepted"},
        {{"--summary", "--km", "--segment-length=0.01", two}, "drovik-report: segment length \"0.01\" not accepted"},
        {{"--summary", "--stops", two}, "drovik-report: --stops does not go with --summary"},
        {{"--activity", "3", two}, "drovik-report: --activity takes a number from 1 to 2"},
        {{"--activity=0", two}, "drovik-report: --activity takes a number from 1 to 2"},
        {{"--activity=first", two}, "drovik-report: --activity takes a whole number, not 'first'"},
        {{notes}, "drovik-report: '" + notes + "' is not a .gpx, .tcx or .fit file"},
        {{two, two}, "drovik-report: more than one FILE given"},
        {{"--minimum-stop", "5", two}, "drovik-report: --minimum-stop goes with --stops only"},
        {{"--columns", "heart", two},
         "drovik-report: --columns takes standard, all or a comma-separated list of hr,maxhr,cadence,power,temperature,ascent,descent,elapsed,points,measured, not 'heart'"},
        {{"--columns=hr,", two},
         "drovik-report: --columns takes standard, all or a comma-separated list of hr,maxhr,cadence,power,temperature,ascent,descent,elapsed,points,measured, not 'hr,'"},
        {{"--columns=", two},
         "drovik-report: --columns takes standard, all or a comma-separated list of hr,maxhr,cadence,power,temperature,ascent,descent,elapsed,points,measured, not ''"},
        {{"--columns=HR", two},
         "drovik-report: --columns takes standard, all or a comma-separated list of hr,maxhr,cadence,power,temperature,ascent,descent,elapsed,points,measured, not 'HR'"},
        {{"--columns=hr,power,hr", two}, "drovik-report: --columns names 'hr' twice"},
        {{"--columns"}, "drovik-report: option '--columns' needs a value"},
        {{"--summary", "--columns=all", two}, "drovik-report: --columns does not go with --summary"},
        {{"--best-efforts", "--columns=all", two}, "drovik-report: --columns goes with the table, not with --best-efforts"},
        {{"--lap-figures=file", two}, "drovik-report: --lap-figures takes device or points, not 'file'"},
        {{"--lap-figures", "Device", two}, "drovik-report: --lap-figures takes device or points, not 'Device'"},
        {{"--lap-figures"}, "drovik-report: option '--lap-figures' needs a value"},
        {{"--summary", "--lap-figures=points", two}, "drovik-report: --lap-figures does not go with --summary"},
        {{"--stops", "--lap-figures=points", two}, "drovik-report: --lap-figures goes with the table, not with --stops"},
        {{"--time-zone", "Mars/Olympus", two},
         "drovik-report: --time-zone takes activity, computer or the name of a zone such as Europe/Paris, not 'Mars/Olympus'"},
        {{"--time-zone=../../etc/passwd", two},
         "drovik-report: --time-zone takes activity, computer or the name of a zone such as Europe/Paris, not '../../etc/passwd'"},
        {{"--summary", "--time-zone=Computer", two},
         "drovik-report: --time-zone takes activity, computer or the name of a zone such as Europe/Paris, not 'Computer'"},
        {{"--time-zone"}, "drovik-report: option '--time-zone' needs a value"},
        // What was typed is quoted with its control bytes replaced, as in
        // every message: a name cannot retitle or clear the terminal.
        {{titled}, "drovik-report: '" + titled.substr(0, titled.size() - 15) +
                       "x\xEF\xBF\xBD]0;TITLE\xEF\xBF\xBD.txt' is not a .gpx, .tcx or .fit file"},
        {{"--bogus\x1b[2J", two}, "drovik-report: unknown option '--bogus\xEF\xBF\xBD[2J'"},
        {{"--summary", "--threshold=\x1b[2J", two}, "drovik-report: threshold \"\xEF\xBF\xBD[2J\" not accepted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const ReportRun run = Report(folder, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The first line carries the specific message; what follows is the general hint to --help
        // and is not compared here. If there is no line break, find gives npos and the whole text
        // is compared.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
    }

    // Asking for help is not an error: status 0, and the text goes to standard output, whereas
    // usage errors write to stderr.
    const ReportRun help = Report(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: drovik-report [--miles|--km]", 0), 0u);
    EXPECT_NE(help.out.find("\n  --verbose "), std::string::npos);
}

// The lines of the usage text that name the formats are made from the table
// of formats, and the option's description is wrapped as the others are.
TEST(DrovikReport, TheUsageTextNamesTheFormats)
{
    test::TemporaryFolder folder;
    const ReportRun help = Report(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("\nPrints the statistics table of a GPX, TCX or FIT activity file.\n"),
              std::string::npos);
    // Matches the wrapped description literally, with its 27 columns of indent on continuation
    // lines, and then the next option. A change of the wording, the wrapping or the order of the
    // options has to be repeated here.
    EXPECT_NE(help.out.find("\n  --summary                one numbers line per activity of every .gpx, .tcx\n"
                            "                           and .fit file of the PATHs (files or folders), in\n"
                            "                           byte order of the paths; files are read in parallel\n"
                            "                           and a refused one is reported on stderr behind its\n"
                            "                           path while the others go on\n"
                            "  --recursive "),
              std::string::npos);
}

TEST(DrovikReport, ReadsTheSampleFiles)
{
    const std::vector<std::filesystem::path> files = test::SampleFiles("tcx");
    // Sample files are optional, so a machine without them skips the test instead of failing it.
    if (files.empty()) {
        GTEST_SKIP() << "no sample files in " << test::SamplesFolder();
    }
    test::TemporaryFolder folder;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const ReportRun run = Report(folder, {"--km", "--speed", "--format=csv", file.string()});
        // A real file may be refused, so 1 is accepted as well as 0. A crash gives -1 and a usage
        // error gives 2, and both still fail.
        EXPECT_TRUE(run.status == 0 || run.status == 1);
        // The header is checked only for files read without a warning.
        if (run.status == 0 && run.err.empty()) {
            EXPECT_EQ(run.out.rfind("Segment,Total time,Total dist,Total speed,", 0), 0u);
        }
    }
}

// The fixed header of the numbers format with its line break, so output from numbersHeader.size()
// on starts at the first data row. The summary tests share it, as a summary writes the same
// columns.
const std::string numbersHeader =
    "file,activity,activity_name,row,start,finish,total_s,distance_m,speed_mps,moving_s,"
    "moving_distance_m,moving_speed_mps,stopped_s,threshold_kph,segment_m\n";

// The activity name contains a comma and quotes, which forces CSV quoting: the field is enclosed
// in quotes and its inner quotes are doubled. Pace and unit options must not change this format's
// header.
TEST(DrovikReport, WritesTheNumbersOfTheTable)
{
    test::TemporaryFolder folder;
    const std::string file = folder.Write("ride.gpx", test::GpxText({{"Ride, \"one\"", {{0, 30, 60}, {90, 120}}}}));
    const ReportRun run = Report(folder, {"--format=numbers", "--km", file});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.out.rfind(numbersHeader, 0), 0u);
    std::istringstream lines(run.out.substr(numbersHeader.size()));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind(file + ",1,\"Ride, \"\"one\"\"\",", 0), 0u) << line;
        // Cuts out the row field. After the path come 19 characters, ",1," with 3, the quoted name
        // with 15 and a comma; the field runs from there to the next comma. Splitting at commas
        // would break on the one in the name.
        rows.push_back(line.substr(file.size() + 19, line.find(',', file.size() + 19) - file.size() - 19));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"complete", "1", "2"}));

    // The activity chosen, counted from 1 as --activity counts.
    const std::string two = folder.Write("two.gpx", test::GpxText({{"A", {{0, 30}}}, {"B", {{60, 90}}}}));
    const ReportRun second = Report(folder, {"--format=numbers", "--activity=2", two});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out.substr(numbersHeader.size()).rfind(two + ",2,B,complete,", 0), 0u) << second.out;
}

// The line of the text report that starts with `key`, or "".
std::string LineStarting(const std::string& text, const std::string& key)
{
    // The counterpart of KeyLine for the text layout. It returns the first line that begins with
    // the key, so a label repeated later in the report does not matter.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) == 0) {
            return line;
        }
    }
    return "";
}

TEST(DrovikReport, ShowsTheTimesOfDayInTheZoneChosen)
{
    // The test needs the system's zone data; without both zones the times could not be shown as
    // expected, so it is skipped.
    if (!test::ZoneInstalled("America/New_York") || !test::ZoneInstalled("Asia/Tokyo")) {
        GTEST_SKIP() << "America/New_York or Asia/Tokyo is not installed";
    }
    // The report runs in the computer's zone of the test.
    const test::ZoneSetting zone("America/New_York");
    test::TemporaryFolder folder;
    // From 09:00:00Z on 7 March 2021, with a stop from 09:01:00Z.
    const std::string file = folder.Write("ride.gpx", test::GpxText({{"Ride", {{0, 30, 60, 700, 730}}}}));
    // New York is five hours behind UTC on this date, so 09:00:00Z shows as 04:00:00. This run is
    // the reference for the two choices below.
    const ReportRun shown = Report(folder, {file});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(LineStarting(shown.out, "Activity date:"), "Activity date: 7 Mar 2021  04:00:00");
    // A file that records no zone is shown in the computer's, whichever of
    // the two is asked for.
    for (const char* choice : {"activity", "computer"}) {
        EXPECT_EQ(Report(folder, {"--time-zone", choice, file}).out, shown.out) << choice;
    }

    const ReportRun tokyo = Report(folder, {"--time-zone=Asia/Tokyo", file});
    EXPECT_EQ(tokyo.status, 0);
    EXPECT_EQ(tokyo.err, "");
    EXPECT_EQ(LineStarting(tokyo.out, "Activity date:"), "Activity date: 7 Mar 2021  18:00:00");
    // The last point is at second 730, 12 min 10 s after the start, so the finish is 18:12:10 in
    // Tokyo with its offset of +09:00.
    const ReportRun numbers = Report(folder, {"--time-zone", "Asia/Tokyo", "--format=numbers", file});
    EXPECT_NE(numbers.out.find(",complete,2021-03-07T18:00:00+09:00,2021-03-07T18:12:10+09:00,"), std::string::npos)
        << numbers.out;
    // The gap from second 60 to 700 lies within one segment, so its kind is "stop"; the gap
    // between two segments in the test of the stops is a "pause".
    const ReportRun stops = Report(folder, {"--time-zone=UTC", "--stops", "--format=numbers", file});
    EXPECT_NE(stops.out.find(",1,stop,2021-03-07T09:01:00+00:00,"), std::string::npos) << stops.out;
    // The zone applies to the summary too, which writes the same start and finish fields.
    const ReportRun summary = Report(folder, {"--summary", "--time-zone=Asia/Tokyo", file});
    EXPECT_EQ(summary.status, 0);
    EXPECT_NE(summary.out.find(",complete,2021-03-07T18:00:00+09:00,"), std::string::npos) << summary.out;
}

// A run of the report with stderr on a terminal of its own; stdout to a file.
ReportRun ReportOnTerminal(const test::TemporaryFolder& folder, const std::vector<std::string>& arguments)
{
    // Keeps its default status of -1 if no terminal can be opened, so the caller's checks fail as
    // well as the failure recorded here.
    ReportRun run;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no terminal: " << std::strerror(errno);
        return run;
    }
    const std::string out = (folder.path() / "stdout.txt").string();
    // execv takes pointers to writable characters, so the words are copied into strings of this
    // function. The pointers lead into those strings: adding a word after argv is filled could
    // move them and leave argv dangling.
    std::vector<std::string> words{DROVIK_REPORT_COMMAND};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = fork();
    // Everything that allocates memory is done before the fork. The child makes only plain system
    // calls until execv replaces it, which stays correct even if the parent had other threads.
    if (child == 0) {
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the child at once, without running the test
        // program's exit handlers or flushing output buffers copied from the parent.
        _exit(127);
    }
    // The parent must give up its copy of the child's side. As long as any process holds it open,
    // the read below would wait for more instead of ending when the child exits.
    close(slave);
    char buffer[4096];
    // Reads to the end before waiting for the child: a terminal buffers only a little, so a child
    // with much to say would block on writing while the parent waited for it to exit.
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break; // EIO once the child's side is closed
        }
        run.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Contents(out);
    return run;
}

// The first field of each line after the header and the row field, path
// and row, for files whose paths hold no comma.
std::vector<std::string> PathsAndRows(const std::string& out)
{
    std::vector<std::string> found;
    std::istringstream lines(out);
    std::string line;
    // Drops the header, so the result holds one entry per data row and its size is the number of
    // rows.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell);
        }
        // Field 0 is the path, 1 the activity's number and 3 the row; the name in field 2 is
        // skipped. Cells are split at every comma without regard to quotes, so the names must hold
        // no comma either. A line with too few fields is returned whole and shows up in the
        // failure message.
        found.push_back(fields.size() > 3 ? fields[0] + " " + fields[1] + " " + fields[3] : line);
    }
    return found;
}

// A folder tree shared by summary tests, with one example of each outcome: files that read, one
// that is refused, one without an activity, one of another type and one a level down. It removes
// the need to count from scratch: four activity files at the top, five with the subfolder.
struct Archive {
    test::TemporaryFolder folder;
    std::string root;
    Archive()
    {
        // The tree is a subfolder because Report writes stdout.txt and stderr.txt into the folder
        // above; they stay out of the walk.
        root = (folder.path() / "archive").string();
        std::filesystem::create_directories(folder.path() / "archive" / "sub");
        // The second activity has two segments, the first only one, which is what makes the
        // difference for --rows.
        folder.Write("archive/b.gpx", test::GpxText({{"B1", {{0, 30, 60}}}, {"B2", {{100, 130}, {160, 190}}}}));
        // The extension is in capitals to show that case does not matter, and the capital A sorts
        // before the lower-case names in byte order.
        folder.Write("archive/A.GPX", test::GpxText({{"A", {{0, 30}}}}));
        folder.Write("archive/bad.tcx", "garbage\n");
        folder.Write("archive/none.gpx", test::GpxText({}));
        // A walk passes over this file without a word, while naming it on the command line is
        // reported as a refusal.
        folder.Write("archive/notes.txt", "not an activity\n");
        folder.Write("archive/sub/c.gpx", test::GpxText({{"C", {{0, 30}}}}));
    }
};

// A gzipped file reads as the plain one in every format: the same table,
// the same lines, but for the name it goes by.
TEST(DrovikReport, ReadsGzippedFilesAsThePlainFiles)
{
    test::TemporaryFolder folder;
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"ride.gpx", test::GpxText({{"Laps", {{0, 30, 50}, {60, 90}}}})},
        {"run.tcx", test::LappedRunTcxText()},
        {"ride.fit", FitActivity()},
    };
    for (const Case& c : cases) {
        const std::string plain = folder.Write(c.name, c.bytes);
        const std::string packedName = std::string(c.name) + ".gz";
        const std::string packed = folder.Write(packedName, test::GzipBytes(c.bytes));
        for (const char* format : {"text", "csv", "json", "numbers"}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << format);
            const ReportRun expected = Report(folder, {"--verbose", "--format", format, plain});
            // Not const, because the packed name is edited in both streams before they are
            // compared.
            ReportRun run = Report(folder, {"--verbose", "--format", format, packed});
            EXPECT_EQ(run.status, 0);
            ASSERT_EQ(expected.status, 0);
            // Removes ".gz" wherever the packed name appears, so the rest must match the plain run
            // byte for byte: ride.gpx.gz becomes ride.gpx. Each erase shortens the text and the
            // search goes on from the same place, so the loop ends. Both streams are treated, as a
            // message may also name the file.
            for (std::string* text : {&run.out, &run.err}) {
                for (std::size_t at = text->find(packedName); at != std::string::npos;
                     at = text->find(packedName, at)) {
                    text->erase(at + packedName.size() - 3, 3);
                }
            }
            EXPECT_EQ(run.out, expected.out);
            EXPECT_EQ(run.err, expected.err);
        }
    }
}

// A FIT file cut before its CRC is reported with what it holds: the warning
// on stderr, the table on stdout, exit status 0; gzipped alike.
TEST(DrovikReport, ReportsACutFitFileUpToTheCut)
{
    const test::ZoneSetting zone("UTC");
    test::TemporaryFolder folder;
    // The last 40 bytes are dropped below. All records remain, but the lap is incomplete and the
    // session, the activity message and the checksum are gone, so times and totals have to come
    // from the points.
    const std::string whole = FitActivity();
    // Past the 31 points, inside the lap message.
    const std::string cut = whole.substr(0, whole.size() - 40);
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"cut.fit", cut},
                                      std::pair<std::string, std::string>{"cut.fit.gz", test::GzipBytes(cut)}}) {
        SCOPED_TRACE(name);
        const ReportRun run = Report(folder, {"--format", "csv", folder.Write(name, bytes)});
        EXPECT_EQ(run.status, 0);
        // The time is that of the last record, 30 s after 01:46:40 in UTC. The warning is the only
        // thing on stderr, and the table still gives the full 30 s.
        EXPECT_EQ(run.err, name + " ends early: showing what it holds up to 01:47:10\n");
        EXPECT_NE(run.out.find("\nComplete activity,00:00:30.00,"), std::string::npos) << run.out;
    }
}

// A .zip FILE gives its one activity file; one of several is named with
// --member (or as ARCHIVE/MEMBER); several without it are a usage error.
TEST(DrovikReport, ReadsAnActivityFileInsideAZip)
{
    test::TemporaryFolder folder;
    const std::string ride = test::GpxText({{"Laps", {{0, 30, 50}, {60, 90}}}});
    const std::string plain = folder.Write("ride.gpx", ride);
    // The text file beside the ride is not an activity file and does not count, so this archive
    // has a single candidate and needs no --member.
    const std::string one = folder.Write("one.zip", test::ZipBytes({{"notes.txt", "x"}, {"a/ride.gpx", ride}}));
    // An archive inside an archive: its members are reached by a path through both, such as
    // watch.zip/ride.gpx.
    const std::string inner = test::ZipBytes({{"ride.gpx", ride}, {"run.tcx", test::LappedRunTcxText()}});
    const std::string several = folder.Write(
        "export.zip", test::ZipBytes({{"a.gpx", ride}, {"b.fit", FitActivity()}, {"watch.zip", inner}}));
    const ReportRun expected = Report(folder, {"--format", "numbers", plain});
    ASSERT_EQ(expected.status, 0);
    // Replaces the path shown for a member by that of the plain file, so the remaining output can
    // be compared whole. The search goes on after the inserted text, so a replacement is never
    // searched again.
    const auto fileColumn = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
        return text;
    };
    struct Case { std::vector<std::string> arguments; std::string shown; };
    // In each case the same ride is reached another way, as the sole member, by --member in two
    // spellings, and by a path that runs on into the archive. The file column then shows the
    // archive's path, a slash and the member.
    const Case cases[] = {
        {{one}, one + "/a/ride.gpx"},
        {{"--member", "watch.zip/ride.gpx", several}, several + "/watch.zip/ride.gpx"},
        {{"--member=a.gpx", several}, several + "/a.gpx"},
        {{several + "/watch.zip/ride.gpx"}, several + "/watch.zip/ride.gpx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> arguments{"--format", "numbers"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ReportRun run = Report(folder, arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(fileColumn(run.out, c.shown, plain), expected.out);
    }
    // The count of four includes the two files in the nested archive. The message lists three and
    // ends with dots, so it stays short for a large export.
    const ReportRun ambiguous = Report(folder, {several});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_EQ(ambiguous.out, "");
    EXPECT_EQ(ambiguous.err, "drovik-report: '" + several +
                                 "' holds 4 activity files (a.gpx, b.fit, watch.zip/ride.gpx, ...): use --summary, "
                                 "or --member NAME to read one\nTry 'drovik-report --help' for more information.\n");
    // A member that is not there is a failure to read, status 1, while --member on a file that is
    // no archive is a misuse of the option, status 2. An archive without any activity file gives 1
    // as well.
    const ReportRun missing = Report(folder, {"--member", "c.gpx", several});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Can't open the file: no such member in the archive\n");
    const ReportRun notZip = Report(folder, {"--member", "a.gpx", plain});
    EXPECT_EQ(notZip.status, 2);
    const ReportRun empty = Report(folder, {folder.Write("empty.zip", test::ZipBytes({{"notes.txt", "x"}}))});
    EXPECT_EQ(empty.status, 1);
}

// The summary walks into archives, inflating their members on its threads;
// a member that cannot be read is refused and the others go on.
// A bulk export's activities.csv names its activities, by their paths from
// its folder, in a folder and in an archive: over a name made from the sport
// or none, not over the file's own.
TEST(DrovikReportSummary, NamesActivitiesAsTheExportsListDoes)
{
    test::TemporaryFolder folder;
    // The paths are relative to the folder that holds the list. Entry 2 names a file that has a
    // name of its own, and entry 3 has a comma in its name, so it is quoted both here and in the
    // output.
    const std::string list = "Activity ID,Activity Name,Filename\n"
                             "1,Morning Ride,activities/1.fit.gz\n"
                             "2,Not this one,activities/2.gpx\n"
                             "3,\"Hills, again\",activities/3.gpx\n";
    std::filesystem::create_directories(folder.path() / "export/activities");
    folder.Write("export/activities.csv", list);
    folder.Write("export/activities/1.fit.gz", test::GzipBytes(FitActivity()));
    // This track is called "Track" and must keep that name, while the one written next has an
    // empty name and takes the one from the list.
    folder.Write("export/activities/2.gpx", test::GpxText({{"Track", {{0, 30, 60}}}}));
    folder.Write("export/activities/3.gpx", test::GpxText({{"", {{0, 30, 60}}}}));
    folder.Write("export/activities/4.fit", FitActivity());
    folder.Write("export.zip", test::ZipBytes({{"activities.csv", list},
                                               {"activities/1.fit.gz", test::GzipBytes(FitActivity())}}));
    const ReportRun run =
        Report(folder, {"--summary", "--recursive", (folder.path() / "export").string(), (folder.path() / "export.zip").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    // The header line goes through the same extraction, which is why the expected names begin with
    // "activity_name".
    for (const std::string& line : Lines(run.out)) {
        // The third field, after the file and the activity's number, quoted or not.
        const std::string rest = line.substr(line.find(',', line.find(',') + 1) + 1);
        // A quoted name is cut at its closing quote and keeps both quotes, since a cut at the next
        // comma would split "Hills, again".
        names.push_back(rest.front() == '"' ? rest.substr(0, rest.find('"', 1) + 1) : rest.substr(0, rest.find(',')));
    }
    // The archive's path sorts first; 4.fit, which the list leaves out,
    // keeps the name of its session (none).
    EXPECT_EQ(names, (std::vector<std::string>{"activity_name", "Morning Ride", "Morning Ride", "Track",
                                               "\"Hills, again\"", ""}));
}

TEST(DrovikReportSummary, WalksIntoArchivesAndGzippedFiles)
{
    test::TemporaryFolder folder;
    const std::string ride = test::GpxText({{"Laps", {{0, 30, 50}, {60, 90}}}});
    // The entry's contents are a good ride, but its stored checksum is altered, so the fault shows
    // only once the data has been inflated.
    test::ZipEntry broken{"bad.gpx", ride};
    broken.crcChange = 1;
    const std::string inner = test::ZipBytes({{"ride.gpx", ride}, {"run.tcx", test::LappedRunTcxText()}, broken});
    std::filesystem::create_directory(folder.path() / "in");
    const std::string plainFolder = (folder.path() / "plain").string();
    std::filesystem::create_directory(plainFolder);
    folder.Write("plain/ride.gpx", ride);
    folder.Write("plain/run.tcx", test::LappedRunTcxText());
    const std::string archive =
        folder.Write("in/export.zip", test::ZipBytes({{"watch.zip", inner}, {"broken.zip", "not a zip"}}));
    folder.Write("in/z.gpx.gz", test::GzipBytes(ride));

    // The same two activities as plain files give the reference rows; below, the rows from the
    // archive must equal them in everything after the path.
    const ReportRun plain = Report(folder, {"--summary", plainFolder});
    ASSERT_EQ(plain.status, 0);
    const ReportRun run = Report(folder, {"--summary", (folder.path() / "in").string()});
    EXPECT_EQ(run.status, 1);
    // The messages follow the order of the paths, broken.zip before watch.zip, whichever thread
    // finished first. The unreadable inner archive counts as one file, which with three members
    // and the gzipped ride makes five.
    EXPECT_EQ(run.err, archive + "/broken.zip: Can't read the zip file: not a zip archive\n" + archive +
                           "/watch.zip/bad.gpx: Can't read the zip file: incorrect data check\n"
                           "5 files, 3 activities, 2 refused, 0 without an activity\n");
    const std::vector<std::string> lines = Lines(run.out);
    const std::vector<std::string> plainLines = Lines(plain.out);
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(plainLines.size(), 3u);
    // Strips the expected path from a line. If the line does not begin with it, the result is a
    // text naming that path, which cannot equal the other side and so makes the comparison fail
    // readably.
    const auto after = [](const std::string& line, const std::string& start) {
        return line.rfind(start, 0) == 0 ? line.substr(start.size()) : "not " + start;
    };
    EXPECT_EQ(lines[0], plainLines[0]);
    EXPECT_EQ(after(lines[1], archive + "/watch.zip/ride.gpx"), after(plainLines[1], plainFolder + "/ride.gpx"));
    EXPECT_EQ(after(lines[2], archive + "/watch.zip/run.tcx"), after(plainLines[2], plainFolder + "/run.tcx"));
    EXPECT_EQ(after(lines[3], (folder.path() / "in/z.gpx.gz").string()), after(plainLines[1], plainFolder + "/ride.gpx"));
}

TEST(DrovikReportSummary, GivesEveryActivityInPathOrderAndGoesOnPastRefusedFiles)
{
    const Archive archive;
    const std::string& root = archive.root;
    // Without --recursive the subfolder is left out. One refused file is enough for status 1, yet
    // the rows of the others are written in full; a file that merely holds no activity is not
    // counted as refused.
    const ReportRun flat = Report(archive.folder, {"--summary", root});
    EXPECT_EQ(flat.status, 1);
    ASSERT_EQ(flat.out.rfind(numbersHeader, 0), 0u);
    EXPECT_EQ(PathsAndRows(flat.out),
              (std::vector<std::string>{root + "/A.GPX 1 complete", root + "/b.gpx 1 complete",
                                        root + "/b.gpx 2 complete"}));
    EXPECT_EQ(flat.err, root + "/bad.tcx: Line 1: missing <?xml ... >\n" + root +
                            "/none.gpx: the file holds no activity\n"
                            "4 files, 3 activities, 1 refused, 1 without an activity\n");

    // The trailing slash must not be doubled in the paths shown. --rows adds the segments only
    // where there are several: the second activity of b.gpx gets rows 1 and 2, the others just
    // their complete row.
    const ReportRun deep = Report(archive.folder, {"--summary", "--recursive", "--rows", root + "/"});
    EXPECT_EQ(deep.status, 1);
    EXPECT_EQ(PathsAndRows(deep.out),
              (std::vector<std::string>{root + "/A.GPX 1 complete", root + "/b.gpx 1 complete",
                                        root + "/b.gpx 2 complete", root + "/b.gpx 2 1",
                                        root + "/b.gpx 2 2", root + "/sub/c.gpx 1 complete"}));
    // The same lines on every run, however the threads fall.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Report(archive.folder, {"--summary", "--recursive", "--rows", root}).out, deep.out);
    }

    // Named files and folders together, a file named twice read once.
    const ReportRun named = Report(archive.folder, {"--summary", root + "/sub", root + "/b.gpx",
                                                    root + "/sub/c.gpx", root + "/A.GPX"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, "3 files, 4 activities, 0 refused, 0 without an activity\n");
    EXPECT_EQ(PathsAndRows(named.out),
              (std::vector<std::string>{root + "/A.GPX 1 complete", root + "/b.gpx 1 complete",
                                        root + "/b.gpx 2 complete", root + "/sub/c.gpx 1 complete"}));

    // Naming a path is a request to read it, so the text file and the absent one are both refused
    // and counted, and the folder beside them is still read.
    const ReportRun missing = Report(archive.folder, {"--summary", root + "/gone", root + "/notes.txt",
                                                      root + "/sub"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(PathsAndRows(missing.out), (std::vector<std::string>{root + "/sub/c.gpx 1 complete"}));
    EXPECT_EQ(missing.err, root + "/gone: no such file or folder\n" + root +
                               "/notes.txt: not a .gpx, .tcx or .fit file\n"
                               "3 files, 1 activities, 2 refused, 0 without an activity\n");
}

TEST(DrovikReportSummary, GivesTheSameLinesForAFolderTreeReadInParts)
{
    test::TemporaryFolder folder;
    const std::string root = (folder.path() / "archive").string();
    // The names are chosen for their byte order: "-" sorts before "/", so paths under 2019-b/ come
    // before those under 2019/, although 2019 is the shorter name.
    for (const char* part : {"2019", "2019-b", "2020", "2020/deep"}) {
        std::filesystem::create_directories(folder.path() / "archive" / part);
    }
    folder.Write("archive/2019/z.gpx", test::GpxText({{"Z", {{0, 30, 60}}}}));
    folder.Write("archive/2019/a.gpx", test::GpxText({{"A", {{0, 30}}}, {"A2", {{60, 90}}}}));
    folder.Write("archive/2019-b/m.gpx", test::GpxText({{"M", {{0, 40}}}}));
    folder.Write("archive/2020/deep/d.gpx", test::GpxText({{"D", {{0, 50}}}}));
    folder.Write("archive/2020/c.gpx", test::GpxText({{"C", {{0, 20}, {30, 50}}}}));

    for (const bool allRows : {false, true}) {
        SCOPED_TRACE(allRows);
        const std::vector<std::string> options =
            allRows ? std::vector<std::string>{"--summary", "--recursive", "--rows"}
                    : std::vector<std::string>{"--summary", "--recursive"};
        // Appends one path to the current options, so that the whole tree and its parts are run
        // with exactly the same ones.
        const auto with = [&](const std::string& path) {
            std::vector<std::string> arguments = options;
            arguments.push_back(path);
            return arguments;
        };
        const ReportRun whole = Report(folder, with(root));
        ASSERT_EQ(whole.status, 0);
        // The parts in the byte order of their folders' names, each with its
        // header, joined with the repeated headers dropped.
        std::string joined = numbersHeader;
        // With their slashes the folders sort this way round; taking them by bare name would put
        // 2019 first and the joined text would no longer equal the single run.
        for (const char* part : {"/2019-b/", "/2019/", "/2020/"}) {
            const ReportRun run = Report(folder, with(root + part));
            ASSERT_EQ(run.status, 0);
            ASSERT_EQ(run.out.rfind(numbersHeader, 0), 0u);
            // Drops the header of each part by its length, which is valid because the line above
            // has asserted that the output starts with it.
            joined += run.out.substr(numbersHeader.size());
        }
        EXPECT_EQ(joined, whole.out);
    }
}

TEST(DrovikReportSummary, RefusesLinksThatLeadNowhereInAWalkAsOnTheCommandLine)
{
    test::TemporaryFolder folder;
    const std::string root = (folder.path() / "walk").string();
    std::filesystem::create_directories(root);
    folder.Write("walk/a.gpx", test::GpxText({{"A", {{0, 30}}}}));
    // The target is relative to the link's folder and does not exist; the second link points to
    // itself and can never be resolved.
    std::filesystem::create_symlink("gone.gpx", root + "/dangling.gpx");
    std::filesystem::create_symlink("loop.gpx", root + "/loop.gpx");
    // Named alone, each is refused by its reader: the walk says the same.
    std::string expected;
    // The walk's expected messages are taken from runs on each link alone, so the test does not
    // fix the system's wording. The links are listed in path order, as the walk reports them.
    for (const char* name : {"/dangling.gpx", "/loop.gpx"}) {
        const ReportRun alone = Report(folder, {"--summary", root + name});
        EXPECT_EQ(alone.status, 1);
        EXPECT_EQ(alone.err.rfind(root + name + ": ", 0), 0u) << alone.err;
        expected += alone.err.substr(0, alone.err.find('\n') + 1);
    }
    // Links that cannot be followed count as files and as refused, not as entries to pass over in
    // silence.
    expected += "3 files, 1 activities, 2 refused, 0 without an activity\n";
    const ReportRun walk = Report(folder, {"--summary", root});
    EXPECT_EQ(walk.status, 1);
    EXPECT_EQ(PathsAndRows(walk.out), (std::vector<std::string>{root + "/a.gpx 1 complete"}));
    EXPECT_EQ(walk.err, expected);
}

TEST(DrovikReportSummary, ReadsAFileReachedUnderSeveralNamesOnceUnderTheFirst)
{
    test::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "dir" / "sub");
    folder.Write("dir/x.gpx", test::GpxText({{"X", {{0, 30}}}}));
    folder.Write("dir/sub/y.gpx", test::GpxText({{"Y", {{0, 30}}}}));
    // Two directory entries for the same file: equal paths are not enough to spot this one, it
    // takes the identity of the file itself.
    std::filesystem::create_hard_link(folder.path() / "dir" / "x.gpx", folder.path() / "dir" / "z.gpx");
    const std::string dir = (folder.path() / "dir").string();
    // The same folder spelled with a "." in the middle, and below it a file path with doubled
    // slashes. Both spellings must be shown as they were typed.
    const std::string dotted = (folder.path() / "." / "dir").string();
    const std::string doubled = dir + "//sub//y.gpx";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> rows;
        int files;
    };
    // The first argument that reaches a file decides its name: swapping dir and dotted in the
    // second case changes the path shown. In the third case y.gpx keeps its doubled slashes, and
    // its row comes first because "/" sorts before "x".
    const Case cases[] = {
        {{"--summary", dir, dotted, dir + "//x.gpx"}, {dir + "/x.gpx 1 complete"}, 1},
        {{"--summary", dotted, dir}, {dotted + "/x.gpx 1 complete"}, 1},
        {{"--summary", doubled, "--recursive", dir}, {doubled + " 1 complete", dir + "/x.gpx 1 complete"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const ReportRun run = Report(folder, c.arguments);
        EXPECT_EQ(run.status, 0);
        // Each file holds one activity, so one number serves for both counts.
        EXPECT_EQ(run.err, PrintC("%d files, %d activities, 0 refused, 0 without an activity\n", c.files, c.files));
        EXPECT_EQ(PathsAndRows(run.out), c.rows);
    }
}

// Twelve files read at once under an address-space limit run out of memory
// by turns that depend on timing; each is read again alone, and every run
// gives every file's lines.
TEST(DrovikReportSummary, GivesTheSameLinesOnEveryRunUnderAMemoryLimit)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
#endif
    std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n<trk>\n"
                       "<name>Long</name>\n<trkseg>\n";
    // One point a second: 50,000 of them last 13 h 53 min 19 s and stay within one day, so the
    // times keep rising. The size makes twelve files read at once too much for the limit while one
    // alone still fits.
    for (int i = 0; i < 50000; ++i) {
        text += PrintC("<trkpt lat=\"%.6f\" lon=\"14.0\"><ele>3</ele>"
                       "<time>2021-03-01T%02d:%02d:%02dZ</time></trkpt>\n",
                       45.0 + i * 1e-5, i / 3600, i / 60 % 60, i % 60);
    }
    text += "</trkseg>\n</trk>\n</gpx>\n";
    test::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "many");
    for (int i = 0; i < 12; ++i) {
        folder.Write(PrintC("many/ride%02d.gpx", i), text);
    }
    const std::string root = (folder.path() / "many").string();
    // The run without a limit gives the lines that every limited run must repeat.
    const ReportRun free = Report(folder, {"--summary", root});
    ASSERT_EQ(free.status, 0);
    ASSERT_EQ(PathsAndRows(free.out).size(), 12u);
    // Which files run short differs from run to run, so a single pass would prove little. The
    // limit is about 146 MiB, and neither a refusal nor any other message may appear in stderr.
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        const ReportRun limited = Report(folder, {"--summary", root}, "ulimit -v 150000");
        EXPECT_EQ(limited.status, 0);
        EXPECT_EQ(limited.out, free.out);
        EXPECT_EQ(limited.err, "12 files, 12 activities, 0 refused, 0 without an activity\n");
    }
}

TEST(DrovikReportSummary, KeepsThePathsBytesOnStdoutAndNoControlCharactersOnStderr)
{
    test::TemporaryFolder folder;
    const std::string good = folder.Write("ride\x1b[2J.gpx", test::GpxText({{"R", {{0, 30}}}}));
    const std::string bad = folder.Write("run\x1b[2J.tcx", "garbage\n");
    const ReportRun run = Report(folder, {"--summary", good, bad});
    EXPECT_EQ(run.status, 1);
    // The path on standard output is data for programs and must name the real file, so its escape
    // byte is kept as it is.
    EXPECT_EQ(run.out.substr(numbersHeader.size()).rfind(good + ",1,R,complete,", 0), 0u) << run.out;
    // The last 8 bytes are the escape, "[2J" and ".tcx". They are replaced by the form stderr must
    // show, with U+FFFD in place of the escape.
    const std::string shown = bad.substr(0, bad.size() - 8) + "\xEF\xBF\xBD[2J.tcx";
    EXPECT_EQ(run.err, shown + ": Line 1: missing <?xml ... >\n2 files, 1 activities, 1 refused, 0 without an activity\n");
}

TEST(DrovikReportSummary, ShowsProgressOnlyOnATerminal)
{
    const Archive archive;
    // With stderr going to a file there must be no progress line; its carriage return is the sign
    // to look for.
    const ReportRun piped = Report(archive.folder, {"--summary", "--recursive", archive.root});
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    // The count of the run ends stderr either way; the route without times
    // in none.gpx counts apart.
    const std::string count = "5 files, 4 activities, 1 refused, 1 without an activity\n";
    // Compares the end of the text. The min keeps the start from falling below zero when stderr is
    // shorter than the count, so that case fails as a mismatch instead of throwing.
    EXPECT_EQ(piped.err.substr(piped.err.size() - std::min(piped.err.size(), count.size())), count);

    // A terminal turns each line feed into carriage return and line feed, so the expected text
    // below drops the count's own line break and adds both. The progress line is redrawn by a
    // carriage return and the sequence that erases the rest of the line. Standard output goes to a
    // file and must equal the piped run.
    const ReportRun terminal = ReportOnTerminal(archive.folder, {"--summary", "--recursive", archive.root});
    EXPECT_EQ(terminal.status, 1);
    EXPECT_EQ(terminal.out, piped.out);
    // The last state of the line: all five activity files done, one refused.
    EXPECT_NE(terminal.err.find("\r\033[K5/5 files, 1 refused\r\n" + count.substr(0, count.size() - 1) + "\r\n"),
              std::string::npos)
        << terminal.err;
    EXPECT_NE(terminal.err.find("bad.tcx: Line 1: missing <?xml ... >"), std::string::npos);
}

} // namespace
} // namespace drovik
