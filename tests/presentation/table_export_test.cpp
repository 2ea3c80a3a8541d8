/*
 * Hand-built tables and byte strings drive the text repair helpers and the text, CSV and JSON
 * exporters, and whole results are compared with expected bytes. The repair cases come first
 * because the exporters' expectations rest on them: bad UTF-8 turns into U+FFFD in the three
 * formats, while control characters become U+FFFD in text and CSV but escapes in JSON. A control's
 * `shown` flag decides whether its part is exported at all, so the tests switch on what they need
 * before filling in texts and rows. The last test repeats the rules on a table large enough to
 * need more than one batch.
 */
#include "presentation/table_export.h"

#include <gtest/gtest.h>

#include <string>

namespace drovik {
namespace {

// The count of replacements matters as much as their place. Bytes that begin a possible sequence
// share one mark when it breaks off, so E2 82 before "b" gives one. A byte that cannot continue
// what precedes it starts afresh: 80 may not follow E0, so E0 80 AF gives three.
TEST(RepairUtf8, ReplacesEachMaximalInvalidSubsequenceOnce)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string repaired;
    };
    // U+FFFD, the replacement character, in its three UTF-8 bytes.
    const std::string fffd = "\xEF\xBF\xBD";
    // Literals such as "\xBF" "b" are split on purpose: a hex escape takes in every hex digit
    // after it, so a joined "b" would become part of the escape.
    const Case cases[] = {
        {"ascii", "Morning run", "Morning run"},
        {"valid two to four bytes", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9A\xB4",
         "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9A\xB4"},
        {"latin-1 byte", "Z\xFCrich", "Z" + fffd + "rich"},
        {"lone continuation bytes", "a\x80\xBF" "b", "a" + fffd + fffd + "b"},
        {"truncated three-byte sequence", "a\xE2\x82" "b", "a" + fffd + "b"},
        {"truncated four-byte sequence at the end", "a\xF0\x9F\x9A", "a" + fffd},
        {"overlong two-byte form", "\xC0\xAF", fffd + fffd},
        {"overlong three-byte form", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"bytes that never start a sequence", "\xF5\xFF", fffd + fffd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RepairUtf8(c.bytes), c.repaired);
    }
}

// Replacement goes by character, not by byte: C2 9B is one C1 control in two bytes and gives one
// U+FFFD, as the invalid lone byte 9B does. The tab alone among the controls is kept.
TEST(RepairTerminalText, ReplacesControlCharactersButTheTab)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string repaired;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // The string ending in NUL is built with its length, 7, because a constructor given just the
    // pointer would stop at the NUL and leave that case untested.
    const Case cases[] = {
        {"plain text and a tab", "Morning\trun", "Morning\trun"},
        {"a title and a clear screen", "\x1B]0;owned\x07\x1B[2J",
         fffd + "]0;owned" + fffd + fffd + "[2J"},
        {"line ends, other C0 controls and NUL", std::string("a\r\nb\x01\x1F\0", 7),
         "a" + fffd + fffd + "b" + fffd + fffd + fffd},
        {"delete", "a\x7F" "b", "a" + fffd + "b"},
        {"C1 controls as UTF-8", "\xC2\x80\xC2\x9B" "2J\xC2\x9F", fffd + fffd + "2J" + fffd},
        {"the first characters past C1 stay", "\xC2\xA0\xC3\xBC", "\xC2\xA0\xC3\xBC"},
        {"invalid UTF-8 as before", "Z\xFCrich", "Z" + fffd + "rich"},
        {"a C1 byte alone is invalid UTF-8", "\x9B" "2J", fffd + "2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RepairTerminalText(c.bytes), c.repaired);
    }
}

TEST(TableToText, ShowsNoControlCharacterFromTheFile)
{
    TableView view;
    // Hidden controls are left out of the text, so each one whose text is checked below has to be
    // shown first.
    for (int id : {idFileName, idActivityName, idActivityList, idSelectedActivityLabel, idStatisticsList}) {
        view.control(id).shown = true;
    }
    view.control(idFileName).text = "ride\x1B[2J.gpx";
    view.control(idActivityName).text = "\x1B]0;owned\x07";
    view.control(idSelectedActivityLabel).text = "Selected activity (#1 of 2)";
    view.activityEntries = {"1: \xC2\x9B" "2J", "2: Tab\tkept"};
    // The index counts from 0, so the first entry gets the "* " mark and the other is indented by
    // two blanks to line up with it.
    view.selectedActivityItem = 0;
    view.columnTitles = {"Segment", "", "", "", "", "", "", "", "", ""};
    view.rows = {TableRow{"Seg\x1B" "ment"}};
    const std::string fffd = "\xEF\xBF\xBD";
    // The output has its own order, whatever order the view was filled in: file name, selection
    // label, list, activity name, an empty line, then the table. The nine untitled columns leave
    // no blanks behind "Segment".
    EXPECT_EQ(TableToText(view),
              "Filename: ride" + fffd + "[2J.gpx\n"
              "Selected activity (#1 of 2)\n"
              "* 1: " + fffd + "2J\n"
              "  2: Tab\tkept\n"
              "Activity name: " + fffd + "]0;owned" + fffd + "\n"
              "\n"
              "Segment\n"
              "Seg" + fffd + "ment\n");
}

