/*
 * Checks what the TCX reader makes of laps, totals, names, sports, trackpoint channels and faults.
 * The texts are put together line by line: trackpoints go into laps, laps into a database, and the
 * joined lines are written to a temporary file and read back. Because the lines are counted, the
 * tests can state the line number a fault message must carry. Some tests look at the loaded file,
 * others at the parse list, which they read once for each reading way so that the quick, long and
 * chunked readings are held to the same result. The channel tests share tables of cases, used both
 * one at a time and as a run within one lap.
 */
#include "readers/tcx_reader.h"

#include "model/planar_position.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace drovik {
namespace {

using test::Lines;
using Messages = std::vector<std::string>;
using LineList = std::vector<std::string>;

// Each call writes into a temporary folder of its own, so reads don't see one another's files. The
// file name is fixed, and tests that check the loaded name expect "activity.tcx".
test::ReadOutcome ReadTcx(std::string_view bytes)
{
    return test::ReadText(ReadTcxFile, "activity.tcx", bytes);
}

// A trackpoint written over several lines, as the usual writers do.
LineList Trackpoint(const std::string& time, const std::string& latitude,
                    const std::string& altitude = "")
{
    // An empty latitude leaves out the whole position, and an empty altitude leaves out its line.
    // The altitude is passed with its tags, so that a test can choose the spelling of the tag. The
    // closing tag has to stay the last line: callers add channel lines by inserting just before it
    // or by taking it off and putting it back.
    LineList lines = {"<Trackpoint>", "  <Time>" + time + "</Time>"};
    if (!latitude.empty()) {
        lines.push_back("  <Position>");
        lines.push_back("    <LatitudeDegrees>" + latitude + "</LatitudeDegrees>");
        lines.push_back("    <LongitudeDegrees>-0.1</LongitudeDegrees>");
        lines.push_back("  </Position>");
    }
    if (!altitude.empty()) {
        lines.push_back("  " + altitude);
    }
    lines.push_back("</Trackpoint>");
    return lines;
}

// A lap starting at `start` with the given total lines and trackpoints.
LineList Lap(const std::string& start, const LineList& totals,
             const std::vector<LineList>& trackpoints)
{
    // An empty start gives a lap tag without a StartTime, which the tests of incomplete laps need.
    LineList lines = {start.empty() ? "<Lap Intensity=\"Active\">"
                                    : "<Lap StartTime=\"" + start + "\">"};
    lines.insert(lines.end(), totals.begin(), totals.end());
    lines.push_back("<Track>");
    for (const LineList& trackpoint : trackpoints) {
        lines.insert(lines.end(), trackpoint.begin(), trackpoint.end());
    }
    lines.push_back("</Track>");
    lines.push_back("</Lap>");
    return lines;
}

std::string Database(const std::vector<LineList>& laps, const std::string& id = "<Id>Run</Id>")
{
    LineList lines = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<TrainingCenterDatabase",
        "  xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">",
        "<Activities>",
        "<Activity Sport=\"Running\">",
        id,
    };
    for (const LineList& lap : laps) {
        lines.insert(lines.end(), lap.begin(), lap.end());
    }
    // The creator has a <Name> of its own, after the laps. It must not replace the activity's
    // name, which comes from the <Id>.
    lines.insert(lines.end(), {"<Creator><Name>Watch</Name><UnitId>7</UnitId></Creator>",
                               "</Activity>", "</Activities>", "</TrainingCenterDatabase>"});
    return Lines(lines);
}

// An empty value leaves its line out altogether, so a lap can lack one total and have the other.
// The values are text, so that a test controls exactly what the file says.
LineList Totals(const std::string& seconds, const std::string& metres)
{
    LineList lines;
    if (!seconds.empty()) {
        lines.push_back("<TotalTimeSeconds>" + seconds + "</TotalTimeSeconds>");
    }
    if (!metres.empty()) {
        lines.push_back("<DistanceMeters>" + metres + "</DistanceMeters>");
    }
    return lines;
}

TEST(ReadTcxFile, LoadsLapsWithTheirOwnTotals)
{
    // Times of day are shown in the user's zone: in UTC, as the file writes them.
    const test::ZoneSetting zone("UTC");
    // Two laps of different length, one trackpoint without a position, and both spellings of the
    // altitude tag.
    const std::string text = Database({
        Lap("2012-04-03T10:00:00Z", Totals("600", "2000"),
            {
                Trackpoint("2012-04-03T10:00:00Z", "51.5", "<AltitudeMeters>12.5</AltitudeMeters>"),
                Trackpoint("2012-04-03T10:00:30Z", ""),   // no position: skipped
                Trackpoint("2012-04-03T10:01:00Z", "51.501"),
            }),
        Lap("2012-04-03T10:10:00Z", Totals("300.5", "900"),
            {
                Trackpoint("2012-04-03T10:10:00Z", "51.51", "<AltitudeMetres>3</AltitudeMetres>"),
                Trackpoint("2012-04-03T10:10:20Z", "51.511"),
            }),
    });
    // The expected totals are those written in the laps, not sums over the points: the first lap's
    // points span 60 seconds while its total says 600.
    const test::ReadOutcome outcome = ReadTcx(text);
    ASSERT_TRUE(outcome.loaded);
    EXPECT_TRUE(outcome.messages.empty());
    const LoadedFile& file = outcome.file;
    EXPECT_EQ(file.name, "activity.tcx");
    EXPECT_EQ(file.kind, TcxLaps);
    ASSERT_EQ(file.activityCount(), 1);
    const Activity& activity = file.activities[0];
    EXPECT_EQ(activity.name, "Run");
    ASSERT_EQ(activity.segmentCount(), 2);
    // Five trackpoints are written and the one without a position is dropped, which leaves two for
    // each lap.
    ASSERT_EQ(activity.pointCount(), 4);

    const Segment& first = activity.segments[0];
    EXPECT_EQ(first.pointCount, 2);
    EXPECT_EQ(first.duration, 600);
    EXPECT_EQ(first.distance, 2000);
    // The start is the lap's StartTime, 10:00:00; the second lap's gives minute 10.
    EXPECT_EQ(first.start.minute, 0);
    // A lap finishes at the last point read.
    EXPECT_EQ(first.finish.minute, 1);
    const Segment& second = activity.segments[1];
    EXPECT_EQ(second.duration, 300.5);
    EXPECT_EQ(second.distance, 900);
    EXPECT_EQ(second.start.minute, 10);
    EXPECT_EQ(second.finish.second, 20);

    // Points of all the laps stand in one list, so index 0 and 1 belong to the first lap and index
    // 2 and 3 to the second.
    const TrackPoint& point = activity.points[0];
    EXPECT_EQ(point.latitude, 51.5);
    EXPECT_EQ(point.longitude, -0.1);
    EXPECT_EQ(point.elevation, 12.5);
    // The planar y is compared exactly with the function's result, so the reader has to work it
    // out from the same latitude in the same way.
    EXPECT_EQ(point.y, MeridianArc(51.5));
    // A point without an altitude gets 0 here; whether it really had one is kept with the
    // channels.
    EXPECT_EQ(activity.points[1].elevation, 0);
    // "AltitudeMetres" is accepted as well as "AltitudeMeters".
    EXPECT_EQ(activity.points[2].elevation, 3);
    // Time values count in seconds: 10:01:00 less 10:00:00 is 60. The skipped trackpoint at
    // 10:00:30 leaves no trace between them.
    EXPECT_EQ(activity.points[1].timeValue - point.timeValue, 60);
}

