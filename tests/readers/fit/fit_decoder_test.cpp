/*
 * Checks a decoder of FIT activity files by building files in memory with FitWriter, decoding them
 * and comparing the records that come out. Streaming goes through Decode, which cuts the bytes
 * into chunks, and whole-file mode goes through DecodeWholeFile; both copy each record before
 * calling Feed again, so two readings can be compared with ==. Fixed cases check exact values at
 * byte offsets of the record, while the randomized ones damage a good file and ask only that two
 * ways of feeding it agree.
 */
#include "readers/fit/fit_decoder.h"

#include "support/fit_writer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {
namespace {

using test::FitField;
using test::FitHeader;
using test::FitWriter;

// An own copy of one record, in the layout the decoder writes. Fields are found by offset: a point
// has its timestamp at 0, its position at 4 and 8 and its altitude at 24, and a field the file
// lacked holds its invalid value.
struct Delivered {
    std::uint16_t global = 0;
    std::vector<std::uint8_t> record; // the profile's record length

    bool operator==(const Delivered&) const = default;

    // Copies the bytes out because a field need not lie where its type could be read directly, and
    // takes them in the machine's own byte order. The offset is not checked: offset + 4 must not
    // pass the end of the record.
    std::uint32_t U32(std::size_t offset) const
    {
        std::uint32_t value;
        std::memcpy(&value, record.data() + offset, sizeof value);
        return value;
    }
    std::uint16_t U16(std::size_t offset) const
    {
        std::uint16_t value;
        std::memcpy(&value, record.data() + offset, sizeof value);
        return value;
    }
};

struct Decoded {
    // Stays NeedMoreData when there are no bytes to feed, so an empty file counts as one that is
    // still waiting.
    FitDecodeStatus status = NeedMoreData;
    std::vector<Delivered> messages;
};

// Feeds a file in chunks of `chunkSize` bytes until the decoder has a result
// other than NeedMoreData or the bytes are used up.
Decoded Decode(FitDecoder& decoder, const std::string& bytes, std::size_t chunkSize)
{
    Decoded result;
    decoder.Reset();
    // A chunk size of 0 would never advance, but with an empty file the loop ends before its first
    // turn, so callers can pass file.size() for any file.
    for (std::size_t start = 0; start < bytes.size(); start += chunkSize) {
        const auto* chunk = reinterpret_cast<const std::uint8_t*>(bytes.data()) + start;
        const std::size_t length = std::min(chunkSize, bytes.size() - start);
        FitDecodeStatus status = decoder.Feed(chunk, length);
        // A message can end in the middle of a chunk. The same pointer and length go in again
        // because the decoder keeps its own place in the chunk; moving the pointer here would skip
        // bytes.
        while (status == MessageReady) {
            const std::uint8_t* record = decoder.CurrentRecord();
            // The decoder hands out a bare pointer, so the number of bytes to copy has to come
            // from the message's profile.
            const std::size_t size = RecordSize(FindMessageProfile(decoder.CurrentGlobalNumber()));
            result.messages.push_back({decoder.CurrentGlobalNumber(), {record, record + size}});
            status = decoder.Feed(chunk, length);
        }
        result.status = status;
        if (status != NeedMoreData) {
            break;
        }
    }
    return result;
}

Decoded Decode(const std::string& bytes, std::size_t chunkSize = 8)
{
    FitDecoder decoder;
    return Decode(decoder, bytes, chunkSize);
}

// The whole file fed at once in whole-file mode, each run of records
// decoded as its caller would, message by message; `runs` gets each run's
// length. A definition without known fields gives no record, as in
// streaming.
Decoded DecodeWholeFile(const std::string& bytes, std::vector<std::size_t>* runs = nullptr)
{
    FitDecoder decoder(FitDecoderMode::WholeFile);
    Decoded result;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The same span is passed on every turn and the decoder moves through it by itself. Any status
    // other than the two handled here ends the reading and becomes the result.
    for (;;) {
        const FitDecodeStatus status = decoder.Feed(data, bytes.size());
        if (status == MessageReady) {
            const std::uint8_t* record = decoder.CurrentRecord();
            const std::size_t size = RecordSize(FindMessageProfile(decoder.CurrentGlobalNumber()));
            result.messages.push_back({decoder.CurrentGlobalNumber(), {record, record + size}});
        } else if (status == RecordRun) {
            const FitRecordRun& run = decoder.CurrentRun();
            if (runs != nullptr) {
                // Counted even when the layout has no fields, so the lengths tell how the file was
                // divided, not how many records were delivered.
                runs->push_back(run.count);
            }
            // The messages of a run share one layout and lie `stride` bytes apart, so message i
            // starts at first + i * stride and can be decoded without the ones before it.
            for (std::size_t i = 0; i < run.count && run.layout->fieldCount > 0; ++i) {
                std::uint8_t record[fitRecordBufferSize];
                fit_format::DecodeMessage(*run.layout, run.first + i * run.stride, record);
                result.messages.push_back({fitRecordMessage, {record, record + run.layout->recordSize}});
            }
        } else {
            result.status = status;
            return result;
        }
    }
}

// Whole-file mode gives the records streaming gives and ends the same way,
// but that it leaves the CRC to its caller.
void ExpectWholeFileModeAsStreaming(const std::string& file)
{
    const Decoded streamed = Decode(file, file.size());
    const Decoded whole = DecodeWholeFile(file);
    ASSERT_EQ(whole.messages, streamed.messages);
    // Streaming can fail on the CRC alone, and this is the one difference allowed, provided the
    // CRC really is wrong. Run over data followed by its own CRC, low byte first, this CRC comes
    // to 0, so a result other than 0 proves a mismatch. If it is 0, the stream failed for a reason
    // whole-file mode should have met too.
    if (whole.status == EndOfFile && streamed.status == DecodeError) {
        const std::uint64_t checked = fit_format::CheckedBytes(reinterpret_cast<const std::uint8_t*>(file.data()));
        ASSERT_LE(checked, file.size());
        ASSERT_NE(test::FitCrc(std::string_view(file).substr(0, checked)), 0) << "a decode error but the CRC's";
    } else {
        ASSERT_EQ(whole.status, streamed.status);
    }
}

// Each entry is a field number, a size in bytes and a base type. A point's values take 4 + 4 + 4 +
// 2 = 14 bytes, 15 with the record header.
const std::vector<FitField> pointFields = {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}};

