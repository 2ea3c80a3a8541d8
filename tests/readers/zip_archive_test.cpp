/*
 * Builds zip archives in memory, writes them to a temporary folder and checks that activity files
 * inside them can be listed, read and refused. One sample export feeds both the listing test and
 * the reading test, so a change to its members must be carried into the names and cases expected
 * there. Members are addressed by a path that runs on through the archive, as in
 * "export.zip/watch.zip/b.gpx". The last test makes its own archives, each with one fault, and
 * compares the exact message.
 */
#include "readers/archive_path.h"
#include "readers/fit/fit_reader.h"
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"
#include "readers/zip_archive.h"
#include "model/message_sink.h"
#include "support/fixtures.h"
#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik {
namespace {

using Messages = std::vector<std::string>;
using test::ZipEntry;

std::string Ride() { return test::GpxText({{"Ride", {{0, 10, 20, 30}}}}); }

// A bulk export: activities beside other files, one gzipped, and a zip of
// more inside, deflated and stored (read in place).
std::string Export()
{
    // The false stores b.gpx without compression, so the inner zip holds both kinds of member. The
    // capitals in c.TCX show that the extension is matched whatever its case, and notes.txt is
    // there to be passed over.
    const std::string inner = test::ZipBytes({{"b.gpx", Ride(), false}, {"notes.txt", "x"}, {"c.TCX", test::LappedRunTcxText()}});
    return test::ZipBytes({{"activities/", ""},
                           {"activities/a.gpx", Ride()},
                           {"activities.csv", "Filename,Activity Name\n"},
                           {"activities/z.gpx.gz", test::GzipBytes(Ride())},
                           {"watch.zip", inner},
                           {"broken.zip", "not a zip"},
                           {"stored.zip", inner, false}});
}

TEST(ArchiveActivities, ListsTheActivityFilesOneZipDeep)
{
    test::TemporaryFolder folder;
    const std::string path = folder.Write("export.zip", Export());
    std::vector<ArchiveEntry> entries;
    std::vector<RefusedMember> refused;
    std::string refusal;
    // A broken zip inside does not fail the listing: it lands in refused with its own reason,
    // while the rest is still listed.
    ASSERT_TRUE(ListArchiveActivities(path, entries, refusal, &refused)) << refusal;
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].name, "broken.zip");
    EXPECT_EQ(refused[0].refusal, "Can't read the zip file: not a zip archive");
    std::vector<std::string> names;
    for (const ArchiveEntry& entry : entries) {
        names.push_back(entry.name);
    }
    // The order is that of the archive, with an inner zip's members standing where the zip stood.
    // The folder, the csv and the text file are left out without counting as refused.
    EXPECT_EQ(names, (std::vector<std::string>{"activities/a.gpx", "activities/z.gpx.gz", "watch.zip/b.gpx",
                                               "watch.zip/c.TCX", "stored.zip/b.gpx", "stored.zip/c.TCX"}));
    // The size is that of the unpacked text, even for a deflated member or one in an inner zip.
    EXPECT_EQ(entries[0].size, Ride().size());
    EXPECT_EQ(entries[3].size, test::LappedRunTcxText().size());
}

// A member reads exactly as the plain file, whole and in chunks, whether
// stored, deflated, gzipped inside or in the zip inside.
TEST(ArchiveActivities, ReadsEachMemberAsThePlainFile)
{
    test::TemporaryFolder folder;
    const std::string archive = folder.Write("export.zip", Export());
    const std::string plainGpx = folder.Write("plain.gpx", Ride());
    const std::string plainTcx = folder.Write("plain.tcx", test::LappedRunTcxText());
    struct Case { std::string member; const std::string* plain; bool tcx; };
    const Case cases[] = {
        {"activities/a.gpx", &plainGpx, false},
        {"activities/z.gpx.gz", &plainGpx, false},
        {"watch.zip/b.gpx", &plainGpx, false},
        {"watch.zip/c.TCX", &plainTcx, true},
        {"stored.zip/b.gpx", &plainGpx, false},
        {"stored.zip/c.TCX", &plainTcx, true},
    };
    for (const Case& c : cases) {
        for (const std::size_t chunkBytes : {0, 13}) {
            SCOPED_TRACE(testing::Message() << c.member << " in chunks of " << chunkBytes);
            ChunkingOptions options;
            // With 0 the default options stand; with 13 the limit for small files drops to one
            // byte, so that the text really is read in pieces.
            if (chunkBytes != 0) {
                options.chunkBytes = chunkBytes;
                options.smallFileBytes = 1;
            }
            const auto read = c.tcx ? ReadTcxParseList : ReadGpxParseList;
            RecordingMessageSink sink;
            ParseList member;
            ParseList plain;
            // The front() is evaluated only if the read fails, so the empty sink of a good read
            // does no harm.
            ASSERT_TRUE(read(archive + "/" + c.member, sink, member, options)) << sink.messages.front();
            ASSERT_TRUE(read(*c.plain, sink, plain, options));
            EXPECT_EQ(test::ParseListDifference(member, plain), "");
        }
    }
    RecordingMessageSink sink;
    LoadedFile file;
    ASSERT_TRUE(ReadGpxFile(archive + "/watch.zip/b.gpx", sink, file));
    // The name is the last part of the path alone, without the archive or the inner zip.
    EXPECT_EQ(file.name, "b.gpx");
}

