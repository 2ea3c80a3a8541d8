/*
 * Runs the GPX reader on small texts built in memory and checks the tracks, segments, points,
 * channels and messages it gives back. Some tests call ReadGpxFile and look at the loaded
 * activities; others call ReadGpxParseList and look at the parsed segments, repeating the read in
 * the ways the fixture lists, which must agree. The channel tests share one path: a table of
 * cases, GpxChannelPoint to write a case as a point, GpxWithPoints to wrap the points in a track,
 * then ChannelDifference to compare each point with its case. The messages carry item numbers, so
 * the exact layout of a text, down to its line breaks, is part of what is tested.
 */
#include "readers/gpx_reader.h"

#include "model/planar_position.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace drovik {
namespace {

using test::Lines;
using Messages = std::vector<std::string>;

// The name given here is the one the loaded file carries, as the first test checks. The outcome
// keeps the success flag, the messages and the file apart, so a test can show that a read failed
// and also why.
test::ReadOutcome ReadGpx(std::string_view bytes)
{
    return test::ReadText(ReadGpxFile, "track.gpx", bytes);
}

// One text mixes layouts that must read alike: tags in other letter case, lat and lon in either
// order, a point on one line or over several, and a root tag whose attributes start on its second
// line.
TEST(ReadGpxFile, LoadsTracksSegmentsAndPoints)
{
    // Times of day are shown in the user's zone: in UTC, as the file writes them.
    const test::ZoneSetting zone("UTC");
    // The names in the metadata and the waypoint lie outside any track and must reach no activity.
    // In the first track the second segment starts an hour before the first, which the indexes
    // checked below rely on.
    const std::string text = Lines({
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<gpx",
        "  version=\"1.1\" creator=\"test\">",
        "  <metadata><name>Not a track</name></metadata>",
        "  <wpt lat=\"1\" lon=\"2\"><name>Waypoint</name></wpt>",
        "  <trk>",
        "    <name>Morning &amp; run</name>",
        "    <trkseg>",
        "      <trkpt lat=\"51.5\" lon=\"-0.1\">",
        "        <ele>10.5</ele>",
        "        <time>2012-04-03T10:00:00Z</time>",
        "      </trkpt>",
        "      <trkpt lon=\"-0.1001\" lat=\"51.5001\"><ele>11</ele>"
        "<time>2012-04-03T10:00:05.5Z</time></trkpt>",
        "    </trkseg>",
        "    <TRKSEG>",
        "      <TrkPt lat=\"51.6\" lon=\"-0.2\"><Ele>12</Ele>"
        "<Time>2012-04-03T09:00:00Z</Time></TrkPt>",
        "      <trkpt lat=\"51.6\" lon=\"-0.2\"><ele>13</ele>"
        "<time>2012-04-03T09:00:10Z</time></trkpt>",
        "    </trkseg>",
        "  </trk>",
        "  <trk>",
        "    <trkseg>",
        "      <trkpt lat=\"1\" lon=\"1\"><ele>1</ele><time>2012-04-03T11:00:00Z</time></trkpt>",
        "    </trkseg>",
        "    <trkseg>",
        "      <trkpt lat=\"2\" lon=\"2\"><ele>1</ele><time>2012-04-03T11:00:00Z</time>",
        "        <name>From a point</name></trkpt>",
        "      <trkpt lat=\"2\" lon=\"2\"><time>2012-04-03T11:00:01Z</time></trkpt>",
        "    </trkseg>",
        "  </trk>",
        "</gpx>",
    });
    const test::ReadOutcome outcome = ReadGpx(text);
    // The checks on loading and on sizes are ASSERTs because later lines index into the vectors;
    // after a failed EXPECT the test would go on and read past their end.
    ASSERT_TRUE(outcome.loaded);
    EXPECT_TRUE(outcome.messages.empty());
    const LoadedFile& file = outcome.file;
    EXPECT_EQ(file.name, "track.gpx");
    EXPECT_EQ(file.kind, FromPoints);
    ASSERT_EQ(file.activityCount(), 2);

    const Activity& first = file.activities[0];
    // The XML entity stays as the file writes it; the reader does not turn it into an ampersand.
    EXPECT_EQ(first.name, "Morning &amp; run");
    ASSERT_EQ(first.segmentCount(), 2);
    // An activity holds the points of its segments in one vector, segment after segment: indexes 0
    // and 1 are the segment from nine o'clock, 2 and 3 the one from ten.
    ASSERT_EQ(first.pointCount(), 4);
    // The segment that starts at nine comes first.
    const TrackPoint& early = first.points[0];
    EXPECT_EQ(early.latitude, 51.6);
    EXPECT_EQ(early.longitude, -0.2);
    EXPECT_EQ(early.elevation, 12);
    const CalendarTime earlyTime = PointLocalTime(early, first.shownZone);
    EXPECT_EQ(earlyTime.hour, 9);
    // Years count from 1900 and months from 0, as in the C library's tm: 2012 gives 112 and April
    // gives 3.
    EXPECT_EQ(earlyTime.year, 112);
    EXPECT_EQ(earlyTime.month, 3);
    // The comparison is exact, so the point's y must come out as the very double that MeridianArc
    // gives for 51.6.
    EXPECT_EQ(early.y, MeridianArc(51.6));
    EXPECT_EQ(first.points[2].elevation, 10.5);
    EXPECT_EQ(first.points[3].latitude, 51.5001);
    EXPECT_EQ(first.points[3].longitude, -0.1001);
    // Fractions of a second are not read.
    EXPECT_EQ(first.points[3].timeValue - first.points[2].timeValue, 5);
    EXPECT_EQ(first.points[1].timeValue - first.points[0].timeValue, 10);

    // A segment of one point is dropped; a name inside a point is the
    // point's, never the track's; a point without elevation keeps 0.
    const Activity& second = file.activities[1];
    EXPECT_EQ(second.name, "");
    EXPECT_EQ(second.segmentCount(), 1);
    ASSERT_EQ(second.pointCount(), 2);
    EXPECT_EQ(second.points[0].elevation, 1);
    EXPECT_EQ(second.points[1].elevation, 0);
}

// Many of these texts end right at their fault, with the gpx element still open. That only one
// message is expected shows that the reader stops there and does not add one about the missing
// closing tag.
TEST(ReadGpxFile, StopsAtTheFirstFaultWithItsItemNumber)
{
    // Without line breaks every tag is one piece, so the item numbers count tags.
    const std::string head = "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>";
    const std::string point = "<trkpt lat=\"1\" lon=\"2\">";
    struct Case {
        const char* label;
        std::string text;
        // Compared as a whole list, so an additional message fails a case just as a missing or
        // different one does.
        Messages messages;
    };
    // A value and its closing tag form one piece, because a piece ends at a '>'. For "elevation
    // not a number" the point is item 5, its ele tag 6 and the value 7, so the message names item
    // 7 and quotes the value with its closing tag. A line break ends a piece too: in "elevation
    // value after a line break" item 7 is empty, and the value counts as missing although it
    // follows. A gpx tag without attributes does not open the root, which is why its closing tag
    // is unbalanced at item 5.
    const Case cases[] = {
        {"declaration after the root", "<gpx version=\"1.1\"><?xml version=\"1.0\"?></gpx>",
         {"ERROR:- item 2 - Duplicate <?xml ... ?>"}},
        {"neither declaration nor root", "<trk></trk>", {"Line 2: missing <?xml ... >"}},
        {"root tag without attributes", "<?xml version=\"1.0\"?><gpx><trk></trk></gpx>",
         {"ERROR:- item 5 - Unbalanced </gpx>"}},
        {"declaration twice", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?>",
         {"ERROR:- item 2 - Duplicate <?xml ... ?>"}},
        {"closing declaration without opening", "</xml>",
         {"ERROR:- item 1 - Unbalanced </xml>"}},
        {"root twice", "<?xml version=\"1.0\"?><gpx version=\"1.1\"><gpx version=\"1.1\">",
         {"ERROR:- item 3 - Duplicate <gpx ...>"}},
        {"root not closed", "<?xml version=\"1.0\"?><gpx version=\"1.1\">",
         {"Line 2: missing </gpx>"}},
        {"root closed inside a track", "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk></gpx>",
         {"ERROR:- item 4 - Hanging <trk>"}},
        {"track twice", "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trk>",
         {"ERROR:- item 4 - Duplicate <trk>"}},
        {"closing track outside one", "<?xml version=\"1.0\"?><gpx version=\"1.1\"></trk>",
         {"ERROR:- item 3 - Unbalanced </trk>"}},
        {"track closed inside a segment", head + "</trk>",
         {"ERROR:- item 5 - Hanging <trkseg>"}},
        {"segment twice", head + "<trkseg>",
         {"ERROR:- item 5 - Duplicate <trkseg>"}},
        {"segment closed inside a point", head + point + "</trkseg>",
         {"ERROR:- item 6 - Hanging <trkpt>"}},
        {"closing point outside one", head + "</trkpt>",
         {"ERROR:- item 5 - Unbalanced </trkpt>"}},
        {"point inside a point", head + point + point,
         {"ERROR:- item 6 - Duplicate <trkpt ... >"}},
        {"point without time", head + point + "<ele>3</ele></trkpt></trkseg></trk></gpx>",
         {"ERROR:- item 8 - Missing activitypoint time"}},
        // A point with no children has no time, and says so at once.
        {"self-closing point", head + "<trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>",
         {"ERROR:- item 5 - Missing activitypoint time"}},
        {"self-closing point with a blank",
         head + "<trkpt lon=\"2\" lat=\"1\" /><trkpt lat=\"1\" lon=\"2\">",
         {"ERROR:- item 5 - Missing activitypoint time"}},
        {"self-closing point that does not read", head + "<trkpt lat='1' lon='2'/>",
         {"ERROR:- item 5 - Malformed entry:<trkpt lat='1' lon='2'/>"}},
        {"self-closing point inside a point", head + point + "<trkpt lat=\"1\" lon=\"2\"/>",
         {"ERROR:- item 6 - Duplicate <trkpt ... >"}},
        {"elevation twice", head + point + "<ele>3</ele><ele>",
         {"ERROR:- item 8 - Duplicate <ele>..</ele> entry"}},
        {"time twice",
         head + point + "<time>2012-04-03T10:00:00Z</time><time>",
         {"ERROR:- item 8 - Duplicate <time>..</time> entry"}},
        {"attributes in single quotes", head + "<trkpt lat='1' lon='2'>",
         {"ERROR:- item 5 - Malformed entry:<trkpt lat='1' lon='2'>"}},
        // Positions off the globe are as malformed as attributes that do not read.
        {"latitude beyond a pole", head + "<trkpt lat=\"90.5\" lon=\"2\">",
         {"ERROR:- item 5 - Malformed entry:<trkpt lat=\"90.5\" lon=\"2\">"}},
        {"longitude beyond the antimeridian", head + "<trkpt lon=\"-180.5\" lat=\"1\">",
         {"ERROR:- item 5 - Malformed entry:<trkpt lon=\"-180.5\" lat=\"1\">"}},
        {"latitude not a number", head + "<trkpt lat=\"nan\" lon=\"2\">",
         {"ERROR:- item 5 - Malformed entry:<trkpt lat=\"nan\" lon=\"2\">"}},
        {"longitude infinite", head + "<trkpt lat=\"1\" lon=\"inf\">",
         {"ERROR:- item 5 - Malformed entry:<trkpt lat=\"1\" lon=\"inf\">"}},
        {"self-closing point off the globe", head + "<trkpt lat=\"1\" lon=\"200\"/>",
         {"ERROR:- item 5 - Malformed entry:<trkpt lat=\"1\" lon=\"200\"/>"}},
        {"elevation not a number", head + point + "<ele>high</ele>",
         {"ERROR:- item 7 - Malformed entry:high</ele>"}},
        {"impossible date", head + point + "<ele>3</ele><time>2012-02-30T10:00:00Z</time>",
         {"ERROR:- item 9 - Malformed entry:2012-02-30T10:00:00Z</time>"}},
        {"elevation value after a line break", head + point + "<ele>\n3</ele>",
         {"ERROR:- item 7 - Missing <ele>..</ele>"}},
        {"time value after a line break", head + point + "<time>\n2012-04-03T10:00:00Z</time>",
         {"ERROR:- item 7 - Missing <time>..</time>"}},
        {"name value after a line break",
         "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><name>\nRun</name>",
         {"ERROR:- item 5 - Missing <name>..</name>"}},
        {"second name in the track",
         "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><name>A</name><trkseg>"
             "<name>B</name>",
         {"ERROR:- item 7 - Duplicate <name>"}},
        // The point's tag stood at column 10 of its piece: a shorter piece is
        // quoted whole, one of exactly that length quotes nothing.
        {"quoted column beyond the piece", head + "0123456789" + point + "<ele>abc</ele>",
         {"ERROR:- item 7 - Malformed entry:abc</ele>"}},
        {"quoted column at the end of the piece", head + "0123456789" + point + "<ele>abcd</ele>",
         {"ERROR:- item 7 - Malformed entry:"}},
    };
    for (const Case& c : cases) {
        // The checks below are shared by the whole table, so a failure could not be placed without
        // the label.
        SCOPED_TRACE(c.label);
        const test::ReadOutcome outcome = ReadGpx(c.text);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

// If a point's name were taken for the track's, the first track would stop at a duplicate name and
// the third would be called "Point".
TEST(ReadGpxFile, ReadsNamesInsidePointsAsThePointsOwn)
{
    const std::string point = "<trkpt lat=\"1\" lon=\"2\"><name>Point</name>"
                              "<time>2012-04-03T10:00:00Z</time></trkpt>";
    // As a name of the track, a value after a line break is an error, as the table above shows.
    // Inside a point the same layout must pass without a message.
    const std::string other = "<trkpt lat=\"1\" lon=\"2\"><time>2012-04-03T10:00:09Z</time>"
                              "<name>\nStray value</name></trkpt>";
    // The three tracks have their own name before the points, after them, and not at all. The
    // second shows that names inside points do not use up the track's one name.
    const std::string text = Lines({
        "<?xml version=\"1.0\"?>",
        "<gpx version=\"1.1\">",
        "<trk><name>Named</name><trkseg>" + point + other + "</trkseg></trk>",
        "<trk><trkseg>" + point + other + "</trkseg><name>Late</name></trk>",
        "<trk><trkseg>" + point + other + "</trkseg></trk>",
        "</gpx>",
    });
    const test::ReadOutcome outcome = ReadGpx(text);
    ASSERT_TRUE(outcome.loaded);
    EXPECT_TRUE(outcome.messages.empty());
    ASSERT_EQ(outcome.file.activityCount(), 3);
    EXPECT_EQ(outcome.file.activities[0].name, "Named");
    EXPECT_EQ(outcome.file.activities[1].name, "Late");
    EXPECT_EQ(outcome.file.activities[2].name, "");
    EXPECT_EQ(outcome.file.activities[2].pointCount(), 2);
}

// A fault inside the gpx element is the one message: the file goes on, and
// usually holds its "</gpx>", so "missing </gpx>" would be false.
TEST(ReadGpxFile, ShowsOnlyTheFaultAfterAStop)
{
    // The four lines before the point take up items 1 to 8, since both the '>' of a tag and the
    // line break after it end a piece. The first tag of the argument is therefore item 9. The good
    // point and the closing tags after it are there to show that nothing past the fault is
    // reported.
    const auto file = [](const std::string& point) {
        return Lines({
            "<?xml version=\"1.0\"?>",
            "<gpx version=\"1.1\">",
            " <trk>",
            "  <trkseg>",
            point,
            "   <trkpt lat=\"1\" lon=\"2\"><time>2012-04-03T10:00:09Z</time></trkpt>",
            "  </trkseg>",
            " </trk>",
            "</gpx>",
        });
    };
    struct Case {
        const char* label;
        std::string text;
        Messages messages;
    };
    // A point without time fails when it closes: at item 10 with a closing tag of its own, but at
    // item 9 when it closes itself, as opening and closing are then one piece. The bad elevation
    // is the third piece of its line, hence item 11.
    const Case cases[] = {
        {"a stop", file("   <trkpt lat=\"1\" lon=\"2\"></trkpt>"),
         {"ERROR:- item 10 - Missing activitypoint time"}},
        {"a self-closing point", file("   <trkpt lat=\"1\" lon=\"2\"/>"),
         {"ERROR:- item 9 - Missing activitypoint time"}},
        {"a malformed entry", file("   <trkpt lat=\"1\" lon=\"nan\">"),
         {"ERROR:- item 9 - Malformed entry:<trkpt lat=\"1\" lon=\"nan\">"}},
        {"a malformed value", file("   <trkpt lat=\"1\" lon=\"2\"><ele>x</ele>"),
         {"ERROR:- item 11 - Malformed entry:x</ele>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::ReadOutcome outcome = ReadGpx(c.text);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

// A piece counts once its end is read. This text stops before the last '>', so the root is still
// open at the end, and the number in the message is 2, that of the last whole piece, not 3.
TEST(ReadGpxFile, IgnoresAnUnterminatedLastPiece)
{
    const test::ReadOutcome outcome = ReadGpx("<?xml version=\"1.0\"?><gpx version=\"1.1\"></gpx");
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.messages, Messages{"Line 2: missing </gpx>"});
}

// The channels of one point, written as its extensions are in the file.
struct GpxChannelCase {
    const char* label;
    std::string inside;   // what the point holds after its time
    // Values given by position are heart rate, cadence, power, whether there is an elevation, and
    // temperature. A channel left out is expected to be absent, while an elevation is expected
    // unless the case says otherwise.
    test::ExpectedChannels expected;
    // This decides what is written, while the flag inside expected decides what must be read, so a
    // case without an elevation has to turn off both.
    bool elevation = true; // whether the point has an <ele>
};

// The cases state the rules for a channel. Its element counts only inside the extensions of a
// point, whatever its prefix and letter case; the value must follow the opening tag in the next
// piece and end at the element's own closing tag; blanks around it are allowed. A value that
// breaks a rule costs that channel alone: the point stays, its other channels stay, and there is
// no message.
std::vector<GpxChannelCase> GpxChannelCases()
{
    using test::none;
    // The line breaks matter here: they end pieces of their own between the tags, which the cases
    // written on one line do not have.
    const std::string garmin = "<extensions>\n<gpxtpx:TrackPointExtension>\n";
    const std::string garminEnd = "</gpxtpx:TrackPointExtension>\n</extensions>";
    // The ranges are tested from both sides. A heart rate of 1 is kept, but 0 and 256 are dropped;
    // cadence keeps 0 and 255 and drops -0.5 and 255.5; power keeps 0 and 4000 and drops 4000.5;
    // temperature keeps -60 and drops -61 and 70.5. So 0 is a reading for cadence, power and
    // temperature, but none for heart rate.
    return {
        {"all three, as watches write them",
         garmin + "<gpxtpx:hr>142</gpxtpx:hr>\n<gpxtpx:cad>88</gpxtpx:cad>\n" + garminEnd
             + "\n<extensions><power>250</power></extensions>",
         {142, 88, 250}},
        {"on one line", "<extensions><ns3:TrackPointExtension><ns3:hr>150</ns3:hr><ns3:cad>90"
                        "</ns3:cad></ns3:TrackPointExtension></extensions>",
         {150, 90, none}},
        {"letter case ignored, no prefix", "<Extensions>\n<HR>151</HR>\n<CAD>70</CAD>\n"
                                           "<PowerInWatts>300.5</PowerInWatts>\n</EXTENSIONS>",
         {151, 70, 300.5}},
        {"power extension with a prefix",
         "<extensions><pwr:PowerInWatts>310</pwr:PowerInWatts></extensions>", {none, none, 310}},
        {"the ends of the ranges",
         "<extensions><hr>1</hr><cad>255</cad><power>4000</power></extensions>", {1, 255, 4000}},
        {"a heart rate of 0 (a strap off), cadence and power 0",
         "<extensions><hr>0</hr><cad>0</cad><power>0</power></extensions>", {none, 0, 0}},
        {"blanks around a value", "<extensions><hr>\t 142 </hr></extensions>", {142}},
        {"none", "", {}},
        {"only other extensions", garmin + "<gpxtpx:depth>21</gpxtpx:depth>\n" + garminEnd, {}},
        {"a temperature, as watches write it", garmin + "<gpxtpx:atemp>21</gpxtpx:atemp>\n" + garminEnd,
         {.temperature = 21}},
        {"the cluetrust extension's elements",
         "<extensions>\n<gpxdata:hr>141</gpxdata:hr>\n<gpxdata:cadence>87</gpxdata:cadence>\n"
         "<gpxdata:temp>19.5</gpxdata:temp>\n</extensions>",
         {141, 87, none, true, 19.5}},
        {"a heart rate written as heartrate, any case",
         "<extensions><gpxdata:HeartRate>139</gpxdata:HeartRate><CADENCE>0</CADENCE></extensions>", {139, 0}},
        {"a temperature of the cluetrust extension, below 0",
         "<extensions><gpxdata:temp>-3.5</gpxdata:temp></extensions>", {.temperature = -3.5}},
        {"the ends of the temperature's range", "<extensions><atemp>-60</atemp></extensions>",
         {.temperature = -60}},
        {"a temperature of 0", "<extensions><TEMP>0</TEMP></extensions>", {.temperature = 0}},
        {"temperatures out of range", "<extensions><atemp>70.5</atemp><temp>-61</temp></extensions>", {}},
        {"no elevation", garmin + "<gpxtpx:hr>120</gpxtpx:hr>\n" + garminEnd, {120, none, none, false},
         false},
        {"outside the extensions", "<hr>140</hr><cad>80</cad><power>200</power>", {}},
        {"after the extensions closed", "<extensions></extensions><hr>140</hr>", {}},
        {"not numbers", "<extensions><hr>fast</hr><cad></cad><power>nan</power></extensions>", {}},
        {"negative", "<extensions><hr>-1</hr><cad>-0.5</cad><power>-200</power></extensions>", {}},
        {"above the ranges",
         "<extensions><hr>256</hr><cad>255.5</cad><power>4000.5</power></extensions>", {}},
        {"infinite", "<extensions><power>inf</power><hr>1e999</hr></extensions>", {}},
        {"one invalid among valid ones", "<extensions><hr>300</hr><cad>80</cad></extensions>",
         {none, 80, none}},
        {"value after a line break", "<extensions><hr>\n142</hr><cad>80\n</cad></extensions>", {}},
        {"another closing tag", "<extensions><hr>142</cad><cad>80</cad></extensions>",
         {none, 80, none}},
        {"self-closing", "<extensions><hr/><cad />80</extensions>", {}},
        {"attributes", "<extensions><power unit=\"W\">200</power></extensions>", {none, none, 200}},
        // An element left open never keeps a point from closing.
        {"left open", "<extensions><hr>", {}},
        {"the value of a later element", "<extensions><hr><cad>80</cad></extensions>",
         {none, 80, none}},
    };
}

// A point with the case's extensions between two plain points, which must
// keep none of them.
std::string GpxChannelPoint(const GpxChannelCase& c, int index)
{
    char time[64];
    // The index becomes minutes and seconds: 61 gives 10:01:01. Points numbered upwards from 0
    // thus stay in order of time up to index 3599, after which the times would repeat. The
    // remainders keep both fields at two digits, so the text is 20 characters long and fits the
    // buffer.
    std::snprintf(time, sizeof time, "2012-04-03T10:%02d:%02dZ", index / 60 % 60, index % 60);
    // The choice is wrapped in a std::string because two character pointers cannot be added; from
    // there on the whole chain is string concatenation.
    return "<trkpt lat=\"51.5\" lon=\"-0.1\">\n" + std::string(c.elevation ? "<ele>10</ele>\n" : "")
        + "<time>" + time + "</time>\n" + c.inside + "\n</trkpt>\n";
}

// The track has extensions of its own, with a heart rate of 99 that belongs to no point. No case
// expects that heart rate, so a reader that handed it on to a point would fail the comparisons.
std::string GpxWithPoints(const std::string& points)
{
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n<trk><name>Ride</name>\n"
           "<extensions><hr>99</hr></extensions>\n<trkseg>\n"
        + points + "</trkseg>\n</trk>\n</gpx>\n";
}

// The plain points on both sides catch a value that ends up one point too early or too late. The
// last one also shows that an element or extensions left open by the case are forgotten when its
// point ends.
TEST(ReadGpxFile, ReadsTheChannelsOfEachPointInsideItsExtensions)
{
    const GpxChannelCase plain = {"plain", "", {}};
    const std::vector<GpxChannelCase> cases = GpxChannelCases();
    for (const GpxChannelCase& c : cases) {
        const std::string text =
            GpxWithPoints(GpxChannelPoint(plain, 0) + GpxChannelPoint(c, 1) + GpxChannelPoint(plain, 2));
        // The ways differ in the options they pass. The text and the expected result stay the
        // same, so a difference between ways shows up as a failure under that way's label.
        for (const test::ReadingWay& way : test::ReadingWays()) {
            SCOPED_TRACE(testing::Message() << c.label << ", " << way.label);
            // ReadGpxParseList gives the tracks with their points still held by segment, unlike
            // ReadGpxFile, whose activities hold one vector of points.
            const test::ParseOutcome outcome = test::ReadParseText(ReadGpxParseList, "ride.gpx", text, way.options);
            ASSERT_TRUE(outcome.accepted);
            EXPECT_TRUE(outcome.messages.empty());
            ASSERT_EQ(outcome.list.count(), 1);
            ASSERT_EQ(outcome.list.activities[0].segmentCount(), 1);
            const ParseSegment& segment = outcome.list.activities[0].segments[0];
            ASSERT_EQ(segment.pointCount(), 3);
            // An empty string means that nothing differs; otherwise the failure prints the text
            // that ChannelDifference returned, which says more than a bare false.
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 0, {}), "");
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 1, c.expected), "");
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 2, {}), "");
        }
    }
}

