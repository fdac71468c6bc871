#!/usr/bin/env bash
# Whole-program benchmark of kemptcpp and crlfix against a few peers on a
# corpus made from this machine's own C++ sources.
#
# Usage: bench/run.sh
# Environment:
#   BUILD_DIR   build folder to use (default: the "default" preset, build/default)
#   NO_BUILD=1  use the programs already in BUILD_DIR, build nothing
#   SCRATCH     folder for the corpus and the outputs (default /tmp/kempt-bench)
#   QUICK=1     fewer runs and a 256 MB stream instead of 1 GB
#   RUNS        runs per fast program (default 7, 3 with QUICK)
#   STREAM_MB   size of the generated stream (default 1024, 256 with QUICK)
#   NO_INSTALL=1  never call apt-get; missing peers are skipped
#
# Every program reads a file (or the generated stream) and writes a file in
# SCRATCH/out, so output costs are measured too; each run writes a new file
# (see fresh_outputs). Times are wall clock, the
# median and the best of the runs; rates, ratios and the PASS/FAIL lines for
# the targets use the best run, the one least disturbed on a shared machine.
# Memory is the largest peak resident set seen over the runs (GNU time %M).
# MB here means 10^6 bytes.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"

QUICK=${QUICK:-0}
if [[ "$QUICK" == 1 ]]; then
    RUNS=${RUNS:-3}
    SLOW_RUNS=1
    STREAM_MB=${STREAM_MB:-256}
else
    RUNS=${RUNS:-7}
    SLOW_RUNS=3
    STREAM_MB=${STREAM_MB:-1024}
fi
# A program whose first run takes longer than this many seconds is "slow" and
# gets SLOW_RUNS runs in all instead of RUNS.
SLOW_SECONDS=2
SCRATCH=${SCRATCH:-/tmp/kempt-bench}
# shellcheck source=bench/tools.sh
source "$here/tools.sh"
kempt_check_scratch "$SCRATCH"

# ---------------------------------------------------------------- tools


for tool in cmake ninja awk sort head cat tr wc; do
    command -v "$tool" >/dev/null 2>&1 || die "$tool is required"
done
[[ -x /usr/bin/time ]] || ensure_tool /usr/bin/time time || die "GNU time (/usr/bin/time) is required"
[[ ${BASH_VERSINFO[0]} -ge 5 ]] || die "bash 5 or newer is required (EPOCHREALTIME)"

have_indent=0 have_astyle=0 have_clang_format=0
ensure_tool indent indent && have_indent=1 || echo "warning: indent unavailable, skipped" >&2
ensure_tool astyle astyle && have_astyle=1 || echo "warning: astyle unavailable, skipped" >&2
ensure_tool clang-format clang-format && have_clang_format=1 ||
    echo "warning: clang-format unavailable, skipped" >&2

# ---------------------------------------------------------------- build

if [[ -z "${BUILD_DIR:-}" ]]; then
    BUILD_DIR="$repo/build/default"
    if [[ "${NO_BUILD:-0}" != 1 ]]; then
        (cd "$repo" && cmake --preset default >/dev/null &&
            cmake --build --preset default --target kemptcpp crlfix >/dev/null) ||
            die "build of the default preset failed"
    fi
elif [[ "${NO_BUILD:-0}" != 1 ]]; then
    if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
        cmake -S "$repo" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null ||
            die "configuring $BUILD_DIR failed"
    fi
    cmake --build "$BUILD_DIR" --target kemptcpp crlfix >/dev/null || die "build in $BUILD_DIR failed"
fi
KEMPT="$BUILD_DIR/formatter/kemptcpp"
CRLFIX="$BUILD_DIR/crlfix/crlfix"
[[ -x "$KEMPT" ]] || die "$KEMPT missing"
[[ -x "$CRLFIX" ]] || die "$CRLFIX missing"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || true)
[[ "$build_type" == Release ]] ||
    echo "warning: $BUILD_DIR is a '${build_type:-unknown}' build, not Release" >&2

# ---------------------------------------------------------------- corpus

