#!/bin/sh
# Runs clang-tidy with the root .clang-tidy over the library, the tools, the
# examples and the benchmarks (their headers included), in parallel, and
# exits 1 on any warning.
#   scripts/lint.sh [BUILD_DIR]   default build/; it must hold the
#                                 compile_commands.json of a configure
#                                 (`make lint` configures it first)
# The sources are the tracked ones plus new ones not yet added (git ls-files),
# so a new source is covered without being listed anywhere.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
database="$build/compile_commands.json"

if [ -z "${CLANG_TIDY:-}" ]; then
    if command -v clang-tidy-14 >/dev/null 2>&1; then
        CLANG_TIDY=clang-tidy-14
    else
        CLANG_TIDY=clang-tidy
    fi
fi
if ! command -v "$CLANG_TIDY" >/dev/null 2>&1; then
    echo "lint: $CLANG_TIDY not found (scripts/install-deps.sh installs clang-tidy)" >&2
    exit 1
fi
if [ ! -f "$database" ]; then
    echo "lint: no $database; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON (make lint does)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the build compiles, as CMake wrote it (one "file" entry per line).
sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" | sort -u >"$work/compiled"
git ls-files --cached --others --exclude-standard -- \
    'src/*.c' 'src/*.cpp' 'tools/*.c' 'tools/*.cpp' \
    'examples/*.c' 'examples/*.cpp' 'bench/*.c' 'bench/*.cpp' |
    while IFS= read -r f; do
        [ -f "$f" ] || continue
        if grep -qxF "$root/$f" "$work/compiled"; then
            printf '%s\n' "$root/$f"
        else
            echo "lint: note: $f is not in $database (not built in this configuration), skipped" >&2
        fi
    done >"$work/sources"
count=$(wc -l <"$work/sources")
if [ "$count" -eq 0 ]; then
    echo "lint: nothing to check" >&2
    exit 1
fi

# Warnings in our own headers count, wherever they are included from; those
# in system and third-party headers do not.
escaped=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')
filter="^$escaped/(include|src|tools|examples|bench)/"

jobs=$(nproc 2>/dev/null || echo 4)
start=$(date +%s)
status=0
# Each file's report is written whole once clang-tidy ends, so the reports of
# parallel runs do not interleave.
tr '\n' '\0' <"$work/sources" |
    CLANG_TIDY="$CLANG_TIDY" BUILD="$build" FILTER="$filter" xargs -0 -r -n 1 -P "$jobs" sh -c '
        out=$("$CLANG_TIDY" --quiet -p "$BUILD" --header-filter="$FILTER" \
            --extra-arg=-Wno-unknown-warning-option "$1" 2>&1)
        rc=$?
        out=$(printf "%s\n" "$out" | grep -v "^[0-9]* warnings\{0,1\} \(and [0-9]* errors\{0,1\} \)\{0,1\}generated\.$")
        [ -n "$out" ] && printf "%s\n" "$out"
        exit $rc' sh >"$work/report" || status=1
elapsed=$(($(date +%s) - start))

cat "$work/report"
# A header's finding is reported once per file that includes it: count it once.
findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$work/report" | sort -u | wc -l)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "lint: $findings findings in $count files (${elapsed} s); see .clang-tidy" >&2
    exit 1
fi
echo "lint: $count files clean (${elapsed} s)"