// Elevations no point can have: the point stays, with its heart rate, and
// without an elevation.
struct ElevationCase {
    const char* text;
    bool kept;
};
// The limits -500 and 9000 are themselves kept, and values just past them are not. Text that reads
// as a number but cannot be an elevation, such as nan or 1e308, costs only the elevation, whereas
// text that is no number at all, like "high" in the fault table, stops the whole read. Latitudes
// and longitudes are stricter: there nan is a malformed entry.
const ElevationCase elevationCases[] = {
    {"1e308", false}, {"nan", false},   {"-inf", false},    {"-500.5", false}, {"9000.01", false},
    {"-500", true},   {"9000", true},   {"8848.86", true},  {"-430", true},
};

// The elevation is tried in both layouts, in a point spread over lines with a heart rate and in a
// point on one line without channels.
TEST(ReadGpxFile, KeepsAPointWithAnElevationItCannotHaveWithoutOne)
{
    for (const ElevationCase& c : elevationCases) {
        const std::string text = GpxWithPoints(
            "<trkpt lat=\"51.5\" lon=\"-0.1\">\n<ele>" + std::string(c.text) +
            "</ele>\n<time>2012-04-03T10:00:00Z</time>\n<extensions><hr>140</hr></extensions>\n</trkpt>\n"
            "<trkpt lat=\"51.5\" lon=\"-0.1\"><ele>" + c.text + "</ele><time>2012-04-03T10:00:01Z</time></trkpt>\n");
        for (const test::ReadingWay& way : test::ReadingWays()) {
            SCOPED_TRACE(testing::Message() << c.text << ", " << way.label);
            const test::ParseOutcome outcome = test::ReadParseText(ReadGpxParseList, "ride.gpx", text, way.options);
            ASSERT_TRUE(outcome.accepted);
            EXPECT_TRUE(outcome.messages.empty());
            const ParseSegment& segment = outcome.list.activities[0].segments[0];
            ASSERT_EQ(segment.pointCount(), 2);
            // The heart rate comes after the elevation in the text, so this also shows that the
            // reader goes on with the point after dropping the elevation.
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 0,
                                              {.heartRate = 140, .elevation = c.kept}), "");
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, 1, {.elevation = c.kept}), "");
            // A dropped elevation leaves 0 in the point, the same number as a real elevation of 0.
            // Only the elevation flag checked above tells the two apart.
            EXPECT_EQ(segment.points[0].elevation, c.kept ? std::strtod(c.text, nullptr) : 0.0);
            EXPECT_EQ(segment.points[1].latitude, 51.5);
        }
    }
}

