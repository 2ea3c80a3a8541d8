// Developer fields of FIT records that their field descriptions (206) make
// a channel's value: a power pod's power where the record has none of its
// own, read alike by the streaming decoder and the whole-file mode; and
// descriptions that are missing, repeated or do not fit the field, ignored.
#include "readers/fit/fit_image_reader.h"
#include "readers/fit/fit_reader.h"

#include "support/fit_writer.h"
#include "support/parse_list_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace drovik {
namespace {

using test::FitWriter;

constexpr std::uint64_t latitude = 536870912;
constexpr std::uint64_t longitude = 268435456;
constexpr std::uint8_t uint8Type = 0x02;
constexpr std::uint8_t uint16Type = 0x84;
constexpr std::uint8_t sint8Type = 0x01;
constexpr std::uint8_t enumType = 0x00;
constexpr std::uint64_t invalid8 = 0xFF;
constexpr std::uint64_t invalid16 = 0xFFFF;

enum Local : std::uint8_t {
    IdLocal,          // developer data id (207)
    DescriptionLocal, // field description (206)
    RecordLocal,      // a record with its own power and two developer fields
};

// A developer data id of index 0, and a description of field `number` of
// index 0: its base type, scale, offset and native field number.
void DefineDescriptions(FitWriter& w)
{
    w.Define(IdLocal, 207, {{3, 1, uint8Type}})
        .Define(DescriptionLocal, 206,
                {{0, 1, uint8Type}, {1, 1, uint8Type}, {2, 1, uint8Type}, {6, 1, uint8Type}, {7, 1, sint8Type},
                 {15, 1, uint8Type}, {14, 2, 0x84}});
}
void Describe(FitWriter& w, std::uint64_t number, std::uint64_t baseType, std::uint64_t scale, std::uint64_t offset,
              std::uint64_t nativeField, std::uint64_t nativeMessage = 20)
{
    w.Data(DescriptionLocal, {0, number, baseType, scale, offset, nativeField, nativeMessage});
}

// Records of a timestamp, a position and their own power, then developer
// fields 0 (two bytes) and 1 (one byte) of index 0.
void DefineRecords(FitWriter& w)
{
    w.Define(RecordLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {7, 2, 0x84}}, false,
             {{0, 2, 0}, {1, 1, 0}});
}

