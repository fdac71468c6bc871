#!/usr/bin/env bash
# The style read from each file (-st auto) on code this machine has: the share
# of lines it changes, beside the named style that fits the code best and
# clang-format in its best matching style (and Artistic Style when it is
# installed: this script installs nothing); how many files a second -st auto
# run over its own output changes; and its throughput against -st google.
#
# Corpora (found on this machine, nothing is downloaded):
#   gtest  the GoogleTest sources (*.h *.cc *.cpp)
#   llvm   the LLVM headers (*.h) of the folder that holds llvm/ADT, if any
#   std    the standard library headers (every regular file)
#
# A changed line is a line of the output that diff reports as added or
# changed (a ">" line), over the original's line count, as bench/churn.sh
# counts them.
#
# Usage: bench/auto_churn.sh
# Environment:
#   BUILD_DIR  build folder (default build/default, built when missing)
#   SCRATCH    folder for the outputs (default /tmp/kempt-auto-churn)
#   JOBS       parallel runs (default 6)
#   KEMPT_GTEST_DIR, KEMPT_LLVM_DIR, KEMPT_STD_DIR  corpus folders
#   RUNS       timed runs of each throughput measurement, the best kept (default 5)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"

SCRATCH=${SCRATCH:-/tmp/kempt-auto-churn}
JOBS=${JOBS:-6}
RUNS=${RUNS:-5}
die() {
    echo "error: $*" >&2
    exit 2
}

BUILD_DIR=${BUILD_DIR:-$repo/build/default}
KEMPT="$BUILD_DIR/formatter/kemptcpp"
if [[ ! -x "$KEMPT" ]]; then
    (cd "$repo" && cmake --preset default >/dev/null &&
        cmake --build --preset default --target kemptcpp >/dev/null) || die "build failed"
fi

CLANG_FORMAT=$(command -v clang-format-14 || command -v clang-format || true)
ASTYLE=$(command -v astyle || true)

gtest_dir=${KEMPT_GTEST_DIR:-/usr/src/googletest}
llvm_dir=${KEMPT_LLVM_DIR:-}
if [[ -z "$llvm_dir" ]]; then
    for candidate in /usr/include/llvm-1[0-9] /usr/lib/llvm-1[0-9]/include /usr/include; do
        if [[ -d "$candidate/llvm/ADT" ]]; then
            llvm_dir=$candidate
            break
        fi
    done
fi
std_dir=$(kempt_std_dir) || die "no standard header folder"

mkdir -p "$SCRATCH"
corpora=()
if [[ -d "$gtest_dir" ]]; then
    (cd "$gtest_dir" && find -L . -type f \( -name '*.h' -o -name '*.cc' -o -name '*.cpp' \) -print0 |
        LC_ALL=C sort -z) >"$SCRATCH/gtest.list"
    corpora+=(gtest)
fi
if [[ -n "$llvm_dir" && -d "$llvm_dir/llvm/ADT" ]]; then
    (cd "$llvm_dir" && find -L . -type f -name '*.h' -print0 | LC_ALL=C sort -z) >"$SCRATCH/llvm.list"
    corpora+=(llvm)
fi
(cd "$std_dir" && find -L . -type f -print0 | LC_ALL=C sort -z) >"$SCRATCH/std.list"
corpora+=(std)

root_of() {
    case "$1" in
    gtest) echo "$gtest_dir" ;;
    llvm) echo "$llvm_dir" ;;
    std) echo "$std_dir" ;;
    esac
}

# The named style and the clang-format style that fit each corpus best.
named_style() {
    case "$1" in
    gtest) echo google ;;
    llvm) echo llvm ;;
    std) echo attach ;;
    esac
}
clang_style() {
    case "$1" in
    gtest) echo Google ;;
    llvm) echo LLVM ;;
    std) echo GNU ;;
    esac
}
astyle_options() {
    case "$1" in
    gtest) echo "--style=google --indent=spaces=2" ;;
    llvm) echo "--style=attach --indent=spaces=2" ;;
    std) echo "--style=gnu" ;;
    esac
}

# shellcheck source=bench/churn_runs.sh
source "$here/churn_runs.sh"

