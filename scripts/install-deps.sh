#!/bin/sh
# Installs the Debian packages that building and testing Ostrel needs.
# Safe to run repeatedly: packages already present are skipped quickly.
#
#   scripts/install-deps.sh          what `make test` needs
#   scripts/install-deps.sh bench    that, then what `make bench` adds: the
#                                    peer libraries it measures beside ours and
#                                    gnuplot for its plot. These are optional:
#                                    where they cannot be installed it says so
#                                    and succeeds, and the benchmark runs
#                                    without them.
#   scripts/install-deps.sh fuzz     that, then clang and its libFuzzer
#                                    runtime, which only the fuzz targets
#                                    need (make fuzz).
#   scripts/install-deps.sh docs     that, then doxygen, which builds the
#                                    API reference (make docs).
set -eu

PACKAGES="build-essential cmake pkg-config binutils
libopenal-dev libopenal1 libvorbis-dev libogg-dev libmad0-dev libopenmpt-dev
libloki-dev libsndfile1 libsndfile1-dev libgtest-dev libgmock-dev
sox vorbis-tools madplay lame flac espeak-ng openmpt123
clang-format clang-tidy
pulseaudio pulseaudio-utils
sound-theme-freedesktop tecnoballz-data pingus-data"
if [ "${1:-}" = "fuzz" ]; then
    PACKAGES="$PACKAGES clang libclang-rt-dev"
fi
if [ "${1:-}" = "docs" ]; then
    PACKAGES="$PACKAGES doxygen"
fi

BENCH_PACKAGES="libalure-dev libsfml-dev gnuplot-nox"

missing_of() {
    found=""
    for p in $1; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            found="$found $p"
        fi
    done
    echo "$found"
}

privilege() {
    if [ "$(id -u)" -eq 0 ]; then
        SUDO=""
    elif command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        return 1
    fi
}

missing=$(missing_of "$PACKAGES")
export DEBIAN_FRONTEND=noninteractive
updated=""

if [ -n "$missing" ]; then
    echo "install-deps: installing$missing"
    if ! privilege; then
        echo "install-deps: need root (or sudo) to install:$missing" >&2
        exit 1
    fi
    $SUDO apt-get update -qq
    updated=yes
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

if [ "${1:-}" = "bench" ]; then
    extra=$(missing_of "$BENCH_PACKAGES")
    if [ -n "$extra" ]; then
        echo "install-deps: installing for the benchmarks$extra"
        if ! privilege; then
            echo "install-deps: no root (or sudo): the benchmarks run without$extra" >&2
            exit 0
        fi
        [ -n "$updated" ] || $SUDO apt-get update -qq || true
        # One at a time, so that one that cannot be had leaves the others in.
        for p in $extra; do
            # shellcheck disable=SC2086
            $SUDO apt-get install -y -qq --no-install-recommends "$p" ||
                echo "install-deps: $p cannot be installed; the benchmarks run without it" >&2
        done
    fi
fi
