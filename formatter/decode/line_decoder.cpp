#include "formatter/decode/line_decoder.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "formatter/decode/decoder_bytes.h"
#include "formatter/decode/line_cutter.h"
#include "formatter/decode/line_scanner.h"
#include "formatter/decode/piece_text.h"

namespace decoding {
namespace {
enum class LineShape : std::uint8_t;
LineShape ClassifyLine(const char* pLine, std::size_t length, Boolean inBlockComment,
                       const LineCarry& carry, const QueueList* pInputQueue, std::size_t& start,
                       std::size_t& end, std::size_t& firstMark);
std::int16_t EmitShape(LineShape shape, char* pLine, std::size_t start, std::size_t end,
                       Boolean& inBlockComment, QueueList* pInputQueue, LineCarry& carry);
bool MayBeLoneComment(LineShape shape);
bool KeepAsRead(LineShape shape, const char* pLine, std::size_t length, std::size_t start,
                LineAsRead& asRead);
std::int16_t DecodeFully(char* pLine, std::size_t length, Boolean& inBlockComment,
                         QueueList* pInputQueue, LineCarry& carry, std::size_t firstMark,
                         InlineComments inlineComments);
}  // namespace
}  // namespace decoding

// Most lines have one of a few shapes (plain code, a lone brace, a comment
// alone, ...) that the general route would make one or two pieces of, in the
// line's own buffer. The classifier recognises those shapes and the emitter
// makes their pieces; every other line goes the general route. Both ways
// give the same pieces, which the tests check on the same lines.
std::int16_t DecodeLine(char* pLine, std::size_t length, Boolean& inBlockComment,
                        QueueList* pInputQueue, LineCarry& carry, InlineComments inlineComments,
                        LineAsRead* pAsRead, LineWatch* pWatch) {
    using namespace decoding;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t firstMark = kNone;
    const LineShape shape =
        ClassifyLine(pLine, length, inBlockComment, carry, pInputQueue, start, end, firstMark);
    if (pAsRead != nullptr && !KeepAsRead(shape, pLine, length, start, *pAsRead)) {
        DecodeLineCleanUp(pInputQueue, pLine);
        return -1;
    }
    if (pWatch != nullptr && (MayBeLoneComment(shape) || pWatch->everyLine()) &&
        !pWatch->see(pLine, length, inBlockComment, carry)) {
        DecodeLineCleanUp(pInputQueue, pLine);
        return -1;
    }
    if (shape != LineShape{}) {
        return EmitShape(shape, pLine, start, end, inBlockComment, pInputQueue, carry);
    }
    return DecodeFully(pLine, length, inBlockComment, pInputQueue, carry, firstMark,
                       inlineComments);
}

std::int16_t DecodeLine(char* pLine, Boolean& inBlockComment, QueueList* pInputQueue,
                        LineCarry& carry) {
    return DecodeLine(pLine, std::strlen(pLine), inBlockComment, pInputQueue, carry);
}

std::int16_t DecodeLine(char* pLine, Boolean& inBlockComment, QueueList* pInputQueue) {
    LineCarry carry;
    return DecodeLine(pLine, inBlockComment, pInputQueue, carry);
}

std::int16_t DecodeLineFully(char* pLine, Boolean& inBlockComment, QueueList* pInputQueue,
                             LineCarry& carry) {
    return decoding::DecodeFully(pLine, std::strlen(pLine), inBlockComment, pInputQueue, carry,
                                 decoding::kNone, InlineComments::FirstOfPass);
}

std::int16_t DecodeLineFully(char* pLine, std::size_t length, Boolean& inBlockComment,
                             QueueList* pInputQueue, LineCarry& carry,
                             InlineComments inlineComments, LineAsRead* pAsRead) {
    if (pAsRead != nullptr && !pAsRead->keepLine(pLine, length)) {
        DecodeLineCleanUp(pInputQueue, pLine);
        return -1;
    }
    return decoding::DecodeFully(pLine, length, inBlockComment, pInputQueue, carry, decoding::kNone,
                                 inlineComments);
}

