#!/usr/bin/env bash
# Peak memory of drovik-report on files of very many segments, against the
# goals that memory stays in proportion to the data:
#   bench/memory_bench.sh
# Builds the release programs and generates, once, a GPX of a million
# one-point track segments (none long enough to measure: the file holds no
# activity), and a TCX and a FIT activity of a million laps of two points
# each. Prints the peak resident memory of `drovik-report --format json` on
# each (/usr/bin/time -v) and whether it meets its goal; fails if one misses.
# Environment: DROVIK_MEMORY_DIR for the build and the files (default
# build-memory in the project).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${DROVIK_MEMORY_DIR:-$root/build-memory}
build=$work/build
data=$work/files
seed=1

"$root/scripts/dev.sh" install time
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDROVIK_BUILD_BENCH=ON \
    -DDROVIK_BUILD_TESTS=OFF -DDROVIK_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" --parallel 4 --target drovik-report drovik-generate-activity >/dev/null

report=$build/src/report/drovik-report
generate=$build/bench/drovik-generate-activity
mkdir -p "$data"

# Peak resident memory of one run, in MB.
peak_mb() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ { printf "%.0f", $NF / 1024 }'
}

failed=0
printf '%-44s %10s %8s\n' "file" "peak MB" "goal MB"
# format, points, laps, goal in MB
for run in "gpx 1000000 1000000 600" "tcx 2000000 1000000 1000" "fit 2000000 1000000 1000"; do
    read -r format points laps goal <<<"$run"
    file=$data/laps-$points-$laps-$seed.$format
    [ -s "$file" ] || "$generate" "$format" "$points" "$seed" "$file" "$laps"
    peak=$(peak_mb "$report" --format json "$file")
    verdict=ok
    if [ "$peak" -ge "$goal" ]; then
        verdict=MISSED
        failed=1
    fi
    printf '%-44s %10s %8s  %s\n' "$(basename "$file") ($(du -m "$file" | cut -f1) MB)" "$peak" "$goal" "$verdict"
done
exit "$failed"