// A lap counts as complete when it has a start time, a total time and a distance. One lap that
// lacks any of these turns the whole file over to totals from its points, also for laps that were
// complete.
TEST(ReadTcxFile, UsesPointTotalsWhenAnyLapLacksItsOwn)
{
    // The points are the same in each case, so only the lap's own lines can change the outcome.
    const std::vector<LineList> points = {Trackpoint("2012-04-03T10:00:00Z", "51.5"),
                                          Trackpoint("2012-04-03T10:00:10Z", "51.6")};
    struct Case {
        const char* label;
        std::string text;
        SourceKind kind;
    };
    const Case cases[] = {
        {"every lap complete",
         Database({Lap("2012-04-03T10:00:00Z", Totals("600", "100"), points),
                   Lap("2012-04-03T11:00:00Z", Totals("600", "100"), points)}),
         TcxLaps},
        {"a lap without its distance",
         Database({Lap("2012-04-03T10:00:00Z", Totals("600", "100"), points),
                   Lap("2012-04-03T11:00:00Z", Totals("600", ""), points)}),
         FromPoints},
        {"a lap without its total time",
         Database({Lap("2012-04-03T10:00:00Z", Totals("", "100"), points)}), FromPoints},
        {"a lap without its start time", Database({Lap("", Totals("600", "100"), points)}),
         FromPoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::ReadOutcome outcome = ReadTcx(c.text);
        ASSERT_TRUE(outcome.loaded);
        EXPECT_EQ(outcome.file.kind, c.kind);
        ASSERT_EQ(outcome.file.activityCount(), 1);
        // In the case without a distance the fault is in the second lap, yet the first lap's 600
        // must not be used either. That is why looking at the first segment is enough.
        const Segment& segment = outcome.file.activities[0].segments[0];
        // The point-derived totals are left for lap metrics to fill.
        EXPECT_EQ(segment.duration, c.kind == TcxLaps ? 600 : 0);
    }
}

TEST(ReadTcxFile, KeepsEveryTrackpointOfALapLongerThanItsTotalTime)
{
    // A lap whose timer paused spans more than its total time; every point
    // written inside it is its own, and its totals stay the lap's.
    const test::ZoneSetting zone("UTC");
    // The last point comes 40 minutes and 1 second after the start, far past the 600 seconds the
    // lap states.
    const std::string text = Database({Lap("2012-04-03T10:00:00Z", Totals("600", "100"),
                                           {
                                               Trackpoint("2012-04-03T10:00:00Z", "51.5"),
                                               Trackpoint("2012-04-03T10:05:00Z", "51.5"),
                                               Trackpoint("2012-04-03T10:10:00Z", "51.5"),
                                               Trackpoint("2012-04-03T10:40:01Z", "51.5"),
                                           })});
    const test::ReadOutcome outcome = ReadTcx(text);
    ASSERT_TRUE(outcome.loaded);
    const Activity& activity = outcome.file.activities[0];
    ASSERT_EQ(activity.pointCount(), 4);
    // 40 times 60 seconds plus 1 is 2401. The point was neither dropped nor moved to the end of
    // the timed part.
    EXPECT_EQ(activity.points[3].timeValue - activity.points[0].timeValue, 2401);
    EXPECT_EQ(activity.segments[0].duration, 600);
    // The shown zone is UTC here, so the local minute is the one written in the file.
    EXPECT_EQ(PointLocalTime(activity.points[3], activity.shownZone).minute, 40);
}

// The name is the text between the tags just as it stands: blanks are kept and entities such as
// "&amp;" stay undecoded.
TEST(ReadTcxFile, NamesActivitiesByTheirId)
{
    const std::vector<LineList> laps = {Lap("2012-04-03T10:00:00Z", Totals("600", "100"),
                                            {Trackpoint("2012-04-03T10:00:00Z", "51.5"),
                                             Trackpoint("2012-04-03T10:00:10Z", "51.6")})};
    struct Case {
        const char* idLine;
        const char* name;
    };
    // The tags match in any letter case, even when the opening and closing ones differ. When the
    // closing tag comes before the opening one on the line there is no text between them, and the
    // name is empty rather than "x"; the activity is still loaded.
    const Case cases[] = {
        {"<Id>2012-04-03T10:00:00Z</Id>", "2012-04-03T10:00:00Z"},
        {"<id> Evening &amp; run </ID>", " Evening &amp; run "},
        {"</Id>x<Id>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idLine);
        const test::ReadOutcome outcome = ReadTcx(Database(laps, c.idLine));
        ASSERT_TRUE(outcome.loaded);
        ASSERT_EQ(outcome.file.activityCount(), 1);
        EXPECT_EQ(outcome.file.activities[0].name, c.name);
    }
}

// A trackpoint outside an activity is passed over without a fault, so a file holding just a course
// loads with no activities. With no lap to lack a total, the kind stays the one for lap totals.
TEST(ReadTcxFile, LoadsACourseWithNoActivities)
{
    const test::ReadOutcome outcome = ReadTcx(Lines({
        "<?xml version=\"1.0\"?>",
        "<TrainingCenterDatabase xmlns=\"x\">",
        "<Courses><Course><Name>Loop</Name>",
        "<Trackpoint><Time>2012-04-03T10:00:00Z</Time></Trackpoint>",
        "</Course></Courses>",
        "</TrainingCenterDatabase>",
    }));
    EXPECT_TRUE(outcome.loaded);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_EQ(outcome.file.activityCount(), 0);
    EXPECT_EQ(outcome.file.kind, TcxLaps);
}

// Each text holds one fault, or a few whose order matters, and gives the exact messages expected.
// Tags that open and close are checked for four kinds of mistake: opened twice, closed when not
// open, left open when the enclosing one closes, and a value that can't be read.
TEST(ReadTcxFile, StopsAtTheFirstFaultWithItsLineNumber)
{
    // Lines 1 to 6: inside a lap of an activity of the database.
    const LineList head = {
        "<?xml version=\"1.0\"?>",
        "<TrainingCenterDatabase xmlns=\"x\">",
        "<Activities>",
        "<Activity Sport=\"Running\">",
        "<Id>A</Id>",
        "<Lap StartTime=\"2012-04-03T10:00:00Z\">",
    };
    const auto after = [&head](LineList more) {
        LineList lines = head;
        lines.insert(lines.end(), more.begin(), more.end());
        return Lines(lines);
    };
    // This message starts with "Line" and the number of the last line, as it is found at the end
    // of the file; faults met on the way start with "ERROR:- item".
    const std::string missingDatabase = "missing <TrainingCenterDatabase ... >";
    // Only 255 characters of a line are examined: this closing tag lies beyond.
    const std::string longLatitude =
        "<LatitudeDegrees>1" + std::string(240, ' ') + "</LatitudeDegrees>";
    // The opening tag takes 17 characters, the digit 1 and the blanks 240, so the closing tag
    // starts after 258 characters. With 255 examined it can't be seen, and the value counts as
    // malformed; the quoted text ends at the same cut.
    struct Case {
        const char* label;
        std::string text;
        Messages messages;
    };
    // Within one line the total time is taken before the distance, whatever their order in the
    // text. So a total time that can't be read stops the reading before the repeated distance
    // ahead of it is noticed, while a total time that is merely repeated is reported and the
    // distance is still looked at, which gives two messages. A root without a declaration before
    // it makes a later declaration a duplicate. An <Id> line with its tags reversed still counts
    // as the activity's id, so the next one is refused.
    const Case cases[] = {
        {"declaration after the root",
         Lines({"<TrainingCenterDatabase xmlns=\"x\">", "<?xml version=\"1.0\"?>"}),
         {"ERROR:- item 2 - Duplicate <?xml ... ?>"}},
        {"neither declaration nor root", Lines({"<Activities>"}),
         {"Line 1: missing <?xml ... >"}},
        {"declaration twice", Lines({"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>"}),
         {"ERROR:- item 2 - Duplicate <?xml ... ?>"}},
        {"database not closed",
         Lines({"<?xml version=\"1.0\"?>", "<TrainingCenterDatabase xmlns=\"x\">"}),
         {"Line 2: " + missingDatabase}},
        {"database twice",
         Lines({"<?xml version=\"1.0\"?>", "<TrainingCenterDatabase xmlns=\"x\">",
                "<TrainingCenterDatabase xmlns=\"x\">"}),
         {"ERROR:- item 3 - Duplicate <TrainingCenterDatabase ...>"}},
        {"closing database outside one",
         Lines({"<?xml version=\"1.0\"?>", "</TrainingCenterDatabase>"}),
         {"ERROR:- item 2 - Unbalanced </TrainingCenterDatabase>"}},
        {"database closed inside an activity",
         Lines({"<?xml version=\"1.0\"?>", "<TrainingCenterDatabase xmlns=\"x\">",
                "<Activity Sport=\"Running\">", "</TrainingCenterDatabase>"}),
         {"ERROR:- item 4 - Hanging <Activity ... >"}},
        {"activity twice",
         Lines({"<?xml version=\"1.0\"?>", "<TrainingCenterDatabase xmlns=\"x\">",
                "<Activity Sport=\"Running\">", "<Activity Sport=\"Running\">"}),
         {"ERROR:- item 4 - Duplicate <Activity ... >"}},
        {"closing activity outside one",
         Lines({"<?xml version=\"1.0\"?>", "<TrainingCenterDatabase xmlns=\"x\">",
                "</Activity>"}),
         {"ERROR:- item 3 - Unbalanced </Activity>"}},
        {"id twice", after({"</Lap>", "<Id>B</Id>"}),
         {"ERROR:- item 8 - Duplicate <id>"}},
        {"id closed before it opens, then an id",
         Lines({"<?xml version=\"1.0\"?>", "<TrainingCenterDatabase xmlns=\"x\">",
                "<Activity Sport=\"Running\">", "</Id>x<Id>", "<Id>B</Id>"}),
         {"ERROR:- item 5 - Duplicate <id>"}},
        {"activity closed inside a lap", after({"</Activity>"}),
         {"ERROR:- item 7 - Hanging <Lap ... >"}},
        {"lap twice", after({"<Lap StartTime=\"2012-04-03T10:00:00Z\">"}),
         {"ERROR:- item 7 - Duplicate <Lap ... >"}},
        {"closing lap outside one", after({"</Lap>", "</Lap>"}),
         {"ERROR:- item 8 - Unbalanced </Lap>"}},
        {"lap closed inside a trackpoint", after({"<Trackpoint>", "</Lap>"}),
         {"ERROR:- item 8 - Hanging <Trackpoint>"}},
        {"total time above its bound", after({"<TotalTimeSeconds>1000001</TotalTimeSeconds>"}),
         {"ERROR:- item 7 - Malformed entry:<TotalTimeSeconds>1000001</TotalTimeSeconds>"}},
        {"negative distance", after({"<DistanceMeters>-1</DistanceMeters>"}),
         {"ERROR:- item 7 - Malformed entry:<DistanceMeters>-1</DistanceMeters>"}},
        {"total time twice",
         after({"<TotalTimeSeconds>600</TotalTimeSeconds>",
                "<TotalTimeSeconds>700</TotalTimeSeconds>", "</Lap>"}),
         {"ERROR:- item 8 - Duplicate <TotalTimeSeconds>"}},
        // A repeated total is reported and the rest of its line is still read.
        {"a bad total time stops before a repeated distance is seen",
         after({"<DistanceMeters>5</DistanceMeters>",
                "<DistanceMeters>6</DistanceMeters><TotalTimeSeconds>x</TotalTimeSeconds>"}),
         {"ERROR:- item 8 - Malformed entry:<DistanceMeters>6</DistanceMeters>"
          "<TotalTimeSeconds>x</TotalTimeSeconds>"}},
        {"total time twice, then a distance twice on the same line",
         after({"<TotalTimeSeconds>1</TotalTimeSeconds><DistanceMeters>5</DistanceMeters>",
                "<TotalTimeSeconds>2</TotalTimeSeconds><DistanceMeters>6</DistanceMeters>"}),
         {"ERROR:- item 8 - Duplicate <TotalTimeSeconds>",
          "ERROR:- item 8 - Duplicate segment <DistanceMetres>"}},
        {"trackpoint twice", after({"<Trackpoint>", "<Trackpoint>"}),
         {"ERROR:- item 8 - Duplicate <Trackpoint>"}},
        {"closing trackpoint outside one", after({"</Trackpoint>"}),
         {"ERROR:- item 7 - Unbalanced </Trackpoint>"}},
        {"latitude above its bound",
         after({"<Trackpoint>", "<LatitudeDegrees>90.5</LatitudeDegrees>"}),
         {"ERROR:- item 8 - Malformed entry:<LatitudeDegrees>90.5</LatitudeDegrees>"}},
        {"longitude below its bound",
         after({"<Trackpoint>", "<LongitudeDegrees>-181</LongitudeDegrees>"}),
         {"ERROR:- item 8 - Malformed entry:<LongitudeDegrees>-181</LongitudeDegrees>"}},
        {"latitude twice",
         after({"<Trackpoint>", "<LatitudeDegrees>1</LatitudeDegrees>",
                "<LatitudeDegrees>2</LatitudeDegrees>"}),
         {"ERROR:- item 9 - Duplicate <LatitudeDegrees>..</LatitudeDegrees> entry"}},
        {"longitude twice",
         after({"<Trackpoint>", "<LongitudeDegrees>1</LongitudeDegrees>",
                "<LongitudeDegrees>2</LongitudeDegrees>"}),
         {"ERROR:- item 9 - Duplicate <LongitudeDegrees>..</LongitudeDegrees> entry"}},
        {"altitude twice",
         after({"<Trackpoint>", "<AltitudeMeters>1</AltitudeMeters>",
                "<AltitudeMeters>2</AltitudeMeters>"}),
         {"ERROR:- item 9 - Duplicate <ele>..</ele> entry"}},
        {"altitude not a number", after({"<Trackpoint>", "<AltitudeMeters>high</AltitudeMeters>"}),
         {"ERROR:- item 8 - Malformed entry:<AltitudeMeters>high</AltitudeMeters>"}},
        {"time twice",
         after({"<Trackpoint>", "<Time>2012-04-03T10:00:00Z</Time>",
                "<Time>2012-04-03T10:00:01Z</Time>"}),
         {"ERROR:- item 9 - Duplicate <time>..</time> entry"}},
        {"impossible time", after({"<Trackpoint>", "<Time>2012-04-03T25:00:00Z</Time>"}),
         {"ERROR:- item 8 - Malformed entry:<Time>2012-04-03T25:00:00Z</Time>"}},
        {"closing tag beyond the cut", after({"<Trackpoint>", longLatitude}),
         {"ERROR:- item 8 - Malformed entry:" + longLatitude.substr(0, 255)}},
        // Values are quoted from the column of their trackpoint's tag.
        {"quoted from the trackpoint column",
         after({"ab<Trackpoint>", "<LatitudeDegrees>91</LatitudeDegrees>"}),
         {"ERROR:- item 8 - Malformed entry:atitudeDegrees>91</LatitudeDegrees>"}},
        {"quoted column beyond the line",
         after({"0123456789abcdefghij<Trackpoint>", "<Time>x</Time>"}),
         {"ERROR:- item 8 - Malformed entry:<Time>x</Time>"}},
    };
    // The last two cases depend on a column. In "ab<Trackpoint>" the tag stands at column 2, so
    // the quote of the next line loses its first two characters, "<L", and starts with
    // "atitudeDegrees". With twenty characters before the tag the column lies past the 14
    // characters of "<Time>x</Time>", and the whole line is quoted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::ReadOutcome outcome = ReadTcx(c.text);
        EXPECT_FALSE(outcome.loaded);
        // The whole list is compared, so a further message after the fault fails the case just as
        // a wrong one does.
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

// A fault inside the database is the one message: the file goes on to its
// "</TrainingCenterDatabase>", so saying it is missing would be false.
TEST(ReadTcxFile, ShowsOnlyTheFaultAfterAStop)
{
    // Unlike the short texts of the test before, these are full databases with their closing tags.
    const std::string start = "2012-04-03T10:00:00Z";
    const LineList point = Trackpoint("2012-04-03T10:00:05Z", "51.5");
    struct Case {
        const char* label;
        std::string text;
        Messages messages;
    };
    const Case cases[] = {
        {"a stop", Database({Lap(start, Totals("600", "100"), {{"<Trackpoint>", "<Trackpoint>"}})}),
         {"ERROR:- item 12 - Duplicate <Trackpoint>"}},
        {"a malformed entry", Database({Lap(start, Totals("600", "100"),
                                            {Trackpoint("2012-04-03T10:00:05Z", "91"), point})}),
         {"ERROR:- item 14 - Malformed entry:<LatitudeDegrees>91</LatitudeDegrees>"}},
        {"a report that reads on to the end of its line",
         Database({Lap(start,
                       {"<TotalTimeSeconds>600</TotalTimeSeconds>",
                        "<TotalTimeSeconds>700</TotalTimeSeconds>"},
                       {point})}),
         {"ERROR:- item 9 - Duplicate <TotalTimeSeconds>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::ReadOutcome outcome = ReadTcx(c.text);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

// The channels of one trackpoint, written as in the file.
struct TcxChannelCase {
    const char* label;
    // Several lines are separated by line breaks, without one at the end.
    std::string inside;   // the trackpoint's lines after its position
    // Left at its defaults this means no channel at all, but an elevation.
    test::ExpectedChannels expected;
    // This only decides what is written; a case without an altitude also has to set the elevation
    // it expects to false.
    bool altitude = true; // whether the point has an <AltitudeMeters>
};

// Each case is used alone between two plain points and again in one lap with all the others, so a
// case must not depend on what stands before it. The expected values come in the order heart rate,
// cadence, power, elevation.
std::vector<TcxChannelCase> TcxChannelCases()
{
    using test::none;
    // This leaves both elements open, so that a case can add its own line before the end. The
    // speed in it is a value that must not be taken for a channel.
    const std::string tpx = "<Extensions>\n<ns3:TPX>\n<ns3:Speed>3.1</ns3:Speed>\n";
    const std::string tpxEnd = "</ns3:TPX>\n</Extensions>";
    // Values outside the ranges, not numbers, or not finite give no channel and no message, and
    // the point stays. The accepted ends shown are 255 for the heart rate, 0 for the cadence and
    // 4000 for the power. A value has to follow its tag on the same line. A run cadence counts
    // only where the cadence gives no value, whichever of the two comes first, so a cadence of 300
    // leaves room for a run cadence of 81.
    return {
        {"all three, as watches write them",
         "<HeartRateBpm>\n<Value>141</Value>\n</HeartRateBpm>\n<Cadence>85</Cadence>\n" + tpx
             + "<ns3:Watts>212</ns3:Watts>\n" + tpxEnd,
         {141, 85, 212}},
        {"on one line, with attributes",
         "<HeartRateBpm xsi:type=\"HeartRateInBeatsPerMinute_t\"><Value>150</Value></HeartRateBpm>"
         "<Extensions><TPX xmlns=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\">"
         "<Watts>300</Watts></TPX></Extensions>",
         {150, none, 300}},
        {"letter case ignored",
         "<heartratebpm>\n<VALUE>99.5</VALUE>\n</HEARTRATEBPM>\n<cadence>60</cadence>",
         {99.5, 60, none}},
        {"the ends of the ranges",
         "<HeartRateBpm><Value>255</Value></HeartRateBpm>\n<Cadence>0</Cadence>\n" + tpx
             + "<ns3:Watts>4000</ns3:Watts>\n" + tpxEnd,
         {255, 0, 4000}},
        {"none", "", {}},
        {"only other extensions", tpx + "<ns3:Depth>80</ns3:Depth>\n" + tpxEnd, {}},
        {"a run cadence where no cadence is written", tpx + "<ns3:RunCadence>80</ns3:RunCadence>\n" + tpxEnd,
         {none, 80, none}},
        {"a cadence before a run cadence",
         "<Cadence>85</Cadence>\n" + tpx + "<ns3:RunCadence>80</ns3:RunCadence>\n" + tpxEnd, {none, 85, none}},
        {"a cadence after a run cadence",
         tpx + "<ns3:RunCadence>80</ns3:RunCadence>\n" + tpxEnd + "\n<Cadence>86</Cadence>", {none, 86, none}},
        {"a run cadence where the cadence is out of range",
         "<Cadence>300</Cadence>\n" + tpx + "<RunCadence>81</RunCadence>\n" + tpxEnd, {none, 81, none}},
        {"no altitude", "<HeartRateBpm>\n<Value>120</Value>\n</HeartRateBpm>",
         {120, none, none, false}, false},
        {"not numbers",
         "<HeartRateBpm><Value>fast</Value></HeartRateBpm>\n<Cadence></Cadence>\n" + tpx
             + "<ns3:Watts>nan</ns3:Watts>\n" + tpxEnd,
         {}},
        {"negative",
         "<HeartRateBpm><Value>-1</Value></HeartRateBpm>\n<Cadence>-0.5</Cadence>\n" + tpx
             + "<ns3:Watts>-10</ns3:Watts>\n" + tpxEnd,
         {}},
        {"above the ranges",
         "<HeartRateBpm><Value>256</Value></HeartRateBpm>\n<Cadence>300</Cadence>\n" + tpx
             + "<ns3:Watts>4000.5</ns3:Watts>\n" + tpxEnd,
         {}},
        {"infinite", "<Cadence>inf</Cadence>\n<Extensions><Watts>1e999</Watts></Extensions>", {}},
        {"one invalid among valid ones",
         "<HeartRateBpm><Value>300</Value></HeartRateBpm>\n<Cadence>80</Cadence>", {none, 80, none}},
        {"value after a line break", "<HeartRateBpm><Value>\n141</Value></HeartRateBpm>\n"
                                     "<Cadence>\n80\n</Cadence>",
         {}},
        {"self-closing", "<Cadence/>80\n<HeartRateBpm/><Value>99</Value>", {}},
        // A heart rate left open ends with its trackpoint: the next point's
        // <Value> is no heart rate.
        {"heart rate left open", "<HeartRateBpm>", {}},
        {"a value outside a heart rate", "<Value>99</Value>", {}},
        {"after the heart rate closed", "<HeartRateBpm></HeartRateBpm>\n<Value>99</Value>", {}},
    };
}

// Builds the lines of one trackpoint from a case, with a time that grows by a second for each
// index.
LineList TcxChannelPoint(const TcxChannelCase& c, int index)
{
    char time[64];
    // Index 75 gives 10:01:15. The remainders keep both fields in two digits; after an hour's
    // worth of points the times would start again.
    std::snprintf(time, sizeof time, "2012-04-03T10:%02d:%02dZ", index / 60 % 60, index % 60);
    LineList lines = Trackpoint(time, "51.5", c.altitude ? "<AltitudeMeters>10</AltitudeMeters>" : "");
    // Takes off the closing tag, so that the case's lines land inside the trackpoint; it is put
    // back at the end.
    lines.pop_back();
    std::size_t from = 0;
    while (from < c.inside.size()) {
        // At the last line no break is found, and the minimum turns that into the end of the text.
        const std::size_t end = std::min(c.inside.find('\n', from), c.inside.size());
        lines.push_back(c.inside.substr(from, end - from));
        // Steps over the line break. After the last line this goes one past the size, which ends
        // the loop; an empty text never enters it.
        from = end + 1;
    }
    lines.push_back("</Trackpoint>");
    return lines;
}

// A lap whose own heart rate, cadence and power are no trackpoint's.
std::string TcxWithPoints(const std::vector<LineList>& points)
{
    // The lap's figures stand before its track, and 131, 171, 80 and 200 differ from the values
    // the cases expect. If one of them slipped into a trackpoint, a comparison would fail. The
    // maximum has its <Value> on a line of its own, where it looks just like a trackpoint's.
    LineList totals = Totals("100000", "1000");
    totals.insert(totals.end(), {"<AverageHeartRateBpm><Value>131</Value></AverageHeartRateBpm>",
                                 "<MaximumHeartRateBpm>", "<Value>171</Value>",
                                 "</MaximumHeartRateBpm>", "<Cadence>80</Cadence>",
                                 "<Extensions><LX><AvgWatts>200</AvgWatts></LX></Extensions>"});
    return Database({Lap("2012-04-03T10:00:00Z", totals, points)});
}

// An altitude that is not a number or lies outside -500 to 9000 metres is dropped alone. The
// point, its position and its other channels stay, and no elevation is recorded.
TEST(ReadTcxFile, KeepsATrackpointWithAnAltitudeItCannotHaveWithoutOne)
{
    struct Case {
        const char* text;
        bool kept;
    };
    // -500 and 9000 are the last values kept, -501 and 9001 lie just beyond them. 1e308 is finite,
    // so it is the range that refuses it.
    const Case cases[] = {{"1e308", false}, {"nan", false}, {"-501", false}, {"9001", false},
                          {"-500", true},   {"9000", true}, {"120.5", true}};
    for (const Case& c : cases) {
        LineList point = Trackpoint("2012-04-03T10:00:00Z", "51.5",
                                    "<AltitudeMeters>" + std::string(c.text) + "</AltitudeMeters>");
        // Goes before the closing tag, after the altitude, to show that the reading carries on
        // past the dropped value.
        point.insert(point.end() - 1, "<HeartRateBpm><Value>140</Value></HeartRateBpm>");
        const std::string text = TcxWithPoints({point, Trackpoint("2012-04-03T10:00:05Z", "51.6")});
        for (const test::ReadingWay& way : test::ReadingWays()) {
            SCOPED_TRACE(testing::Message() << c.text << ", " << way.label);
            const test::ParseOutcome outcome =
                test::ReadParseText(ReadTcxParseList, "activity.tcx", text, way.options);
            ASSERT_TRUE(outcome.accepted);
            const ParseSegment& segment = outcome.list.activities[0].segments[0];
            ASSERT_EQ(segment.pointCount(), 2);
            // Only the heart rate and the elevation are named; the other expected channels stay at
            // none.
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 0,
                                              {.heartRate = 140, .elevation = c.kept}), "");
            // A dropped altitude leaves 0 in the point, the same as sea level would, so the flag
            // checked above is what tells them apart.
            EXPECT_EQ(segment.points[0].elevation, c.kept ? std::strtod(c.text, nullptr) : 0.0);
        }
    }
}

// Each case stands between two plain points. These must come out without channels, which shows
// that a value neither reaches back to the point before nor carries over to the one after.
TEST(ReadTcxFile, ReadsTheChannelsOfEachTrackpoint)
{
    // No lines after the position but an altitude, so the expected channels at their defaults fit
    // it.
    const TcxChannelCase plain = {"plain", "", {}};
    for (const TcxChannelCase& c : TcxChannelCases()) {
        const std::string text = TcxWithPoints(
            {TcxChannelPoint(plain, 0), TcxChannelPoint(c, 1), TcxChannelPoint(plain, 2)});
        for (const test::ReadingWay& way : test::ReadingWays()) {
            SCOPED_TRACE(testing::Message() << c.label << ", " << way.label);
            const test::ParseOutcome outcome =
                test::ReadParseText(ReadTcxParseList, "activity.tcx", text, way.options);
            ASSERT_TRUE(outcome.accepted);
            // Values that are out of range or can't be read must pass without a message, unlike a
            // bad position or time.
            EXPECT_TRUE(outcome.messages.empty());
            ASSERT_EQ(outcome.list.count(), 1);
            ASSERT_EQ(outcome.list.activities[0].segmentCount(), 1);
            const ParseSegment& segment = outcome.list.activities[0].segments[0];
            ASSERT_EQ(segment.pointCount(), 3);
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 0, {}), "");
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 1, c.expected), "");
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 2, {}), "");
        }
    }
}

