#!/bin/sh
# Runs the fuzz targets built in BUILD (make fuzz builds them), each for its
# share of FUZZ_SECONDS (see settings below), up to FUZZ_JOBS of them at a
# time, and keeps what they find.
#
#   fuzz/corpus/<target>/     the minimised corpus kept in the repository: where
#                             the last long runs ended, so a short run starts there
#   BUILD/seeds/<target>/     seed corpora, remade from the fixtures' tools each run
#   BUILD/corpus/<target>/    what the fuzzer has learnt, kept from run to run
#   BUILD/findings/<target>/  crash-, leak-, oom- and timeout- inputs
#   BUILD/logs/<target>.log   libFuzzer's output
#
# Each target runs in libFuzzer's fork mode with crashes, leaks, timeouts
# and out-of-memory ignored, so that one finding does not end the run: every
# one is kept as a file and the run goes on. A target with findings fails the
# run unless it is named in FUZZ_TOLERATE (findings already reported whose
# fix is pending: they are still listed, they only do not fail).
#
# Usage: run_fuzzers.sh BUILD [TARGET...]      (default: every target)
# Environment: FUZZ_SECONDS (180), FUZZ_JOBS (processors), FUZZ_TOLERATE ("")
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD [TARGET...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-180}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
tolerate=${FUZZ_TOLERATE:-}
all="wav ogg mp3 sndfile it xm s3m mod file_to_buffers"
targets=${*:-$all}

for target in $targets; do
    if [ ! -x "$build/fuzz/fuzz_$target" ]; then
        echo "run_fuzzers: $build/fuzz/fuzz_$target is not built (make fuzz builds it)" >&2
        exit 2
    fi
done

"$here/seeds/make_seeds.sh" "$build/fuzz/ostrel_fuzz_seeds" "$build/seeds" >/dev/null
mkdir -p "$build/logs" "$build/work"
# The targets run in a folder of their own, so that nothing a library might
# write into the working directory lands in the tree.
cd "$build/work"
# Where the targets write their inputs: in memory where the system has it.
# A target that crashes leaves its folder behind, so the whole lot goes at
# the end.
inputs_base=/dev/shm
[ -w "$inputs_base" ] || inputs_base=${TMPDIR:-/tmp}
OSTREL_FUZZ_INPUTS=$(mktemp -d "$inputs_base/ostrel-fuzz-run-XXXXXX")
export OSTREL_FUZZ_INPUTS
trap 'rm -rf "$OSTREL_FUZZ_INPUTS"' EXIT
trap 'exit 130' INT TERM
cat "$here"/dictionaries/*.dict >"$build/logs/all.dict"

# Per target: the dictionary, the largest input, the seconds one input may
# take, and its share of FUZZ_SECONDS in percent. Modules take longest:
# every load runs the song through once. The WAVE and libsndfile targets
# reach the most parsers (every container libsndfile reads), so they get
# the largest share; the total stays nine times FUZZ_SECONDS.
settings() {
    case $1 in
    wav) echo "wav.dict 8192 10 167" ;;
    ogg) echo "ogg.dict 16384 10 50" ;;
    mp3) echo "mp3.dict 8192 10 50" ;;
    sndfile) echo "sndfile.dict 8192 10 167" ;;
    it | xm | s3m | mod) echo "$1.dict 65536 25 100" ;;
    file_to_buffers) echo "all.dict 65536 25 66" ;;
    esac
}

run_one() {
    target=$1
    set -- $(settings "$target")
    dict=$here/dictionaries/$1
    [ -f "$dict" ] || dict=$build/logs/$1
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    time=$((seconds * $4 / 100))
    [ "$time" -gt 0 ] || time=1
    # The kept corpus is read, never written: new inputs go to the build's.
    kept=$here/corpus/$target
    [ -d "$kept" ] || kept=
    # The malloc limit is the bound a decoder must keep to for an input of a
    # few kilobytes; the RSS limit leaves room for ASan's quarantine.
    "$build/fuzz/fuzz_$target" "$corpus" ${kept:+"$kept"} "$build/seeds/$target" \
        -dict="$dict" -max_len="$2" -timeout="$3" -malloc_limit_mb=64 -rss_limit_mb=3072 \
        -max_total_time="$time" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -artifact_prefix="$findings/" -print_final_stats=1 \
        >"$build/logs/$target.log" 2>&1 || true
}

stamp=$build/logs/.started
touch "$stamp"
echo "run_fuzzers: $targets, shares of ${seconds}s each, $jobs at a time"
running=0
for target in $targets; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

# One line per target from the last status line of its log.
status=0
printf '%-16s %12s %9s %7s %7s %7s  %s\n' target executions exec/s cov ft corpus findings
for target in $targets; do
    line=$(grep -E '^#[0-9]+: cov: ' "$build/logs/$target.log" | tail -n 1 || true)
    execs=$(echo "$line" | sed -n 's/^#\([0-9]*\):.*/\1/p')
    cov=$(echo "$line" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$line" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    corp=$(echo "$line" | sed -n 's/.* corp: \([0-9]*\).*/\1/p')
    # Fork mode's own exec/s figure stays 0; the rate is worked out here.
    time=$(echo "$line" | sed -n 's/.* time: \([0-9]*\)s.*/\1/p')
    rate=""
    if [ -n "$execs" ] && [ -n "$time" ] && [ "$time" -gt 0 ]; then rate=$((execs / time)); fi
    new=$(find "$build/findings/$target" -type f -newer "$stamp" | wc -l)
    note=""
    if [ "$new" -gt 0 ]; then
        case " $tolerate " in
        *" $target "*) note="(pending fix, tolerated)" ;;
        *) note="(fails the run)"; status=1 ;;
        esac
    fi
    printf '%-16s %12s %9s %7s %7s %7s  %s %s\n' "$target" "${execs:-?}" "${rate:-?}" "${cov:-?}" \
        "${ft:-?}" "${corp:-?}" "$new" "$note"
done
if [ "$status" -ne 0 ]; then
    echo "run_fuzzers: findings in $build/findings (reproduce: BUILD/fuzz/fuzz_TARGET FILE)" >&2
fi
exit "$status"
