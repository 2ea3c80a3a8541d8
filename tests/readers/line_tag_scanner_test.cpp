/*
 * Checks the scanner that cuts a file into trimmed texts, and the readers that take tags, names,
 * numbers, positions and times out of one such text. The scanner tests write bytes to a temporary
 * file and drain it through ReadTexts, or open a folder to force a read error. The reader tests
 * need no file: most walk a table of rows, naming the row with SCOPED_TRACE so that a failure
 * shows which input broke. ASSERT is used where going on would read an empty optional, and EXPECT
 * where later checks still make sense.
 */
#include "readers/line_tag_scanner.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace drovik {
namespace {

using namespace std::string_literals;

// Every text the scanner returns for `bytes`, in order.
std::vector<std::string> ReadTexts(std::string_view bytes, ReadMode mode,
                                   RecordingMessageSink* sinkOut = nullptr)
{
    // Declared before the scanner and the stream's use, so it is destroyed last, after fclose has
    // released the file inside it.
    test::TemporaryFolder folder;
    const std::string path = folder.Write("input.txt", bytes);
    // Binary mode matters: a text mode that translates line ends would hide the "\r\n" sequences
    // that the rows rely on.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    // This has to be EXPECT, since the fatal ASSERT macros return without a value and this
    // function returns one.
    EXPECT_NE(stream, nullptr);
    RecordingMessageSink sink;
    LineTagScanner scanner(stream, mode);
    std::vector<std::string> texts;
    std::string line;
    int read = 0;
    // A result of 1 means a text was read, even a blank one. Both 0 for the end and -1 for an
    // error leave the loop, so the check after it tells the two apart.
    while ((read = scanner.ReadTrimmedLine(line, sink)) == 1) {
        texts.push_back(line);
    }
    EXPECT_EQ(read, 0);
    EXPECT_TRUE(sink.messages.empty());
    std::fclose(stream);
    if (sinkOut != nullptr) {
        *sinkOut = sink;
    }
    return texts;
}

using Texts = std::vector<std::string>;

TEST(LineTagScanner, ReadsPiecesAndLines)
{
    struct Case {
        const char* label;
        // A std::string rather than a C string, because two rows hold a NUL in the middle and
        // their literals need the s suffix to keep the bytes after it.
        std::string bytes;
        ReadMode mode;
        Texts texts;
    };
    // A piece ends at '>' or at a line end. In the first row "10.5</ele>" therefore ends at its
    // '>', and the "\r\n" left over is a piece of its own that trims to an empty text. A NUL
    // shortens the text but not the read: "<a\0b>" gives "<a", and the next read starts at "<c>"
    // rather than at "b>".
    const Case cases[] = {
        {"a value after its tag, then the line end", "<ele>10.5</ele>\r\n", ReadMode::Piece,
         {"<ele>", "10.5</ele>", ""}},
        {"unterminated last piece dropped", "<a>tail", ReadMode::Piece, {"<a>"}},
        {"unterminated last line kept", "one\ntwo", ReadMode::Line, {"one", "two"}},
        {"line mode ignores '>'", "<a><b>\n", ReadMode::Line, {"<a><b>"}},
        {"blanks only", " \t \r\n", ReadMode::Line, {""}},
        {"blank bytes trimmed at both ends only", "\x7f <name>Caf\xC3\xA9 au\xC3\xA9t\xC3\xA9\r\n",
         ReadMode::Line, {"<name>Caf\xC3\xA9 au\xC3\xA9t"}},
        {"a NUL ends the text of its piece", "<a\0b>"s + "<c>", ReadMode::Piece, {"<a", "<c>"}},
        {"a NUL ends the text of its line", "ab\0cd\nef\n"s, ReadMode::Line, {"ab", "ef"}},
        {"empty file", "", ReadMode::Line, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ReadTexts(c.bytes, c.mode), c.texts);
    }
}

TEST(LineTagScanner, CutsAfterTrimmingAndSplitsLongReads)
{
    // 255 characters are kept from the first printable one.
    const std::string longText = std::string(300, 'x');
    // Cutting before trimming would leave only 252 of the x's, as the three blanks would count.
    // The 45 characters beyond the limit are dropped and do not come back as a second text.
    EXPECT_EQ(ReadTexts("   " + longText + "\n", ReadMode::Line), Texts{std::string(255, 'x')});

    // One read holds at most 9999 characters; the rest is the next read.
    const std::string stretch = std::string(9999, 'y') + "zzzz\n";
    // The first read takes the 9999 y's and keeps 255 of them, so the z's start the second read.
    // The parentheses stop the macro from splitting the braced list at its comma.
    EXPECT_EQ(ReadTexts(stretch, ReadMode::Line), (Texts{std::string(255, 'y'), "zzzz"}));
    // Without any '>' the pieces fall where the lines do, and the newline ends the last one, so it
    // is not dropped as unterminated.
    EXPECT_EQ(ReadTexts(stretch, ReadMode::Piece), (Texts{std::string(255, 'y'), "zzzz"}));
}

TEST(LineTagScanner, ReadsAcrossItsBlocks)
{
    // Several megabytes of pieces and lines of varying length, so that reads
    // straddle the ends of the scanner's blocks.
    std::string bytes;
    Texts lines;
    Texts pieces;
    for (int i = 0; i < 60000; ++i) {
        const std::string number = std::to_string(i);
        const std::string text = "<p" + number + ">" + std::string(i % 97, 'v') + number;
        // For i = 98 this is "<p98>v98". The number at the end keeps the part after '>' from being
        // empty, even when i % 97 is 0, so each line gives exactly two pieces, the second ended by
        // the line break.
        bytes += text + "\r\n";
        lines.push_back(text);
        pieces.push_back("<p" + number + ">");
        pieces.push_back(std::string(i % 97, 'v') + number);
    }
    EXPECT_EQ(ReadTexts(bytes, ReadMode::Line), lines);
    EXPECT_EQ(ReadTexts(bytes, ReadMode::Piece), pieces);
}

TEST(LineTagScanner, ReportsAReadError)
{
    // A folder opens as a stream on this platform but cannot be read.
    test::TemporaryFolder folder;
    std::FILE* stream = std::fopen(folder.path().c_str(), "rb");
    if (stream == nullptr) {
        GTEST_SKIP() << "folders cannot be opened as streams here";
    }
    RecordingMessageSink sink;
    LineTagScanner scanner(stream, ReadMode::Line);
    std::string line;
    // An error must be told from the end of the file, which returns 0, and must be reported once
    // to the sink.
    EXPECT_EQ(scanner.ReadTrimmedLine(line, sink), -1);
    EXPECT_EQ(sink.messages, Texts{"Error reading file"});
    std::fclose(stream);
}

TEST(FindTag, IgnoresCaseAndGivesTheFirstMatch)
{
    struct Case {
        const char* line;
        const char* tag;
        bool found;
        // Index of the last character in front of the tag, so -1 when the tag opens the line.
        int before;
        // Index of the first character behind the tag, which is the length of the line when
        // nothing follows.
        int after;
    };
    // In "a<b>c<b>" the first match covers indexes 1 to 3, giving 0 and 4. A tag that ends in a
    // blank also matches when the line stops just before that blank: "x <TrainingCenterDatabase"
    // gives 25, the line's length, not 26. A '>' in the blank's place is no match, nor is a line
    // that lacks more than the blank.
    const Case cases[] = {
        {"<NAME>Run</Name>", "<name>", true, -1, 6},
        {"<name>Run</Name>", "</name>", true, 8, 16},
        {"a<b>c<b>", "<b>", true, 0, 4},
        {"<gpx version=\"1.1\">", "<gpx ", true, -1, 5},
        // Attributes on the lines below: the blank was the trimmed line break.
        {"<gpx", "<gpx ", true, -1, 4},
        {"x <TrainingCenterDatabase", "<TrainingCenterDatabase ", true, 1, 25},
        {"<gpx>", "<gpx ", false, -1, 0},
        {"<gp", "<gpx ", false, -1, 0},
        {"", "<trk>", false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TagMatch match = FindTag(c.line, c.tag);
        EXPECT_EQ(match.found, c.found);
        // The positions are compared for matches only; the -1 and 0 in the other rows are not
        // checked.
        if (c.found) {
            EXPECT_EQ(match.before, c.before);
            EXPECT_EQ(match.after, c.after);
        }
    }
}

TEST(ReadNameElement, CopiesUpToTheClosingTag)
{
    struct Case {
        const char* line;
        bool read;
        const char* name;
    };
    // The closing tag decides whether there is a name. Without an opening tag the name starts at
    // the line's first character, which suits piece mode, where "Evening</name>" arrives apart
    // from its "<name>". An opening tag behind the closing one gives an empty name, and entities
    // such as "&amp;" are copied as they stand.
    const Case cases[] = {
        {"<Name>Morning &amp; run</NAME>", true, "Morning &amp; run"},
        {"Evening</name>", true, "Evening"},
        {"</name>x<name>", true, ""},
        {"<name>Alone", false, "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Preset so that the last row can show that a failed read leaves the caller's string
        // alone.
        std::string name = "unchanged";
        EXPECT_EQ(ReadNameElement(c.line, name), c.read);
        EXPECT_EQ(name, c.name);
    }
}

TEST(ElementReaders, ReadNumbersAsTheCLibraryDoes)
{
    struct Case {
        const char* label;
        // A plain function pointer, so the lambda for latitude can stand in this column only as
        // long as it captures nothing.
        NumberElement (*reader)(std::string_view);
        const char* line;
        bool present;
        bool valid;
        double value;
    };
    const auto latitude = [](std::string_view line) {
        return ReadBoundedNumber(line, "LatitudeDegrees", -90, 90);
    };
    // The readers differ in what makes an element present. Elevation goes by the closing tag, so
    // "-3e2m</ELE>" reads as -300, with the "m" ignored, and a line without "</ele>" is absent.
    // Latitude and altitude go by the opening tag, so a missing closing tag makes them present but
    // invalid. Elevation has no bounds and accepts infinity; "0x1p3" is 1 times 2 to the power 3,
    // or 8.
    const Case cases[] = {
        {"elevation", ReadElevationElement, "<ele>10.5</ele>", true, true, 10.5},
        {"value after a lone tag", ReadElevationElement, "-3e2m</ELE>", true, true, -300},
        {"hexadecimal float", ReadElevationElement, "<ele>0x1p3</ele>", true, true, 8},
        {"infinity", ReadElevationElement, "<ele>inf</ele>", true, true, INFINITY},
        {"no number", ReadElevationElement, "<ele>high</ele>", true, false, 0},
        {"no closing tag", ReadElevationElement, "<ele>10.5", false, false, 0},
        {"latitude", latitude, "<latitudedegrees>-45.5</LATITUDEDEGREES>", true, true, -45.5},
        {"latitude out of bounds", latitude, "<LatitudeDegrees>90.5</LatitudeDegrees>", true,
         false, 0},
        {"latitude NaN", latitude, "<LatitudeDegrees>nan</LatitudeDegrees>", true, false, 0},
        {"latitude without closing tag", latitude, "<LatitudeDegrees>45", true, false, 0},
        {"latitude without opening tag", latitude, "45</LatitudeDegrees>", false, false, 0},
        {"altitude, schema spelling", ReadAltitudeElement,
         "<AltitudeMeters>12.5</AltitudeMeters>", true, true, 12.5},
        {"altitude, other spelling", ReadAltitudeElement,
         "<altitudemetres>7</Altitudemetres>", true, true, 7},
        {"altitude without closing tag", ReadAltitudeElement, "<AltitudeMeters>7", true, false,
         0},
        {"no altitude", ReadAltitudeElement, "<Altitude>7</Altitude>", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const NumberElement element = c.reader(c.line);
        EXPECT_EQ(element.present, c.present);
        EXPECT_EQ(element.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(element.value, c.value);
        }
    }
}

TEST(ReadTrackPointAttributes, ReadsEitherOrderInDoubleQuotesOnlyAndOnlyOnTheGlobe)
{
    struct Case {
        const char* line;
        bool read;
        double latitude;
        double longitude;
    };
    // The layout is strict: one blank after "<trkpt", no other attribute in front, and a closing
    // '>' on the line, though several blanks may part the two attributes. "1e400" is too large for
    // a double and is refused like the infinities, and NaN is refused although it compares as
    // neither below nor above a bound.
    const Case cases[] = {
        {"<trkpt lat=\"51.5\" lon=\"-0.1\">", true, 51.5, -0.1},
        {"<TRKPT lon=\"-0.1\"   lat=\"51.5\">", true, 51.5, -0.1},
        {"<trkpt lat='51.5' lon='-0.1'>", false, 0, 0},
        {"<trkpt id=\"4\" lat=\"51.5\" lon=\"-0.1\">", false, 0, 0},
        {"<trkpt  lat=\"51.5\" lon=\"-0.1\">", false, 0, 0},
        {"<trkpt lat=\"51.5\" lon=\"-0.1\"", false, 0, 0},
        {"<trkpt", false, 0, 0},
        // The poles and the antimeridian are on the globe; nothing beyond is.
        {"<trkpt lat=\"90\" lon=\"-180\">", true, 90, -180},
        {"<trkpt lat=\"-90\" lon=\"180\">", true, -90, 180},
        {"<trkpt lat=\"90.5\" lon=\"0\">", false, 0, 0},
        {"<trkpt lat=\"-90.001\" lon=\"0\">", false, 0, 0},
        {"<trkpt lon=\"180.001\" lat=\"0\">", false, 0, 0},
        {"<trkpt lat=\"0\" lon=\"-181\">", false, 0, 0},
        {"<trkpt lat=\"nan\" lon=\"0\">", false, 0, 0},
        {"<trkpt lat=\"0\" lon=\"-nan\">", false, 0, 0},
        {"<trkpt lat=\"inf\" lon=\"0\">", false, 0, 0},
        {"<trkpt lat=\"0\" lon=\"-infinity\">", false, 0, 0},
        {"<trkpt lat=\"1e400\" lon=\"0\">", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<Coordinates> position = ReadTrackPointAttributes(c.line);
        // Stops the test before the checks below dereference an empty optional.
        ASSERT_EQ(position.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(position->latitude, c.latitude);
            EXPECT_EQ(position->longitude, c.longitude);
        }
    }
}

TEST(ParseTimeText, AcceptsOnlyTheFileTimeForm)
{
    struct Case {
        const char* text;
        bool valid;
        int year, month, day, hour, minute, second;
    };
    // Whatever follows the seconds is ignored, so "+01:00" leaves the hour at 10 and a fraction is
    // dropped. Day 29 of February passes even in 2011, which is no leap year, while day 30 fails.
    // Blanks are allowed before the year and after the 'T', but the 'T' must be a capital and the
    // seconds must be there.
    const Case cases[] = {
        {"2012-04-03T10:05:09Z", true, 2012, 4, 3, 10, 5, 9},
        {"2012-04-03T10:00:00.500Z", true, 2012, 4, 3, 10, 0, 0},
        {"2012-04-03T10:00:00+01:00", true, 2012, 4, 3, 10, 0, 0},
        {" 2012-04-03T 10:00:00", true, 2012, 4, 3, 10, 0, 0},
        {"2011-02-29T12:00:00Z", true, 2011, 2, 29, 12, 0, 0},
        {"3000-12-31T23:59:59Z", true, 3000, 12, 31, 23, 59, 59},
        {"2012-02-30T12:00:00Z", false, 0, 0, 0, 0, 0, 0},
        {"2012-04-31T12:00:00Z", false, 0, 0, 0, 0, 0, 0},
        {"2012-04-03t10:00:00Z", false, 0, 0, 0, 0, 0, 0},
        {"1899-12-31T23:59:59Z", false, 0, 0, 0, 0, 0, 0},
        {"3001-01-01T00:00:00Z", false, 0, 0, 0, 0, 0, 0},
        {"2012-04-03T10:60:00Z", false, 0, 0, 0, 0, 0, 0},
        {"2012-04-03T24:00:00Z", false, 0, 0, 0, 0, 0, 0},
        {"2012-13-03T10:00:00Z", false, 0, 0, 0, 0, 0, 0},
        {"2012-04-03T10:00", false, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<CalendarTime> time = ParseTimeText(c.text);
        ASSERT_EQ(time.has_value(), c.valid);
        if (c.valid) {
            CalendarTime expected;
            // CalendarTime counts years from 1900 and months from 0, so April 2012 is held as 112
            // and 3.
            expected.year = c.year - 1900;
            expected.month = c.month - 1;
            expected.day = c.day;
            expected.hour = c.hour;
            expected.minute = c.minute;
            expected.second = c.second;
            EXPECT_EQ(*time, expected);
        }
    }
}

TEST(ElementReaders, ReadTimesAndLapStarts)
{
    const TimeElement time = ReadTimeElement("<Time>2012-04-03T10:05:09Z</Time>");
    EXPECT_TRUE(time.present);
    EXPECT_TRUE(time.valid);
    EXPECT_EQ(time.time.minute, 5);

    const TimeElement bad = ReadTimeElement("<time>2012-04-03T10:60:00Z</time>");
    EXPECT_TRUE(bad.present);
    EXPECT_FALSE(bad.valid);

    // Without its closing tag on the line a time is absent, not invalid.
    EXPECT_FALSE(ReadTimeElement("<time>2012-04-03T10:05:09Z").present);

    const std::optional<CalendarTime> start =
        ReadLapStartTime("<Lap starttime=\"2012-04-03T10:05:09Z\">");
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->hour, 10);
    // Unlike ReadTimeElement, this reader has one way to fail: an unclosed quote, a text that is
    // no time and a missing attribute all give an empty optional.
    EXPECT_FALSE(ReadLapStartTime("<Lap StartTime=\"2012-04-03T10:05:09Z>").has_value());
    EXPECT_FALSE(ReadLapStartTime("<Lap StartTime=\"today\">").has_value());
    EXPECT_FALSE(ReadLapStartTime("<Lap>").has_value());
}

// The quick read of a tag alone must give what the full one gives, for the
// tags of extensions as writers lay them out and for every near miss.
TEST(ReadLoneTag, ReadsATagAloneAsReadElementTagDoes)
{
    struct Case {
        std::string line;
        // Offset of the '<' in the line. The last row points at the '1' of "142" instead, and the
        // tag further on must not be searched for.
        std::size_t at;
        bool quick; // whether ReadLoneTag takes it
    };
    // Refused rows are those with an empty name, an attribute, a slash or blank before '>', a
    // second '<', a byte of 0x7F or above, or no '>' at all. Two of them place the bad byte after
    // the eighth character of the name, so a check of the first eight alone would miss it.
    const Case cases[] = {
        {"<gpxtpx:hr>", 0, true},
        {"</gpxtpx:TrackPointExtension>", 0, true},
        {"<ns3:Watts>", 0, true},
        {"<EXTENSIONS>", 0, true},
        {"<power>", 0, true},
        {"<a>", 0, true},
        {"<a.b-c_9:x:y>", 0, true},   // the first ':' ends the prefix
        {"<:hr>", 0, true},           // no prefix before a leading ':'
        {"</:x>", 0, true},
        {"<a:>", 0, true},            // an empty local name
        {"142</gpxtpx:hr>", 3, true},
        {"<a_very_long_prefix_name:averyveryverylongname>", 0, true},
        {"<abcdefghijklmn:o>", 0, true},  // names of 8 to 16 bytes and more
        {"<abcdefghijklmnop>", 0, true},
        {"<abcdefghijklmnopq>", 0, true},
        {"</>", 0, false},
        {"<>", 0, false},
        {"<hr/>", 0, false},
        {"<hr />", 0, false},
        {"<hr a=\"1\">", 0, false},
        {"<a<b>", 0, false},
        {"<ab\xC3\xA9>", 0, false},
        {"<abcdefghij\x7Fklmnop>", 0, false},
        {"<abcdefgh ijklmnop>", 0, false},
        {"<gpxtpx:hr", 0, false},
        {"gpxtpx:hr>", 0, false},
        {"142</hr>", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ElementTag quick;
        // A refused call must leave the result untouched, which this value makes visible.
        quick.localName = "unchanged";
        ASSERT_EQ(ReadLoneTag(c.line, c.at, quick), c.quick);
        if (!c.quick) {
            EXPECT_EQ(quick.localName, "unchanged");
            continue;
        }
        const ElementTag full = ReadElementTag(c.line, c.at);
        EXPECT_EQ(quick.closing, full.closing);
        EXPECT_EQ(quick.prefixed, full.prefixed);
        EXPECT_EQ(quick.selfClosing, full.selfClosing);
        EXPECT_EQ(quick.complete, full.complete);
        EXPECT_EQ(quick.localName, full.localName);
        // These are pointers, so both names must start at the same byte of the line. That also
        // pins down the empty name of "<a:>", which would compare equal wherever it lay.
        EXPECT_EQ(quick.localName.data(), full.localName.data());
        EXPECT_EQ(quick.end, full.end);
    }
}

// Plain digits skip the parser; every other text must still read as it did.
TEST(ReadChannelText, ReadsPlainDigitsAsTheParserDoes)
{
    // "0255" must read as decimal 255, since a leading zero does not mean octal here.
    for (const std::string text : {"0", "7", "142", "0255", "4000", "123456789"}) {
        EXPECT_EQ(ReadChannelText(text), std::stod(text)) << text;
    }
    EXPECT_EQ(ReadChannelText("1234567890"), 1234567890.0);
    EXPECT_EQ(ReadChannelText(" 142"), 142.0);
    EXPECT_EQ(ReadChannelText("142.5"), 142.5);
    EXPECT_EQ(ReadChannelText("-3"), -3.0);
    EXPECT_EQ(ReadChannelText("1e2"), 100.0);
    // Reading stops at the first character that cannot belong to the number; with no number at the
    // start the result is NaN, which needs isnan because it never equals itself.
    EXPECT_EQ(ReadChannelText("14x"), 14.0);
    EXPECT_TRUE(std::isnan(ReadChannelText("")));
    EXPECT_TRUE(std::isnan(ReadChannelText("x1")));
}

TEST(ReportItemError, ShowsTheItemNumberAndWholeMessage)
{
    RecordingMessageSink sink;
    ReportItemError(sink, "Duplicate <trk>", 12);
    // The message is 16 + 255 = 271 characters long, so a cut at 255, such as the scanner makes,
    // would show up here.
    const std::string longMessage = "Malformed entry:" + std::string(255, 'q');
    ReportItemError(sink, longMessage, 3);
    EXPECT_EQ(sink.messages,
              (Texts{"ERROR:- item 12 - Duplicate <trk>", "ERROR:- item 3 - " + longMessage}));
}

} // namespace
} // namespace drovik
