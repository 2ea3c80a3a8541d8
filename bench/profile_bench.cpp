/*
 * Measures the work behind one picture of an activity's profile on a fixed synthetic activity.
 * GeneratedState builds the input once and hands out the same constant state on each later call.
 * The benchmark turns that state into a ProfileSeries, then derives two column reductions, a
 * reduced track path and the stopped bands from it. The series must come first, as the four
 * reductions read nothing but its arrays and bounds.
 */
#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "presentation/profile_series.h"

#include "model/message_sink.h"
#include "model/planar_position.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace drovik {
namespace {

constexpr std::int32_t pointsPerActivity = 1'000'000;
constexpr std::int32_t segmentsPerActivity = 10;
constexpr int chartColumns = 1000;
constexpr double trackCellMetres = 50;

// One activity of a million points, one a second, in ten laps with stops,
// loaded as the window holds it.
const WindowState& GeneratedState()
{
    // The static is initialised on the first call only, so repeated runs of the benchmark share
    // one activity.
    static const WindowState state = [] {
        WindowState generated;
        generated.useMiles = false;
        generated.showSpeed = false;
        Activity& activity = generated.loadedFile.activities.emplace_back();
        // A fixed seed repeats the same walk on each run of one build, which keeps timings
        // comparable.
        std::mt19937 random(42);
        std::uniform_real_distribution<double> step(0, 6);
        std::uniform_int_distribution<int> stop(0, 19);
        double x = 0;
        double t = 0;
        // Divides evenly into 100,000 points a lap, so lap 3 starts at point 300,000. A count that
        // did not divide would leave the activity short of pointsPerActivity.
        const std::int32_t perSegment = pointsPerActivity / segmentsPerActivity;
        for (std::int32_t j = 0; j < segmentsPerActivity; ++j) {
            Segment& segment = activity.segments.emplace_back();
            segment.firstPoint = j * perSegment;
            segment.pointCount = perSegment;
            for (std::int32_t k = 0; k < perSegment; ++k) {
                TrackPoint& point = activity.points.emplace_back();
                // One draw in twenty leaves x where it was for that second. The others add 3 m on
                // average, so the walk advances about 2.85 m a second.
                x += stop(random) == 0 ? 0 : step(random);
                t += 1;
                // Degrees near 50 N, as a reader would give them.
                point.latitude = 50 + 300 * std::sin(x / 2000) / 111000;
                point.longitude = x / 71000;
                point.y = MeridianArc(point.latitude);
                point.elevation = 100 + 50 * std::sin(x / 700);
                point.timeValue = t;
            }
        }
        // Sized once the points are complete, so that it has exactly one entry a point.
        activity.cumulativeDistance.assign(activity.points.size(), 0.0);
        RecordingMessageSink sink;
        CheckTimeSequence(generated.loadedFile, sink);
        ComputeLapMetrics(generated.loadedFile, generated.movingThreshold);
        return generated;
    }();
    return state;
}

// Everything the profile window computes before it draws: the series and
// their reduction to a picture a thousand pixels wide.
void BM_ProfileOfAMillionPoints(benchmark::State& state)
{
    // Fetched ahead of the loop, which keeps the generation out of the measured time.
    const WindowState& window = GeneratedState();
    for (auto _ : state) {
        ProfileSeries series;
        BuildProfileSeries(window, completeActivityStretch, series);
        auto values = ReduceToColumns(series.distance, series.value, series.from, series.to, chartColumns);
        auto elevations = ReduceToColumns(series.distance, series.elevation, series.from, series.to, chartColumns);
        auto track = ReducePath(series.trackX, series.trackY, 0, static_cast<std::int32_t>(series.trackX.size()),
                                trackCellMetres);
        auto bands = StoppedBands(series, chartColumns);
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(elevations.data());
        benchmark::DoNotOptimize(track.data());
        benchmark::DoNotOptimize(bands.data());
    }
}
BENCHMARK(BM_ProfileOfAMillionPoints)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace drovik
