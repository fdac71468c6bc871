// The byte classes of the line decoder, in one table, and the small tests on
// bytes and spans that every part of the decoder shares: what a blank is,
// what a quote is, what an identifier is made of, and where a text's blanks
// end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/first_of.h"
#include "formatter/model/code_text.h"

namespace decoding {

// "No position": the result of a search that found nothing.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Marks kept per byte of the line being decoded.
constexpr unsigned char kInLiteral = 1;  // inside a string or character literal
constexpr unsigned char kCutOut = 2;     // part of a block comment already cut out of the line
constexpr unsigned char kInComment = 4;  // inside a comment, behind its opening mark

// What the scan of code needs to know about a byte.
enum ByteClass : std::uint8_t {
    kPlainByte,   // nothing that starts a comment, literal, number or identifier
    kBlankByte,   // 0x01..0x20
    kSlashByte,   // may start a comment
    kQuoteByte,   // may start a literal
    kDotByte,     // may start a number
    kDigitByte,   // starts a number, and goes on an identifier
    kLetterByte,  // starts and goes on an identifier
};

struct ByteClasses {
    std::uint8_t of[256];
    constexpr ByteClasses() : of() {
        for (int byte = 0; byte < 256; ++byte) {
            std::uint8_t kind = kPlainByte;
            if (byte >= 1 && byte <= 0x20) {
                kind = kBlankByte;
            } else if (byte == '/') {
                kind = kSlashByte;
            } else if (byte == '"' || byte == '\'') {
                kind = kQuoteByte;
            } else if (byte == '.') {
                kind = kDotByte;
            } else if (byte >= '0' && byte <= '9') {
                kind = kDigitByte;
            } else if (code_text::IsIdentifierByte(static_cast<char>(byte))) {
                kind = kLetterByte;
            }
            of[byte] = kind;
        }
    }
};
inline constexpr ByteClasses kByteClasses;

inline std::uint8_t ClassOf(char value) {
    return kByteClasses.of[static_cast<unsigned char>(value)];
}

// A byte from 0x01 to 0x20; bytes from 0x7F up are never blanks.
inline bool IsBlank(char value) {
    return ClassOf(value) == kBlankByte;
}

// The double or the single quote.
inline bool IsQuote(char value) {
    return ClassOf(value) == kQuoteByte;
}

inline bool IsDigit(char value) {
    return ClassOf(value) == kDigitByte;
}

// Bytes of identifiers and of the tails of numbers; bytes from 0x80 up are
// taken as letters, as in identifiers written in UTF-8.
inline bool IsIdentifierByte(char value) {
    return ClassOf(value) >= kDigitByte;
}

// A byte that forms longer punctuators with its neighbours ("++", "->", "::",
// "<<=", "...") or a comment with a slash.
inline bool IsOperatorByte(char value) {
    return value != 0 && std::strchr("+-*/%<>=!&|^:.#", value) != nullptr;
}

// A byte a raw string delimiter may hold: printable, and not a blank, a
// parenthesis or a backslash.
using code_text::IsDelimiterByte;

// The first of the bytes that make a line more than plain code, in
// pText[0, length), or length: comment marks, quotes, the splicing backslash
// and braces.
inline std::size_t FirstMark(const char* pText, std::size_t length) {
    return FirstOf<'/', '"', '\'', '\\', '{', '}'>(pText, length);
}

// Where the first byte that is not a blank stands in pText[from, to), or to:
// the indentation, sixteen bytes at a time where the machine can.
inline std::size_t FirstNonBlank(const char* pText, std::size_t from, std::size_t to) {
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i pastBlanks = _mm_set1_epi8(0x21);
    for (; at + 16 <= to; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + at));
        // Compared as signed bytes, the blanks are those above 0 and below
        // 0x21; bytes from 0x80 up are below 0 and so are not blanks.
        const __m128i blanks =
            _mm_and_si128(_mm_cmpgt_epi8(block, zero), _mm_cmplt_epi8(block, pastBlanks));
        const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & 0xffffu;
        if (others != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(others));
        }
    }
#endif
    while (at < to && IsBlank(pText[at])) {
        ++at;
    }
    return at;
}

// The trim of the decoder, on a span: narrows pText[start, end) by its
// leading blanks when bit 1 of sides is set and by its trailing blanks when
// bit 2 is.
inline void TrimSpan(const char* pText, std::size_t& start, std::size_t& end, std::int16_t sides) {
    if ((sides & 1) != 0) {
        start = FirstNonBlank(pText, start, end);
    }
    if ((sides & 2) != 0) {
        while (end > start && IsBlank(pText[end - 1])) {
            --end;
        }
    }
}

// True when pText[from, to) holds a byte above 0x20.
inline bool HasCode(const char* pText, std::size_t from, std::size_t to) {
    for (std::size_t index = from; index < to; ++index) {
        if (static_cast<unsigned char>(pText[index]) > 0x20) {
            return true;
        }
    }
    return false;
}

// True when left and right, written side by side, could be read as one token
// or the start of a comment where a blank stood between them: two words,
// two operators, a literal's prefix or suffix, a number's point or separator,
// the sign of an exponent (beforeLeft is the byte before left).
inline bool MayGlue(char beforeLeft, char leftByte, char rightByte) {
    auto left = static_cast<unsigned char>(leftByte);
    auto right = static_cast<unsigned char>(rightByte);
    if (IsIdentifierByte(leftByte)) {
        // The sign after a number's exponent mark belongs to the number (1e+5).
        bool exponent = left == 'e' || left == 'E' || left == 'p' || left == 'P';
        return IsIdentifierByte(rightByte) || IsQuote(rightByte) || right == '.' ||
               (exponent && (right == '+' || right == '-'));
    }
    if (IsQuote(leftByte)) {
        return IsIdentifierByte(rightByte);
    }
    if (left == '.' && IsIdentifierByte(rightByte)) {
        return true;  // a number runs on over letters after its point (1.e5)
    }
    if ((left == '+' || left == '-') &&
        (beforeLeft == 'e' || beforeLeft == 'E' || beforeLeft == 'p' || beforeLeft == 'P') &&
        (IsIdentifierByte(rightByte) || right == '.')) {
        return true;  // and over digits after the sign of its exponent (1e+5)
    }
    return IsOperatorByte(leftByte) && IsOperatorByte(rightByte);
}

}  // namespace decoding
