#include "formatter/decode/line_cutter.h"

#include <cstdint>
#include <initializer_list>

#include "formatter/model/code_text.h"

// The pieces LineCutter hands to the input queue, and the brace count of a
// piece kept whole.

namespace decoding {

// Hands pItem to the queue. A piece that was not made, or that the queue had
// no room for, is a failure; the piece is then discarded here, and when it
// is the line's last piece (its text the line's own buffer) the buffer stays
// with the caller.
bool LineCutter::queue(InputStruct* pItem, bool last) {
    if (pItem == nullptr) {
        return false;
    }
    if (pInputQueue->putLast(pItem) != 0) {
        if (last) {
            pItem->pData = nullptr;  // still the caller's line buffer
        }
        CleanInputStruct(pItem);
        return false;
    }
    taken = taken || last;
    return true;
}

bool LineCutter::queueText(std::size_t from, std::size_t to, DataTypes kind, Boolean attrib) {
    InputStruct* pItem =
        MakePiece(pLine, from, to, kind, anyCutOut ? pMarks : nullptr, 3, PieceText::Copy);
    if (pItem != nullptr) {
        pItem->attrib = attrib;
    }
    return queue(pItem, false);
}

// As queueText, for the last piece of the line: nothing of the line is
// looked at after it, so it takes the line's buffer.
bool LineCutter::queueLastText(std::size_t from, std::size_t to, DataTypes kind, Boolean attrib,
                               std::int16_t sides, Boolean opaque) {
    InputStruct* pItem =
        MakePiece(pLine, from, to, kind, anyCutOut ? pMarks : nullptr, sides, PieceText::TakeLine);
    if (pItem != nullptr) {
        pItem->attrib = attrib;
        pItem->opaque = opaque;
    }
    return queue(pItem, true);
}

// A brace piece, with the text after it starting at start. When only blanks
// are left there the brace is the line's last piece, and its text is written
// into the line's own buffer, which holds at least the brace.
bool LineCutter::queueBrace(const char* pText, DataTypes kind) {
    const bool last = FirstNonBlank(pLine, start, end) == end;
    return queue(MakeFixedPiece(pLine, pText, kind, last ? PieceText::TakeLine : PieceText::Copy),
                 last);
}

// The last piece of the line, holding pLine[from, to) whole, nothing cut out
// of it.
bool LineCutter::queueWhole(std::size_t from, std::size_t to, std::int16_t sides, bool verbatim,
                            std::int32_t splicedBraces, std::size_t openComment) {
    // The piece's text begins where the trim leaves it.
    const std::size_t textStart = (sides & 1) != 0 ? FirstNonBlank(pLine, from, to) : from;
    InputStruct* pItem = MakePiece(pLine, from, to, Code, nullptr, sides, PieceText::TakeLine);
    if (pItem != nullptr) {
        pItem->opaque = True;
        pItem->verbatim = verbatim ? True : False;
        pItem->splicedBraces = splicedBraces;
        if (openComment != kNone && openComment >= textStart && openComment < to &&
            openComment - textStart <= static_cast<std::size_t>(INT16_MAX)) {
            pItem->openCommentAt = static_cast<std::int16_t>(openComment - textStart);
        }
    }
    return queue(pItem, true);
}

// Opening less closing braces in the code of pLine[from, to) before the
// line's first comment as the scan found it, literals passed over by the
// reader of code text. Read before the piece takes the line.
std::int32_t LineCutter::codeBraces(std::size_t from, std::size_t to, const LineFacts& line) const {
    std::size_t codeEnd = to;
    for (const std::size_t opener : {line.lineComment, line.blockOpener}) {
        if (opener != kNone && opener >= from && opener < codeEnd) {
            codeEnd = opener;
        }
    }
    return code_text::BraceBalance(pLine + from, codeEnd - from);
}

}  // namespace decoding
