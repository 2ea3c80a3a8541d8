/*
 * Finds a zip archive's central directory by searching back from the end of its bytes, turns the
 * directory into a list of members, and then gives one member either as a place within the same
 * descriptor or as inflated bytes in a memory file. ReadZipDirectory comes first, since the
 * ZipMember values it fills drive StoredMemberPlace and ExtractZipMember. The archive's bytes are
 * fetched through ReadAt with offsets relative to a ZipPlace, which is what lets a zip stored
 * inside another be read in place. Sizes, method and check sum come from the central directory;
 * the local header serves only to find where a member's data begins.
 */
#include "readers/zip_archive.h"

#include "model/text.h"
#include "readers/gzip_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace drovik {

namespace {

// Signatures are compared with what Little32 gives, so 0x06054b50 stands in the archive as the
// bytes 50 4b 05 06.
constexpr std::uint32_t endOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::uint32_t directoryEntrySignature = 0x02014b50;
constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::size_t endOfDirectoryBytes = 22;
constexpr std::size_t zip64LocatorBytes = 20;
constexpr std::size_t zip64EndBytes = 56;
constexpr std::size_t directoryEntryBytes = 46;
constexpr std::size_t localHeaderBytes = 30;
// The comment's length is a 16-bit field, which bounds how far back from the end the record can
// start.
constexpr std::size_t longestComment = 65535;
constexpr std::uint16_t zip64ExtraId = 0x0001;
constexpr std::uint16_t encryptedFlag = 0x0001;
constexpr std::uint16_t storedMethod = 0;
constexpr std::uint16_t deflatedMethod = 8;
// A directory field holding all ones says that its real value is in a zip64 structure.
constexpr std::uint32_t zip64Mark32 = 0xFFFFFFFF;
constexpr std::uint16_t zip64Mark16 = 0xFFFF;
// Raw deflate data, without a zlib or gzip wrapper.
constexpr int rawDeflateWindowBits = -15;
constexpr std::size_t inputBlockBytes = std::size_t{256} << 10;
constexpr std::size_t outputBlockBytes = std::size_t{1} << 20;

// Put together byte by byte, so neither the machine's byte order nor the alignment of `p` matters:
// 50 4b gives 0x4b50.
std::uint16_t Little16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Little32(const unsigned char* p)
{
    // Each byte is widened before its shift; a top byte of 0x80 or more would otherwise be shifted
    // into the sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Little64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(Little32(p)) | (static_cast<std::uint64_t>(Little32(p + 4)) << 32);
}

// Reads exactly `count` bytes at `offset` of the place; false past its end
// or on an error.
bool ReadAt(const ZipPlace& place, std::uint64_t offset, unsigned char* bytes, std::size_t count)
{
    // Subtracting instead of adding keeps huge offsets from wrapping round. With a size of 100 and
    // an offset of 90, a count of 20 is refused because only 10 bytes remain.
    if (offset > place.size || count > place.size - offset) {
        return false;
    }
    return ReadAllBytesAt(place.descriptor, bytes, count, place.begin + offset);
}

std::string Broken(const char* what)
{
    return PrintC("Can't read the zip file: %s", what);
}

// Where the central directory lies and how many entries it holds.
struct DirectoryPlace {
    // Counted from the beginning of the ZipPlace, not of the descriptor.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

// Looks for the end record in the last bytes, takes the directory's place from it, and replaces
// that with the zip64 record's values when a field is marked. On success the directory lies within
// `fileSize`, so its size can bound an allocation.
bool FindDirectory(const ZipPlace& descriptor, std::uint64_t fileSize, DirectoryPlace& place, std::string& refusal)
{
    if (fileSize < endOfDirectoryBytes) {
        refusal = Broken("not a zip archive");
        return false;
    }
    // At most 65557 bytes: the 22 of the record and the longest comment.
    const std::uint64_t tail = std::min<std::uint64_t>(fileSize, endOfDirectoryBytes + longestComment);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
    if (!ReadAt(descriptor, fileSize - tail, bytes.data(), bytes.size())) {
        refusal = Broken("read error");
        return false;
    }
    // The record is the last one whose comment runs exactly to the end.
    std::size_t at = bytes.size() - endOfDirectoryBytes + 1;
    bool found = false;
    // The decrement comes before the body, so a tail of 100 bytes is tried from 78 down to 0, and
    // the 22 bytes of the record fit at each position.
    while (at-- > 0) {
        if (Little32(&bytes[at]) == endOfDirectorySignature
            && at + endOfDirectoryBytes + Little16(&bytes[at + 20]) == bytes.size()) {
            found = true;
            break;
        }
    }
    if (!found) {
        refusal = Broken("not a zip archive");
        return false;
    }
    const unsigned char* end = &bytes[at];
    place.entries = Little16(end + 10);
    place.size = Little32(end + 12);
    place.offset = Little32(end + 16);
    // From a position in the tail to one in the archive: with 100000 bytes, a tail of 65557 and
    // `at` 65535, this is 99978, the place of a record without a comment.
    const std::uint64_t endOffset = fileSize - tail + at;
    // The locator stands directly before the end record. Without its signature the marked values
    // are taken literally, as 65535 may be a true count of entries.
    if ((place.entries == zip64Mark16 || place.size == zip64Mark32 || place.offset == zip64Mark32)
        && endOffset >= zip64LocatorBytes) {
        unsigned char locator[zip64LocatorBytes];
        if (ReadAt(descriptor, endOffset - zip64LocatorBytes, locator, sizeof locator)
            && Little32(locator) == zip64LocatorSignature) {
            unsigned char end64[zip64EndBytes];
            if (!ReadAt(descriptor, Little64(locator + 8), end64, sizeof end64)
                || Little32(end64) != zip64EndSignature) {
                refusal = Broken("broken zip64 directory");
                return false;
            }
            place.entries = Little64(end64 + 32);
            place.size = Little64(end64 + 40);
            place.offset = Little64(end64 + 48);
        }
    }
    // The entry count is only roughly bounded here: a directory of 92 bytes passes with 3 entries,
    // and ReadZipDirectory then refuses the third for want of bytes.
    if (place.offset > fileSize || place.size > fileSize - place.offset
        || place.entries > place.size / directoryEntryBytes + 1) {
        refusal = Broken("broken central directory");
        return false;
    }
    return true;
}

// Replaces the fields marked as too large for 32 bits with those of the
// entry's zip64 extra field, in its order.
bool TakeZip64Extra(const unsigned char* extra, std::size_t length, bool sizeMarked, bool compressedMarked,
                    bool offsetMarked, ZipMember& member)
{
    // The extra field is a run of records, each a 16-bit id, a 16-bit length and that many bytes;
    // records with other ids are stepped over.
    std::size_t at = 0;
    while (at + 4 <= length) {
        const std::uint16_t id = Little16(extra + at);
        const std::uint16_t size = Little16(extra + at + 2);
        at += 4;
        if (size > length - at) {
            return false;
        }
        if (id == zip64ExtraId) {
            std::size_t field = at;
            // An unmarked field takes up no room in the record. If only the size and the offset
            // are marked, the size is the first 8 bytes and the offset the next 8.
            const auto take = [&](bool marked, std::uint64_t& value) {
                if (!marked) {
                    return true;
                }
                if (field + 8 > at + size) {
                    return false;
                }
                value = Little64(extra + field);
                field += 8;
                return true;
            };
            // The order of these calls is the order of the values in the record; && stops at the
            // first one that is missing.
            return take(sizeMarked, member.size) && take(compressedMarked, member.compressedSize)
                && take(offsetMarked, member.localHeaderOffset);
        }
        at += size;
    }
    // Without a zip64 record the entry is good only if no field was marked, since a mark is not a
    // usable value.
    return !(sizeMarked || compressedMarked || offsetMarked);
}

} // namespace

bool HasZipSuffix(std::string_view path)
{
    constexpr std::string_view suffix = ".zip";
    // The strict comparison means that a path consisting of ".zip" alone does not count.
    return path.size() > suffix.size() && EqualsIgnoringCase(path.substr(path.size() - suffix.size()), suffix);
}

bool ZipPlaceOfFile(int descriptor, ZipPlace& place)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_size < 0) {
        return false;
    }
    place = {descriptor, 0, static_cast<std::uint64_t>(status.st_size)};
    return true;
}

