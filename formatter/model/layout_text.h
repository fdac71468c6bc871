// Small tests of line texts shared by the layout passes (construction,
// indentation, continuation, brace placement): the bytes of a word, the last
// byte of a text, a leading whole word, taking a piece and telling its
// kind, and the output line at a queue position. The decoder has its own byte classes
// (decoder_bytes.h), which also count bytes from 0x80 up as letters; these keep to ASCII.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "containers/queue_list.h"
#include "formatter/model/line_items.h"

namespace layout {

// The columns a tab stands for where the columns of a line as read are
// counted (where its pieces and comments stood) and where the writer counts
// the columns of what it wrote back the same way: the indentation width when
// indenting with tabs, else 8.
inline std::int16_t TabWidthAsRead(const Config& config) {
    return config.useTabs == True && config.indentSpacing > 0 ? config.indentSpacing
                                                              : std::int16_t{8};
}

// A letter, digit or underscore.
inline bool IsWordByte(char value) {
    return (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
           (value >= '0' && value <= '9') || value == '_';
}

inline bool IsDigit(char value) {
    return value >= '0' && value <= '9';
}

// The last byte of pText, or NUL for an empty text; a line keeps its own
// (LineSummary::lastByte).
inline char LastByte(const char* pText) {
    const std::size_t length = std::strlen(pText);
    return length > 0 ? pText[length - 1] : '\0';
}

// The line has code, and its code text ends with `last`.
inline bool CodeEndsWith(const OutputStruct& line, char last) {
    return line.pCode != nullptr && line.lastByte() == last;
}

// True when pWord stands in pText as a whole word: «std::uppercase» holds no
// «case».
inline bool ContainsWord(const char* pText, const char* pWord) {
    const std::size_t length = std::strlen(pWord);
    for (const char* pFound = std::strstr(pText, pWord); pFound != nullptr;
         pFound = std::strstr(pFound + 1, pWord)) {
        if ((pFound == pText || !IsWordByte(pFound[-1])) && !IsWordByte(pFound[length])) {
            return true;
        }
    }
    return false;
}

// Takes the piece at the front of pInputQueue off it; the caller owns it.
inline InputStruct* TakePiece(QueueList* pInputQueue) {
    return static_cast<InputStruct*>(pInputQueue->takeNext());
}

inline bool IsComment(const InputStruct* pPiece) {
    return pPiece->dataType == CComment || pPiece->dataType == CppComment;
}

inline bool IsCodeOrBrace(const InputStruct* pPiece) {
    return pPiece->dataType == Code || pPiece->dataType == OBrace || pPiece->dataType == CBrace;
}

// A closing brace line, or a line that begins with one (OutputStruct::cuddled).
inline bool ClosesBlock(const OutputStruct& line) {
    return (line.pBrace != nullptr && line.pBrace[0] == '}') || line.cuddled == True;
}

// The output line at position of pQueue (see QueueList::peek), or null.
inline OutputStruct* LineAt(const QueueList* pQueue, std::int32_t position) {
    return static_cast<OutputStruct*>(pQueue->peek(position));
}

// A comment on a line of its own, not a later line of a block comment
// (which the writer places from the line before it).
inline bool IsCommentLine(const OutputStruct& line) {
    return line.summary.kind == LineKind::Comment && line.continuesComment != True;
}

// A comment-only or empty line.
inline bool HoldsNoCode(const OutputStruct& line) {
    return line.summary.kind == LineKind::Comment || line.summary.kind == LineKind::Empty;
}

// What a line must be to take part in a search for the next or previous
// line (NextLine, PreviousLine).
enum class TakesPart : std::uint8_t {
    CodeOrBrace,  // code or a brace, a directive or a continued line included
    Statement,    // code or a brace, but not a directive or a continued line (opaque)
};

inline bool Takes(const OutputStruct& line, TakesPart part) {
    // The kinds that take part lie side by side in LineKind: code, brace,
    // then opaque.
    const LineKind kind = line.summary.kind;
    const LineKind last = part == TakesPart::Statement ? LineKind::Brace : LineKind::Opaque;
    return kind >= LineKind::Code && kind <= last;
}

// The first line of pQueue from position `from` on that takes part, or null.
inline OutputStruct* NextLine(const QueueList* pQueue, std::int32_t from, TakesPart part) {
    const std::int32_t count = pQueue->status();
    for (std::int32_t position = from; position <= count; ++position) {
        OutputStruct* pLine = LineAt(pQueue, position);
        if (Takes(*pLine, part)) {
            return pLine;
        }
    }
    return nullptr;
}

// The last line of pQueue from position `from` back to the front that takes
// part, or null.
inline OutputStruct* PreviousLine(const QueueList* pQueue, std::int32_t from, TakesPart part) {
    for (std::int32_t position = from; position >= 1; --position) {
        OutputStruct* pLine = LineAt(pQueue, position);
        if (Takes(*pLine, part)) {
            return pLine;
        }
    }
    return nullptr;
}

}  // namespace layout
