// The one place where the decoder makes a piece's text: either a copy of part
// of the line, or the line's own buffer, taken over. Only the last piece of a
// line may take the buffer: nothing reads the line after it, and taking it
// saves a copy and an allocation for most lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "formatter/decode/decoder_bytes.h"
#include "formatter/model/line_items.h"

namespace decoding {

enum class PieceText : std::uint8_t {
    Copy,      // a new heap text; the line is only read
    TakeLine,  // the text is moved to the front of the line, which becomes the piece's text
};

// A new piece of kind, attrib False, whose text is pLine[from, to) without
// the bytes that pMarks (indexed like pLine; null when nothing was cut out)
// marks as cut out, trimmed by sides (bit 1 leading, bit 2 trailing blanks).
// Copy: the text is allocated first, then the record. TakeLine: only the
// record is allocated, and on success pLine belongs to the piece. Null when
// no memory is left; pLine then still belongs to the caller, though with
// TakeLine its bytes have changed.
inline InputStruct* MakePiece(char* pLine, std::size_t from, std::size_t to, DataTypes kind,
                              const unsigned char* pMarks, std::int16_t sides, PieceText how);

// A new piece of kind holding the fixed text pText (a brace). TakeLine writes
// it into pLine, which holds at least strlen(pText) + 1 bytes. Ownership and
// failure as for MakePiece.
InputStruct* MakeFixedPiece(char* pLine, const char* pText, DataTypes kind, PieceText how);

// The parts of MakePiece.

// A new piece of kind and attrib False holding pText, or null.
inline InputStruct* NewPiece(DataTypes kind, char* pText) {
    InputStruct* pItem = new (std::nothrow) InputStruct;
    if (pItem != nullptr) {
        pItem->dataType = kind;
        pItem->attrib = False;
        pItem->pData = pText;
    }
    return pItem;
}

// MakePiece for a copy, or for a line taken over with bytes cut out of it.
InputStruct* MakeCutOrCopiedPiece(char* pLine, std::size_t from, std::size_t to, DataTypes kind,
                                  const unsigned char* pMarks, std::int16_t sides, PieceText how);

// Nearly every line ends with a piece that takes the line over with nothing
// cut out: that piece is made in its caller, the rest out of line.
inline InputStruct* MakePiece(char* pLine, std::size_t from, std::size_t to, DataTypes kind,
                              const unsigned char* pMarks, std::int16_t sides, PieceText how) {
    if (pMarks != nullptr || how != PieceText::TakeLine) {
        return MakeCutOrCopiedPiece(pLine, from, to, kind, pMarks, sides, how);
    }
    TrimSpan(pLine, from, to, sides);
    InputStruct* pItem = NewPiece(kind, pLine);
    if (pItem == nullptr) {
        return nullptr;
    }
    const std::size_t kept = to - from;
    if (from > 0) {
        std::memmove(pLine, pLine + from, kept);
    }
    pLine[kept] = '\0';
    return pItem;
}

}  // namespace decoding