// The resulting place can itself be handed to ReadZipDirectory, which is how a stored inner zip is
// opened without copying it.
bool StoredMemberPlace(const ZipPlace& archive, const ZipMember& member, ZipPlace& place, std::string& refusal)
{
    unsigned char local[localHeaderBytes];
    if (!ReadAt(archive, member.localHeaderOffset, local, sizeof local) || Little32(local) != localHeaderSignature) {
        refusal = Broken("broken local header");
        return false;
    }
    // The name and extra lengths are read from the local header because they may differ from those
    // in the directory. A header at 200 with a name of 8 bytes and no extra gives 238.
    const std::uint64_t offset =
        member.localHeaderOffset + localHeaderBytes + Little16(local + 26) + Little16(local + 28);
    if (offset > archive.size || member.compressedSize > archive.size - offset) {
        refusal = Broken("unexpected end of file");
        return false;
    }
    // `offset` is relative to the archive, so its beginning is added: 238 in an archive that
    // begins at 1000 gives 1238.
    place = {archive.descriptor, archive.begin + offset, member.compressedSize};
    return true;
}

bool ReadZipDirectory(const ZipPlace& descriptor, std::vector<ZipMember>& members, std::string& refusal)
{
    const std::uint64_t fileSize = descriptor.size;
    DirectoryPlace place;
    if (!FindDirectory(descriptor, fileSize, place, refusal)) {
        return false;
    }
    std::vector<unsigned char> directory(static_cast<std::size_t>(place.size));
    if (!ReadAt(descriptor, place.offset, directory.data(), directory.size())) {
        refusal = Broken("read error");
        return false;
    }
    // A failure before this point leaves `members` as it was; a later one leaves the entries read
    // so far, so the list counts only when the result is true.
    members.clear();
    std::size_t at = 0;
    for (std::uint64_t entry = 0; entry < place.entries; ++entry) {
        if (directory.size() - at < directoryEntryBytes || Little32(&directory[at]) != directoryEntrySignature) {
            refusal = Broken("broken central directory");
            return false;
        }
        const unsigned char* e = &directory[at];
        const std::size_t nameLength = Little16(e + 28);
        const std::size_t extraLength = Little16(e + 30);
        const std::size_t commentLength = Little16(e + 32);
        // Three 16-bit lengths cannot overflow the sum, and the fixed part is already known to
        // fit.
        if (directory.size() - at - directoryEntryBytes < nameLength + extraLength + commentLength) {
            refusal = Broken("broken central directory");
            return false;
        }
        ZipMember member;
        member.encrypted = (Little16(e + 8) & encryptedFlag) != 0;
        member.method = Little16(e + 10);
        member.crc = Little32(e + 16);
        member.compressedSize = Little32(e + 20);
        member.size = Little32(e + 24);
        member.localHeaderOffset = Little32(e + 42);
        member.name.assign(reinterpret_cast<const char*>(e + directoryEntryBytes), nameLength);
        // The marks are worked out before the call, so they still describe the 32-bit values when
        // the function overwrites those fields.
        if (!TakeZip64Extra(e + directoryEntryBytes + nameLength, extraLength, member.size == zip64Mark32,
                            member.compressedSize == zip64Mark32, member.localHeaderOffset == zip64Mark32,
                            member)) {
            refusal = Broken("broken central directory");
            return false;
        }
        at += directoryEntryBytes + nameLength + extraLength + commentLength;
        // A name ending in a slash is a folder; it is left out, but `at` has already moved past
        // it.
        if (!member.name.empty() && member.name.back() != '/') {
            members.push_back(std::move(member));
        }
    }
    return true;
}

