/*
 * Checks that reading a file in chunks gives the same result as reading it in one pass.
 * LineTagScanner is run over memory, streams and byte ranges and compared with RuleReads, a plain
 * restatement of its rules, and FindChunkStart is checked for the cuts it picks. The GPX tests
 * write files from SampleGpx, some altered by Damaged, and read them through ReadGpx. A tiny
 * chunkBytes and a smallFileBytes of 1 force the chunked way on these small files, while the
 * largest possible smallFileBytes forces the single pass that supplies the expected result.
 */
#include "readers/chunked_reading.h"
#include "readers/gpx_reader.h"
#include "readers/read_room.h"

#include "model/calendar_time.h"
#include "model/thread_start.h"
#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <thread>

namespace drovik {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::string>;

// Every text a scanner returns, then what its last read gave.
Texts ReadAll(LineTagScanner& scanner)
{
    RecordingMessageSink sink;
    Texts texts;
    std::string line;
    int read = 0;
    // Only 1 means that a text was read; whatever else comes back ends the loop and is recorded
    // below.
    while ((read = scanner.ReadTrimmedLine(line, sink)) == 1) {
        texts.push_back(line);
    }
    // The ending and the messages go into the same list as the texts, so one comparison of two
    // lists covers all three.
    texts.push_back("end " + std::to_string(read));
    texts.insert(texts.end(), sink.messages.begin(), sink.messages.end());
    return texts;
}

TEST(LineTagScanner, ReadsBytesInMemoryAndRangesOfAStreamAsAWholeFile)
{
    const std::string stretch(10050, 'y');
    // The s suffix keeps the bytes after an embedded zero; a plain literal would end at the first
    // one when turned into a string.
    const std::string inputs[] = {
        "<ele>10.5</ele>\r\n<a>tail",
        "one\ntwo",
        "<a\0b>"s + "<c>\n\0\n"s,
        " \t<b> " + stretch + ">x\n" + stretch,
        "",
    };
    test::TemporaryFolder folder;
    for (const std::string& bytes : inputs) {
        for (const ReadMode mode : {ReadMode::Piece, ReadMode::Line}) {
            SCOPED_TRACE(testing::Message() << bytes.substr(0, 20) << (mode == ReadMode::Line));
            const std::string path = folder.Write("input.txt", bytes);
            std::FILE* stream = std::fopen(path.c_str(), "rb");
            ASSERT_NE(stream, nullptr);
            LineTagScanner whole(stream, mode);
            // This read leaves the stream at its end, which is why it is rewound before the range
            // is read.
            const Texts expected = ReadAll(whole);

            LineTagScanner inMemory(bytes, mode);
            EXPECT_EQ(ReadAll(inMemory), expected);

            // A range that ends at the file's end reads like the whole file.
            std::rewind(stream);
            LineTagScanner range(stream, mode, bytes.size());
            EXPECT_EQ(ReadAll(range), expected);
            // The test opened the stream and closes it itself, after the last scanner that reads
            // from it.
            std::fclose(stream);
        }
    }
}

// The reads of `bytes` by the rules alone, one byte at a time.
Texts RuleReads(std::string_view bytes, ReadMode mode)
{
    // A line break ends a read in both modes, but '>' only in Piece mode.
    const auto ends = [&](char c) { return c == '\n' || (mode == ReadMode::Piece && c == '>'); };
    const auto blank = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Only '!' (33) to '~' (126) count as visible, so control bytes, spaces and the bytes of
        // non-ASCII letters are all trimmed at the ends. The cast makes '\xc3' 195 whether or not
        // char is signed.
        return byte < 33 || byte > 126;
    };
    Texts texts;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t length = 0;
        while (length < maxReadLength && at + length < bytes.size() && !ends(bytes[at + length])) {
            ++length;
        }
        // A read that filled maxReadLength takes neither branch and is kept as it is; the byte
        // after it starts the next read, even if it is an ending byte. Otherwise the loop stopped
        // at an ending byte, which joins the read, or at the end of the input. There "tail" after
        // "<a>" is dropped in Piece mode but is still a read in Line mode.
        if (length < maxReadLength && at + length < bytes.size()) {
            ++length; // the byte that ends it
        } else if (length < maxReadLength && mode == ReadMode::Piece) {
            break; // an unterminated last piece
        }
        std::string_view text = bytes.substr(at, length);
        // The text stops at its first zero byte, though the read still consumes everything up to
        // its end. Without a zero byte, find gives npos and min keeps the full size.
        text = text.substr(0, std::min(text.size(), text.find('\0')));
        while (!text.empty() && blank(text.back())) {
            text.remove_suffix(1);
        }
        while (!text.empty() && blank(text.front())) {
            text.remove_prefix(1);
        }
        // The length limit comes after the trimming, so a shortened text can end in a blank, and
        // blanks at the front do not use up the limit.
        texts.emplace_back(text.substr(0, maxLineLength));
        at += length;
    }
    // This matches the ending ReadAll records for a read that returns 0. No message follows it, so
    // the comparison also requires the scanner to send none.
    texts.push_back("end 0");
    return texts;
}

