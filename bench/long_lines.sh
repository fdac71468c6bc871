#!/usr/bin/env bash
# Time and peak memory of kemptcpp on one very long line, in the settings
# and named styles that work on the pieces of a line: the check that a line
# costs time in proportion to its length, and the memory it holds.
#
# Usage: bench/long_lines.sh
# Environment:
#   BUILD_DIR   build folder with kemptcpp (default: build/default)
#   KEMPTCPP    the program itself, instead of the one in BUILD_DIR
#   SCRATCH     folder for the generated lines (default /tmp/kempt-long-lines)
#   COUNTS      units per line for the first table (default "10000 100000 1000000 10000000")
#   SIZES_MB    line sizes for the second table, in MB (default "1 10 100"; empty: none)
#   SETTINGS    settings of the first table, separated by ";" (default: the defaults, -cb,
#               -kc, -bcl, -ic, -ki, and each named style)
#   LIMIT_MB    address-space limit of each run (ulimit -v), so that a run that needs more
#               memory than the machine has fails instead of swapping (default 8192)
#   TIMEOUT     seconds after which a run is stopped (default 300)
#
# Each line is generated once, with a newline at its end, and fed from a file
# to kemptcpp writing to /dev/null. The units: a lone «{» (one piece each), a
# block «{ z(); }» (three pieces), a block comment «/* c */ » (one piece, and
# one comment of the line's comment text) and plain code «int a = b + c *
# (d - e); » (nothing to cut). Figures: wall time, time per MB, peak resident set (GNU
# time %M) and its ratio to the line's bytes. MB here means 10^6 bytes.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
# shellcheck source=bench/tools.sh
source "$here/tools.sh"

BUILD_DIR=${BUILD_DIR:-$repo/build/default}
SCRATCH=${SCRATCH:-/tmp/kempt-long-lines}
COUNTS=${COUNTS-"10000 100000 1000000 10000000"}
SIZES_MB=${SIZES_MB-"1 10 100"}
SETTINGS=${SETTINGS:-";-cb;-kc;-bcl;-ic;-ki;-st google;-st llvm;-st attach"}
LIMIT_MB=${LIMIT_MB:-8192}
TIMEOUT=${TIMEOUT:-300}
kemptcpp=${KEMPTCPP:-$BUILD_DIR/formatter/kemptcpp}
gnu_time=/usr/bin/time

kempt_check_scratch "$SCRATCH"
[[ -x "$kemptcpp" ]] || die "$kemptcpp missing (build the default preset)"
[[ -x "$gnu_time" ]] || die "GNU time missing (the package 'time')"
mkdir -p "$SCRATCH"

declare -A units=(
    [brace]='{'
    [block]='{ z(); }'
    [code]='int a = b + c * (d - e); '
    [comment]='/* c */ '
)

# line UNIT BYTES: the file of one line of UNIT repeated to BYTES bytes (the
# last unit cut short), then a newline.
line() {
    local name=$1 bytes=$2
    local file=$SCRATCH/$name.$bytes.cpp
    if [[ ! -f "$file" ]]; then
        { yes "${units[$name]}" | tr -d '\n' | head -c "$bytes"; echo; } >"$file"
    fi
    echo "$file"
}

# run FILE SETTINGS...: prints "seconds peak-KB", or "- -" and the reason.
run() {
    local file=$1
    shift
    local status=0
    (
        ulimit -v $((LIMIT_MB * 1024))
        timeout "$TIMEOUT" "$gnu_time" -f '%e %M' -o "$SCRATCH/time" "$kemptcpp" "$@" \
            <"$file" >/dev/null 2>"$SCRATCH/stderr"
    ) || status=$?
    if [[ $status == 124 ]]; then
        echo "- - over ${TIMEOUT}s"
    elif [[ $status != 0 ]]; then
        echo "- - status $status (limit ${LIMIT_MB} MB)"
    else
        tail -n 1 "$SCRATCH/time"
    fi
}

# row LABEL FILE SETTINGS...: one line of a table.
row() {
    local label=$1 file=$2
    shift 2
    local bytes seconds peak rest
    bytes=$(stat -c %s "$file")
    read -r seconds peak rest <<<"$(run "$file" "$@")"
    if [[ "$seconds" == - ]]; then
        printf '| %s | %s | %.1f | %s | | | |\n' "$label" "${*:-defaults}" \
            "$(echo "$bytes / 1000000" | bc -l)" "$rest"
        return
    fi
    awk -v label="$label" -v settings="${*:-defaults}" -v bytes="$bytes" -v s="$seconds" \
        -v kb="$peak" 'BEGIN {
            mb = bytes / 1e6
            printf "| %s | %s | %.2f | %.2f | %.3f | %.1f | %.1f |\n", label, settings, mb, s,
                s / mb, kb / 1024, kb * 1024 / bytes
        }'
}

echo "kemptcpp: $kemptcpp"
echo
echo "Lines of n units: each setting"
echo
echo "| line | settings | MB | seconds | s/MB | peak MiB | peak / line bytes |"
echo "|---|---|---|---|---|---|---|"
IFS=';' read -r -a settings <<<"$SETTINGS"
for unit in brace block comment; do
    for count in $COUNTS; do
        bytes=$((count * ${#units[$unit]}))
        file=$(line "$unit" "$bytes")
        for setting in "${settings[@]}"; do
            # shellcheck disable=SC2086
            row "$count × «${units[$unit]% }»" "$file" $setting
        done
    done
done

echo
echo "Lines of 1, 10 and 100 MB: the defaults and -st google"
echo
echo "| line | settings | MB | seconds | s/MB | peak MiB | peak / line bytes |"
echo "|---|---|---|---|---|---|---|"
for unit in brace block code; do
    for mb in $SIZES_MB; do
        file=$(line "$unit" $((mb * 1000000)))
        row "$mb MB of «${units[$unit]% }»" "$file"
        row "$mb MB of «${units[$unit]% }»" "$file" -st google
    done
done
