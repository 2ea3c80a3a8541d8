// Any bytes as a .fit file. First the decoder alone: the bytes fed in chunks
// of random sizes must give the same records, in the same order, with the
// same end, as the bytes fed in one piece, and so must its whole-file mode
// (its runs of records decoded one by one), which leaves only the CRC to its
// caller. Then the whole-file reader, in tiny chunks, must give the
// streaming read's list, lines and failure, or decline without touching
// anything. Then the whole load pipeline and
// the table in every mode, over an earlier file. Since almost every mutated
// file would stop at its CRC, the pipeline mostly gets a copy whose file CRC
// has been made to match, so that what lies behind the CRC check is reached.
#include "fuzz_support.h"

#include "model/message_sink.h"
#include "readers/fit/fit_decoder.h"
#include "readers/fit/fit_image_reader.h"
#include "readers/fit/fit_profile.h"
#include "readers/fit/fit_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using drovik::FitDecoder;
using drovik::FitDecodeStatus;

struct Delivery {
    std::uint16_t globalNumber = 0;
    std::vector<std::uint8_t> record;
    bool operator==(const Delivery&) const = default;
};

struct Decoding {
    std::vector<Delivery> deliveries;
    FitDecodeStatus end = drovik::NeedMoreData;
};

// Feeds the bytes in chunks whose lengths `nextLength` gives (each at least 1).
template <typename NextLength>
Decoding Decode(const std::uint8_t* data, std::size_t size, NextLength nextLength)
{
    auto decoder = std::make_unique<FitDecoder>();
    decoder->Reset();
    Decoding decoding;
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t length = std::min(nextLength(), size - offset);
        FitDecodeStatus status = decoder->Feed(data + offset, length);
        while (status == drovik::MessageReady) {
            const std::uint16_t global = decoder->CurrentGlobalNumber();
            const std::size_t recordSize = drovik::RecordSize(drovik::FindMessageProfile(global));
            drovik::fuzz::Check(recordSize > 0 && recordSize <= drovik::fitRecordBufferSize,
                                "a delivered record of a message without a profile");
            const std::uint8_t* record = decoder->CurrentRecord();
            decoding.deliveries.push_back({global, std::vector<std::uint8_t>(record, record + recordSize)});
            status = decoder->Feed(data + offset, length);
        }
        if (status != drovik::NeedMoreData) {
            decoding.end = status;
            return decoding;
        }
        offset += length;
    }
    return decoding;
}

// The whole-file mode, its runs decoded as the whole-file reader decodes them.
Decoding DecodeWholeFile(const std::uint8_t* data, std::size_t size)
{
    auto decoder = std::make_unique<FitDecoder>(drovik::FitDecoderMode::WholeFile);
    Decoding decoding;
    for (;;) {
        const FitDecodeStatus status = decoder->Feed(data, size);
        if (status == drovik::MessageReady) {
            const std::uint16_t global = decoder->CurrentGlobalNumber();
            const std::uint8_t* record = decoder->CurrentRecord();
            const std::size_t recordSize = drovik::RecordSize(drovik::FindMessageProfile(global));
            decoding.deliveries.push_back({global, std::vector<std::uint8_t>(record, record + recordSize)});
        } else if (status == drovik::RecordRun) {
            const drovik::FitRecordRun& run = decoder->CurrentRun();
            drovik::fuzz::Check(run.count > 0 && run.first > data
                                    && static_cast<std::size_t>(run.first - data) + run.count * run.stride <= size + 1,
                                "a run outside the bytes");
            for (std::size_t i = 0; i < run.count && run.layout->fieldCount > 0; ++i) {
                std::uint8_t record[drovik::fitRecordBufferSize];
                drovik::fit_format::DecodeMessage(*run.layout, run.first + i * run.stride, record);
                decoding.deliveries.push_back(
                    {drovik::fitRecordMessage, std::vector<std::uint8_t>(record, record + run.layout->recordSize)});
            }
        } else {
            decoding.end = status;
            return decoding;
        }
    }
}

