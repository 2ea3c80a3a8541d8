#pragma once

#include "model/activity.h"
#include "model/message_sink.h"
#include "model/parse_list.h"
#include "readers/chunked_reading.h"
#include "support/test_support.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::test {

// What one read of a file built in a test gave.
struct ReadOutcome {
    bool loaded = false;
    std::vector<std::string> messages;
    LoadedFile file;
};

// Writes `bytes` to a file named `name` and reads it with `reader`.
template <typename Reader>
ReadOutcome ReadText(Reader reader, const std::string& name, std::string_view bytes)
{
    TemporaryFolder folder;
    ReadOutcome outcome;
    RecordingMessageSink sink;
    outcome.loaded = reader(folder.Write(name, bytes), sink, outcome.file);
    outcome.messages = sink.messages;
    return outcome;
}

// One way of reading a file into a parse list.
struct ReadingWay {
    const char* label;
    ChunkingOptions options;
};

// The whole file the long way and the quick way, and in chunks small enough
// to cut between every two reads.
inline std::vector<ReadingWay> ReadingWays()
{
    const auto chunks = [](std::size_t bytes, unsigned threads) {
        ChunkingOptions options;
        options.chunkBytes = bytes;
        options.smallFileBytes = 1;
        options.threads = threads;
        return options;
    };
    ChunkingOptions longWay;
    longWay.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    longWay.quickForms = false;
    ChunkingOptions whole;
    whole.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    return {{"whole, the long way", longWay}, {"whole", whole}, {"chunks of 1 byte", chunks(1, 1)},
            {"chunks of 5 bytes", chunks(5, 3)}, {"chunks of 64 bytes", chunks(64, 2)}};
}

// What a reading into a parse list gave.
struct ParseOutcome {
    bool accepted = false;
    std::vector<std::string> messages;
    ParseList list;
};

// Writes `bytes` to a file named `name` and reads it into a parse list.
template <typename Reader>
ParseOutcome ReadParseText(Reader reader, const std::string& name, std::string_view bytes,
                           const ChunkingOptions& options)
{
    TemporaryFolder folder;
    ParseOutcome outcome;
    RecordingMessageSink sink;
    outcome.accepted = reader(folder.Write(name, bytes), sink, outcome.list, options);
    outcome.messages = sink.messages;
    return outcome;
}

// The channels of a point as a test expects them: NaN for none.
struct ExpectedChannels {
    float heartRate = std::numeric_limits<float>::quiet_NaN();
    float cadence = std::numeric_limits<float>::quiet_NaN();
    float power = std::numeric_limits<float>::quiet_NaN();
    bool elevation = true;
    float temperature = std::numeric_limits<float>::quiet_NaN(); // degrees Celsius
};

inline constexpr float none = std::numeric_limits<float>::quiet_NaN();

// Differences between the channels of point `index` and the expected ones,
// one line each; empty when they agree (NaN agrees with NaN).
inline std::string ChannelDifference(const PointChannels& channels, std::size_t index,
                                     const ExpectedChannels& expected)
{
    std::string difference;
    const auto check = [&](const char* label, float got, float wanted) {
        if (!(got == wanted || (got != got && wanted != wanted))) {
            difference += std::string(label) + " " + std::to_string(got) + ", expected "
                + std::to_string(wanted) + "\n";
        }
    };
    check("heart rate", channels.value(Channel::HeartRate, index), expected.heartRate);
    check("cadence", channels.value(Channel::Cadence, index), expected.cadence);
    check("power", channels.value(Channel::Power, index), expected.power);
    check("temperature", channels.value(Channel::Temperature, index), expected.temperature);
    if (channels.hasElevation(index) != expected.elevation) {
        difference += expected.elevation ? "no elevation\n" : "an elevation\n";
    }
    return difference;
}

// The same for point `index` of one of the parse activity's segments.
inline std::string ChannelDifference(const ParseActivity& activity, const ParseSegment& segment,
                                     std::size_t index, const ExpectedChannels& expected)
{
    return ChannelDifference(activity.channels, segment.channelsFrom + index, expected);
}

// The lines joined, each ended by a line break.
inline std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

} // namespace drovik::test
