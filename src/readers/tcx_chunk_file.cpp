/*
 * Reads a byte range of a file line by line, and looks for line starts near the places where a
 * file is to be cut. Both fetch through pread, which leaves the descriptor's file position alone,
 * so several readers can share one descriptor if each has its own buffer. The line reader keeps
 * its unread bytes between begin_ and end_; ReadTrimmedLine takes from the front and calls Refill
 * when they hold no complete read.
 */
#include "readers/tcx_chunk_file.h"

#include "readers/line_tag_scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace drovik {

namespace {

// Fills `length` bytes from `offset`; false when the file gives fewer.
bool ReadExactly(int descriptor, char* data, std::size_t length, std::uint64_t offset)
{
    // pread may give fewer bytes than asked, so the loop goes on from there; 0 means the file
    // ended while bytes were still owed.
    while (length > 0) {
        const ssize_t got = ::pread(descriptor, data, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        length -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool IsBlank(char c)
{
    // Bytes above 126 count as blank too, so a non-ASCII UTF-8 letter at either end of a line is
    // trimmed away.
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 33 || byte > 126;
}

constexpr std::size_t noNul = static_cast<std::size_t>(-1);

// The first line break in [from, limit), or `limit`; `nul` gets the first
// NUL byte before it unless it holds one already.
std::size_t FindLineEnd(const char* data, std::size_t from, std::size_t limit, std::size_t& nul)
{
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i lineBreak = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= limit; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineBreak)));
        auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        if (ends != 0) {
            const auto first = static_cast<unsigned>(__builtin_ctz(ends));
            // Keeps only the NULs before the break: with the break at byte 5 the mask is 31, bits
            // 0 to 4.
            nuls &= (1u << first) - 1;
            if (nuls != 0 && nul == noNul) {
                nul = i + static_cast<unsigned>(__builtin_ctz(nuls));
            }
            return i + first;
        }
        if (nuls != 0 && nul == noNul) {
            nul = i + static_cast<unsigned>(__builtin_ctz(nuls));
        }
    }
#endif
    for (; i < limit; ++i) {
        if (data[i] == '\n') {
            return i;
        }
        if (data[i] == '\0' && nul == noNul) {
            nul = i;
        }
    }
    return limit;
}

} // namespace

RangeLineReader::RangeLineReader(int descriptor, std::uint64_t begin, std::uint64_t end,
                                 std::size_t blockBytes, std::vector<char>& buffer)
    : descriptor_(descriptor)
    , fileOffset_(begin)
    , stop_(end)
    , blockBytes_(std::max<std::size_t>(blockBytes, 1))
    , buffer_(buffer)
{
}

// Moves the unread bytes to the buffer's front and appends the next block, cut short at stop_.
// Views into the buffer become invalid. After a failed fetch, fileOffset_ and end_ still describe
// just the kept bytes, so position() stays right.
bool RangeLineReader::Refill()
{
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0 && kept > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    }
    begin_ = 0;
    end_ = kept;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(blockBytes_, stop_ - fileOffset_));
    if (buffer_.size() < kept + wanted) {
        buffer_.resize(kept + wanted);
    }
    if (!ReadExactly(descriptor_, buffer_.data() + kept, wanted, fileOffset_)) {
        return false;
    }
    end_ += wanted;
    fileOffset_ += wanted;
    return true;
}

int RangeLineReader::ReadTrimmedLine(std::string_view& line)
{
    std::size_t scanned = 0;
    std::size_t nul = noNul;
    std::size_t length = 0;
    for (;;) {
        const std::size_t available = end_ - begin_;
        const std::size_t limit = std::min(available, maxReadLength);
        const char* start = buffer_.data() + begin_;
        const std::size_t stop = FindLineEnd(start, scanned, limit, nul);
        // The line break is counted in length, so that the next read starts after it; a read cut
        // at maxReadLength may have none.
        if (stop < limit || limit == maxReadLength) {
            length = stop < limit ? stop + 1 : limit;
            break;
        }
        // These offsets count from begin_, so scanned and nul still hold after Refill moves the
        // bytes, and no byte is searched twice.
        scanned = limit;
        if (fileOffset_ >= stop_) {
            // The file's last line without a line break, as fgets reads it.
            if (available == 0) {
                return 0;
            }
            length = available;
            break;
        }
        if (!Refill()) {
            return -1;
        }
    }
    const char* text = buffer_.data() + begin_;
    begin_ += length;
    // The text stops at the first NUL, though begin_ has passed the whole read. Without one, noNul
    // is the largest size_t and length wins.
    std::size_t end = std::min(length, nul);
    while (end > 0 && IsBlank(text[end - 1])) {
        --end;
    }
    std::size_t first = 0;
    while (first < end && IsBlank(text[first])) {
        ++first;
    }
    line = std::string_view(text + first, std::min(end - first, maxLineLength));
    return 1;
}

// The nominal place must be at least 1, since the search begins one byte before it. The kind stays
// None when no line start is found within the margin.
ChunkCut FindChunkCut(int descriptor, std::uint64_t size, std::uint64_t chunkBytes,
                      std::uint64_t margin, std::uint64_t index, std::vector<char>& scratch)
{
    // A Trackpoint line is recognised by its first bytes this far.
    constexpr std::uint64_t lookAhead = 256;
    constexpr std::string_view trackpoint = "<Trackpoint>";
    ChunkCut cut;
    const std::uint64_t nominal = index * chunkBytes;
    if (nominal >= size) {
        cut.kind = ChunkCut::End;
        cut.position = size;
        return cut;
    }
    // From the byte before the nominal place, so that a line starting right
    // there is seen.
    const std::uint64_t from = nominal - 1;
    const std::uint64_t to = std::min(size, nominal + margin + lookAhead);
    const std::size_t length = static_cast<std::size_t>(to - from);
    if (scratch.size() < length) {
        scratch.resize(length);
    }
    if (!ReadExactly(descriptor, scratch.data(), length, from)) {
        cut.kind = ChunkCut::Failed;
        return cut;
    }
    const char* data = scratch.data();
    // Counted from nominal - 1: with nominal 100, margin 50 and a larger file this is 51, so a cut
    // can lie at 100 to 149.
    const std::size_t lastStart = static_cast<std::size_t>(std::min(size, nominal + margin) - from);
    for (std::size_t i = 0; i < length; ++i) {
        const void* hit = std::memchr(data + i, '\n', length - i);
        if (hit == nullptr) {
            break;
        }
        const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(hit) - data) + 1;
        // Lines starting at the margin's end or later are not cuts.
        if (start >= lastStart) {
            break;
        }
        const void* next = start < length ? std::memchr(data + start, '\n', length - start) : nullptr;
        const std::size_t lineEnd =
            next == nullptr ? length : static_cast<std::size_t>(static_cast<const char*>(next) - data);
        const std::string_view text(data + start, lineEnd - start);
        // The first line start found is the fallback; a Trackpoint line found later replaces its
        // position.
        if (cut.kind == ChunkCut::None) {
            cut.kind = ChunkCut::Line;
            cut.position = from + start;
        }
        if (text.find(trackpoint) != std::string_view::npos) {
            cut.position = from + start;
            cut.trackpoint = true;
            return cut;
        }
        i = lineEnd;
    }
    return cut;
}

} // namespace drovik