TEST(LineTagScanner, ReadsRandomBytesByTheRules)
{
    static const char alphabet[] = {'<', '>', '\n', '\0', ' ', '\t', '\r', 'a', 'Z', '~', '!',
                                    '\x7f', '\xc3', '\x80', '\xff'};
    std::mt19937 random(7);
    test::TemporaryFolder folder;
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int runs = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < runs; ++i) {
            // Runs of one byte, some longer than a read or a kept text.
            const std::size_t length = random() % 10 == 0 ? random() % 12000 : random() % 24;
            // The alphabet is a braced list of characters with no closing zero added, so sizeof
            // gives exactly the number of bytes to choose from.
            bytes.append(length, alphabet[random() % sizeof alphabet]);
        }
        const std::string path = folder.Write("input.txt", bytes);
        for (const ReadMode mode : {ReadMode::Piece, ReadMode::Line}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (mode == ReadMode::Line));
            // The expected texts come from the rules and not from another scanner, so a mistake
            // shared by the memory and stream ways still shows.
            const Texts expected = RuleReads(bytes, mode);
            LineTagScanner inMemory(bytes, mode);
            ASSERT_EQ(ReadAll(inMemory), expected);
            std::FILE* stream = std::fopen(path.c_str(), "rb");
            ASSERT_NE(stream, nullptr);
            LineTagScanner whole(stream, mode);
            ASSERT_EQ(ReadAll(whole), expected);
            std::fclose(stream);
        }
    }
}

// Bytes read from any offset lie where they share its place within a cache
// line, and all of them fit the room: the sanitizers see a write past it.
TEST(ReadRoom, PlacesEachReadAlikeWithItsOffset)
{
    constexpr std::size_t capacity = 1000;
    const ReadRoom room = ReadRoom::Make(capacity);
    ASSERT_TRUE(room);
    const std::uint64_t offsets[] = {0, 1, 63, 64, 65, 4095, (1ull << 20) - 1, (1ull << 40) + 17};
    for (const std::uint64_t offset : offsets) {
        char* const into = room.At(offset);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(into) % readAlignment, offset % readAlignment) << offset;
        // Filling the full capacity from the shifted place needs up to readAlignment - 1 bytes of
        // space beyond the capacity itself.
        std::fill(into, into + capacity, 'x');
    }
}

