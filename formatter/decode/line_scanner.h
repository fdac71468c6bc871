// The line scanner: reads a line as the compiler's first phases read it, so
// that the cutting rules can tell a comment mark or a brace inside a literal
// or a comment from one in code, and finds what the line leaves open for the
// next (a splice, a raw string, a block comment).
#pragma once

#include <cstddef>
#include <cstdint>

#include "formatter/decode/decoder_bytes.h"
#include "formatter/decode/line_carry.h"
#include "formatter/model/code_text.h"
#include "settings/config.h"

namespace decoding {

// The longest delimiter a raw string literal may have.
using code_text::kMaxDelimiter;

// What the scan of a line finds on it, besides the state at its end.
struct LineFacts {
    std::size_t lineComment = kNone;  // where the first line comment begins
    std::size_t blockOpener = kNone;  // where the last block comment opened on the line begins
    // The first byte of code: not blank, and not in a comment or a literal
    // the line began in.
    std::size_t firstCode = kNone;
};

// Reads pText[0, length) (NUL at length) as the compiler's first phases read
// it, from the state in start, and marks every byte of each literal, its
// quotes included, with kInLiteral in pMarks unless that is null, and every
// byte of a comment behind its "/*" or "//" with kInComment. It knows
// block and line comments, string and character literals with their escapes,
// raw string literals and the digit separators of numbers (1'000, 0x1'F), so
// that a quote inside a comment, a literal or a number opens nothing. A
// backslash that ends the line (trailing blanks aside) splices the next line
// on unless it lies in a block comment or a raw string literal; the scan
// stops there. So it does at one right after a '*' in a block comment,
// which a '/' on the next line would close. A literal that does not close on
// its line and is not spliced on is ill-formed and marks nothing: its quote
// is passed over. Every later
// literal of that quote on the line would run to the end as well (its scan
// would meet the same bytes in step with the first), so those quotes are
// passed over at once, which keeps the scan linear. result holds the state at
// the start of the line and receives the state at its end, continuesLine set
// when the line ends with a splice (it is worked on in place, not built apart
// and copied: a record just written a byte at a time is read back slowly as a
// whole); facts receives what the scan found on the line.
void ScanLine(const char* pText, std::size_t length, LineCarry& result, LineFacts& facts,
              unsigned char* pMarks);

// The state a line's scan starts in (lineStart, as constructed before the
// call), from what the line before left open: a raw string first, then
// carry.continuesLine, then inBlockComment, so that state which contradicts
// itself is read in that order. True when the line continues one before it
// (a splice or a raw string), which makes the whole line one verbatim piece.
bool ResumeScan(const LineCarry& carry, Boolean inBlockComment, LineCarry& lineStart);

// What a line whose scan ended in lineEnd leaves open for the next, in next
// (as constructed before the call), beyond a block comment, which the
// caller hands on in inBlockComment: only the fields the next line reads.
void LeftOpen(const LineCarry& lineEnd, LineCarry& next);

// Where the name of a directive may begin when the code at firstCode opens
// one with "#" or its digraph "%:"; kNone when it opens none.
std::size_t DirectiveNameAt(const char* pText, std::size_t firstCode);

}  // namespace decoding
