#!/usr/bin/env bash
# Churn on code that is already formatted: the share of lines that a run with
# the settings of a project's own style changes, for kemptcpp and two peers set
# to the same style, and how many files a second kemptcpp run over its own
# output changes again.
#
# Corpora (found on this machine, nothing is downloaded):
#   gtest  the GoogleTest sources (*.h *.cc *.cpp), written in Google style
#   llvm   the LLVM headers (*.h) of the folder that holds llvm/ADT, LLVM style
#   std    the standard library headers (second-run count only: they follow
#          no style the peers know)
#
# A changed line is a line of the output that diff reports as added or
# changed (a ">" line), so a line split in two counts twice and a line
# removed counts not at all; the share is their number over the original's
# line count.
#
# Usage: bench/churn.sh
# Environment:
#   BUILD_DIR   build folder to use (default: the "default" preset, build/default)
#   NO_BUILD=1  use the kemptcpp already in BUILD_DIR, build nothing
#   SCRATCH     folder for the outputs (default /tmp/kempt-churn)
#   JOBS        parallel runs (default 6)
#   NO_INSTALL=1  never call apt-get; a missing peer is skipped
#   KEMPT_GTEST_DIR, KEMPT_LLVM_DIR, KEMPT_STD_DIR  corpus folders
#   STYLES      styles of the second-run count (default: classic google llvm attach)
#   IN_STYLE_SHARE  a file is in its corpus's style when clang-format set to
#               that style changes at most this percentage of its lines
#               (default 10); the table counts those files again on their own
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"

SCRATCH=${SCRATCH:-/tmp/kempt-churn}
JOBS=${JOBS:-6}
STYLES=${STYLES:-classic google llvm attach}
# shellcheck source=bench/tools.sh
source "$here/tools.sh"
kempt_check_scratch "$SCRATCH"

# ---------------------------------------------------------------- tools


CLANG_FORMAT=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 &&
        "$candidate" --version 2>/dev/null | grep -q 'version 14\.'; then
        CLANG_FORMAT=$candidate
        break
    fi
done
if [[ -z "$CLANG_FORMAT" ]] && ensure_tool clang-format-14 clang-format-14; then
    CLANG_FORMAT=clang-format-14
fi
[[ -n "$CLANG_FORMAT" ]] || echo "warning: clang-format 14 unavailable, skipped" >&2
ASTYLE=""
ensure_tool astyle astyle && ASTYLE=astyle || echo "warning: astyle unavailable, skipped" >&2

# ---------------------------------------------------------------- build

if [[ -z "${BUILD_DIR:-}" ]]; then
    BUILD_DIR="$repo/build/default"
    if [[ "${NO_BUILD:-0}" != 1 ]]; then
        (cd "$repo" && cmake --preset default >/dev/null &&
            cmake --build --preset default --target kemptcpp >/dev/null) ||
            die "build of the default preset failed"
    fi
fi
KEMPT="$BUILD_DIR/formatter/kemptcpp"
[[ -x "$KEMPT" ]] || die "$KEMPT missing"

# ---------------------------------------------------------------- corpora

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
[[ -d "$gtest_dir" ]] || die "GoogleTest sources $gtest_dir missing"
[[ -n "$llvm_dir" && -d "$llvm_dir/llvm/ADT" ]] || die "no folder holding llvm/ADT found"

mkdir -p "$SCRATCH"
# Each list holds paths relative to its corpus root, NUL-separated and sorted.
(cd "$gtest_dir" && find -L . -type f \( -name '*.h' -o -name '*.cc' -o -name '*.cpp' \) -print0 |
    LC_ALL=C sort -z) >"$SCRATCH/gtest.list"
(cd "$llvm_dir" && find -L . -type f -name '*.h' -print0 | LC_ALL=C sort -z) >"$SCRATCH/llvm.list"
(cd "$std_dir" && find -L . -type f -print0 | LC_ALL=C sort -z) >"$SCRATCH/std.list"
root_of() {
    case "$1" in
    gtest) echo "$gtest_dir" ;;
    llvm) echo "$llvm_dir" ;;
    std) echo "$std_dir" ;;
    esac
}

# ---------------------------------------------------------------- running

# shellcheck source=bench/churn_runs.sh
source "$here/churn_runs.sh"

share() { awk -v c="$1" -v t="$2" 'BEGIN { printf "%.2f %%", (t > 0 ? 100 * c / t : 0) }'; }

