#!/usr/bin/env bash
# Whole-program benchmark of drovik-report against the peers, in one command
# from a fresh clone:
#   bench/run_peers.sh [POINTS] [RUNS]
# Builds the release programs, generates a GPX, a TCX and a FIT activity of
# POINTS points (default 1000000, seed 1), and times on each file, in the
# same run: `drovik-report --format json` (own segments), the same with
# `--km --segment-length 0.1` (100 m windows), gpsbabel reading the file, and
# a one-pass memchr scan of its bytes. Prints the medians of RUNS runs
# (default 5), the ratios, the peak memory (/usr/bin/time -v) and the goals.
# Then the same activities with channels against these, in turn, in at least
# 21 pairs. Then the Python module on the same files: read() and table()
# timed in the process after `import drovik` against drovik-report --format
# numbers, points() on the GPX, the peak memory points() adds against its
# columns' bytes, and gpxpy parsing the GPX and working out its moving data.
# Environment: DROVIK_PEERS_DIR for the build and the files (default
# build-peers in the project).
set -euo pipefail

points=${1:-1000000}
runs=${2:-5}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${DROVIK_PEERS_DIR:-$root/build-peers}
build=$work/build
data=$work/files
seed=1

# The project's own packages, and the peer and the timer to measure with.
"$root/scripts/dev.sh" install gpsbabel time python3-gpxpy
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDROVIK_BUILD_BENCH=ON \
    -DDROVIK_BUILD_TESTS=OFF -DDROVIK_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" --target drovik-report drovik-generate-activity drovik-one-pass-scan \
    drovik_python_core >/dev/null

report=$build/src/report/drovik-report
generate=$build/bench/drovik-generate-activity
scan=$build/bench/drovik-one-pass-scan

mkdir -p "$data"
for format in gpx tcx fit; do
    file=$data/activity-$points-$seed.$format
    [ -s "$file" ] || "$generate" "$format" "$points" "$seed" "$file"
done

# Median wall-clock seconds of `runs` runs of a command, its output dropped.
median_seconds() {
    local i start end
    for ((i = 0; i < runs; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        echo $(((end - start) / 1000))
    done | sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }'
}

# Peak resident memory of one run, in MB.
peak_mb() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0) ? a / b : 0 }'; }
ratio2() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }
check() { awk -v v="$1" -v op="$2" -v g="$3" 'BEGIN { ok = (op == ">=") ? v >= g : v < g; print ok ? "met" : "NOT met" }'; }
# The same for the ratio a / b itself rather than its rounded print.
check_ratio() { awk -v a="$1" -v b="$2" -v op="$3" -v g="$4" 'BEGIN { v = (b > 0) ? a / b : 0; ok = (op == ">=") ? v >= g : (op == "<=") ? v <= g : v < g; print ok ? "met" : "NOT met" }'; }

declare -A babel_format=([gpx]=gpx [tcx]=gtrnctr [fit]=garmin_fit)
goals=()
echo "$points points, seed $seed, medians of $runs runs; $(nproc) cores, $(uname -r)"
printf '%-4s %8s | %9s %9s %11s %8s | %10s %11s %8s | %11s %11s\n' format "file MB" "drovik s" \
    "100 m s" "gpsbabel s" "scan s" "babel/drv" "drv/scan" "100m/own" "drovik MB" "gpsbabel MB"
for format in gpx tcx fit; do
    file=$data/activity-$points-$seed.$format
    bytes=$(stat -c %s "$file")
    own=$(median_seconds "$report" --format json "$file")
    metres=$(median_seconds "$report" --km --segment-length 0.1 --format json "$file")
    babel=$(median_seconds gpsbabel -t -i "${babel_format[$format]}" -f "$file")
    floor=$(median_seconds "$scan" "$file")
    own_mb=$(peak_mb "$report" --format json "$file")
    metres_mb=$(peak_mb "$report" --km --segment-length 0.1 --format json "$file")
    [ "$metres_mb" -gt "$own_mb" ] && own_mb=$metres_mb
    babel_mb=$(peak_mb gpsbabel -t -i "${babel_format[$format]}" -f "$file")
    faster=$(ratio "$babel" "$own")
    over_scan=$(ratio "$own" "$floor")
    windows=$(ratio2 "$metres" "$own")
    printf '%-4s %8.1f | %9s %9s %11s %8s | %9sx %10sx %7sx | %11s %11s\n' "$format" \
        "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$own" "$metres" "$babel" "$floor" \
        "$faster" "$over_scan" "$windows" "$own_mb" "$babel_mb"
    if [ "$format" = fit ]; then
        goals+=("FIT: at least 10x faster than gpsbabel: ${faster}x, $(check_ratio "$babel" "$own" ">=" 10)")
    else
        goals+=("${format^^}: at least 20x faster than gpsbabel: ${faster}x, $(check_ratio "$babel" "$own" ">=" 20)")
        goals+=("${format^^}: within 5x the one-pass scan: ${over_scan}x, $(check_ratio "$own" "$floor" "<=" 5)")
    fi
    goals+=("${format^^}: 100 m windows below 1.2x own segments: ${windows}x, $(check_ratio "$metres" "$own" "<" 1.2)")
    goals+=("${format^^}: peak memory below gpsbabel's ($babel_mb MB): $own_mb MB, $(check "$own_mb" "<" "$babel_mb")")
    goals+=("${format^^}: peak memory at most 100 MB: $own_mb MB, $(check "$own_mb" "<" 101)")
done
echo
printf '%s\n' "${goals[@]}"

# The same activities with a heart rate, a cadence and a power at every point
# (drovik-generate-activity --channels), against the files above: the time of
# `drovik-report --format json` on each, run in turn so that both see the
# same load, and the peak memory.
for format in gpx tcx fit; do
    file=$data/activity-$points-$seed-channels.$format
    [ -s "$file" ] || "$generate" --channels "$format" "$points" "$seed" "$file"
