#!/bin/sh
# Starts the real program under a virtual X server with a real activity file
# as its argument and photographs its window.
# Usage: smoke_test.sh DROVIK SAMPLES_FOLDER SCREENSHOT.png [ACTIVITY_FILE]
# Exit 77 (skipped) when xvfb-run, import or the samples are absent.
drovik=$1
samples=$2
screenshot=$3
chosen=$4

for tool in xvfb-run xwininfo import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
# A track with several segments shows the table best; any GPX file will do.
sample=${chosen:-$samples/gpx/gpxpy_test_files_cerknicko-jezero.gpx}
if [ -z "$chosen" ] && [ ! -f "$sample" ]; then
    sample=$(ls "$samples"/gpx/*.gpx 2>/dev/null | head -n 1)
fi
if [ -z "$sample" ]; then
    echo "skipped: no GPX sample in $samples/gpx"
    exit 77
fi

# The program's settings of this run go to a folder of its own.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
rm -f "$screenshot"

# The suite runs on the offscreen platform; this test wants a real X window.
XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" sh -c '
    "$1" "$2" &
    pid=$!
    tries=0
    window=
    # The main window is the widest window of the program: a message box has
    # the same name, and Qt keeps a 1x1 window of that name too.
    until [ -n "$window" ]; do
        tries=$((tries + 1))
        if [ $tries -ge 120 ] || ! kill -0 $pid 2>/dev/null; then
            echo "the window did not appear"
            kill $pid 2>/dev/null
            exit 1
        fi
        sleep 0.25
        window=$(xwininfo -root -tree |
            sed -n "s/^ *\(0x[0-9a-f]*\) \"Drovik\": (\"drovik\" \"Drovik\")  \([0-9]*\)x.*/\2 \1/p" |
            sort -n | tail -n 1 | cut -d " " -f 2)
    done
    # Let it read the file and draw the table.
    sleep 2
    timeout 20 import -window "$window" "$3" || status=1
    if ! kill -0 $pid 2>/dev/null; then
        echo "the program ended on its own"
        exit 1
    fi
    kill $pid
    wait $pid 2>/dev/null
    exit ${status:-0}
' smoke "$drovik" "$sample" "$screenshot"
status=$?
if [ $status -ne 0 ]; then
    exit $status
fi
if [ ! -s "$screenshot" ]; then
    echo "no screenshot was taken"
    exit 1
fi
echo "screenshot of $sample: $screenshot"