// The same cases follow each other directly here, so what one leaves behind meets the next. The
// heart rate left open is followed by a point with a bare <Value>99</Value>, which would become a
// heart rate if the open tag outlived its trackpoint.
TEST(ReadTcxFile, ReadsTrackpointsWithAndWithoutChannelsInOneLap)
{
    const std::vector<TcxChannelCase> cases = TcxChannelCases();
    std::vector<LineList> points;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index sets the time, so the points stay in order.
        points.push_back(TcxChannelPoint(cases[i], static_cast<int>(i)));
    }
    const std::string text = TcxWithPoints(points);
    for (const test::ReadingWay& way : test::ReadingWays()) {
        SCOPED_TRACE(way.label);
        const test::ParseOutcome outcome =
            test::ReadParseText(ReadTcxParseList, "activity.tcx", text, way.options);
        ASSERT_TRUE(outcome.accepted);
        const ParseSegment& segment = outcome.list.activities[0].segments[0];
        // No point may be lost over its channels; the indexes below also rely on the counts being
        // equal.
        ASSERT_EQ(segment.points.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].label);
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, i, cases[i].expected), "");
        }
    }
    // Reads the same text as a loaded file, to see that the channels also keep to their points on
    // the way from the parse list to the activity.
    const test::ReadOutcome loaded = ReadTcx(text);
    ASSERT_TRUE(loaded.loaded);
    const Activity& activity = loaded.file.activities[0];
    ASSERT_EQ(activity.points.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        // With a single lap the point's index in the activity is the index of its case.
        EXPECT_EQ(test::ChannelDifference(activity.channels, i, cases[i].expected), "");
        // The points carry an altitude of 10 unless the case leaves it out, which gives 0.
        EXPECT_EQ(activity.points[i].elevation, cases[i].altitude ? 10 : 0);
    }
}