TEST(ChunkedReading, CutsAfterAByteThatEndsARead)
{
    struct Case {
        const char* label;
        std::string bytes;
        std::uint64_t nominal;
        std::uint64_t window;
        ReadMode mode;
        // Empty when the window holds no cut, or when the only cut is at the end of the file,
        // where no bytes would be left for another chunk.
        std::optional<std::uint64_t> start;
    };
    // In the first case the '>' at 2 and the line break at 3 give cuts at 3 and 4. The start is 4,
    // because from there only spaces stand before "<trkpt ". In the case "ab>c" the nominal place
    // is 3 and the window one byte, yet 3 is found, so the byte just before the nominal place has
    // to be looked at.
    const Case cases[] = {
        {"a preferred start after blanks", "<a>\n  <trkpt lat", 2, 64, ReadMode::Piece, 4},
        {"the preferred start wins over an earlier cut", "<a><b><trkpt ", 1, 64, ReadMode::Piece,
         6},
        {"letter case ignored", "x>\n\t<TRKPT ", 1, 64, ReadMode::Piece, 3},
        {"the first cut when nothing is preferred", "<a><b><c>", 1, 64, ReadMode::Piece, 3},
        {"only line breaks cut lines", "<a><b>\nc\n<trkpt ", 1, 64, ReadMode::Line, 9},
        {"no cut in the window", "<aaaaaaaa>", 1, 4, ReadMode::Piece, std::nullopt},
        {"a cut right at the nominal place", "ab>c", 3, 1, ReadMode::Piece, 3},
        {"no cut at the file's end", "abc>", 2, 64, ReadMode::Piece, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FindChunkStart(c.bytes, 0, c.nominal, c.window, c.bytes.size(), c.mode, "<trkpt "),
                  c.start);
    }
}

// The time text of the point numbered `index`: minutes and seconds from it,
// the rest from `hours` (a date and hour), taken in turn.
std::string TimeText(int index, const std::vector<std::string>& hours)
{
    char text[64];
    // Points lie 7 s apart: index 10 is 70 s in and gives ":01:10". The list of hours must not be
    // empty, as its size is the divisor below.
    const int second = index * 7;
    std::snprintf(text, sizeof text, "%s:%02d:%02d", hours[index % hours.size()].c_str(),
                  (second / 60) % 60, second % 60);
    return text;
}

// A sound file with what a chunk cannot read alone: names, tracks and
// segments opening and closing, the root tag's attributes on the next line;
// by default its times lie in the hour that occurs twice in London.
std::string SampleGpx(const std::vector<std::string>& hours = {"2012-10-28T01"})
{
    std::string text = "<?xml version=\"1.0\"?>\n<gpx\n version=\"1.1\">\n";
    const auto point = [&](int index, std::string& into) {
        char buffer[400];
        const std::string time = TimeText(index, hours);
        // The three forms share one argument list, so each must take two numbers, a height and a
        // time in that order. The second form writes the longitude first and so swaps the values:
        // index 4 gives lon -0.0004 and lat 51.0028. The forms also differ in letter case, line
        // breaks and fractions of a second, to vary what the reader meets.
        std::snprintf(buffer, sizeof buffer,
                      index % 3 == 0
                          ? "   <trkpt lat=\"51.%04d\" lon=\"-0.%04d\">\n    <ele>%d.5</ele>\n"
                            "    <time>%sZ</time>\n   </trkpt>\n"
                          : index % 3 == 1
                          ? "<TRKPT lon=\"-0.%04d\" lat=\"51.%04d\"><ele>%d</ele><time>"
                            "%sZ</time></trkpt>\n"
                          : "   <trkpt lat=\"51.%04d\" lon=\"-0.%04d\"><ele>%d</ele>"
                            "<time>%s.5Z</time></trkpt>\n",
                      index, index * 7 % 10000, index % 50, time.c_str());
        into += buffer;
    };
    int index = 0;
    for (int track = 0; track < 3; ++track) {
        text += " <trk>\n";
        if (track != 1) {
            text += track == 0 ? "  <name>First</name>\n" : "  <Name>Third</name>\n";
        }
        for (int segment = 0; segment < 3; ++segment) {
            text += "  <trkseg>\n";
            // Segments get 12, 8 and 4 points, so a track has 24 and the file 72. The last index,
            // 71, is 497 s in, so the times stay within their hour.
            for (int i = 0; i < 12 - 4 * segment; ++i) {
                point(index++, text);
            }
            text += "  </trkseg>\n";
        }
        text += " </trk>\n";
    }
    return text + "</gpx>\n";
}

