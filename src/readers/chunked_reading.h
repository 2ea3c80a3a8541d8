#pragma once

// Reading a large XML activity file in chunks on several threads, with the
// same reads, in the same order, as LineTagScanner gives for the whole file.
// The one driver of the line-based readers (line_reading.h) builds on it.

#include "model/parse_list.h"
#include "readers/line_tag_scanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

namespace drovik {

// How a file is cut. Tests set tiny chunks to cut small files everywhere.
struct ChunkingOptions {
    std::size_t chunkBytes = std::size_t{1} << 20;
    // Files smaller than this (and anything but a regular file) are read in
    // one pass with LineTagScanner.
    std::uint64_t smallFileBytes = std::uint64_t{2} << 20;
    // Threads that scan chunks (the calling thread merges them); 0: one per
    // core, up to sixteen.
    unsigned threads = 0;
    // Told on the calling thread, after each chunk is merged, how many bytes
    // of the file are read; false stops the reading there. Empty: no one asks.
    std::function<bool(std::uint64_t bytesRead, std::uint64_t fileSize)> progress;
    // Whether the usual reads of a point are taken the quick way, as every
    // reading does; tests and fuzzing turn it off to hold the quick way to
    // the rules' long one.
    bool quickForms = true;
};

// The size of the open file when it is a regular file worth reading in
// chunks; empty for a small file, a pipe, a folder or a file that cannot be
// looked at.
std::optional<std::uint64_t> ChunkableFileSize(std::FILE* stream, const ChunkingOptions& options);

// One chunk of the file: bytes [begin, end). A read starts at `begin`, since
// the byte before it ends a read whatever came before ('\n', or '>' in piece
// mode), and the chunk ends at such a cut too, or at the file's end.
struct ChunkRange {
    std::size_t index = 0;       // 0 for the chunk at the file's start
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    // The chunk runs to the end of the file: a read of it again must go on to
    // whatever end the stream has now (the last read may be unterminated).
    bool throughFileEnd = false;
};

// A scanner that reads a chunk through the stream, as the whole-file reading
// would have read those bytes: from `begin`, up to `end` or, for a chunk
// through the file's end, to the stream's end. A failure to seek shows as a
// failed read.
LineTagScanner ChunkScanner(std::FILE* stream, const ChunkRange& range, ReadMode mode);

// Runs on a worker thread, for one chunk: reads `bytes` (exactly the chunk's,
// to be read with LineTagScanner(bytes, mode)) into the result kept in slot
// `slot`, showing no message. An exception it throws counts as a chunk not
// scanned.
using ChunkScan =
    std::function<void(std::size_t slot, const ChunkRange& range, std::string_view bytes)>;
// Runs on the calling thread, once for each chunk in file order: takes the
// result in `slot`, or, when `scanned` is false (the chunk could not be
// scanned: its bytes could not be read, or it was too long), reads the
// chunk itself through ChunkScanner. False stops the reading; no later
// chunk is merged. The slot is free for another chunk once this returns.
using ChunkMerge =
    std::function<bool(std::size_t slot, const ChunkRange& range, bool scanned)>;

// The number of result slots ReadInChunks uses with these options: results
// of at most that many chunks wait to be merged at once.
std::size_t ChunkSlotCount(const ChunkingOptions& options);

// Cuts the file of `fileSize` bytes into chunks of about options.chunkBytes,
// each cut preferring a read that begins (after blank bytes) with
// `preferredStart`, scans them on several threads, and merges them in order
// on the calling thread. The chunks cover the file without gaps or overlap;
// the last one has throughFileEnd set. Every thread is joined before it
// returns; an exception from `merge` passes through after that. False when
// options.progress asked to stop: the chunks after that are not merged.
bool ReadInChunks(std::FILE* stream, std::uint64_t fileSize, ReadMode mode,
                  std::string_view preferredStart, const ChunkingOptions& options,
                  const ChunkScan& scan, const ChunkMerge& merge);

// Appends the points of chunk after chunk to the segment a merge keeps open,
// and their channels to the activity's columns, with the room each needs
// made once for about as many values as the rest of the file may hold
// instead of at every doubling, and its pages faulted in ahead on a few
// threads, as AppendPoints does: the one thread that merges would otherwise
// copy the values again at each growth and zero every fresh page itself.
// One per merge.
class SegmentRoom {
public:
    // Appends copies of `count` points, which must not be the segment's own;
    // `expectedMore`: about how many points may follow in this segment.
    void Append(ParseSegment& segment, const ParsePoint* first, std::size_t count,
                std::size_t expectedMore);
    // Appends the channels of points `first` to `first + count` of `run` to
    // the first `offset` values of `columns`, filled up to there with none
    // (for points appended to a segment: its channelsFrom plus where they
    // went); `expectedMore`: about how many points may follow in the
    // activity. A column that none of those points has is left as it is.
    void AppendChannels(PointChannels& columns, std::size_t offset, const PointChannels& run,
                        std::size_t first, std::size_t count, std::size_t expectedMore);

    // What is known of a vector's pages: those of its first `faulted` values
    // are there, as long as its values are still at `data`.
    struct Pages {
        const void* data = nullptr;
        std::size_t faulted = 0;
    };

private:
    Pages points_;
    Pages channels_[std::size(allChannels)];
    Pages elevationKnown_;
};

// Where the chunk that nominally starts at `nominal` begins: the first cut
// at or after it within the search window, preferring one before
// `preferredStart`; empty when the window holds no cut. `bytes` starts at
// file offset `bytesOffset` and holds the window. Exposed for tests.
std::optional<std::uint64_t> FindChunkStart(std::string_view bytes, std::uint64_t bytesOffset,
                                            std::uint64_t nominal, std::uint64_t window,
                                            std::uint64_t fileSize, ReadMode mode,
                                            std::string_view preferredStart);

} // namespace drovik