# cell CORPUS NAME CMD...: the share of lines CMD changes over CORPUS.
cell() {
    local corpus="$1" name="$2"
    shift 2
    local root out changed total files count
    root=$(root_of "$corpus")
    out="$SCRATCH/out/$corpus/$name"
    run_tree "$root" "$SCRATCH/$corpus.list" "$out" "$@"
    read -r changed total files count < <(count_changes "$root" "$SCRATCH/$corpus.list" "$out")
    printf '  %-6s %-40s %8d of %8d lines, %4d of %4d files\n' "$corpus" "$name" "$changed" \
        "$total" "$files" "$count" >&2
    if [[ -s "$out.failed" ]]; then
        echo "failed ($(wc -l <"$out.failed") runs)"
    else
        awk -v c="$changed" -v t="$total" 'BEGIN { printf "%.2f %%", (t > 0 ? 100 * c / t : 0) }'
    fi
}

declare -A auto named clang astyle again
for corpus in "${corpora[@]}"; do
    auto[$corpus]=$(cell "$corpus" auto "$KEMPT" -st auto)
    named[$corpus]="$(cell "$corpus" "st-$(named_style "$corpus")" "$KEMPT" -st "$(named_style "$corpus")") (\`-st $(named_style "$corpus")\`)"
    if [[ -n "$CLANG_FORMAT" ]]; then
        clang[$corpus]="$(cell "$corpus" clang-format "$CLANG_FORMAT" --style="$(clang_style "$corpus")") (\`--style=$(clang_style "$corpus")\`)"
    else
        clang[$corpus]="not installed"
    fi
    if [[ -n "$ASTYLE" ]]; then
        # shellcheck disable=SC2046
        astyle[$corpus]="$(cell "$corpus" astyle "$ASTYLE" --options=none $(astyle_options "$corpus"))"
    else
        astyle[$corpus]="not installed"
    fi
    # The second run, over the output of the first.
    first="$SCRATCH/out/$corpus/auto"
    second="$SCRATCH/out/$corpus/auto-again"
    run_tree "$first" "$SCRATCH/$corpus.list" "$second" "$KEMPT" -st auto
    read -r changed total files count < <(count_changes "$first" "$SCRATCH/$corpus.list" "$second")
    again[$corpus]="$files of $count files ($changed lines)"
done

# Throughput on the benchmark corpus (the standard headers and GoogleTest
# concatenated, bench/corpus.sh): the best of RUNS runs of each.
kempt_make_corpus "$SCRATCH" || die "no benchmark corpus"
corpus_file="$SCRATCH/corpus-60mb.cpp"
best_time() {
    local best="" t
    for _ in $(seq "$RUNS"); do
        t=$( { /usr/bin/time -f '%e' "$KEMPT" "$@" <"$corpus_file" >/dev/null; } 2>&1 | tail -n 1)
        if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$t
        fi
    done
    echo "$best"
}
size_mb=$(awk -v s="$(stat -c %s "$corpus_file")" 'BEGIN { printf "%.1f", s / 1048576 }')
time_auto=$(best_time -st auto)
time_google=$(best_time -st google)

{
    echo
    echo "-st auto on code this machine has, $(date -u '+%Y-%m-%d %H:%M UTC'); kemptcpp: $KEMPT"
    echo "changed lines: lines of the output that diff reports as added or changed, over the original's lines"
    echo
    echo "| Code | kemptcpp -st auto | kemptcpp, the best named style | clang-format 14 | Artistic Style | second -st auto run |"
    echo "|---|---|---|---|---|---|"
    for corpus in "${corpora[@]}"; do
        echo "| $corpus ($(root_of "$corpus")) | ${auto[$corpus]} | ${named[$corpus]} | ${clang[$corpus]} | ${astyle[$corpus]} | ${again[$corpus]} |"
    done
    echo
    echo "Throughput on $corpus_file ($size_mb MB), best of $RUNS: -st auto ${time_auto} s, -st google ${time_google} s" \
        "($(awk -v a="$time_auto" -v g="$time_google" 'BEGIN { printf "%+.1f %%", 100 * (a - g) / g }'))"
    echo
    echo "outputs: $SCRATCH/out"
} | tee "$SCRATCH/results.txt"