// Devices write the channel lines of every trackpoint alike but for the
// values: a run of such trackpoints, with values of other lengths, out of
// range or not whole, broken by trackpoints laid out otherwise, reads as
// each trackpoint alone.
std::vector<TcxChannelCase> AlikeTcxPoints()
{
    using test::none;
    // Only the three values change between calls; tags, line breaks and leading blanks stay the
    // same, so points built here have matching channel lines.
    const auto alike = [](const std::string& hr, const std::string& cad, const std::string& watts) {
        return "            <HeartRateBpm>\n              <Value>" + hr
            + "</Value>\n            </HeartRateBpm>\n            <Cadence>" + cad
            + "</Cadence>\n            <Extensions>\n              <ns3:TPX>\n"
              "                <ns3:Watts>"
            + watts + "</ns3:Watts>\n              </ns3:TPX>\n            </Extensions>";
    };
    // A cadence and a run cadence: the run cadence only where the cadence
    // gives no value, also where their lines are taken again.
    const auto withRunCadence = [](const std::string& cad, const std::string& run) {
        // A second layout, with a run cadence in place of the power and no heart rate, so the run
        // also moves from one set of matching lines to another.
        return "            <Cadence>" + cad
            + "</Cadence>\n            <Extensions>\n              <ns3:TPX>\n"
              "                <ns3:RunCadence>"
            + run + "</ns3:RunCadence>\n              </ns3:TPX>\n            </Extensions>";
    };
    // The order matters: a case is read with the lines before it as its pattern. Points laid out
    // otherwise stand between matching ones, and those after them must read correctly again.
    // Leading zeros change nothing, with nine digits or ten: "000000141" and "0000000141" both
    // give 141. An out of range or empty value must give none and not the value of the point
    // before. The run cadence must appear for a cadence of 300 and disappear again when the
    // cadence returns to 92.
    return {
        {"first", alike("141", "85", "212"), {141, 85, 212}},
        {"alike", alike("142", "86", "213"), {142, 86, 213}},
        {"values of other lengths", alike("9", "100", "1000"), {9, 100, 1000}},
        {"out of range", alike("256", "0", "4001"), {none, 0, none}},
        {"nine digits", alike("000000141", "000000000", "000004000"), {141, 0, 4000}},
        {"ten digits", alike("0000000141", "85", "212"), {141, 85, 212}},
        {"not whole", alike("141.5", "85", "212"), {141.5, 85, 212}},
        {"empty", alike("", "85", "212"), {none, 85, 212}},
        {"a blank before a value", alike(" 141", "85", "212"), {141, 85, 212}},
        {"not a number", alike("x141", "85", "212"), {none, 85, 212}},
        {"alike again", alike("150", "90", "260"), {150, 90, 260}},
        {"no heart rate",
         "            <Cadence>91</Cadence>\n            <Extensions>\n              <ns3:TPX>\n"
         "                <ns3:Watts>261</ns3:Watts>\n              </ns3:TPX>\n            </Extensions>",
         {none, 91, 261}},
        {"alike after it", alike("151", "92", "262"), {151, 92, 262}},
        {"another extension",
         "            <HeartRateBpm>\n              <Value>152</Value>\n            </HeartRateBpm>\n"
         "            <Extensions>\n              <ns3:TPX>\n                <ns3:Speed>3.1</ns3:Speed>\n"
         "              </ns3:TPX>\n            </Extensions>",
         {152, none, none}},
        {"heart rate left open", "            <HeartRateBpm>\n              <Value>153</Value>",
         {153, none, none}},
        {"alike once more", alike("154", "93", "263"), {154, 93, 263}},
        {"and again", alike("155", "94", "264"), {155, 94, 264}},
        {"with a run cadence", withRunCadence("90", "80"), {none, 90, none}},
        {"with a run cadence again", withRunCadence("91", "81"), {none, 91, none}},
        {"the cadence out of range", withRunCadence("300", "82"), {none, 82, none}},
        {"the cadence back", withRunCadence("92", "83"), {none, 92, none}},
    };
}

