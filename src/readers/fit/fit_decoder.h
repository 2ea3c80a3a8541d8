#pragma once

// The FIT decoder: bytes in, one record per known data message out, without
// ever reading past a table or a buffer.

#include "readers/fit/fit_format.h"
#include "readers/fit/fit_profile.h"

#include <cstddef>
#include <cstdint>

namespace drovik {

// What the next byte of a FIT file means to the decoder.
enum class FitDecoderState : std::uint8_t {
    FileHeader,
    RecordHeader,
    DefinitionReserved,
    DefinitionArchitecture,
    GlobalNumberFirst,
    GlobalNumberSecond,
    DefinitionFieldCount,
    FieldNumber,
    FieldSize,
    FieldBaseType,
    DataField,
    // A definition whose record header has the developer-data bit carries,
    // after its own fields, a count and three bytes per developer field.
    DeveloperFieldCount,
    DeveloperFieldNumber,
    DeveloperFieldSize,
    DeveloperDataIndex,
};

enum FitDecodeStatus : std::uint8_t {
    NeedMoreData = 0,        // the chunk is used up: feed the next one
    MessageReady = 1,        // CurrentRecord holds a record: feed the same chunk again
    DecodeError = 2,         // the CRC does not match, the data ended inside a record, or the header is too short
    EndOfFile = 3,           // the file's last CRC byte was taken and the CRC matched (whole-file mode: not summed)
    UnsupportedProtocol = 4, // the header names protocol major version 3 or later
    RecordRun = 5,           // whole-file mode: CurrentRun holds record messages: feed the same chunk again
};

// How the decoder is fed. Streaming: chunks of any length, every message
// decoded, the CRC summed. Whole-file: the whole file in one chunk, its CRC
// summed by the caller (who may do so on another thread); the record
// messages, which are nearly all of a file, come undecoded as runs of
// consecutive messages of one definition, for the caller to decode where it
// likes (fit_format.h), and every other message decoded as in streaming.
enum class FitDecoderMode : std::uint8_t { Streaming, WholeFile };

// Consecutive data messages of one record definition, each with a plain
// header, all before the file's CRC, as the whole-file mode delivers them.
// Each decodes (fit_format::DecodeMessage) to the record streaming delivers
// for it; streaming delivers none where the layout has no field at all.
struct FitRecordRun {
    const std::uint8_t* first = nullptr; // the first message's first byte after its header
    std::size_t count = 0;
    std::size_t stride = 0;              // from one message to the next
    // The definition's layout, which holds until the slot is defined again.
    const fit_format::Layout* layout = nullptr;
    std::uint64_t definition = 0;        // which definition of the file that is, counted from 1
    std::uint8_t localNumber = 0;
};

// Turns the bytes of one FIT file, fed in chunks of any length, into one
// record per data message of a message the profile knows. It takes one byte
// at a time, or a data message at once where the chunk holds all of it,
// allocates nothing and bounds every index into its fixed tables, whatever
// the bytes. The caller owns it; Reset starts a new file but keeps
// the local definitions, so a data message of a local number the file has not
// defined decodes with whatever that slot last held.
class FitDecoder {
public:
    explicit FitDecoder(FitDecoderMode mode = FitDecoderMode::Streaming);

    // Prepares for a new file that starts with its file header, without the
    // developer field descriptions of the file before.
    void Reset();

    // Takes bytes of the chunk from where the last call stopped until it has a
    // result. After MessageReady or RecordRun call again with the same chunk;
    // after DecodeError, EndOfFile or UnsupportedProtocol stop (only Reset
    // goes on).
    FitDecodeStatus Feed(const std::uint8_t* chunk, std::size_t length);

    // Whether the whole file header has been taken.
    bool HeaderRead() const { return state_ != FitDecoderState::FileHeader; }

    // Global number of the current local message's definition: after
    // MessageReady, that of the delivered record.
    std::uint16_t CurrentGlobalNumber() const;

    // The record buffer. After MessageReady it holds the delivered record in
    // its profile layout, host byte order, fields the file lacks at their
    // invalid value; valid until the next Feed.
    const std::uint8_t* CurrentRecord() const { return record_; }

    // After RecordRun, the run; valid until the next Feed.
    const FitRecordRun& CurrentRun() const { return run_; }

    // Copies from `defaults` (a record of the same message) every profile
    // field the current definition does not carry. Nothing without a profile.
    void RestoreAbsentFields(const std::uint8_t* defaults);

private:
    FitDecodeStatus TakeByte(std::uint8_t byte);
    FitDecodeStatus CountByte(std::uint8_t byte);
    FitDecodeStatus TakeHeaderByte(std::uint8_t byte);
    void TakeRecordHeader(std::uint8_t byte);
    void TakeDefinitionByte(std::uint8_t byte);
    void TakeDeveloperByte(std::uint8_t byte);
    FitDecodeStatus TakeDataByte(std::uint8_t byte);
    // A whole data message from its first byte; true when it gave a record.
    bool TakeWholeDataMessage(const std::uint8_t* message, std::uint32_t size);
    // The run of record messages that starts at the current one.
    void TakeRecordRun(const std::uint8_t* chunk, std::size_t length);
    void EndFieldDefinitions();
    void CompleteMessage();

    FitDecoderMode mode_;
    std::uint64_t countdown_ = 0;     // bytes still expected up to the file's last CRC byte
    std::size_t position_ = 0;        // next byte of the caller's chunk
    std::uint16_t crc_ = 0;
    FitDecoderState state_ = FitDecoderState::FileHeader;
    std::uint32_t timestamp_ = 0;     // the last full timestamp, advanced by compressed headers
    std::uint8_t lastTimeOffset_ = 0;
    std::uint8_t record_[fitRecordBufferSize] = {};
    std::uint8_t headerSize_ = 0;
    fit_format::Layout definitions_[fit_format::localMessageCount];
    std::uint64_t definitionCount_ = 0;
    std::uint64_t slotDefinition_[fit_format::localMessageCount] = {};
    FitRecordRun run_;
    std::uint8_t localNumber_ = 0;
    std::uint8_t recordHeader_ = 0;
    std::uint32_t byteCounter_ = 0;
    std::uint8_t fieldCount_ = 0;
    std::uint8_t developerFieldCount_ = 0;
    bool hasDeveloperFields_ = false;
    std::uint8_t fieldIndex_ = 0;
    std::uint8_t byteIndex_ = 0;
    std::uint8_t firstGlobalByte_ = 0;
    std::uint8_t fieldNumber_ = 0;
    std::uint8_t fieldSize_ = 0;
    // The file's developer field descriptions so far (Reset forgets them).
    fit_format::DeveloperFields developerFields_;
};

// One step of the FIT protocol's CRC-16 (CRC-16/ARC), four bits at a time.
std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte);

// The same CRC over a run of bytes, eight at a time.
std::uint16_t Crc16UpdateBytes(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count);

} // namespace drovik
