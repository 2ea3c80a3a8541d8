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

#include <zlib.h>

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

std::vector<std::uint8_t> Gzipped(const std::uint8_t* data, std::size_t size)
{
    z_stream stream{};
    std::vector<std::uint8_t> out;
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return out;
    }
    out.resize(deflateBound(&stream, static_cast<uLong>(size)) + 32);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(status == Z_STREAM_END ? stream.total_out : 0);
    deflateEnd(&stream);
    return out;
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
    const std::vector<std::uint8_t> packed = Gzipped(data, size);
    if (packed.empty() || size > packed.size() * 200) {
        return 0; // beyond the bound a gzipped file is refused as a bomb
    }
    const std::string plainPath = drovik::fuzz::WriteScratchFile(data, size, extension);
    const Reading plain = Read(plainPath, format);
    const std::string packedPath = drovik::fuzz::WriteScratchFile(packed.data(), packed.size(), extension + ".gz");
    const Reading inflated = Read(packedPath, format);
    drovik::fuzz::Check(inflated.ok == plain.ok, "the gzipped file ends otherwise than the plain one");
    drovik::fuzz::Check(inflated.messages == plain.messages, "the gzipped file shows other messages");
    drovik::fuzz::Check(drovik::fuzz::SameParseList(inflated.list, plain.list), "the gzipped file gives another list");
    return 0;
}
