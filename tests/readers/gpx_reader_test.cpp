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

test::ReadOutcome ReadGpx(std::string_view bytes)
{
    return test::ReadText(ReadGpxFile, "track.gpx", bytes);
}

TEST(ReadGpxFile, LoadsTracksSegmentsAndPoints)
{
    // Times of day are shown in the user's zone: in UTC, as the file writes them.
    const test::ZoneSetting zone("UTC");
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
    ASSERT_TRUE(outcome.loaded);
    EXPECT_TRUE(outcome.messages.empty());
    const LoadedFile& file = outcome.file;
    EXPECT_EQ(file.name, "track.gpx");
    EXPECT_EQ(file.kind, FromPoints);
    ASSERT_EQ(file.activityCount(), 2);

    const Activity& first = file.activities[0];
    EXPECT_EQ(first.name, "Morning &amp; run");
    ASSERT_EQ(first.segmentCount(), 2);
    ASSERT_EQ(first.pointCount(), 4);
    // The segment that starts at nine comes first.
    const TrackPoint& early = first.points[0];
    EXPECT_EQ(early.latitude, 51.6);
    EXPECT_EQ(early.longitude, -0.2);
    EXPECT_EQ(early.elevation, 12);
    const CalendarTime earlyTime = PointLocalTime(early);
    EXPECT_EQ(earlyTime.hour, 9);
    EXPECT_EQ(earlyTime.year, 112);
    EXPECT_EQ(earlyTime.month, 3);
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

TEST(ReadGpxFile, StopsAtTheFirstFaultWithItsItemNumber)
{
    // Without line breaks every tag is one piece, so the item numbers count tags.
    const std::string head = "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>";
    const std::string point = "<trkpt lat=\"1\" lon=\"2\">";
    struct Case {
        const char* label;
        std::string text;
        Messages messages;
    };
    const Case cases[] = {
        {"no declaration", "<gpx version=\"1.1\"><trk></trk></gpx>",
         {"Line 4: missing <?xml ... >"}},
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
        SCOPED_TRACE(c.label);
        const test::ReadOutcome outcome = ReadGpx(c.text);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

TEST(ReadGpxFile, ReadsNamesInsidePointsAsThePointsOwn)
{
    const std::string point = "<trkpt lat=\"1\" lon=\"2\"><name>Point</name>"
                              "<time>2012-04-03T10:00:00Z</time></trkpt>";
    const std::string other = "<trkpt lat=\"1\" lon=\"2\"><time>2012-04-03T10:00:09Z</time>"
                              "<name>\nStray value</name></trkpt>";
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

TEST(ReadGpxFile, IgnoresAnUnterminatedLastPiece)
{
    const test::ReadOutcome outcome = ReadGpx("<?xml version=\"1.0\"?><gpx version=\"1.1\"></gpx");
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.messages, Messages{"Line 2: missing </gpx>"});
}

TEST(ReadGpxFile, LeavesTheLoadedFileAloneOnFailure)
{
    test::TemporaryFolder folder;
    LoadedFile file;
    file.name = "previous.gpx";
    file.activities.resize(1);
    RecordingMessageSink sink;
    EXPECT_FALSE(ReadGpxFile(folder.Write("bad.gpx", "<gpx>"), sink, file));
    EXPECT_FALSE(ReadGpxFile((folder.path() / "absent.gpx").string(), sink, file));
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
    EXPECT_EQ(sink.messages, (Messages{"Not a regular file"}));
}

TEST(ReadGpxFile, LoadsAReadOnlyFile)
{
    test::TemporaryFolder folder;
    const std::string path = folder.Write(
        "locked.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk></trk></gpx>");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read
                                           | std::filesystem::perms::group_read
                                           | std::filesystem::perms::others_read);
    LoadedFile file;
    RecordingMessageSink sink;
    EXPECT_TRUE(ReadGpxFile(path, sink, file));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(file.name, "locked.gpx");
    EXPECT_EQ(file.activityCount(), 0);
}

} // namespace
} // namespace drovik
