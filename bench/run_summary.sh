#!/usr/bin/env bash
# Benchmark of `drovik-report --summary` over an archive, in one command from
# a fresh clone:
#   bench/run_summary.sh [FILES] [POINTS] [RUNS]
# Builds the release programs, generates FILES activities (default 2000) of
# POINTS points each (default 3600: an hour at one a second), GPX, TCX and
# FIT in turn, seeds 1 to FILES, in folders of 100; then times, side by side
# in the same run, `drovik-report --summary --recursive` over the archive and
# one pass of the one-pass scan over the same files, and prints the medians
# of RUNS runs (default 5), their ratio, the peak memory of the summary
# (/usr/bin/time -v) and the goals: at most 1.5 times the scan, under 200 MB.
# The same archive is also summarised gzipped file by file and as one .zip
# (its members inflated on the summary's threads): each within 2.5 times
# the plain archive's time of the same run and twice its memory, with the
# same lines but for the file column.
# Environment: DROVIK_SUMMARY_DIR for the build and the files (default
# build-summary in the project).
set -euo pipefail

files=${1:-2000}
points=${2:-3600}
runs=${3:-5}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${DROVIK_SUMMARY_DIR:-$root/build-summary}
build=$work/build
archive=$work/archive-$files-$points

"$root/scripts/dev.sh" install time gzip zip
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDROVIK_BUILD_BENCH=ON \
    -DDROVIK_BUILD_TESTS=OFF -DDROVIK_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" --target drovik-report drovik-generate-activity drovik-one-pass-scan >/dev/null

report=$build/src/report/drovik-report
generate=$build/bench/drovik-generate-activity
scan=$build/bench/drovik-one-pass-scan

# The archive is made once and kept: a file is written beside its place and
# moved there, so an interrupted run leaves no half file behind.
formats=(gpx tcx fit)
for ((i = 1; i <= files; i++)); do
    folder=$archive/$(printf '%03d' $(((i - 1) / 100)))
    file=$folder/activity-$(printf '%05d' "$i").${formats[$(((i - 1) % 3))]}
    if [ ! -s "$file" ]; then
        mkdir -p "$folder"
        "$generate" "${formats[$(((i - 1) % 3))]}" "$points" "$i" "$file.part"
        mv "$file.part" "$file"
    fi
done
mapfile -t paths < <(find "$archive" -type f \( -name '*.gpx' -o -name '*.tcx' -o -name '*.fit' \) | LC_ALL=C sort)
[ "${#paths[@]}" -eq "$files" ] || { echo "expected $files files in $archive" >&2; exit 1; }
bytes=$(cat "${paths[@]}" | wc -c)

# The same files gzipped one by one, and the archive as one zip, made once.
gzipped=$archive-gz
zipped=$archive.zip
for path in "${paths[@]}"; do
    packed=$gzipped/${path#"$archive"/}.gz
    if [ ! -s "$packed" ]; then
        mkdir -p "$(dirname "$packed")"
        gzip -c "$path" >"$packed.part"
        mv "$packed.part" "$packed"
    fi
done
if [ ! -s "$zipped" ]; then
    (cd "$archive" && zip -q -r "$zipped.part" .)
    mv "$zipped.part" "$zipped"
fi

# Wall-clock microseconds of one run of a command, its output dropped; the
# summary's exit status must be 0.
microseconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$work/stderr.txt" || { cat "$work/stderr.txt" >&2; exit 1; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }'; }

# Both once to warm the page cache, then in turns, so that both meet the
# same state of a shared machine.
"$report" --summary --recursive "$archive" >"$work/summary.csv"
"$scan" "${paths[@]}" >/dev/null
"$report" --summary --recursive "$gzipped" >"$work/summary-gz.csv"
"$report" --summary "$zipped" >"$work/summary-zip.csv"
summary_times=()
scan_times=()
gz_times=()
zip_times=()
for ((r = 0; r < runs; r++)); do
    summary_times+=("$(microseconds "$report" --summary --recursive "$archive")")
    scan_times+=("$(microseconds "$scan" "${paths[@]}")")
    gz_times+=("$(microseconds "$report" --summary --recursive "$gzipped")")
    zip_times+=("$(microseconds "$report" --summary "$zipped")")
done
summary_s=$(printf '%s\n' "${summary_times[@]}" | median)
scan_s=$(printf '%s\n' "${scan_times[@]}" | median)
gz_s=$(printf '%s\n' "${gz_times[@]}" | median)
zip_s=$(printf '%s\n' "${zip_times[@]}" | median)
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }'; }
gz_mb=$(peak "$report" --summary --recursive "$gzipped")
zip_mb=$(peak "$report" --summary "$zipped")
# The lines without their file column, in the same order: the gzipped files
# sort as the plain ones, and the zip's members are the archive's paths.
same_lines() { cmp -s <(cut -d, -f2- "$work/summary.csv") <(cut -d, -f2- "$1") && echo identical || echo DIFFERENT; }
# Peak memory and processor time of one more run: on a machine others are
# using, the processor seconds over the cores say what an idle one would take.
usage=$(/usr/bin/time -v "$report" --summary --recursive "$archive" 2>&1 >/dev/null)
peak_mb=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' <<<"$usage")
cpu_s=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.2f", s }' <<<"$usage")
load=$(cut -d' ' -f1-3 /proc/loadavg)
lines=$(($(wc -l <"$work/summary.csv") - 1))

echo "$files files of $points points (GPX, TCX, FIT in turn), $(awk -v b="$bytes" 'BEGIN { printf "%.0f", b / 1e6 }') MB," \
    "$lines activities; medians of $runs runs; $(nproc) cores, $(uname -r)"
printf '%-28s %10s\n' "drovik-report --summary" "$summary_s s" "one-pass scan" "$scan_s s"
echo "summary's processor time: $cpu_s s on $(nproc) cores; load average $load"
ratio=$(awk -v a="$summary_s" -v b="$scan_s" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
echo
echo "summary / scan: ${ratio}x, goal at most 1.5x: $(awk -v a="$summary_s" -v b="$scan_s" 'BEGIN { print (a <= 1.5 * b) ? "met" : "NOT met" }')"
echo "peak memory of the summary: $peak_mb MB, goal under 200 MB: $([ "$peak_mb" -lt 200 ] && echo met || echo "NOT met")"
echo
for kind in gz zip; do
    if [ "$kind" = gz ]; then s=$gz_s mb=$gz_mb csv=$work/summary-gz.csv label="gzipped files"; else s=$zip_s mb=$zip_mb csv=$work/summary-zip.csv label="one .zip"; fi
    printf '%-28s %10s, %s MB, lines %s\n' "--summary, $label" "$s s" "$mb" "$(same_lines "$csv")"
    echo "  / plain: $(awk -v a="$s" -v b="$summary_s" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')x, goal at most 2.5x:" \
        "$(awk -v a="$s" -v b="$summary_s" 'BEGIN { print (a <= 2.5 * b) ? "met" : "NOT met" }');" \
        "memory goal at most 2x: $(awk -v a="$mb" -v b="$peak_mb" 'BEGIN { print (a <= 2 * b) ? "met" : "NOT met" }')"
done
