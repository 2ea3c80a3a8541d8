#pragma once

#include "model/message_sink.h"
#include "model/parse_list.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace drovik {

// How ReadTcxFile reads a file: a regular file of at least `smallFileBytes`
// is read as consecutive chunks on several threads, with the same parse list
// and the same messages as the reading of the whole file line by line, which
// every other file gets. Tests set small values to read small files in many
// tiny chunks.
struct TcxReadSettings {
    std::uint64_t smallFileBytes = std::uint64_t{4} << 20;
    std::uint64_t chunkBytes = 0;     // 0: chosen from the file's size and the threads
    std::size_t blockBytes = std::size_t{256} << 10; // what one pread of a chunk fetches
    unsigned threads = 0;             // 0: one per core
};

// Reads a TCX file into `list` (kind and every node as the file gives them).
// False: every message has been reported and `list` is empty.
bool ReadTcxParseList(const std::string& path, MessageSink& sink, ParseList& list,
                      const TcxReadSettings& settings = {});

} // namespace drovik
