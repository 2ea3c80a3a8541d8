/*
 * Times the work that follows a file's parse on synthetic activities of a million points, from
 * assembly through lap metrics to the statistics table. The inputs are function-local statics
 * built on first use, each from a copy of the one before: the plain file, then one with sensor
 * channels, then one with timer pauses as well. A benchmark that alters a file works on its own
 * copy or on one assembled from a fresh list, so the shared inputs stay as built whatever the
 * order of the benchmarks. Fixed seeds make the input repeat from run to run with the same
 * standard library.
 */
#include "analysis/distance_segments.h"
#include "analysis/lap_metrics.h"
#include "analysis/moving_split.h"
#include "analysis/time_sequence.h"

#include "model/assembly.h"
#include "model/message_sink.h"
#include "model/planar_position.h"
#include "model/parse_list.h"
#include "presentation/statistics_table.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace drovik {
namespace {

constexpr std::int32_t pointsPerActivity = 1'000'000;
constexpr std::int32_t segmentsPerActivity = 10;
constexpr double windowLengthMetres = 100;
constexpr double thresholdKilometresPerHour = 1.609344;

// One activity of a million points, one a second, about 100 km in ten laps,
// with stops and a pause between laps; legs and totals already computed.
const LoadedFile& GeneratedFile()
{
    // Built once, by whichever benchmark asks first. Callers fetch it before their loop or while
    // the timer is paused, so that building it is not measured.
    static const LoadedFile file = [] {
        LoadedFile generated;
        Activity& activity = generated.activities.emplace_back();
        activity.name = "Generated";
        std::mt19937 random(42);
        std::uniform_real_distribution<double> step(0, 0.2);
        std::uniform_int_distribution<int> stop(0, 19);
        double x = 0;
        double t = 0;
        // The segments must divide the points evenly, here into 100,000 each, or firstPoint would
        // no longer match the points appended below.
        const std::int32_t perSegment = pointsPerActivity / segmentsPerActivity;
        for (std::int32_t j = 0; j < segmentsPerActivity; ++j) {
            Segment& segment = activity.segments.emplace_back();
            segment.firstPoint = j * perSegment;
            segment.pointCount = perSegment;
            for (std::int32_t k = 0; k < perSegment; ++k) {
                TrackPoint& point = activity.points.emplace_back();
                // One point in twenty stands still on average, and the others advance 0.1 in the
                // mean, so x ends near 95,000.
                x += stop(random) == 0 ? 0 : step(random);
                t += 1;
                // Degrees near 50 N, as a reader would give them.
                point.latitude = 50 + 0.5 * x / 111000;
                // A degree of longitude spans about 71,000 m at 50 N, so x is metres east while
                // the latitude gains half as many metres north. The path is therefore about 1.12
                // times x, some 106 km.
                point.longitude = x / 71000;
                // Derived from the latitude, so it has to be set after it.
                point.y = MeridianArc(point.latitude);
                point.timeValue = t;
            }
            // The next lap's first point comes 601 s after this lap's last one: 100,000 is
            // followed by 100,601.
            t += 600;
        }
        // Gives every point an entry before the analysis runs. The two calls below keep the order
        // that BM_AfterTheParse uses.
        activity.cumulativeDistance.assign(activity.points.size(), 0.0);
        RecordingMessageSink sink;
        CheckTimeSequence(generated, sink);
        ComputeLapMetrics(generated, thresholdKilometresPerHour);
        return generated;
    }();
    return file;
}

// The parse list a reader would leave for the generated file: points in
// degrees, one segment per lap.
ParseList GeneratedList()
{
    const Activity& activity = GeneratedFile().activities[0];
    ParseList list;
    ParseActivity& parsed = AppendActivity(list);
    parsed.name = activity.name;
    for (const Segment& segment : activity.segments) {
        ParseSegment& lap = AppendSegment(parsed);
        std::vector<ParsePoint> points(static_cast<std::size_t>(segment.pointCount));
        for (std::int32_t k = 0; k < segment.pointCount; ++k) {
            // k counts within the lap, while the activity keeps the points of all laps in one
            // vector, hence the offset by firstPoint.
            const TrackPoint& point = activity.points[static_cast<std::size_t>(segment.firstPoint + k)];
            points[static_cast<std::size_t>(k)].latitude = point.latitude;
            points[static_cast<std::size_t>(k)].longitude = point.longitude;
            points[static_cast<std::size_t>(k)].timeValue = point.timeValue;
        }
        AppendPoints(lap, points.data(), points.size());
        // Times only rise within a lap, so the first point holds the earliest one. front() needs a
        // lap with points, which the generated file guarantees.
        lap.earliestTime = points.front().timeValue;
    }
    return list;
}

// Everything after a reader's parse: assembly, the time-sequence check, the
// lap metrics with the moving split and the table of the file's own
// segments, as a load does them, fresh memory included.
void BM_AfterTheParse(benchmark::State& state)
{
    for (auto _ : state) {
        // Each pass starts from an unassembled list, an empty window and an empty view, all
        // prepared off the clock. Reusing them would measure work on top of an earlier result.
        state.PauseTiming();
        ParseList list = GeneratedList();
        WindowState window;
        TableView view;
        RecordingMessageSink sink;
        state.ResumeTiming();
        AssembleLoadedFile(list, "generated.gpx", window.loadedFile, sink);
        CheckTimeSequence(window.loadedFile, sink);
        ComputeLapMetrics(window.loadedFile, window.movingThreshold);
        RebuildStatisticsTable(window, view);
        benchmark::DoNotOptimize(view.rows.data());
        // Freeing the file is left out of the measurement. The timer must run again before the
        // pass ends, as the next pass begins by pausing it; what is destroyed at the closing brace
        // is therefore timed.
        state.PauseTiming();
        FreeLoadedFile(window.loadedFile);
        state.ResumeTiming();
    }
    // Turns the result into points per second: passes times a million.
    state.SetItemsProcessed(state.iterations() * pointsPerActivity);
}
// With UseRealTime the wall clock, not the main thread's CPU time, decides the rates and the
// number of passes.
BENCHMARK(BM_AfterTheParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// The table in windows of 100 m: the whole-activity window and the rows.
void BM_EqualDistanceTable(benchmark::State& state)
{
    WindowState window;
    window.loadedFile = GeneratedFile();
    // Set on the window's own copy, so the shared file keeps its laps for the other benchmarks.
    window.loadedFile.activities[0].resegmentLength = windowLengthMetres;
    for (auto _ : state) {
        // A new view for each pass makes every rebuild fill an empty table.
        TableView view;
        RebuildStatisticsTable(window, view);
        benchmark::DoNotOptimize(view.rows.data());
    }
}
BENCHMARK(BM_EqualDistanceTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LapMetrics(benchmark::State& state)
{
    // A copy, because the call writes its results into the file. The copy already holds them, so
    // each pass computes the same figures over again.
    LoadedFile file = GeneratedFile();
    for (auto _ : state) {
        ComputeLapMetrics(file, thresholdKilometresPerHour);
        benchmark::DoNotOptimize(file.activities[0].movingTime);
    }
    state.SetItemsProcessed(state.iterations() * pointsPerActivity);
}
BENCHMARK(BM_LapMetrics)->Unit(benchmark::kMillisecond)->UseRealTime();

// The generated file with every channel on every point and elevations:
// heart rate, cadence and power changing from point to point.
const LoadedFile& FileWithChannels()
{
    static const LoadedFile file = [] {
        LoadedFile generated = GeneratedFile();
        Activity& activity = generated.activities[0];
        PointChannels& channels = activity.channels;
        const std::size_t n = activity.points.size();
        // The columns are filled by index below, so they need their full length first.
        channels.column(Channel::HeartRate).resize(n);
        channels.column(Channel::Cadence).resize(n);
        channels.column(Channel::Power).resize(n);
        channels.elevationKnown.assign(n, 1);
        std::mt19937 random(16);
        std::uniform_real_distribution<float> wobble(-2, 2);
        for (std::size_t k = 0; k < n; ++k) {
            channels.column(Channel::HeartRate)[k] = 140 + wobble(random);
            channels.column(Channel::Cadence)[k] = 85 + wobble(random);
            channels.column(Channel::Power)[k] = 220 + 20 * wobble(random);
            // A slow wave of about 31,400 points per hill gives some 32 climbs, with up to 2 m of
            // jitter on top, so the height turns often between neighbouring points.
            activity.points[k].elevation = 300 + 50 * std::sin(static_cast<double>(k) / 5000) + wobble(random);
        }
        // The copied metrics were computed before the channels existed, so they are worked out
        // anew.
        ComputeLapMetrics(generated, thresholdKilometresPerHour);
        return generated;
    }();
    return file;
}

void BM_LapMetricsWithChannels(benchmark::State& state)
{
    LoadedFile file = FileWithChannels();
    for (auto _ : state) {
        ComputeLapMetrics(file, thresholdKilometresPerHour);
        benchmark::DoNotOptimize(file.activities[0].channelFigures.ascent);
    }
    state.SetItemsProcessed(state.iterations() * pointsPerActivity);
}
BENCHMARK(BM_LapMetricsWithChannels)->Unit(benchmark::kMillisecond)->UseRealTime();

// The table in windows of 100 m with every figure column.
void BM_EqualDistanceTableWithChannels(benchmark::State& state)
{
    WindowState window;
    window.loadedFile = FileWithChannels();
    window.loadedFile.activities[0].resegmentLength = windowLengthMetres;
    for (auto _ : state) {
        TableView view;
        // Belongs to the view, which is new in each pass, and has to be set before the rebuild
        // that reads it.
        view.figureChoice.available = true;
        RebuildStatisticsTable(window, view);
        benchmark::DoNotOptimize(view.figureRows.data());
    }
}
BENCHMARK(BM_EqualDistanceTableWithChannels)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file with channels and a timer pause of two minutes every twenty, as
// a device's auto-pause writes them; its laps take their totals from the
// file, so the split leaves the paused seconds out of their stopped time.
const LoadedFile& FileWithPauses()
{
    static const LoadedFile file = [] {
        LoadedFile generated = FileWithChannels();
        generated.kind = FitLaps;
        Activity& activity = generated.activities[0];
        for (Segment& segment : activity.segments) {
            segment.lapTotals = true;
        }
        constexpr double every = 1200;
        constexpr double pausedFor = 120;
        // The points run to 1,000,000 + 9 * 600 = 1,005,400 s, which gives 837 pauses. They are
        // appended in rising order and cannot overlap, as each lasts 120 s of a 1200 s cycle.
        for (double t = every; t < activity.points.back().timeValue; t += every) {
            activity.pauses.push_back({t, t + pausedFor});
        }
        // Run again because the kind, the lap flags and the pauses were set after the copied
        // metrics were computed.
        ComputeLapMetrics(generated, thresholdKilometresPerHour);
        return generated;
    }();
    return file;
}

void BM_LapMetricsWithPauses(benchmark::State& state)
{
    LoadedFile file = FileWithPauses();
    for (auto _ : state) {
        ComputeLapMetrics(file, thresholdKilometresPerHour);
        benchmark::DoNotOptimize(file.activities[0].channelFigures.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)]);
    }
    state.SetItemsProcessed(state.iterations() * pointsPerActivity);
}
BENCHMARK(BM_LapMetricsWithPauses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MovingSplit(benchmark::State& state)
{
    LoadedFile file = GeneratedFile();
    for (auto _ : state) {
        SplitMovingStopped(file, thresholdKilometresPerHour);
        benchmark::DoNotOptimize(file.activities[0].movingTime);
    }
    state.SetItemsProcessed(state.iterations() * pointsPerActivity);
}
BENCHMARK(BM_MovingSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EqualDistanceStepping(benchmark::State& state)
{
    // No copy is needed here: the activity is const and the stepper hands its figures back by
    // value.
    const Activity& activity = GeneratedFile().activities[0];
    std::int64_t windows = 0;
    for (auto _ : state) {
        DistanceWindowStepper stepper(activity, windowLengthMetres, thresholdKilometresPerHour);
        double movingTime = 0;
        // Next returns an empty optional after the last window, which ends the pass; a new pass
        // needs a new stepper.
        while (std::optional<WindowFigures> figures = stepper.Next()) {
            movingTime += figures->movingTime;
            ++windows;
        }
        benchmark::DoNotOptimize(movingTime);
    }
    // The count runs over all passes, and kAvgIterations divides it by their number, so the report
    // shows the windows of a single pass.
    state.counters["windows"] = benchmark::Counter(static_cast<double>(windows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EqualDistanceStepping)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace drovik