// Reads the run in each way and then once more with a fault at its end, so that both the values
// and the line count have to survive a quick reading.
TEST(ReadTcxFile, ReadsARunOfTrackpointsWhoseChannelLinesAreAlike)
{
    const std::vector<TcxChannelCase> cases = AlikeTcxPoints();
    std::vector<LineList> points;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        points.push_back(TcxChannelPoint(cases[i], static_cast<int>(i)));
    }
    std::vector<LineList> faultyPoints = points;
    // A latitude of 91 is beyond the bound and stops the reading. It follows all the cases, so a
    // line counted wrongly in any of them shows in the message.
    faultyPoints.push_back(Trackpoint("2012-04-03T11:00:00Z", "91"));
    std::vector<test::ReadingWay> ways = test::ReadingWays();
    // Copies the options of the last way, which already cuts small files into chunks, and then
    // changes just the size. A trackpoint with all three channels takes about 480 bytes, so 700
    // bytes can hold one whole and part of the next, where 64 bytes always cut inside one.
    ways.push_back({"chunks of 700 bytes", ways.back().options});
    ways.back().options.chunkBytes = 700;
    // Filled by the first way, the long reading of the whole file, and then the measure for the
    // others.
    std::vector<std::string> longWay;
    for (const test::ReadingWay& way : ways) {
        SCOPED_TRACE(way.label);
        const test::ParseOutcome outcome =
            test::ReadParseText(ReadTcxParseList, "activity.tcx", TcxWithPoints(points), way.options);
        ASSERT_TRUE(outcome.accepted);
        const ParseSegment& segment = outcome.list.activities[0].segments[0];
        ASSERT_EQ(segment.points.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].label);
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, i, cases[i].expected), "");
        }
        // A fault after them is told at its own line.
        const test::ParseOutcome faulty = test::ReadParseText(
            ReadTcxParseList, "activity.tcx", TcxWithPoints(faultyPoints), way.options);
        EXPECT_FALSE(faulty.accepted);
        // Just one message may come out, also where several threads read chunks of the file.
        ASSERT_EQ(faulty.messages.size(), 1u);
        if (longWay.empty()) {
            // For the first way the comparison below is with itself; it starts to count from the
            // second way on.
            longWay = faulty.messages;
        }
        EXPECT_EQ(faulty.messages, longWay);
    }
}

