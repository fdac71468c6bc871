// The one reader of code text: which bytes of a line's code stand outside
// its string and character literals, so that every count over code text
// (parentheses, brackets, braces, statement ends) passes over the same
// literals. Digit separators («1'000», «.5'0», «0x1'F») are parts of numbers,
// raw string literals (R"delim(...)delim" with the prefixes R, LR, uR, UR and
// u8R) end at their closing delimiter alone, and the words these rules use
// (what an identifier is made of, which names are raw prefixes, what a
// delimiter may hold) are the decoder's too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/first_of.h"

namespace code_text {

// Bytes of identifiers and of the tails of numbers: letters, digits, "_",
// "$", and bytes from 0x80 up, taken as letters as in identifiers written in
// UTF-8.
constexpr bool IsIdentifierByte(char value) {
    const auto byte = static_cast<unsigned char>(value);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_' || byte == '$' || byte >= 0x80;
}

constexpr bool IsDigit(char value) {
    return value >= '0' && value <= '9';
}

// The longest delimiter a raw string literal may have, and the bytes it may
// hold: printable, and not a blank, a parenthesis or a backslash.
constexpr std::size_t kMaxDelimiter = 16;
constexpr bool IsDelimiterByte(char value) {
    const auto byte = static_cast<unsigned char>(value);
    return byte > 0x20 && byte < 0x7F && byte != '(' && byte != ')' && byte != '\\';
}

// «R», «LR», «uR», «UR», «u8R»: a name pName[0, length) that makes the double
// quote right after it open a raw string literal.
bool IsRawPrefix(const char* pName, std::size_t length);

// «u», «u8», «L», «U»: a name that begins a raw prefix without being one.
bool IsRawPrefixPart(const char* pName, std::size_t length);

// Where the number that begins at pText[at] ends (a digit there, or "." and
// a digit), within pText[0, length): it runs on over letters, digits, ".",
// the quote of a digit separator when a letter or digit follows it
// («1'000», «0x1'F»), and the sign after an exponent's "e", "E", "p" or "P"
// («1e+5»).
inline std::size_t PastNumber(const char* pText, std::size_t length, std::size_t at) {
    for (++at; at < length;) {
        const char next = pText[at];
        const char after = at + 1 < length ? pText[at + 1] : '\0';
        if ((next == 'e' || next == 'E' || next == 'p' || next == 'P') &&
            (after == '+' || after == '-')) {
            at += 2;
        } else if (next == '\'' && IsIdentifierByte(after)) {
            at += 2;
        } else if (IsIdentifierByte(next) || next == '.') {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

// Where the token that begins at pText[at] ends, at being a token boundary
// outside literals (0, or where the token before ended) and below length.
// One token each: a number (PastNumber); an identifier, which with a raw
// prefix and the double quote right after it takes in the raw string
// literal it opens; a string or character literal, its escapes passed over
// («'\''»), and a raw string literal, each with the suffix that follows it
// («"a"_s»); any other byte alone. A literal not closed within
// pText[0, length) runs to length. This is the plain reading that the
// search below is held to: it reads every byte in turn.
std::size_t PastToken(const char* pText, std::size_t length, std::size_t at);

// For ForEachInCode at a quote that FirstOf found: the quote at pText[at],
// with `boundary` a token boundary before it and no literal between them.
// Where the token holding the quote ends (the literal it opens, or the
// number it separates the digits of), found by reading token by token from
// the last boundary before at that the bytes of numbers and identifiers do
// not cross.
std::size_t PastQuote(const char* pText, std::size_t length, std::size_t boundary, std::size_t at);

namespace detail {

// A byte that may stand inside a number or an identifier.
constexpr bool InNumberOrName(char value) {
    return IsIdentifierByte(value) || value == '.' || value == '\'' || value == '+' || value == '-';
}

// Bytes ForEachInCode can look for: none that a number or identifier holds,
// and no quote.
template <char... Bytes>
constexpr bool CanLookFor() {
    return sizeof...(Bytes) > 0 && ((!InNumberOrName(Bytes) && Bytes != '"') && ...);
}

}  // namespace detail

// Calls onByte(at) for each byte pText[at] of pText[0, length) that is one
// of Bytes and stands outside literals, in order, until onByte returns
// false. Bytes are punctuators that no number, identifier or quote holds
// («(», «;», «{»). FirstOf leaps from one of Bytes or a quote to the next;
// the tokens around a quote are read with PastToken.
template <char... Bytes, typename OnByte>
void ForEachInCode(const char* pText, std::size_t length, OnByte&& onByte) {
    static_assert(detail::CanLookFor<Bytes...>(),
                  "the bytes looked for must stand outside numbers and identifiers");
    std::size_t boundary = 0;
    std::size_t at = FirstOf<Bytes..., '"', '\''>(pText, length);
    while (at < length) {
        if (pText[at] == '"' || pText[at] == '\'') {
            at = boundary = PastQuote(pText, length, boundary, at);
        } else {
            if (!onByte(at)) {
                return;
            }
            ++at;
        }
        at += FirstOf<Bytes..., '"', '\''>(pText + at, length - at);
    }
}

// ForEachInCode's answer by the plain reading alone, token by token from the
// first byte (PastToken): the form the tests hold ForEachInCode to.
template <char... Bytes, typename OnByte>
void ForEachInCodeByTokens(const char* pText, std::size_t length, OnByte&& onByte) {
    static_assert(detail::CanLookFor<Bytes...>(),
                  "the bytes looked for must stand outside numbers and identifiers");
    for (std::size_t at = 0; at < length;) {
        if (((pText[at] == Bytes) || ...)) {
            if (!onByte(at)) {
                return;
            }
            ++at;
        } else {
            at = PastToken(pText, length, at);
        }
    }
}

// Opening less closing parentheses in the code text pText[0, length),
// literals passed over. A text of 16 to 2032 bytes without a quote is
// counted sixteen bytes at a time where the machine can; any other by
// ScannedParenBalance, which reads it with ForEachInCode, and which the
// tests hold the sixteen-byte count to.
std::int32_t ParenBalance(const char* pText, std::size_t length);
std::int32_t ScannedParenBalance(const char* pText, std::size_t length);

// Opening less closing parentheses, brackets and braces in the code text
// pText[0, length), literals passed over. A text of 16 to 2032 bytes without
// a quote, as nearly every line of code is, is counted sixteen bytes at a
// time where the machine can; any other by ScannedBracketBalance, which
// reads it with ForEachInCode, and which the tests hold the sixteen-byte
// count to.
std::int32_t BracketBalance(const char* pText, std::size_t length);
std::int32_t ScannedBracketBalance(const char* pText, std::size_t length);

// Opening less closing braces alone in the code text pText[0, length),
// literals passed over.
std::int32_t BraceBalance(const char* pText, std::size_t length);

// The brace balance of a text that grows at its end, as a code piece does
// that later pieces are joined onto: what BraceBalance(pText, length) gives,
// with each token read once however often the text is asked about while it
// grows. The tokens that no byte appended after them can change (they end
// two bytes or more before the end, and a raw string's delimiter is read
// whole) are counted once and kept; the rest are read again at the next
// call. The text may only grow between calls: its first bytes stay as they
// were.
struct GrowingBraceCount {
    std::size_t counted = 0;   // the tokens before this offset are counted
    std::int32_t balance = 0;  // in this balance
};
std::int32_t BraceBalance(const char* pText, std::size_t length, GrowingBraceCount& count);

}  // namespace code_text
