#include "formatter/model/code_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/first_of.h"

namespace {

using code_text::IsDelimiterByte;
using code_text::IsDigit;
using code_text::IsIdentifierByte;
using code_text::kMaxDelimiter;

// Past the suffix that a name right after a literal makes, from at («""R»
// is a string with the suffix R, not a raw string's prefix). A suffix begins
// with a letter; a digit there begins a number.
std::size_t SuffixEnd(const char* pText, std::size_t length, std::size_t at) {
    if (at < length && IsDigit(pText[at])) {
        return at;
    }
    while (at < length && IsIdentifierByte(pText[at])) {
        ++at;
    }
    return at;
}

// Past the string or character literal that the quote pText[at] opens, and
// its suffix; length when it does not close.
std::size_t PastLiteral(const char* pText, std::size_t length, std::size_t at) {
    const char quote = pText[at];
    for (++at; at < length; at += 2) {
        // From one backslash or closing quote to the next; a backslash
        // escapes the byte after it.
        at += quote == '"' ? FirstOf<'"', '\\'>(pText + at, length - at)
                           : FirstOf<'\'', '\\'>(pText + at, length - at);
        if (at < length && pText[at] == quote) {
            return SuffixEnd(pText, length, at + 1);
        }
    }
    return length;
}

// Past the raw string literal that the double quote pText[at] opens after a
// raw prefix, and its suffix; length when it does not close. Without a "("
// after at most kMaxDelimiter delimiter bytes the quote opens an ordinary
// string, as the decoder reads it.
std::size_t PastRawString(const char* pText, std::size_t length, std::size_t at) {
    std::size_t size = 0;
    while (size < kMaxDelimiter && at + 1 + size < length &&
           IsDelimiterByte(pText[at + 1 + size])) {
        ++size;
    }
    if (at + 1 + size >= length || pText[at + 1 + size] != '(') {
        return PastLiteral(pText, length, at);
    }
    const char* pDelimiter = pText + at + 1;
    // The closing ")", the delimiter again and '"'.
    for (std::size_t close = at + size + 2; close + size + 1 < length; ++close) {
        if (pText[close] == ')' && std::memcmp(pText + close + 1, pDelimiter, size) == 0 &&
            pText[close + 1 + size] == '"') {
            return SuffixEnd(pText, length, close + size + 2);
        }
    }
    return length;
}

}  // namespace

bool code_text::IsRawPrefix(const char* pName, std::size_t length) {
    return (length == 1 && pName[0] == 'R') ||
           (length == 2 && pName[1] == 'R' &&
            (pName[0] == 'L' || pName[0] == 'u' || pName[0] == 'U')) ||
           (length == 3 && std::strncmp(pName, "u8R", 3) == 0);
}

bool code_text::IsRawPrefixPart(const char* pName, std::size_t length) {
    return (length == 1 && (pName[0] == 'u' || pName[0] == 'L' || pName[0] == 'U')) ||
           (length == 2 && pName[0] == 'u' && pName[1] == '8');
}

std::size_t code_text::PastToken(const char* pText, std::size_t length, std::size_t at) {
    const char value = pText[at];
    if (value == '"' || value == '\'') {
        return PastLiteral(pText, length, at);
    }
    if (IsDigit(value) || (value == '.' && at + 1 < length && IsDigit(pText[at + 1]))) {
        return PastNumber(pText, length, at);
    }
    if (IsIdentifierByte(value)) {
        const std::size_t start = at;
        while (at < length && IsIdentifierByte(pText[at])) {
            ++at;
        }
        if (at < length && pText[at] == '"' && IsRawPrefix(pText + start, at - start)) {
            return PastRawString(pText, length, at);
        }
        return at;
    }
    return at + 1;
}

std::size_t code_text::PastQuote(const char* pText, std::size_t length, std::size_t boundary,
                                 std::size_t at) {
    if (at == boundary || !detail::InNumberOrName(pText[at - 1])) {
        // Nearly every quote begins its token.
        return PastLiteral(pText, length, at);
    }
    // No quote stands between boundary and at, so the byte before `from`,
    // which no number or identifier holds, is a token of its own.
    std::size_t from = at - 1;
    while (from > boundary && detail::InNumberOrName(pText[from - 1])) {
        --from;
    }
    while (from <= at) {
        from = PastToken(pText, length, from);
    }
    return from;
}

// Out of line, as ScannedBracketBalance below is.
__attribute__((noinline)) std::int32_t code_text::ScannedParenBalance(const char* pText,
                                                                      std::size_t length) {
    std::int32_t balance = 0;
    ForEachInCode<'(', ')'>(pText, length, [&](std::size_t at) {
        balance += pText[at] == '(' ? 1 : -1;
        return true;
    });
    return balance;
}

// Out of line: laid out in KeepListsOfLine, its one caller that runs on
// every line with a brace, it costs that function more than the call.
__attribute__((noinline)) std::int32_t code_text::BraceBalance(const char* pText,
                                                               std::size_t length) {
    std::int32_t balance = 0;
    ForEachInCode<'{', '}'>(pText, length, [&](std::size_t at) {
        balance += pText[at] == '{' ? 1 : -1;
        return true;
    });
    return balance;
}