// The same cases as above, but next to each other in one track, so that what one leaves behind,
// such as an open element or a rejected value, would show in the next.
TEST(ReadGpxFile, ReadsPointsWithAndWithoutChannelsInOneTrack)
{
    const test::ZoneSetting zone("UTC");
    const std::vector<GpxChannelCase> cases = GpxChannelCases();
    std::string points;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The position in the table serves as the time, so the points are in order and the index
        // of a point is the index of its case in the checks below.
        points += GpxChannelPoint(cases[i], static_cast<int>(i));
    }
    const std::string text = GpxWithPoints(points);
    for (const test::ReadingWay& way : test::ReadingWays()) {
        SCOPED_TRACE(way.label);
        const test::ParseOutcome outcome = test::ReadParseText(ReadGpxParseList, "ride.gpx", text, way.options);
        ASSERT_TRUE(outcome.accepted);
        const ParseSegment& segment = outcome.list.activities[0].segments[0];
        // The case count bounds the loop, so the sizes must match before the segment is indexed
        // with it.
        ASSERT_EQ(segment.points.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].label);
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, i, cases[i].expected), "");
        }
    }
    // The loaded activity keeps them point by point, and the elevation of a
    // point without one stays 0.
    const test::ReadOutcome loaded = ReadGpx(text);
    ASSERT_TRUE(loaded.loaded);
    const Activity& activity = loaded.file.activities[0];
    // The track has a single segment, so an index into the activity's points is still the index of
    // the case.
    ASSERT_EQ(activity.points.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(test::ChannelDifference(activity.channels, i, cases[i].expected), "");
        EXPECT_EQ(activity.points[i].elevation, cases[i].elevation ? 10 : 0);
    }
}