TEST(ReadTcxFile, KeepsTheChannelsOfEveryTrackpointOfItsLaps)
{
    // The first lap's time ends before its last point, which stays, with
    // its heart rate.
    const auto point = [](const std::string& time, const std::string& heartRate) {
        // The point has no altitude, and the heart rate goes in before the closing tag.
        LineList lines = Trackpoint(time, "51.5");
        lines.insert(lines.end() - 1, "<HeartRateBpm><Value>" + heartRate + "</Value></HeartRateBpm>");
        return lines;
    };
    // The first lap states 60 seconds from 10:00:00, so it would end at 10:01:00, but its third
    // point is at 10:02:00. The second lap starts at that same moment with a point that has no
    // heart rate, so a value given to the wrong lap would show.
    const std::string text = Database({Lap("2012-04-03T10:00:00Z", Totals("60", "100"),
                                           {point("2012-04-03T10:00:00Z", "100"),
                                            point("2012-04-03T10:00:30Z", "110"),
                                            point("2012-04-03T10:02:00Z", "120")}),
                                       Lap("2012-04-03T10:02:00Z", Totals("60", "100"),
                                           {Trackpoint("2012-04-03T10:02:00Z", "51.5"),
                                            point("2012-04-03T10:02:30Z", "130")})});
    for (const test::ReadingWay& way : test::ReadingWays()) {
        SCOPED_TRACE(way.label);
        const test::ParseOutcome outcome =
            test::ReadParseText(ReadTcxParseList, "activity.tcx", text, way.options);
        ASSERT_TRUE(outcome.accepted);
        const ParseActivity& activity = outcome.list.activities[0];
        ASSERT_EQ(activity.segmentCount(), 2);
        ASSERT_EQ(activity.segments[0].pointCount(), 3);
        const PointChannels& channels = activity.channels;
        // The channels of all the laps stand in one row, and each lap notes where its own begin.
        // The first lap has three points, so the second starts at 3.
        ASSERT_EQ(activity.segments[1].channelsFrom, 3u);
        EXPECT_EQ(channels.value(Channel::HeartRate, 0), 100);
        EXPECT_EQ(channels.value(Channel::HeartRate, 1), 110);
        EXPECT_EQ(channels.value(Channel::HeartRate, 2), 120);
        // The second lap's first point has no heart rate and must not take over the 120 before it.
        EXPECT_TRUE(std::isnan(channels.value(Channel::HeartRate, 3)));
        EXPECT_EQ(channels.value(Channel::HeartRate, 4), 130);
        // No altitude is written in this file.
        EXPECT_FALSE(channels.hasElevation(4));
    }
}