// Each fault is refused with one message and leaves the file on screen; a
// member that says it inflates too far is refused before any inflating, one
// whose size lies as soon as it passes the bound.
TEST(ArchiveActivities, RefusesEachFaultOfAMember)
{
    test::TemporaryFolder folder;
    // 64 MiB of one letter deflates to very little, so the archive stays small while its member
    // expands enormously.
    const std::string big(std::size_t{64} << 20, 'x');
    ZipEntry encrypted{"a.gpx", Ride()};
    encrypted.encrypted = true;
    ZipEntry badCrc{"a.gpx", Ride()};
    badCrc.crcChange = 1;
    ZipEntry bomb{"a.gpx", big};
    ZipEntry lyingBomb{"a.gpx", big};
    // The stated 1000 bytes pass a check made beforehand, so only counting the output while
    // inflating can stop this one.
    lyingBomb.sizeGiven = 1000;
    ZipEntry shortSize{"a.gpx", Ride()};
    shortSize.sizeGiven = 10;
    ZipEntry bzip2{"a.gpx", Ride()};
    bzip2.method = 12;
    std::string cutData = test::ZipBytes({{"a.gpx", Ride()}});
    // Offset 60 lies past the 35 bytes of local header and name. The end record survives, but the
    // directory now starts 40 bytes before the offset recorded there, hence a broken directory and
    // not "not a zip archive".
    cutData.erase(60, 40);
    struct Case { const char* what; std::string archive; std::string member; std::string message; };
    const Case cases[] = {
        {"encrypted", test::ZipBytes({encrypted}), "a.gpx", "Can't read the zip file: the member is encrypted"},
        {"bad check sum", test::ZipBytes({badCrc}), "a.gpx", "Can't read the zip file: incorrect data check"},
        {"wrong size", test::ZipBytes({shortSize}), "a.gpx", "Can't read the zip file: incorrect data check"},
        {"bomb", test::ZipBytes({bomb}), "a.gpx", "a.gpx expands too far to be an activity file"},
        {"bomb that lies", test::ZipBytes({lyingBomb}), "a.gpx", "a.gpx expands too far to be an activity file"},
        {"other method", test::ZipBytes({bzip2}), "a.gpx", "Can't read the zip file: compression method 12 is not supported"},
        {"broken archive", Ride(), "a.gpx", "Can't read the zip file: not a zip archive"},
        {"bytes taken out", cutData, "a.gpx", "Can't read the zip file: broken central directory"},
        {"missing member", test::ZipBytes({{"a.gpx", Ride()}}), "b.gpx", "Can't open the file: no such member in the archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = folder.Write("export.zip", c.archive);
        RecordingMessageSink sink;
        LoadedFile file;
        // A name set beforehand shows whether a refused read has touched the caller's file.
        file.name = "before.gpx";
        EXPECT_FALSE(ReadGpxFile(archive + "/" + c.member, sink, file));
        EXPECT_EQ(sink.messages, Messages{c.message});
        EXPECT_EQ(file.name, "before.gpx");
    }
    const std::string archive = folder.Write("bomb.zip", test::ZipBytes({{"a.fit", big}}));
    ParseList list;
    RecordingMessageSink sink;
    std::string failure;
    // The FIT reader hands its refusal back in the failure string, so the text is checked there
    // and not in the sink.
    EXPECT_FALSE(ParseFitFile(archive + "/a.fit", list, sink, failure));
    EXPECT_EQ(failure, "a.fit expands too far to be an activity file");
}

} // namespace
} // namespace drovik
