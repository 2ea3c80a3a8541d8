#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace drovik {

// The TCX reader reads a large file as consecutive chunks on several threads.
// A line-mode read ends after the first line break or after maxReadLength
// bytes, so the byte after any line break starts a read: a chunk that starts
// there gives exactly the reads the whole file gives from there on.

// Reads bytes [begin, end) of an open file through pread, as LineTagScanner
// reads in line mode: the same texts, trimmed and cut the same way. `end`
// must be the file's end or the start of a line.
class RangeLineReader {
public:
    RangeLineReader(int descriptor, std::uint64_t begin, std::uint64_t end,
                    std::size_t blockBytes, std::vector<char>& buffer);

    // 1: `line` holds the next read's text, valid until the next call;
    // 0: the range is done; -1: the file could not be read (nothing shown).
    int ReadTrimmedLine(std::string_view& line);
    // The file offset of the first read not yet returned.
    std::uint64_t position() const { return fileOffset_ - (end_ - begin_); }

private:
    bool Refill();

    int descriptor_;
    std::uint64_t fileOffset_; // next byte to fetch
    std::uint64_t stop_;
    std::size_t blockBytes_;
    std::vector<char>& buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Where chunk boundary `index` (1 or more) lies in a file of `size` bytes cut
// every `chunkBytes`: the start of a line in the first `margin` bytes from
// index * chunkBytes, the first one that holds "<Trackpoint>" if any does,
// else the first one. A boundary at or past the file's end is the end.
struct ChunkCut {
    enum Kind { Line, None, End, Failed };
    Kind kind = None;
    std::uint64_t position = 0;
    bool trackpoint = false; // the line at `position` holds "<Trackpoint>"
};
ChunkCut FindChunkCut(int descriptor, std::uint64_t size, std::uint64_t chunkBytes,
                      std::uint64_t margin, std::uint64_t index, std::vector<char>& scratch);

} // namespace drovik