void CheckChunkedDecoding(const std::uint8_t* data, std::size_t size, std::uint64_t seed)
{
    const Decoding whole = Decode(data, size, [size] { return size; });
    std::mt19937_64 random(seed);
    // Mostly short chunks, so that boundaries fall inside headers and fields.
    std::uniform_int_distribution<std::size_t> shortLength(1, 16);
    std::uniform_int_distribution<std::size_t> anyLength(1, size + 1);
    const Decoding chunked = Decode(data, size, [&] {
        return (random() % 4 == 0) ? anyLength(random) : shortLength(random);
    });
    drovik::fuzz::Check(chunked.end == whole.end, "chunked feeding ends differently");
    drovik::fuzz::Check(chunked.deliveries == whole.deliveries, "chunked feeding gives other records");

    const Decoding wholeFile = DecodeWholeFile(data, size);
    drovik::fuzz::Check(wholeFile.deliveries == whole.deliveries, "the whole-file mode gives other records");
    // Only a CRC that does not match ends the two modes differently.
    const bool crcOnly = wholeFile.end == drovik::EndOfFile && whole.end == drovik::DecodeError
        && drovik::Crc16UpdateBytes(0, data, static_cast<std::size_t>(drovik::fit_format::CheckedBytes(data))) != 0;
    drovik::fuzz::Check(wholeFile.end == whole.end || crcOnly, "the whole-file mode ends differently");
}

// The same columns in each activity, to their lengths, and each segment's
// channels from the same place: an activity has a channel in one mode
// exactly when it has it in the other.
bool SameColumns(const drovik::ParseList& a, const drovik::ParseList& b)
{
    for (std::size_t i = 0; i < a.activities.size(); ++i) {
        const drovik::PointChannels& x = a.activities[i].channels;
        const drovik::PointChannels& y = b.activities[i].channels;
        for (drovik::Channel channel : drovik::allChannels) {
            if (x.column(channel).size() != y.column(channel).size()) {
                return false;
            }
        }
        if (x.elevationKnown.size() != y.elevationKnown.size()) {
            return false;
        }
        for (std::size_t s = 0; s < a.activities[i].segments.size(); ++s) {
            if (a.activities[i].segments[s].channelsFrom != b.activities[i].segments[s].channelsFrom) {
                return false;
            }
        }
    }
    return true;
}

void CheckWholeFileReading(const std::uint8_t* data, std::size_t size, std::uint64_t seed)
{
    drovik::ParseList streamed;
    streamed.kind = drovik::FitLaps;
    drovik::RecordingMessageSink streamedSink;
    std::string streamedFailure;
    const bool ok = drovik::ParseFitBytes(data, size, streamed, streamedSink, streamedFailure);

    // Mostly one thread, chunks of a few records; now and then a thread per
    // chunk and the CRC on a thread of its own.
    const bool threads = seed % 8 == 0;
    const std::size_t none = static_cast<std::size_t>(-1);
    const drovik::FitImageOptions options{1 + seed % 4, threads ? 1 : none, threads ? 0 : none};
    drovik::ParseList whole;
    whole.kind = drovik::FitLaps;
    drovik::RecordingMessageSink wholeSink;
    std::string wholeFailure;
    const drovik::FitImageOutcome outcome = drovik::ParseFitImage(data, size, whole, wholeSink, wholeFailure, options);
    if (outcome == drovik::FitImageOutcome::Declined) {
        drovik::fuzz::Check(whole.activities.empty() && whole.kind == drovik::FitLaps && wholeSink.information.empty()
                                && wholeFailure.empty(),
                            "the whole-file reader declined after touching the list");
        return;
    }
    drovik::fuzz::Check((outcome == drovik::FitImageOutcome::Read) == ok, "the whole-file reader ends differently");
    drovik::fuzz::Check(wholeFailure == streamedFailure, "the whole-file reader fails differently");
    drovik::fuzz::Check(wholeSink.information == streamedSink.information, "the whole-file reader writes other lines");
    drovik::fuzz::Check(drovik::fuzz::SameParseList(whole, streamed), "the whole-file reader gives another list");
    drovik::fuzz::Check(SameColumns(whole, streamed), "the whole-file reader keeps other columns");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint64_t hash = drovik::fuzz::InputHash(data, size);
    CheckChunkedDecoding(data, size, hash);
    CheckWholeFileReading(data, size, hash >> 8);
    if (hash % 8 == 0) {
        drovik::fuzz::ExerciseFileLoad(data, size, ".fit");
    } else {
        std::vector<std::uint8_t> fixed(data, data + size);
        drovik::fuzz::MatchFileCrc(fixed);
        drovik::fuzz::ExerciseFileLoad(fixed.data(), fixed.size(), ".fit");
    }
    return 0;
}
