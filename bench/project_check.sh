#!/usr/bin/env bash
# A project that keeps its settings in a .kemptcpp at its top: checks, on
# copies of the GoogleTest sources, that
#   1. kemptcpp -in run from another folder gives exactly the tree that
#      kemptcpp -st google -in (the same settings as directives) gives on a
#      copy without the project file;
#   2. kemptcpp -diff -in, piped to git apply (and, on another copy, to
#      patch -p1), gives that same tree, and writes nothing itself;
# and times the -diff run and the search for project files.
#
# Usage: bench/project_check.sh
# Environment:
#   BUILD_DIR   build folder with formatter/kemptcpp (default: build/default)
#   NO_BUILD=1  use the program already in BUILD_DIR, build nothing
#   SCRATCH     folder for the copies (default /tmp/kempt-project-check)
#   SOURCES     the tree to copy (default /usr/src/googletest)
#   PROJECT     the lines of the project file (default "STYLE = GOOGLE")
#   DIRECTIVES  the same settings as directives (default "-st google")
# Exit status: 0 every tree as expected, 1 a difference (shown), 2 set-up error.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
BUILD_DIR=${BUILD_DIR:-$repo/build/default}
SCRATCH=${SCRATCH:-/tmp/kempt-project-check}
SOURCES=${SOURCES:-/usr/src/googletest}
PROJECT=${PROJECT:-STYLE = GOOGLE}
DIRECTIVES=${DIRECTIVES:--st google}
read -r -a directives <<< "$DIRECTIVES"
# shellcheck source=bench/tools.sh
source "$here/tools.sh"
kempt_check_scratch "$SCRATCH"
[[ -d "$SOURCES" ]] || { echo "no $SOURCES" >&2; exit 2; }
command -v git >/dev/null && command -v patch >/dev/null || { echo "git and patch are needed" >&2; exit 2; }

if [[ "${NO_BUILD:-0}" != 1 ]]; then
    (cd "$repo" && cmake --preset default >/dev/null && cmake --build --preset default -j 6 >/dev/null)
fi
kempt="$BUILD_DIR/formatter/kemptcpp"
[[ -x "$kempt" ]] || { echo "no $kempt" >&2; exit 2; }
kempt=$(cd "$(dirname "$kempt")" && pwd)/kemptcpp

rm -rf "$SCRATCH"
mkdir -p "$SCRATCH/elsewhere"
# A copy with a repository and the project file at its top.
project_copy() {
    cp -a "$SOURCES" "$1"
    git -C "$1" init -q
    printf '%s\n' "$PROJECT" > "$1/.kemptcpp"
}
project_copy "$SCRATCH/project"
project_copy "$SCRATCH/checked"
project_copy "$SCRATCH/by_git"
project_copy "$SCRATCH/by_patch"
cp -a "$SOURCES" "$SCRATCH/styled"
git -C "$SCRATCH/styled" init -q

failed=0
# The trees compared without the repository and the project file.
same_tree() {
    if diff -r -q -x .git -x .kemptcpp "$1" "$2" >/dev/null; then
        echo "same: $3"
    else
        echo "DIFFERENT: $3"
        diff -r -q -x .git -x .kemptcpp "$1" "$2" | head -20
        failed=1
    fi
}

(cd "$SCRATCH/elsewhere" && "$kempt" -in ../project) | tail -1 | sed 's/^/project file, from another folder: /'
(cd "$SCRATCH/elsewhere" && "$kempt" "${directives[@]}" -in ../styled) | tail -1 | sed "s/^/$DIRECTIVES: /"
same_tree "$SCRATCH/project" "$SCRATCH/styled" "kemptcpp -in (project file) and kemptcpp $DIRECTIVES -in"
if diff -r -q -x .git -x .kemptcpp "$SOURCES" "$SCRATCH/project" >/dev/null; then
    echo "DIFFERENT: formatting changed nothing, the check would prove nothing"
    failed=1
fi

set +e
start=$(date +%s.%N)
(cd "$SCRATCH/checked" && "$kempt" -diff -in .) > "$SCRATCH/tree.diff" 2> "$SCRATCH/diff.errors"
status=$?
end=$(date +%s.%N)
set -e
echo "kemptcpp -diff -in .: status $status, $(wc -l < "$SCRATCH/tree.diff") diff lines, $(tail -1 "$SCRATCH/diff.errors"), $(echo "$end - $start" | bc) s"
[[ $status -eq 1 ]] || { echo "DIFFERENT: -diff ended with $status, not 1"; failed=1; }
same_tree "$SOURCES" "$SCRATCH/checked" "-diff wrote nothing"
(cd "$SCRATCH/by_git" && git apply) < "$SCRATCH/tree.diff"
same_tree "$SCRATCH/project" "$SCRATCH/by_git" "the diff applied with git apply"
(cd "$SCRATCH/by_patch" && patch -p1 --batch --quiet) < "$SCRATCH/tree.diff"
same_tree "$SCRATCH/project" "$SCRATCH/by_patch" "the diff applied with patch -p1"

# The cost of the search: -chk with the project file against -chk with the
# style named and no search, best of five each.
best_of_five() {
    local best="" run t0 t1 took
    for run in 1 2 3 4 5; do
        t0=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        t1=$(date +%s.%N)
        took=$(echo "$t1 - $t0" | bc)
        if [[ -z "$best" ]] || (( $(echo "$took < $best" | bc) )); then best=$took; fi
    done
    echo "$best"
}
echo "-chk -in with the project file, best of 5: $(cd "$SCRATCH/checked" && best_of_five "$kempt" -chk -in .) s"
echo "-np $DIRECTIVES -chk -in, best of 5: $(cd "$SCRATCH/checked" && best_of_five "$kempt" -np "${directives[@]}" -chk -in .) s"
exit $failed