namespace decoding {
namespace {

// The shapes of line the shortcut knows. Each is one piece made from the
// line without its blanks, or, for CodeThenBrace, the code and the brace.
enum class LineShape : std::uint8_t {
    Other,          // for the general route
    Blank,          // nothing but blanks
    PlainCode,      // code without comment marks, quotes, backslash or braces
    Directive,      // a directive without comment marks, quotes or backslash: kept whole
    OpeningBrace,   // "{"
    ClosingBrace,   // "}" or "};"
    LineComment,    // "//" first on the line
    OpensComment,   // "/*" first on the line, not closed on it
    OneLineBlock,   // code with one block «{ ... }» at its end, a ';' after it or not
    CodeThenBrace,  // code ending with its only brace, a '{'
    CommentGoesOn,  // inside a block comment, no "*/" and no backslash
    CommentCloses,  // inside a block comment, its first "*/" last on the line, no backslash
};

// What the piece of a shape is, and what the line leaves open after it.
struct ShapeRule {
    DataTypes kind;
    Boolean opaque;
    Boolean inBlockCommentAfter;
    bool keepsDirective;  // a directive that a block comment carries on stays open
};

constexpr ShapeRule kShapeRules[] = {
    {Code, False, False, false},        // Other: not used
    {BlankLine, False, False, false},   // Blank
    {Code, False, False, false},        // PlainCode
    {Code, True, False, false},         // Directive
    {OBrace, False, False, false},      // OpeningBrace
    {CBrace, False, False, false},      // ClosingBrace
    {CppComment, False, False, false},  // LineComment
    {CComment, False, True, false},     // OpensComment
    {Code, False, False, false},        // OneLineBlock
    {OBrace, False, False, false},      // CodeThenBrace: its last piece
    {CComment, False, True, true},      // CommentGoesOn
    {CComment, False, False, false},    // CommentCloses
};

// The shape of a line inside a block comment. A backslash could splice the
// next line onto the comment, so a line with one after a '/' (or the "*/")
// goes the general route.
LineShape ClassifyCommentLine(const char* pLine, std::size_t length, std::size_t start,
                              std::size_t end) {
    const std::size_t firstSlash = FirstOf<'/', '\\'>(pLine, length);
    if (firstSlash == length) {
        return LineShape::CommentGoesOn;
    }
    const char* pCloser = std::strstr(pLine + start, "*/");
    if (pCloser == nullptr || pCloser != pLine + end - 2 ||
        std::memchr(pLine + firstSlash, '\\', length - firstSlash) != nullptr) {
        return LineShape::Other;
    }
    return LineShape::CommentCloses;
}

// The shape of a line of code that holds a mark byte (firstMark) or opens a
// directive; pText[0, count) is the line without its blanks.
LineShape ClassifyMarkedLine(const char* pLine, std::size_t length, std::size_t start,
                             std::size_t end, std::size_t firstMark) {
    if (std::memchr(pLine + firstMark, '\\', length - firstMark) != nullptr) {
        return LineShape::Other;
    }
    const char* pText = pLine + start;
    const std::size_t count = end - start;
    if (DirectiveNameAt(pLine, start) != kNone) {
        return FirstOf<'/', '"', '\''>(pLine + firstMark, length - firstMark) == length - firstMark
                   ? LineShape::Directive
                   : LineShape::Other;
    }
    if (count == 1 && (pText[0] == '{' || pText[0] == '}')) {
        return pText[0] == '{' ? LineShape::OpeningBrace : LineShape::ClosingBrace;
    }
    if (count == 2 && pText[0] == '}' && pText[1] == ';') {
        return LineShape::ClosingBrace;
    }
    if (count >= 2 && pText[0] == '/' && pText[1] == '/') {
        return LineShape::LineComment;
    }
    if (count >= 2 && pText[0] == '/' && pText[1] == '*') {
        return std::strstr(pText + 2, "*/") == nullptr ? LineShape::OpensComment : LineShape::Other;
    }
    if (FirstOf<'/', '"', '\''>(pText, count) != count) {
        return LineShape::Other;
    }
    // Code and braces alone. The first '{' of a line with nothing queued yet,
    // closed by the next brace, makes a block that stays whole with the code
    // in front of it: when that ends the line (or a ';' right after it does),
    // the line is one code piece. Code ending with its only brace, a '{', is
    // that code and the brace.
    const std::size_t opening = FirstOf<'{', '}'>(pText, count);
    if (opening == count || pText[opening] != '{') {
        return LineShape::Other;
    }
    const std::size_t next = opening + 1;
    const std::size_t closing = next + FirstOf<'{', '}'>(pText + next, count - next);
    if (closing == count) {
        return next == count ? LineShape::CodeThenBrace : LineShape::Other;
    }
    if (pText[closing] != '}' ||
        !(closing + 1 == count || (closing + 2 == count && pText[closing + 1] == ';'))) {
        return LineShape::Other;
    }
    return LineShape::OneLineBlock;
}

// The shape of pLine[0, length), whose text without blanks is returned in
// [start, end). Only a line that begins inside nothing but maybe a block
// comment, on an empty queue, can have a shape. firstMark receives where the
// first mark byte (FirstMark) stands when that was looked for, else kNone.
LineShape ClassifyLine(const char* pLine, std::size_t length, Boolean inBlockComment,
                       const LineCarry& carry, const QueueList* pInputQueue, std::size_t& start,
                       std::size_t& end, std::size_t& firstMark) {
    firstMark = kNone;
    if (carry.continuesLine || carry.state == LexState::RawString || pInputQueue->status() != 0) {
        return LineShape::Other;
    }
    if (inBlockComment == True) {
        start = 0;
        end = length;
        TrimSpan(pLine, start, end, 3);
        return ClassifyCommentLine(pLine, length, start, end);
    }
    firstMark = FirstMark(pLine, length);
    start = 0;
    end = length;
    TrimSpan(pLine, start, end, 3);
    if (firstMark != length || (start < end && DirectiveNameAt(pLine, start) != kNone)) {
        return ClassifyMarkedLine(pLine, length, start, end, firstMark);
    }
    return start == end ? LineShape::Blank : LineShape::PlainCode;
}

// Of the shapes only a line comment first on the line can be one comment
// alone on it; an opened block comment goes on past the line.
inline bool MayBeLoneComment(LineShape shape) {
    return shape == LineShape::Other || shape == LineShape::LineComment;
}

// Tells asRead of the line before any byte of it changes: every shape but
// code followed by its brace is one piece made from the line without its
// blanks, which begins at start. False when the copy of any other line found
// no memory.
inline bool KeepAsRead(LineShape shape, const char* pLine, std::size_t length, std::size_t start,
                       LineAsRead& asRead) {
    if (shape != LineShape::Other && shape != LineShape::CodeThenBrace) {
        asRead.keepLead(pLine, start);
        return true;
    }
    return asRead.keepLine(pLine, length);
}

// Queues pItem, the line's last piece when last; false when it was not made
// or the queue had no room. On false the piece is discarded, the line
// released and the queue emptied.
bool QueueOrDiscard(InputStruct* pItem, bool last, char* pLine, QueueList* pInputQueue) {
    if (pItem != nullptr && pInputQueue->putLast(pItem) == 0) {
        return true;
    }
    if (pItem != nullptr) {
        if (last) {
            pItem->pData = nullptr;  // the line, released below
        }
        CleanInputStruct(pItem);
    }
    DecodeLineCleanUp(pInputQueue, pLine);
    return false;
}

// Makes the pieces of a line of a known shape, as the general route would:
// the last one in the line's own buffer. Returns as DecodeLine does.
std::int16_t EmitShape(LineShape shape, char* pLine, std::size_t start, std::size_t end,
                       Boolean& inBlockComment, QueueList* pInputQueue, LineCarry& carry) {
    const ShapeRule& rule = kShapeRules[static_cast<std::size_t>(shape)];
    if (shape == LineShape::CodeThenBrace) {
        InputStruct* pCode = MakePiece(pLine, start, end - 1, Code, nullptr, 3, PieceText::Copy);
        if (!QueueOrDiscard(pCode, false, pLine, pInputQueue)) {
            return -1;
        }
        start = end - 1;
    }
    InputStruct* pItem = MakePiece(pLine, start, end, rule.kind, nullptr, 0, PieceText::TakeLine);
    if (pItem != nullptr) {
        pItem->opaque = rule.opaque;
    }
    if (!QueueOrDiscard(pItem, true, pLine, pInputQueue)) {
        return -1;
    }
    // The line leaves nothing open but, for some shapes, the directive that
    // a block comment carries on. That is HandOn from a carry with nothing
    // open, which leaves the delimiter of a raw string alone: the fields
    // before it are set in one copy.
    static constexpr LineCarry kNothingOpen{};
    static_assert(offsetof(LineCarry, rawDelimiter) ==
                          offsetof(LineCarry, rawPrefixPart) + sizeof kNothingOpen.rawPrefixPart &&
                      offsetof(LineCarry, inDirective) > offsetof(LineCarry, rawDelimiter) &&
                      sizeof(LineCarry) == offsetof(LineCarry, inDirective) + 1,
                  "only the delimiter and the directive follow the fields copied");
    std::memcpy(static_cast<void*>(&carry), &kNothingOpen, offsetof(LineCarry, rawDelimiter));
    carry.inDirective = carry.inDirective && rule.keepsDirective;
    inBlockComment = rule.inBlockCommentAfter;
    return 0;
}

// A line for the general route. Kept out of line: its set-up is large, and
// making it for every line would cost the lines that never need it.
__attribute__((noinline)) std::int16_t DecodeFully(char* pLine, std::size_t length,
                                                   Boolean& inBlockComment, QueueList* pInputQueue,
                                                   LineCarry& carry, std::size_t firstMark,
                                                   InlineComments inlineComments) {
    bool decoded;
    bool taken;
    {
        LineCutter cutter(pLine, length, pInputQueue, firstMark, inlineComments);
        decoded = cutter.run(inBlockComment, carry);
        taken = cutter.lineTaken();
    }
    if (taken) {
        pLine = nullptr;  // it is the text of a piece on the queue now
    }
    if (!decoded) {
        DecodeLineCleanUp(pInputQueue, pLine);
        return -1;
    }
    delete[] pLine;
    return 0;
}

}  // namespace
}  // namespace decoding

