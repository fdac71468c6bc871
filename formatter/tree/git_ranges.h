// GitRanges: for a run in place with -git REV, the lines of each file that
// differ from the commit REV, as git reports them, so that only those lines
// are formatted. git runs as a process of its own, its arguments a list
// (never through a shell), in the repository of the files, with the
// settings of the user and of the repository kept from changing what it
// reports: no colour, the a/ and b/ prefixes, no context lines, no external
// diff or text conversion, literal paths, file names quoted only where git
// must.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "formatter/tree/git_diff.h"

enum class GitRangesFound : std::int16_t {
    Found,     // every file's change is known
    Failed,    // git could not be run, the commit is unknown, or git failed: said why
    NoMemory,  // memory ran out; nothing is known
};

// Up to this many files of a repository, git is given each file's path;
// beyond, the folders that hold them.
constexpr std::size_t kMostNamedFiles = 64;

// For each of the count files ppPaths names (a null entry is skipped), the
// change since the commit pRevision, into pChanges[index]. Each path's
// repository is the nearest folder at or above its folder that holds a
// ".git" entry (a folder, or the file of a worktree or submodule). Per
// repository two git calls run at once, both given the files' paths (up to
// mostNamedFiles files; beyond, the folders that hold them, of which the
// other files are passed over): ls-files, for the files git tracks, and one
// diff of the working tree against pRevision^{commit}. Their paths are
// split over more calls only when they would not fit on one command line.
// A file that the diff calls new is asked about again, with the files
// removed since the commit, so that a renamed file gets only its changed
// lines. When the diff fails, rev-parse tells whether the commit is
// unknown. Failures are said on pMessages; nothing else is printed.
GitRangesFound FindGitRanges(const char* pRevision, const char* const* ppPaths, std::size_t count,
                             GitFileChange* pChanges, std::FILE* pMessages,
                             std::size_t mostNamedFiles = kMostNamedFiles);