// A file id, three points and a lap: the small file most cases start from.
FitWriter SmallActivity()
{
    // The points stand in a row under one definition, so whole-file mode can give them as a single
    // run. Tests count on the order and sizes of these messages: a change here moves the message
    // indexes and byte offsets they use.
    FitWriter writer;
    writer.Define(0, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
        .Data(0, {4, 1000})
        .Define(1, 20, pointFields)
        .Data(1, {1000, 536870912, 268435456, 3000})
        .Data(1, {1001, 536870913, 268435457, 3005})
        .Data(1, {1002, 536870914, 268435458, 3010})
        .Define(2, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Data(2, {1002, 1000, 2000, 500});
    return writer;
}

// "123456789" is the customary check string for CRCs, and 0xBB3D is its result for the reflected
// CRC-16 with polynomial 0x8005 and start value 0. The second check ties the decoder's CRC to the
// one the test support computes.
TEST(Crc16Update, IsTheProtocolsCrc16)
{
    std::uint16_t crc = 0;
    for (const char c : std::string("123456789")) {
        crc = Crc16Update(crc, static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(crc, 0xBB3D);
    EXPECT_EQ(crc, test::FitCrc("123456789"));
}

TEST(Crc16UpdateBytes, IsTheCrcOfEachByteInTurn)
{
    // The fixed seed repeats the same cases in each run. Lengths lie between 0 and 39, so short
    // and uneven inputs come up, and the random start value shows that a CRC can be carried on
    // from an earlier call.
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> bytes(random() % 40);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        const auto start = static_cast<std::uint16_t>(random());
        std::uint16_t expected = start;
        for (const std::uint8_t byte : bytes) {
            expected = Crc16Update(expected, byte);
        }
        ASSERT_EQ(Crc16UpdateBytes(start, bytes.data(), bytes.size()), expected) << "round " << round;
    }
}

TEST(FitDecoder, DeliversEveryMessageOfAValidFile)
{
    const Decoded decoded = Decode(SmallActivity().File());
    EXPECT_EQ(decoded.status, EndOfFile);
    ASSERT_EQ(decoded.messages.size(), 5u);
    EXPECT_EQ(decoded.messages[0].global, 0);
    EXPECT_EQ(decoded.messages[1].global, 20);
    EXPECT_EQ(decoded.messages[1].U32(0), 1000u);
    EXPECT_EQ(decoded.messages[1].U32(4), 536870912u);
    EXPECT_EQ(decoded.messages[1].U32(8), 268435456u);
    EXPECT_EQ(decoded.messages[1].U16(24), 3000);
    EXPECT_EQ(decoded.messages[1].U16(26), 0xFFFF) << "a field the file lacks stays invalid";
    EXPECT_EQ(decoded.messages[4].global, 19);
    // Lap fields 8 and 9 sit 8 and 12 bytes into the values as the file sends them, but at 28 and
    // 32 in the record: the profile sets the place, not the file's order.
    EXPECT_EQ(decoded.messages[4].U32(28), 2000u);
    EXPECT_EQ(decoded.messages[4].U32(32), 500u);
}

TEST(FitDecoder, ChecksTheHeaderAndTheProtocolVersion)
{
    const FitWriter writer = SmallActivity();
    // Breaks only the header's own CRC. Byte 12 is its first byte in a 14-byte header, and XOR
    // with 0x55 is sure to change it. The file's CRC covers the header as well, so the old one is
    // cut off and a new one appended, low byte first; otherwise the file would fail for that
    // reason instead.
    std::string wrongHeaderCrc = writer.File();
    wrongHeaderCrc[12] = static_cast<char>(wrongHeaderCrc[12] ^ 0x55);
    wrongHeaderCrc.resize(wrongHeaderCrc.size() - 2);
    const std::uint16_t crc = test::FitCrc(wrongHeaderCrc);
    wrongHeaderCrc += static_cast<char>(crc & 0xFF);
    wrongHeaderCrc += static_cast<char>(crc >> 8);

    struct Case { const char* name; std::string file; FitDecodeStatus status; std::size_t messages; };
    // The first writer option is the header size, the second the protocol byte and the last a
    // change to the declared data size. The protocol byte has the major version in its high four
    // bits, so 0x2F is 2.15 and passes, while 0x30 is 3.0 and stops the decoder before any
    // message.
    const Case cases[] = {
        {"12-byte header", writer.File({12}), EndOfFile, 5},
        {"14-byte header", writer.File({14}), EndOfFile, 5},
        {"wrong header CRC", wrongHeaderCrc, EndOfFile, 5},
        {"header longer than the buffer", writer.File({100}), EndOfFile, 5},
        {"protocol 1.0", writer.File({14, 0x10}), EndOfFile, 5},
        {"protocol 1.15", writer.File({14, 0x1F}), EndOfFile, 5},
        {"protocol 2.0", writer.File({14, 0x20}), EndOfFile, 5},
        {"protocol 2.15", writer.File({14, 0x2F}), EndOfFile, 5},
        {"protocol 3.0", writer.File({14, 0x30}), UnsupportedProtocol, 0},
        {"header size 11", std::string("\x0B\x10", 2) + writer.File({12}).substr(2), DecodeError, 0},
        // The first CRC byte falls on the lap's last byte.
        {"data size one short", writer.File({14, 0x10, 2093, -1}), DecodeError, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(c.file);
        EXPECT_EQ(decoded.status, c.status);
        EXPECT_EQ(decoded.messages.size(), c.messages);
    }
}

TEST(FitDecoder, ReportsAChangedByteOnlyAfterDeliveringEveryMessage)
{
    const FitWriter writer = SmallActivity();
    std::string file = writer.File();
    const Decoded intact = Decode(file);
    // The third point's altitude, low byte.
    const std::size_t altitudeByte = file.size() - 2 - 17 - 18 - 2;
    // Counted back from the end: 2 bytes of CRC, 17 of the lap (a header and four 4-byte values),
    // 18 of its definition (6 fixed bytes and four fields of 3), then the altitude's own 2. This
    // check notices when a change to SmallActivity has moved them.
    ASSERT_EQ(static_cast<std::uint8_t>(file[altitudeByte]), 3010 & 0xFF);
    file[altitudeByte] = static_cast<char>(file[altitudeByte] + 1);

    const Decoded decoded = Decode(file);
    // The CRC stands behind the data, so the records are handed out before the decoder can know
    // that one is wrong: the point arrives with 3011 for 3010. A caller must wait for the final
    // status before relying on what it got.
    EXPECT_EQ(decoded.status, DecodeError);
    ASSERT_EQ(decoded.messages.size(), intact.messages.size());
    EXPECT_EQ(decoded.messages[3].U16(24), 3011);
}

TEST(FitDecoder, GivesTheSameRecordsWhateverTheChunkSize)
{
    const std::string file = SmallActivity().File();
    const Decoded whole = Decode(file, file.size());
    EXPECT_EQ(whole.status, EndOfFile);
    // One byte at a time splits every value longer than a byte, and 8 and 13 share no factor with
    // the 15 bytes of a point, so their cuts fall at shifting places in the points.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{8}, std::size_t{13}}) {
        SCOPED_TRACE(chunk);
        const Decoded decoded = Decode(file, chunk);
        EXPECT_EQ(decoded.status, EndOfFile);
        EXPECT_EQ(decoded.messages, whole.messages);
    }
}

// The whole file in one chunk takes data messages at once; a byte at a time
// and odd chunks take them byte by byte. Changed bytes move definitions,
// sizes and the end of the data around, so the two meet at every edge.
void ExpectSameRecordsInAnyChunks(const std::string& file)
{
    // The whole file in one chunk is the reference for the others. A failed ASSERT below leaves
    // only this helper, so a caller's loop goes on with its next file.
    const Decoded whole = Decode(file, file.size());
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}}) {
        const Decoded decoded = Decode(file, chunk);
        ASSERT_EQ(decoded.status, whole.status) << "chunk " << chunk;
        ASSERT_EQ(decoded.messages, whole.messages) << "chunk " << chunk;
    }
}

