#!/bin/sh
# Formats every C and C++ file of the tree with the root .clang-format.
#   scripts/format.sh          rewrites the files that differ, in place
#   scripts/format.sh --check  changes nothing; lists the files that differ,
#                              shows how, and exits 1 when there are any
# The files are the tracked ones plus new ones not yet added (git ls-files),
# so a new source is covered without being listed anywhere.
set -eu
cd "$(dirname "$0")/.."

mode=apply
case "${1:-}" in
"") ;;
--check) mode=check ;;
*)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac

# The layout is clang-format 14's: other versions break some lines elsewhere.
if [ -z "${CLANG_FORMAT:-}" ]; then
    if command -v clang-format-14 >/dev/null 2>&1; then
        CLANG_FORMAT=clang-format-14
    else
        CLANG_FORMAT=clang-format
    fi
fi
if ! command -v "$CLANG_FORMAT" >/dev/null 2>&1; then
    echo "format: $CLANG_FORMAT not found (scripts/install-deps.sh installs clang-format)" >&2
    exit 1
fi
version=$("$CLANG_FORMAT" --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
if [ "$version" != 14 ]; then
    echo "format: note: $CLANG_FORMAT is version ${version:-unknown}, the layout is clang-format 14's" >&2
fi

list=$(mktemp)
trap 'rm -f "$list"' EXIT
git ls-files --cached --others --exclude-standard -z -- \
    '*.c' '*.h' '*.cpp' '*.hpp' '*.cc' |
    xargs -0 -r sh -c 'for f; do [ -f "$f" ] && printf "%s\n" "$f"; done' sh >"$list"

jobs=$(nproc 2>/dev/null || echo 4)
if [ "$mode" = apply ]; then
    tr '\n' '\0' <"$list" | xargs -0 -r -n 16 -P "$jobs" "$CLANG_FORMAT" -i --style=file
    exit 0
fi

# One line per file that differs, then the differences themselves.
differing=$(tr '\n' '\0' <"$list" | CLANG_FORMAT="$CLANG_FORMAT" xargs -0 -r -n 1 -P "$jobs" sh -c \
    '"$CLANG_FORMAT" --style=file "$1" | cmp -s "$1" - || printf "%s\n" "$1"' sh | sort)
if [ -z "$differing" ]; then
    echo "format: $(wc -l <"$list") files match .clang-format"
    exit 0
fi
printf '%s\n' "$differing" | while IFS= read -r f; do
    "$CLANG_FORMAT" --style=file "$f" | diff -u --label "a/$f" --label "b/$f" "$f" - || true
done
echo "format: these files differ from .clang-format (run 'make format'):" >&2
printf '%s\n' "$differing" | sed 's/^/  /' >&2
exit 1
