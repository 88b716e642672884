#!/bin/sh
# Runs every finding of the named targets (default: all) again and groups
# them by what went wrong: the first report line (ours, a sanitizer's or
# libFuzzer's) and the first frames of the stack that are neither libFuzzer
# nor a sanitizer nor the C library. One line per group, with a count and the
# smallest input of the group, which is the one to minimise and keep.
#
# Usage: triage_findings.sh BUILD [TARGET...]
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD [TARGET...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
targets=${*:-$(ls "$build/findings" 2>/dev/null)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
# As in run_fuzzers.sh: inputs, and anything a library writes, stay in the scratch folder.
export OSTREL_FUZZ_INPUTS="$scratch"
cd "$scratch"

for target in $targets; do
    folder=$build/findings/$target
    [ -d "$folder" ] || continue
    : >"$scratch/groups"
    for finding in "$folder"/*; do
        [ -f "$finding" ] || continue
        timeout=25
        # A timeout input is stopped early: where it is then is what tells
        # one endless loop from another.
        case $(basename "$finding") in timeout-*) timeout=10 ;; esac
        # An input that no longer fails (it was fixed) reports nothing.
        "$build/fuzz/fuzz_$target" -timeout="$timeout" -malloc_limit_mb=64 -rss_limit_mb=3072 \
            "$finding" >"$scratch/log" 2>&1 || true
        what=$(grep -m 1 -E 'ostrel fuzz: |SUMMARY: |ERROR: libFuzzer: |==ERROR: ' "$scratch/log" |
            sed -e 's/^==[0-9]*== *//' -e 's/ (pc 0x[0-9a-f]*[^)]*)//' -e 's/0x[0-9a-f]*/ADDR/g' -e 's/[0-9][0-9][0-9]*/N/g' || true)
        [ -n "$what" ] || what="no longer fails"
        frames=$(grep -E '^ *#[0-9]+ 0x' "$scratch/log" |
            grep -v -E 'libFuzzer|fuzzer::|__sanitizer|__asan|__ubsan|__interceptor|libc\.so|compiler-rt|Broken\(|pthread_kill|raise|abort' |
            sed -n 's/.* in \([^ (]*\).*/\1/p' | head -n 3 | tr '\n' ' ')
        size=$(wc -c <"$finding")
        printf '%s\t%s\t%s\t%s\n' "$what" "$frames" "$size" "$finding" >>"$scratch/groups"
    done
    [ -s "$scratch/groups" ] || continue
    echo "== $target"
    sort -t "$(printf '\t')" -k1,2 -k3,3n "$scratch/groups" |
        awk -F '\t' '{ key = $1 "\t" $2; if (!(key in n)) { order[++k] = key; smallest[key] = $4 " (" $3 " bytes)" } n[key]++ }
             END { for (i = 1; i <= k; i++) { split(order[i], p, "\t");
                   printf "%4d x %s\n       at %s\n       e.g. %s\n", n[order[i]], p[1], p[2], smallest[order[i]] } }'
done
