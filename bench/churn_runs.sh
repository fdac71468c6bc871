#!/usr/bin/env bash
# The runs the churn scripts share: a tree formatted file by file, and the
# lines two trees differ in. Both read JOBS (parallel runs).

# run_tree CORPUS_ROOT LIST OUT_DIR CMD...: formats every file of LIST, from
# standard input to standard output, into the same relative path under
# OUT_DIR. A run that fails is listed in OUT_DIR.failed.
run_tree() {
    local root="$1" list="$2" out="$3"
    shift 3
    rm -rf "$out" "$out.failed"
    mkdir -p "$out"
    # xargs appends the file names after the command's words; the first word
    # the worker gets says how many of the words are the command.
    # shellcheck disable=SC2016
    CHURN_ROOT="$root" CHURN_OUT="$out" xargs -0 -P "$JOBS" -n 16 bash -c '
        cmd=("${@:2:$1}")
        for rel in "${@:$(($1 + 2))}"; do
            mkdir -p "$CHURN_OUT/$(dirname "$rel")"
            "${cmd[@]}" <"$CHURN_ROOT/$rel" >"$CHURN_OUT/$rel" 2>/dev/null ||
                echo "$rel" >>"$CHURN_OUT.failed"
        done' churn $# "$@" <"$list"
}

# count_changes ROOT_A LIST ROOT_B: prints "changed-lines total-lines
# changed-files files" for LIST under ROOT_A against the same files under ROOT_B.
count_changes() {
    local a="$1" list="$2" b="$3"
    CHURN_A="$a" CHURN_B="$b" xargs -0 -P "$JOBS" -n 32 bash -c '
        for rel in "$@"; do
            total=$(wc -l <"$CHURN_A/$rel")
            if cmp -s "$CHURN_A/$rel" "$CHURN_B/$rel"; then
                echo "0 $total 0"
            else
                changed=$(diff -a -- "$CHURN_A/$rel" "$CHURN_B/$rel" | grep -c "^>" || true)
                echo "$changed $total 1"
            fi
        done' churn <"$list" |
        awk '{ c += $1; t += $2; f += $3; n++ } END { printf "%d %d %d %d\n", c, t, f, n }'
}