# churn_cell CORPUS OUT_NAME CMD...: runs CMD over CORPUS and prints the share
# (with a count of failed runs); the figures behind it go to standard error.
churn_cell() {
    local corpus="$1" name="$2"
    shift 2
    local root out
    root=$(root_of "$corpus")
    out="$SCRATCH/out/$corpus/$name"
    run_tree "$root" "$SCRATCH/$corpus.list" "$out" "$@"
    read -r changed total files count < <(count_changes "$root" "$SCRATCH/$corpus.list" "$out")
    if [[ -s "$out.failed" ]]; then
        echo "failed ($(wc -l <"$out.failed") of $count runs)"
    else
        share "$changed" "$total"
    fi
    printf '  %-6s %-44s %8d of %8d lines, %4d of %4d files\n' "$corpus" "$*" "$changed" "$total" \
        "$files" "$count" >&2
}

echo "kemptcpp: $KEMPT" >&2
echo "corpora: gtest $gtest_dir, llvm $llvm_dir, std $std_dir" >&2

declare -A cell
cell[gtest, base]=$(churn_cell gtest kempt-bcl-i2 "$KEMPT" -bcl -i 2)
cell[gtest, style]=$(churn_cell gtest kempt-google "$KEMPT" -st google)
cell[llvm, base]=$(churn_cell llvm kempt-bcl-i2 "$KEMPT" -bcl -i 2)
cell[llvm, style]=$(churn_cell llvm kempt-llvm "$KEMPT" -st llvm)
if [[ -n "$ASTYLE" ]]; then
    cell[gtest, astyle]=$(churn_cell gtest astyle "$ASTYLE" --options=none --style=google --indent=spaces=2)
    cell[llvm, astyle]=$(churn_cell llvm astyle "$ASTYLE" --options=none --style=attach --indent=spaces=2)
else
    cell[gtest, astyle]="skipped" cell[llvm, astyle]="skipped"
fi
if [[ -n "$CLANG_FORMAT" ]]; then
    cell[gtest, clang]=$(churn_cell gtest clang-format "$CLANG_FORMAT" --style=Google)
    cell[llvm, clang]=$(churn_cell llvm clang-format "$CLANG_FORMAT" --style=LLVM)
else
    cell[gtest, clang]="skipped" cell[llvm, clang]="skipped"
fi

# ---------------------------------------------------------------- in the style

# Not every file of a corpus is written in the corpus's style: some LLVM
# headers indent their namespaces, and generated ones indent their enums by 4.
# A file counts as in the style when clang-format, set to that style, changes
# at most IN_STYLE_SHARE percent of its lines; the same outputs are then
# counted again over those files alone.
IN_STYLE_SHARE=${IN_STYLE_SHARE:-10}

# in_style_list CORPUS: writes $SCRATCH/CORPUS-in-style.list from the
# clang-format outputs of the churn cells.
in_style_list() {
    local corpus="$1" root
    root=$(root_of "$corpus")
    CHURN_A="$root" CHURN_B="$SCRATCH/out/$corpus/clang-format" CHURN_SHARE="$IN_STYLE_SHARE" \
        xargs -0 -P "$JOBS" -n 32 bash -c '
        for rel in "$@"; do
            total=$(wc -l <"$CHURN_A/$rel")
            changed=$(diff -a -- "$CHURN_A/$rel" "$CHURN_B/$rel" | grep -c "^>" || true)
            if ((changed * 100 <= total * CHURN_SHARE)); then
                printf "%s\0" "$rel"
            fi
        done' churn <"$SCRATCH/$corpus.list" | LC_ALL=C sort -z >"$SCRATCH/$corpus-in-style.list"
}

# subset_cell CORPUS OUT_NAME: the share of the outputs in OUT_NAME over the
# files of the corpus's in-style list.
subset_cell() {
    local corpus="$1" name="$2" root out
    root=$(root_of "$corpus")
    out="$SCRATCH/out/$corpus/$name"
    [[ -d "$out" ]] || {
        echo "skipped"
        return
    }
    read -r changed total files count < <(count_changes "$root" "$SCRATCH/$corpus-in-style.list" "$out")
    share "$changed" "$total"
    printf '  %-6s in the style: %-30s %8d of %8d lines, %4d of %4d files\n' "$corpus" "$name" \
        "$changed" "$total" "$files" "$count" >&2
}

