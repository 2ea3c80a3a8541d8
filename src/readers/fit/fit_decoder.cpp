#include "readers/fit/fit_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace drovik {

namespace {

// The CRC of each nibble, as the FIT protocol tabulates it.
constexpr std::uint16_t crcNibbleTable[16] = {
    0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
    0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400,
};

constexpr std::uint16_t NibbleStep(std::uint16_t crc, std::uint8_t nibble)
{
    const std::uint16_t t = crcNibbleTable[crc & 0xF];
    crc = static_cast<std::uint16_t>((crc >> 4) & 0x0FFF);
    return static_cast<std::uint16_t>(crc ^ t ^ crcNibbleTable[nibble & 0xF]);
}

constexpr std::uint16_t NibbleCrc(std::uint16_t crc, std::uint8_t byte)
{
    return NibbleStep(NibbleStep(crc, byte & 0xF), static_cast<std::uint8_t>(byte >> 4));
}

// The same CRC a byte at a time: since the step is linear, the CRC of
// (crc, byte) is (crc >> 8) ^ table[(crc ^ byte) & 0xFF], with the table
// built from the nibble steps.
struct CrcByteTable {
    std::uint16_t entries[256] = {};
    constexpr CrcByteTable()
    {
        for (unsigned i = 0; i < 256; ++i) {
            entries[i] = NibbleCrc(0, static_cast<std::uint8_t>(i));
        }
    }
};
constexpr CrcByteTable crcByteTable;

inline std::uint16_t FastCrc16Update(std::uint16_t crc, std::uint8_t byte)
{
    return static_cast<std::uint16_t>((crc >> 8) ^ crcByteTable.entries[(crc ^ byte) & 0xFF]);
}

// Eight bytes at a time: the CRC is linear, so a run of bytes from state 0
// sums the part of each byte followed by as many zero bytes as come after it,
// and the 16-bit state only mixes into the first two.
constexpr unsigned crcSliceCount = 8;
struct CrcSliceTables {
    std::uint16_t entries[crcSliceCount][256] = {};
    constexpr CrcSliceTables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            entries[0][i] = crcByteTable.entries[i];
        }
        for (unsigned k = 1; k < crcSliceCount; ++k) {
            for (unsigned i = 0; i < 256; ++i) {
                const std::uint16_t before = entries[k - 1][i];
                entries[k][i] = static_cast<std::uint16_t>((before >> 8) ^ crcByteTable.entries[before & 0xFF]);
            }
        }
    }
};
constexpr CrcSliceTables crcSliceTables;

constexpr std::uint8_t hostBigEndian = std::endian::native == std::endian::big ? 1 : 0;

// A header shorter than this cannot hold its size, protocol, profile
// version, data size and file type signature.
constexpr std::uint8_t minimumHeaderSize = 12;
constexpr std::uint8_t headerProtocolIndex = 1;
constexpr std::uint8_t headerDataSizeIndex = 4;
// Protocol bytes carry the major version in the high nibble: 1.x and 2.x
// share the framing this decoder reads.
constexpr std::uint8_t protocolMajorMask = 0xF0;
constexpr std::uint8_t highestSupportedMajor = 0x20;
// Bytes after the data: the file's two CRC bytes.
constexpr std::uint64_t crcByteCount = 2;

constexpr std::uint8_t compressedHeaderBit = 0x80;
constexpr std::uint8_t definitionBit = 0x40;
constexpr std::uint8_t developerDataBit = 0x20;
constexpr std::uint8_t localNumberMask = 0x0F;
constexpr std::uint8_t compressedLocalShift = 5;
constexpr std::uint8_t compressedLocalMask = 0x03;
constexpr std::uint8_t timeOffsetMask = 0x1F;
constexpr std::uint32_t invalidTimestamp = 0xFFFFFFFF;

std::uint32_t LoadHost32(const std::uint8_t* bytes)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte)
{
    return NibbleCrc(crc, byte);
}

std::uint16_t Crc16UpdateBytes(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count)
{
    const auto& t = crcSliceTables.entries;
    std::size_t i = 0;
    for (; i + crcSliceCount <= count; i += crcSliceCount) {
        crc = static_cast<std::uint16_t>(t[7][(crc ^ bytes[i]) & 0xFF] ^ t[6][((crc >> 8) ^ bytes[i + 1]) & 0xFF]
                                         ^ t[5][bytes[i + 2]] ^ t[4][bytes[i + 3]] ^ t[3][bytes[i + 4]]
                                         ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]]);
    }
    for (; i < count; ++i) {
        crc = FastCrc16Update(crc, bytes[i]);
    }
    return crc;
}