std::int32_t code_text::BraceBalance(const char* pText, std::size_t length,
                                     GrowingBraceCount& count) {
    // The plain reading, token by token, from the last token kept.
    std::int32_t balance = count.balance;
    for (std::size_t at = count.counted; at < length;) {
        const char value = pText[at];
        std::size_t end = at + 1;
        // The bytes after the token that the reading looked at to end it.
        std::size_t lookedAt = end;
        if (value == '{' || value == '}') {
            balance += value == '{' ? 1 : -1;
        } else {
            end = PastToken(pText, length, at);
            // A number looks one byte past its end («1'» «0», «1e» «+»); a
            // raw prefix's quote reads up to kMaxDelimiter bytes after it.
            lookedAt = end + 1;
            if (IsIdentifierByte(value) && !IsDigit(value)) {
                std::size_t name = at;
                while (name < length && IsIdentifierByte(pText[name])) {
                    ++name;
                }
                if (name < length && pText[name] == '"' && IsRawPrefix(pText + at, name - at) &&
                    name + kMaxDelimiter + 2 > lookedAt) {
                    lookedAt = name + kMaxDelimiter + 2;
                }
            }
        }
        if (lookedAt < length) {
            count.counted = end;
            count.balance = balance;
        }
        at = end;
    }
    return balance;
}

// Out of line: BracketBalance, which nearly every line of code ends in the
// sixteen-byte count, would otherwise do the reading's setting up on every
// call.
__attribute__((noinline)) std::int32_t code_text::ScannedBracketBalance(const char* pText,
                                                                        std::size_t length) {
    std::int32_t balance = 0;
    ForEachInCode<'(', ')', '[', ']', '{', '}'>(pText, length, [&](std::size_t at) {
        const char value = pText[at];
        balance += value == '(' || value == '[' || value == '{' ? 1 : -1;
        return true;
    });
    return balance;
}

namespace {

#if defined(__SSE2__)
// 0xFF at each byte of block that is one of Bytes, else 0.
template <char... Bytes>
__m128i BytesOf(__m128i block) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)))), ...);
    return any;
}

// 0xFF at each opening and at each closing mark of block: parentheses, and
// unless kParenthesesOnly brackets and braces. "[" and "{", like "]" and
// "}", differ in one bit alone, so one comparison finds both.
template <bool kParenthesesOnly>
void MarksOf(__m128i block, __m128i& opens, __m128i& closes) {
    if (kParenthesesOnly) {
        opens = BytesOf<'('>(block);
        closes = BytesOf<')'>(block);
        return;
    }
    const __m128i folded = _mm_or_si128(block, _mm_set1_epi8(0x20));
    opens = _mm_or_si128(BytesOf<'('>(block), BytesOf<'{'>(folded));
    closes = _mm_or_si128(BytesOf<')'>(block), BytesOf<'}'>(folded));
}

// The sum of the sixteen bytes of counts, each read as a signed number.
std::int32_t SumOfBytes(__m128i counts) {
    const __m128i biased = _mm_xor_si128(counts, _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i sums = _mm_sad_epu8(biased, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)) - 16 * 128;
}

// The bytes of a block, and the most blocks QuotelessBalance adds up:
// each of its sixteen byte counts changes by at most one a block, and stays
// within a signed byte for 127 of them.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kMostBlocks = 127;

// Sixteen bytes from kFreshBytes + 16 - n: n bytes 0, then 0xFF.
constexpr unsigned char kFreshBytes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The count of ScannedBracketBalance, or with kParenthesesOnly that of
// ParenBalance's reading, for a text of kBlock to kMostBlocks * kBlock bytes
// that holds no quote, and so no literal, as nearly every line of code does
// not: sixteen bytes at a time, each block's opening marks taken from
// and its closing marks added to sixteen byte counts, which are summed at
// the end. The quotes are gathered on the way and looked for once at the
// end: false, with nothing counted, when the text holds one. A text that is
// no whole number of blocks long ends with a block that overlaps the one
// before, its bytes counted already left out.
template <bool kParenthesesOnly>
bool QuotelessBalance(const char* pText, std::size_t length, std::int32_t& balance) {
    __m128i counts = _mm_setzero_si128();
    __m128i quotes = _mm_setzero_si128();
    std::size_t at = 0;
    for (; at + kBlock <= length; at += kBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + at));
        __m128i opens;
        __m128i closes;
        MarksOf<kParenthesesOnly>(block, opens, closes);
        quotes = _mm_or_si128(quotes, BytesOf<'"', '\''>(block));
        // An opening mark is -1 in opens, a closing one -1 in closes.
        counts = _mm_add_epi8(_mm_sub_epi8(counts, opens), closes);
    }
    if (at < length) {
        const std::size_t base = length - kBlock;
        const __m128i fresh =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFreshBytes + kBlock - (at - base)));
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + base));
        __m128i opens;
        __m128i closes;
        MarksOf<kParenthesesOnly>(block, opens, closes);
        quotes = _mm_or_si128(quotes, BytesOf<'"', '\''>(block));
        counts = _mm_add_epi8(_mm_sub_epi8(counts, _mm_and_si128(opens, fresh)),
                              _mm_and_si128(closes, fresh));
    }
    if (_mm_movemask_epi8(quotes) != 0) {
        return false;
    }
    balance = SumOfBytes(counts);
    return true;
}
#endif

}  // namespace

std::int32_t code_text::BracketBalance(const char* pText, std::size_t length) {
#if defined(__SSE2__)
    std::int32_t balance = 0;
    if (length >= kBlock && length <= kMostBlocks * kBlock &&
        QuotelessBalance<false>(pText, length, balance)) {
        return balance;
    }
#endif
    return ScannedBracketBalance(pText, length);
}

std::int32_t code_text::ParenBalance(const char* pText, std::size_t length) {
#if defined(__SSE2__)
    std::int32_t balance = 0;
    if (length >= kBlock && length <= kMostBlocks * kBlock &&
        QuotelessBalance<true>(pText, length, balance)) {
        return balance;
    }
#endif
    return ScannedParenBalance(pText, length);
}
