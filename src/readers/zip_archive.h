#pragma once

// Zip archives as exports come: the central directory read once, each
// member inflated on its own from its place, so that members can be read
// on several threads at once and in any order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// One file of a zip archive, as its central directory describes it.
struct ZipMember {
    std::string name;                // its path inside the archive, as stored (never used as a path)
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;          // inflated
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;        // 0 stored, 8 deflated; others are refused
    bool encrypted = false;
};

// Whether the file's name ends in ".zip" (letter case ignored).
bool HasZipSuffix(std::string_view path);

// Where the bytes of a zip archive lie: the whole of an open file, or the
// stored bytes of a zip inside another, read in place. They are read with
// pread, so the descriptor may be shared.
struct ZipPlace {
    int descriptor = -1;
    std::uint64_t begin = 0;
    std::uint64_t size = 0;
};

// The whole of the open file; false when it cannot be looked at.
bool ZipPlaceOfFile(int descriptor, ZipPlace& place);

// The bytes of a stored (not deflated, not encrypted) member in place;
// false, with `refusal` set, when its header is broken or it lies beyond the
// archive. Only for a member of method 0.
bool StoredMemberPlace(const ZipPlace& archive, const ZipMember& member, ZipPlace& place, std::string& refusal);

// Reads the central directory of the zip archive at `archive`. Folders are
// left out. False, with `refusal` set, when it is no zip archive or its
// directory is broken.
bool ReadZipDirectory(const ZipPlace& archive, std::vector<ZipMember>& members, std::string& refusal);

// Inflates `member` of the archive at `archive` into a new anonymous
// regular file in memory, positioned at its start, which the caller reads
// and closes. -1 with `refusal` set: an encrypted member, a method other
// than stored or deflated, broken data or a bad check sum, or "NAME expands
// too far to be an activity file" past the limits of gzip_file.h (`shown`
// names the member in the message).
int ExtractZipMember(const ZipPlace& archive, const ZipMember& member, std::string_view shown, std::string& refusal);

} // namespace drovik