TEST(FitDecoder, GivesTheSameRecordsWholeAndByteByByteWhateverTheBytes)
{
    std::mt19937 random(99);
    FitWriter writer = SmallActivity();
    // Adds what the small file lacks: big-endian values, a developer field, field 0 twice with
    // different sizes, 3 bytes for a 2-byte type, and a compressed timestamp header. Changed bytes
    // then have more kinds of message to disturb.
    writer.Define(3, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {0, 2, 0x85}, {2, 3, 0x84}}, true, {{0, 3, 0}})
        .Data(3, {1003, 536870915, 7, 3015})
        .CompressedData(1, 9, {1004, 536870916, 268435460, 3020})
        .Data(1, {1005, 536870917, 268435461, 3025});
    const std::string intact = writer.File();
    ExpectSameRecordsInAnyChunks(intact);
    for (int round = 0; round < 3000; ++round) {
        std::string file = intact;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            file[random() % file.size()] = static_cast<char>(random());
        }
        // Every fifth file is also cut, to a length between 0 and one byte short of the whole, so
        // the data can end inside a header, a definition or a value.
        if (round % 5 == 0) {
            file.resize(random() % file.size());
        }
        SCOPED_TRACE(round);
        ExpectSameRecordsInAnyChunks(file);
    }
}

