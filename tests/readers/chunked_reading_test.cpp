#include "readers/chunked_reading.h"
#include "readers/gpx_reader.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>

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
    while ((read = scanner.ReadTrimmedLine(line, sink)) == 1) {
        texts.push_back(line);
    }
    texts.push_back("end " + std::to_string(read));
    texts.insert(texts.end(), sink.messages.begin(), sink.messages.end());
    return texts;
}

TEST(LineTagScanner, ReadsBytesInMemoryAndRangesOfAStreamAsAWholeFile)
{
    const std::string stretch(10050, 'y');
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
            const Texts expected = ReadAll(whole);

            LineTagScanner inMemory(bytes, mode);
            EXPECT_EQ(ReadAll(inMemory), expected);

            // A range that ends at the file's end reads like the whole file.
            std::rewind(stream);
            LineTagScanner range(stream, mode, bytes.size());
            EXPECT_EQ(ReadAll(range), expected);
            std::fclose(stream);
        }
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
        std::optional<std::uint64_t> start;
    };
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

// A sound file with what a chunk cannot read alone: names, tracks and
// segments opening and closing, the root tag's attributes on the next line,
// and times in the hour that occurs twice in London.
std::string SampleGpx()
{
    std::string text = "<?xml version=\"1.0\"?>\n<gpx\n version=\"1.1\">\n";
    int second = 0;
    const auto point = [&](int index, std::string& into) {
        char buffer[400];
        const int minute = (second / 60) % 60;
        std::snprintf(buffer, sizeof buffer,
                      index % 3 == 0
                          ? "   <trkpt lat=\"51.%04d\" lon=\"-0.%04d\">\n    <ele>%d.5</ele>\n"
                            "    <time>2012-10-28T01:%02d:%02dZ</time>\n   </trkpt>\n"
                          : index % 3 == 1
                          ? "<TRKPT lon=\"-0.%04d\" lat=\"51.%04d\"><ele>%d</ele><time>"
                            "2012-10-28T01:%02d:%02dZ</time></trkpt>\n"
                          : "   <trkpt lat=\"51.%04d\" lon=\"-0.%04d\"><ele>%d</ele>"
                            "<time>2012-10-28T01:%02d:%02d.5Z</time></trkpt>\n",
                      index, index * 7 % 10000, index % 50, minute, second % 60);
        into += buffer;
        second += 7;
    };
    int index = 0;
    for (int track = 0; track < 3; ++track) {
        text += " <trk>\n";
        if (track != 1) {
            text += track == 0 ? "  <name>First</name>\n" : "  <Name>Third</name>\n";
        }
        for (int segment = 0; segment < 3; ++segment) {
            text += "  <trkseg>\n";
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
    const auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, text.size())(random); };
    static const std::string inserts[] = {
        "<trk>", "</trk>\n", "<trkseg>", "</trkseg>", "<name>", "<name>x</name>", "<?xml ",
        "</xml>", "<gpx ", "</gpx>", "<trkpt lat=\"1\" lon=\"2\">", "</trkpt>", "<ele>",
        "<time>", "<time>2012-13-01T00:00:00Z</time>", "<ele>nan</ele>", std::string(10050, 'a'),
        "\r", "\0"s, ">", "\n",
    };
    static const char bytes[] = {'<', '>', '\n', '\0', 'x', ' ', '/', '"', '9'};
    // Half the changes keep the file sound when they fall between points.
    static const std::string between[] = {
        "</trkseg><trkseg>\n", "</trkseg></trk><trk><name>N</name><trkseg>\n",
        "</trkseg></trk>\n<trk><trkseg>\n", "\n\n  \n", "<name>Late</name>\n",
        "<trkpt lat=\"2\" lon=\"3\"><ele>1</ele><time>2012-10-28T01:30:00Z</time></trkpt>\n",
    };
    if (seed % 2 == 0) {
        for (int i = 0; i < 3; ++i) {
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
            text.resize(at());
            break;
        case 1:
            if (!text.empty()) {
                text[at() % text.size()] = bytes[random() % sizeof bytes];
            }
            break;
        case 2:
            text.insert(at(), inserts[random() % std::size(inserts)]);
            break;
        default: {
            const std::size_t from = at();
            text.erase(from, random() % 200);
            break;
        }
        }
    }
    return text;
}

