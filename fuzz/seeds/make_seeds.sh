#!/bin/sh
# Makes the seed corpora of the fuzz targets, one folder each under OUT:
# WAVE files and small modules from ostrel_fuzz_seeds (the tests' WAV
# writer), Ogg Vorbis from oggenc, MP3 from lame and the containers
# libsndfile reads from sox, all made from the same short tones the tests
# use, plus the real modules of Debian's game packages (tecnoballz-data,
# pingus-data) that are small enough to fuzz. A tool that is missing only
# leaves its seeds out.
#
# Usage: make_seeds.sh SEED_WRITER OUT
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 SEED_WRITER OUT" >&2
    exit 2
fi
writer=$1
out=$2
# Real modules above this are left out: libFuzzer cuts inputs to the
# targets' -max_len, and a module cut inside its samples is mostly refused.
module_limit=65536

have() { command -v "$1" >/dev/null 2>&1; }

rm -rf "$out"
work="$out/.work"
mkdir -p "$work"
"$writer" "$work"
src="$work/source"
for target in wav ogg mp3 sndfile it xm s3m mod file_to_buffers; do
    mkdir -p "$out/$target"
done

cp "$work"/wav/*.wav "$out/wav/"
for format in it xm s3m mod; do
    cp "$work/$format"/* "$out/$format/"
done

# Encodings the WAVE decoder reads itself or hands to libsndfile.
if have sox; then
    for encoding in u-law a-law ima-adpcm ms-adpcm gsm-full-rate; do
        sox -q "$src/mono-8k.wav" -e "$encoding" "$out/wav/sox-$encoding.wav" 2>/dev/null || true
    done
    sox -q "$src/mono-8k.wav" -c 2 -b 24 "$out/wav/sox-pcm24-stereo.wav" 2>/dev/null || true
fi

if have oggenc; then
    oggenc -Q -q 0 -o "$out/ogg/mono-8k.ogg" "$src/mono-8k.wav"
    oggenc -Q -q 0 -o "$out/ogg/stereo-22k.ogg" "$src/stereo-22k.wav"
    oggenc -Q -q -1 -o "$out/ogg/stereo-44k.ogg" "$src/stereo-44k.wav"
    oggenc -Q -q 0 -o "$out/ogg/surround-8k.ogg" "$src/surround-8k.wav"
    # Chained streams: vorbisfile walks every link at the open, and a link
    # of another layout follows the first.
    cat "$out/ogg/mono-8k.ogg" "$out/ogg/mono-8k.ogg" >"$out/ogg/chained-same.ogg"
    cat "$out/ogg/mono-8k.ogg" "$out/ogg/stereo-22k.ogg" >"$out/ogg/chained-mono-stereo.ogg"
fi

if have lame; then
    lame --quiet -b 8 "$src/mono-8k.wav" "$out/mp3/mpeg25-cbr-mono.mp3"
    lame --quiet -V 9 "$src/stereo-22k.wav" "$out/mp3/mpeg2-vbr-xing.mp3"
    lame --quiet -b 32 "$src/stereo-44k.wav" "$out/mp3/mpeg1-cbr-info.mp3"
    lame --quiet -b 32 -t "$src/stereo-44k.wav" "$out/mp3/mpeg1-no-tag-frame.mp3"
    lame --quiet -b 16 --add-id3v2 --tt "seed" "$src/mono-8k.wav" "$out/mp3/id3v2.mp3"
    lame --quiet -b 16 --id3v1-only --tt "seed" "$src/mono-8k.wav" "$out/mp3/id3v1.mp3"
    lame --quiet -b 24 -m j "$src/stereo-22k.wav" "$out/mp3/joint-stereo.mp3"
fi

# libsndfile finds the container from the contents.
if have sox; then
    for type in flac aiff aifc au voc 8svx w64 caf sf; do
        sox -q "$src/mono-8k.wav" -t "$type" "$out/sndfile/mono.$type" 2>/dev/null || rm -f "$out/sndfile/mono.$type"
    done
    sox -q "$src/mono-8k.wav" -e floating-point -b 32 "$out/sndfile/float32.wav" 2>/dev/null || true
    sox -q "$src/mono-8k.wav" -e floating-point -b 64 -t w64 "$out/sndfile/float64.w64" 2>/dev/null || true
    sox -q "$src/mono-8k.wav" -e ima-adpcm "$out/sndfile/ima-adpcm.wav" 2>/dev/null || true
    sox -q "$src/stereo-22k.wav" -t flac -b 24 "$out/sndfile/stereo24.flac" 2>/dev/null || true
fi
if [ -f "$out/ogg/mono-8k.ogg" ]; then cp "$out/ogg/mono-8k.ogg" "$out/sndfile/vorbis.oga"; fi
# Containers sox writes only on request: big-endian RIFX, and AIFF-C with a
# compression type.
if have sox; then
    sox -q "$src/mono-8k.wav" -B "$out/sndfile/rifx.wav" 2>/dev/null || rm -f "$out/sndfile/rifx.wav"
    sox -q "$src/mono-8k.wav" -e u-law -t aifc "$out/sndfile/u-law.aifc" 2>/dev/null || rm -f "$out/sndfile/u-law.aifc"
fi

# Real sounds: the desktop's event sounds (sound-theme-freedesktop), small
# enough to fuzz whole, as Ogg, and turned into the WAVE, FLAC and MP3 files
# a player would hand over.
for file in /usr/share/sounds/freedesktop/stereo/bell.oga \
    /usr/share/sounds/freedesktop/stereo/dialog-information.oga \
    /usr/share/sounds/freedesktop/stereo/phone-outgoing-calling.oga; do
    [ -f "$file" ] || continue
    name=$(basename "$file" .oga)
    cp "$file" "$out/ogg/real-$name.ogg"
    cp "$file" "$out/sndfile/real-$name.oga"
    if have sox; then
        # A tenth of a second at 8 kHz keeps the WAVE seeds a few KB.
        sox -q "$file" -r 8000 -c 1 "$out/wav/real-$name.wav" trim 0 0.1 2>/dev/null || true
        sox -q "$file" -r 8000 -c 1 "$out/sndfile/real-$name.flac" trim 0 0.2 2>/dev/null || true
        if have lame && [ -f "$out/wav/real-$name.wav" ]; then
            lame --quiet -b 16 "$out/wav/real-$name.wav" "$out/mp3/real-$name.mp3" || true
        fi
    fi
done

# Real modules, by what they are rather than what they are called (one of
# tecnoballz's .mod files is an XM).
for file in /usr/share/games/tecnoballz/musics/* /usr/share/games/pingus/data/music/*; do
    [ -f "$file" ] || continue
    [ "$(wc -c <"$file")" -le "$module_limit" ] || continue
    name=$(basename "$file")
    if [ "$(head -c 4 "$file")" = "IMPM" ]; then
        cp "$file" "$out/it/real-$name"
    elif [ "$(head -c 17 "$file")" = "Extended Module: " ]; then
        cp "$file" "$out/xm/real-$name"
    elif [ "$(dd if="$file" bs=1 skip=44 count=4 2>/dev/null)" = "SCRM" ]; then
        cp "$file" "$out/s3m/real-$name"
    else
        cp "$file" "$out/mod/real-$name"
    fi
done

# The engine's target reads its first byte as the extension (see the list in
# file_to_buffers_fuzzer.cpp): every other seed goes there with its own.
prefixed() {  # INDEX FOLDER
    index=$1
    for seed in "$out/$2"/*; do
        [ -f "$seed" ] || continue
        { printf "\\$(printf '%03o' "$index")"; cat "$seed"; } >"$out/file_to_buffers/$index-$(basename "$seed")"
    done
}
prefixed 0 wav
prefixed 1 ogg
prefixed 2 mp3
prefixed 3 it
prefixed 4 xm
prefixed 5 s3m
prefixed 6 mod
prefixed 11 sndfile

rm -rf "$work"
for target in wav ogg mp3 sndfile it xm s3m mod file_to_buffers; do
    printf '%s: %s seeds\n' "$target" "$(ls "$out/$target" | wc -l)"
done
