// The diff git writes, read: the lines of each file that its hunks touch,
// and the file names of its headers, unquoted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/line_ranges.h"

// What -git REV makes of one file.
enum class GitChange : std::int16_t {
    Unchanged,     // as it was at REV (or only renamed, or only its mode changed): left alone
    Lines,         // lines differ from REV: ranges holds the new file's lines that do
    WholeFile,     // new since REV: formatted whole
    Untracked,     // git does not track it: left alone, and named
    NoRepository,  // no repository holds it: an error for this path
};

struct GitFileChange {
    GitChange change = GitChange::Unchanged;
    LineRanges ranges;  // with Lines
};

// Reads the output of git diff -U0 (with the a/ and b/ prefixes) as it comes
// and gives each file named after "+++ " the lines of the new file that its
// hunks touch. A hunk "@@ -a,b +c,d @@" with d > 0 gives the lines c to
// c + d - 1; a pure removal (d = 0) gives the one line that now follows the
// removed ones (c + 1), whose layout the removal can change. A file new since
// the commit is taken whole. The lines of a hunk are counted off (b removed,
// d added), never read as headers, whatever they hold; only a line's first
// byte is looked at there, so a line of any length costs no memory.
class DiffRangeReader {
  public:
    // Where the files go.
    class Files {
      public:
        virtual ~Files() = default;
        // The change to fill for the file pPath (length bytes, as named in
        // the repository, unquoted), or null when the file is not wanted.
        virtual GitFileChange* find(const char* pPath, std::size_t length) = 0;
    };

    explicit DiffRangeReader(Files& files) : files_(files) {}
    DiffRangeReader(const DiffRangeReader&) = delete;
    DiffRangeReader& operator=(const DiffRangeReader&) = delete;

    // Takes the next bytes of the diff. False when memory ran out (the
    // changes filled so far may then be short of ranges).
    bool take(const char* pBytes, std::size_t length);
    // The end of the diff: a last line without its line end is read. False
    // when memory ran out.
    bool finish();

  private:
    // A header line longer than this is no file name git writes (a path is
    // at most PATH_MAX bytes, quoted at most four per byte).
    static constexpr std::size_t kMostLine = 4 * 4096 + 64;

    bool line();
    bool hunkHeader();
    void fileName();

    Files& files_;
    char line_[kMostLine];
    std::size_t length_ = 0;
    bool longLine_ = false;           // the line read so far is longer than line_ holds
    bool lineStarted_ = false;        // some byte of the current line has been taken
    bool newFile_ = false;            // "new file mode" since the last "diff --git"
    GitFileChange* pFile_ = nullptr;  // the file of the hunks that follow, if wanted
    std::uint64_t removedLeft_ = 0;   // lines of the current hunk still to come
    std::uint64_t addedLeft_ = 0;
};

// Turns a file name as git writes it in a diff header (quoted when it holds
// a byte git escapes: "a\tb\303\251", with \a \b \t \n \v \f \r \" \\ and
// three octal digits) into its bytes, in place; pName holds length bytes.
// Returns the length of the name, or -1 for a quoted name that does not
// read (it is then no name git wrote).
long UnquoteGitName(char* pName, std::size_t length);
