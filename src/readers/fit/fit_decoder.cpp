/*
 * Turns the bytes of a FIT file into records with a state machine whose place survives between
 * calls, so a chunk may end anywhere. Feed passes bytes to TakeByte, which counts them down to the
 * file's CRC and hands them on by state_. A definition message fills the Layout of its local slot;
 * a later data message with that local number is copied by it into record_. Two shortcuts take a
 * whole message or a run of them, and must leave the counters, the state and the clock as the byte
 * path would. CompleteMessage keeps the clock and the developer field descriptions for all these
 * paths.
 */
#include "readers/fit/fit_decoder.h"

#include <cstring>

namespace drovik {

namespace {

// The CRC of each nibble, as the FIT protocol tabulates it.
constexpr std::uint16_t crcNibbleTable[16] = {
    0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
    0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400,
};

// The low four bits leave the register and choose one table entry, the new nibble another. From
// state 0, nibble 1 gives 0xCC01.
constexpr std::uint16_t NibbleStep(std::uint16_t crc, std::uint8_t nibble)
{
    const std::uint16_t t = crcNibbleTable[crc & 0xF];
    crc = static_cast<std::uint16_t>((crc >> 4) & 0x0FFF);
    return static_cast<std::uint16_t>(crc ^ t ^ crcNibbleTable[nibble & 0xF]);
}

// The low nibble goes first, as this CRC takes the bits of a byte from the lowest up. From state
// 0, byte 0x01 gives 0xCC01 after its low nibble and 0xC0C1 after the high one.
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
        // Table k holds the CRC of a byte followed by k zero bytes, so it is table k - 1 moved on
        // by one zero byte. The tables must be built in this order.
        for (unsigned k = 1; k < crcSliceCount; ++k) {
            for (unsigned i = 0; i < 256; ++i) {
                const std::uint16_t before = entries[k - 1][i];
                entries[k][i] = static_cast<std::uint16_t>((before >> 8) ^ crcByteTable.entries[before & 0xFF]);
            }
        }
    }
};
constexpr CrcSliceTables crcSliceTables;

using namespace fit_format;

} // namespace

std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte)
{
    return NibbleCrc(crc, byte);
}

std::uint16_t Crc16UpdateBytes(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count)
{
    const auto& t = crcSliceTables.entries;
    std::size_t i = 0;
    // Blocks of eight first, then the rest singly: 20 bytes are two blocks and four single steps,
    // and fewer than eight go straight to the second loop.
    for (; i + crcSliceCount <= count; i += crcSliceCount) {
        // The first byte of a block has seven bytes after it and so uses table 7, the last uses
        // table 0. The old state is used up by the first two bytes, so nothing of it is left to
        // shift in.
        crc = static_cast<std::uint16_t>(t[7][(crc ^ bytes[i]) & 0xFF] ^ t[6][((crc >> 8) ^ bytes[i + 1]) & 0xFF]
                                         ^ t[5][bytes[i + 2]] ^ t[4][bytes[i + 3]] ^ t[3][bytes[i + 4]]
                                         ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]]);
    }
    for (; i < count; ++i) {
        crc = FastCrc16Update(crc, bytes[i]);
    }
    return crc;
}