TEST(TableToCsv, QuotesFieldsAsRfc4180Asks)
{
    TableView view;
    view.control(idStatisticsList).shown = true;
    view.columnTitles = {"Segment", "a,b", "say \"hi\"", "two\nlines", "", "", "", "", "", ""};
    // A cell with a quote is enclosed and its quote doubled, so 5' 00" km becomes "5' 00"" km".
    // The row without cells still writes its ten empty fields as nine commas, which keeps the
    // column count equal in every record.
    view.rows = {TableRow{"Complete activity", "5' 00\" km"}, TableRow{}};
    // A line break is a control character, replaced before it needs quotes.
    EXPECT_EQ(TableToCsv(view),
              "Segment,\"a,b\",\"say \"\"hi\"\"\",two\xEF\xBF\xBDlines,,,,,,\r\n"
              "Complete activity,\"5' 00\"\" km\",,,,,,,,\r\n"
              ",,,,,,,,,\r\n");

    // The titles and rows are still in the view; hiding the list is enough to make the CSV empty,
    // without even a header line.
    view.control(idStatisticsList).shown = false;
    EXPECT_EQ(TableToCsv(view), "");
}

TEST(TableToJson, EscapesTextsAndWritesHiddenControlsAsNull)
{
    TableView view;
    for (int id : {idFileName, idActivityName, idActivityDate, idThresholdLabel, idThreshold,
                   idStatisticsList}) {
        view.control(id).shown = true;
    }
    view.control(idFileName).text = "a\\b.gpx";
    view.control(idActivityName).text = "Tab\there \"quoted\" \x01 Z\xFC";
    view.control(idActivityDate).text = "1 Jan 2020  00:00:00";
    view.control(idThresholdLabel).text = "Moving threshold (km pace)";
    view.control(idThreshold).text = "7' 30\"";
    view.control(idSegmentLength).text = "ORIGINAL"; // hidden: null
    view.activityEntries = {"1: Ride"};               // the list is hidden: null
    view.columnTitles = {"Segment", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    view.rows = {TableRow{"Complete activity"}};
    EXPECT_EQ(TableToJson(view),
              "{\n"
              "  \"file\": \"a\\\\b.gpx\",\n"
              "  \"activities\": null,\n"
              "  \"selectedActivity\": null,\n"
              "  \"activityName\": \"Tab\\there \\\"quoted\\\" \\u0001 Z\xEF\xBF\xBD\",\n"
              "  \"activityDate\": \"1 Jan 2020  00:00:00\",\n"
              "  \"thresholdLabel\": \"Moving threshold (km pace)\",\n"
              "  \"threshold\": \"7' 30\\\"\",\n"
              "  \"segmentLength\": null,\n"
              "  \"columns\": [\"Segment\", \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"8\", "
              "\"9\"],\n"
              "  \"rows\": [\n"
              "    [\"Complete activity\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]\n"
              "  ]\n"
              "}\n");
}

// Rows beyond a batch, made on several threads, come out in order and as the
// row-by-row rules give them: the text table keeps its widths (a repaired
// cell counts one column per character), drops the blanks that end a line and
// keeps a blank row as an empty line.
TEST(TableExport, ManyRowsComeOutInOrderInEveryFormat)
{
    TableView view;
    view.control(idStatisticsList).shown = true;
    view.columnTitles = {"Segment", "Distance", "", "", "", "", "", "", "", ""};
    // Numbers run from 0 to 39999, at most five digits, so the title "Segment" sets the width of
    // the first column.
    constexpr std::size_t rowCount = 40000;
    for (std::size_t i = 0; i < rowCount; ++i) {
        if (i == 7) {
            view.rows.emplace_back(); // the blank row under the first
        } else {
            view.rows.push_back(TableRow{std::to_string(i), i == 9 ? "Z\xFC" : "1.5"});
        }
    }
    const std::string csv = TableToCsv(view);
    const std::string json = TableToJson(view);
    const std::string text = TableToText(view);

    std::string csvExpected = "Segment,Distance,,,,,,,,\r\n";
    std::string jsonRows;
    // No other control is shown, yet the empty line that precedes the table stays.
    std::string textExpected = "\nSegment  Distance\n";
    const std::string segmentPad(5, ' '); // "Segment" is 7 wide, the numbers at most 5
    // The expected texts are built one row at a time in index order, so a batch that is lost,
    // repeated or misplaced makes the comparison fail.
    for (std::size_t i = 0; i < rowCount; ++i) {
        const std::string number = i == 7 ? "" : std::to_string(i);
        const std::string distance = i == 7 ? "" : i == 9 ? "Z\xEF\xBF\xBD" : "1.5";
        csvExpected += number + "," + (i == 9 ? "Z\xEF\xBF\xBD" : distance) + ",,,,,,,,\r\n";
        jsonRows += "    [\"" + number + "\", \"" + distance + "\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]" +
                    (i + 1 < rowCount ? ",\n" : "\n");
        // The second column starts at 9, the 7 of "Segment" plus two blanks: "123" is followed by
        // six. Row 7 has nothing to pad and is a bare line end.
        textExpected += i == 7 ? "\n"
                               : number + std::string(9 - number.size(), ' ') + distance + "\n";
    }
    // Compared whole but reported briefly: a diff of megabytes helps nobody.
    EXPECT_TRUE(csv == csvExpected);
    // This has to stop the test on failure: npos + 12 wraps round to 11, and the next line would
    // compare from an unrelated place. The 12 is the length of the searched text, so the
    // comparison starts at the first row.
    ASSERT_NE(json.find("  \"rows\": [\n"), std::string::npos);
    EXPECT_TRUE(json.substr(json.find("  \"rows\": [\n") + 12) == jsonRows + "  ]\n}\n");
    EXPECT_TRUE(text == textExpected);
}

} // namespace
} // namespace drovik
