# Shared by run.sh and compare_outputs.sh (sourced, not run): finds the
# machine's own C++ sources and builds the benchmark corpus from them.
#
# The corpus is real-world C++ of the kind the formatter is meant for: every
# regular file of the standard library headers the compiler uses (the folder
# it takes <vector> from), followed by the GoogleTest sources. Nothing is
# downloaded; a machine without these packages cannot make the corpus.

# Prints the folder g++ takes <vector> from, e.g. /usr/include/c++/12.
# KEMPT_STD_DIR overrides the search.
kempt_std_dir() {
    if [[ -n "${KEMPT_STD_DIR:-}" ]]; then
        printf '%s\n' "$KEMPT_STD_DIR"
        return
    fi
    local cxx="${CXX:-g++}"
    command -v "$cxx" >/dev/null || {
        echo "error: $cxx not found; set KEMPT_STD_DIR to a standard header folder" >&2
        return 1
    }
    local vector_path
    vector_path=$(echo '#include <vector>' | "$cxx" -x c++ -M - 2>/dev/null |
        tr ' \\' '\n\n' | grep -E '/vector$' | head -n 1)
    [[ -n "$vector_path" ]] || {
        echo "error: cannot find where $cxx takes <vector> from" >&2
        return 1
    }
    dirname "$vector_path"
}

# Lists, NUL-separated and sorted so the corpus is the same on every run, the
# files that make up the corpus: all regular files under the standard header
# folder, then the GoogleTest sources (*.h *.cc *.cpp).
kempt_corpus_files() {
    local std_dir gtest_dir="${KEMPT_GTEST_DIR:-/usr/src/googletest}"
    std_dir=$(kempt_std_dir) || return 1
    [[ -d "$std_dir" ]] || {
        echo "error: standard header folder $std_dir missing" >&2
        return 1
    }
    find "$std_dir" -type f -print0 | LC_ALL=C sort -z
    if [[ -d "$gtest_dir" ]]; then
        find "$gtest_dir" -type f \( -name '*.h' -o -name '*.cc' -o -name '*.cpp' \) -print0 |
            LC_ALL=C sort -z
    else
        echo "warning: $gtest_dir missing; corpus holds the standard headers only" >&2
    fi
}

# Makes, in the scratch folder $1, unless already there and complete:
#   corpus-15mb.cpp  the corpus files concatenated (about 15 MB)
#   corpus-60mb.cpp  the same four times
#   corpus-1mb.cpp   the first megabyte of it, cut at a line end
# A file list (corpus.files) records what went in; a changed list remakes all.
kempt_make_corpus() {
    local scratch="$1"
    mkdir -p "$scratch"
    local list="$scratch/corpus.files" new_list="$scratch/corpus.files.new"
    kempt_corpus_files | tr '\0' '\n' >"$new_list"
    if [[ -s "$scratch/corpus-1mb.cpp" && -f "$list" ]] && cmp -s "$list" "$new_list"; then
        rm -f "$new_list"
        return 0
    fi
    rm -f "$scratch"/corpus-*.cpp
    kempt_corpus_files | xargs -0 cat >"$scratch/corpus-15mb.cpp.tmp"
    mv "$scratch/corpus-15mb.cpp.tmp" "$scratch/corpus-15mb.cpp"
    local i
    for i in 1 2 3 4; do cat "$scratch/corpus-15mb.cpp"; done >"$scratch/corpus-60mb.cpp"
    head -c 1048576 "$scratch/corpus-15mb.cpp" | sed '$d' >"$scratch/corpus-1mb.cpp"
    mv "$new_list" "$list"
}
