#pragma once

// The FIT messages this program converts, with the fields it knows of each.

#include <cstddef>
#include <cstdint>

namespace drovik {

// A data message of a known message is delivered as a record in which these
// fields follow one another in profile order, each at the running sum of the
// sizes before it, in host byte order, without gaps.

// A FIT base type byte: the type number in its low five bits, and in bit 7 the
// mark of a multi-byte type whose bytes follow the file's byte order.
enum FitBaseType : std::uint8_t {
    FitEnum = 0x00,
    FitSint8 = 0x01,
    FitUint8 = 0x02,
    FitSint16 = 0x83,
    FitUint16 = 0x84,
    FitSint32 = 0x85,
    FitUint32 = 0x86,
    FitString = 0x07,
    FitFloat32 = 0x88,
    FitFloat64 = 0x89,
    FitUint8z = 0x0A,
    FitUint16z = 0x8B,
    FitUint32z = 0x8C,
    FitByte = 0x0D,
};

// Base type numbers 0..13 have a size and an invalid value; higher ones none.
constexpr std::uint8_t fitBaseTypeCount = 14;
constexpr std::uint8_t fitBaseTypeNumberMask = 0x1F;
constexpr std::uint8_t fitMultiByteMark = 0x80;

// The largest record of the profile (lap) and the largest field count (session):
// the decoder's record buffer and its table of converted fields per definition.
constexpr std::size_t fitRecordBufferSize = 85;
constexpr std::size_t fitMaxProfileFields = 35;

// The field number the FIT protocol gives every message's timestamp.
constexpr std::uint8_t fitTimestampField = 253;
// What FieldOffsetInRecord answers for a field the message lacks.
constexpr std::uint8_t fitNoField = 0xFF;

struct ProfileField {
    std::uint8_t number = 0;   // FIT field definition number
    std::uint8_t size = 0;     // bytes in the record, a multiple of the base type's size
    std::uint8_t baseType = 0; // base type byte
};

struct MessageProfile {
    std::uint16_t globalNumber = 0;
    std::uint8_t fieldCount = 0;
    ProfileField fields[fitMaxProfileFields] = {};
};

// A place of the record message's record that no field of a file is copied
// to (AddField passes it over): the developer fields' places below.
constexpr std::uint8_t fitDeveloperPlace = 0xFF;

// A developer field standing for a record field of a channel (its
// description names that field as its native field) is copied to its
// channel's place after the record's own fields: the value as stored, in up
// to four bytes, then its description's base type, scale and offset, which
// the definition writes into the record it starts each message from (base
// type 0xFF: no such field).
constexpr std::size_t fitDeveloperValueBytes = 4;
constexpr std::size_t fitDeveloperSlotBytes = 8;
constexpr std::size_t fitDeveloperBaseTypeByte = 4;
constexpr std::size_t fitDeveloperScaleByte = 5;
constexpr std::size_t fitDeveloperOffsetByte = 6;
constexpr std::size_t fitDeveloperChannels = 4;

// The fields of the record message (20), in profile order, written here
// so that the import takes each field's place at compile time: the enhanced
// altitude (78) after the fields of the first devices, since current
// devices write only that one, and the fractional cadence (53) after it,
// which runners' devices write beside the whole cadence; then a developer
// place for each channel.
inline constexpr ProfileField recordProfileFields[] = {
    {253, 4, FitUint32}, {0, 4, FitSint32},  {1, 4, FitSint32},  {5, 4, FitUint32}, {11, 4, FitSint32},
    {8, 3, FitByte},     {3, 1, FitUint8},   {2, 2, FitUint16},  {6, 2, FitUint16}, {7, 2, FitUint16},
    {9, 2, FitSint16},   {4, 1, FitUint8},   {10, 1, FitUint8},  {12, 1, FitUint8}, {13, 1, FitSint8},
    {78, 4, FitUint32},  {53, 1, FitUint8},
    {fitDeveloperPlace, 4, FitUint32}, {fitDeveloperPlace, 4, FitByte},
    {fitDeveloperPlace, 4, FitUint32}, {fitDeveloperPlace, 4, FitByte},
    {fitDeveloperPlace, 4, FitUint32}, {fitDeveloperPlace, 4, FitByte},
    {fitDeveloperPlace, 4, FitUint32}, {fitDeveloperPlace, 4, FitByte}};

// The record offset of developer place `channel`: after the record's own
// fields, one place a channel.
constexpr std::uint8_t DeveloperPlaceOffset(std::size_t channel)
{
    std::uint8_t offset = 0;
    for (const ProfileField& field : recordProfileFields) {
        if (field.number == fitDeveloperPlace) {
            break;
        }
        offset = static_cast<std::uint8_t>(offset + field.size);
    }
    return static_cast<std::uint8_t>(offset + channel * fitDeveloperSlotBytes);
}

// The record offset of the record message's field `number`, fitNoField
// when it has none.
constexpr std::uint8_t RecordFieldOffset(std::uint8_t number)
{
    std::uint8_t offset = 0;
    for (const ProfileField& field : recordProfileFields) {
        if (field.number == number) {
            return offset;
        }
        offset = static_cast<std::uint8_t>(offset + field.size);
    }
    return fitNoField;
}

// Global message numbers the activity import reads.
constexpr std::uint16_t fitFileIdMessage = 0;
constexpr std::uint16_t fitSessionMessage = 18;
constexpr std::uint16_t fitLapMessage = 19;
constexpr std::uint16_t fitRecordMessage = 20;
constexpr std::uint16_t fitEventMessage = 21;
constexpr std::uint16_t fitActivityMessage = 34;
// The developer data id (207) and field description (206) messages, and
// the fields the decoder reads of them.
constexpr std::uint16_t fitFieldDescriptionMessage = 206;
constexpr std::uint16_t fitDeveloperDataIdMessage = 207;
constexpr std::uint8_t descriptionDeveloperIndexOffset = 0;
constexpr std::uint8_t descriptionFieldNumberOffset = 1;
constexpr std::uint8_t descriptionBaseTypeOffset = 2;
constexpr std::uint8_t descriptionScaleOffset = 3;
constexpr std::uint8_t descriptionOffsetOffset = 4;
constexpr std::uint8_t descriptionNativeFieldOffset = 5;
constexpr std::uint8_t descriptionNativeMessageOffset = 6;
constexpr std::uint8_t developerIdIndexOffset = 0;

// The profile entry of a global message number, or nullptr when the profile
// does not know the message.
const MessageProfile* FindMessageProfile(std::uint16_t globalNumber);

// Record offset of the first field with this number, or fitNoField when there
// is no profile or the message has no such field.
std::uint8_t FieldOffsetInRecord(const MessageProfile* profile, std::uint8_t fieldNumber);

// Length in bytes of the message's record; 0 without a profile.
std::size_t RecordSize(const MessageProfile* profile);

// Writes every field's invalid value, in host byte order and once per element,
// into `record` (at least RecordSize bytes). False at once without a profile,
// or at the first field whose base type has no size (those before it stay
// filled).
bool FillWithInvalid(const MessageProfile* profile, std::uint8_t* record);

// Size in bytes of a base type number; 0 for a number of fitBaseTypeCount or
// more, which the table does not hold.
std::uint8_t BaseTypeSize(std::uint8_t baseTypeNumber);

} // namespace drovik
