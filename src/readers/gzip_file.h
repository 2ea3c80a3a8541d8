#pragma once

// Activity files as gzip keeps them: "ride.fit.gz" is read as "ride.fit".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drovik {

// The most one compressed file may inflate to, and the most times its
// compressed size: an activity file of a million points takes some 150 MB
// and compresses about tenfold, so anything beyond is a bomb, not a ride.
inline constexpr std::uint64_t largestInflatedBytes = std::uint64_t{1} << 30; // 1 GiB
inline constexpr std::uint64_t largestInflationRatio = 200;

// A new, empty regular file in memory, open for reading and writing, which
// vanishes once closed; -1 when none can be made.
int AnonymousMemoryFile();

// Writes all `count` bytes to the descriptor, through short writes and
// interruptions; false when a write fails.
bool WriteAllBytes(int descriptor, const unsigned char* bytes, std::size_t count);

// Reads exactly `count` bytes at `offset` of the descriptor, through short
// reads and interruptions; false when a read fails or the file ends first.
bool ReadAllBytesAt(int descriptor, void* into, std::size_t count, std::uint64_t offset);

// Whether the file's name ends in ".gz" (letter case ignored).
bool HasGzipSuffix(std::string_view path);

// The path without its ".gz", which names the format; the path itself
// when it has none.
std::string_view WithoutGzipSuffix(std::string_view path);

// Inflates the gzip data of the open descriptor `compressed` (every member
// of it, one after another) into a new anonymous regular file in memory,
// positioned at its start, which the caller reads and closes. -1 on
// failure, with `refusal` set to the text to show: the zlib library's
// reason for broken data or a bad check sum, or "NAME expands too far to be
// an activity file" past the limits above (`name` is the file's name).
int InflateGzipDescriptor(int compressed, std::string_view name, std::string& refusal);

} // namespace drovik
