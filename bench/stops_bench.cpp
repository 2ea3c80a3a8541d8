#include "analysis/best_efforts.h"
#include "analysis/lap_metrics.h"
#include "analysis/stops.h"
#include "analysis/time_sequence.h"

#include "model/message_sink.h"
#include "model/planar_position.h"

#include <benchmark/benchmark.h>

#include <random>

namespace drovik {
namespace {

constexpr std::int32_t pointsPerActivity = 1'000'000;
constexpr std::int32_t segmentsPerActivity = 10;
constexpr double thresholdKilometresPerHour = 1.609344;
constexpr double minimumStopSeconds = 10;

// One activity of a million points, one a second, some 140 km in ten laps
// (long enough for all fifteen standard distances), standing still now and
// then for up to a minute, with a pause between laps; legs, totals and
// cumulative distances computed as a load leaves them.
const LoadedFile& GeneratedFile()
{
    static const LoadedFile file = [] {
        LoadedFile generated;
        Activity& activity = generated.activities.emplace_back();
        activity.name = "Generated";
        std::mt19937 random(42);
        std::uniform_real_distribution<double> step(0, 0.3);
        std::uniform_int_distribution<int> stop(0, 999);
        std::uniform_int_distribution<int> stopLength(1, 60);
        double x = 0;
        double t = 0;
        int standing = 0;
        const std::int32_t perSegment = pointsPerActivity / segmentsPerActivity;
        for (std::int32_t j = 0; j < segmentsPerActivity; ++j) {
            Segment& segment = activity.segments.emplace_back();
            segment.firstPoint = j * perSegment;
            segment.pointCount = perSegment;
            for (std::int32_t k = 0; k < perSegment; ++k) {
                TrackPoint& point = activity.points.emplace_back();
                if (standing > 0) {
                    --standing;
                } else if (stop(random) == 0) {
                    standing = stopLength(random);
                } else {
                    x += step(random);
                }
                t += 1;
                // Degrees near 50 N, as a reader would give them.
                point.latitude = 50 + 0.5 * x / 111000;
                point.longitude = x / 71000;
                point.y = MeridianArc(point.latitude);
                point.timeValue = t;
            }
            t += 600;
        }
        activity.cumulativeDistance.assign(activity.points.size(), 0.0);
        RecordingMessageSink sink;
        CheckTimeSequence(generated, sink);
        ComputeLapMetrics(generated, thresholdKilometresPerHour);
        return generated;
    }();
    return file;
}

void BM_StopList(benchmark::State& state)
{
    const Activity& activity = GeneratedFile().activities[0];
    for (auto _ : state) {
        std::vector<Stop> stops = FindStops(activity, thresholdKilometresPerHour, minimumStopSeconds);
        benchmark::DoNotOptimize(stops.data());
    }
}
BENCHMARK(BM_StopList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FifteenBestEfforts(benchmark::State& state)
{
    const Activity& activity = GeneratedFile().activities[0];
    std::vector<BestEffort> efforts;
    for (auto _ : state) {
        FindBestEfforts(activity, efforts);
        benchmark::DoNotOptimize(efforts.data());
    }
    state.counters["efforts"] = static_cast<double>(efforts.size());
}
BENCHMARK(BM_FifteenBestEfforts)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the window and the report work out for the lists of one activity:
// the goal is at most 50 ms together on a million points.
void BM_StopsAndBestEffortsTogether(benchmark::State& state)
{
    const Activity& activity = GeneratedFile().activities[0];
    std::vector<BestEffort> efforts;
    for (auto _ : state) {
        std::vector<Stop> stops = FindStops(activity, thresholdKilometresPerHour, minimumStopSeconds);
        FindBestEfforts(activity, efforts);
        benchmark::DoNotOptimize(stops.data());
        benchmark::DoNotOptimize(efforts.data());
    }
}
BENCHMARK(BM_StopsAndBestEffortsTogether)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace drovik