declare -A subset
if [[ -n "$CLANG_FORMAT" ]]; then
    for corpus in gtest llvm; do
        in_style_list "$corpus"
        subset[$corpus, base]=$(subset_cell "$corpus" kempt-bcl-i2)
        subset[$corpus, astyle]=$(subset_cell "$corpus" astyle)
        subset[$corpus, clang]=$(subset_cell "$corpus" clang-format)
    done
    subset[gtest, style]=$(subset_cell gtest kempt-google)
    subset[llvm, style]=$(subset_cell llvm kempt-llvm)
fi

# ---------------------------------------------------------------- second run

# Each style formats each corpus, then its own output again; the count is of
# the files (and lines) the second run changes.
declare -A again
for style in $STYLES; do
    for corpus in gtest llvm std; do
        root=$(root_of "$corpus")
        first="$SCRATCH/out/$corpus/again-$style-1"
        second="$SCRATCH/out/$corpus/again-$style-2"
        run_tree "$root" "$SCRATCH/$corpus.list" "$first" "$KEMPT" -st "$style"
        run_tree "$first" "$SCRATCH/$corpus.list" "$second" "$KEMPT" -st "$style"
        read -r changed total files count < <(count_changes "$first" "$SCRATCH/$corpus.list" "$second")
        if [[ -s "$first.failed" || -s "$second.failed" ]]; then
            again[$style, $corpus]="failed"
        else
            again[$style, $corpus]="$files ($changed lines)"
        fi
        printf '  second run -st %-8s %-6s %4d of %4d files, %6d lines\n' "$style" "$corpus" "$files" \
            "$count" "$changed" >&2
    done
done

# ---------------------------------------------------------------- report

files_lines() {
    local list="$SCRATCH/${2:-$1}.list" root
    root=$(root_of "$1")
    local n lines
    n=$(tr -cd '\0' <"$list" | wc -c)
    lines=$(cd "$root" && xargs -0 cat <"$list" | wc -l)
    printf '%d files, %d lines' "$n" "$lines"
}
{
    echo
    echo "Churn on already formatted code, $(date -u '+%Y-%m-%d %H:%M UTC'); kemptcpp: $KEMPT"
    echo "lines of the output that diff reports as added or changed, over the lines of the original;"
    echo "each program set to the code's own style"
    echo
    echo "| Code | kemptcpp -bcl -i 2 | kemptcpp with the style | Artistic Style | clang-format 14 |"
    echo "|---|---|---|---|---|"
    echo "| GoogleTest sources, $(files_lines gtest) | ${cell[gtest, base]} | ${cell[gtest, style]} (\`-st google\`) | ${cell[gtest, astyle]} (\`--style=google --indent=spaces=2\`) | ${cell[gtest, clang]} (\`--style=Google\`) |"
    echo "| LLVM headers ($llvm_dir), $(files_lines llvm) | ${cell[llvm, base]} | ${cell[llvm, style]} (\`-st llvm\`) | ${cell[llvm, astyle]} (\`--style=attach --indent=spaces=2\`) | ${cell[llvm, clang]} (\`--style=LLVM\`) |"
    if [[ -n "$CLANG_FORMAT" ]]; then
        echo "| GoogleTest sources in the style: $(files_lines gtest gtest-in-style) | ${subset[gtest, base]} | ${subset[gtest, style]} | ${subset[gtest, astyle]} | ${subset[gtest, clang]} |"
        echo "| LLVM headers in the style: $(files_lines llvm llvm-in-style) | ${subset[llvm, base]} | ${subset[llvm, style]} | ${subset[llvm, astyle]} | ${subset[llvm, clang]} |"
        echo
        echo "in the style: the files of which clang-format, set to the style, changes at most $IN_STYLE_SHARE % of the lines"
    fi
    echo
    echo "Second run: files (and lines) that formatting the output again with the same style changes"
    echo
    echo "| Style | GoogleTest sources | LLVM headers | standard headers ($std_dir) |"
    echo "|---|---|---|---|"
    for style in $STYLES; do
        echo "| \`-st $style\` | ${again[$style, gtest]} | ${again[$style, llvm]} | ${again[$style, std]} |"
    done
    echo
    echo "outputs: $SCRATCH/out"
} | tee "$SCRATCH/results.txt"
