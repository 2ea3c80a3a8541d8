#!/usr/bin/env bash
# Drovik's set-up for a fresh Debian 12 machine, in one command:
#   scripts/dev.sh run [FILE]   install what is missing, build, start the window
#   scripts/dev.sh test         install what is missing, build, run every test
#   scripts/dev.sh build        install what is missing and build only
#   scripts/dev.sh install [PACKAGE...]
#                               install what is missing, with further packages
# Environment: DROVIK_BUILD_DIR (default build), DROVIK_WERROR=ON to fail on
# warnings, DROVIK_CMAKE_ARGS for further configure options.
set -euo pipefail

command=${1:-run}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${DROVIK_BUILD_DIR:-$root/build}

# Everything the build, the window, the tests, the benchmarks and the fuzzers
# need, from Debian's own packages. g++ brings the runtimes of the address,
# undefined-behaviour and thread sanitizers (libasan8, libubsan1, libtsan2).
packages=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-charts-dev libqt6opengl6-dev libgl-dev
    xvfb xauth x11-utils imagemagick
    clang libclang-rt-14-dev
    desktop-file-utils appstream lintian
    python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pandas python3-pytest
    python3-dask python3-distributed
)

install_missing() {
    local missing=() package
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
}

configure_and_build() {
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDROVIK_WERROR="${DROVIK_WERROR:-OFF}" \
        ${DROVIK_CMAKE_ARGS:-}
    cmake --build "$build" --parallel
}

case "$command" in
    run)
        install_missing
        configure_and_build
        if [ -x "$build/src/shell/drovik" ]; then
            exec "$build/src/shell/drovik" "$@"
        fi
        exec "$build/src/report/drovik-report" "$@"
        ;;
    test)
        install_missing
        configure_and_build
        # Window tests run on Qt's offscreen platform: no display is needed.
        QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure \
            --parallel "$(nproc)" --timeout 600
        ;;
    build)
        install_missing
        configure_and_build
        ;;
    install)
        packages+=("$@")
        install_missing
        ;;
    *)
        echo "usage: scripts/dev.sh run [FILE] | test | build | install [PACKAGE...]" >&2
        exit 2
        ;;
esac
