// Any bytes as a .zip archive, and any bytes as the members of one: half of
// the inputs are read as an archive as they come, to search the directory's
// reading and its refusals; the other half become the members of a sound
// archive (stored or deflated, a zip inside it, some members' check sums or
// sizes changed), each member read through the archive and held to the
// reading of its bytes as a plain file.
#include "fuzz_support.h"

#include "model/message_sink.h"
#include "model/parse_list.h"
#include "readers/archive_path.h"
#include "readers/gpx_reader.h"
#include "support/fixtures.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Members read through an archive at most, so that a run stays short.
constexpr std::size_t largestMembersRead = 8;

struct Reading {
    bool ok = false;
    drovik::ParseList list;
    std::vector<std::string> messages;
};

Reading Read(const std::string& path)
{
    Reading reading;
    drovik::RecordingMessageSink sink;
    reading.ok = drovik::ReadGpxParseList(path, sink, reading.list, drovik::ChunkingOptions());
    reading.messages = sink.messages;
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint64_t hash = drovik::fuzz::InputHash(data, size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (hash % 2 == 0) {
        const std::string path = drovik::fuzz::WriteScratchFile(data, size, ".zip");
        std::vector<drovik::ArchiveEntry> entries;
        std::string refusal;
        if (!drovik::ListArchiveActivities(path, entries, refusal)) {
            drovik::fuzz::Check(!refusal.empty(), "an archive refused without a reason");
            return 0;
        }
        for (std::size_t i = 0; i < entries.size() && i < largestMembersRead; ++i) {
            const Reading reading = Read(path + "/" + entries[i].name);
            drovik::fuzz::Check(reading.ok || !reading.messages.empty(), "a member refused without a reason");
        }
        return 0;
    }
    // The input cut in two: a stored member and a deflated one, both also
    // in a zip inside; now and then one's check sum or size is wrong.
    const std::string first = bytes.substr(0, size / 2);
    const std::string second = bytes.substr(size / 2);
    drovik::test::ZipEntry stored{"a.gpx", first, false};
    drovik::test::ZipEntry deflated{"b/c.gpx", second, true};
    const bool damaged = (hash >> 8) % 4 == 0;
    if (damaged) {
        ((hash >> 10) % 2 == 0 ? stored : deflated).crcChange = 1 + static_cast<std::uint32_t>(hash >> 12) % 255;
    }
    const std::string inner = drovik::test::ZipBytes({stored, deflated});
    const std::string archive = drovik::test::ZipBytes({stored, deflated, {"inner.zip", inner, (hash >> 9) % 2 == 0}});
    const std::string archivePath = drovik::fuzz::WriteScratchFile(
        reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size(), ".zip");
    struct Member { std::string name; const std::string* plain; bool whole; };
    const Member members[] = {
        {"a.gpx", &first, !(damaged && stored.crcChange != 0)},
        {"b/c.gpx", &second, !(damaged && deflated.crcChange != 0)},
        {"inner.zip/a.gpx", &first, !(damaged && stored.crcChange != 0)},
        {"inner.zip/b/c.gpx", &second, !(damaged && deflated.crcChange != 0)},
    };
    for (const Member& member : members) {
        const Reading inArchive = Read(archivePath + "/" + member.name);
        if (!member.whole) {
            drovik::fuzz::Check(!inArchive.ok && inArchive.messages.size() == 1, "a bad check sum was read");
            continue;
        }
        const std::string plainPath = drovik::fuzz::WriteScratchFile(
            reinterpret_cast<const std::uint8_t*>(member.plain->data()), member.plain->size(), ".gpx");
        const Reading plain = Read(plainPath);
        drovik::fuzz::Check(inArchive.ok == plain.ok, "a member ends otherwise than the plain file");
        drovik::fuzz::Check(inArchive.messages == plain.messages, "a member shows other messages");
        drovik::fuzz::Check(drovik::fuzz::SameParseList(inArchive.list, plain.list), "a member gives another list");
    }
    return 0;
}