TEST(FitDecoder, GivesTheSameRecordsWholeAndByteByByteOnTheSampleFiles)
{
    const auto files = test::SampleFiles("fit");
    if (files.empty()) {
        GTEST_SKIP() << "no sample FIT files beside the project";
    }
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ExpectSameRecordsInAnyChunks(file);
    }
}

TEST(FitDecoder, GivesRecordsInRunsInWholeFileMode)
{
    std::vector<std::size_t> runs;
    const Decoded decoded = DecodeWholeFile(SmallActivity().File(), &runs);
    EXPECT_EQ(decoded.status, EndOfFile);
    // The three points make one run. The file id and the lap come as single messages and add
    // nothing here.
    EXPECT_EQ(runs, (std::vector<std::size_t>{3}));
    EXPECT_EQ(decoded.messages, Decode(SmallActivity().File()).messages);

    // Records with compressed headers come decoded, each on its own, with
    // the clock the runs before them left.
    FitWriter compressed;
    compressed.Define(0, 20, {{253, 4, 0x86}, {0, 4, 0x85}})
        .Define(1, 20, {{0, 4, 0x85}})
        .Data(0, {62, 1})
        .Data(0, {0xFFFFFFFF, 2})
        .CompressedData(1, 2, {3})
        .Data(0, {100, 4})
        .Data(0, {101, 5})
        .CompressedData(1, 10, {6});
    runs.clear();
    const Decoded clocked = DecodeWholeFile(compressed.File(), &runs);
    // A compressed header ends the run before it, so the four plain records come two and two.
    EXPECT_EQ(runs, (std::vector<std::size_t>{2, 2}));
    std::vector<std::uint32_t> times;
    for (const Delivered& message : clocked.messages) {
        times.push_back(message.U32(0));
    }
    // The low five bits of 62 are 30, so offset 2 lies (2 - 30) mod 32 = 4 seconds on, at 66; the
    // 0xFFFFFFFF in between does not move the clock. Likewise 101 has 5 in its low bits, and
    // offset 10 gives 106. Both fail if the times inside a run do not reach the clock.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{62, 0xFFFFFFFF, 66, 100, 101, 106}));
}

