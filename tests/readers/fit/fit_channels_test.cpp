// Heart rate, cadence, power and elevation of FIT records, read by the
// streaming decoder and by its whole-file mode, which must agree to the
// length of every column.
#include "readers/fit/fit_image_reader.h"
#include "readers/fit/fit_reader.h"

#include "support/fit_writer.h"
#include "support/parse_list_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace drovik {
namespace {

using test::FitWriter;

constexpr std::uint64_t noPosition = 0x7FFFFFFF;
constexpr std::uint64_t noByte = 0xFF;
constexpr std::uint64_t noShort = 0xFFFF;
constexpr std::uint64_t noLong = 0xFFFFFFFF;
constexpr std::uint64_t latitude = 536870912;
constexpr std::uint64_t longitude = 268435456;

// Record definitions as devices write them, each with the channels it carries.
enum Local : std::uint8_t {
    AllLocal,       // altitude, heart rate, cadence, power
    BareLocal,      // position only
    HeartLocal,     // enhanced altitude and heart rate
    BigPowerLocal,  // big-endian: power first, cadence
    TemperatureLocal, // position and temperature (sint8, degrees Celsius)
    LapLocal,
    SessionLocal,
};

FitWriter Defined()
{
    FitWriter writer;
    writer.Define(AllLocal, 20,
                  {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}, {3, 1, 0x02}, {4, 1, 0x02},
                   {7, 2, 0x84}})
        .Define(BareLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}})
        .Define(HeartLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {78, 4, 0x86}, {3, 1, 0x02}})
        .Define(BigPowerLocal, 20, {{7, 2, 0x84}, {253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {4, 1, 0x02}},
                true)
        .Define(TemperatureLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {13, 1, 0x01}})
        .Define(LapLocal, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Define(SessionLocal, 18, {{253, 4, 0x86}});
    return writer;
}

// A point of each definition at FIT second `t`.
FitWriter& All(FitWriter& w, std::uint64_t t, std::uint64_t altitude, std::uint64_t heartRate,
               std::uint64_t cadence, std::uint64_t power)
{
    return w.Data(AllLocal, {t, latitude + 100 * t, longitude, altitude, heartRate, cadence, power});
}
FitWriter& Bare(FitWriter& w, std::uint64_t t)
{
    return w.Data(BareLocal, {t, latitude + 100 * t, longitude});
}
FitWriter& Heart(FitWriter& w, std::uint64_t t, std::uint64_t enhancedAltitude, std::uint64_t heartRate)
{
    return w.Data(HeartLocal, {t, latitude + 100 * t, longitude, enhancedAltitude, heartRate});
}
FitWriter& BigPower(FitWriter& w, std::uint64_t t, std::uint64_t power, std::uint64_t cadence)
{
    return w.Data(BigPowerLocal, {power, t, latitude + 100 * t, longitude, cadence});
}

FitWriter& Temperature(FitWriter& w, std::uint64_t t, std::int8_t celsius)
{
    return w.Data(TemperatureLocal, {t, latitude + 100 * t, longitude, static_cast<std::uint8_t>(celsius)});
}

// One point's channels as text: heart rate, cadence, power, temperature, "e" for an
// elevation, "-" for each it lacks.
std::string PointText(const PointChannels& channels, std::size_t p)
{
    std::string text;
    for (Channel channel : allChannels) {
        const float value = channels.value(channel, p);
        char piece[32];
        std::snprintf(piece, sizeof piece, std::isnan(value) ? "- " : "%g ", static_cast<double>(value));
        text += piece;
    }
    return text + (channels.hasElevation(p) ? "e" : "-");
}

// Every point's channels of the list, segment after segment, a segment's
// points joined by '|' and the segments by '/'; and for each activity where
// its segments' channels begin and the lengths of its columns, so that two
// reads are held to the same columns.
struct ChannelsRead {
    std::string points;
    std::string columns;
};

ChannelsRead Channels(const ParseList& list)
{
    ChannelsRead read;
    for (const ParseActivity& activity : list.activities) {
        for (const ParseSegment& segment : activity.segments) {
            if (!read.points.empty()) {
                read.points += " / ";
            }
            for (std::size_t p = 0; p < segment.points.size(); ++p) {
                read.points += (p == 0 ? "" : " | ") + PointText(activity.channels, segment.channelsFrom + p);
            }
            read.columns += "from " + std::to_string(segment.channelsFrom) + ", ";
        }
        for (Channel channel : allChannels) {
            read.columns += std::to_string(activity.channels.column(channel).size()) + ' ';
        }
        read.columns += std::to_string(activity.channels.elevationKnown.size()) + "; ";
    }
    return read;
}

