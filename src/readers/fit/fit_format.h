#pragma once

// The FIT framing and the layout of a local definition, written once for the
// decoder in both its modes: what the header and record header bytes mean,
// where a definition puts each field in a data message and in the record,
// and how the fields' bytes come into host order.

#include "readers/fit/fit_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// A field of the definition that the profile knows, as it is copied from a
// data message into the record.
struct FieldCopy {
    std::uint32_t sourceOffset = 0; // first byte within the data message, which may pass 255
    std::uint8_t recordOffset = 0;  // within the profile record
    std::uint8_t size = 0;          // bytes copied: the smaller of profile and file size
    std::uint8_t swapSize = 0;      // bytes reversed as one element into host order; 0 when kept as they come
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
    // The same copies with neighbours in both message and record joined
    // into one, as CopyFields makes them.
    std::uint8_t moveCount = 0;
    FieldCopy moves[fitMaxProfileFields];
};

// Gives the layout its message, its profile and its invalid record, and no
// fields yet; the data size is left as it stands.
void StartLayout(Layout& layout, std::uint16_t globalNumber);

// Counts a field definition's bytes in the data message and, when the
// profile knows its number, keeps where it goes. The first profile field of
// the number is taken; beyond the table's room, or without bytes, a field is
// skipped like an unknown one. Developer fields come here with no profile
// number to find (skipped).
void AddField(Layout& layout, std::uint8_t number, std::uint8_t size, std::uint8_t baseType);
inline void AddDeveloperField(Layout& layout, std::uint8_t size)
{
    layout.dataSize += size;
}

// Puts a copied field's bytes into host order.
inline void SwapField(const FieldCopy& field, std::uint8_t* record)
{
    std::uint8_t* bytes = record + field.recordOffset;
    const std::uint8_t element = field.swapSize;
    for (std::uint8_t start = 0; start + element <= field.size; start = static_cast<std::uint8_t>(start + element)) {
        for (std::uint8_t i = 0, j = static_cast<std::uint8_t>(element - 1); i < j; ++i, --j) {
            const std::uint8_t kept = bytes[start + i];
            bytes[start + i] = bytes[start + j];
            bytes[start + j] = kept;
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
    for (std::uint8_t k = 0; k < layout.moveCount; ++k) {
        const FieldCopy& move = layout.moves[k];
        CopyBytes(record + move.recordOffset, message + move.sourceOffset, move.size);
        if (move.swapSize != 0) {
            SwapField(move, record);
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

// The same for the record's first `Bytes` bytes only, where a test needs no
// more: the fields that start past them are left out.
template <std::size_t Bytes>
inline void DecodeMessageStart(const Layout& layout, const std::uint8_t* message, std::uint8_t* record)
{
    std::memcpy(record, layout.invalidRecord, Bytes);
    for (std::uint8_t k = 0; k < layout.moveCount; ++k) {
        const FieldCopy& move = layout.moves[k];
        if (move.recordOffset < Bytes) {
            CopyBytes(record + move.recordOffset, message + move.sourceOffset, move.size);
            if (move.swapSize != 0) {
                SwapField(move, record);
            }
        }
    }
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
