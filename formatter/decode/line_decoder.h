// The line decoder: cuts one input line into comment, code, brace and blank
// line pieces and appends them, in layout order, to the input queue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/queue_list.h"
#include "formatter/decode/line_as_read.h"
#include "formatter/decode/line_carry.h"
#include "formatter/model/line_items.h"
#include "settings/config.h"

// Decodes pLine (a heap text, taken over and always freed) onto pInputQueue.
// inBlockComment carries an open block comment from line to line; it is set
// only to True or False and tested against True. carry carries what else the
// line before left open, and receives what this line leaves open.
//
// A line is cut into comment, code, brace and blank-line pieces, except that
// a line whose layout the compiler depends on is kept as one Code piece with
// InputStruct::opaque True, nothing cut out of it:
// - a line whose first non-blank byte is '#' (a directive); its trailing line
//   comment is still cut off, as a CppComment piece queued ahead of it with
//   attrib True, unless the directive goes on to the next line;
// - a line that ends with a backslash, trailing blanks and CR aside;
// - a line on which a raw string literal opens and stays open; its trailing
//   blanks belong to the literal and are kept (only a trailing CR/LF goes).
// A line that continues the one before (carry.continuesLine), and a line
// that begins inside a raw string literal (carry.state RawString), are besides
// verbatim: InputStruct::verbatim True, pData the whole line untrimmed except
// a trailing CR/LF, whatever follows the end of the literal included. A line
// that begins inside a block comment gets its comment part first; what
// follows the "*/" is kept as above when it ends with a backslash or opens a
// raw string, '#' there counting for nothing, and the whole line is one
// opaque piece when the comment belongs to a directive and code follows it.
// Inside a block comment '#' and backslashes count for nothing. A block
// comment left open by an opaque or verbatim line sets inBlockComment.
// State that contradicts itself is read in this order: a raw string
// (carry.state RawString), then carry.continuesLine, then inBlockComment.
//
// A comment mark or brace is left in the code when CheckCharsWithinQuotes
// calls it quoted, and also when it lies inside a string, character or raw
// string literal of the line as the compiler reads it (escapes, digit
// separators and comments known); a literal that does not close on its line
// and does not go on to the next counts for nothing.
//
// Returns 0 when the pieces are queued; -1 on an allocation failure, after
// which the queue has been emptied (its pieces discarded), pLine freed,
// inBlockComment holds the value it had reached and carry is unchanged.
std::int16_t DecodeLine(char* pLine, Boolean& inBlockComment, QueueList* pInputQueue,
                        LineCarry& carry);

// Shown by DecodeLine, before any byte of it changes, each line that may be
// one comment alone on it, opened outside any other and ended on the line (a
// line comment, or a block comment with nothing but blanks after it): the
// line comments first on their line and the lines of the general route. The
// decoder's look at a line tells the others (code, braces, directives,
// blanks, a block comment left open, a line inside one) for none. While
// everyLine() holds, every line is shown.
class LineWatch {
  public:
    // pLine[0, length), about to be decoded with inBlockComment and carry;
    // the decoder keeps nothing of it for the watch. False when memory ran
    // out, which fails the decoding.
    virtual bool see(const char* pLine, std::size_t length, Boolean inBlockComment,
                     const LineCarry& carry) = 0;

    bool everyLine() const { return everyLine_; }

  protected:
    ~LineWatch() = default;
    bool everyLine_ = false;
};

// The same for a line whose length (strlen(pLine)) the caller knows, with
// block comments that have code after them treated as inlineComments says.
// pAsRead, when not null, is told of the line before any byte of it changes:
// keepLead when the line becomes one piece that begins at its first byte that
// is not blank (the shortcuts' shapes but code followed by its brace), else
// keepLine; when that fails for lack of memory the decoding fails as above.
// pWatch, when not null, is shown the line after that when it may be one
// comment alone or the watch asks for every line; when it returns false the
// decoding fails as above.
std::int16_t DecodeLine(char* pLine, std::size_t length, Boolean& inBlockComment,
                        QueueList* pInputQueue, LineCarry& carry,
                        InlineComments inlineComments = InlineComments::FirstOfPass,
                        LineAsRead* pAsRead = nullptr, LineWatch* pWatch = nullptr);

// The same by the general route alone, without the shortcuts that DecodeLine
// takes for lines of a few common shapes. Both give the same pieces and the
// same state; the tests hold them to that.
std::int16_t DecodeLineFully(char* pLine, Boolean& inBlockComment, QueueList* pInputQueue,
                             LineCarry& carry);
// And for a line of known length, with inlineComments; pAsRead, when not
// null, is told of every line with keepLine, also of a line that DecodeLine
// would tell of with keepLead.
std::int16_t DecodeLineFully(char* pLine, std::size_t length, Boolean& inBlockComment,
                             QueueList* pInputQueue, LineCarry& carry,
                             InlineComments inlineComments, LineAsRead* pAsRead);

// The same with nothing carried over but inBlockComment: each call starts
// with a fresh LineCarry, and what the line leaves open is forgotten.
std::int16_t DecodeLine(char* pLine, Boolean& inBlockComment, QueueList* pInputQueue);

// True when the span pLeft..pRight counts as inside a quoted literal.
// All three point into one line; pLineStart is not after pLeft.
Boolean CheckCharsWithinQuotes(const char* pLeft, const char* pRight, const char* pLineStart);

// True when the line holds "//" and its first "//" begins before pPos.
Boolean CheckCharsNotCppComments(const char* pPos, const char* pLineStart);

// Trims blanks (bytes 0x01..0x20) in place: bit 1 of sides the leading, bit 2
// the trailing ones. Returns pText.
char* StripSpacingLeftRight(char* pText, std::int16_t sides);

// True when the text holds a byte above 0x20.
Boolean TestLineHasCode(const char* pText);

// A new piece of the given kind holding a trimmed heap copy of pText (which is
// left unchanged); attrib False. Null on allocation failure.
InputStruct* ExtractCode(const char* pText, DataTypes kind);

// Discards every piece on the queue with its text, then frees pLine unless null.
void DecodeLineCleanUp(QueueList* pInputQueue, char* pLine);