done

# The two files taken in turn, `pairs` times: the median seconds of each and
# the median of the pairs' ratios. A pair sees one load, so its ratio holds
# where the machine's speed drifts from run to run; the goal is a ratio close
# to its mark, so it takes at least 21 pairs whatever RUNS says.
pairs=$((runs > 21 ? runs : 21))
alternating_medians() {
    local i start end
    for ((i = 0; i < pairs; i++)); do
        for input in "$1" "$2"; do
            start=$(date +%s%N)
            "$report" --format json "$input" >/dev/null 2>&1
            end=$(date +%s%N)
            echo "$input $(((end - start) / 1000))"
        done
    done | awk -v a="$1" -v b="$2" '
        function median(v, n,   i, j, t) {
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        $1 == a { x[++na] = $2 } $1 == b { y[++nb] = $2; r[nb] = x[nb] / $2 }
        END { printf "%.3f %.3f %.3f\n", median(x, na) / 1e6, median(y, nb) / 1e6, median(r, nb) }'
}

# Peak resident memory, in kB: the median of `runs` runs, since how many
# chunks are held at once varies from run to run by a few megabytes.
peak_kb() {
    local i
    for ((i = 0; i < runs; i++)); do
        /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
    done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

echo
echo "With channels: drovik-report --format json on the same activity with a heart rate,"
echo "a cadence and a power at every point, run in turn with the file without them"
echo "($pairs pairs; the ratio is the median of the pairs' ratios)"
printf '%-4s %8s %8s | %9s %9s %7s | %10s %10s %8s\n' format "file MB" "plain MB" "drovik s" \
    "plain s" "ratio" "drovik MB" "plain MB" "B/point"
channel_goals=()
for format in gpx tcx fit; do
    file=$data/activity-$points-$seed-channels.$format
    plain=$data/activity-$points-$seed.$format
    read -r with without slower < <(alternating_medians "$file" "$plain")
    with_kb=$(peak_kb "$report" --format json "$file")
    without_kb=$(peak_kb "$report" --format json "$plain")
    per_point=$(awk -v a="$with_kb" -v b="$without_kb" -v n="$points" 'BEGIN { printf "%.1f", (a - b) * 1024 / n }')
    printf '%-4s %8.1f %8.1f | %9s %9s %6sx | %10.0f %10.0f %8s\n' "$format" \
        "$(awk -v b="$(stat -c %s "$file")" 'BEGIN { print b / 1e6 }')" \
        "$(awk -v b="$(stat -c %s "$plain")" 'BEGIN { print b / 1e6 }')" "$with" "$without" \
        "$slower" "$((with_kb / 1024))" "$((without_kb / 1024))" "$per_point"
    channel_goals+=("${format^^}: with channels within 1.25x the time without: ${slower}x, $(check_ratio "$slower" 1 "<=" 1.25)")
    channel_goals+=("${format^^}: with channels at most 16 bytes more per point: $per_point B, $(check_ratio "$per_point" 1 "<=" 16)")
done
echo
printf '%s\n' "${channel_goals[@]}"

# The Python module, in one run beside drovik-report: each figure is the
# median of RUNS runs, the report's by the clock around the program, the
# module's by the clock around the calls after `import drovik`.
echo
echo "From Python: drovik.read(FILE).activities[0].table() and .points() in the process,"
echo "drovik-report --format numbers as a program, gpxpy.parse(GPX).get_moving_data()"
declare -A python_figures
while read -r name value; do
    python_figures[$name]=$value
done < <(PYTHONPATH=$build/python /usr/bin/python3 "$root/bench/python_peers.py" "$runs" \
    "$data/activity-$points-$seed.gpx" "$data/activity-$points-$seed.tcx" "$data/activity-$points-$seed.fit")
printf '%-4s | %12s %10s %7s\n' format "drovik-report" "table()" "ratio"
python_goals=()
numbers_gpx=""
for format in gpx tcx fit; do
    numbers=$(median_seconds "$report" --format numbers "$data/activity-$points-$seed.$format")
    [ "$format" = gpx ] && numbers_gpx=$numbers
    in_python=${python_figures[table_$format]}
    printf '%-4s | %12s %10s %6sx\n' "$format" "$numbers" "$in_python" "$(ratio2 "$in_python" "$numbers")"
    python_goals+=("${format^^}: table() within 1.3x drovik-report --format numbers: $(ratio2 "$in_python" "$numbers")x, $(check_ratio "$in_python" "$numbers" "<=" 1.3)")
done
points_s=${python_figures[points_gpx]}
gpxpy_s=${python_figures[gpxpy_gpx]}
growth=${python_figures[points_growth_mb]}
columns=${python_figures[points_columns_mb]}
echo "GPX points(): $points_s s; gpxpy: $gpxpy_s s; points() adds $growth MB to the peak" \
    "(${python_figures[points_resident_mb]} MB resident) for $columns MB of columns"
python_goals+=("GPX: points() within 1.5x drovik-report --format numbers: $(ratio2 "$points_s" "$numbers_gpx")x, $(check_ratio "$points_s" "$numbers_gpx" "<=" 1.5)")
python_goals+=("GPX: table() at least 50x faster than gpxpy: $(ratio "$gpxpy_s" "${python_figures[table_gpx]}")x, $(check_ratio "$gpxpy_s" "${python_figures[table_gpx]}" ">=" 50)")
python_goals+=("GPX: points() peak memory growth within 1.3x its columns: $(ratio2 "$growth" "$columns")x, $(check_ratio "$growth" "$columns" "<=" 1.3)")
echo
printf '%s\n' "${python_goals[@]}"
