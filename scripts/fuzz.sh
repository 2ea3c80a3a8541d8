#!/usr/bin/env bash
# The libFuzzer targets of fuzz/, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own:
#   scripts/fuzz.sh build                      configure and build them
#   scripts/fuzz.sh run [SECONDS] [TARGET...]  build, then fuzz every target (or
#                                              the ones named) for SECONDS each,
#                                              several at once (default 60)
#   scripts/fuzz.sh ci                         build, then a minute of every
#                                              target; fails on any finding
# Seeds come from fuzz/seeds/<input>/ and, where present, from the real device
# files in ../shared/samples/<format>/, read where they lie. Inputs that find
# new paths collect in fuzz/corpus-work/<target>/ (kept between local runs);
# a finding (crash-*, leak-*, timeout-*, oom-*, slow-unit-*) lands in
# <build>/findings/ and can be replayed with <build>/fuzz/<target> FILE.
# Environment: DROVIK_FUZZ_BUILD_DIR (default build-fuzz), DROVIK_FUZZ_JOBS
# (targets run at once, default the number of processors), DROVIK_FUZZ_FORK
# (processes per target, default 1; with DROVIK_FUZZ_KEEP_GOING=1 a forked
# run goes on after a finding), DROVIK_FUZZ_TIMEOUT (seconds one input
# may take before it counts as a hang, default 20), DROVIK_FUZZ_MAX_LEN
# (longest input in bytes, default 65536: longer seeds are cut, which keeps
# the runs fast; raise it to look for slow reads of big files).
set -euo pipefail

command=${1:-run}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DROVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}
samples=$root/../shared/samples

build_targets() {
    if ! command -v clang++ >/dev/null; then
        echo "fuzz.sh: clang++ is missing (scripts/dev.sh build installs it)" >&2
        exit 2
    fi
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDROVIK_BUILD_FUZZ=ON -DDROVIK_BUILD_SHELL=OFF -DDROVIK_BUILD_TESTS=OFF \
        -DDROVIK_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --parallel
}

# Seed folder and sample folder of a target, by the input it takes.
seed_folders() {
    case "$1" in
        fuzz_gpx_file | fuzz_gpx_parse) echo "$root/fuzz/seeds/gpx" "$samples/gpx" ;;
        fuzz_tcx_file | fuzz_tcx_parse) echo "$root/fuzz/seeds/tcx" "$samples/tcx" ;;
        fuzz_fit_file | fuzz_fit_parse) echo "$root/fuzz/seeds/fit" "$samples/fit" ;;
        fuzz_gzip_file) echo "$root/fuzz/seeds/gpx" "$root/fuzz/seeds/tcx" "$root/fuzz/seeds/fit" ;;
        fuzz_zip_file) echo "$root/fuzz/seeds/zip" "$root/fuzz/seeds/gpx" ;;
        fuzz_entry) echo "$root/fuzz/seeds/entry" ;;
        fuzz_settings_value) echo "$root/fuzz/seeds/settings" ;;
        fuzz_time_text) echo "$root/fuzz/seeds/time" ;;
        fuzz_time_conversion) echo "$root/fuzz/seeds/time_conversion" ;;
        fuzz_scan_fields) echo "$root/fuzz/seeds/scan_fields" ;;
        # The system's own zone files, of every kind of zone.
        fuzz_zone_file) echo "${TZDIR:-/usr/share/zoneinfo}/Europe" "${TZDIR:-/usr/share/zoneinfo}/America" ;;
    esac
}

dictionary() {
    case "$1" in
        fuzz_gpx_file | fuzz_gpx_parse) echo "$root/fuzz/gpx.dict" ;;
        fuzz_tcx_file | fuzz_tcx_parse) echo "$root/fuzz/tcx.dict" ;;
        *) echo "" ;;
    esac
}

# Fuzzes one target for $2 seconds; its log goes to $3, its result code to $3.rc.
fuzz_one() {
    local target=$1 seconds=$2 log=$3
    local work=$root/fuzz/corpus-work/$target
    mkdir -p "$work" "$build/findings"
    local corpora=("$work") folder
    for folder in $(seed_folders "$target"); do
        [ -d "$folder" ] && corpora+=("$folder")
    done
    local options=(
        -max_total_time="$seconds" -timeout="${DROVIK_FUZZ_TIMEOUT:-20}"
        -rss_limit_mb=2560 -print_final_stats=1 -max_len="${DROVIK_FUZZ_MAX_LEN:-65536}"
        -artifact_prefix="$build/findings/$target-"
    )
    local dict
    dict=$(dictionary "$target")
    [ -n "$dict" ] && [ -f "$dict" ] && options+=(-dict="$dict")
    if [ "${DROVIK_FUZZ_FORK:-1}" -gt 1 ]; then
        options+=(-fork="$DROVIK_FUZZ_FORK")
        # A long local hunt goes on past its findings and keeps each one.
        [ -n "${DROVIK_FUZZ_KEEP_GOING:-}" ] && options+=(-ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    fi
    local rc=0
    touch "$log.start"
    UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/$target" "${options[@]}" "${corpora[@]}" \
        >"$log" 2>&1 || rc=$?
    echo "$rc" >"$log.rc"
}

# One line per target: executions, coverage and whether it found anything.
summarise() {
    local target=$1 log=$2 rc
    rc=$(cat "$log.rc")
    local runs cov ft
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    # Fork mode gives no final stats: its last progress line counts the runs.
    [ -n "$runs" ] || runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    local found
    found=$(find "$build/findings" -name "$target-*" -newer "$log.start" 2>/dev/null | wc -l)
    if [ "$rc" = 0 ] && [ "$found" = 0 ]; then
        printf '%-22s ok       executions %-10s cov %-6s ft %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}"
    else
        printf '%-22s FINDING  (exit %s, %s inputs kept) executions %s; log %s\n' "$target" "$rc" "$found" "${runs:-?}" "$log"
        grep -E 'ERROR: |SUMMARY: |runtime error|drovik fuzz check failed|Test unit written' "$log" | head -20 || true
    fi
}

run_targets() {
    local seconds=$1
    shift
    local targets=("$@")
    if [ ${#targets[@]} -eq 0 ]; then
        local program
        for program in "$build"/fuzz/fuzz_*; do
            [ -x "$program" ] && targets+=("$(basename "$program")")
        done
    fi
    if [ ${#targets[@]} -eq 0 ]; then
        echo "fuzz.sh: no fuzz targets were built" >&2
        exit 2
    fi
    local jobs=${DROVIK_FUZZ_JOBS:-$(nproc)}
    local logs=$build/logs target
    mkdir -p "$logs"
    echo "Fuzzing ${targets[*]} for $seconds s each, $jobs at once"
    for target in "${targets[@]}"; do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n || true
        done
        fuzz_one "$target" "$seconds" "$logs/$target.log" &
    done
    wait
    local failed=0
    for target in "${targets[@]}"; do
        summarise "$target" "$logs/$target.log"
        [ "$(cat "$logs/$target.log.rc")" = 0 ] || failed=1
        [ -z "$(find "$build/findings" -name "$target-*" -newer "$logs/$target.log.start")" ] || failed=1
    done
    return "$failed"
}

case "$command" in
    build)
        build_targets
        ;;
    run)
        seconds=${1:-60}
        [ $# -gt 0 ] && shift
        build_targets
        run_targets "$seconds" "$@"
        ;;
    ci)
        build_targets
        run_targets 60
        ;;
    *)
        echo "usage: scripts/fuzz.sh build | run [SECONDS] [TARGET...] | ci" >&2
        exit 2
        ;;
esac