TEST(ReadTcxFile, KeepsTheFiguresEachLapCarriesAndTheActivitysSport)
{
    // The trackpoint channels differ from the lap figures, 70 and 99 against 83 and 141, so a
    // mix-up of the two would show.
    const auto point = [](const std::string& time, const std::string& cadence) {
        LineList lines = Trackpoint(time, "51.5");
        lines.insert(lines.end() - 1, "<Cadence>" + cadence + "</Cadence>");
        lines.insert(lines.end() - 1, "<HeartRateBpm><Value>99</Value></HeartRateBpm>");
        return lines;
    };
    // Written out by hand, because Lap() has no place for lines after the track and the average
    // power comes there.
    LineList first = {"<Lap StartTime=\"2012-04-03T10:00:00Z\">", "<TotalTimeSeconds>60</TotalTimeSeconds>",
                      "<DistanceMeters>100</DistanceMeters>", "<AverageHeartRateBpm>", "<Value>141</Value>",
                      "</AverageHeartRateBpm>", "<MaximumHeartRateBpm><Value>162</Value></MaximumHeartRateBpm>",
                      "<Cadence>83</Cadence>", "<Track>"};
    // Two points with cadences of 70 and 71 stand between the lap's first figures and its power.
    for (const LineList& p : {point("2012-04-03T10:00:00Z", "70"), point("2012-04-03T10:01:00Z", "71")}) {
        first.insert(first.end(), p.begin(), p.end());
    }
    first.insert(first.end(), {"</Track>", "<Extensions>", "<ns3:LX>", "<ns3:AvgWatts>215</ns3:AvgWatts>",
                               "</ns3:LX>", "</Extensions>", "</Lap>"});
    // A lap without figures, whose trackpoints' channels are no lap figure;
    // a heart rate of 0 is none.
    LineList second = Lap("2012-04-03T10:02:00Z", Totals("60", "100"),
                          {point("2012-04-03T10:02:00Z", "75"), point("2012-04-03T10:03:00Z", "76")});
    // The first three lines are the lap tag and the two totals, so this places the heart rate
    // after them and before the track.
    second.insert(second.begin() + 3, "<AverageHeartRateBpm><Value>0</Value></AverageHeartRateBpm>");
    const std::string text = Database({first, second});
    for (const test::ReadingWay& way : test::ReadingWays()) {
        SCOPED_TRACE(way.label);
        const test::ParseOutcome outcome = test::ReadParseText(ReadTcxParseList, "activity.tcx", text, way.options);
        ASSERT_TRUE(outcome.accepted);
        const ParseActivity& activity = outcome.list.activities.at(0);
        // The sport comes from the Sport attribute that Database() writes.
        EXPECT_EQ(activity.sport, sportRunning);
        ASSERT_EQ(activity.segmentCount(), 2);
        const DeviceFigures& a = activity.segments[0].deviceFigures;
        // Average and maximum both come from a <Value>, so the element around it has to decide
        // which one it is.
        EXPECT_EQ(a.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], 141);
        EXPECT_EQ(a.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], 162);
        EXPECT_EQ(a.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], 83);
        EXPECT_EQ(a.values[FigurePlace(Channel::Power, ChannelFigure::Average)], 215);
        // No ascent is written in the lap, so the figure stays not a number.
        EXPECT_TRUE(std::isnan(a.ascent));
        const DeviceFigures& b = activity.segments[1].deviceFigures;
        // The heart rate of 0 counts as not given, and the trackpoints' 75, 76 and 99 must not
        // fill the gaps. The first lap's figures must not carry over either.
        for (float value : {b.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], b.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], b.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], b.values[FigurePlace(Channel::Power, ChannelFigure::Average)]}) {
            EXPECT_TRUE(std::isnan(value));
        }
        // A lap with its own totals counts as described even when it gives no channel figures.
        EXPECT_TRUE(activity.segments[1].lapDescribed);
        // Two points in the first lap put the second lap's last point at index 3, with its own
        // cadence of 76.
        EXPECT_EQ(activity.channels.value(Channel::Cadence, 3), 76);
    }
}

