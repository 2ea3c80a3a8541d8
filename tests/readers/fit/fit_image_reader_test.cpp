/*
 * Holds a FIT reader that works on the whole file at once to the results of the streaming decoder.
 * ExpectSameAsStreamed does the comparing: it reads a file both ways, turns the list, the failure
 * text and the messages of each read into one string, and repeats this for several ways of
 * dividing the work. The whole-file reader may also decline a file, and the helper's return value
 * tells whether it did, so a test can demand either. The input is two built files, damaged forms
 * of them, sample files where there are some, and one long file read from disk.
 */
#include "readers/fit/fit_image_reader.h"

#include "readers/fit/fit_reader.h"
#include "support/fit_writer.h"
#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace drovik {
namespace {

using test::FitField;
using test::FitWriter;

// The values that stand for a missing field: all bits set for an unsigned 32-bit number, and the
// greatest positive number for a signed one such as a position.
constexpr std::uint64_t noValue = 0xFFFFFFFF;
constexpr std::uint64_t noPosition = 0x7FFFFFFF;

// Everything a read gives, as text, so that two reads compare to the last bit.
std::string Describe(bool ok, const ParseList& list, const std::string& failure,
                     const RecordingMessageSink& sink)
{
    std::ostringstream out;
    out << "ok " << ok << " failure '" << failure << "'\n";
    // The sink keeps its two kinds of lines apart, so the order is compared within each kind but
    // not between them.
    for (const std::string& line : sink.information) {
        out << "information " << line << "\n";
    }
    for (const std::string& line : sink.messages) {
        out << "message " << line << "\n";
    }
    out << test::DescribeParseList(list);
    return out.str();
}

const std::uint8_t* Bytes(const std::string& file)
{
    return reinterpret_cast<const std::uint8_t*>(file.data());
}

std::string Streamed(const std::string& file)
{
    ParseList list;
    // Set before the read, as in ReadWhole and in the untouched list below, so that the kind
    // itself never makes two descriptions differ at the start.
    list.kind = FitLaps;
    RecordingMessageSink sink;
    std::string failure;
    const bool ok = ParseFitBytes(Bytes(file), file.size(), list, sink, failure);
    return Describe(ok, list, failure, sink);
}

struct WholeRead {
    FitImageOutcome outcome = FitImageOutcome::Declined;
    std::string description;
};

WholeRead ReadWhole(const std::string& file, const FitImageOptions& options)
{
    ParseList list;
    list.kind = FitLaps;
    RecordingMessageSink sink;
    std::string failure;
    WholeRead read;
    read.outcome = ParseFitImage(Bytes(file), file.size(), list, sink, failure, options);
    // Any outcome but Read counts as not ok, a declined file included. The outcome kept beside the
    // text tells these apart.
    read.description = Describe(read.outcome == FitImageOutcome::Read, list, failure, sink);
    return read;
}

// Chunks of one to a few records, a thread for each, and the CRC on its own
// thread, beside the defaults.
const FitImageOptions optionSets[] = {
    {1, 1, 0},
    {3, 1, 0},
    {FitImageOptions().recordsPerChunk, FitImageOptions().chunksPerThread, FitImageOptions().crcThreadBytes},
};

// True when the whole-file reader took the file; then each of its ways of
// dividing the work must give what the decoder gives. A declined file must
// be left untouched.
bool ExpectSameAsStreamed(const std::string& file)
{
    const std::string streamed = Streamed(file);
    // What a declined read has to look like: not ok, no failure text, no messages, and a list in
    // which nothing but the kind was set.
    const std::string untouched = Describe(false, [] { ParseList l; l.kind = FitLaps; return l; }(), "",
                                           RecordingMessageSink());
    bool taken = false;
    for (const FitImageOptions& options : optionSets) {
        const WholeRead read = ReadWhole(file, options);
        // Each option set is judged on its own, and one that takes the file is enough for the
        // result to be true.
        if (read.outcome == FitImageOutcome::Declined) {
            EXPECT_EQ(read.description, untouched);
            continue;
        }
        taken = true;
        // A fatal ASSERT cannot stand in a function that returns a value. With EXPECT the
        // remaining option sets still run, and the message tells which one differed.
        EXPECT_EQ(read.description, streamed) << "records per chunk " << options.recordsPerChunk;
    }
    return taken;
}

// Local numbers of the files below.
enum Local : std::uint8_t {
    // A plain record header has four bits for the local number, so these must stay below 16. A
    // compressed header has only two, which allows just the first four; PointLocal is the one used
    // that way. The number 12 must stay free, as OddDefinitions needs one that is not defined.
    PointLocal, LapLocal, SessionLocal, ActivityLocal, EnhancedLocal, BareLocal, FileIdLocal, OtherPointLocal,
    OddPointLocal, ShortActivityLocal, DeviceLocal,
};

// A device's activity: points with laps that cut some off, points without a
// fix, altitudes in both forms, sessions, activity lines, a lap without totals.
FitWriter DeviceActivity()
{
    FitWriter writer;
    writer.Define(FileIdLocal, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
        .Data(FileIdLocal, {4, 1000})
        .Define(PointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}})
        .Define(EnhancedLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {78, 4, 0x86}})
        .Define(BareLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}})
        .Define(LapLocal, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Define(SessionLocal, 18, {{253, 4, 0x86}})
        .Define(ActivityLocal, 34, {{253, 4, 0x86}, {1, 2, 0x84}, {2, 1, 0x00}, {3, 1, 0x00}, {4, 1, 0x00}})
        .Define(ShortActivityLocal, 34, {{253, 4, 0x86}, {2, 1, 0x00}, {3, 1, 0x00}})
        .Define(DeviceLocal, 23, {{253, 4, 0x86}, {2, 2, 0x84}});
    // Each of these two points lacks one half of its position. At 99 they also lie before the
    // first lap, which starts at 100.
    writer.Data(PointLocal, {99, noPosition, 268435456, 3000}).Data(PointLocal, {99, 5, noPosition, 3000});
    for (std::uint32_t t = 100; t < 140; ++t) {
        writer.Data(PointLocal, {t, 536870912 + 100 * t, 268435456 - 7 * t, 2500 + t % 9});
    }
    writer.Data(LapLocal, {139, 100, 30000, 4000}).Data(DeviceLocal, {139, 7});
    for (std::uint32_t t = 140; t < 150; ++t) {
        // At 141, 144 and 147 the altitude has no value, so points with and without one stand side
        // by side under the same definition.
        writer.Data(EnhancedLocal, {t, 536870912 + 100 * t, 268435456, t % 3 == 0 ? noValue : 3000 + t});
    }
    // A point with a position but no time, between two stretches that have both.
    writer.Data(PointLocal, {noValue, 5, 5, 3000});
    for (std::uint32_t t = 150; t < 155; ++t) {
        writer.Data(BareLocal, {t, 536870912 + 100 * t, 268435456});
    }
    // This point has an altitude field without a value, while the five before it have no such
    // field in their definition. The same absence thus reaches the reader in two ways.
    writer.Data(PointLocal, {155, 5, 5, 0xFFFF}).Data(LapLocal, {155, 140, 15000, 900});
    // The short activity layout has no fields 1 and 4, and the lap after it has 0 for both its
    // times.
    writer.Data(SessionLocal, {155}).Data(ShortActivityLocal, {156, 0, 26}).Data(LapLocal, {0, 0, 1000, 100});
    for (std::uint32_t t = 200; t < 230; ++t) {
        writer.Data(PointLocal, {t, 536870912 - 50 * t, 268435456, 2600});
    }
    // Field 8 has no value here although field 9 holds 400, so one cannot be taken as a sign of
    // the other.
    writer.Data(LapLocal, {229, 200, noValue, 400}).Data(SessionLocal, {229});
    writer.Data(ActivityLocal, {230, 2, 1, 26, 1});
    return writer;
}

