// Any bytes as a .fit file, read into a parse list the way a file is read
// (the whole-file reader, the streaming decoder where it declines) and
// nothing more: no assembly, no tables, no comparison. Most inputs get a
// file CRC made to match, so that the messages behind the check are reached.
#include "fuzz_support.h"

#include "model/message_sink.h"
#include "model/parse_list.h"
#include "readers/fit/fit_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    if (drovik::fuzz::InputHash(data, size) % 8 != 0) {
        drovik::fuzz::MatchFileCrc(bytes);
    }
    const std::string path = drovik::fuzz::WriteScratchFile(bytes.data(), bytes.size(), ".fit");
    drovik::ParseList list;
    list.kind = drovik::FitLaps;
    drovik::RecordingMessageSink sink;
    std::string failure;
    const bool ok = drovik::ParseFitFile(path, list, sink, failure);
    drovik::fuzz::Check(ok || !failure.empty(), "a refused FIT file without a reason");
    drovik::FreeParseList(list);
    return 0;
}
