// The bracket counts of continuation (Config::keepContinuation), in one
// place: opening less closing parentheses, brackets and braces in a line of
// code, with string and character literals passed over and a quote inside a
// number («1'000») taken for a digit separator. The statement marks count
// what a line leaves open, the brace lists the braces kept in code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brackets {

// The quote at pText[at] of a text of `length` bytes: where the scan goes on,
// past the literal it opens (a backslash escapes the byte after it), or just
// past it for a digit separator; `length` when the literal is not closed.
std::size_t PastQuote(const char* pText, std::size_t length, std::size_t at);

// Opening less closing parentheses, brackets and braces in the line of code
// pText[0, length) (the braces in code text belong to blocks kept whole on
// the line and to brace lists, KeepBraceLists); those inside string and
// character literals do not count, and a quote inside a number («1'000»,
// «.5'0») is a digit separator. A text of 16 to 2032 bytes without a quote,
// as nearly every line of code is, is counted sixteen bytes at a time; any
// other by ScannedBracketBalance, which scans from one bracket or quote to
// the next (FirstOf), and which the tests hold the sixteen-byte count to.
std::int32_t BracketBalance(const char* pText, std::size_t length);
std::int32_t ScannedBracketBalance(const char* pText, std::size_t length);

// Opening less closing braces alone in the NUL-terminated pText, counted as
// BracketBalance counts them.
std::int32_t BraceBalance(const char* pText);

}  // namespace brackets
