#!/usr/bin/env bash
# Formats the benchmark corpus, and on its own every standard header, every
# GoogleTest source and every file of the repository's test fixtures and
# examples, with the kemptcpp of two builds in several modes and compares the
# results byte for byte: output file, console output and exit status. Any
# difference fails.
# This is the check that an optimisation changed nothing but speed.
#
# Usage: bench/compare_outputs.sh <build-dir-A | kemptcpp-A> <build-dir-B | kemptcpp-B>
# Environment:
#   SCRATCH  folder for the corpus and the work files (default /tmp/kempt-bench)
#   JOBS     parallel runs (default: number of cores)
#   KEEP=1   keep the work folder even when everything matched
#   STYLES=1 compare the named styles and the layout settings instead of the
#            classic modes, over the same files and the LLVM headers (the
#            folder holding llvm/ADT, when there is one)
# Exit status: 0 all equal, 1 differences (listed), 2 usage or set-up error.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"

usage() {
    echo "usage: $0 <build-dir-A | kemptcpp-A> <build-dir-B | kemptcpp-B>" >&2
    exit 2
}
[[ $# -eq 2 ]] || usage

# A build folder or the program itself.
find_kemptcpp() {
    local where="$1" candidate
    for candidate in "$where" "$where/formatter/kemptcpp" "$where/kemptcpp"; do
        if [[ -f "$candidate" && -x "$candidate" ]]; then
            (cd "$(dirname "$candidate")" && printf '%s/%s\n' "$(pwd)" "$(basename "$candidate")")
            return 0
        fi
    done
    echo "error: no kemptcpp in $where" >&2
    return 1
}
KEMPT_A=$(find_kemptcpp "$1") || exit 2
KEMPT_B=$(find_kemptcpp "$2") || exit 2
[[ "$KEMPT_A" != "$KEMPT_B" ]] || echo "warning: both sides are the same program ($KEMPT_A)" >&2

SCRATCH=${SCRATCH:-/tmp/kempt-bench}
JOBS=${JOBS:-$(nproc)}
kempt_make_corpus "$SCRATCH" || exit 2
std_dir=$(kempt_std_dir) || exit 2

WORK=$(mktemp -d "$SCRATCH/compare.XXXXXX")
export KEMPT_A KEMPT_B WORK

# Fields of a record are split at the unit separator, which, unlike a tab,
# keeps an empty field (the defaults have no directives).
SEP=$'\x1f'
export SEP
# name SEP directives
modes=(
    "defaults${SEP}"
    "bcl${SEP}-bcl"
    "t-i8${SEP}-t -i 8"
    "bcl-qb2${SEP}-bcl -qb 2"
    "na-nq${SEP}-na -nq"
    "bcl-t-na${SEP}-bcl -t -na"
)
if [[ "${STYLES:-0}" == 1 ]]; then
    modes=(
        "google${SEP}-st google"
        "llvm${SEP}-st llvm"
        "attach${SEP}-st attach"
        "kc${SEP}-kc"
        "kc-bnl-t${SEP}-st google -bnl -t -qb 3"
        "structure${SEP}-nn -ncl -as 1 -p0 -cb -cp -ic -kg -ki"
        "cb${SEP}-cb"
        "kc-cb-qb2${SEP}-kc -cb -qb 2"
        "kc-bnl${SEP}-kc -i 2 -ic -kg -ki"
        "fb-gl${SEP}-st llvm -fb -gl"
        "bnl-fb-gl${SEP}-fb -gl -p0"
        "auto${SEP}-st auto"
    )
fi

# One comparison: a record "mode SEP directives SEP input". Prints
# one line per difference and removes the work files of an equal pair.
compare_one() {
    local mode directives input
    IFS="$SEP" read -r mode directives input <<<"$1"
    local base
    base="$WORK/$mode/$(printf '%s' "$input" | tr '/' '_')"
    local side program status result=""
    for side in A B; do
        program=KEMPT_$side
        status=0
        # shellcheck disable=SC2086 # the directives are meant to split into words
        "${!program}" -fi "$input" -fo "$base.$side.out" -no $directives \
            </dev/null >"$base.$side.log" 2>&1 || status=$?
        echo "exit status $status" >>"$base.$side.log"
    done
    if ! cmp -s "$base.A.out" "$base.B.out"; then
        result="output differs at $(cmp "$base.A.out" "$base.B.out" 2>&1 | sed -n "1s/.*differ: //p")"
    fi
    if ! cmp -s "$base.A.log" "$base.B.log"; then
        result="${result:+$result; }console/status differs: A $(tail -n 1 "$base.A.log"), B $(tail -n 1 "$base.B.log")"
    fi
    status=$(tail -n 1 "$base.A.log")
    status=${status##* }
    if ((status > 128 && status < 254)); then
        echo "CRASH	$mode	$input	signal $((status - 128)) (both sides: ${result:-equal})"
    fi
    if [[ -n "$result" ]]; then
        echo "DIFF	$mode	$input	$result"
    else
        rm -f "$base".[AB].out "$base".[AB].log
    fi
}
export -f compare_one

# The files formatted one by one besides the corpus.
inputs="$WORK/inputs"
{
    find "$std_dir" -type f -print0 | LC_ALL=C sort -z
    gtest_dir="${KEMPT_GTEST_DIR:-/usr/src/googletest}"
    if [[ -d "$gtest_dir" ]]; then
        find "$gtest_dir" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.cpp' \) -print0 |
            LC_ALL=C sort -z
    fi
    if [[ "${STYLES:-0}" == 1 ]]; then
        for candidate in /usr/include/llvm-1[0-9] /usr/lib/llvm-1[0-9]/include /usr/include; do
            if [[ -d "$candidate/llvm/ADT" ]]; then
                find "$candidate/llvm" -type f -name '*.h' -print0 | LC_ALL=C sort -z
                break
            fi
        done
    fi
    for folder in "$repo/tests/fixtures" "$repo/examples"; do
        [[ -d "$folder" ]] && find "$folder" -type f -print0 | LC_ALL=C sort -z
    done
} >"$inputs"

records="$WORK/records"
: >"$records"
for entry in "${modes[@]}"; do
    mkdir -p "$WORK/${entry%%"$SEP"*}"
    printf '%s%s%s\0' "$entry" "$SEP" "$SCRATCH/corpus-15mb.cpp" >>"$records"
    while IFS= read -r -d '' file; do
        printf '%s%s%s\0' "$entry" "$SEP" "$file" >>"$records"
    done <"$inputs"
done
total=$(tr -cd '\0' <"$records" | wc -c)

echo "comparing $KEMPT_A" >&2
echo "     with $KEMPT_B" >&2
echo "$total runs per side: corpus + $(tr -cd '\0' <"$inputs" | wc -c) files on their own (standard headers," \
    "GoogleTest, fixtures, examples), in ${#modes[@]} modes, $JOBS jobs" >&2

report="$WORK/report"
xargs -0 -P "$JOBS" -n 1 bash -c 'compare_one "$1"' _ <"$records" >"$report"
LC_ALL=C sort -o "$report" "$report"

crashes=$(grep -c '^CRASH' "$report" || true)
diffs=$(grep -c '^DIFF' "$report" || true)
if ((crashes > 0)); then
    echo "warning: $crashes runs ended on a signal:" >&2
    awk '/^CRASH/ && n++ < 50' "$report" >&2
fi
if ((diffs > 0)); then
    echo "$diffs of $total comparisons differ:"
    awk -F '\t' '/^DIFF/ && n++ < 200 { print $2 "\t" $3 "\t" $4 }' "$report"
    ((diffs > 200)) && echo "... (full list in $report)"
    echo "work files kept in $WORK"
    exit 1
fi
echo "all $total comparisons equal (outputs, console output, exit status)"
if [[ "${KEEP:-0}" == 1 ]]; then
    echo "work files kept in $WORK"
else
    rm -rf "$WORK"
fi
