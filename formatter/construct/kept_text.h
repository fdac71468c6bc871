// The text of the piece that later pieces of its input line are joined onto
// (cuddled braces, brace lists): it grows in place, with its length known
// and room kept after it, so that a line of many pieces joined one after
// another costs time in proportion to its length, not to its length times
// its pieces.
#pragma once

#include <cstddef>

#include "formatter/model/line_items.h"

namespace construction {

class KeptText {
  public:
    // The piece joined onto from now on (on the queue, its text owned by it),
    // or null for none.
    void keep(InputStruct* pNew);
    InputStruct* piece() const { return pPiece; }
    std::size_t length() const { return textLength; }
    // The last byte of the text; NUL for an empty text.
    char last() const { return textLength > 0 ? pPiece->pData[textLength - 1] : '\0'; }
    // Appends a blank when `blank`, then pText, to the kept piece's text;
    // false when memory ran out (the text is then as it was).
    bool append(const char* pText, bool blank);

  private:
    InputStruct* pPiece = nullptr;
    std::size_t textLength = 0;
    std::size_t room = 0;  // bytes the text's array holds, its NUL included
};

}  // namespace construction
