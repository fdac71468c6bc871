// LineCutter: the general route of the decoder. It scans a line, keeps whole
// what the compiler depends on (directives, continued lines, raw strings),
// and cuts the rest into comment, code, brace and blank-line pieces by the
// cutting rules, one pass per brace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/queue_list.h"
#include "formatter/decode/line_carry.h"
#include "formatter/decode/line_scanner.h"
#include "formatter/decode/piece_text.h"
#include "formatter/decode/quote_index.h"
#include "formatter/model/line_items.h"

namespace decoding {

// The line is cut in place, but without moving text: the text still to
// decode is pLine[start, end) (NUL at end), and a block comment cut from its
// middle is overwritten with blanks and marked as cut out, so that the
// searches, the trim and the code test see the joined line. That keeps a line
// of any length to one pass over its bytes, where moving the rest of the line
// after every brace would cost the square of its length.
class LineCutter {
  public:
    // pText: the line, lineLength its strlen; the line stays the caller's
    // (see lineTaken). firstMark: where the first mark byte (FirstMark)
    // stands in pText, its length when it holds none, or kNone when that has
    // not been looked for.
    // inlineComments: what becomes of a block comment with code after it.
    LineCutter(char* pText, std::size_t lineLength, QueueList* pQueue, std::size_t firstMark,
               InlineComments inlineComments = InlineComments::FirstOfPass)
        : pLine(pText),
          pInputQueue(pQueue),
          length(lineLength),
          firstMark(firstMark),
          inlineComments(inlineComments) {}
    LineCutter(const LineCutter&) = delete;
    LineCutter& operator=(const LineCutter&) = delete;
    ~LineCutter() {
        if (pMarks != marksOnStack) {
            delete[] pMarks;
        }
    }

    // Decodes the whole line onto the queue, carrying inBlockComment and
    // carry as DecodeLine does; false after an allocation failure, with carry
    // unchanged. The line buffer stays with the caller, unless lineTaken()
    // says that it has become the text of the line's last piece.
    bool run(Boolean& inBlockComment, LineCarry& carry);

    bool lineTaken() const { return taken; }

  private:
    void trim();
    std::size_t findMark(std::size_t& cursor, char first, char second);
    bool isQuoted(std::size_t left, std::size_t right) const;
    std::size_t nextBrace(std::size_t from) const;
    std::size_t skipCutOut(std::size_t from) const;
    bool queue(InputStruct* pItem, bool last);
    bool queueText(std::size_t from, std::size_t to, DataTypes kind, Boolean attrib);
    bool queueLastText(std::size_t from, std::size_t to, DataTypes kind, Boolean attrib,
                       std::int16_t sides = 3, Boolean opaque = False);
    bool queueBrace(const char* pText, DataTypes kind);
    bool queueWhole(std::size_t from, std::size_t to, std::int16_t sides, bool verbatim,
                    std::int32_t splicedBraces = 0, std::size_t openComment = kNone);
    std::int32_t codeBraces(std::size_t from, std::size_t to, const LineFacts& line) const;
    void cutOut(std::size_t from, std::size_t to);
    std::size_t withoutLineEnd() const;
    bool keepsOpenComment() const;
    bool cutKeepsOpenComment(std::size_t from, std::size_t to) const;
    // What hasCodeOutsideCommentsFrom read last for the comments of one
    // pass: where its reading began, where the text is as it read it (a
    // comment before is cut out since), and the code byte it found (kNone:
    // none up to the end).
    struct CodeSearch {
        std::size_t from = kNone;
        std::size_t unchangedFrom = 0;
        std::size_t codeAt = kNone;
    };
    bool hasCodeOutsideCommentsFrom(std::size_t from, CodeSearch& search) const;
    bool skipsNext(std::size_t index) const;
    bool isDirective(const LineFacts& line) const;

    bool cutPieces(Boolean& inBlockComment);
    bool decodeBlockComment(Boolean& inBlockComment);
    bool cutOpenComment(Boolean& inBlockComment);
    bool cutOffFrom(std::size_t opener, Boolean& inBlockComment);
    bool decodeLineComment();
    std::size_t findBrace(bool& oneLineBlock, std::size_t& blockEnd) const;

    // Lines up to this long keep their marks here rather than on the heap.
    static constexpr std::size_t kMarksOnStack = 512;

    char* pLine;
    QueueList* pInputQueue;
    std::size_t length;
    std::size_t firstMark;
    std::size_t start = 0;
    std::size_t end = 0;
    unsigned char* pMarks = nullptr;
    unsigned char marksOnStack[kMarksOnStack];
    bool anyCutOut = false;
    bool taken = false;
    // No slash, quote or backslash in the line: it holds no comment marks
    // and no quotes to look for, and pMarks stays null.
    bool plainLine = false;
    // False when the line is known to hold no brace.
    bool mayHoldBraces = true;
    QuoteIndex quotes;
    std::size_t openerCursor = 0;
    std::size_t lineCommentCursor = 0;
    // Where the block comment that the line leaves open begins, as the scan
    // of the line found it; kNone when the line leaves none open.
    std::size_t openComment = kNone;
    // Where the line comment of the line begins, as the scan found it, or kNone.
    std::size_t lineComment = kNone;
    // The comment the line leaves open has been cut off.
    bool openCommentCut = false;
    InlineComments inlineComments;
    // The run of cut-out bytes that the last cut ended: [cutRunStart, cutRunEnd).
    std::size_t cutRunStart = 0;
    std::size_t cutRunEnd = kNone;
};

// carry = next, field by field, and the delimiter of a raw string only while
// one is open, the one state that reads it. next was just written a byte at a
// time: copied as one record, its bytes would be read back in wider pieces
// than they were written, which a processor does slowly right after the
// writes.
void HandOn(LineCarry& carry, const LineCarry& next);

}  // namespace decoding
