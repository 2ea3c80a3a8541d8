#pragma once

// Room for the bytes of a file read with pread, placed where the system
// copies them fastest.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace drovik {

// The system copies a file's cached bytes several times faster when they go
// to the same place within a cache line as they have in the file: on x86-64
// the copy is a string move, which slows to about a quarter of its speed
// when its source and destination are not aligned alike. A megabyte read
// from an offset one byte before a page into memory from the C library's
// allocator took four times as long as the same read placed alike.
inline constexpr std::size_t readAlignment = 64;

// A buffer for `capacity` bytes read from any one offset of a file at a
// time, each read placed (see At) where it shares its offset's place within
// a cache line.
class ReadRoom {
public:
    ReadRoom() = default;

    // Empty (false) when the memory cannot be had.
    static ReadRoom Make(std::size_t capacity) noexcept
    {
        ReadRoom room;
        // Room for the aligned start and for the place within a line.
        room.storage_.reset(new (std::nothrow) char[capacity + 2 * readAlignment]);
        if (room.storage_) {
            const auto start = reinterpret_cast<std::uintptr_t>(room.storage_.get());
            room.base_ = room.storage_.get() + (readAlignment - start % readAlignment) % readAlignment;
        }
        return room;
    }

    explicit operator bool() const { return storage_ != nullptr; }

    // Where the bytes read from file offset `offset` go: `capacity` bytes
    // from there are the room's.
    char* At(std::uint64_t offset) const { return base_ + offset % readAlignment; }

private:
    std::unique_ptr<char[]> storage_;
    char* base_ = nullptr; // aligned to readAlignment
};

} // namespace drovik
