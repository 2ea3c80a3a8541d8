#pragma once

// What the fuzz targets share: failing a run, scratch files, and the checks
// that a load, a table and two readings of one input keep their promises.

#include "model/message_sink.h"
#include "model/parse_list.h"
#include "model/window_state.h"
#include "presentation/statistics_table.h"
#include "readers/chunked_reading.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::fuzz {

// Ends the run with `what` on stderr; libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* what);

// Fails unless `condition` holds.
inline void Check(bool condition, const char* what)
{
    if (!condition) {
        Fail(what);
    }
}

// True when two doubles have the same bits: NaN equals NaN, -0 differs from 0.
inline bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A hash of the input, for choosing options deterministically per input.
std::uint64_t InputHash(const std::uint8_t* data, std::size_t size);

// Writes the bytes to this process's scratch file with the given extension
// (".gpx") in a memory-backed folder, and returns its full path. The readers
// take paths, so every run writes its input there first; the folder goes at exit.
std::string WriteScratchFile(const std::uint8_t* data, std::size_t size, std::string_view extension);

// True when two parse lists hold the same activities, segments and points,
// every number the same to the bit.
bool SameParseList(const ParseList& a, const ParseList& b);

// A reader of GPX or TCX files into a parse list, with its chunking options.
using ChunkedReader = bool (*)(const std::string& path, MessageSink& sink, ParseList& list,
                               const ChunkingOptions& options);

// Writes the input as a file with `extension` and reads it with `read` in one
// pass and in chunks of 1 to `largestChunk` bytes (chosen by the input) on a
// few threads: both must accept or refuse it alike, show the same messages
// and give the same list.
void CompareChunkedReading(const std::uint8_t* data, std::size_t size, std::string_view extension,
                           ChunkedReader read, std::size_t largestChunk);

// Writes the input as a file with `extension` and reads it into a parse list
// in one pass with `read`, nothing more: a refused file must say why and
// leave the list empty.
void ReadParseListOnly(const std::uint8_t* data, std::size_t size, std::string_view extension,
                       ChunkedReader read);

// Writes the file CRC that a FIT header's sizes place so that it matches,
// when the bytes reach that far; almost every mutated file would otherwise
// stop at the CRC check, before the messages.
void MatchFileCrc(std::vector<std::uint8_t>& bytes);

// A small file of two segments and some forty points, loaded, checked and
// measured as the load pipeline leaves it, with its table.
struct LoadedExample {
    WindowState state;
    TableView view;
};
const LoadedExample& Example();

// The promises every loaded file keeps: segments of two or more points that
// tile their activity's points, one cumulative distance per point.
void CheckLoadedFile(const LoadedFile& file);

// Rebuilds the table of every activity (up to a limit) in every unit mode,
// with the file's own segments and with equal-distance segments, and checks
// the row counts. `choice` varies the decimals and the segment length.
void ExerciseTable(WindowState& state, TableView& view, std::uint64_t choice);

// The whole road of a file: the bytes are opened as a file of `extension`
// over a previously loaded one through LoadActivityFile, the outcome's
// promises are checked (a refused file leaves the earlier file and its table
// exactly as they were, and says why), then the table is rebuilt every way.
void ExerciseFileLoad(const std::uint8_t* data, std::size_t size, std::string_view extension);

} // namespace drovik::fuzz
