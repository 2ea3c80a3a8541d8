// Any bytes as a .fit file. First the decoder alone: the bytes fed in chunks
// of random sizes must give the same records, in the same order, with the
// same end, as the bytes fed in one piece. Then the whole load pipeline and
// the table in every mode, over an earlier file. Since almost every mutated
// file would stop at its CRC, the pipeline mostly gets a copy whose file CRC
// has been made to match, so that what lies behind the CRC check is reached.
#include "fuzz_support.h"

#include "readers/fit/fit_decoder.h"
#include "readers/fit/fit_profile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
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
}

std::uint16_t Crc(const std::uint8_t* data, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t k = 0; k < size; ++k) {
        crc = drovik::Crc16Update(crc, data[k]);
    }
    return crc;
}

// The bytes with the file CRC that the header's sizes place written to match,
// when the bytes reach that far.
std::vector<std::uint8_t> WithMatchingCrc(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size < 8) {
        return bytes;
    }
    const std::uint64_t headerSize = bytes[0];
    const std::uint64_t dataSize = static_cast<std::uint64_t>(bytes[4]) | (static_cast<std::uint64_t>(bytes[5]) << 8) |
                                   (static_cast<std::uint64_t>(bytes[6]) << 16) |
                                   (static_cast<std::uint64_t>(bytes[7]) << 24);
    const std::uint64_t end = headerSize + dataSize;
    if (end + 2 > size) {
        return bytes;
    }
    const std::uint16_t crc = Crc(bytes.data(), static_cast<std::size_t>(end));
    bytes[end] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[end + 1] = static_cast<std::uint8_t>(crc >> 8);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint64_t hash = drovik::fuzz::InputHash(data, size);
    CheckChunkedDecoding(data, size, hash);
    if (hash % 8 == 0) {
        drovik::fuzz::ExerciseFileLoad(data, size, ".fit");
    } else {
        const std::vector<std::uint8_t> fixed = WithMatchingCrc(data, size);
        drovik::fuzz::ExerciseFileLoad(fixed.data(), fixed.size(), ".fit");
    }
    return 0;
}