// Definitions as odd as the format allows: big-endian, fields repeated,
// shorter or longer than the profile's, without bytes, unknown, developer
// fields, redefinitions between records, two record definitions taking
// turns, undefined local numbers and messages the profile does not know.
FitWriter OddDefinitions()
{
    FitWriter writer;
    writer.Define(PointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}}, true);
    for (std::uint32_t t = 0; t < 12; ++t) {
        writer.Data(PointLocal, {1000 + t, 536870912 + t, 268435456 + t, 3000 + t});
    }
    // Eight values go with these eight fields, the one of size 0 included. The timestamp comes
    // twice, with 4 bytes and then 2; field 0 has 8 bytes where the profile has 4, and field 1 has
    // only 2. The developer fields add 3 + 2 = 5 bytes to each message, which must count in the
    // distance to the next one.
    writer.Define(OddPointLocal, 20,
                  {{7, 2, 0x84}, {253, 4, 0x86}, {253, 2, 0x84}, {0, 8, 0x85}, {1, 2, 0x85}, {2, 0, 0x84},
                   {200, 3, 0x0D}, {78, 4, 0x86}},
                  false, {{0, 3, 0}, {1, 2, 0}});
    for (std::uint32_t t = 0; t < 9; ++t) {
        writer.Data(OddPointLocal, {5, 0x10000 + t, 0x2000 + t, 536870912 + t, 0x1234, 0, 7, 4000 + t});
    }
    writer.Define(OtherPointLocal, 20, {{0, 4, 0x85}, {253, 4, 0x86}, {1, 4, 0x85}, {5, 4, 0x86}, {13, 1, 0x01}},
                  true, {{0, 1, 0}});
    for (std::uint32_t t = 0; t < 10; ++t) {
        // No two neighbours share a definition here, so each run is a single record long.
        if (t % 2) {
            writer.Data(OtherPointLocal, {536870912 + t, 2000 + t, 268435456, 3000, 5});
        } else {
            writer.Data(PointLocal, {2000 + t, 536870912 + t, 268435456, 3100});
        }
    }
    writer.Raw(std::string(1, static_cast<char>(12))); // an undefined local number: a message of no bytes
    // The sizes are the same as before, but two types no longer fit them: with the high byte
    // first, 0x8B turns field 0 in pairs of bytes and 0x02 leaves the altitude's two bytes as they
    // stand. A reader that kept the earlier layout of this local number would give other values.
    writer.Define(PointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x8B}, {1, 4, 0x85}, {2, 2, 0x02}}, true);
    for (std::uint32_t t = 0; t < 8; ++t) {
        writer.Data(PointLocal, {3000 + t, 536870912 + t, 268435456, 2900});
    }
    writer.Define(BareLocal, 20, {{200, 4, 0x86}}).Data(BareLocal, {1}); // no field the profile knows
    writer.Define(DeviceLocal, 60000, {{253, 4, 0x86}}, true).Data(DeviceLocal, {5});
    writer.Define(LapLocal, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}}, true);
    writer.Data(LapLocal, {3007, 3000, 7000, 100});
    // Field 1 stands on both sides of the timestamp, holding 3 and then 4, so both readers must
    // treat a repeated field alike.
    writer.Define(ActivityLocal, 34, {{1, 2, 0x84}, {253, 4, 0x86}, {1, 2, 0x84}}, true).Data(ActivityLocal, {3, 9, 4});
    // Headers whose two unused bits are set still name their local number.
    writer.Define(PointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}});
    // 0x30 sets bits 4 and 5 of the header beside local number 0. The 14 bytes after it are time
    // 1, position 5 and 5, and altitude 0x1010. The length is given because the text would
    // otherwise end at its first zero byte.
    writer.Raw(std::string(1, static_cast<char>(0x30 | PointLocal)) + std::string("\x01\0\0\0\x05\0\0\0\x05\0\0\0\x10\x10", 14));
    writer.Data(PointLocal, {4000, 7, 7, 3000});
    return writer;
}