// Devices write the extensions of every point alike but for the values: a
// run of such points, with values of other lengths, out of range or not
// whole, broken by points laid out otherwise, reads as each point alone.
std::vector<GpxChannelCase> AlikeGpxPoints()
{
    using test::none;
    // The arguments come in the order of the expected values, heart rate, cadence, power, while
    // the text puts power first. Apart from the three values the text is the same each time, which
    // is what makes the points alike.
    const auto alike = [](const std::string& hr, const std::string& cad, const std::string& power) {
        return "        <extensions>\n          <power>" + power
            + "</power>\n          <gpxtpx:TrackPointExtension>\n            <gpxtpx:hr>" + hr
            + "</gpxtpx:hr>\n            <gpxtpx:cad>" + cad
            + "</gpxtpx:cad>\n          </gpxtpx:TrackPointExtension>\n        </extensions>";
    };
    // The odd points stand between regular ones, so the reader has to leave the common layout and
    // find it again. Leading zeros do not change a value: 000000142 and 0000000142 are both 142.
    // In "letter case" the first line takes 21 characters, then come 10 blanks and the '<', so the
    // tag's name starts at 32; only the opening tag becomes POWER, and the closing one stays in
    // lower case. In "left open" the power read before the point ends is kept.
    return {
        {"first", alike("142", "88", "250"), {142, 88, 250}},
        {"alike", alike("143", "89", "251"), {143, 89, 251}},
        {"values of other lengths", alike("9", "100", "1000"), {9, 100, 1000}},
        {"out of range", alike("256", "0", "4001"), {none, 0, none}},
        {"nine digits", alike("000000142", "000000000", "000004000"), {142, 0, 4000}},
        {"ten digits", alike("0000000142", "88", "250"), {142, 88, 250}},
        {"not whole", alike("142.5", "88", "250"), {142.5, 88, 250}},
        {"empty", alike("", "88", "250"), {none, 88, 250}},
        {"a blank before a value", alike(" 142", "88", "250"), {142, 88, 250}},
        {"not a number", alike("x142", "88", "250"), {none, 88, 250}},
        {"alike again", alike("150", "90", "260"), {150, 90, 260}},
        {"letter case", alike("151", "91", "261").replace(32, 5, "POWER"), {151, 91, 261}},
        {"another channel before",
         "        <extensions>\n          <gpxtpx:TrackPointExtension>\n            <gpxtpx:atemp>21"
         "</gpxtpx:atemp>\n            <gpxtpx:hr>152</gpxtpx:hr>\n          "
         "</gpxtpx:TrackPointExtension>\n        </extensions>",
         {152, none, none, true, 21}},
        {"left open", "        <extensions>\n          <power>99</power>", {none, none, 99}},
        {"alike once more", alike("153", "92", "262"), {153, 92, 262}},
        {"and again", alike("154", "93", "263"), {154, 93, 263}},
    };
}

