#!/usr/bin/env bash
# How far kemptcpp's output settles: formats every file of the corpus (the
# standard library headers the compiler uses, the folder <vector> is in, and
# the GoogleTest sources), formats each result once more, and prints per mode
# how many files and lines the second run still changes and in how many files
# it moves code. Each file is also checked to mean the same to the compiler
# after each run. Not a timing: the figures are counts.
#
# Usage: bench/idempotence.sh [formatting arguments...]
#   With arguments, that one mode; without, the modes below.
# Environment:
#   BUILD_DIR       build folder to use (default: the "default" preset, build/default)
#   NO_BUILD=1      use the programs already in BUILD_DIR, build nothing
#   KEMPT_STD_DIR   the standard header folder (default: where g++ takes <vector> from)
#   KEMPT_GTEST_DIR the GoogleTest sources (default /usr/src/googletest)
#
# The same check runs in CTest (tests/corpus_check.cmake), where a second run
# must move no code in any mode and must change nothing at all with -ic -kg.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"

BUILD_DIR=${BUILD_DIR:-$repo/build/default}
if [[ "${NO_BUILD:-0}" != 1 ]]; then
    (cd "$repo" && cmake --preset default >/dev/null &&
        cmake --build --preset default -j 6 --target kemptcpp corpus_check >/dev/null)
fi
kemptcpp="$BUILD_DIR/formatter/kemptcpp"
check="$BUILD_DIR/tests/corpus_check"
[[ -x "$kemptcpp" && -x "$check" ]] || {
    echo "error: $kemptcpp or $check missing; build first" >&2
    exit 1
}

std_dir=$(kempt_std_dir)
gtest_dir="${KEMPT_GTEST_DIR:-/usr/src/googletest}"
sources=()
if [[ -d "$gtest_dir" ]]; then
    sources=(--sources "$gtest_dir")
else
    echo "warning: $gtest_dir missing; corpus holds the standard headers only" >&2
fi

if [[ $# -gt 0 ]]; then
    modes=("$*")
else
    modes=("" "-bcl" "-t -i 8" "-bcl -i 2" "-i 2 -cc 40 -nc 4"
        "-ic -kg" "-bcl -i 2 -ic -kg" "-t -i 8 -ic -kg" "-ic -kg -ki" "-bcl -i 2 -ic -kg -ki")
fi

status=0
printf '%-26s %7s %14s %14s %12s %10s\n' mode files "files changed" "lines changed" "code moved" meaning
for mode in "${modes[@]}"; do
    # shellcheck disable=SC2086
    if ! out=$("$check" "${sources[@]}" "$kemptcpp" "$std_dir" $mode); then
        status=1
    fi
    files=$(sed -n 's/^\([0-9]*\) files under .*/\1/p' <<<"$out")
    failed=$(sed -n 's/^meaning changed or run failed: \([0-9]*\) files$/\1/p' <<<"$out")
    changed=$(sed -n 's/^changed again by a second run: \([0-9]*\) of .*/\1/p' <<<"$out")
    lines=$(sed -n 's/^changed again by a second run: .* files, \([0-9]*\) lines$/\1/p' <<<"$out")
    moved=$(sed -n 's/^code moved by a second run: \([0-9]*\) of .*/\1/p' <<<"$out")
    printf '%-26s %7s %14s %14s %12s %10s\n' "${mode:-(defaults)}" "$files" "$changed" "$lines" \
        "$moved" "$([[ "$failed" == 0 ]] && echo kept || echo "$failed lost")"
done
exit $status