FitDecoder::FitDecoder()
{
    // An undefined slot reads as global number 0 with no fields and no bytes.
    for (LocalDefinition& definition : definitions_) {
        PrepareProfile(definition);
    }
    Reset();
}

void FitDecoder::Reset()
{
    byteCounter_ = 0;
    position_ = 0;
    crc_ = 0;
    timestamp_ = 0;
    lastTimeOffset_ = 0;
    countdown_ = 3;
    state_ = FitDecoderState::FileHeader;
}

std::uint16_t FitDecoder::CurrentGlobalNumber() const
{
    return definitions_[localNumber_].globalNumber;
}

FitDecodeStatus FitDecoder::Feed(const std::uint8_t* chunk, std::size_t length)
{
    while (position_ < length) {
        // A data message the chunk holds whole, ending before the file's CRC,
        // is taken at once; the same bytes one at a time give the same record.
        if (state_ == FitDecoderState::DataField && byteCounter_ == 0) {
            const std::uint32_t size = dataSize_[localNumber_];
            if (length - position_ >= size && countdown_ >= std::uint64_t{size} + crcByteCount) {
                const std::uint8_t* message = chunk + position_;
                position_ += size;
                if (TakeWholeDataMessage(message, size)) {
                    return MessageReady;
                }
                continue;
            }
        }
        const FitDecodeStatus status = TakeByte(chunk[position_++]);
        if (status != NeedMoreData) {
            return status;
        }
    }
    position_ = 0;
    return NeedMoreData;
}

FitDecodeStatus FitDecoder::TakeByte(std::uint8_t byte)
{
    if (countdown_ > 0) {
        crc_ = FastCrc16Update(crc_, byte);
        --countdown_;
        if (countdown_ == 1) {
            // The first CRC byte: the data must have ended on a record boundary.
            return state_ == FitDecoderState::RecordHeader ? NeedMoreData : DecodeError;
        }
        if (countdown_ == 0) {
            // Over the data and both CRC bytes an intact file sums to 0.
            return crc_ == 0 ? EndOfFile : DecodeError;
        }
    }

    LocalDefinition& definition = definitions_[localNumber_];
    switch (state_) {
    case FitDecoderState::FileHeader:
        return TakeHeaderByte(byte);
    case FitDecoderState::RecordHeader:
        TakeRecordHeader(byte);
        break;
    case FitDecoderState::DefinitionReserved:
        definition.reserved = byte;
        state_ = FitDecoderState::DefinitionArchitecture;
        break;
    case FitDecoderState::DefinitionArchitecture:
        definition.architecture = byte;
        state_ = FitDecoderState::GlobalNumberFirst;
        break;
    case FitDecoderState::GlobalNumberFirst:
        firstGlobalByte_ = byte;
        state_ = FitDecoderState::GlobalNumberSecond;
        break;
    case FitDecoderState::GlobalNumberSecond:
        definition.globalNumber = (definition.architecture & 1)
            ? static_cast<std::uint16_t>((firstGlobalByte_ << 8) | byte)
            : static_cast<std::uint16_t>(firstGlobalByte_ | (byte << 8));
        definition.convertedCount = 0;
        PrepareProfile(definition);
        currentProfile_ = definition.profile;
        state_ = FitDecoderState::DefinitionFieldCount;
        break;
    case FitDecoderState::DefinitionFieldCount:
        fieldCount_ = byte;
        fieldIndex_ = 0;
        if (fieldCount_ == 0) {
            EndFieldDefinitions();
        } else {
            state_ = FitDecoderState::FieldNumber;
        }
        break;
    case FitDecoderState::FieldNumber:
        TakeFieldNumber(byte);
        state_ = FitDecoderState::FieldSize;
        break;
    case FitDecoderState::FieldSize:
        byteCounter_ += byte;
        dataSize_[localNumber_] += byte;
        if (matchedStored_) {
            ConvertedField& field = definition.converted[definition.convertedCount];
            field.size = std::min(field.size, byte);
            // A field without bytes would never complete: skip it like an unknown one.
            matchedStored_ = byte > 0;
        }
        state_ = FitDecoderState::FieldBaseType;
        break;
    case FitDecoderState::FieldBaseType:
        if (matchedStored_) {
            definition.converted[definition.convertedCount].baseType = byte;
            ++definition.convertedCount;
        }
        ++fieldIndex_;
        if (fieldIndex_ == fieldCount_) {
            EndFieldDefinitions();
        } else {
            state_ = FitDecoderState::FieldNumber;
        }
        break;
    case FitDecoderState::DeveloperFieldCount:
        developerFieldCount_ = byte;
        fieldIndex_ = 0;
        state_ = developerFieldCount_ == 0 ? FitDecoderState::RecordHeader
                                           : FitDecoderState::DeveloperFieldNumber;
        break;
    case FitDecoderState::DeveloperFieldNumber:
        state_ = FitDecoderState::DeveloperFieldSize;
        break;
    case FitDecoderState::DeveloperFieldSize:
        // Developer fields are counted in the data message and skipped.
        byteCounter_ += byte;
        dataSize_[localNumber_] += byte;
        state_ = FitDecoderState::DeveloperDataIndex;
        break;
    case FitDecoderState::DeveloperDataIndex:
        ++fieldIndex_;
        state_ = fieldIndex_ == developerFieldCount_ ? FitDecoderState::RecordHeader
                                                     : FitDecoderState::DeveloperFieldNumber;
        break;
    case FitDecoderState::DataField:
        return TakeDataByte(byte);
    }
    return NeedMoreData;
}