TEST(ReadGpxFile, ReadsARunOfPointsWhoseExtensionsAreAlike)
{
    const std::vector<GpxChannelCase> cases = AlikeGpxPoints();
    std::string points;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        points += GpxChannelPoint(cases[i], static_cast<int>(i));
    }
    std::vector<test::ReadingWay> ways = test::ReadingWays();
    // The new way starts from a copy of the last way's options, so the list must not be empty;
    // then back() is the new entry, and only its chunk size changes. A regular point takes about
    // 317 bytes, so 700 bytes hold little more than two and the run spans several chunks.
    ways.push_back({"chunks of 700 bytes", ways.back().options});
    ways.back().options.chunkBytes = 700;
    // Keeps the fault messages of the first way as the measure for the others.
    std::vector<std::string> longWay;
    for (const test::ReadingWay& way : ways) {
        SCOPED_TRACE(way.label);
        const test::ParseOutcome outcome =
            test::ReadParseText(ReadGpxParseList, "ride.gpx", GpxWithPoints(points), way.options);
        ASSERT_TRUE(outcome.accepted);
        const ParseSegment& segment = outcome.list.activities[0].segments[0];
        ASSERT_EQ(segment.points.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].label);
            EXPECT_EQ(test::ChannelDifference(outcome.list.activities[0], segment, i, cases[i].expected), "");
        }
        // A fault after them is told at its own line.
        const test::ParseOutcome faulty = test::ReadParseText(
            ReadGpxParseList, "ride.gpx",
            GpxWithPoints(points + "<trkpt lat=\"51.5\" lon=\"-0.1\">\n<time>late</time>\n</trkpt>\n"),
            way.options);
        EXPECT_FALSE(faulty.accepted);
        // Exactly one message also makes the first way's list non-empty, so the branch below runs
        // once and later ways do not replace the measure.
        ASSERT_EQ(faulty.messages.size(), 1u);
        if (longWay.empty()) {
            longWay = faulty.messages;
        }
        // This compares the ways with each other, not with a fixed text: the position told for the
        // fault must not depend on how the file was read. For the first way it holds by itself.
        EXPECT_EQ(faulty.messages, longWay);
    }
}

