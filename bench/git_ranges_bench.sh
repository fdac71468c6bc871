#!/usr/bin/env bash
# -git HEAD -in on a tree with a few changed files, against formatting those
# files whole: the cost of asking git which lines changed.
#
# Usage: bench/git_ranges_bench.sh
# Environment:
#   BUILD_DIR   build folder with formatter/kemptcpp (default: build/default)
#   NO_BUILD=1  use the program already in BUILD_DIR, build nothing
#   SCRATCH     folder for the tree (default /tmp/kempt-git-bench)
#   CHANGED     files changed since the commit (default 5)
#   RUNS        timed runs of each command; the median is shown (default 21)
#
# The tree: every C and C++ file of the GoogleTest sources and the LLVM headers
# of this machine (/usr/src/googletest, /usr/include/llvm-<n>), committed in a
# fresh repository. Then CHANGED of the larger files get three changed lines
# each (one near the top, one in the middle, one line added at the end). Each
# timed run starts from those changed files as they were before any run, put
# back before the clock starts. The commands:
#   whole files   kemptcpp -in FILES                (the changed files, formatted whole)
#   -git, files   kemptcpp -git HEAD -in FILES      (the changed files named, as a hook names them)
#   -git, tree    kemptcpp -git HEAD -in TREE       (the whole tree walked, git asked about every file)
# Times are the wall clock of one run in milliseconds, the median of RUNS.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
BUILD_DIR=${BUILD_DIR:-$repo/build/default}
SCRATCH=${SCRATCH:-/tmp/kempt-git-bench}
CHANGED=${CHANGED:-5}
RUNS=${RUNS:-21}
# shellcheck source=bench/tools.sh
source "$here/tools.sh"
kempt_check_scratch "$SCRATCH"

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    (cd "$repo" && cmake --preset default >/dev/null && cmake --build --preset default -j 8 >/dev/null)
fi
kempt="$BUILD_DIR/formatter/kemptcpp"
[[ -x "$kempt" ]] || die "no $kempt"
kempt=$(cd "$(dirname "$kempt")" && pwd)/kemptcpp
command -v git >/dev/null 2>&1 || die "git is needed"

gtest_dir=${KEMPT_GTEST_DIR:-/usr/src/googletest}
llvm_dir=${KEMPT_LLVM_DIR:-$(ls -d /usr/include/llvm-[0-9]* 2>/dev/null | sort -V | tail -n 1)}
[[ -d "$gtest_dir" && -n "$llvm_dir" && -d "$llvm_dir" ]] ||
    die "need the GoogleTest sources and the LLVM headers (set KEMPT_GTEST_DIR, KEMPT_LLVM_DIR)"

suffixes='.*\.(c|cc|cpp|cxx|c\+\+|h|hh|hpp|hxx|h\+\+|inl|ipp|tcc)$'
tree="$SCRATCH/tree"
kept="$SCRATCH/kept"
rm -rf "$SCRATCH"
mkdir -p "$tree" "$kept"
(cd "$gtest_dir" && find . -type f -regextype posix-extended -regex "$suffixes" \
    -exec cp -p --parents -t "$tree" {} +)
mkdir -p "$tree/llvm"
(cd "$llvm_dir" && find . -type f -regextype posix-extended -regex "$suffixes" \
    -exec cp -p --parents -t "$tree/llvm" {} +)
git_quiet() { git -C "$tree" -c user.name=bench -c user.email=bench@bench -c commit.gpgsign=false "$@" >/dev/null; }
git_quiet init -q
git_quiet add -A
git_quiet commit -q -m tree
files=$(git -C "$tree" ls-files | wc -l)
bytes=$(git -C "$tree" ls-files -z | (cd "$tree" && xargs -0 cat) | wc -c)

# The CHANGED largest files of the GoogleTest part, each changed in three places.
mapfile -t changed < <(cd "$tree" && git ls-files -- ':!llvm' | while read -r file; do
    printf '%s %s\n' "$(stat -c %s "$file")" "$file"
done | sort -rn | head -n "$CHANGED" | cut -d' ' -f2-)
[[ ${#changed[@]} -eq $CHANGED ]] || die "fewer than $CHANGED files"
changed_lines=0
for file in "${changed[@]}"; do
    lines=$(wc -l <"$tree/$file")
    sed -i -e '3s/$/ \/\/ changed/' -e "$((lines / 2))s/\$/ \/\/ changed/" "$tree/$file"
    echo 'int kempt_bench_added;' >>"$tree/$file"
    mkdir -p "$kept/$(dirname "$file")"
    cp -p "$tree/$file" "$kept/$file"
    changed_lines=$((changed_lines + 3))
done
changed_bytes=$(cd "$tree" && cat "${changed[@]}" | wc -c)

# Puts the changed files back as they were before any run.
restore() {
    for file in "${changed[@]}"; do
        cp -p "$kept/$file" "$tree/$file"
    done
    sync
}

# The median wall-clock milliseconds of RUNS runs of the command, run in
# $tree (bash's EPOCHREALTIME, read just before and after the run).
median_of() {
    local times=() start end status
    for _ in $(seq 1 "$RUNS"); do
        restore
        start=$EPOCHREALTIME
        status=0
        (cd "$tree" && "$@" >"$SCRATCH/run.out" 2>&1) || status=$?
        end=$EPOCHREALTIME
        [[ $status -le 1 ]] || { cat "$SCRATCH/run.out" >&2; die "$* failed ($status)"; }
        times+=("$(((${end/./} - ${start/./}) / 1000))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'
}

whole=$(median_of "$kempt" -no -in "${changed[@]}")
git_files=$(median_of "$kempt" -no -git HEAD -in "${changed[@]}")
git_tree=$(median_of "$kempt" -no -git HEAD -in .)
restore
(cd "$tree" && "$kempt" -git HEAD -chk -in . >"$SCRATCH/check.out") || true

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
echo "tree: $files files, $bytes bytes, committed; $CHANGED files changed ($changed_bytes bytes, $changed_lines lines changed)"
echo "kemptcpp: $kempt; git: $(git --version); $(nproc) processors; median of $RUNS runs"
printf '%-14s %-42s %8s %8s\n' "run" "command" "ms" "x whole"
printf '%-14s %-42s %8s %8s\n' "whole files" "kemptcpp -in FILES" "$whole" "1.00"
printf '%-14s %-42s %8s %8s\n' "-git, files" "kemptcpp -git HEAD -in FILES" "$git_files" "$(ratio "$git_files" "$whole")"
printf '%-14s %-42s %8s %8s\n' "-git, tree" "kemptcpp -git HEAD -in TREE" "$git_tree" "$(ratio "$git_tree" "$whole")"
echo "files -git HEAD -chk names in the tree: $(grep -vc ' files, ' "$SCRATCH/check.out" || true) (expected $CHANGED)"