// A seeded change of the sample: cut, bytes changed, structure put in or
// taken out, so that chunks start from every kind of state.
std::string Damaged(const std::string& sample, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text = sample;
    // The range includes the text's size, a valid place to insert, erase or resize, but not to
    // index. The standard leaves the distribution's exact results to the library, so a seed gives
    // the same file only with the same library.
    const auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, text.size())(random); };
    static const std::string inserts[] = {
        "<trk>", "</trk>\n", "<trkseg>", "</trkseg>", "<name>", "<name>x</name>", "<?xml ",
        "</xml>", "<gpx ", "</gpx>", "<trkpt lat=\"1\" lon=\"2\">", "</trkpt>", "<ele>",
        "<time>", "<time>2012-13-01T00:00:00Z</time>", "<ele>nan</ele>", std::string(10050, 'a'),
        "\r", "\0"s, ">", "\n", "<trkpt lat=\"1\" lon=\"2\"/>", "<trkpt lat=\"nan\" lon=\"2\">",
        "<trkpt lon=\"-180.5\" lat=\"2\">",
    };
    static const char bytes[] = {'<', '>', '\n', '\0', 'x', ' ', '/', '"', '9'};
    // Half the changes keep the file sound when they fall between points.
    static const std::string between[] = {
        "</trkseg><trkseg>\n", "</trkseg></trk><trk><name>N</name><trkseg>\n",
        "</trkseg></trk>\n<trk><trkseg>\n", "\n\n  \n", "<name>Late</name>\n",
        "<trkpt lat=\"2\" lon=\"3\"><ele>1</ele><time>2012-10-28T01:30:00Z</time></trkpt>\n",
        "<trkpt lat=\"2\" lon=\"3\"><name>P</name><time>2012-10-28T01:30:00Z</time></trkpt>\n",
        "<trkpt lat=\"90\" lon=\"-180\">\n<name>\n</name><time>2012-10-28T01:30:00Z</time>\n</trkpt>\n",
    };
    if (seed % 2 == 0) {
        for (int i = 0; i < 3; ++i) {
            // Finds the next line that starts with a tag in its first column, and the insertion
            // goes after its line break. The search starts at a random place, so it can find
            // nothing, and then that change is left out.
            const std::size_t line = text.find("\n<", at());
            if (line != std::string::npos) {
                text.insert(line + 1, between[random() % std::size(between)]);
            }
        }
        return text;
    }
    const int changes = 1 + static_cast<int>(seed % 3);
    for (int i = 0; i < changes; ++i) {
        switch (random() % 4) {
        case 0:
            // The new length is at most the present one, so this only ever cuts the end off.
            text.resize(at());
            break;
        case 1:
            if (!text.empty()) {
                // The remainder brings a place equal to the size back to 0; the check above avoids
                // dividing by zero once earlier changes have emptied the text.
                text[at() % text.size()] = bytes[random() % sizeof bytes];
            }
            break;
        case 2:
            text.insert(at(), inserts[random() % std::size(inserts)]);
            break;
        default: {
            const std::size_t from = at();
            // A count that reaches past the end is shortened to what is there, and at the very end
            // nothing is erased.
            text.erase(from, random() % 200);
            break;
        }
        }
    }
    return text;
}

// What a caller can observe of one read, kept together so that a chunked read can be compared with
// a single pass.
struct GpxRead {
    bool accepted = false;
    ParseList list;
    std::vector<std::string> messages;
};

GpxRead ReadGpx(const std::string& path, const ChunkingOptions& options)
{
    GpxRead read;
    RecordingMessageSink sink;
    read.accepted = ReadGpxParseList(path, sink, read.list, options);
    read.messages = sink.messages;
    return read;
}

