/*
 * Keeps the layout of each FIT message it knows in a table built at compile time, and answers
 * questions about those layouts. A message's fields lie back to back in the order of its row,
 * without padding, so that order alone fixes every offset, and the offsets written out in
 * fit_import.h hold only while the rows stay as they are. A caller looks up a profile by global
 * message number and hands it to the functions for size, field offset and invalid values, which
 * all take the null of a failed lookup. The tables never change at run time, so the functions
 * share no mutable state.
 */
#include "readers/fit/fit_profile.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace drovik {

namespace {

// The widest entry has eight bytes, which is also the size of the element buffer in
// FillWithInvalid; a wider type would need both changed.
struct BaseTypeEntry {
    // Used as a divisor and as a loop step, so it must not be zero.
    std::uint8_t size;
    std::uint64_t invalid; // the value of one element, in the low `size` bytes
};

// Indexed by base type number: enum, sint8, uint8, sint16, uint16, sint32,
// uint32, string, float32, float64, uint8z, uint16z, uint32z, byte. Unsigned
// types, enum and byte are invalid with all bits set, signed types at their
// largest positive value, strings and the z types at zero. The two float
// types never occur in the profile; their all-ones value is never used.
constexpr BaseTypeEntry baseTypes[fitBaseTypeCount] = {
    {1, 0xFF},
    {1, 0x7F},
    {1, 0xFF},
    {2, 0x7FFF},
    {2, 0xFFFF},
    {4, 0x7FFFFFFF},
    {4, 0xFFFFFFFF},
    {1, 0x00},
    {4, 0xFFFFFFFF},
    {8, 0xFFFFFFFFFFFFFFFF},
    {1, 0x00},
    {2, 0x0000},
    {4, 0x00000000},
    {1, 0xFF},
};

// Builds one row of the table. The fields keep the order of the list, which becomes their order in
// the record. Because the table is constexpr, a list longer than the profile's field array stops
// the build instead of writing past it.
constexpr MessageProfile Message(std::uint16_t globalNumber, std::initializer_list<ProfileField> fields)
{
    MessageProfile profile;
    profile.globalNumber = globalNumber;
    for (const ProfileField& field : fields) {
        profile.fields[profile.fieldCount++] = field;
    }
    return profile;
}

// The third value of a field's row; the first is the field number and the second the field's whole
// size in bytes, not its element count. So {5, 16, str} is a string of sixteen one-byte elements.
constexpr std::uint8_t u8 = FitUint8;
constexpr std::uint8_t s8 = FitSint8;
constexpr std::uint8_t u16 = FitUint16;
constexpr std::uint8_t s16 = FitSint16;
constexpr std::uint8_t u32 = FitUint32;
constexpr std::uint8_t s32 = FitSint32;
constexpr std::uint8_t e = FitEnum;
constexpr std::uint8_t str = FitString;
constexpr std::uint8_t u8z = FitUint8z;
constexpr std::uint8_t u16z = FitUint16z;
constexpr std::uint8_t u32z = FitUint32z;
constexpr std::uint8_t byt = FitByte;

// The record message takes its fields from recordProfileFields rather than a list here, so a
// change to its layout belongs there, together with the record offsets in fit_import.h.
constexpr MessageProfile RecordMessage()
{
    MessageProfile profile;
    profile.globalNumber = fitRecordMessage;
    for (const ProfileField& field : recordProfileFields) {
        profile.fields[profile.fieldCount++] = field;
    }
    return profile;
}

// Searched in this order.
constexpr MessageProfile profiles[] = {
    Message(0, {{3, 4, u32z}, {4, 4, u32}, {1, 2, u16}, {2, 2, u16}, {5, 2, u16}, {0, 1, e}}),
    Message(49, {{0, 2, u16}, {1, 1, u8}}),
    Message(35, {{5, 16, str}, {254, 2, u16}, {3, 2, u16}}),
    Message(1, {{21, 4, u32z}}),
    Message(37, {{2, 16, str}, {4, 4, u32}, {254, 2, u16}, {3, 2, u16}, {0, 1, e}, {1, 1, u8z}}),
    Message(38, {{254, 2, u16}, {1, 2, u16}, {3, 2, u16}, {0, 1, e}, {2, 1, e}}),
    Message(39, {{254, 2, u16}, {1, 2, u16}, {3, 2, u16}, {0, 1, e}, {2, 1, u8}}),
    Message(2, {{1, 4, u32}}),
    Message(3, {{0, 16, str}, {254, 2, u16}, {4, 2, u16}, {1, 1, e}, {2, 1, u8}, {3, 1, u8},
                {5, 1, e}, {6, 1, e}, {7, 1, e}, {8, 1, u8}, {9, 1, u8}, {10, 1, u8}, {11, 1, u8},
                {12, 1, e}, {13, 1, e}, {14, 1, e}, {16, 1, e}, {17, 1, e}, {18, 1, e}}),
    Message(4, {{254, 2, u16}, {1, 2, u16z}, {0, 1, e}}),
    Message(7, {{3, 2, u16}, {1, 1, u8}, {2, 1, u8}, {5, 1, e}, {7, 1, e}}),
    Message(12, {{3, 16, str}, {0, 1, e}, {1, 1, e}}),
    Message(8, {{254, 2, u16}, {1, 1, u8}, {2, 1, str}}),
    Message(53, {{254, 2, u16}, {0, 2, u16}, {1, 1, str}}),
    Message(9, {{254, 2, u16}, {1, 2, u16}, {2, 1, str}}),
    Message(10, {{254, 2, u16}, {2, 2, u16}, {1, 1, u8}, {3, 1, u8}}),
    Message(34, {{253, 4, u32}, {0, 4, u32}, {5, 4, u32}, {1, 2, u16}, {2, 1, e}, {3, 1, e},
                 {4, 1, e}, {6, 1, u8}}),
    Message(18, {{253, 4, u32}, {2, 4, u32}, {3, 4, s32}, {4, 4, s32}, {7, 4, u32}, {8, 4, u32},
                 {9, 4, u32}, {10, 4, u32}, {29, 4, s32}, {30, 4, s32}, {31, 4, s32}, {32, 4, s32},
                 {254, 2, u16}, {11, 2, u16}, {13, 2, u16}, {14, 2, u16}, {15, 2, u16},
                 {20, 2, u16}, {21, 2, u16}, {22, 2, u16}, {23, 2, u16}, {25, 2, u16},
                 {26, 2, u16}, {0, 1, e}, {1, 1, e}, {5, 1, e}, {6, 1, e}, {16, 1, u8},
                 {17, 1, u8}, {18, 1, u8}, {19, 1, u8}, {24, 1, u8}, {27, 1, u8}, {28, 1, e}, {57, 1, s8}}),
    Message(19, {{253, 4, u32}, {2, 4, u32}, {3, 4, s32}, {4, 4, s32}, {5, 4, s32}, {6, 4, s32},
                 {7, 4, u32}, {8, 4, u32}, {9, 4, u32}, {10, 4, u32}, {27, 4, s32}, {28, 4, s32},
                 {29, 4, s32}, {30, 4, s32}, {254, 2, u16}, {11, 2, u16}, {12, 2, u16},
                 {13, 2, u16}, {14, 2, u16}, {19, 2, u16}, {20, 2, u16}, {21, 2, u16},
                 {22, 2, u16}, {0, 1, e}, {1, 1, e}, {15, 1, u8}, {16, 1, u8}, {17, 1, u8},
                 {18, 1, u8}, {23, 1, e}, {24, 1, e}, {25, 1, e}, {26, 1, u8}, {50, 1, s8}}),
    RecordMessage(),
    // In the order of the description offsets in fit_profile.h.
    Message(fitFieldDescriptionMessage, {{0, 1, u8}, {1, 1, u8}, {2, 1, u8}, {6, 1, u8}, {7, 1, s8}, {15, 1, u8},
                                         {14, 2, u16}}),
    Message(fitDeveloperDataIdMessage, {{3, 1, u8}}),
    Message(21, {{253, 4, u32}, {3, 4, u32}, {2, 2, u16}, {0, 1, e}, {1, 1, e}, {4, 1, u8}}),
    Message(23, {{253, 4, u32}, {3, 4, u32z}, {2, 2, u16}, {4, 2, u16}, {5, 2, u16}, {10, 2, u16},
                 {0, 1, u8}, {1, 1, u8}, {6, 1, u8}, {11, 1, u8}}),
    Message(31, {{5, 16, str}, {6, 4, u32z}, {4, 1, e}}),
    Message(32, {{1, 4, u32}, {2, 4, s32}, {3, 4, s32}, {4, 4, u32}, {6, 16, str}, {254, 2, u16},
                 {5, 1, e}}),
    Message(26, {{5, 4, u32z}, {8, 16, str}, {6, 2, u16}, {7, 2, u16}, {4, 1, e}}),
    Message(27, {{0, 16, str}, {2, 4, u32}, {4, 4, u32}, {5, 4, u32}, {6, 4, u32}, {254, 2, u16},
                 {1, 1, e}, {3, 1, e}, {7, 1, e}}),
    Message(28, {{2, 4, u32z}, {3, 4, u32}, {6, 4, u32}, {0, 2, u16}, {1, 2, u16}, {4, 1, e},
                 {5, 1, e}}),
    Message(33, {{253, 4, u32}, {0, 4, u32}, {1, 4, u32}, {2, 4, u32}, {254, 2, u16}, {3, 1, e}}),
    Message(30, {{253, 4, u32}, {0, 2, u16}, {1, 2, u16}, {2, 2, u16}, {3, 2, u16}, {4, 2, u16},
                 {5, 2, u16}, {7, 2, u16}, {9, 2, u16}, {8, 1, u8}, {10, 1, u8}, {11, 1, u8}}),
};

// The sum of the field sizes is the whole record, since nothing pads it: message 0 has 4 + 4 + 2 +
// 2 + 2 + 1 = 15 bytes. Being constexpr, it serves both the build-time check and RecordSize.
constexpr std::size_t ConstantRecordSize(const MessageProfile& profile)
{
    std::size_t size = 0;
    for (std::uint8_t i = 0; i < profile.fieldCount; ++i) {
        size += profile.fields[i].size;
    }
    return size;
}

// The decoder's buffers are sized for this table: a change to it must keep
// within them, with every field a whole number of elements of a known type.
constexpr bool ProfilesFitTheDecoder()
{
    for (const MessageProfile& profile : profiles) {
        if (profile.fieldCount > fitMaxProfileFields || ConstantRecordSize(profile) > fitRecordBufferSize) {
            return false;
        }
        for (std::uint8_t i = 0; i < profile.fieldCount; ++i) {
            const std::uint8_t number = profile.fields[i].baseType & fitBaseTypeNumberMask;
            // The range test comes first because the number then indexes baseTypes. A three-byte
            // field of uint16 would fail here, as 3 % 2 leaves 1.
            if (number >= fitBaseTypeCount || profile.fields[i].size % baseTypes[number].size != 0) {
                return false;
            }
        }
    }
    return true;
}
static_assert(ProfilesFitTheDecoder());
// A row added or removed must be matched by this count, or the build stops.
static_assert(sizeof(profiles) / sizeof(profiles[0]) == 31);

} // namespace

