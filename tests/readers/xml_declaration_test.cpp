#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"
#include "model/message_sink.h"
#include "support/fixtures.h"
#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace drovik {
namespace {

using Messages = std::vector<std::string>;
using ParseListReader = bool (*)(const std::string&, MessageSink&, ParseList&, const ChunkingOptions&);

struct Reading {
    bool accepted = false;
    ParseList list;
    Messages messages;
};

Reading Read(ParseListReader reader, const std::string& path, const ChunkingOptions& options)
{
    Reading reading;
    RecordingMessageSink sink;
    reading.accepted = reader(path, sink, reading.list, options);
    reading.messages = sink.messages;
    return reading;
}

// The text without its first line, the declaration.
std::string WithoutDeclaration(const std::string& text)
{
    return text.substr(text.find('\n') + 1);
}

struct Format {
    const char* name;
    ParseListReader reader;
    std::string text;
    // The message of a declaration on the second line: GPX counts the empty
    // piece between a '>' and the line break as an item of its own.
    const char* declarationOnTheSecondLine;
};

std::vector<Format> Formats()
{
    return {
        {"ride.gpx", ReadGpxParseList, test::GpxText({{"Ride", {{0, 10, 20, 30}}}, {"", {{100, 110}}}}),
         "ERROR:- item 3 - Duplicate <?xml ... ?>"},
        {"run.tcx", ReadTcxParseList, test::LappedRunTcxText(),
         "ERROR:- item 2 - Duplicate <?xml ... ?>"},
    };
}

// XML makes the declaration optional: a document without one reads exactly
// as with it, in one pass and in chunks of every size.
TEST(XmlDeclaration, IsOptionalAndItsAbsenceChangesNothing)
{
    test::TemporaryFolder folder;
    ChunkingOptions onePass;
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    onePass.quickForms = false;
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        ASSERT_EQ(format.text.rfind("<?xml ", 0), 0u);
        const Reading declared = Read(format.reader, folder.Write(format.name, format.text), onePass);
        ASSERT_TRUE(declared.accepted);
        ASSERT_FALSE(declared.list.activities.empty());
        const std::string path = folder.Write(format.name, WithoutDeclaration(format.text));
        for (const std::size_t chunkBytes : {0, 1, 17, 200}) {
            SCOPED_TRACE(chunkBytes);
            ChunkingOptions options = onePass;
            if (chunkBytes != 0) {
                options.chunkBytes = chunkBytes;
                options.smallFileBytes = 1;
                options.quickForms = true;
            }
            const Reading bare = Read(format.reader, path, options);
            EXPECT_TRUE(bare.accepted);
            EXPECT_EQ(bare.messages, Messages());
            EXPECT_EQ(test::ParseListDifference(bare.list, declared.list), "");
        }
    }
}

// A declaration is the document's first item or nothing: one after the root
// element has opened is refused where it stands, in both readings.
TEST(XmlDeclaration, AfterTheRootElementIsRefused)
{
    test::TemporaryFolder folder;
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        std::string text = WithoutDeclaration(format.text);
        const std::size_t secondLine = text.find('\n') + 1;
        text.insert(secondLine, "<?xml version=\"1.0\"?>\n");
        const std::string path = folder.Write(format.name, text);
        for (const std::size_t chunkBytes : {0, 5}) {
            SCOPED_TRACE(chunkBytes);
            ChunkingOptions options;
            if (chunkBytes != 0) {
                options.chunkBytes = chunkBytes;
                options.smallFileBytes = 1;
            }
            const Reading reading = Read(format.reader, path, options);
            EXPECT_FALSE(reading.accepted);
            EXPECT_TRUE(reading.list.activities.empty());
            EXPECT_EQ(reading.messages, Messages{format.declarationOnTheSecondLine});
        }
    }
}

} // namespace
} // namespace drovik