FitDecoder::FitDecoder(FitDecoderMode mode) : mode_(mode)
{
    // An undefined slot reads as global number 0 with no fields and no bytes.
    for (Layout& definition : definitions_) {
        StartLayout(definition, 0);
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
    // The first header byte is counted before the header's size is known. Starting at 3 leaves 2,
    // which CountByte does not take for a CRC byte; TakeHeaderByte then sets a real count.
    countdown_ = 3;
    state_ = FitDecoderState::FileHeader;
    developerFields_.count = 0;
}

std::uint16_t FitDecoder::CurrentGlobalNumber() const
{
    return definitions_[localNumber_].globalNumber;
}

// position_ outlives a return with a result, which is why the caller must pass the same chunk
// again; it goes back to 0 only when the chunk is used up.
FitDecodeStatus FitDecoder::Feed(const std::uint8_t* chunk, std::size_t length)
{
    while (position_ < length) {
        // A data message the chunk holds whole, ending before the file's CRC,
        // is taken at once; the same bytes one at a time give the same record.
        if (state_ == FitDecoderState::DataField && byteCounter_ == 0) {
            const std::uint32_t size = definitions_[localNumber_].dataSize;
            // countdown_ still includes the CRC bytes, so a message of 20 bytes needs a countdown
            // of at least 22. A size that runs into the CRC falls to the byte path, which reports
            // the error.
            if (length - position_ >= size && countdown_ >= std::uint64_t{size} + crcByteCount) {
                // Messages with a compressed header stay out of runs, because their time comes
                // from the header and the clock, not from the message's bytes alone.
                if (mode_ == FitDecoderMode::WholeFile && !(recordHeader_ & compressedHeaderBit)
                    && definitions_[localNumber_].globalNumber == fitRecordMessage) {
                    TakeRecordRun(chunk, length);
                    return RecordRun;
                }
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

// In whole-file mode crc_ stays 0, so the final comparison passes there and the caller's own sum
// decides.
FitDecodeStatus FitDecoder::CountByte(std::uint8_t byte)
{
    if (mode_ == FitDecoderMode::Streaming) {
        crc_ = FastCrc16Update(crc_, byte);
    }
    --countdown_;
    if (countdown_ == 1) {
        // The first CRC byte: the data must have ended on a record boundary.
        return state_ == FitDecoderState::RecordHeader ? NeedMoreData : DecodeError;
    }
    // With a sum of 0xC0C1, stored low byte first, the byte 0xC1 leaves 0x00C0 and the byte 0xC0
    // leaves 0.
    if (countdown_ == 0) {
        // Over the data and both CRC bytes an intact file sums to 0.
        return crc_ == 0 ? EndOfFile : DecodeError;
    }
    return NeedMoreData;
}

FitDecodeStatus FitDecoder::TakeByte(std::uint8_t byte)
{
    if (countdown_ > 0) {
        const FitDecodeStatus status = CountByte(byte);
        // At a countdown of 1 or 0 the byte belongs to the CRC and must not reach the state
        // machine, which would read it as a record header.
        if (status != NeedMoreData || countdown_ <= 1) {
            return status;
        }
    }
    switch (state_) {
    case FitDecoderState::FileHeader:
        return TakeHeaderByte(byte);
    case FitDecoderState::RecordHeader:
        TakeRecordHeader(byte);
        break;
    case FitDecoderState::DataField:
        return TakeDataByte(byte);
    case FitDecoderState::DeveloperFieldCount:
    case FitDecoderState::DeveloperFieldNumber:
    case FitDecoderState::DeveloperFieldSize:
    case FitDecoderState::DeveloperDataIndex:
        TakeDeveloperByte(byte);
        break;
    default:
        TakeDefinitionByte(byte);
        break;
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
    // The header's own bytes have been taken already, so they come off the total.
    countdown_ = CheckedBytes(record_) - headerSize_;
    // On a refusal state_ is still FileHeader, so HeaderRead stays false.
    if (!SupportedProtocol(record_[headerProtocolIndex])) {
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
    recordHeader_ = byte;
    const bool compressed = (byte & compressedHeaderBit) != 0;
    if (compressed) {
        localNumber_ = (byte >> compressedLocalShift) & compressedLocalMask;
        const std::uint8_t timeOffset = byte & timeOffsetMask;
        // The offset holds only the low bits of the time, so the difference is masked to survive a
        // wrap. With five bits, going from 30 to 2 gives (2 - 30) & 31 = 4 seconds onward.
        timestamp_ += static_cast<std::uint32_t>((timeOffset - lastTimeOffset_) & timeOffsetMask);
        lastTimeOffset_ = timeOffset;
    } else {
        localNumber_ = byte & localNumberMask;
        if (byte & definitionBit) {
            // StartLayout leaves dataSize alone and AddField takes it as the next source offset,
            // so a slot defined again must start from 0 here.
            definitions_[localNumber_].dataSize = 0;
            hasDeveloperFields_ = (byte & developerDataBit) != 0;
            state_ = FitDecoderState::DefinitionReserved;
            return;
        }
    }

    const Layout& definition = definitions_[localNumber_];
    // Fields the message lacks keep these invalid values. The copy must come before the clock's
    // time is written, or it would wipe it out; a timestamp in the message itself later overwrites
    // both.
    std::memcpy(record_, definition.invalidRecord, definition.recordSize);
    if (compressed && definition.timestampOffset != fitNoField) {
        std::memcpy(record_ + definition.timestampOffset, &timestamp_, sizeof timestamp_);
    }
    // A message without bytes has nothing to wait for: the next byte is a record header again, and
    // no record is delivered.
    state_ = definition.dataSize == 0 ? FitDecoderState::RecordHeader : FitDecoderState::DataField;
}

void FitDecoder::TakeDefinitionByte(std::uint8_t byte)
{
    Layout& definition = definitions_[localNumber_];
    switch (state_) {
    case FitDecoderState::DefinitionReserved:
        state_ = FitDecoderState::DefinitionArchitecture;
        break;
    case FitDecoderState::DefinitionArchitecture:
        // Must be known before the first AddField, which decides by it whether a field is swapped.
        definition.architecture = byte;
        state_ = FitDecoderState::GlobalNumberFirst;
        break;
    case FitDecoderState::GlobalNumberFirst:
        firstGlobalByte_ = byte;
        state_ = FitDecoderState::GlobalNumberSecond;
        break;
    case FitDecoderState::GlobalNumberSecond:
        // The bytes 0x00 0x14 in big-endian order and 0x14 0x00 in little-endian order both give
        // 20.
        StartLayout(definition, (definition.architecture & bigEndianArchitecture)
                                    ? static_cast<std::uint16_t>((firstGlobalByte_ << 8) | byte)
                                    : static_cast<std::uint16_t>(firstGlobalByte_ | (byte << 8)));
        // Slots are reused, so a local number alone cannot tell two definitions apart; this
        // running number can.
        slotDefinition_[localNumber_] = ++definitionCount_;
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
        fieldNumber_ = byte;
        state_ = FitDecoderState::FieldSize;
        break;
    case FitDecoderState::FieldSize:
        fieldSize_ = byte;
        state_ = FitDecoderState::FieldBaseType;
        break;
    case FitDecoderState::FieldBaseType:
        AddField(definition, fieldNumber_, fieldSize_, byte);
        ++fieldIndex_;
        if (fieldIndex_ == fieldCount_) {
            EndFieldDefinitions();
        } else {
            state_ = FitDecoderState::FieldNumber;
        }
        break;
    default:
        break;
    }
}

void FitDecoder::EndFieldDefinitions()
{
    state_ = hasDeveloperFields_ ? FitDecoderState::DeveloperFieldCount : FitDecoderState::RecordHeader;
}

void FitDecoder::TakeDeveloperByte(std::uint8_t byte)
{
    switch (state_) {
    case FitDecoderState::DeveloperFieldCount:
        developerFieldCount_ = byte;
        fieldIndex_ = 0;
        state_ = developerFieldCount_ == 0 ? FitDecoderState::RecordHeader
                                           : FitDecoderState::DeveloperFieldNumber;
        break;
    case FitDecoderState::DeveloperFieldNumber:
        fieldNumber_ = byte;
        state_ = FitDecoderState::DeveloperFieldSize;
        break;
    case FitDecoderState::DeveloperFieldSize:
        fieldSize_ = byte;
        state_ = FitDecoderState::DeveloperDataIndex;
        break;
    case FitDecoderState::DeveloperDataIndex:
        // Counted in the data message, and skipped but where a description
        // makes it a channel's value.
        AddDeveloperField(definitions_[localNumber_], fieldNumber_, fieldSize_, byte, developerFields_);
        ++fieldIndex_;
        state_ = fieldIndex_ == developerFieldCount_ ? FitDecoderState::RecordHeader
                                                     : FitDecoderState::DeveloperFieldNumber;
        break;
    default:
        break;
    }
}

// Definitions append their fields in message order, so one cursor, fieldIndex_ with byteIndex_, is
// enough. The record is ready at the last known field, perhaps before the message ends: with 10
// bytes and that field ending at byte 6, the other four are passed over on the next calls.
FitDecodeStatus FitDecoder::TakeDataByte(std::uint8_t byte)
{
    const Layout& definition = definitions_[localNumber_];
    ++byteCounter_;
    if (byteCounter_ >= definition.dataSize) {
        state_ = FitDecoderState::RecordHeader;
    }
    if (fieldIndex_ >= definition.fieldCount) {
        return NeedMoreData;
    }
    const FieldCopy& field = definition.fields[fieldIndex_];
    // byteCounter_ already includes this byte, hence the + 1: a two-byte field at source offset 4
    // is stored at counts 5 and 6. Bytes between fields, or beyond the size the profile knows,
    // match nothing and are skipped.
    if (byteCounter_ != field.sourceOffset + byteIndex_ + 1) {
        return NeedMoreData;
    }
    record_[field.recordOffset + byteIndex_] = byte;
    ++byteIndex_;
    if (byteIndex_ < field.size) {
        return NeedMoreData;
    }
    // Swapping moves bytes within the field, so it has to wait for the last of them.
    if (field.swapSize != 0) {
        SwapField(field, record_);
    }
    byteIndex_ = 0;
    ++fieldIndex_;
    if (fieldIndex_ < definition.fieldCount) {
        return NeedMoreData;
    }
    CompleteMessage();
    return MessageReady;
}

bool FitDecoder::TakeWholeDataMessage(const std::uint8_t* message, std::uint32_t size)
{
    if (mode_ == FitDecoderMode::Streaming) {
        crc_ = Crc16UpdateBytes(crc_, message, size);
    }
    countdown_ -= size;
    byteCounter_ = size;
    state_ = FitDecoderState::RecordHeader;
    const Layout& definition = definitions_[localNumber_];
    // With no known field there is no record to deliver, but the bytes above are still summed and
    // counted.
    if (definition.fieldCount == 0) {
        return false;
    }
    CopyFields(definition, message, record_);
    byteIndex_ = 0;
    fieldIndex_ = definition.fieldCount;
    CompleteMessage();
    return true;
}

void FitDecoder::TakeRecordRun(const std::uint8_t* chunk, std::size_t length)
{
    const Layout& definition = definitions_[localNumber_];
    const std::size_t stride = std::size_t{1} + definition.dataSize;
    const std::uint8_t header = recordHeader_ & dataHeaderMask;
    // The header byte of the first message was taken before this call, so the pointer and the
    // counts below start after it, while each further message costs a full stride.
    run_.first = chunk + position_;
    run_.count = 1;
    run_.stride = stride;
    run_.layout = &definition;
    run_.definition = slotDefinition_[localNumber_];
    run_.localNumber = localNumber_;
    position_ += definition.dataSize;
    countdown_ -= definition.dataSize;
    // With 20 data bytes the stride is 21. If 44 bytes are left after the first message, two more
    // fit (44 to 23 to 2) and the last 2 remain for the CRC.
    while (length - position_ >= stride && countdown_ >= stride + crcByteCount
           && (chunk[position_] & dataHeaderMask) == header) {
        position_ += stride;
        countdown_ -= stride;
        ++run_.count;
    }
    byteCounter_ = definition.dataSize;
    fieldIndex_ = definition.fieldCount;
    state_ = FitDecoderState::RecordHeader;
    // The clock a compressed header after the run goes on from: the last
    // valid timestamp of the run's messages.
    if (definition.timestampOffset != fitNoField && Carries(definition, definition.timestampOffset)) {
        // Goes backwards because only the last valid time matters, so usually one message is
        // decoded. record_ is overwritten on the way.
        for (std::size_t i = run_.count; i-- > 0;) {
            DecodeMessage(definition, run_.first + i * stride, record_);
            if (ClockTimestamp(definition, record_) != invalidTimestamp) {
                CompleteMessage();
                break;
            }
        }
    }
}

void FitDecoder::CompleteMessage()
{
    // The descriptions are the decoder's own: a definition after them reads
    // its developer fields by them, in both modes alike.
    const std::uint16_t global = definitions_[localNumber_].globalNumber;
    if (global == fitFieldDescriptionMessage) {
        LearnDeveloperField(developerFields_, record_);
    } else if (global == fitDeveloperDataIdMessage) {
        // The index is being assigned anew, so descriptions learned under it no longer hold.
        // Layouts already built keep the values they copied.
        ForgetDeveloperFields(developerFields_, record_[developerIdIndexOffset]);
    }
    const std::uint32_t value = ClockTimestamp(definitions_[localNumber_], record_);
    // An invalid time leaves the clock where it was. A time of 1000 sets the offset to 1000 & 31 =
    // 8, so a compressed header with offset 10 then means 1002.
    if (value != invalidTimestamp) {
        timestamp_ = value;
        lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & timeOffsetMask);
    }
}

void FitDecoder::RestoreAbsentFields(const std::uint8_t* defaults)
{
    // The qualified name is needed: the member of the same name hides the free function.
    fit_format::RestoreAbsentFields(definitions_[localNumber_], defaults, record_);
}

} // namespace drovik