const std::uint8_t* Bytes(const std::string& file)
{
    return reinterpret_cast<const std::uint8_t*>(file.data());
}

// Chunks of one record, of three, and the defaults.
const FitImageOptions optionSets[] = {
    {1, 1, 0},
    {3, 1, 0},
    {FitImageOptions().recordsPerChunk, FitImageOptions().chunksPerThread, FitImageOptions().crcThreadBytes},
};

TEST(FitChannels, ReadsEachChannelPresentAbsentInvalidAndMixedInBothModes)
{
    struct Case {
        const char* name;
        FitWriter file;
        std::string points;
    };
    std::vector<Case> cases;
    {
        FitWriter w = Defined();
        All(w, 100, 3000, 120, 85, 250);
        All(w, 101, 3005, 254, 0, 4000);
        All(w, 102, 0, 0, 254, 0);
        // A heart rate of 0 is a strap off: no value.
        cases.push_back({"present", w,
                         "120 85 250 - e | 254 0 4000 - e | - 254 0 - e"});
    }
    {
        FitWriter w = Defined();
        Bare(w, 100);
        Bare(w, 101);
        cases.push_back({"absent", w, "- - - - - | - - - - -"});
    }
    {
        FitWriter w = Defined();
        All(w, 100, noShort, noByte, noByte, noShort);
        All(w, 101, noShort, noByte, noByte, noShort);
        Heart(w, 102, noLong, noByte);
        cases.push_back({"invalid", w, "- - - - - | - - - - - | - - - - -"});
    }
    {
        FitWriter w = Defined();
        All(w, 100, 3000, 130, 90, 4001);
        All(w, 101, 3000, 131, 91, 65534);
        BigPower(w, 102, 4001, 92);
        cases.push_back({"power out of range", w, "130 90 - - e | 131 91 - - e | - 92 - - -"});
    }
    {
        // Definitions taking turns, each channel now and then invalid, and
        // the last points without any channel.
        FitWriter w = Defined();
        All(w, 100, 3000, 140, noByte, 300);
        Heart(w, 101, 3100, 141);
        BigPower(w, 102, 0x0102, 60);
        Bare(w, 103);
        Heart(w, 104, noLong, noByte);
        All(w, 105, noShort, 142, 61, noShort);
        BigPower(w, 106, noShort, noByte);
        All(w, 107, noShort, noByte, noByte, noShort);
        Bare(w, 108);
        cases.push_back({"mixed", w,
                         "140 - 300 - e | 141 - - - e | - 60 258 - - | - - - - - | - - - - - | 142 61 - - - | "
                         "- - - - - | - - - - - | - - - - -"});
    }
    {
        // A temperature below 0 is a value, as is 0; 127 is the field's
        // invalid value, -61 lies below the channel's range.
        FitWriter w = Defined();
        Temperature(w, 100, 22);
        Temperature(w, 101, -5);
        Temperature(w, 102, 127);
        Temperature(w, 103, -61);
        Temperature(w, 104, 0);
        cases.push_back({"temperature", w, "- - - 22 - | - - - -5 - | - - - - - | - - - - - | - - - 0 -"});
    }
    {
        // Laps: the first has channels only on its last point, recorded
        // after its timer stopped, which it keeps; the second none; the
        // third a few.
        FitWriter w = Defined();
        Bare(w, 100);
        Bare(w, 101);
        Bare(w, 102);
        All(w, 110, 3000, 150, 70, 200);
        w.Data(LapLocal, {110, 100, 2000, 300});
        Bare(w, 111);
        Bare(w, 112);
        w.Data(LapLocal, {112, 111, 1000, 100});
        Heart(w, 113, 2600, 151);
        Bare(w, 114);
        w.Data(LapLocal, {114, 113, 1000, 100}).Data(SessionLocal, {114});
        cases.push_back(
            {"laps", w, "- - - - - | - - - - - | - - - - - | 150 70 200 - e / - - - - - | - - - - - / 151 - - - e | - - - - -"});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.file.File();
        ParseList streamed;
        streamed.kind = FitLaps;
        RecordingMessageSink streamedSink;
        std::string failure;
        ASSERT_TRUE(ParseFitBytes(Bytes(file), file.size(), streamed, streamedSink, failure)) << failure;
        EXPECT_TRUE(streamedSink.messages.empty());
        const ChannelsRead expected = Channels(streamed);
        EXPECT_EQ(expected.points, c.points);
        // An activity has a column exactly when one of its points has the
        // channel.
        const ParseActivity& activity = streamed.activities.at(0);
        for (Channel channel : allChannels) {
            bool some = false;
            for (const ParseSegment& segment : activity.segments) {
                for (std::size_t p = 0; p < segment.points.size(); ++p) {
                    some = some || !std::isnan(activity.channels.value(channel, segment.channelsFrom + p));
                }
            }
            EXPECT_EQ(activity.channels.column(channel).empty(), !some);
        }

        for (const FitImageOptions& options : optionSets) {
            SCOPED_TRACE(testing::Message() << "records per chunk " << options.recordsPerChunk);
            ParseList whole;
            whole.kind = FitLaps;
            RecordingMessageSink wholeSink;
            ASSERT_EQ(ParseFitImage(Bytes(file), file.size(), whole, wholeSink, failure, options),
                      FitImageOutcome::Read);
            EXPECT_EQ(test::ParseListDifference(streamed, whole), "");
            const ChannelsRead read = Channels(whole);
            EXPECT_EQ(read.points, expected.points);
            EXPECT_EQ(read.columns, expected.columns);
            EXPECT_TRUE(wholeSink.messages.empty());
        }
    }
}