// Extensions alone must not create channels: speed is an element the reader does not take, and the
// other point has no extensions at all.
TEST(ReadGpxFile, KeepsNoColumnsForAFileWithoutChannels)
{
    const std::string text = GpxWithPoints(
        "<trkpt lat=\"1\" lon=\"2\"><time>2012-04-03T10:00:00Z</time></trkpt>\n"
        "<trkpt lat=\"1\" lon=\"2\"><time>2012-04-03T10:00:01Z</time><extensions><speed>2</speed>"
        "</extensions></trkpt>\n");
    for (const test::ReadingWay& way : test::ReadingWays()) {
        SCOPED_TRACE(way.label);
        const test::ParseOutcome outcome = test::ReadParseText(ReadGpxParseList, "ride.gpx", text, way.options);
        ASSERT_TRUE(outcome.accepted);
        EXPECT_TRUE(outcome.list.activities[0].channels.empty());
    }
}

// The file passed in already holds data, and both kinds of failure must leave it as it was: one
// found while parsing, the other before there is anything to parse.
TEST(ReadGpxFile, LeavesTheLoadedFileAloneOnFailure)
{
    test::TemporaryFolder folder;
    LoadedFile file;
    file.name = "previous.gpx";
    // One empty activity is enough to notice a reader that clears or replaces the list before it
    // knows that the read succeeds.
    file.activities.resize(1);
    RecordingMessageSink sink;
    EXPECT_FALSE(ReadGpxFile(folder.Write("bad.gpx", "<gpx>"), sink, file));
    EXPECT_FALSE(ReadGpxFile((folder.path() / "absent.gpx").string(), sink, file));
    // The sink keeps the messages of both calls in order. The number is 1 because the bad text is
    // a single piece; without attributes its gpx tag does not count as the root, so what is missed
    // is the declaration.
    EXPECT_EQ(sink.messages, (Messages{"Line 1: missing <?xml ... >", "Can't open the file"}));
    EXPECT_EQ(file.name, "previous.gpx");
    EXPECT_EQ(file.activityCount(), 1);
}

