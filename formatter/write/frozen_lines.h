// The input lines of a run that are written exactly as they were read (a
// format-off region, a line outside the ranges a run may change): the text
// of each, kept from when it is read until the writer reaches its output
// lines. The layout still makes and counts those lines as if they were
// formatted; the writer writes the kept text in their place, each input line
// once, in order, and nothing of the lines made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class FrozenLines {
  public:
    FrozenLines() = default;
    ~FrozenLines();
    FrozenLines(const FrozenLines&) = delete;
    FrozenLines& operator=(const FrozenLines&) = delete;

    // Keeps a copy of pText[0, length), the text of input line `number`,
    // which is above that of every line kept before. False when memory ran
    // out (nothing is kept then).
    bool keep(std::uint32_t number, const char* pText, std::size_t length);

    // Some kept line is not written yet.
    bool waiting() const { return count_ > 0; }

    // Writes to pOutFile, each with a line feed, and forgets the kept lines
    // numbered below `number` (all of them with through, up to and including
    // number). The writer calls writeThrough for a frozen output line, with
    // the last input line it came of, and writeBefore for another line, with
    // the first: a frozen input line none of whose output lines is left
    // still goes out in its place.
    void writeBefore(std::FILE* pOutFile, std::uint32_t number) {
        writeUpTo(pOutFile, number, false);
    }
    void writeThrough(std::FILE* pOutFile, std::uint32_t number) {
        writeUpTo(pOutFile, number, true);
    }
    // Writes every line still kept, at the end of the input.
    void writeAll(std::FILE* pOutFile) { writeUpTo(pOutFile, UINT32_MAX, true); }

    // The length of the line pLine[0, length) as read without the carriage
    // return of a CR LF line end, which the reader leaves on it; a carriage
    // return before that one is text, as the decoder keeps it.
    static std::size_t WithoutLineEnd(const char* pLine, std::size_t length) {
        const bool lineEndCr = length > 0 && pLine[length - 1] == '\r';
        return lineEndCr && !(length > 1 && pLine[length - 2] == '\r') ? length - 1 : length;
    }

  private:
    struct Kept {
        std::uint32_t number;
        char* pText;
        std::size_t length;
    };
    void writeUpTo(std::FILE* pOutFile, std::uint32_t number, bool through);

    // A ring of capacity_ entries, count_ of them kept from first_ on.
    Kept* pKept_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};