// Elevation stays 0 for a point without one, as it always has, and the
// enhanced altitude stands in for a missing altitude.
TEST(FitChannels, KeepsElevationZeroWithoutAnAltitude)
{
    FitWriter w = Defined();
    All(w, 100, 3000, noByte, noByte, noShort);
    Heart(w, 101, 3500, noByte);
    Bare(w, 102);
    All(w, 103, noShort, noByte, noByte, noShort);
    const std::string file = w.File();
    ParseList list;
    RecordingMessageSink sink;
    std::string failure;
    ASSERT_TRUE(ParseFitBytes(Bytes(file), file.size(), list, sink, failure)) << failure;
    const ParseSegment& segment = list.activities.at(0).segments.at(0);
    ASSERT_EQ(segment.pointCount(), 4);
    EXPECT_DOUBLE_EQ(segment.points[0].elevation, 100);
    EXPECT_DOUBLE_EQ(segment.points[1].elevation, 200);
    EXPECT_EQ(segment.points[2].elevation, 0);
    EXPECT_EQ(segment.points[3].elevation, 0);
    EXPECT_EQ(Channels(list).points, "- - - - e | - - - - e | - - - - - | - - - - -");
}

// An altitude of the field's range that no point can have, the enhanced
// field's far beyond any mountain among them, is no elevation; the point
// keeps its heart rate. Altitudes are metres * 5 + 500.
TEST(FitChannels, KeepsAPointWithAnAltitudeItCannotHaveWithoutOne)
{
    FitWriter w = Defined();
    All(w, 100, 0, 140, noByte, noShort);       // -500 m, the lowest kept
    All(w, 101, 47500, 141, noByte, noShort);   // 9,000 m
    All(w, 102, 47501, 142, noByte, noShort);   // 9,000.2 m
    All(w, 103, 65534, 143, noByte, noShort);   // 12,606.8 m
    Heart(w, 104, 47500, 144);
    Heart(w, 105, 4000000000, 145);             // some 800,000 km
    const std::string file = w.File();
    const std::string expected = "140 - - - e | 141 - - - e | 142 - - - - | 143 - - - - | 144 - - - e | 145 - - - -";
    ParseList streamed;
    RecordingMessageSink sink;
    std::string failure;
    ASSERT_TRUE(ParseFitBytes(Bytes(file), file.size(), streamed, sink, failure)) << failure;
    EXPECT_EQ(Channels(streamed).points, expected);
    const ParseSegment& segment = streamed.activities.at(0).segments.at(0);
    ASSERT_EQ(segment.pointCount(), 6);
    EXPECT_DOUBLE_EQ(segment.points[0].elevation, -500);
    EXPECT_DOUBLE_EQ(segment.points[1].elevation, 9000);
    EXPECT_EQ(segment.points[2].elevation, 0);
    EXPECT_EQ(segment.points[5].elevation, 0);
    for (const FitImageOptions& options : optionSets) {
        SCOPED_TRACE(testing::Message() << "records per chunk " << options.recordsPerChunk);
        ParseList whole;
        RecordingMessageSink wholeSink;
        ASSERT_EQ(ParseFitImage(Bytes(file), file.size(), whole, wholeSink, failure, options),
                  FitImageOutcome::Read);
        EXPECT_EQ(test::ParseListDifference(streamed, whole), "");
    }
}

} // namespace
} // namespace drovik
