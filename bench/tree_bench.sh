#!/usr/bin/env bash
# Whole trees in place: kemptcpp -in against Artistic Style's recursive mode
# and against a parallel find | xargs loop over the filter, each on a fresh
# copy of the same tree; then the same tree a second time, -chk, and the
# scaling of -j on a tree of at least 100 MB, with peak memory.
#
# Usage: bench/tree_bench.sh
# Environment:
#   BUILD_DIR   build folder with formatter/kemptcpp (default: build/default)
#   NO_BUILD=1  use the program already in BUILD_DIR, build nothing
#   SCRATCH     folder for the trees (default /tmp/kempt-tree-bench)
#   COPIES      copies of the corpus in the large tree (default 6: about 110 MB)
#   NO_INSTALL=1  never call apt-get; astyle is skipped when missing
#
# The corpus: every file with a C or C++ suffix under the GoogleTest sources
# and the LLVM headers of this machine (/usr/src/googletest,
# /usr/include/llvm-<n>), in their folders. Each timed run gets a fresh copy
# made before the clock starts, so every program formats the same unformatted
# text; the copy is in the page cache by then. Times are wall clock of one
# paired run (GNU time %e), memory the peak resident set (%M). MB = 10^6 bytes.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
BUILD_DIR=${BUILD_DIR:-$repo/build/default}
SCRATCH=${SCRATCH:-/tmp/kempt-tree-bench}
COPIES=${COPIES:-6}
# shellcheck source=bench/tools.sh
source "$here/tools.sh"
kempt_check_scratch "$SCRATCH"

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    (cd "$repo" && cmake --preset default >/dev/null && cmake --build --preset default -j 6 >/dev/null)
fi
kempt="$BUILD_DIR/formatter/kemptcpp"
[[ -x "$kempt" ]] || die "no $kempt"
kempt=$(cd "$(dirname "$kempt")" && pwd)/kemptcpp
[[ -x /usr/bin/time ]] || die "GNU time (/usr/bin/time) is needed"

ensure_tool astyle astyle || true

gtest_dir=${KEMPT_GTEST_DIR:-/usr/src/googletest}
llvm_dir=${KEMPT_LLVM_DIR:-$(ls -d /usr/include/llvm-[0-9]* 2>/dev/null | sort -V | tail -n 1)}
[[ -d "$gtest_dir" && -n "$llvm_dir" && -d "$llvm_dir" ]] ||
    die "need the GoogleTest sources and the LLVM headers (set KEMPT_GTEST_DIR, KEMPT_LLVM_DIR)"

suffixes='.*\.(c|cc|cpp|cxx|c\+\+|h|hh|hpp|hxx|h\+\+|inl|ipp|tcc)$'
master="$SCRATCH/master"
big="$SCRATCH/big"
tree="$SCRATCH/tree"
rm -rf "$SCRATCH"
mkdir -p "$master"
# Copies the source files under $1 into folder $2, keeping their paths.
copy_sources() {
    mkdir -p "$2"
    (cd "$1" && find . -type f -regextype posix-extended -regex "$suffixes" \
        -exec cp -p --parents -t "$2" {} +)
}
copy_sources "$gtest_dir" "$master/googletest"
copy_sources "$llvm_dir" "$master/llvm"
files=$(find "$master" -type f | wc -l)
bytes=$(find "$master" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
mkdir -p "$big"
for copy in $(seq 1 "$COPIES"); do
    cp -a "$master" "$big/copy$copy"
done
big_files=$(find "$big" -type f | wc -l)
big_bytes=$(find "$big" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
cores=$(nproc)

# A fresh copy of $1 at $tree, synced, before a timed run.
fresh() {
    rm -rf "$tree"
    cp -a "$1" "$tree"
    sync
}

# Runs the command, prints "seconds peak_kB" (GNU time) on the last line of
# $SCRATCH/time.out; the command's own output goes to $SCRATCH/run.out.
timed() {
    /usr/bin/time -f '%e %M' -o "$SCRATCH/time.out" "$@" >"$SCRATCH/run.out" 2>&1 || true
    tail -n 1 "$SCRATCH/time.out"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }

echo "corpus: $files files, $(mb "$bytes") MB ($gtest_dir, $llvm_dir); large tree: $big_files files, $(mb "$big_bytes") MB; $cores processors; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo

fresh "$master"
read -r t_in m_in < <(timed "$kempt" -in "$tree")
summary_in=$(tail -n 1 "$SCRATCH/run.out")
read -r t_again m_again < <(timed "$kempt" -in "$tree")
summary_again=$(tail -n 1 "$SCRATCH/run.out")
read -r t_chk m_chk < <(timed "$kempt" -chk -in "$tree")
summary_chk=$(tail -n 1 "$SCRATCH/run.out")

fresh "$master"
# shellcheck disable=SC2016
read -r t_xargs _ < <(timed sh -c 'find "$1" -type f -print0 |
    xargs -0 -P "$2" -n 1 sh -c '\''"$0" < "$1" > "$1.new" && mv "$1.new" "$1"'\'' "$3"' \
    sh "$tree" "$cores" "$kempt")

t_astyle=""
if command -v astyle >/dev/null; then
    fresh "$master"
    read -r t_astyle _ < <(timed astyle -q -n -r "$tree/*")
fi

echo "| run on the $files-file tree | seconds | peak memory | files reported |"
echo "|---|---|---|---|"
echo "| \`kemptcpp -in T\` (fresh copy, token check on) | $t_in | $((m_in / 1024)) MB | $summary_in |"
echo "| \`kemptcpp -in T\` again on its own output | $t_again | $((m_again / 1024)) MB | $summary_again |"
echo "| \`kemptcpp -chk -in T\` after that | $t_chk | $((m_chk / 1024)) MB | $summary_chk |"
echo "| \`find T -type f -print0 \| xargs -0 -P $cores -n 1 sh -c 'kemptcpp < \"\$1\" > \"\$1.new\" && mv …'\` | $t_xargs | | |"
if [[ -n "$t_astyle" ]]; then
    echo "| \`astyle -q -n -r 'T/*'\` | $t_astyle | | |"
fi
echo
echo "kemptcpp -in: $(ratio "$t_xargs" "$t_in")x faster than find | xargs -P $cores (target 3x)${t_astyle:+, $(ratio "$t_astyle" "$t_in")x faster than astyle -r (target 10x)}"
echo

echo "| \`kemptcpp -j n -in\` on $(mb "$big_bytes") MB, $big_files files | seconds | MB/s | speed-up over -j 1 | peak memory | per job |"
echo "|---|---|---|---|---|---|"
t_one=""
for jobs in 1 2 4 8 "$cores"; do
    fresh "$big"
    read -r t_j m_j < <(timed "$kempt" -j "$jobs" -in "$tree")
    [[ -n "$t_one" ]] || t_one=$t_j
    rate=$(awk -v b="$big_bytes" -v t="$t_j" 'BEGIN { printf "%.0f", (t > 0 ? b / 1e6 / t : 0) }')
    per_job=$(awk -v m="$m_j" -v j="$jobs" 'BEGIN { printf "%.1f", m / 1024 / j }')
    echo "| -j $jobs | $t_j | $rate | $(ratio "$t_one" "$t_j") | $((m_j / 1024)) MB | $per_job MB |"
done
rm -rf "$tree"
