#pragma once

// Reading a whole FIT file held in memory on several threads, with the list
// and lines the streaming read gives: the decoder's whole-file mode.

#include "model/message_sink.h"
#include "model/parse_list.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace drovik {

// How the whole-file reader divides its work. Tests make the pieces tiny, so
// that small files take every path a large one takes.
struct FitImageOptions {
    std::size_t recordsPerChunk = 4096;                 // records decoded as one piece of work
    std::size_t chunksPerThread = 4;                    // fewest pieces a thread is started for
    std::size_t crcThreadBytes = std::size_t{256} << 10; // from this size the CRC is summed on a thread of its own
};

enum class FitImageOutcome : std::uint8_t {
    Declined, // nothing touched: the bytes are the streaming decoder's to read
    Read,     // what ParseFitBytes returning true gives
    Failed,   // what ParseFitBytes returning false gives, `failure` set
};

// Reads the bytes of a whole FIT file to the same list, lines and failure as
// ParseFitBytes: the decoder in its whole-file mode walks the messages once,
// the import takes them as the streaming read does, and the runs of records
// are decoded on several threads straight into their segments, the CRC
// summed meanwhile. It declines, before touching anything, every file the
// streaming read would not read to its end, a record with a compressed
// timestamp header, and a file with more definitions or messages than the
// walk keeps.
FitImageOutcome ParseFitImage(const std::uint8_t* bytes, std::size_t size, ParseList& list, MessageSink& sink,
                              std::string& failure, const FitImageOptions& options = FitImageOptions());

} // namespace drovik