TEST(ReadGpxFile, RefusesAFolderBeforeReadingIt)
{
    // A folder would open as a stream that fails at the first read.
    test::TemporaryFolder folder;
    LoadedFile file;
    RecordingMessageSink sink;
    EXPECT_FALSE(ReadGpxFile(folder.path().string(), sink, file));
    // The message differs from the one for an absent file above, so a folder is told apart from a
    // path that cannot be opened.
    EXPECT_EQ(sink.messages, (Messages{"Not a regular file"}));
}

// Reading must not ask for write access, or files the user may only read could not be loaded.
TEST(ReadGpxFile, LoadsAReadOnlyFile)
{
    test::TemporaryFolder folder;
    const std::string path = folder.Write(
        "locked.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk></trk></gpx>");
    // The given permissions replace the old ones, so this takes away the right to write. It has to
    // come after the file is written.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read
                                           | std::filesystem::perms::group_read
                                           | std::filesystem::perms::others_read);
    LoadedFile file;
    RecordingMessageSink sink;
    EXPECT_TRUE(ReadGpxFile(path, sink, file));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(file.name, "locked.gpx");
    // A track without points gives no activity, but that is no fault: the read succeeds, without a
    // message and with an empty list.
    EXPECT_EQ(file.activityCount(), 0);
}

} // namespace
} // namespace drovik
