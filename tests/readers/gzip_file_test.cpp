/*
 * Checks that gzipped activity files are recognised by name and read like their unpacked
 * originals, and that damaged or oversized ones are refused. Texts are built and packed in memory,
 * written to a temporary folder and read back through the GPX and FIT readers, whose messages,
 * names and parse lists are compared. The refusal cases start from one valid packed text and
 * damage it at chosen places, so that a case reaches one particular check.
 */
#include "readers/gpx_reader.h"
#include "readers/gzip_file.h"
#include "readers/fit/fit_reader.h"
#include "model/message_sink.h"
#include "support/fit_writer.h"
#include "support/fixtures.h"
#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik {
namespace {

using Messages = std::vector<std::string>;

// The suffix is matched without regard to letter case and the rest of the path keeps its own. A
// path that is nothing but ".gz" has no name left over, so it doesn't count as gzip.
TEST(GzipSuffix, NamesTheFormatWithoutIt)
{
    struct Case { const char* path; bool gzip; const char* without; };
    const Case cases[] = {
        {"ride.fit.gz", true, "ride.fit"},
        {"a/Ride.GPX.GZ", true, "a/Ride.GPX"},
        {"ride.gz", true, "ride"},
        {".gz", false, ".gz"},
        {"ride.gpx", false, "ride.gpx"},
        {"ride.tgz", false, "ride.tgz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(HasGzipSuffix(c.path), c.gzip);
        EXPECT_EQ(WithoutGzipSuffix(c.path), c.without);
    }
}

// The inflated bytes are read as the plain file is, whole or in chunks.
TEST(GzipFile, ReadsAsThePlainFileInEveryReading)
{
    test::TemporaryFolder folder;
    const std::string text = test::GpxText({{"Ride", {{0, 10, 20, 30, 40}}}});
    const std::string plain = folder.Write("ride.gpx", text);
    // A gzip file may hold several members, read as one text joined together. The empty second
    // member must add nothing and must not end the reading with an error.
    const std::string packed = folder.Write("ride.gpx.GZ", test::GzipBytes(text) + test::GzipBytes(""));
    // 0 stands for the default options; 1 and 50 cut the inflated text into chunks.
    for (const std::size_t chunkBytes : {0, 1, 50}) {
        SCOPED_TRACE(chunkBytes);
        ChunkingOptions options;
        if (chunkBytes != 0) {
            options.chunkBytes = chunkBytes;
            options.smallFileBytes = 1;
        }
        RecordingMessageSink plainSink;
        RecordingMessageSink packedSink;
        ParseList plainList;
        ParseList packedList;
        ASSERT_TRUE(ReadGpxParseList(plain, plainSink, plainList, options));
        ASSERT_TRUE(ReadGpxParseList(packed, packedSink, packedList, options)) << packedSink.messages[0];
        EXPECT_EQ(packedSink.messages, Messages());
        EXPECT_EQ(test::ParseListDifference(packedList, plainList), "");
    }
    RecordingMessageSink sink;
    LoadedFile file;
    ASSERT_TRUE(ReadGpxFile(packed, sink, file));
    EXPECT_EQ(file.name, "ride.gpx.GZ");
}

// Broken data, a bad check sum and a bomb are each refused with one message
// and leave the file on screen as it was; a bomb is refused as soon as it
// passes its bound, in a little memory.
TEST(GzipFile, RefusesBrokenDataABadCheckSumAndBombs)
{
    test::TemporaryFolder folder;
    const std::string text = test::GpxText({{"Ride", {{0, 10, 20}}}});
    const std::string packed = test::GzipBytes(text);
    std::string badCrc = packed;
    // The last eight bytes are the check sum and then the length, four bytes each, so the sixth
    // from the end lies in the check sum. The data before it still inflates.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 1);
    std::string broken = packed;
    // A gzip header without optional fields takes 10 bytes, so index 12 lies in the compressed
    // data.
    broken[12] = static_cast<char>(0xFF);
    // 200 times its size is the bound: a text of one letter compresses a thousandfold.
    const std::string bomb = test::GzipBytes(std::string(std::size_t{64} << 20, 'x'));
    struct Case { const char* name; std::string bytes; std::string message; };
    const Case cases[] = {
        {"crc.gpx.gz", badCrc, "Can't read the gzip file: incorrect data check"},
        {"cut.gpx.gz", packed.substr(0, packed.size() / 2), "Can't read the gzip file: unexpected end of file"},
        {"broken.gpx.gz", broken, "Can't read the gzip file: invalid code lengths set"},
        {"plain.gpx.gz", text, "Can't read the gzip file: incorrect header check"},
        {"empty.gpx.gz", "", "Can't read the gzip file: unexpected end of file"},
        {"bomb.gpx.gz", bomb, "bomb.gpx.gz expands too far to be an activity file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageSink sink;
        LoadedFile file;
        // A name set beforehand shows whether a refused read touched the file.
        file.name = "before.gpx";
        EXPECT_FALSE(ReadGpxFile(folder.Write(c.name, c.bytes), sink, file));
        EXPECT_EQ(sink.messages, Messages{c.message});
        EXPECT_EQ(file.name, "before.gpx");
    }
    RecordingMessageSink sink;
    LoadedFile file;
    std::string failure;
    ParseList list;
    // The FIT reader hands its reason back in a string instead of the sink.
    EXPECT_FALSE(ParseFitFile(folder.Write("bomb.fit.gz", bomb), list, sink, failure));
    EXPECT_EQ(failure, "bomb.fit.gz expands too far to be an activity file");
}

} // namespace
} // namespace drovik
