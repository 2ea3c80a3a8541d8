/*
 * Times the reading of one generated FIT file of a million records at four depths: the message
 * decoder, the whole-image reader, the parse from a file on disk and the full load with assembly.
 * All four take their bytes from MillionRecordFile, which builds them once, before the timed loop
 * of its first caller. The two disk benchmarks write those bytes to a temporary file first and
 * delete it after the loop. Each loop checks the outcome, so that a failed read is reported as an
 * error and not as a fast time.
 */
#include "readers/fit/fit_decoder.h"
#include "readers/fit/fit_image_reader.h"
#include "readers/fit/fit_reader.h"
#include "support/fit_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using drovik::test::FitWriter;

// A multiple of recordsPerLap, so the last record also closes the last of 1000 laps.
constexpr std::uint32_t recordCount = 1000000;
constexpr std::uint32_t recordsPerLap = 1000;

// An hour-long ride as a device writes it, a record a second: time,
// position, distance, altitude, speed and heart rate, a lap every 1000 s.
const std::string& MillionRecordFile()
{
    static const std::string file = [] {
        FitWriter writer;
        // The values of each Data call follow the field order of its definition, which is not the
        // order of the field numbers: distance, field 5, comes before altitude, field 2.
        writer.Define(0, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
            .Data(0, {4, 1000})
            .Define(1, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {5, 4, 0x86}, {2, 2, 0x84},
                            {6, 2, 0x84}, {3, 1, 0x02}})
            .Define(2, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}});
        const std::uint32_t start = 1000000000;
        for (std::uint32_t i = 0; i < recordCount; ++i) {
            // Distance grows by 500 cm a record, in step with the speed of 5000 mm/s. Altitude
            // runs from 100 to 139.8 m and heart rate from 120 to 159. The largest distance,
            // 499999500, still fits 32 bits.
            writer.Data(1, {start + i, 536870912 + 50 * i, 268435456 + 20 * (i % 5000), 500 * i,
                            3000 + i % 200, 5000, 120 + i % 40});
            // The lap comes after its records and measures from its first record to its last. At i
            // = 999 it starts at start, ends at start + 999 and has 999000 ms and 499500 cm.
            if ((i + 1) % recordsPerLap == 0) {
                writer.Data(2, {start + i, start + i + 1 - recordsPerLap, (recordsPerLap - 1) * 1000,
                                (recordsPerLap - 1) * 500});
            }
        }
        return writer.File();
    }();
    return file;
}

// Drops what the readers report, so that showing messages does not enter the timing.
class DiscardingSink final : public drovik::MessageSink {
public:
    void ShowMessage(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
};

// The decoder alone, the whole file in memory as one chunk.
void BM_FitDecodeMillionRecords(benchmark::State& state)
{
    const std::string& file = MillionRecordFile();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    drovik::FitDecoder decoder;
    std::int64_t messages = 0;
    for (auto _ : state) {
        // Puts the decoder back to the start of a file, as one decoder serves all iterations.
        decoder.Reset();
        drovik::FitDecodeStatus status = decoder.Feed(bytes, file.size());
        while (status == drovik::MessageReady) {
            ++messages;
            // The same pointer and size again after each message: the place reached is kept in the
            // decoder, so they must not be advanced here.
            status = decoder.Feed(bytes, file.size());
        }
        if (status != drovik::EndOfFile) {
            // SkipWithError does not leave the loop by itself, so the break is needed.
            state.SkipWithError("the generated file did not decode");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
    // The total over all iterations, which kIsRate divides by the measured time to give records
    // per second. Lap messages are not counted.
    state.counters["records"] = benchmark::Counter(static_cast<double>(recordCount) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(messages);
}
BENCHMARK(BM_FitDecodeMillionRecords)->Unit(benchmark::kMillisecond);

// The whole-file reader alone, the file in memory: walk, points and laps.
void BM_FitImageMillionRecords(benchmark::State& state)
{
    const std::string& file = MillionRecordFile();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    DiscardingSink sink;
    for (auto _ : state) {
        // A new list for each iteration, so the points of one pass do not pile up on the next; its
        // release is part of the measured time.
        drovik::ParseList list;
        std::string failure;
        // An outcome other than Read counts as a failure, or the benchmark could time an early
        // refusal instead of a full read.
        if (drovik::ParseFitImage(bytes, file.size(), list, sink, failure) != drovik::FitImageOutcome::Read) {
            state.SkipWithError("the generated file was not read whole");
            break;
        }
        benchmark::DoNotOptimize(list.activities.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
    state.counters["records"] = benchmark::Counter(static_cast<double>(recordCount) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FitImageMillionRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read from disk up to the parse list, without assembly.
void BM_ParseFitFileMillionRecords(benchmark::State& state)
{
    const std::string& file = MillionRecordFile();
    // The process id keeps runs at the same time apart, and the prefix differs from the one in
    // BM_ReadFitFileMillionRecords.
    const std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("drovik_fit_parse_bench_" + std::to_string(getpid()) + ".fit");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the first read.
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    DiscardingSink sink;
    for (auto _ : state) {
        drovik::ParseList list;
        std::string failure;
        if (!drovik::ParseFitFile(path.string(), list, sink, failure)) {
            state.SkipWithError("the generated file did not parse");
            break;
        }
        benchmark::DoNotOptimize(list.activities.data());
    }
    // Reached after a failure too, since the loop is left by break and not by return.
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_ParseFitFileMillionRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole read from disk: decoding, points, laps and assembly.
void BM_ReadFitFileMillionRecords(benchmark::State& state)
{
    const std::string& file = MillionRecordFile();
    const std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("drovik_fit_bench_" + std::to_string(getpid()) + ".fit");
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    DiscardingSink sink;
    for (auto _ : state) {
        // A new LoadedFile for each iteration, so that each load fills an empty one.
        drovik::LoadedFile loaded;
        if (!drovik::ReadFitFile(path.string(), sink, loaded)) {
            state.SkipWithError("the generated file did not load");
            break;
        }
        benchmark::DoNotOptimize(loaded.activities.data());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
    state.counters["records"] = benchmark::Counter(static_cast<double>(recordCount) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadFitFileMillionRecords)->Unit(benchmark::kMillisecond);

} // namespace