TEST(ChunkedGpxReading, TellsTheBytesReadAndStopsWhenAsked)
{
    test::TemporaryFolder folder;
    const std::string path = folder.Write("ride.gpx", SampleGpx());
    const auto size = static_cast<std::uint64_t>(SampleGpx().size());
    // The last value is a limit this small file is not expected to reach, so that round reads to
    // the end.
    for (const int stopAfter : {1, 3, 1000000}) {
        SCOPED_TRACE(stopAfter);
        ChunkingOptions options;
        options.chunkBytes = 64;
        options.smallFileBytes = 1;
        std::vector<std::uint64_t> told;
        options.progress = [&](std::uint64_t read, std::uint64_t total) {
            EXPECT_EQ(total, size);
            // Nothing locks this list, so the test relies on the calls coming one at a time.
            told.push_back(read);
            // The call just recorded is counted, so with a limit of 3 the answers are true, true,
            // false, and no further call may follow the false.
            return static_cast<int>(told.size()) < stopAfter;
        };
        const GpxRead read = ReadGpx(path, options);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        if (stopAfter < 1000000) {
            // Stopped: no list, and no message, as nothing is wrong with the file.
            EXPECT_EQ(static_cast<int>(told.size()), stopAfter);
            EXPECT_FALSE(read.accepted);
            EXPECT_TRUE(read.list.activities.empty());
            EXPECT_EQ(read.messages, std::vector<std::string>());
        } else {
            EXPECT_TRUE(read.accepted);
            ASSERT_FALSE(told.empty());
            // The last count may be below the file's size: the test does not require a final call
            // that reports the whole.
            EXPECT_LE(told.back(), size);
        }
    }
}

TEST(ChunkedGpxReading, GivesTheListAndMessagesOfOnePass)
{
    const std::string sample = SampleGpx();
    test::TemporaryFolder folder;
    ChunkingOptions onePass;
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    onePass.quickForms = false; // the long way, which the quick forms must match
    int accepted = 0;
    for (unsigned seed = 0; seed < 120; ++seed) {
        // In London the sample's hour is the night the clocks go back: the
        // local times of one hour repeat.
        const test::ZoneSetting zone(seed % 3 == 0 ? "UTC" : "Europe/London");
        // Seed 0 keeps the sample whole, so at least one comparison is of an undamaged file.
        const std::string text = seed == 0 ? sample : Damaged(sample, seed);
        const std::string path = folder.Write("track.gpx", text);
        const GpxRead expected = ReadGpx(path, onePass);
        accepted += expected.accepted ? 1 : 0;
        // Chunks of a byte cut before every '>' and line break.
        for (const std::size_t chunkBytes : {seed % 8 == 0 ? 1 : 3, 11, 64, 333, 4096}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", chunks of " << chunkBytes);
            ChunkingOptions options;
            options.chunkBytes = chunkBytes;
            options.smallFileBytes = 1;
            // One to four threads, changing with the seed, so that the result is shown not to
            // depend on how the chunks are shared out.
            options.threads = 1 + seed % 4;
            const GpxRead read = ReadGpx(path, options);
            // Refused files are compared too: a damaged file must be turned down with the same
            // messages in the same order as in one pass.
            EXPECT_EQ(read.accepted, expected.accepted);
            EXPECT_EQ(read.messages, expected.messages);
            EXPECT_EQ(test::ParseListDifference(read.list, expected.list), "");
        }
    }
    // The changes leave enough files whole to compare lists, not only
    // messages.
    EXPECT_GT(accepted, 20);
}

TEST(ChunkedGpxReading, ReadsWithTheThreadsThatStartWhenOthersAreRefused)
{
    test::TemporaryFolder folder;
    const std::string path = folder.Write("track.gpx", SampleGpx());
    ChunkingOptions onePass;
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    const GpxRead expected = ReadGpx(path, onePass);
    ASSERT_TRUE(expected.accepted);
    // No worker at all, the first refused, and the third refused once two run.
    struct Case { std::size_t started; std::size_t refused; };
    for (const Case c : {Case{0, 100}, Case{0, 1}, Case{2, 100}}) {
        SCOPED_TRACE(testing::Message() << c.started << " started, then " << c.refused << " refused");
        ChunkingOptions options;
        options.chunkBytes = 64;
        options.smallFileBytes = 1;
        options.threads = 4;
        // The constructor takes the refusals first and the starts second, the reverse of the order
        // in Case. The object has to be alive during the read.
        const ThreadStartFailures failures(c.refused, c.started);
        const GpxRead read = ReadGpx(path, options);
        // Without a refusal the case would show nothing about failed starts, so at least one is
        // required.
        EXPECT_GE(failures.refused(), 1U);
        EXPECT_TRUE(read.accepted);
        EXPECT_EQ(read.messages, expected.messages);
        EXPECT_EQ(test::ParseListDifference(read.list, expected.list), "");
    }
}

