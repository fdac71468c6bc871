#!/usr/bin/env bash
# Peak resident memory of kemptcpp and crlfix on generated inputs of 1 MB,
# 100 MB and 1 GB. Each input is streamed from a generator through a pipe,
# so nothing large is written to disk; the figures should stay flat, since
# only the look-ahead lines are ever held.
#
# Usage: bench/memory_flat.sh
# Environment:
#   BUILD_DIR  build folder with the programs (default: build/default)
#   SIZES_MB   sizes to run, in MiB (default: "1 100 1024")
#
# Prints one line per program, settings and size: the bytes fed in, the
# bytes written, the wall time and the peak resident set (GNU time's %M).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
BUILD_DIR=${BUILD_DIR:-$repo/build/default}
SIZES_MB=${SIZES_MB:-"1 100 1024"}
kemptcpp=$BUILD_DIR/formatter/kemptcpp
crlfix=$BUILD_DIR/crlfix/crlfix
gnu_time=/usr/bin/time

for program in "$kemptcpp" "$crlfix" "$gnu_time"; do
    [[ -x "$program" ]] || {
        echo "error: $program missing (build the default preset; GNU time is the package 'time')" >&2
        exit 1
    }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One mebibyte of source, made of whole lines: functions with nested blocks,
# unbraced statements, case groups, comments beside code and alone, block
# comments over lines, strings holding braces, CR LF line ends, and one
# 16 KB line, so that neither nesting nor line length builds up over a run.
make_chunk() {
    local snippet
    snippet=$(
        cat <<'EOF'
// A function with a little of everything.
static int Work(int value, const char* pText)
{
  int total = 0;   // running sum
  /* a block comment
     over two lines */
  for (int index = 0; index < value; ++index)
  {
    if (index % 3 == 0)
    total += index;
    else if (index % 3 == 1) { total -= 1; }
    else
    {
      switch (index)
      {
      case 2:
      total *= 2;
      break;
      default:
      total += pText[0] == '{' ? 1 : 0;
      break;
      }
    }
  }
  const char* pBraces = "} { not a block }";   // braces in a string
  while (total > 1000) total /= 2;
  return total + (pBraces[0] == '}');
}
class Holder {
public:
  int Get() const { return stored; }
private:
  int stored = 0;
};
EOF
    )
    local block="$snippet"$'\n'
    block+="int crlf_line = 1;"$'\r\n'
    local chunk=""
    while ((${#chunk} < 1048576 - 20000)); do
        chunk+="$block"
    done
    chunk+="int long_line = $(printf '%16000s' '' | tr ' ' '1');"$'\n'
    # Pad with short lines to exactly one mebibyte.
    while ((${#chunk} < 1048576 - 8)); do
        chunk+="x = 1;"$'\n'
    done
    while ((${#chunk} < 1048576 - 1)); do
        chunk+=" "
    done
    chunk+=$'\n'
    printf '%s' "$chunk"
}
make_chunk >"$scratch/chunk.cpp"
chunk_bytes=$(wc -c <"$scratch/chunk.cpp")

# Writes the chunk $1 times to standard output.
generate() {
    local count
    for ((count = 0; count < $1; ++count)); do
        cat "$scratch/chunk.cpp"
    done
}

# run LABEL MIB COMMAND...: streams MIB mebibytes into COMMAND's standard
# input and prints the figures.
run() {
    local label=$1 mib=$2
    shift 2
    local written
    written=$(generate "$mib" | "$gnu_time" -f '%M %e %x' -o "$scratch/time" "$@" | wc -c)
    local peak_kb seconds status
    read -r peak_kb seconds status <"$scratch/time"
    if [[ "$status" != 0 ]]; then
        echo "error: $label on $mib MiB exited with $status" >&2
        exit 1
    fi
    printf '%-36s %6s MiB in %14s bytes, out %14s bytes, %8s s, peak RSS %7s KiB\n' \
        "$label" "$mib" "$((mib * chunk_bytes))" "$written" "$seconds" "$peak_kb"
}

echo "chunk: $chunk_bytes bytes; programs from $BUILD_DIR"
for mib in $SIZES_MB; do
    run "kemptcpp (defaults)" "$mib" "$kemptcpp"
done
for mib in $SIZES_MB; do
    run "kemptcpp -bcl -t -na -nq -f 1 -qb 40" "$mib" "$kemptcpp" -bcl -t -na -nq -f 1 -qb 40
done
for mib in $SIZES_MB; do
    run "crlfix" "$mib" "$crlfix" /dev/stdin
done
