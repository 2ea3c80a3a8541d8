#pragma once

// The FIT framing and the layout of a local definition, written once for the
// decoder in both its modes: what the header and record header bytes mean,
// where a definition puts each field in a data message and in the record,
// and how the fields' bytes come into host order.

#include "readers/fit/fit_profile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace drovik::fit_format {

// A header shorter than this cannot hold its size, protocol, profile
// version, data size and file type signature.
constexpr std::uint8_t minimumHeaderSize = 12;
constexpr std::size_t headerProtocolIndex = 1;
constexpr std::size_t headerDataSizeIndex = 4;
// Protocol bytes carry the major version in the high nibble: 1.x and 2.x
// share the framing this decoder reads.
constexpr std::uint8_t protocolMajorMask = 0xF0;
constexpr std::uint8_t highestSupportedMajor = 0x20;
// Bytes after the data: the file's two CRC bytes.
constexpr std::uint64_t crcByteCount = 2;

// Record header bits.
constexpr std::uint8_t compressedHeaderBit = 0x80;
constexpr std::uint8_t definitionBit = 0x40;
constexpr std::uint8_t developerDataBit = 0x20;
constexpr std::uint8_t localNumberMask = 0x0F;
constexpr std::uint8_t compressedLocalShift = 5;
constexpr std::uint8_t compressedLocalMask = 0x03;
constexpr std::uint8_t timeOffsetMask = 0x1F;
// A plain data message header of one local number, whatever its two unused bits.
constexpr std::uint8_t dataHeaderMask = compressedHeaderBit | definitionBit | localNumberMask;
constexpr std::size_t localMessageCount = 16;
// Bit 0 of a definition's architecture byte: its values are big-endian.
constexpr std::uint8_t bigEndianArchitecture = 1;

constexpr std::uint32_t invalidTimestamp = 0xFFFFFFFF;

inline std::uint32_t LoadLittle32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A header's protocol is one this decoder reads.
inline bool SupportedProtocol(std::uint8_t protocol)
{
    return (protocol & protocolMajorMask) <= highestSupportedMajor;
}

// Bytes from the file's first to the last of its data's CRC, as a complete
// header gives them.
inline std::uint64_t CheckedBytes(const std::uint8_t* header)
{
    return header[0] + std::uint64_t{LoadLittle32(header + headerDataSizeIndex)} + crcByteCount;
}

constexpr std::int32_t noPlace = -1;

// A field of the definition that the profile knows, as it is copied from a
// data message into the record.
struct FieldCopy {
    std::uint32_t sourceOffset = 0; // first byte within the data message, which may pass 255
    std::uint8_t recordOffset = 0;  // within the profile record
    std::uint8_t size = 0;          // bytes copied: the smaller of profile and file size
    std::uint8_t swapSize = 0;      // bytes of each element reversed into host order (2, 4 or 8); 0: kept as they come
};

// A local definition: its message, the bytes of its data messages and where
// the fields the profile knows go in the record.
struct Layout {
    std::uint8_t architecture = 0;
    std::uint16_t globalNumber = 0;
    const MessageProfile* profile = nullptr; // FindMessageProfile of globalNumber
    std::uint32_t dataSize = 0;              // bytes of each data message after its header
    // What each data message starts from, found once per definition: the
    // record with every field invalid, and where the timestamp goes.
    std::uint8_t invalidRecord[fitRecordBufferSize] = {};
    std::uint8_t recordSize = 0;
    std::uint8_t timestampOffset = fitNoField;
    std::uint8_t fieldCount = 0;
    FieldCopy fields[fitMaxProfileFields];
    // The same seen from the record: where each of its bytes comes from in a
    // data message, or noPlace for a byte left at its invalid value.
    std::int32_t places[fitRecordBufferSize] = {};
};

// Gives the layout its message, its profile and its invalid record, and no
// fields yet; the data size is left as it stands.
void StartLayout(Layout& layout, std::uint16_t globalNumber);

// Counts a field definition's bytes in the data message and, when the
// profile knows its number, keeps where it goes. The first profile field of
// the number is taken; beyond the table's room, or without bytes, a field is
// skipped like an unknown one.
void AddField(Layout& layout, std::uint8_t number, std::uint8_t size, std::uint8_t baseType);

// A developer field as a field description message (206) describes it:
// what the decoder keeps of the descriptions of a file's record fields.
struct DeveloperField {
    std::uint8_t developerIndex = 0;
    std::uint8_t number = 0;      // its field definition number
    std::uint8_t baseType = 0;
    std::uint8_t scale = 1;       // its value is stored / scale - offset
    std::int8_t offset = 0;
    std::uint8_t nativeField = 0; // the record field it stands for
};

