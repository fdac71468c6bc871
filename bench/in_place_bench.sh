#!/usr/bin/env bash
# Runs in place against the stream: what the token check and the work on
# each file cost over formatting the same text as one stream, and the peak
# memory of a run, on a tree of real sources and on a tree of one large file.
#
# Usage: bench/in_place_bench.sh
# Environment:
#   BUILD_DIR  build folder with formatter/kemptcpp (default: build/default)
#   NO_BUILD=1 use the program already in BUILD_DIR, build nothing
#   BASE       another kemptcpp to time beside it, in the same alternating
#              rounds (for instance the build of an earlier commit)
#   SCRATCH    folder for the trees (default /tmp/kempt-in-place-bench)
#   ROUNDS     alternating rounds of each timed run (default 7)
#   STYLE      formatting directives of every run (default "-st google")
#   BIG_MB     size of the one file of the second tree, in MB (default 50)
#
# The tree T: the GoogleTest sources, the LLVM headers and the C++ standard
# library headers of this machine (/usr/src/googletest, the newest
# /usr/include/llvm-<n>, /usr/include/c++/<n>), copied whole; a run in place
# takes the files with a C or C++ suffix from it. The stream: those files,
# joined in sorted order into one file. The tree of one file: BIG_MB of
# ordinary generated code (functions with blocks, comments beside code and
# alone, strings), whose formatting carries no indentation over from one
# function to the next.
#
# Timed, in alternating rounds so that the load of a shared machine falls on
# all alike (wall clock, GNU time %e; median and best of ROUNDS):
#   stream  kemptcpp $STYLE < stream > /dev/null
#   -chk    kemptcpp $STYLE -chk -j 1 -in T    (nothing written; target 1.5x stream)
#   -in     kemptcpp $STYLE -j 1 -in T         (a fresh copy each time; target 2x)
# and the user and system seconds of each, since renaming thousands of files
# over others waits on the file system more than on the program.
# Peak memory (GNU time %M, one run each): -in and -chk at -j 1 and -in at
# -j 15, on T and on the tree of one file (targets: 6 MB at -j 1, 40 MB at
# -j 15). MB = 10^6 bytes.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
BUILD_DIR=${BUILD_DIR:-$repo/build/default}
SCRATCH=${SCRATCH:-/tmp/kempt-in-place-bench}
ROUNDS=${ROUNDS:-7}
STYLE=${STYLE:--st google}
BIG_MB=${BIG_MB:-50}
BASE=${BASE:-}
# shellcheck source=bench/tools.sh
source "$here/tools.sh"
kempt_check_scratch "$SCRATCH"

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    (cd "$repo" && cmake --preset default >/dev/null && cmake --build --preset default -j 6 >/dev/null)
fi
kempt="$BUILD_DIR/formatter/kemptcpp"
[[ -x "$kempt" ]] || die "no $kempt"
kempt=$(cd "$(dirname "$kempt")" && pwd)/kemptcpp
[[ -z "$BASE" || -x "$BASE" ]] || die "BASE=$BASE is no program"
[[ -x /usr/bin/time ]] || die "GNU time (/usr/bin/time) is needed"

gtest_dir=${KEMPT_GTEST_DIR:-/usr/src/googletest}
llvm_dir=${KEMPT_LLVM_DIR:-$(ls -d /usr/include/llvm-[0-9]* 2>/dev/null | sort -V | tail -n 1)}
cxx_dir=${KEMPT_CXX_DIR:-$(ls -d /usr/include/c++/[0-9]* 2>/dev/null | sort -V | tail -n 1)}
[[ -d "$gtest_dir" && -n "$cxx_dir" && -d "$cxx_dir" ]] ||
    die "need the GoogleTest sources and the C++ library headers (KEMPT_GTEST_DIR, KEMPT_CXX_DIR)"

read -r -a style <<<"$STYLE"
master="$SCRATCH/T"
big="$SCRATCH/big"
stream="$SCRATCH/stream.cpp"
tree="$SCRATCH/tree"
rm -rf "$SCRATCH"
mkdir -p "$master" "$big"
cp -a "$gtest_dir" "$master/googletest"
[[ -n "$llvm_dir" && -d "$llvm_dir" ]] && cp -a "$llvm_dir" "$master/llvm"
cp -a "$cxx_dir" "$master/cxx"
suffixes='.*\.(c|cc|cpp|cxx|c\+\+|h|hh|hpp|hxx|h\+\+|inl|ipp|tcc)$'
(cd "$master" && find . -type f -regextype posix-extended -regex "$suffixes" | LC_ALL=C sort |
    tr '\n' '\0' | xargs -0 cat) >"$stream"