int ExtractZipMember(const ZipPlace& descriptor, const ZipMember& member, std::string_view shown, std::string& refusal)
{
    const std::string tooFar = PrintC("%s expands too far to be an activity file", std::string(shown).c_str());
    if (member.encrypted) {
        refusal = Broken("the member is encrypted");
        return -1;
    }
    if (member.method != storedMethod && member.method != deflatedMethod) {
        refusal = Broken(PrintC("compression method %u is not supported", member.method).c_str());
        return -1;
    }
    // Two ceilings, one absolute and one in proportion to the compressed size; the smaller holds.
    const std::uint64_t limit = std::min(largestInflatedBytes, member.compressedSize * largestInflationRatio);
    // Refuses on the declared size before anything is inflated. The declaration may be false, so
    // the loop below checks the bytes really produced as well.
    if (member.size > limit) {
        refusal = tooFar;
        return -1;
    }
    unsigned char local[localHeaderBytes];
    if (!ReadAt(descriptor, member.localHeaderOffset, local, sizeof local)
        || Little32(local) != localHeaderSignature) {
        refusal = Broken("broken local header");
        return -1;
    }
    std::uint64_t offset = member.localHeaderOffset + localHeaderBytes + Little16(local + 26) + Little16(local + 28);
    const int inflated = AnonymousMemoryFile();
    if (inflated < 0) {
        refusal = "Not enough memory to load the file";
        return -1;
    }
    // For failures once the memory file exists: the caller gets -1 and no descriptor, so the file
    // is closed here.
    const auto fail = [&refusal, inflated](std::string text) {
        refusal = std::move(text);
        ::close(inflated);
        return -1;
    };
    z_stream stream{};
    const bool deflated = member.method == deflatedMethod;
    if (deflated && inflateInit2(&stream, rawDeflateWindowBits) != Z_OK) {
        return fail(Broken("out of memory"));
    }
    // Declared after inflateInit2 has succeeded, so each later return frees the inflate state; a
    // stored member has none, hence the null pointer.
    struct StreamEnd {
        z_stream* stream;
        ~StreamEnd()
        {
            if (stream != nullptr) {
                inflateEnd(stream);
            }
        }
    } streamEnd{deflated ? &stream : nullptr};

    std::vector<unsigned char> input(inputBlockBytes);
    std::vector<unsigned char> output(outputBlockBytes);
    std::uint64_t left = member.compressedSize;
    std::uint64_t total = 0;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    bool ended = false;
    while (!ended) {
        std::size_t got = 0;
        // Once the compressed bytes are used up `got` stays 0, and inflate is run once more on
        // empty input to show whether the stream was cut.
        if (left > 0) {
            got = static_cast<std::size_t>(std::min<std::uint64_t>(left, input.size()));
            if (!ReadAt(descriptor, offset, input.data(), got)) {
                return fail(Broken("unexpected end of file"));
            }
            offset += got;
            left -= got;
        }
        if (!deflated) {
            total += got;
            if (total > limit) {
                return fail(tooFar);
            }
            crc = static_cast<std::uint32_t>(crc32(crc, input.data(), static_cast<uInt>(got)));
            if (got > 0 && !WriteAllBytes(inflated, input.data(), got)) {
                return fail("Not enough memory to load the file");
            }
            // An empty stored member ends on its first pass, with nothing written.
            ended = left == 0;
            continue;
        }
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        // One input block may fill the output many times over, so inflate is repeated while input
        // is left or the output came back full, which may mean that more is waiting.
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            const std::size_t produced = output.size() - stream.avail_out;
            total += produced;
            if (total > limit) {
                return fail(tooFar);
            }
            crc = static_cast<std::uint32_t>(crc32(crc, output.data(), static_cast<uInt>(produced)));
            if (produced > 0 && !WriteAllBytes(inflated, output.data(), produced)) {
                return fail("Not enough memory to load the file");
            }
            // The end comes from the deflate stream itself, not from `left` reaching 0.
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
            // Z_BUF_ERROR only means that no progress was possible. With `left` above 0 the next
            // block cures it; with nothing left the data is cut short.
            if (result == Z_BUF_ERROR && left == 0 && stream.avail_in == 0) {
                return fail(Broken("unexpected end of file"));
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                return fail(Broken(stream.msg != nullptr ? stream.msg : zError(result)));
            }
        } while (stream.avail_in > 0 || stream.avail_out == 0);
        if (!ended && left == 0 && stream.avail_in == 0 && got == 0) {
            return fail(Broken("unexpected end of file"));
        }
    }
    // Both the length and the check sum must agree with the directory, so altered data that still
    // inflates is refused.
    if (total != member.size || crc != member.crc) {
        return fail(Broken("incorrect data check"));
    }
    // Writing left the position at the end, and the caller reads from the start.
    if (::lseek(inflated, 0, SEEK_SET) != 0) {
        return fail(Broken(SystemReason(errno).c_str()));
    }
    return inflated;
}

} // namespace drovik