FitDecodeStatus FitDecoder::TakeHeaderByte(std::uint8_t byte)
{
    if (byteCounter_ == 0) {
        if (byte < minimumHeaderSize) {
            return DecodeError;
        }
        headerSize_ = byte;
        // Keeps the countdown from running out inside the header.
        countdown_ = static_cast<std::uint64_t>(byte) + crcByteCount;
    }
    // Bytes of a header longer than the buffer are counted, not stored.
    if (byteCounter_ < fitRecordBufferSize) {
        record_[byteCounter_] = byte;
    }
    ++byteCounter_;
    if (byteCounter_ < headerSize_) {
        return NeedMoreData;
    }
    const std::uint32_t dataSize = static_cast<std::uint32_t>(record_[headerDataSizeIndex])
        | static_cast<std::uint32_t>(record_[headerDataSizeIndex + 1]) << 8
        | static_cast<std::uint32_t>(record_[headerDataSizeIndex + 2]) << 16
        | static_cast<std::uint32_t>(record_[headerDataSizeIndex + 3]) << 24;
    countdown_ = static_cast<std::uint64_t>(dataSize) + crcByteCount;
    if ((record_[headerProtocolIndex] & protocolMajorMask) > highestSupportedMajor) {
        return UnsupportedProtocol;
    }
    state_ = FitDecoderState::RecordHeader;
    return NeedMoreData;
}

void FitDecoder::TakeRecordHeader(std::uint8_t byte)
{
    byteCounter_ = 0;
    fieldIndex_ = 0;
    byteIndex_ = 0;
    bool compressed = false;
    if (byte & compressedHeaderBit) {
        compressed = true;
        localNumber_ = (byte >> compressedLocalShift) & compressedLocalMask;
        const std::uint8_t timeOffset = byte & timeOffsetMask;
        timestamp_ += static_cast<std::uint32_t>((timeOffset - lastTimeOffset_) & timeOffsetMask);
        lastTimeOffset_ = timeOffset;
    } else {
        localNumber_ = byte & localNumberMask;
        if (byte & definitionBit) {
            dataSize_[localNumber_] = 0;
            hasDeveloperFields_ = (byte & developerDataBit) != 0;
            state_ = FitDecoderState::DefinitionReserved;
            return;
        }
    }

    const LocalDefinition& definition = definitions_[localNumber_];
    currentProfile_ = definition.profile;
    std::memcpy(record_, definition.invalidRecord, definition.recordSize);
    if (compressed && definition.timestampOffset != fitNoField) {
        std::memcpy(record_ + definition.timestampOffset, &timestamp_, sizeof timestamp_);
    }
    state_ = dataSize_[localNumber_] == 0 ? FitDecoderState::RecordHeader : FitDecoderState::DataField;
}

void FitDecoder::TakeFieldNumber(std::uint8_t byte)
{
    matchedStored_ = false;
    if (currentProfile_ == nullptr) {
        return;
    }
    LocalDefinition& definition = definitions_[localNumber_];
    std::uint8_t recordOffset = 0;
    for (std::uint8_t i = 0; i < currentProfile_->fieldCount; ++i) {
        const ProfileField& known = currentProfile_->fields[i];
        if (known.number == byte) {
            // Beyond the table's room a field is skipped like an unknown one.
            if (definition.convertedCount < fitMaxProfileFields) {
                ConvertedField& field = definition.converted[definition.convertedCount];
                field.sourceOffset = byteCounter_;
                field.recordOffset = recordOffset;
                field.size = known.size;
                matchedStored_ = true;
            }
            return;
        }
        recordOffset = static_cast<std::uint8_t>(recordOffset + known.size);
    }
}

