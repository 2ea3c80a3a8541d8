/*
 * Checks the table of known FIT messages and the fixed record layout that comes from it. A global
 * message number leads to a profile, and the profile gives the record's length, the offset of a
 * field and the invalid values that fill a record before data goes in. The expected numbers are
 * written out by hand, so a change to the table that moves a field shows up here. Lookups that
 * find nothing yield null, and the functions that take a profile are held to accept it.
 */
#include "readers/fit/fit_profile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace drovik {
namespace {

TEST(FitProfile, HoldsEveryMessageWithItsFieldCountAndRecordLength)
{
    struct Case { std::uint16_t global; std::uint8_t fieldCount; std::size_t recordBytes; };
    // The length covers more than the fields where developer values have room: the 73 bytes of
    // message 20 are 41 of fields and 32 of developer places.
    const Case cases[] = {
        {0, 6, 15}, {49, 2, 3}, {35, 3, 20}, {1, 1, 4}, {37, 6, 26}, {38, 5, 8}, {39, 5, 8},
        {2, 1, 4}, {3, 19, 36}, {4, 3, 5}, {7, 5, 6}, {12, 3, 18}, {8, 3, 4}, {53, 3, 5},
        {9, 3, 5}, {10, 4, 6}, {34, 8, 18}, {18, 35, 82}, {19, 34, 85}, {20, 25, 73},
        {21, 6, 13}, {23, 10, 20}, {31, 3, 21}, {32, 7, 35}, {26, 5, 25}, {27, 9, 37},
        {28, 7, 18}, {33, 6, 19}, {30, 12, 23}, {206, 7, 8}, {207, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.global);
        const MessageProfile* profile = FindMessageProfile(c.global);
        // Stops here on a missing profile, since the next lines dereference it.
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->globalNumber, c.global);
        EXPECT_EQ(profile->fieldCount, c.fieldCount);
        EXPECT_EQ(RecordSize(profile), c.recordBytes);
    }
    // 5 falls in a gap between known numbers and 65535 is the highest a 16-bit number can be.
    EXPECT_EQ(FindMessageProfile(5), nullptr);
    EXPECT_EQ(FindMessageProfile(65535), nullptr);
    EXPECT_EQ(RecordSize(nullptr), 0u);
}

TEST(FitProfile, GivesTheRecordOffsetsTheImportReads)
{
    struct Case { std::uint16_t global; std::uint8_t field; std::uint8_t offset; };
    // Offsets do not follow field numbers: in message 20, field 2 lies at 24, after field 8 at 20.
    // The last two rows ask for a field the message lacks, once in a session and once the
    // timestamp of message 0.
    const Case cases[] = {
        {20, 253, 0}, {20, 0, 4}, {20, 1, 8}, {20, 8, 20}, {20, 2, 24}, {20, 13, 35}, {20, 78, 36},
        {20, 3, 23}, {20, 4, 32}, {20, 7, 28}, {20, 53, 40},
        {19, 253, 0}, {19, 2, 4}, {19, 7, 24}, {19, 8, 28}, {19, 9, 32}, {19, 15, 76}, {19, 16, 77},
        {19, 17, 78}, {19, 19, 66}, {19, 21, 70}, {19, 22, 72}, {19, 25, 82}, {19, 26, 83}, {19, 50, 84},
        {18, 253, 0}, {18, 2, 4}, {18, 7, 16}, {18, 5, 72}, {18, 6, 73}, {18, 16, 74}, {18, 17, 75},
        {18, 18, 76}, {18, 20, 58}, {18, 22, 62}, {18, 23, 64}, {18, 57, 81},
        {21, 253, 0}, {21, 0, 10}, {21, 1, 11},
        {34, 253, 0}, {34, 5, 8}, {34, 1, 12}, {34, 2, 14}, {34, 3, 15}, {34, 4, 16},
        {18, 99, fitNoField}, {0, 253, fitNoField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.global << "/" << int(c.field));
        EXPECT_EQ(FieldOffsetInRecord(FindMessageProfile(c.global), c.field), c.offset);
    }
    EXPECT_EQ(FieldOffsetInRecord(nullptr, 253), fitNoField);
}

TEST(FitProfile, FillsARecordWithEachBaseTypesInvalidValue)
{
    std::uint8_t record[fitRecordBufferSize];
    // 0xAA is none of the invalid bytes expected below, so a byte the fill skipped stands out.
    std::memset(record, 0xAA, sizeof record);
    ASSERT_TRUE(FillWithInvalid(FindMessageProfile(20), record));
    // Copied with memcpy because an offset such as 41 is not aligned for a 32-bit read.
    auto load32 = [&](std::size_t offset) { std::uint32_t v; std::memcpy(&v, record + offset, 4); return v; };
    auto load16 = [&](std::size_t offset) { std::uint16_t v; std::memcpy(&v, record + offset, 2); return v; };
    EXPECT_EQ(load32(0), 0xFFFFFFFFu);
    // Signed types have their highest positive value as invalid, hence 0x7FFFFFFF here, 0x7FFF at
    // 30 and 0x7F at 35.
    EXPECT_EQ(load32(4), 0x7FFFFFFFu);
    EXPECT_EQ(load32(8), 0x7FFFFFFFu);
    EXPECT_EQ(record[20], 0xFF);
    EXPECT_EQ(record[21], 0xFF);
    EXPECT_EQ(record[22], 0xFF);
    EXPECT_EQ(load16(24), 0xFFFF);
    EXPECT_EQ(load16(30), 0x7FFF);
    EXPECT_EQ(record[35], 0x7F);
    EXPECT_EQ(load32(36), 0xFFFFFFFFu);
    EXPECT_EQ(record[40], 0xFF);
    // The developer places: no value, and no base type.
    for (std::size_t c = 0; c < fitDeveloperChannels; ++c) {
        // Places are 8 bytes apart from 41 on, so the second starts at 49. Each begins with a
        // 32-bit value.
        EXPECT_EQ(DeveloperPlaceOffset(c), 41 + 8 * c);
        EXPECT_EQ(load32(41 + 8 * c), 0xFFFFFFFFu);
        EXPECT_EQ(record[41 + 8 * c + fitDeveloperBaseTypeByte], 0xFF);
    }
    EXPECT_EQ(record[73], 0xAA) << "nothing past the record";

    // A string fills with zeros, as do the z types.
    std::memset(record, 0xAA, sizeof record);
    ASSERT_TRUE(FillWithInvalid(FindMessageProfile(35), record));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(record[i], 0) << i;
    }
    ASSERT_TRUE(FillWithInvalid(FindMessageProfile(1), record));
    // In a z type zero means no value, so zero and not all ones is the right fill.
    EXPECT_EQ(load32(0), 0u);

    EXPECT_FALSE(FillWithInvalid(nullptr, record));
}

TEST(FitProfile, KnowsTheSizeOfEachBaseType)
{
    // Indexed by base type number, the low five bits of the type byte in a definition: 0x84 is
    // number 4, two bytes, and 0x86 is number 6, four bytes.
    const std::uint8_t sizes[] = {1, 1, 1, 2, 2, 4, 4, 1, 4, 8, 1, 2, 4, 1};
    for (std::uint8_t number = 0; number < fitBaseTypeCount; ++number) {
        SCOPED_TRACE(int(number));
        EXPECT_EQ(BaseTypeSize(number), sizes[number]);
    }
    // 14 is one past the last type and 31 the largest number five bits can hold; both have size 0.
    EXPECT_EQ(BaseTypeSize(14), 0);
    EXPECT_EQ(BaseTypeSize(31), 0);
}

} // namespace
} // namespace drovik
