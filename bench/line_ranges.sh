#!/usr/bin/env bash
# -ln N:M measured: for random single ranges, the lines changed outside the
# range (must be 0) and the lines inside it that differ from the whole-file
# result, by kind.
#
# Usage: bench/line_ranges.sh
# Environment:
#   BUILD_DIR   build folder with formatter/kemptcpp and tests/corpus_check
#               (default: build/default)
#   NO_BUILD=1  use the programs already in BUILD_DIR, build nothing
#   SCRATCH     folder for the copy of the library headers (default /tmp/kempt-ranges-bench)
#   RANGES      single ranges drawn per corpus (default 1000)
#   SEED        seed of the draw (default 1)
#
# The corpora: the GoogleTest sources of this machine (/usr/src/googletest,
# its .h/.cc/.cpp files) with -st google, and a copy of the C++ standard
# library headers (/usr/include/c++/<n>, every file) with the defaults; also
# that copy with -st google, whose layout differs most from the headers'.
# The draw (tests/corpus_check.cpp, --sample): a file at random, then a first
# line anywhere in it and a length of up to 4, 30 or 300 lines (one of the
# three at random), cut at the file's end.
#
# Method, for a range N:M of a file of L lines, from four runs of kemptcpp
# with the same settings: the whole file (W), -ln N:M (R), -ln 1:N-1 (P) and
# -ln M+1:L (Q).
# - Outside: the first N-1 lines of R must be input lines 1..N-1 as read, and
#   its last L-M lines input lines M+1..L; every line that is not counts.
# - Inside: the lines of R between those two parts are what the range
#   became. The whole-file lines of the range are W without the lines that
#   the input lines before the range make and without those that the lines
#   after it make: P writes lines N..L as read after what 1..N-1 became, so
#   P has (its length - (L-N+1)) lines from 1..N-1, and Q has (its length -
#   M) lines from M+1..L. Both blocks are compared line by line; the lines
#   that differ are those a longest common subsequence of the two leaves
#   (the larger side).
# - Kind of a difference, the first that fits: a block comment begun above the
#   range (its lines in the range are placed from the line before each, and
#   after the comment the range agrees with W); empty lines that W puts next
#   to the line beside the range, written inside it since no line may be
#   added outside; a move across the top edge (W's lines from 1..N-1 are not
#   P's: a brace joined onto line N-1, a comment moved); a continuation of a
#   statement begun above the range (the code line before it ends in none of
#   ; { } and a colon other than "::"), which -kc places from that line as read; a move across the
#   bottom edge (W's lines from M+1..L are not Q's); no move across an edge.
# The results are in doc/performance.md.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
BUILD_DIR=${BUILD_DIR:-$repo/build/default}
SCRATCH=${SCRATCH:-/tmp/kempt-ranges-bench}
RANGES=${RANGES:-1000}
SEED=${SEED:-1}
# shellcheck source=bench/tools.sh
source "$here/tools.sh"
kempt_check_scratch "$SCRATCH"

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    (cd "$repo" && cmake --preset default >/dev/null &&
        cmake --build --preset default -j 8 --target kemptcpp corpus_check >/dev/null)
fi
kempt="$BUILD_DIR/formatter/kemptcpp"
check="$BUILD_DIR/tests/corpus_check"
[[ -x "$kempt" ]] || die "no $kempt"
[[ -x "$check" ]] || die "no $check"

gtest=/usr/src/googletest
headers=$(ls -d /usr/include/c++/[0-9]* 2>/dev/null | sort -V | tail -n 1)
[[ -d "$gtest" ]] || die "no GoogleTest sources in $gtest"
[[ -n "$headers" && -d "$headers" ]] || die "no C++ library headers under /usr/include/c++"

# A copy, so that the headers read are those of this run whatever changes later.
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH"
cp -r "$headers" "$SCRATCH/headers"

status=0
run() {
    echo
    echo "== $1"
    shift
    "$check" --ranges "$SEED" --sample "$RANGES" "$@" || status=1
}
run "GoogleTest sources, -st google" --sources "$gtest" "$kempt" "" -st google
run "standard library headers ($(basename "$headers")), defaults" "$kempt" "$SCRATCH/headers"
run "standard library headers ($(basename "$headers")), -st google" "$kempt" "$SCRATCH/headers" -st google
exit $status
