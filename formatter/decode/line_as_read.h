// What is kept of an input line as it was read, for the settings that must
// know afterwards where the decoder's pieces stood in it (CommentPlaces).
// The decoder takes the line over and moves its bytes as it cuts it, so it
// keeps here what is needed before it changes anything. Most lines become
// one piece that begins at the line's first byte that is not blank; of such
// a line only the column of that byte is kept, which saves copying the line
// and finding the piece in it again. Of any other line a copy is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class LineAsRead {
  public:
    // Columns are counted with a tab going to the next multiple of tabWidth
    // (above 0).
    explicit LineAsRead(std::int16_t tabWidth) : tabWidth(tabWidth) {}
    ~LineAsRead() { delete[] pCopy; }
    LineAsRead(const LineAsRead&) = delete;
    LineAsRead& operator=(const LineAsRead&) = delete;

    // For the decoder, before it changes pLine, one of the two for each
    // line. keepLine: keeps a copy of pLine[0, length); false when memory
    // ran out. keepLead: the line becomes one piece whose text begins at
    // start, after nothing but blanks; keeps the column of start.
    bool keepLine(const char* pLine, std::size_t length);
    void keepLead(const char* pLine, std::size_t start);

    // Which of the two the decoder called last: true for keepLine.
    bool whole() const { return isWhole; }
    // After keepLine: the copy, NUL-terminated, and its length.
    const char* text() const { return pCopy; }
    std::size_t length() const { return copyLength; }
    // After keepLead: the column of the line's one piece.
    std::int32_t leadColumn() const { return lead; }

  private:
    std::int16_t tabWidth;
    bool isWhole = false;
    std::int32_t lead = 0;
    char* pCopy = nullptr;
    std::size_t capacity = 0;
    std::size_t copyLength = 0;
};

namespace as_read {

// True when pText[0, count) holds nothing but the byte that `pattern` holds
// eight of: a word at a time, the last word overlapping the one before where
// the count is no multiple of it.
inline bool AllOf(const char* pText, std::size_t count, std::uint64_t pattern) {
    if (count >= 8) {
        std::uint64_t word;
        for (std::size_t at = 0; at + 8 < count; at += 8) {
            std::memcpy(&word, pText + at, sizeof word);
            if (word != pattern) {
                return false;
            }
        }
        std::memcpy(&word, pText + count - 8, sizeof word);
        return word == pattern;
    }
    if (count >= 4) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, pText, sizeof first);
        std::memcpy(&last, pText + count - 4, sizeof last);
        return first == static_cast<std::uint32_t>(pattern) &&
               last == static_cast<std::uint32_t>(pattern);
    }
    for (std::size_t at = 0; at < count; ++at) {
        if (pText[at] != static_cast<char>(pattern)) {
            return false;
        }
    }
    return true;
}

// The column of pLine[start] when pLine[0, start) holds blanks alone: a tab
// goes to the next multiple of tabWidth, any other byte one column on.
// keepLead's way for an indentation of mixed blanks, and the one the tests
// hold its shortcuts to.
inline std::int32_t ColumnOf(const char* pLine, std::size_t start, std::int16_t tabWidth) {
    std::int32_t column = 0;
    for (std::size_t at = 0; at < start; ++at) {
        column = pLine[at] == '\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
    }
    return column;
}

}  // namespace as_read

inline void LineAsRead::keepLead(const char* pLine, std::size_t start) {
    isWhole = false;
    // Nearly every indentation is spaces alone, or tabs alone, and its
    // column follows from its length.
    if (as_read::AllOf(pLine, start, 0x2020202020202020u)) {
        lead = static_cast<std::int32_t>(start);
        return;
    }
    if (as_read::AllOf(pLine, start, 0x0909090909090909u)) {
        lead = static_cast<std::int32_t>(start) * tabWidth;
        return;
    }
    lead = as_read::ColumnOf(pLine, start, tabWidth);
}