TEST(FitDecoder, GivesTheStreamingRecordsInWholeFileModeWhateverTheBytes)
{
    std::mt19937 random(7);
    FitWriter writer = SmallActivity();
    // Two big-endian records in a row can now form a run, local number 4 has a layout without a
    // timestamp, and the last record is a lap with a compressed header.
    writer.Define(3, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {0, 2, 0x85}, {2, 3, 0x84}}, true, {{0, 3, 0}})
        .Data(3, {1003, 536870915, 7, 3015})
        .Data(3, {1004, 536870916, 8, 3016})
        .CompressedData(1, 9, {1004, 536870916, 268435460, 3020})
        .Data(1, {1005, 536870917, 268435461, 3025})
        .Define(4, 20, {{0, 4, 0x85}, {1, 4, 0x85}})
        .Data(4, {536870918, 268435462})
        .CompressedData(2, 12, {1006, 1000, 6000, 600});
    const std::string intact = writer.File();
    ExpectWholeFileModeAsStreaming(intact);
    for (int round = 0; round < 3000; ++round) {
        std::string file = intact;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c) {
            file[random() % file.size()] = static_cast<char>(random());
        }
        if (round % 5 == 0) {
            file.resize(random() % file.size());
        }
        SCOPED_TRACE(round);
        ExpectWholeFileModeAsStreaming(file);
        // A failed ASSERT returns only from the helper. Without this check the remaining rounds
        // would run on and bury the first failure.
        if (HasFatalFailure()) {
            return;
        }
    }
    // Without sample files the loop does nothing, and the test still stands on the built ones, so
    // it is not skipped.
    const auto samples = test::SampleFiles("fit");
    for (const auto& path : samples) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        ExpectWholeFileModeAsStreaming({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
}

TEST(FitDecoder, NeedsMoreDataForEveryPrefixOfAFile)
{
    const std::string file = SmallActivity().File();
    const Decoded whole = Decode(file);
    // The longest prefix lacks just the last CRC byte. Even that one must wait for more, neither
    // ending nor failing, and may have delivered only records the full file gives, in the same
    // order.
    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        const Decoded decoded = Decode(file.substr(0, length), 5);
        EXPECT_EQ(decoded.status, NeedMoreData);
        // Has to come before std::equal, which reads as many elements from the second list as the
        // first one has.
        ASSERT_LE(decoded.messages.size(), whole.messages.size());
        EXPECT_TRUE(std::equal(decoded.messages.begin(), decoded.messages.end(), whole.messages.begin()));
    }
}