// Returns the first row with this number, or null for a message the table lacks. The pointer is
// into the static table, so it stays valid and must not be freed.
const MessageProfile* FindMessageProfile(std::uint16_t globalNumber)
{
    for (const MessageProfile& profile : profiles) {
        if (profile.globalNumber == globalNumber) {
            return &profile;
        }
    }
    return nullptr;
}

// Adds up the sizes of the fields before the wanted one. For field 21 of message 19 these are
// fourteen of four bytes and seven of two, so 56 + 14 = 70, which is lapAscentOffset. A null
// profile and an absent field both give fitNoField, so a caller must compare with it before using
// the result as an offset.
std::uint8_t FieldOffsetInRecord(const MessageProfile* profile, std::uint8_t fieldNumber)
{
    if (profile == nullptr) {
        return fitNoField;
    }
    std::uint8_t offset = 0;
    for (std::uint8_t i = 0; i < profile->fieldCount; ++i) {
        if (profile->fields[i].number == fieldNumber) {
            return offset;
        }
        offset = static_cast<std::uint8_t>(offset + profile->fields[i].size);
    }
    return fitNoField;
}

// Zero for a null profile; otherwise the number of bytes FillWithInvalid writes, which the
// caller's buffer must hold.
std::size_t RecordSize(const MessageProfile* profile)
{
    return profile == nullptr ? 0 : ConstantRecordSize(*profile);
}

