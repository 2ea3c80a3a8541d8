/*
 * Times the GPX and TCX readers on generated files of a million points. Each input is written to
 * the temporary directory when its benchmark first runs and is deleted when the program ends.
 * ReadGenerated times a whole load into a LoadedFile, while ParseMillionPointGpx stops at the
 * ParseList, so the two can be compared to see what assembly costs. Both check each result before
 * counting it and report throughput from the size of the generated text.
 */
#include "activity_generator.h"

#include "model/activity.h"
#include "model/message_sink.h"
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <limits>

namespace drovik {
namespace {

constexpr std::size_t benchPointCount = 1000000;

// A generated file on disk for the life of the program.
class GeneratedFile {
public:
    // Names must differ between objects, because each one writes its file anew and removes it at
    // the end.
    GeneratedFile(const std::string& name, const std::string& text)
        : path_(std::filesystem::temp_directory_path() / name)
        , size_(text.size())
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a reader opens it. Binary mode keeps the CR LF pairs as they are, and the size on
        // disk equals size_.
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~GeneratedFile() { std::filesystem::remove(path_); }

    std::string path() const { return path_.string(); }
    std::size_t size() const { return size_; }

private:
    std::filesystem::path path_;
    std::size_t size_;
};

// The reader is called with a path, a sink and the file to fill, and returns false on failure;
// ReadGpxFile and ReadTcxFile both fit.
template <typename Reader>
void ReadGenerated(benchmark::State& state, const GeneratedFile& input, Reader reader)
{
    for (auto _ : state) {
        // A fresh sink and file in each iteration keep results from piling up; creating and
        // destroying them counts in the time.
        RecordingMessageSink sink;
        LoadedFile file;
        // The order matters: activities[0] is looked at only once the count is known to be 1. A
        // partial load would otherwise pass for a fast one.
        if (!reader(input.path(), sink, file) || file.activityCount() != 1
            || file.activities[0].pointCount() != static_cast<std::int32_t>(benchPointCount)) {
            state.SkipWithError("the generated file did not load whole");
            return;
        }
        benchmark::DoNotOptimize(file);
    }
    // Iterations times file size lets the library print bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
                            * static_cast<std::int64_t>(input.size()));
}

void ReadMillionPointGpx(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count; the
    // static spares writing the file again.
    static const GeneratedFile input("drovik_bench_million.gpx",
                                     bench::GenerateGpx({benchPointCount}));
    ReadGenerated(state, input, ReadGpxFile);
}

// Shared by the chunked and the one-pass benchmark, so that both read the same bytes and differ
// only in their options.
const GeneratedFile& MillionPointGpx()
{
    static const GeneratedFile input("drovik_bench_million_list.gpx",
                                     bench::GenerateGpx({benchPointCount}));
    return input;
}

// The GPX reading alone, without assembly: in chunks on every core (the
// default), and in one pass on one thread.
void ParseMillionPointGpx(benchmark::State& state, const ChunkingOptions& options)
{
    const GeneratedFile& input = MillionPointGpx();
    for (auto _ : state) {
        RecordingMessageSink sink;
        ParseList list;
        if (!ReadGpxParseList(input.path(), sink, list, options) || list.count() != 1) {
            state.SkipWithError("the generated file did not read whole");
            return;
        }
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations())
                            * static_cast<std::int64_t>(input.size()));
}

void ParseMillionPointGpxInChunks(benchmark::State& state)
{
    ParseMillionPointGpx(state, ChunkingOptions{});
}

void ParseMillionPointGpxInOnePass(benchmark::State& state)
{
    ChunkingOptions onePass;
    // With the largest possible limit any file counts as small, which turns chunking off.
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    ParseMillionPointGpx(state, onePass);
}

void ReadMillionPointTcx(benchmark::State& state)
{
    static const GeneratedFile input("drovik_bench_million.tcx",
                                     bench::GenerateTcx({benchPointCount}));
    ReadGenerated(state, input, ReadTcxFile);
}

// The same activities with a heart rate, a cadence and a power at every
// point.
bench::ActivityPlan WithChannels()
{
    // Fields not set here keep the plan's defaults, as they do in the benchmarks that pass only a
    // point count.
    bench::ActivityPlan plan;
    plan.pointCount = benchPointCount;
    plan.channels = true;
    return plan;
}

void ReadMillionPointGpxWithChannels(benchmark::State& state)
{
    static const GeneratedFile input("drovik_bench_million_channels.gpx",
                                     bench::GenerateGpx(WithChannels()));
    ReadGenerated(state, input, ReadGpxFile);
}

void ReadMillionPointTcxWithChannels(benchmark::State& state)
{
    static const GeneratedFile input("drovik_bench_million_channels.tcx",
                                     bench::GenerateTcx(WithChannels()));
    ReadGenerated(state, input, ReadTcxFile);
}

BENCHMARK(ReadMillionPointGpx)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMillionPointTcx)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMillionPointGpxWithChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMillionPointTcxWithChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseMillionPointGpxInChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseMillionPointGpxInOnePass)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace drovik
