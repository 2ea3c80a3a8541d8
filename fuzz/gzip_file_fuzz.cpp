// Any bytes as a gzipped activity file: half of the inputs as they come, to
// search the inflating and its refusals; the other half gzipped first, each
// read as .gpx.gz, .tcx.gz or .fit.gz and held to the reading of the same
// bytes as the plain file: the same outcome, messages and parse list.
#include "fuzz_support.h"

#include "model/message_sink.h"
#include "model/parse_list.h"
#include "readers/fit/fit_reader.h"
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"
#include "support/fixtures.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Reading {
    bool ok = false;
    drovik::ParseList list;
    std::vector<std::string> messages;
};

Reading Read(const std::string& path, unsigned format)
{
    Reading reading;
    drovik::RecordingMessageSink sink;
    if (format == 2) {
        reading.list.kind = drovik::FitLaps;
        std::string failure;
        reading.ok = drovik::ParseFitFile(path, reading.list, sink, failure);
        sink.messages.push_back(failure);
    } else {
        drovik::ChunkingOptions options;
        reading.ok = format == 0 ? drovik::ReadGpxParseList(path, sink, reading.list, options)
                                 : drovik::ReadTcxParseList(path, sink, reading.list, options);
    }
    reading.messages = sink.messages;
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint64_t hash = drovik::fuzz::InputHash(data, size);
    const unsigned format = static_cast<unsigned>(hash % 3);
    const char* const extensions[] = {".gpx", ".tcx", ".fit"};
    const std::string extension = extensions[format];
    if ((hash >> 8) % 2 == 0) {
        const std::string path = drovik::fuzz::WriteScratchFile(data, size, extension + ".gz");
        const Reading reading = Read(path, format);
        drovik::fuzz::Check(reading.ok || !reading.messages.empty(), "a refused gzip file without a reason");
        return 0;
    }
    const std::string packed = drovik::test::GzipBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (packed.empty() || size > packed.size() * 200) {
        return 0; // beyond the bound a gzipped file is refused as a bomb
    }
    const std::string plainPath = drovik::fuzz::WriteScratchFile(data, size, extension);
    const Reading plain = Read(plainPath, format);
    const std::string packedPath = drovik::fuzz::WriteScratchFile(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size(),
                                                                   extension + ".gz");
    const Reading inflated = Read(packedPath, format);
    drovik::fuzz::Check(inflated.ok == plain.ok, "the gzipped file ends otherwise than the plain one");
    drovik::fuzz::Check(inflated.messages == plain.messages, "the gzipped file shows other messages");
    drovik::fuzz::Check(drovik::fuzz::SameParseList(inflated.list, plain.list), "the gzipped file gives another list");
    return 0;
}