TEST(FitDecoder, ReversesBigEndianValuesElementByElement)
{
    FitWriter writer;
    // The record's timestamp written as two 16-bit elements, its grade as a
    // signed 16-bit value; the software message's version string as text.
    writer.Define(0, 20, {{253, 4, 0x84}, {0, 4, 0x85}, {9, 2, 0x83}, {8, 3, 0x0D}}, true)
        .DataBytes(0, std::string("\x01\x02\x03\x04" "\xFF\xFF\xFF\xFE" "\x80\x01" "\x0A\x0B\x0C", 13))
        .Define(1, 35, {{5, 16, 0x07}, {3, 2, 0x84}}, true)
        .DataBytes(1, std::string("v1.2\0\0\0\0\0\0\0\0\0\0\0\0" "\x01\x2C", 18))
        // A base type with no size is copied as it stands.
        .Define(2, 20, {{253, 4, 0x9F}}, true)
        .DataBytes(2, "\x01\x02\x03\x04");
    const Decoded decoded = Decode(writer.File());
    ASSERT_EQ(decoded.status, EndOfFile);
    ASSERT_EQ(decoded.messages.size(), 3u);
    const Delivered& point = decoded.messages[0];
    EXPECT_EQ(point.global, 20) << "global number high byte first";
    // Each 2-byte element is turned on its own, so 01 02 03 04 becomes 02 01 04 03. Turned as one
    // 4-byte value it would be 04 03 02 01.
    const std::uint8_t timestampBytes[] = {0x02, 0x01, 0x04, 0x03};
    EXPECT_EQ(std::memcmp(point.record.data(), timestampBytes, 4), 0);
    EXPECT_EQ(static_cast<std::int32_t>(point.U32(4)), -2);
    // 80 01 with the high byte first is 0x8001, or -32767 as a signed 16-bit value. The bytes
    // checked next, and the text further down, have elements of one byte, so their order stays.
    EXPECT_EQ(static_cast<std::int16_t>(point.U16(30)), -32767);
    EXPECT_EQ(point.record[20], 0x0A);
    EXPECT_EQ(point.record[22], 0x0C);
    const Delivered& software = decoded.messages[1];
    EXPECT_EQ(software.global, 35);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(software.record.data())), "v1.2");
    EXPECT_EQ(software.U16(18), 300);
    const std::uint8_t unchanged[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(std::memcmp(decoded.messages[2].record.data(), unchanged, 4), 0);
}