files=$(cd "$master" && find . -type f -regextype posix-extended -regex "$suffixes" | wc -l)
bytes=$(stat -c %s "$stream")

awk -v target=$((BIG_MB * 1000000)) 'BEGIN {
    for (n = 0; size < target; ++n) {
        text = sprintf("// Function %d: adds the values it is given.\nint f%d(int a, int b) {\n" \
                       "if (a > b) {  // the larger one first\nreturn a - b;\n}\n" \
                       "const char* name = \"f%d { }\";\nfor (int i = 0; i < a; ++i) {\n" \
                       "b += i;   /* the sum */\n}\nswitch (b) {\ncase 0:\nreturn 1;\n" \
                       "default:\nbreak;\n}\nreturn b;\n}\n\n", n, n, n)
        printf "%s", text
        size += length(text)
    }
}' >"$big/big.cpp"
big_bytes=$(stat -c %s "$big/big.cpp")

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
# Runs the command; prints "elapsed user system peak_kB" (GNU time).
timed() {
    /usr/bin/time -f '%e %U %S %M' -o "$SCRATCH/time.out" "$@" >"$SCRATCH/run.out" 2>&1 || true
    tail -n 1 "$SCRATCH/time.out"
}
fresh() {
    rm -rf "$tree"
    cp -a "$1" "$tree"
    sync
}
# The median and the least of the numbers on standard input.
median_best() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f %.3f\n", v[int((NR + 1) / 2)], v[1] }'; }

echo "tree T: $files files taken, $(mb "$bytes") MB ($gtest_dir, ${llvm_dir:-no LLVM headers}, $cxx_dir);" \
    "tree of one file: $(mb "$big_bytes") MB; $(nproc) processors; style: $STYLE"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

programs=("$kempt")
[[ -n "$BASE" ]] && programs+=("$BASE")
declare -A samples
for round in $(seq 1 "$ROUNDS"); do
    for index in "${!programs[@]}"; do
        program=${programs[$index]}
        read -r e u s _ < <(timed "$program" "${style[@]}" -fi "$stream" -fo /dev/null -no)
        samples[$index stream e]+="$e "
        samples[$index stream cpu]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
        fresh "$master"
        read -r e u s _ < <(timed "$program" "${style[@]}" -chk -j 1 -in "$tree")
        samples[$index chk e]+="$e "
        samples[$index chk cpu]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
        fresh "$master"
        read -r e u s _ < <(timed "$program" "${style[@]}" -j 1 -in "$tree")
        samples[$index in e]+="$e "
        samples[$index in cpu]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
    done
done
echo "load average after the timed rounds: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

echo "| program | run | seconds, median (best) | user + system s, median | median / stream |"
echo "|---|---|---|---|---|"
for index in "${!programs[@]}"; do
    name=$([[ $index == 0 ]] && echo "this build" || echo "BASE")
    read -r stream_median _ < <(tr ' ' '\n' <<<"${samples[$index stream e]}" | grep . | median_best)
    for run in stream chk in; do
        read -r median best < <(tr ' ' '\n' <<<"${samples[$index $run e]}" | grep . | median_best)
        read -r cpu _ < <(tr ' ' '\n' <<<"${samples[$index $run cpu]}" | grep . | median_best)
        case $run in
        stream) label="stream, $(mb "$bytes") MB" ;;
        chk) label="-chk -j 1 -in T" ;;
        *) label="-j 1 -in T" ;;
        esac
        ratio=$(awk -v a="$median" -v b="$stream_median" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        echo "| $name | \`$label\` | $median ($best) | $cpu | ${ratio}x |"
    done
done
echo

echo "| peak memory (GNU time %M) | tree T | tree of one $(mb "$big_bytes") MB file | target |"
echo "|---|---|---|---|"
for run in "-j 1 -in" "-j 1 -chk -in" "-j 15 -in"; do
    read -r -a words <<<"$run"
    fresh "$master"
    read -r _ _ _ on_tree < <(timed "$kempt" "${style[@]}" "${words[@]}" "$tree")
    fresh "$big"
    read -r _ _ _ on_big < <(timed "$kempt" "${style[@]}" "${words[@]}" "$tree")
    target=$([[ $run == "-j 15 -in" ]] && echo "40 MB" || echo "6 MB")
    echo "| \`$run\` | $(mb $((on_tree * 1024))) MB | $(mb $((on_big * 1024))) MB | $target |"
done
rm -rf "$tree"