void FitDecoder::PrepareProfile(LocalDefinition& definition)
{
    definition.profile = FindMessageProfile(definition.globalNumber);
    std::memset(definition.invalidRecord, 0, sizeof definition.invalidRecord);
    FillWithInvalid(definition.profile, definition.invalidRecord);
    definition.recordSize = static_cast<std::uint8_t>(RecordSize(definition.profile));
    definition.timestampOffset = FieldOffsetInRecord(definition.profile, fitTimestampField);
}

void FitDecoder::EndFieldDefinitions()
{
    state_ = hasDeveloperFields_ ? FitDecoderState::DeveloperFieldCount : FitDecoderState::RecordHeader;
}

FitDecodeStatus FitDecoder::TakeDataByte(std::uint8_t byte)
{
    ++byteCounter_;
    if (byteCounter_ >= dataSize_[localNumber_]) {
        state_ = FitDecoderState::RecordHeader;
    }
    const LocalDefinition& definition = definitions_[localNumber_];
    if (currentProfile_ == nullptr || fieldIndex_ >= definition.convertedCount) {
        return NeedMoreData;
    }
    const ConvertedField& field = definition.converted[fieldIndex_];
    if (byteCounter_ != field.sourceOffset + byteIndex_ + 1) {
        return NeedMoreData;
    }
    record_[field.recordOffset + byteIndex_] = byte;
    ++byteIndex_;
    if (byteIndex_ < field.size) {
        return NeedMoreData;
    }
    CompleteField(definition, field);
    byteIndex_ = 0;
    ++fieldIndex_;
    if (fieldIndex_ < definition.convertedCount) {
        return NeedMoreData;
    }
    CompleteMessage();
    return MessageReady;
}

bool FitDecoder::TakeWholeDataMessage(const std::uint8_t* message, std::uint32_t size)
{
    crc_ = Crc16UpdateBytes(crc_, message, size);
    countdown_ -= size;
    byteCounter_ = size;
    state_ = FitDecoderState::RecordHeader;
    const LocalDefinition& definition = definitions_[localNumber_];
    if (currentProfile_ == nullptr || definition.convertedCount == 0) {
        return false;
    }
    // The fields lie in the message in the order of the table, none
    // overlapping the next, each within the message.
    for (std::uint8_t k = 0; k < definition.convertedCount; ++k) {
        const ConvertedField& field = definition.converted[k];
        std::memcpy(record_ + field.recordOffset, message + field.sourceOffset, field.size);
        CompleteField(definition, field);
    }
    byteIndex_ = 0;
    fieldIndex_ = definition.convertedCount;
    CompleteMessage();
    return true;
}

void FitDecoder::CompleteField(const LocalDefinition& definition, const ConvertedField& field)
{
    if (!(field.baseType & fitMultiByteMark) || (definition.architecture & 1) == hostBigEndian) {
        return;
    }
    // The element size is the file's, not the profile's; a type without a
    // size is copied unchanged.
    const std::uint8_t elementSize = BaseTypeSize(field.baseType & fitBaseTypeNumberMask);
    if (elementSize < 2) {
        return;
    }
    std::uint8_t* bytes = record_ + field.recordOffset;
    for (std::uint8_t start = 0; start + elementSize <= field.size; start = static_cast<std::uint8_t>(start + elementSize)) {
        std::reverse(bytes + start, bytes + start + elementSize);
    }
}

void FitDecoder::CompleteMessage()
{
    const std::uint8_t offset = definitions_[localNumber_].timestampOffset;
    if (offset == fitNoField) {
        return;
    }
    const std::uint32_t value = LoadHost32(record_ + offset);
    if (value != invalidTimestamp) {
        timestamp_ = value;
        lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & timeOffsetMask);
    }
}

void FitDecoder::RestoreAbsentFields(const std::uint8_t* defaults)
{
    if (currentProfile_ == nullptr) {
        return;
    }
    const LocalDefinition& definition = definitions_[localNumber_];
    std::uint8_t recordOffset = 0;
    for (std::uint8_t i = 0; i < currentProfile_->fieldCount; ++i) {
        const ProfileField& known = currentProfile_->fields[i];
        bool carried = false;
        for (std::uint8_t c = 0; c < definition.convertedCount && !carried; ++c) {
            carried = definition.converted[c].recordOffset == recordOffset;
        }
        if (!carried) {
            std::memcpy(record_ + recordOffset, defaults + recordOffset, known.size);
        }
        recordOffset = static_cast<std::uint8_t>(recordOffset + known.size);
    }
}

} // namespace drovik