TEST(FitDecoder, CopiesNoMoreThanTheProfileAndNoMoreThanTheFileHolds)
{
    FitWriter writer;
    // The timestamp has 8 bytes here and 4 in the profile: the first four give 0x10, and the 0x99
    // bytes must still be passed over or the latitude would start too early. The sizes add up to 8
    // + 2 + 4 + 0 + 1 = 15, a length given outright because the string contains zero bytes.
    writer.Define(0, 20, {{253, 8, 0x86}, {0, 2, 0x85}, {1, 4, 0x85}, {2, 0, 0x84}, {3, 1, 0x02}})
        .DataBytes(0, std::string("\x10\x00\x00\x00\x99\x99\x99\x99" "\x34\x12" "\x78\x56\x34\x12" "\x42", 15));
    const Decoded decoded = Decode(writer.File());
    ASSERT_EQ(decoded.status, EndOfFile);
    ASSERT_EQ(decoded.messages.size(), 1u);
    const Delivered& point = decoded.messages[0];
    EXPECT_EQ(point.U32(0), 0x10u);
    // Two bytes of latitude; the rest keeps the invalid fill.
    const std::uint8_t latitude[] = {0x34, 0x12, 0xFF, 0x7F};
    EXPECT_EQ(std::memcmp(point.record.data() + 4, latitude, 4), 0);
    EXPECT_EQ(point.U32(8), 0x12345678u);
    EXPECT_EQ(point.U16(24), 0xFFFF) << "a field of size 0 is skipped";
    EXPECT_EQ(point.record[23], 0x42);
}

TEST(FitDecoder, AdvancesTheRunningTimestampByCompressedHeaders)
{
    FitWriter writer;
    writer.Define(0, 20, {{253, 4, 0x86}, {0, 4, 0x85}})
        .Define(1, 20, {{0, 4, 0x85}})
        .Data(0, {62, 1})           // low five bits 30
        .CompressedData(1, 2, {2})  // 2 after 30: four seconds on
        .CompressedData(1, 2, {3})  // same offset: no time passes
        .Data(0, {62, 4})
        .CompressedData(1, 30, {5}) // 30 after 30: nothing
        .Data(0, {0xFFFFFFFF, 6})   // no time: the running one stays
        .CompressedData(1, 31, {7});
    const Decoded decoded = Decode(writer.File());
    ASSERT_EQ(decoded.status, EndOfFile);
    std::vector<std::uint32_t> times;
    for (const Delivered& message : decoded.messages) {
        times.push_back(message.U32(0));
    }
    // Records of local number 1 have no timestamp field, so they get the running time, moved on to
    // the next moment whose low five bits equal the offset. An equal offset adds 0, not 32. The
    // invalid time leaves the running one at 62, so offset 31 then gives 63.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{62, 66, 66, 62, 62, 0xFFFFFFFF, 63}));
}

TEST(FitDecoder, SkipsWhatItDoesNotKnowAndFollowsRedefinitions)
{
    FitWriter writer;
    // A message that gives no record must still have its bytes taken, by the sizes in its
    // definition. If one were miscounted, a value byte would be read as the next header and the
    // later records would not come out right.
    writer.Define(0, 20, {})
        .DataBytes(0, "")                                       // no bytes, nothing delivered
        .Define(1, 5000, {{253, 4, 0x86}, {0, 4, 0x85}})        // not in the profile
        .Data(1, {7, 8})
        .Define(2, 20, {{200, 4, 0x86}, {201, 1, 0x02}})        // no known field
        .Data(2, {1, 2})
        .Define(3, 20, {{253, 4, 0x86}})
        .Data(3, {100})
        .Define(3, 19, {{9, 4, 0x86}})                           // same local number, now a lap
        .Data(3, {12345})
        .DataBytes(9, "");                                      // never defined: no bytes
    writer.Define(4, 20, {{253, 4, 0x86}}).Data(4, {200});
    const Decoded decoded = Decode(writer.File());
    ASSERT_EQ(decoded.status, EndOfFile);
    ASSERT_EQ(decoded.messages.size(), 3u);
    EXPECT_EQ(decoded.messages[0].global, 20);
    EXPECT_EQ(decoded.messages[0].U32(0), 100u);
    EXPECT_EQ(decoded.messages[1].global, 19);
    EXPECT_EQ(decoded.messages[1].U32(32), 12345u);
    EXPECT_EQ(decoded.messages[2].U32(0), 200u);
}

