#!/bin/sh
# Installs the Debian packages that building and testing Ostrel needs; with
# the argument "fuzz", also clang and its libFuzzer runtime, which only the
# fuzz targets need (make fuzz). Safe to run repeatedly: packages already
# present are skipped quickly.
set -eu

PACKAGES="build-essential cmake pkg-config binutils
libopenal-dev libopenal1 libvorbis-dev libogg-dev libmad0-dev libdumb1-dev
libloki-dev libsndfile1 libsndfile1-dev libgtest-dev libgmock-dev
sox vorbis-tools madplay lame flac espeak-ng openmpt123
pulseaudio pulseaudio-utils
sound-theme-freedesktop tecnoballz-data pingus-data"
if [ "${1:-}" = "fuzz" ]; then
    PACKAGES="$PACKAGES clang libclang-rt-dev"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    exit 0
fi

echo "install-deps: installing$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "install-deps: need root (or sudo) to install:$missing" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