// A record at FIT second `t`, little-endian as defined.
void Record(FitWriter& w, std::uint32_t t, std::uint16_t power, std::uint16_t field0, std::uint8_t field1)
{
    std::string bytes;
    const auto put = [&bytes](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(t, 4);
    put(latitude + 100 * t, 4);
    put(longitude, 4);
    put(power, 2);
    put(field0, 2);
    put(field1, 1);
    w.DataBytes(RecordLocal, bytes);
}

// Power and temperature of each point, "-" for none, read in both modes,
// which must agree: the whole-file mode also in pieces of one record on
// several threads, which must find the columns sized for them.
std::string ReadChannels(const FitWriter& w)
{
    const std::string file = w.File();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    ParseList streamed;
    streamed.kind = FitLaps;
    RecordingMessageSink sink;
    std::string failure;
    EXPECT_TRUE(ParseFitBytes(bytes, file.size(), streamed, sink, failure)) << failure;
    EXPECT_TRUE(sink.messages.empty());
    for (const FitImageOptions& options : {FitImageOptions{1, 1, 0}, FitImageOptions{}}) {
        ParseList whole;
        whole.kind = FitLaps;
        RecordingMessageSink wholeSink;
        EXPECT_EQ(ParseFitImage(bytes, file.size(), whole, wholeSink, failure, options), FitImageOutcome::Read);
        EXPECT_EQ(test::ParseListDifference(streamed, whole), "");
    }
    std::string text;
    for (const ParseActivity& activity : streamed.activities) {
        for (const ParseSegment& segment : activity.segments) {
            for (std::size_t p = 0; p < segment.points.size(); ++p) {
                for (const Channel channel : {Channel::Power, Channel::Temperature}) {
                    const float value = activity.channels.value(channel, segment.channelsFrom + p);
                    text += std::isnan(value) ? std::string("-") : std::to_string(static_cast<int>(value * 10));
                    text += ' ';
                }
                text += "| ";
            }
        }
    }
    return text;
}

TEST(FitDeveloperFields, FillAChannelWhereTheRecordHasNoValueOfItsOwn)
{
    FitWriter w;
    DefineDescriptions(w);
    w.Data(IdLocal, {0});
    // Field 0: a power in watts; field 1: a temperature in halves of a
    // degree, 20 below the stored value.
    Describe(w, 0, uint16Type, 1, 0, 7);
    Describe(w, 1, uint8Type, 2, 20, 13);
    DefineRecords(w);
    Record(w, 100, 0xFFFF, 250, 60);   // no power of its own: 250 W; 60 / 2 - 20 = 10 degrees
    Record(w, 101, 300, 251, 0xFF);    // its own power counts; the temperature's value is invalid
    Record(w, 102, 0xFFFF, 0xFFFF, 0); // neither has a value: 0 / 2 - 20 = -20 degrees
    Record(w, 103, 0xFFFF, 5000, 200); // out of the channels' ranges: 5000 W, 80 degrees
    EXPECT_EQ(ReadChannels(w), "2500 100 | 3000 - | - -200 | - - | ");
}

TEST(FitDeveloperFields, IgnoreDescriptionsThatAreMissingRepeatedOrDoNotFitTheField)
{
    struct Case {
        const char* label;
        void (*describe)(FitWriter&);
        const char* channels;
    };
    const Case cases[] = {
        {"no description", [](FitWriter&) {}, "- - | 3000 - | "},
        {"described again: the first description stands",
         [](FitWriter& w) {
             Describe(w, 0, uint16Type, 1, 0, 7);
             Describe(w, 0, uint16Type, 1, 0, 13);
         },
         "2500 - | 3000 - | "},
        {"a description of one byte for a field of two",
         [](FitWriter& w) { Describe(w, 0, uint8Type, 1, 0, 7); }, "- - | 3000 - | "},
        {"a type that is no number", [](FitWriter& w) { Describe(w, 1, enumType, 1, 0, 13); }, "- - | 3000 - | "},
        {"a scale of 0", [](FitWriter& w) { Describe(w, 0, uint16Type, 0, 0, 7); }, "- - | 3000 - | "},
        {"an invalid scale counts as 1", [](FitWriter& w) { Describe(w, 0, uint16Type, invalid8, 0, 7); },
         "2500 - | 3000 - | "},
        {"a native field of another message",
         [](FitWriter& w) { Describe(w, 0, uint16Type, 1, 0, 7, 19); }, "- - | 3000 - | "},
        {"a native field of no channel", [](FitWriter& w) { Describe(w, 0, uint16Type, 1, 0, 6); }, "- - | 3000 - | "},
        {"no native field", [](FitWriter& w) { Describe(w, 0, uint16Type, 1, 0, invalid8); }, "- - | 3000 - | "},
        {"native message left out", [](FitWriter& w) { Describe(w, 0, uint16Type, 1, 0, 7, invalid16); },
         "2500 - | 3000 - | "},
        {"two fields for one channel: the first stands",
         [](FitWriter& w) {
             Describe(w, 0, uint16Type, 1, 0, 7);
             Describe(w, 1, uint8Type, 1, 0, 7);
         },
         "2500 - | 3000 - | "},
        {"a new developer data id forgets the descriptions of its index",
         [](FitWriter& w) {
             Describe(w, 0, uint16Type, 1, 0, 7);
             w.Data(IdLocal, {0});
         },
         "- - | 3000 - | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FitWriter w;
        DefineDescriptions(w);
        w.Data(IdLocal, {0});
        c.describe(w);
        DefineRecords(w);
        Record(w, 100, 0xFFFF, 250, 0xFF);
        Record(w, 101, 300, 251, 0xFF);
        EXPECT_EQ(ReadChannels(w), c.channels);
    }

    // A description after the definition of the records is not theirs.
    FitWriter late;
    DefineDescriptions(late);
    DefineRecords(late);
    Describe(late, 0, uint16Type, 1, 0, 7);
    Record(late, 100, 0xFFFF, 250, 0xFF);
    EXPECT_EQ(ReadChannels(late), "- - | ");
}

} // namespace
} // namespace drovik