TEST(FitDecoder, SkipsDeveloperFieldsAndDecodesLongMessages)
{
    // Known fields behind 259 bytes of unknown ones: offsets past 255.
    const std::string longMessage = std::string(4, '\x05') + std::string(255, '\xEE')
        + std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8) + std::string(33, '\xEE');
    ASSERT_EQ(longMessage.size(), 300u);
    FitWriter writer;
    // Field 0 starts at 4 + 255 = 259 and field 1 at 263. An offset kept in a single byte would
    // turn these into 3 and 7 and read filler instead.
    writer.Define(0, 20, {{253, 4, 0x86}, {200, 255, 0x0D}, {0, 4, 0x85}, {1, 4, 0x85}, {201, 33, 0x0D}})
        .DataBytes(0, longMessage)
        .Define(1, 20, {{253, 4, 0x86}, {2, 2, 0x84}}, false, {{0, 3, 0}, {1, 1, 0}})
        .Data(1, {9, 3000})
        .Define(2, 20, {}, false, {{0, 2, 0}})
        .Data(2, {})
        .Define(3, 20, {{253, 4, 0x86}})
        .Data(3, {10});
    const Decoded decoded = Decode(writer.File({14, 0x20}));
    ASSERT_EQ(decoded.status, EndOfFile);
    // Four data messages, but the one of local number 2 holds nothing except a developer field and
    // gives no record.
    ASSERT_EQ(decoded.messages.size(), 3u);
    EXPECT_EQ(decoded.messages[0].U32(0), 0x05050505u);
    EXPECT_EQ(decoded.messages[0].U32(4), 1u);
    EXPECT_EQ(decoded.messages[0].U32(8), 2u);
    EXPECT_EQ(decoded.messages[1].U32(0), 9u);
    EXPECT_EQ(decoded.messages[1].U16(24), 3000);
    EXPECT_EQ(decoded.messages[2].U32(0), 10u);
}

TEST(FitDecoder, StoresNoMoreConvertedFieldsThanItsTableHolds)
{
    // All forty fields are the timestamp, and only the last holds 78. Were it stored as well, it
    // would overwrite the earlier value, so 77 shows that it was dropped. This works only while
    // the table holds fewer than 40 fields.
    std::vector<FitField> fields(40, FitField{253, 4, 0x86});
    std::vector<std::uint64_t> values(40, 77);
    values.back() = 78;
    FitWriter writer;
    writer.Define(0, 20, fields).Data(0, values);
    const Decoded decoded = Decode(writer.File());
    ASSERT_EQ(decoded.status, EndOfFile);
    ASSERT_EQ(decoded.messages.size(), 1u);
    EXPECT_EQ(decoded.messages[0].U32(0), 77u) << "the surplus is skipped";
}

TEST(FitDecoder, KeepsItsLocalDefinitionsAcrossReset)
{
    FitWriter first;
    first.Define(0, 20, {{253, 4, 0x86}}).Data(0, {1});
    FitWriter second;
    // This file has no definition of its own. Its message can be read only with the one the
    // decoder kept for local number 0 from the first file.
    second.DataBytes(0, std::string("\x02\x00\x00\x00", 4));
    FitDecoder decoder;
    EXPECT_EQ(Decode(decoder, first.File(), 8).messages.size(), 1u);
    // Decode calls Reset before it feeds anything, so the definition has to survive that call.
    const Decoded decoded = Decode(decoder, second.File(), 8);
    EXPECT_EQ(decoded.status, EndOfFile);
    ASSERT_EQ(decoded.messages.size(), 1u);
    EXPECT_EQ(decoded.messages[0].U32(0), 2u);
}

} // namespace
} // namespace drovik