// The descriptions of the file so far, in a fixed table: descriptions past
// its room are ignored, like any that describes no record field.
struct DeveloperFields {
    static constexpr std::uint8_t room = 64;
    DeveloperField known[room];
    std::uint8_t count = 0;
};

// Keeps the description in the record of a field description message: of
// a field of the record message with a native field number, not described
// before (a repeated description is ignored).
void LearnDeveloperField(DeveloperFields& fields, const std::uint8_t* record);
// Forgets the descriptions of a developer index, as a new developer data
// id message of that index starts its descriptions again.
void ForgetDeveloperFields(DeveloperFields& fields, std::uint8_t developerIndex);

// Counts a developer field's bytes in the data message and, in a record
// definition, where its description makes it one value of a channel's
// record field (channelTable's fitRecord), keeps where its value goes and writes its base type, scale and offset
// into the developer place. A field without a description, one whose
// description does not fit its size, and a second for the same channel are
// skipped.
void AddDeveloperField(Layout& layout, std::uint8_t number, std::uint8_t size, std::uint8_t developerIndex,
                       const DeveloperFields& fields);

// Puts a copied field's bytes into host order, element by element: the
// record's bytes, or the places they come from.
template <typename T>
inline void SwapField(const FieldCopy& field, T* record)
{
    T* values = record + field.recordOffset;
    const std::uint8_t element = field.swapSize;
    for (std::uint8_t start = 0; start + element <= field.size; start = static_cast<std::uint8_t>(start + element)) {
        T* value = values + start;
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            // Bytes of the elements' sizes (2, 4 or 8) in one move.
            if (element == 2) {
                std::uint16_t v;
                std::memcpy(&v, value, 2);
                v = __builtin_bswap16(v);
                std::memcpy(value, &v, 2);
            } else if (element == 4) {
                std::uint32_t v;
                std::memcpy(&v, value, 4);
                v = __builtin_bswap32(v);
                std::memcpy(value, &v, 4);
            } else {
                std::uint64_t v;
                std::memcpy(&v, value, 8);
                v = __builtin_bswap64(v);
                std::memcpy(value, &v, 8);
            }
        } else {
            std::reverse(value, value + element);
        }
    }
}

// Copies `size` bytes (at least 1) in a few moves of fixed size.
inline void CopyBytes(std::uint8_t* target, const std::uint8_t* source, std::uint8_t size)
{
    if (size > 16) {
        std::memcpy(target, source, size);
    } else if (size >= 8) {
        std::memcpy(target, source, 8);
        std::memcpy(target + size - 8, source + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(target, source, 4);
        std::memcpy(target + size - 4, source + size - 4, 4);
    } else if (size >= 2) {
        std::memcpy(target, source, 2);
        std::memcpy(target + size - 2, source + size - 2, 2);
    } else {
        *target = *source;
    }
}

// Copies the fields of a whole data message into `record`, which holds
// what the message starts from, in host order. The fields lie in the
// message in the order of the table, each within the message.
inline void CopyFields(const Layout& layout, const std::uint8_t* message, std::uint8_t* record)
{
    for (std::uint8_t k = 0; k < layout.fieldCount; ++k) {
        const FieldCopy& field = layout.fields[k];
        CopyBytes(record + field.recordOffset, message + field.sourceOffset, field.size);
        if (field.swapSize != 0) {
            SwapField(field, record);
        }
    }
}

// The record of a whole data message that has a plain header, in a buffer
// of fitRecordBufferSize bytes.
inline void DecodeMessage(const Layout& layout, const std::uint8_t* message, std::uint8_t* record)
{
    std::memcpy(record, layout.invalidRecord, fitRecordBufferSize);
    CopyFields(layout, message, record);
}

// The timestamp a record gives the decoder's clock for later compressed
// headers; invalidTimestamp when it gives none.
inline std::uint32_t ClockTimestamp(const Layout& layout, const std::uint8_t* record)
{
    if (layout.timestampOffset == fitNoField || layout.fieldCount == 0) {
        return invalidTimestamp;
    }
    std::uint32_t value;
    std::memcpy(&value, record + layout.timestampOffset, sizeof value);
    return value;
}

// The layout copies a field into the record at this offset.
inline bool Carries(const Layout& layout, std::uint8_t recordOffset)
{
    for (std::uint8_t c = 0; c < layout.fieldCount; ++c) {
        if (layout.fields[c].recordOffset == recordOffset) {
            return true;
        }
    }
    return false;
}

// Copies from `defaults` (a record of the same message) every profile field
// the layout does not carry. Nothing without a profile.
void RestoreAbsentFields(const Layout& layout, const std::uint8_t* defaults, std::uint8_t* record);

} // namespace drovik::fit_format