TEST(ParseFitImage, ReadsDeviceFilesAndOddDefinitionsAsTheDecoderDoes)
{
    // Begins like the header of one more file, with size 14 and protocol 1.0, but goes on with
    // plain text where the data size and the signature belong.
    const std::string trailing = "\x0E\x10 trailing bytes";
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"device activity", DeviceActivity().File()},
        {"odd definitions", OddDefinitions().File()},
        {"12-byte header", DeviceActivity().File({12, 0x20})},
        {"two files one after another", OddDefinitions().File() + DeviceActivity().File()},
        {"bytes after the file", DeviceActivity().File() + trailing},
        {"changed CRC", [] { std::string f = DeviceActivity().File(); f.back() = static_cast<char>(f.back() ^ 1); return f; }()},
        {"no records", FitWriter().Define(0, 0, {{0, 1, 0x00}}).Data(0, {4}).File()},
        {"no data", FitWriter().File()},
    };
    // Even the file with the changed CRC has to be taken: the whole-file reader must report it
    // itself, in the same words as the decoder, and not decline it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ExpectSameAsStreamed(c.file)) << "left to the decoder";
    }
}

TEST(ParseFitImage, LeavesWhatItDoesNotWalkToTheDecoder)
{
    const std::string file = DeviceActivity().File();
    FitWriter compressed = DeviceActivity();
    // The compressed record is the last one, so all the others come before the reason to decline.
    // Nothing of them may be left in the list by then.
    compressed.CompressedData(PointLocal, 3, {300, 5, 5, 3000});
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"compressed timestamp", compressed.File()},
        {"cut inside the data", file.substr(0, file.size() / 2)},
        {"cut inside the CRC", file.substr(0, file.size() - 1)},
        {"data size past the end", DeviceActivity().File({14, 0x10, 2093, 3})},
        {"data size inside a message", DeviceActivity().File({14, 0x10, 2093, -1})},
        {"protocol 3", DeviceActivity().File({14, 0x30})},
        {"header of 11 bytes", std::string("\x0B") + file.substr(1)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ExpectSameAsStreamed(c.file)) << "read by the whole-file reader";
    }
}