// Sets every field to its type's invalid value, so a field not written afterwards reads as absent.
// False means the record is not fully prepared: a null profile writes nothing, while an unknown
// base type stops after the fields before it were filled.
bool FillWithInvalid(const MessageProfile* profile, std::uint8_t* record)
{
    if (profile == nullptr) {
        return false;
    }
    std::size_t offset = 0;
    for (std::uint8_t i = 0; i < profile->fieldCount; ++i) {
        const ProfileField& field = profile->fields[i];
        const std::uint8_t number = field.baseType & fitBaseTypeNumberMask;
        if (number >= fitBaseTypeCount) {
            return false;
        }
        const BaseTypeEntry& type = baseTypes[number];
        std::uint8_t element[8];
        for (std::uint8_t b = 0; b < type.size; ++b) {
            // Lays the value out in host byte order, as Load in fit_import.h copies it straight
            // into an integer. For sint16, 0x7FFF becomes FF 7F on a little-endian host and 7F FF
            // on a big-endian one.
            const unsigned shift = 8u * (std::endian::native == std::endian::little ? b : type.size - 1u - b);
            element[b] = static_cast<std::uint8_t>(type.invalid >> shift);
        }
        // Repeats the element through the field, so a sixteen-byte string gets sixteen zeros. Only
        // whole elements are written, which keeps the copy within the field.
        for (std::uint8_t done = 0; done + type.size <= field.size; done = static_cast<std::uint8_t>(done + type.size)) {
            std::memcpy(record + offset + done, element, type.size);
        }
        offset += field.size;
    }
    return true;
}

// Takes the base type number, already masked out of the base type byte. Zero marks an unknown
// number, so a caller must test for it before dividing by the size.
std::uint8_t BaseTypeSize(std::uint8_t baseTypeNumber)
{
    return baseTypeNumber < fitBaseTypeCount ? baseTypes[baseTypeNumber].size : 0;
}

} // namespace drovik
