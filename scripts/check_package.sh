#!/usr/bin/env bash
# The Debian package, checked as a user would get it, in one command (as root):
#   scripts/check_package.sh [DEB [PYTHON_DEB]]
# Builds the release programs and the packages with `cpack -G DEB` (or takes
# DEB and PYTHON_DEB, the python3-drovik package), checks them with lintian
# (no error or warning), validates its desktop entry and AppStream metainfo,
# then makes a
# fresh Debian 12 root with debootstrap, installs the package there with
# `apt-get install ./drovik_*.deb` (its dependencies from the mirror), and
# checks that `drovik-report --help` runs, `man drovik-report` shows the
# page and the window's libraries are all found; then installs
# python3-drovik there too and reads a file with Debian's python3. The root is made anew on
# every run and removed after; the whole check is cut off after
# DROVIK_PACKAGE_TIMEOUT seconds (default 1200). Environment:
# DROVIK_PACKAGE_DIR for the build and the root (default build-package in
# the project), DROVIK_DEBIAN_MIRROR (default http://deb.debian.org/debian).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${DROVIK_PACKAGE_DIR:-$root/build-package}
mirror=${DROVIK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
limit=${DROVIK_PACKAGE_TIMEOUT:-1200}

if [ "$(id -u)" -ne 0 ]; then
    echo "check_package.sh: debootstrap and chroot need root" >&2
    exit 2
fi

fail() {
    echo "check_package.sh: $*" >&2
    exit 1
}

"$root/scripts/dev.sh" install debootstrap desktop-file-utils appstream lintian

mkdir -p "$work"
python_deb=""
if [ $# -gt 0 ]; then
    deb=$(realpath "$1")
    [ $# -gt 1 ] && python_deb=$(realpath "$2")
else
    cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DDROVIK_BUILD_TESTS=OFF >/dev/null
    cmake --build "$work/build" >/dev/null
    rm -f "$work"/build/drovik_*.deb "$work"/build/python3-drovik_*.deb
    (cd "$work/build" && cpack -G DEB >/dev/null)
    deb=$(ls "$work"/build/drovik_*_amd64.deb)
    python_deb=$(ls "$work"/build/python3-drovik_*_amd64.deb)
fi
echo "Package: $deb"
[ -n "$python_deb" ] && echo "Package: $python_deb"

# What the package holds, and its desktop entry and metainfo as installed.
contents=$(mktemp -d "$work/contents.XXXXXX")
target=""
cleanup() {
    if [ -n "$target" ]; then
        umount "$target/proc" 2>/dev/null || true
        rm -rf --one-file-system "$target"
    fi
    rm -rf "$contents"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$contents"
for file in usr/bin/drovik usr/bin/drovik-report usr/share/applications/drovik.desktop \
    usr/share/mime/packages/drovik.xml usr/share/metainfo/com.halvane.drovik.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/drovik.svg usr/share/icons/hicolor/48x48/apps/drovik.png \
    usr/share/man/man1/drovik.1.gz usr/share/man/man1/drovik-report.1.gz \
    usr/share/doc/drovik/copyright usr/share/doc/drovik/changelog.gz; do
    [ -e "$contents/$file" ] || fail "the package lacks /$file"
done
# Lintian as Debian judges a package: any error or warning fails the check
# (its informational notes, hardening and unneeded sections among them, are
# printed too).
if ! report=$(lintian --info --fail-on error,warning "$deb" 2>&1); then
    echo "$report" >&2
    fail "lintian finds errors or warnings in the package"
fi
[ -z "$report" ] || echo "$report"
if [ -n "$python_deb" ]; then
    if ! report=$(lintian --info --fail-on error,warning "$python_deb" 2>&1); then
        echo "$report" >&2
        fail "lintian finds errors or warnings in the python3-drovik package"
    fi
    [ -z "$report" ] || echo "$report"
fi
desktop-file-validate "$contents/usr/share/applications/drovik.desktop" || fail "desktop entry not valid"
appstreamcli validate --no-net "$contents/usr/share/metainfo/com.halvane.drovik.metainfo.xml" ||
    fail "metainfo not valid"

# A fresh Debian 12 root, the package installed in it by apt.
target=$(mktemp -d "$work/root.XXXXXX")
start=$(date +%s)
timeout "$limit" debootstrap --variant=minbase bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    fail "debootstrap failed or took over $limit s (see $work/debootstrap.log)"
cp /etc/resolv.conf "$target/etc/resolv.conf"
mount -t proc proc "$target/proc"
cp "$deb" "$target/tmp/"
in_root() { chroot "$target" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }
left=$((limit - ($(date +%s) - start)))
[ "$left" -gt 0 ] || fail "no time left after debootstrap"
timeout "$left" chroot "$target" sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends man-db ./tmp/$(basename "$deb")" \
    >"$work/apt.log" 2>&1 || fail "apt-get could not install the package (see $work/apt.log)"

# grep reads to the end (no -q): one that stopped at its match would leave
# the writer to die of a broken pipe, which pipefail counts as a failure.
in_root drovik-report --help | grep '^Usage: drovik-report' >/dev/null || fail "drovik-report --help did not run"
page=$(in_root man -P cat drovik-report 2>&1) || fail "man drovik-report failed: $page"
# Squeezed: man justifies the lines to the width of the terminal.
tr -s ' ' <<<"$page" | grep 'drovik-report - timing table of a GPS activity file' >/dev/null ||
    fail "man drovik-report shows another page: $page"
in_root man -P cat drovik | tr -s ' ' | grep 'drovik - break down the timing' >/dev/null || fail "man drovik shows no page"
missing=$(in_root ldd /usr/bin/drovik | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries of the window not found: $missing"
in_root sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so' >/dev/null ||
    fail "Qt's xcb platform plugin is not installed"
# The Python module, installed by apt with numpy and pandas, reads a file:
# a real device's where the samples are at hand, else a small track.
if [ -n "$python_deb" ]; then
    dpkg-deb -c "$python_deb" | grep ' ./usr/lib/python3/dist-packages/drovik/_core\.' >/dev/null ||
        fail "python3-drovik lacks the module in Debian's Python path"
    cp "$python_deb" "$target/tmp/"
    left=$((limit - ($(date +%s) - start)))
    timeout "$left" chroot "$target" sh -c "DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends ./tmp/$(basename "$python_deb")" \
        >"$work/apt-python.log" 2>&1 || fail "apt-get could not install python3-drovik (see $work/apt-python.log)"
    sample=$root/../shared/samples/fit/fitparse_tests_files_garmin-edge-500-activity.fit
    if [ -f "$sample" ]; then
        cp "$sample" "$target/tmp/ride.fit"
        ride=/tmp/ride.fit
    else
        {
            echo '<?xml version="1.0"?><gpx version="1.1" creator="check"><trk><trkseg>'
            for i in 0 1 2 3 4 5; do
                echo "<trkpt lat=\"46.00$i\" lon=\"14.5\"><ele>300</ele><time>2024-03-10T08:0$i:00Z</time></trkpt>"
            done
            echo '</trkseg></trk></gpx>'
        } >"$target/tmp/ride.gpx"
        ride=/tmp/ride.gpx
    fi
    read=$(in_root python3 -c 'import sys, drovik
activity = drovik.read(sys.argv[1]).activities[0]
table, points = activity.table(), activity.points()
assert table["distance_m"].iloc[0] > 0 and len(points) == table["points"].iloc[0]
print(f"{len(points)} points, {table.distance_m.iloc[0]:.0f} m")' "$ride" 2>&1) ||
        fail "python3 -c 'import drovik; ...' failed: $read"
    echo "python3-drovik read $ride: $read"
fi
echo "Package check passed in $(($(date +%s) - start)) s: installed in a fresh Debian 12 root," \
    "drovik-report --help runs, man drovik-report shows the page${python_deb:+, drovik imports and reads}."