// "Other" is a sport of its own, the generic one, while a name the reader doesn't know gives the
// unknown one. Neither stops the file from loading.
TEST(ReadTcxFile, TakesTheSportOfTheActivity)
{
    const LineList lap = Lap("2012-04-03T10:00:00Z", Totals("60", "100"),
                             {Trackpoint("2012-04-03T10:00:00Z", "51.5"), Trackpoint("2012-04-03T10:00:10Z", "51.6")});
    struct Case {
        const char* sport;
        std::int32_t number;
    };
    const Case cases[] = {{"Running", sportRunning}, {"Biking", sportCycling}, {"Other", sportGeneric},
                          {"Rowing", sportUnknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sport);
        std::string text = Database({lap});
        const std::string running = "<Activity Sport=\"Running\">";
        // Swaps the tag that Database() writes. The search text must match it exactly, or there
        // would be no place to replace.
        text.replace(text.find(running), running.size(), std::string("<Activity Sport=\"") + c.sport + "\">");
        const test::ReadOutcome outcome = ReadTcx(text);
        ASSERT_TRUE(outcome.loaded);
        EXPECT_EQ(outcome.file.activities.at(0).sport, c.number);
    }
}

// A failed read must leave the caller's file as it was, whether the fault lies in the text or the
// file can't be opened.
TEST(ReadTcxFile, LeavesTheLoadedFileAloneOnFailure)
{
    test::TemporaryFolder folder;
    LoadedFile file;
    file.name = "previous.tcx";
    // Two empty activities are enough to notice a file that was cleared or replaced.
    file.activities.resize(2);
    RecordingMessageSink sink;
    EXPECT_FALSE(ReadTcxFile(folder.Write("bad.tcx", "<?xml version=\"1.0\"?>\n</xml>\n</xml>"),
                             sink, file));
    EXPECT_FALSE(ReadTcxFile((folder.path() / "absent.tcx").string(), sink, file));
    // Both reads report to the same sink, so the messages stand in the order of the calls, one for
    // each.
    EXPECT_EQ(sink.messages,
              (Messages{"ERROR:- item 3 - Unbalanced </xml>", "Can't open the file"}));
    EXPECT_EQ(file.name, "previous.tcx");
    EXPECT_EQ(file.activityCount(), 2);
}

} // namespace
} // namespace drovik
