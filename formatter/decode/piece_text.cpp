#include "formatter/decode/piece_text.h"

#include <cstring>
#include <new>

#include "formatter/decode/decoder_bytes.h"

namespace decoding {

namespace {

// Copies the bytes of pSource[from, to) that are not cut out (pMarks; null:
// all of them) to pTarget, and returns how many were kept. With marks,
// pTarget may be pSource itself: bytes only ever move towards the front, so
// none is overwritten before it has been read.
std::size_t KeepUncut(char* pTarget, const char* pSource, std::size_t from, std::size_t to,
                      const unsigned char* pMarks) {
    if (pMarks == nullptr) {
        std::memmove(pTarget, pSource + from, to - from);
        return to - from;
    }
    std::size_t kept = 0;
    for (std::size_t index = from; index < to; ++index) {
        if ((pMarks[index] & kCutOut) == 0) {
            pTarget[kept++] = pSource[index];
        }
    }
    return kept;
}

// Trims pText[0, length) in place, by sides, and ends it with a NUL.
inline void TrimInPlace(char* pText, std::size_t length, std::int16_t sides) {
    if (sides == 0) {
        pText[length] = '\0';
        return;
    }
    std::size_t start = 0;
    std::size_t end = length;
    TrimSpan(pText, start, end, sides);
    if (start > 0) {
        std::memmove(pText, pText + start, end - start);
    }
    pText[end - start] = '\0';
}

}  // namespace

InputStruct* MakeCutOrCopiedPiece(char* pLine, std::size_t from, std::size_t to, DataTypes kind,
                                  const unsigned char* pMarks, std::int16_t sides, PieceText how) {
    // MakePiece itself makes a line taken over without marks; the same comes
    // out here for one.
    if (pMarks == nullptr) {
        // With nothing cut out, trimming the span gives the text that
        // trimming the text would.
        TrimSpan(pLine, from, to, sides);
        sides = 0;
    }
    if (how == PieceText::TakeLine) {
        InputStruct* pItem = NewPiece(kind, pLine);
        if (pItem == nullptr) {
            return nullptr;
        }
        TrimInPlace(pLine, KeepUncut(pLine, pLine, from, to, pMarks), sides);
        return pItem;
    }
    char* pText = new (std::nothrow) char[to - from + 1];
    if (pText == nullptr) {
        return nullptr;
    }
    const std::size_t kept = KeepUncut(pText, pLine, from, to, pMarks);
    InputStruct* pItem = NewPiece(kind, pText);
    if (pItem == nullptr) {
        delete[] pText;
        return nullptr;
    }
    TrimInPlace(pText, kept, sides);
    return pItem;
}

InputStruct* MakeFixedPiece(char* pLine, const char* pText, DataTypes kind, PieceText how) {
    const std::size_t length = std::strlen(pText);
    if (how == PieceText::TakeLine) {
        InputStruct* pItem = NewPiece(kind, pLine);
        if (pItem != nullptr) {
            std::memcpy(pLine, pText, length + 1);
        }
        return pItem;
    }
    char* pCopy = new (std::nothrow) char[length + 1];
    if (pCopy == nullptr) {
        return nullptr;
    }
    std::memcpy(pCopy, pText, length + 1);
    InputStruct* pItem = NewPiece(kind, pCopy);
    if (pItem == nullptr) {
        delete[] pCopy;
    }
    return pItem;
}

}  // namespace decoding
