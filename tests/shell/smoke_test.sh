#!/bin/sh
# Starts the real program under a virtual X server with a real activity file
# as its argument and photographs its window: on a 1600x1000 screen at scale
# 1, with and without the profile pane, and at scale 2 (QT_SCALE_FACTOR=2)
# with the pane, and at its smallest size, with and without the pane, which
# must fit in 800x500. Each window must fit its screen. With
# DROVIK_DIALOG_SCREENSHOT naming drovik_dialog_screenshot, it also
# photographs the box that refuses a file and the Help window.
# Usage: smoke_test.sh DROVIK SAMPLES_FOLDER OUTPUT_FOLDER [ACTIVITY_FILE]
# Writes OUTPUT_FOLDER/screenshot-window.png, screenshot-scale2.png,
# screenshot-profile.png, screenshot-minimum.png,
# screenshot-minimum-profile.png, screenshot-refusal.png and
# screenshot-help.png.
# Exit 77 (skipped) when xvfb-run, import or the samples are absent.
drovik=$1
samples=$2
output=$3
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
mkdir -p "$output" || exit 1

# One run: SCREEN (WIDTHxHEIGHT), SCALE, whether the profile pane is open,
# the screenshot to take, and whether the window starts at its smallest
# (Qt's own -geometry option, asking for 1x1).
photograph() {
    screen=$1
    scale=$2
    profile=$3
    screenshot=$4
    smallest=${5:-no}
    size_option=
    if [ "$smallest" = smallest ]; then
        size_option="-geometry 1x1"
    fi
    # The program's settings of this run go to a folder of its own.
    config=$(mktemp -d)
    mkdir -p "$config/Halvane"
    printf '[General]\nProfileShown=%s\n' "$profile" >"$config/Halvane/Drovik.conf"
    rm -f "$screenshot"
    # The suite runs on the offscreen platform; this test wants a real X window.
    XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
        xvfb-run -a -s "-screen 0 ${screen}x24" sh -c '
        "$1" $5 "$2" &
        pid=$!
        tries=0
        window=
        # The main window is the widest window of the program titled
        # "... - Drovik": a message box has another title, and Qt keeps a
        # 1x1 window of the program too.
        until [ -n "$window" ]; do
            tries=$((tries + 1))
            if [ $tries -ge 120 ] || ! kill -0 $pid 2>/dev/null; then
                echo "the window did not appear"
                kill $pid 2>/dev/null
                exit 1
            fi
            sleep 0.25
            window=$(xwininfo -root -tree |
                sed -n "s/^ *\(0x[0-9a-f]*\) \"[^\"]* - Drovik\": (\"drovik\" \"Drovik\")  \([0-9]*x[0-9]*\).*/\2 \1/p" |
                sort -n | tail -n 1)
        done
        # Let it read the file and draw the table.
        sleep 2
        size=${window% *}
        id=${window#* }
        width=${size%x*}
        height=${size#*x}
        if [ "$width" -gt "${3%x*}" ] || [ "$height" -gt "${3#*x}" ]; then
            echo "the window ($size) is larger than the screen ($3)"
            status=1
        fi
        timeout 20 import -window "$id" "$4" || status=1
        if ! kill -0 $pid 2>/dev/null; then
            echo "the program ended on its own"
            exit 1
        fi
        kill $pid
        wait $pid 2>/dev/null
        exit ${status:-0}
    ' smoke "$drovik" "$sample" "$screen" "$screenshot" "$size_option"
    status=$?
    rm -rf "$config"
    if [ $status -ne 0 ]; then
        return $status
    fi
    if [ ! -s "$screenshot" ]; then
        echo "no screenshot was taken: $screenshot"
        return 1
    fi
    echo "screenshot of $sample on a $screen screen at scale $scale: $screenshot"
}

photograph 1600x1000 1 false "$output/screenshot-window.png" || exit 1
photograph 1600x1000 2 true "$output/screenshot-scale2.png" || exit 1
photograph 1600x1000 1 true "$output/screenshot-profile.png" || exit 1
# At its smallest, with the profile pane closed and open, on an 800x500 screen.
photograph 800x500 1 false "$output/screenshot-minimum.png" smallest || exit 1
photograph 800x500 1 true "$output/screenshot-minimum-profile.png" smallest || exit 1

# The dialogs, as the program shows them on the same screen.
if [ -z "$DROVIK_DIALOG_SCREENSHOT" ]; then
    echo "the dialogs are not photographed: DROVIK_DIALOG_SCREENSHOT is not set"
    exit 0
fi
suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-suppressions.txt
folder=$(mktemp -d)
# A track whose third point has no time: refused, with the reason in a sentence.
cat >"$folder/ride.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="smoke test" xmlns="http://www.topografix.com/GPX/1/1">
<trk><name>Morning ride</name><trkseg>
<trkpt lat="46.0500" lon="14.5000"><time>2026-05-01T08:00:00Z</time></trkpt>
<trkpt lat="46.0501" lon="14.5001"><time>2026-05-01T08:00:05Z</time></trkpt>
<trkpt lat="46.0502" lon="14.5002"><ele>300</ele></trkpt>
</trkseg></trk>
</gpx>
GPX
status=0
for dialog in refusal help; do
    if [ $dialog = refusal ]; then
        set -- refusal "$folder/ride.gpx"
    else
        set -- help
    fi
    rm -f "$output/screenshot-$dialog.png"
    # It ends by itself, so a build with the sanitizers checks its leaks.
    XDG_CONFIG_HOME=$folder QT_QPA_PLATFORM=xcb \
        LSAN_OPTIONS="suppressions=$suppressions${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
        xvfb-run -a -s "-screen 0 1600x1000x24" \
        timeout 60 "$DROVIK_DIALOG_SCREENSHOT" "$@" "$output/screenshot-$dialog.png" || status=1
    if [ ! -s "$output/screenshot-$dialog.png" ]; then
        echo "no screenshot was taken: $output/screenshot-$dialog.png"
        status=1
    else
        echo "screenshot of the $dialog: $output/screenshot-$dialog.png"
    fi
done
rm -rf "$folder"
exit $status