TEST(ChunkedGpxReading, ConvertsTimesAsInOnePass)
{
    // Moscow went from UTC+4 to UTC+3 in October 2014 with no daylight-saving
    // flag on either side: the local times of that night repeat, and points
    // that come back to it keep their own instants and local times.
    const test::ZoneSetting zone("Europe/Moscow");
    test::TemporaryFolder folder;
    // The hours are taken in turn, so the points are not in order of time. Index 0 falls in
    // January at UTC+4, index 1 in late October at UTC+3 and index 5 in July at UTC+4 again, so a
    // conversion that carried on the offset of the point before would be wrong.
    const std::string path = folder.Write(
        "track.gpx", SampleGpx({"2014-01-15T10", "2014-10-26T01", "2014-12-15T10",
                                "2014-10-26T01", "2014-10-26T01", "2014-07-01T09"}));
    ChunkingOptions onePass;
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    onePass.quickForms = false; // the long way, which the quick forms must match
    const GpxRead expected = ReadGpx(path, onePass);
    ASSERT_TRUE(expected.accepted);
    for (const std::size_t chunkBytes : {1, 40, 150, 1000}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << chunkBytes);
        ChunkingOptions options;
        options.chunkBytes = chunkBytes;
        options.smallFileBytes = 1;
        const GpxRead read = ReadGpx(path, options);
        EXPECT_TRUE(read.accepted);
        EXPECT_EQ(test::ParseListDifference(read.list, expected.list), "");
    }
}

TEST(ChunkedGpxReading, ReadsOnlyRegularFilesInChunks)
{
    test::TemporaryFolder folder;
    const std::string sample = SampleGpx();
    const std::string path = folder.Write("track.gpx", sample);
    ChunkingOptions options;
    options.chunkBytes = 100;
    options.smallFileBytes = 1;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ChunkableFileSize(file, options), sample.size());
    // One byte above the file's size makes it count as small, and no size is returned for
    // chunking.
    options.smallFileBytes = sample.size() + 1;
    EXPECT_EQ(ChunkableFileSize(file, options), std::nullopt);
    std::fclose(file);
    options.smallFileBytes = 1;
    // Whether a folder can be opened for reading differs between systems, so the check runs only
    // where it can.
    if (std::FILE* opened = std::fopen(folder.path().c_str(), "rb")) {
        EXPECT_EQ(ChunkableFileSize(opened, options), std::nullopt);
        std::fclose(opened);
    }

    // A pipe is never opened: the open would wait for a writer.
    const std::string pipe = (folder.path() / "pipe.gpx").string();
    // No process writes to this pipe, so a reader that opened it would hang the test instead of
    // failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const GpxRead piped = ReadGpx(pipe, options);
    EXPECT_FALSE(piped.accepted);
    EXPECT_EQ(piped.messages, std::vector<std::string>{"Not a regular file"});
}

TEST(ChunkedGpxReading, ReadsTheSoundSampleWhole)
{
    const test::ZoneSetting zone("Europe/London");
    test::TemporaryFolder folder;
    const std::string path = folder.Write("track.gpx", SampleGpx());
    ChunkingOptions options;
    options.chunkBytes = 100;
    options.smallFileBytes = 1;
    const GpxRead read = ReadGpx(path, options);
    ASSERT_TRUE(read.accepted);
    EXPECT_TRUE(read.messages.empty());
    // These are fixed numbers from SampleGpx. The comparisons with one pass would still agree if
    // both ways lost the same track, name or point; this test would not.
    ASSERT_EQ(read.list.count(), 3);
    EXPECT_EQ(read.list.activities[0].name, "First");
    EXPECT_EQ(read.list.activities[1].name, "");
    EXPECT_EQ(read.list.activities[2].name, "Third");
    ASSERT_EQ(read.list.activities[2].segmentCount(), 3);
    EXPECT_EQ(read.list.activities[2].segments[1].pointCount(), 8);
}

} // namespace
} // namespace drovik