using decoding::IsBlank;
using decoding::IsQuote;

Boolean CheckCharsWithinQuotes(const char* pLeft, const char* pRight, const char* pLineStart) {
    const char* pBefore = pLeft;
    while (!IsQuote(*pBefore)) {
        if (pBefore == pLineStart) {
            return False;
        }
        --pBefore;
    }
    const char* pAfter = pRight;
    while (*pAfter != '\0' && !IsQuote(*pAfter)) {
        ++pAfter;
    }
    return *pAfter == *pBefore ? True : False;
}

Boolean CheckCharsNotCppComments(const char* pPos, const char* pLineStart) {
    const char* pSlashes = std::strstr(pLineStart, "//");
    return pSlashes != nullptr && pSlashes < pPos ? True : False;
}

char* StripSpacingLeftRight(char* pText, std::int16_t sides) {
    std::size_t start = 0;
    std::size_t end = std::strlen(pText);
    decoding::TrimSpan(pText, start, end, sides);
    std::memmove(pText, pText + start, end - start);
    pText[end - start] = '\0';
    return pText;
}

Boolean TestLineHasCode(const char* pText) {
    for (; *pText != '\0'; ++pText) {
        if (static_cast<unsigned char>(*pText) > 0x20) {
            return True;
        }
    }
    return False;
}

InputStruct* ExtractCode(const char* pText, DataTypes kind) {
    // A copy only reads the text.
    return decoding::MakePiece(const_cast<char*>(pText), 0, std::strlen(pText), kind, nullptr, 3,
                               decoding::PieceText::Copy);
}

void DecodeLineCleanUp(QueueList* pInputQueue, char* pLine) {
    if (pInputQueue != nullptr) {
        while (pInputQueue->status() > 0) {
            CleanInputStruct(static_cast<InputStruct*>(pInputQueue->takeNext()));
        }
    }
    delete[] pLine;
}