// The bytes with the CRC the header's sizes place made to match, when it lies within them.
std::string WithMatchingCrc(std::string file)
{
    if (file.size() < 12) {
        return file;
    }
    const auto byte = [&file](std::size_t i) { return static_cast<std::uint64_t>(static_cast<std::uint8_t>(file[i])); };
    // Summed in 64 bits because a damaged size can lie close to 4 GiB. In 32 bits, adding the
    // header and the CRC could wrap to a small number, which would pass the check below and put
    // the CRC in the wrong place.
    const std::uint64_t end = byte(0) + (byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24);
    if (end + 2 > file.size()) {
        return file;
    }
    const std::uint16_t crc = test::FitCrc(std::string_view(file).substr(0, end));
    file[end] = static_cast<char>(crc & 0xFF);
    file[end + 1] = static_cast<char>(crc >> 8);
    return file;
}

// Writes the size to bytes 4 to 7, low byte first, so 300 becomes 2C 01 00 00. The file needs at
// least 8 bytes, and the callers mend its CRC afterwards.
void SetDataSize(std::string& file, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i) {
        file[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
}

TEST(ParseFitImage, ReadsChangedAndCutFilesAsTheDecoderDoes)
{
    std::mt19937 random(20261222);
    const std::string bases[] = {DeviceActivity().File(), OddDefinitions().File(),
                                 OddDefinitions().File({12, 0x10}) + DeviceActivity().File()};
    int taken = 0;
    int rounds = 0;
    for (const std::string& base : bases) {
        // Taken from the base because the third one begins with a 12-byte header. That base is two
        // files joined, so the sizes worked out below from the length span both of them.
        const std::size_t headerSize = static_cast<std::uint8_t>(base[0]);
        for (int round = 0; round < 300; ++round, ++rounds) {
            std::string file = base;
            const auto anywhere = [&] { return static_cast<std::size_t>(random() % file.size()); };
            switch (round % 5) {
            case 0: // cut anywhere
                file.resize(anywhere());
                break;
            case 1: // bytes changed, the CRC left as it was
                file[anywhere()] = static_cast<char>(random());
                break;
            case 2: // bytes of the data changed, the CRC made to match
                for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
                    // Keeps clear of the header, whose sizes decide where the CRC lies, and of the
                    // last two bytes.
                    file[headerSize + random() % (file.size() - headerSize - 2)] = static_cast<char>(random());
                }
                file = WithMatchingCrc(file);
                break;
            case 3: { // a piece of the data copied elsewhere into it, the header and the CRC made to match
                const std::size_t dataSize = file.size() - headerSize - 2;
                const std::size_t from = headerSize + random() % dataSize;
                // At most 40 bytes and never past the end of the data: with 10 bytes left from
                // `from` on, the length is 1 to 10.
                const std::size_t length = 1 + random() % std::min<std::size_t>(40, headerSize + dataSize - from);
                file.insert(headerSize + random() % dataSize, file.substr(from, length));
                // The data has grown by `length`, so header and data again end 2 bytes before the
                // end of the file, where the CRC is then written. For the joined base this makes
                // one file of the two, with the first one's CRC and the second one's header lying
                // among the messages.
                SetDataSize(file, static_cast<std::uint32_t>(dataSize + length));
                file = WithMatchingCrc(file);
                break;
            }
            case 4: { // the data size moved, the CRC made to match where it then lies
                const std::size_t dataSize = base.size() - headerSize - 2;
                const int change = static_cast<int>(random() % 41) - 20;
                // The end of the data moves by up to 20 bytes either way and needs 2 more for the
                // CRC, so 30 extra bytes keep both within the file. Without them a larger size
                // would leave no room, and WithMatchingCrc would return the file unmended.
                file.append(30, '\0');
                SetDataSize(file, static_cast<std::uint32_t>(static_cast<int>(dataSize) + change));
                file = WithMatchingCrc(file);
                break;
            }
            }
            SCOPED_TRACE(testing::Message() << "round " << round);
            taken += ExpectSameAsStreamed(file) ? 1 : 0;
            // Stops at the first file that differs, whose round number the trace gives, before
            // hundreds of others add to the output.
            if (HasFailure()) {
                return;
            }
        }
    }
    // Most changed files still walk: the comparison reaches far beyond the intact ones.
    EXPECT_GT(taken, rounds / 3);
}

