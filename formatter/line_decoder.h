// The line decoder: cuts one input line into comment, code, brace and blank
// line pieces and appends them, in layout order, to the input queue.
#pragma once

#include <cstdint>

#include "containers/queue_list.h"
#include "formatter/line_items.h"
#include "settings/config.h"

// Decodes pLine (a heap text, taken over and always freed) onto pInputQueue.
// inBlockComment carries an open block comment from line to line; it is set
// only to True or False and tested against True. A comment mark or brace is
// left in the code when CheckCharsWithinQuotes calls it quoted, and also when
// it lies inside a string, character or raw string literal of the line as
// the compiler reads it (escapes, digit separators and comments known); a
// literal that does not close on its line counts for nothing.
// Returns 0 when the pieces are queued; -1 on an allocation failure, after
// which the queue has been emptied (its pieces discarded) and pLine freed.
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