kempt_make_corpus "$SCRATCH"
C1="$SCRATCH/corpus-1mb.cpp"
C15="$SCRATCH/corpus-15mb.cpp"
C60="$SCRATCH/corpus-60mb.cpp"
OUT="$SCRATCH/out"
mkdir -p "$OUT"
size_of() { wc -c <"$1" | tr -d ' '; }
STREAM_BYTES=$((STREAM_MB * 1048576))

# ---------------------------------------------------------------- measuring

# One row per measurement, fields separated by tabs:
# label, input, bytes, runs, median seconds, peak KB, best seconds, note
rows=()

# measure LABEL INPUT_NAME BYTES STDIN STDOUT CMD...
# Runs CMD with standard input and output redirected to the given files,
# RUNS times (SLOW_RUNS in all when the first run is slow), and adds a row.
# Standard error goes to OUT/<n>.err; a non-zero exit is noted in the row.
# fresh_outputs STDOUT CMD...: removes the files the last run of CMD wrote
# in $OUT (its standard output, and the file after -fo) and brings the disk up
# to date, before the clock starts. Every program is measured writing a new
# file: otherwise each run would also pay for the file system discarding the
# last run's output (the truncation of up to 60 MB, and the writeback ext4
# starts when a truncated file is closed) and for writing back earlier runs.
fresh_outputs() {
    local stdout="$1" previous="" word
    shift
    [[ "$stdout" == "$OUT"/* ]] && rm -f "$stdout"
    for word in "$@"; do
        [[ "$previous" == -fo && "$word" == "$OUT"/* ]] && rm -f "$word"
        previous=$word
    done
    sync
}

measure() {
    local label="$1" input="$2" bytes="$3" stdin="$4" stdout="$5"
    shift 5
    local slug="row${#rows[@]}"
    local memfile="$OUT/$slug.mem" errfile="$OUT/$slug.err"
    local times=() peak=0 runs=$RUNS note="" i=0 t0 t1 line kb status
    while ((i < runs)); do
        fresh_outputs "$stdout" "$@"
        t0=$EPOCHREALTIME
        /usr/bin/time -f '%M %x' -o "$memfile" "$@" <"$stdin" >"$stdout" 2>"$errfile" || true
        t1=$EPOCHREALTIME
        times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')")
        line=$(tail -n 1 "$memfile")
        kb=${line%% *}
        status=${line##* }
        ((kb > peak)) && peak=$kb
        [[ "$status" != 0 ]] && note="exit $status"
        if ((i == 0)) && awk -v t="${times[0]}" -v s="$SLOW_SECONDS" 'BEGIN { exit !(t > s) }'; then
            runs=$SLOW_RUNS
        fi
        i=$((i + 1))
    done
    local median best
    median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    best=$(printf '%s\n' "${times[@]}" | sort -g | head -n 1)
    rows+=("$label"$'\t'"$input"$'\t'"$bytes"$'\t'"$runs"$'\t'"$median"$'\t'"$peak"$'\t'"$best"$'\t'"$note")
    printf '  %-34s %8.3f s\n' "$label" "$median" >&2
}

# measure_stream LABEL CMD...: one run of CMD reading STREAM_BYTES of the
# corpus, repeated through a pipe and never stored, on standard input.
measure_stream() {
    local label="$1"
    shift
    local slug="row${#rows[@]}"
    local memfile="$OUT/$slug.mem" errfile="$OUT/$slug.err"
    local bytes15 reps t0 t1 line note="to /dev/null; time includes the generator"
    bytes15=$(size_of "$C15")
    reps=$((STREAM_BYTES / bytes15 + 1))
    t0=$EPOCHREALTIME
    # head cuts the repetition short, so the last cat ends on a broken pipe;
    # only the formatter's own status (recorded by time) counts.
    {
        for ((r = 0; r < reps; r++)); do cat "$C15"; done |
            head -c "$STREAM_BYTES" |
            /usr/bin/time -f '%M %x' -o "$memfile" "$@" >"$OUT/$slug.log" 2>"$errfile"
    } || true
    t1=$EPOCHREALTIME
    line=$(tail -n 1 "$memfile")
    [[ "${line##* }" != 0 ]] && note="exit ${line##* }; $note"
    local elapsed
    elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
    rows+=("$label"$'\t'"stream (pipe)"$'\t'"$STREAM_BYTES"$'\t'1$'\t'"$elapsed"$'\t'"${line%% *}"$'\t'"$elapsed"$'\t'"$note")
    printf '  %-34s done\n' "$label" >&2
}

field() { printf '%s\n' "${rows[$1]}" | cut -f "$2"; }

# ---------------------------------------------------------------- runs

echo "kemptcpp: $KEMPT (${build_type:-unknown})" >&2
echo "corpus:   $C15 ($(size_of "$C15") bytes), runs: $RUNS (slow programs: $SLOW_RUNS)" >&2
b1=$(size_of "$C1") b15=$(size_of "$C15") b60=$(size_of "$C60")
null=/dev/null
log="$OUT/kemptcpp.log"

load_before=$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || echo unknown)
last_row() { echo $((${#rows[@]} - 1)); }
measure "kemptcpp" 15mb "$b15" $null "$log" "$KEMPT" -fi "$C15" -fo "$OUT/kempt-default.cpp" -no
row_kempt=0
measure "kemptcpp -bcl -t -na" 15mb "$b15" $null "$log" \
    "$KEMPT" -fi "$C15" -fo "$OUT/kempt-bcl-t-na.cpp" -no -bcl -t -na
# A named style switches on every layout setting beyond the classic ones.
measure "kemptcpp -st google" 15mb "$b15" $null "$log" \
    "$KEMPT" -fi "$C15" -fo "$OUT/kempt-st-google.cpp" -no -st google
row_google=$(last_row)
# The same to standard output, the way GNU indent is timed below: the two
# ratios to indent then differ only in the program.
measure "kemptcpp (stdout)" 15mb "$b15" $null "$OUT/kempt-stdout.cpp" "$KEMPT" -fi "$C15"
row_kempt_stdout=$(last_row)
measure "kemptcpp -qb 10" 15mb "$b15" $null "$log" "$KEMPT" -fi "$C15" -fo "$OUT/kempt-qb10.cpp" -no -qb 10
row_qb10=$(last_row)
measure "kemptcpp -qb 1000" 15mb "$b15" $null "$log" \
    "$KEMPT" -fi "$C15" -fo "$OUT/kempt-qb1000.cpp" -no -qb 1000
row_qb1000=$(last_row)
measure "crlfix" 15mb "$b15" $null "$OUT/crlfix.cpp" "$CRLFIX" "$C15"
row_crlfix=$(last_row)
row_indent=""
if [[ $have_indent == 1 ]]; then
    # -c++: the corpus is C++, which indent in its default C mode lays out
    # into an output many times the input's size. -npro: no ~/.indent.pro of
    # whoever runs this. -st: the result on standard output.
    measure "indent -npro -kr -c++ -st" 15mb "$b15" $null "$OUT/indent.cpp" \
        indent -npro -kr -c++ -st "$C15"
    row_indent=$(last_row)
fi
if [[ $have_astyle == 1 ]]; then
    measure "astyle" 15mb "$b15" "$C15" "$OUT/astyle.cpp" astyle
fi
if [[ $have_clang_format == 1 ]]; then
    # Far slower than the rest: the 1 MB slice keeps the run short.
    measure "clang-format (1 MB slice)" 1mb "$b1" "$C1" "$OUT/clang-format.cpp" clang-format
fi
measure "tr -s ' '" 15mb "$b15" "$C15" "$OUT/tr-s.cpp" tr -s ' '
measure "tr -d '\\r'" 15mb "$b15" "$C15" "$OUT/tr-d.cpp" tr -d '\r'
row_tr_d=$(last_row)
measure "wc -l" 15mb "$b15" "$C15" "$OUT/wc.txt" wc -l

# Linearity and memory flatness.
measure "kemptcpp" 1mb "$b1" $null "$log" "$KEMPT" -fi "$C1" -fo "$OUT/kempt-1mb.cpp" -no
row_1mb=$((${#rows[@]} - 1))
measure "kemptcpp" 60mb "$b60" $null "$log" "$KEMPT" -fi "$C60" -fo "$OUT/kempt-60mb.cpp" -no
row_60mb=$((${#rows[@]} - 1))
measure "kemptcpp -bcl -t -na" 60mb "$b60" $null "$log" \
    "$KEMPT" -fi "$C60" -fo "$OUT/kempt-60mb-bcl-t-na.cpp" -no -bcl -t -na
row_60mb_bcl=$(last_row)
measure "tr -s ' '" 60mb "$b60" "$C60" "$OUT/tr-s-60mb.cpp" tr -s ' '
row_tr_s60=$(last_row)
# The formatted stream goes to /dev/null: written to a file, a gigabyte of
# output is held up by the kernel's write-back of dirty pages, which says
# nothing about the formatter.
measure_stream "kemptcpp (stdin)" "$KEMPT" -fo /dev/null -no
row_stream=$((${#rows[@]} - 1))

# ---------------------------------------------------------------- report

# Ratios, rates and verdicts use the best run of each program (field 7): on a
# machine shared with other work the best run is the one least disturbed. The
# table shows the medians as well.
kempt_s_per_byte=$(awk -v t="$(field $row_kempt 7)" -v b="$b15" 'BEGIN { print t / b }')
load_after=$(cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || echo unknown)

# MB/s of a row.
rate() { awk -v t="$(field "$1" 7)" -v b="$(field "$1" 3)" 'BEGIN { printf "%.1f", (t > 0 ? b / 1e6 / t : 0) }'; }
# Time per byte of row $1 over that of row $2.
per_byte_ratio() {
    awk -v t1="$(field "$1" 7)" -v b1="$(field "$1" 3)" -v t2="$(field "$2" 7)" -v b2="$(field "$2" 3)" \
        'BEGIN { printf "%.2f", (t1 / b1) / (t2 / b2) }'
}
# PASS when awk condition $1 holds, else FAIL.
verdict() { awk "BEGIN { print ($1) ? \"PASS\" : \"FAIL\" }"; }
{
    echo
    echo "kemptcpp benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, build: ${build_type:-unknown}"
    echo "load average (1, 5, 15 min): $load_before before, $load_after after"
    echo "corpus: standard headers ($(kempt_std_dir)) + GoogleTest sources; MB = 10^6 bytes"
    echo "times: median and best wall clock; RSS: largest peak resident set over the runs"
    echo "vs kemptcpp: best time per MB relative to 'kemptcpp' on 15mb (above 1 = slower than kemptcpp)"
    echo "ratios, linearity and targets below use the best run of each program"
    echo
    printf '%-26s %-13s %7s %4s %9s %8s %7s %8s %7s %8s  %s\n' \
        program input MB runs "median s" "best s" "MB/s" "best MB/s" "RSS MB" "vs kempt" note
    printf '%-26s %-13s %7s %4s %9s %8s %7s %8s %7s %8s  %s\n' \
        -------------------------- ------------- ------- ---- --------- -------- ------- --------- ------- -------- ----
    for row in "${rows[@]}"; do
        IFS=$'\t' read -r label input bytes runs median peak best note <<<"$row"
        L="$label" I="$input" N="$note" awk -v b="$bytes" -v r="$runs" -v t="$median" -v u="$best" -v k="$peak" \
            -v ref="$kempt_s_per_byte" 'BEGIN {
            printf "%-26s %-13s %7.1f %4d %9.3f %8.3f %7.1f %9.1f %7.1f %7.2fx  %s\n",
                ENVIRON["L"], ENVIRON["I"], b / 1e6, r, t, u, (t > 0 ? b / 1e6 / t : 0), (u > 0 ? b / 1e6 / u : 0),
                k / 1024, (u / b) / ref, ENVIRON["N"] }'
    done
    echo
    lin=$(awk -v t15="$(field $row_kempt 7)" -v t60="$(field $row_60mb 7)" -v b15="$b15" -v b60="$b60" \
        'BEGIN { printf "%.3f", (t60 / t15) / (b60 / b15) }')
    awk -v t15="$(field $row_kempt 7)" -v t60="$(field $row_60mb 7)" -v b15="$b15" -v b60="$b60" 'BEGIN {
        printf "linearity: time(60mb) / time(15mb) = %.2f for sizes %.2f apart (%.3f per unit of size; 1 is linear)\n",
            t60 / t15, b60 / b15, (t60 / t15) / (b60 / b15) }'
    awk -v m1="$(field $row_1mb 6)" -v m15="$(field $row_kempt 6)" -v m60="$(field $row_60mb 6)" \
        -v ms="$(field $row_stream 6)" -v sm="$STREAM_MB" 'BEGIN {
        printf "memory: peak RSS 1mb %.1f MB, 15mb %.1f MB, 60mb %.1f MB, %d MiB stream %.1f MB\n",
            m1 / 1024, m15 / 1024, m60 / 1024, sm, ms / 1024 }'
    qb=$(awk -v a="$(field $row_qb1000 7)" -v b="$(field $row_qb10 7)" 'BEGIN { printf "%.2f", a / b }')
    echo "look-ahead: time(-qb 1000) / time(-qb 10) = $qb"
    crl=$(per_byte_ratio $row_crlfix $row_tr_d)
    echo "crlfix: time / time(tr -d '\\r') = $crl"
    trs=$(per_byte_ratio $row_60mb $row_tr_s60)
    echo "kemptcpp 60mb: time per MB / that of tr -s ' ' = $trs"
    if [[ -n "$row_indent" ]]; then
        vs_indent=$(per_byte_ratio $row_indent $row_kempt_stdout)
        vs_indent_fo=$(per_byte_ratio $row_indent $row_kempt)
        echo "kemptcpp 15mb: $vs_indent times the MB/s of indent -npro -kr -c++ -st, both to standard output ($vs_indent_fo with -fo over a new file)"
    fi
    if ! cmp -s "$OUT/kempt-default.cpp" "$OUT/kempt-qb10.cpp"; then
        echo "note: default and -qb 10 outputs differ (10 is the default look-ahead)"
    fi
    echo
    echo "targets:"
    r60=$(rate $row_60mb)
    printf '  %-4s %s\n' "$(verdict "$r60 >= 200")" "default on 60mb at least 200 MB/s: $r60 MB/s"
    printf '  %-4s %s\n' "$(verdict "$trs <= 2")" "default on 60mb within 2x of tr -s ' ' per MB: $trs"
    if [[ -n "$row_indent" ]]; then
        printf '  %-4s %s\n' "$(verdict "$vs_indent >= 10")" \
            "default on 15mb to standard output at least 10x indent -npro -kr -c++ -st: ${vs_indent}x (-fo: ${vs_indent_fo}x)"
    fi
    r60b=$(rate $row_60mb_bcl)
    printf '  %-4s %s\n' "$(verdict "$r60b >= 150")" "-bcl -t -na on 60mb at least 150 MB/s: $r60b MB/s"
    google=$(per_byte_ratio $row_google $row_kempt)
    printf '  %-4s %s\n' "$(verdict "$google <= 1.25")" "-st google within 25% of the defaults: ${google}x the time"
    printf '  %-4s %s\n' "$(verdict "$lin >= 0.9 && $lin <= 1.1")" "linear within 10%: $lin"
    printf '  %-4s %s\n' "$(verdict "$qb <= 3")" "-qb 1000 at most 3x -qb 10: $qb"
    m1=$(field $row_1mb 6) m60=$(field $row_60mb 6) ms=$(field $row_stream 6)
    printf '  %-4s %s\n' "$(verdict "$m60 - $m1 <= 2048 && $ms - $m1 <= 2048")" "$(awk -v a="$m1" -v b="$m60" \
        -v c="$ms" -v sm="$STREAM_MB" 'BEGIN { printf "peak RSS of 60mb and the %d MiB stream at most 2 MB above 1mb: %+.1f MB, %+.1f MB", sm, (b - a) / 1024, (c - a) / 1024 }')"
    printf '  %-4s %s\n' "$(verdict "$crl <= 3")" "crlfix within 3x of tr -d '\\r': $crl"
    [[ "$QUICK" == 1 ]] && echo "QUICK mode: fewer runs, ${STREAM_MB} MiB stream"
    echo "outputs and error logs: $OUT"
} | tee "$SCRATCH/results.txt"
