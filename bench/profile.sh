#!/usr/bin/env bash
# Where kemptcpp spends its time: a profile of one run on a slice of the
# benchmark corpus, printed as the functions with the largest share.
#
# Usage: bench/profile.sh [directives...]   (e.g. bench/profile.sh -bcl)
# Environment:
#   BUILD_DIR  build folder, configured here as Release with debug symbols
#              (default /tmp/kempt-bench/build-profile)
#   SCRATCH    corpus folder (default /tmp/kempt-bench)
#   SLICE_MB   size of the slice (default 2)
#   TOP        functions to list (default 10)
#   TOOL       perf or callgrind (default: perf when the machine has hardware
#              counters, else callgrind; callgrind counts instructions exactly,
#              perf without hardware counters samples the CPU clock)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"

SCRATCH=${SCRATCH:-/tmp/kempt-bench}
BUILD_DIR=${BUILD_DIR:-$SCRATCH/build-profile}
SLICE_MB=${SLICE_MB:-2}
TOP=${TOP:-10}

if [[ -z "${TOOL:-}" ]]; then
    if command -v perf >/dev/null 2>&1 &&
        perf stat -x , -e instructions true 2>&1 >/dev/null | grep -qv 'not supported'; then
        TOOL=perf
    else
        TOOL=callgrind
    fi
fi
case "$TOOL" in
perf) command -v perf >/dev/null 2>&1 || { echo "error: perf missing" >&2; exit 1; } ;;
callgrind)
    command -v valgrind >/dev/null 2>&1 || {
        echo "error: valgrind missing (apt-get install valgrind)" >&2
        exit 1
    }
    ;;
*) echo "error: TOOL must be perf or callgrind" >&2; exit 1 ;;
esac

# Release optimisation with symbols, so the profile shows the code that runs.
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
    cmake -S "$repo" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer" -DKEMPT_TESTS=OFF -DKEMPT_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target kemptcpp >/dev/null
KEMPT="$BUILD_DIR/formatter/kemptcpp"

kempt_make_corpus "$SCRATCH"
slice="$SCRATCH/slice-${SLICE_MB}mb.cpp"
head -c $((SLICE_MB * 1048576)) "$SCRATCH/corpus-15mb.cpp" | sed '$d' >"$slice"
out="$SCRATCH/profile-out.cpp"

echo "profile of: kemptcpp -fi $slice -fo $out -no $*  ($TOOL)"
if [[ "$TOOL" == callgrind ]]; then
    data="$SCRATCH/callgrind.out"
    valgrind --tool=callgrind --callgrind-out-file="$data" \
        "$KEMPT" -fi "$slice" -fo "$out" -no "$@" >/dev/null 2>"$SCRATCH/callgrind.log"
    total=$(callgrind_annotate "$data" 2>/dev/null | awk '!found && /PROGRAM TOTALS/ { gsub(",", "", $1); print $1; found = 1 }')
    echo "instructions in all: $total"
    echo
    echo "self share  inclusive  function"
    # "count\tfunction" rows from a callgrind_annotate listing: the file part
    # and the object name are cut off, the digit groups joined.
    rows() {
        sed -nE 's/^ *([0-9,]+) \( *[0-9.]+%\)  (\?\?\?|[^:]*\.[A-Za-z+]+):(.*) \[[^]]*\]$/\1\t\3/p' |
            awk -F '\t' '$2 != "PROGRAM TOTALS" { gsub(",", "", $1); print $1 "\t" $2 }'
    }
    callgrind_annotate --threshold=100 --inclusive=yes "$data" 2>/dev/null | rows >"$SCRATCH/callgrind.inclusive"
    callgrind_annotate --threshold=100 "$data" 2>/dev/null | rows |
        awk -F '\t' -v top="$TOP" -v total="$total" -v incl="$SCRATCH/callgrind.inclusive" '
            BEGIN { while ((getline line < incl) > 0) { split(line, f, "\t"); if (!(f[2] in inc)) inc[f[2]] = f[1] } }
            NR <= top { printf "%9.1f%%  %8.1f%%  %s\n", 100 * $1 / total, 100 * inc[$2] / total, $2 }'

    echo
    echo "full data: callgrind_annotate $data"
else
    data="$SCRATCH/perf.data"
    event=()
    if perf stat -x , -e instructions true 2>&1 >/dev/null | grep -q 'not supported'; then
        event=(-e cpu-clock)
    fi
    perf record -q -g "${event[@]}" -o "$data" "$KEMPT" -fi "$slice" -fo "$out" -no "$@" >/dev/null 2>&1
    perf report -i "$data" --no-children --stdio --percent-limit 0.5 2>/dev/null |
        awk -v top="$TOP" '/^ +[0-9.]+%/ && n++ < top'
    echo
    echo "full data: perf report -i $data"
fi