TEST(ParseFitImage, ReadsTheSampleFilesAsTheDecoderDoes)
{
    const auto files = test::SampleFiles("fit");
    if (files.empty()) {
        GTEST_SKIP() << "no sample FIT files beside the project";
    }
    int taken = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream input(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        taken += ExpectSameAsStreamed(file) ? 1 : 0;
    }
    // A reader that declined every sample would otherwise pass without one comparison.
    EXPECT_GT(taken, 0);
}

TEST(ParseFitFile, ReadsAFileWholeToWhatTheDecoderGivesForItsBytes)
{
    FitWriter writer = DeviceActivity();
    writer.Define(PointLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {2, 2, 0x84}});
    // At 15 bytes a point this makes about 450,000 bytes. A lap follows every 7000th point: the
    // first comes at t = 6999, starting at 1000 and ending at 7999. There are four of them, and
    // the last 2000 points have no lap behind them.
    for (std::uint32_t t = 0; t < 30000; ++t) {
        writer.Data(PointLocal, {1000 + t, 536870912 + 40 * t, 268435456, 3000 + t % 50});
        if (t % 7000 == 6999) {
            writer.Data(LapLocal, {1000 + t, 1000 + t - 6999, 6990 * 1000, 4000});
        }
    }
    const std::string file = writer.File();
    test::TemporaryFolder folder;
    ParseList list;
    list.kind = FitLaps;
    RecordingMessageSink sink;
    std::string failure;
    // The one read here that goes through a file on disk. It does not tell which reader did the
    // work, so only the result is compared, and the folder has to live until the read is over.
    const bool ok = ParseFitFile(folder.Write("long.fit", file), list, sink, failure);
    EXPECT_TRUE(ok) << failure;
    EXPECT_EQ(Describe(ok, list, failure, sink), Streamed(file));
}

} // namespace
} // namespace drovik