std::uint64_t Bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

void ExpectSameList(const ParseList& actual, const ParseList& expected)
{
    EXPECT_EQ(actual.kind, expected.kind);
    ASSERT_EQ(actual.count(), expected.count());
    for (int a = 0; a < actual.count(); ++a) {
        const ParseActivity& activity = actual.activities[a];
        const ParseActivity& wanted = expected.activities[a];
        EXPECT_EQ(activity.name, wanted.name);
        ASSERT_EQ(activity.segmentCount(), wanted.segmentCount());
        for (int s = 0; s < activity.segmentCount(); ++s) {
            const ParseSegment& segment = activity.segments[s];
            const ParseSegment& wantedSegment = wanted.segments[s];
            EXPECT_EQ(Bits(segment.earliestTime), Bits(wantedSegment.earliestTime));
            ASSERT_EQ(segment.pointCount(), wantedSegment.pointCount());
            for (int p = 0; p < segment.pointCount(); ++p) {
                const ParsePoint& point = segment.points[p];
                const ParsePoint& wantedPoint = wantedSegment.points[p];
                EXPECT_EQ(Bits(point.latitude), Bits(wantedPoint.latitude));
                EXPECT_EQ(Bits(point.longitude), Bits(wantedPoint.longitude));
                EXPECT_EQ(Bits(point.elevation), Bits(wantedPoint.elevation));
                EXPECT_EQ(point.calendarTime, wantedPoint.calendarTime);
                EXPECT_EQ(Bits(point.timeValue), Bits(wantedPoint.timeValue));
            }
        }
    }
}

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

// Points are read in the zone's local time: a zone with a changing offset
// makes the order of the time conversions matter.
class InLondon {
public:
    InLondon()
    {
        if (const char* zone = std::getenv("TZ")) {
            saved_ = zone;
        }
        setenv("TZ", "Europe/London", 1);
        tzset();
    }
    ~InLondon()
    {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(ChunkedGpxReading, GivesTheListAndMessagesOfOnePass)
{
    const InLondon zone;
    const std::string sample = SampleGpx();
    test::TemporaryFolder folder;
    ChunkingOptions onePass;
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    int accepted = 0;
    for (unsigned seed = 0; seed < 160; ++seed) {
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
            options.threads = 1 + seed % 4;
            const GpxRead read = ReadGpx(path, options);
            EXPECT_EQ(read.accepted, expected.accepted);
            EXPECT_EQ(read.messages, expected.messages);
            ExpectSameList(read.list, expected.list);
        }
    }
    // The changes leave enough files whole to compare lists, not only
    // messages.
    EXPECT_GT(accepted, 20);
}

TEST(ChunkedGpxReading, ReadsTheSoundSampleWhole)
{
    const InLondon zone;
    test::TemporaryFolder folder;
    const std::string path = folder.Write("track.gpx", SampleGpx());
    ChunkingOptions options;
    options.chunkBytes = 100;
    options.smallFileBytes = 1;
    const GpxRead read = ReadGpx(path, options);
    ASSERT_TRUE(read.accepted);
    EXPECT_TRUE(read.messages.empty());
    ASSERT_EQ(read.list.count(), 3);
    EXPECT_EQ(read.list.activities[0].name, "First");
    EXPECT_EQ(read.list.activities[1].name, "");
    EXPECT_EQ(read.list.activities[2].name, "Third");
    ASSERT_EQ(read.list.activities[2].segmentCount(), 3);
    EXPECT_EQ(read.list.activities[2].segments[1].pointCount(), 8);
}

} // namespace
} // namespace drovik
