#!/bin/sh
# The demo that `make demo` runs after the build: the capability report, then
# a short scene, a plucked arpeggio circling the listener with reverb on.
# Where no sound output opens (servers, CI, containers) the scene is
# rendered into demo.wav instead.
set -eu

BUILD_DIR=${1:-build}
TOOLS="$BUILD_DIR/tools"
for tool in ostrel-info ostrel-play; do
    if [ ! -x "$TOOLS/$tool" ]; then
        echo "demo: $TOOLS/$tool is missing; build first (make demo does)" >&2
        exit 1
    fi
done

"$TOOLS/ostrel-info"
echo

# The sound: one bar of plucked notes, C major, looped to eight seconds. A
# plucked note's quick decay leaves room to hear the reverb after it.
SCENE=$(mktemp "${TMPDIR:-/tmp}/ostrel-demo-XXXXXX")
trap 'rm -f "$SCENE" "$SCENE.bar.wav" "$SCENE.wav" "$SCENE.err"' EXIT
sox -q -n -r 44100 -c 1 -b 16 "$SCENE.bar.wav" \
    synth 0.25 pluck C4 : synth 0.25 pluck E4 : synth 0.25 pluck G4 : synth 0.25 pluck C5 : \
    synth 0.25 pluck G4 : synth 0.25 pluck E4 : synth 0.25 pluck C4 : synth 0.25 pluck G3
sox -q "$SCENE.bar.wav" "$SCENE.wav" gain -4 repeat 3

echo "The scene: a plucked arpeggio circles round you, one lap every 4 s, passing close"
echo "behind you and far in front (so its pitch bends with Doppler), through OpenAL's"
echo "EFX reverb. Ctrl-C stops it."
set +e
"$TOOLS/ostrel-play" --orbit 3 --effect reverb "$SCENE.wav" 2>"$SCENE.err"
status=$?
set -e
if [ "$status" -eq 3 ]; then
    echo "No sound output here: rendering the scene into demo.wav with OpenAL Soft's wave backend instead."
    "$TOOLS/ostrel-play" --orbit 3 --effect reverb --render demo.wav "$SCENE.wav"
    echo "Listen to it with: aplay demo.wav  (or play demo.wav, or open it in any audio player; headphones show the circle best)"
elif [ "$status" -ne 0 ]; then
    cat "$SCENE.err" >&2
    exit "$status"
fi
