#include "formatter/construct/bracket_balance.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/first_of.h"
#include "formatter/model/layout_text.h"

namespace {

using brackets::PastQuote;
using layout::IsDigit;
using layout::IsWordByte;

// True when the quote at p (within pText) is a digit separator («1'000»):
// the token it stands in begins with a digit.
bool IsDigitSeparator(const char* pText, const char* p) {
    const char* pStart = p;
    while (pStart > pText && (IsWordByte(pStart[-1]) || pStart[-1] == '.' || pStart[-1] == '\'')) {
        --pStart;
    }
    return pStart < p && IsDigit(*pStart) && IsWordByte(p[1]);
}

}  // namespace

std::size_t brackets::PastQuote(const char* pText, std::size_t length, std::size_t at) {
    const char value = pText[at];
    if (value == '\'' && IsDigitSeparator(pText, pText + at)) {
        return at + 1;
    }
    for (++at; at < length && pText[at] != value; ++at) {
        if (pText[at] == '\\' && at + 1 < length) {
            ++at;
        }
    }
    return at == length ? length : at + 1;
}

namespace {

// BracketBalance's count byte by byte, for any text: only the bytes that
// matter are visited one by one, FirstOf leaps over the rest. With
// kBracesOnly the braces alone.
template <bool kBracesOnly>
std::int32_t ScannedBalance(const char* pText, std::size_t length) {
    std::int32_t balance = 0;
    auto next = [&](std::size_t from) {
        return kBracesOnly ? from + FirstOf<'{', '}', '"', '\''>(pText + from, length - from)
                           : from + FirstOf<'(', ')', '[', ']', '{', '}', '"', '\''>(pText + from,
                                                                                     length - from);
    };
    for (std::size_t at = next(0); at < length;) {
        const char value = pText[at];
        if (value == '(' || value == '[' || value == '{') {
            ++balance;
            at = next(at + 1);
        } else if (value == ')' || value == ']' || value == '}') {
            --balance;
            at = next(at + 1);
        } else {
            const std::size_t past = PastQuote(pText, length, at);
            if (past == length) {
                break;
            }
            at = next(past);
        }
    }
    return balance;
}

#if defined(__SSE2__)
// 0xFF at each byte of block that is one of Bytes, else 0.
template <char... Bytes>
__m128i BytesOf(__m128i block) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)))), ...);
    return any;
}

// 0xFF at each opening and at each closing mark of block. "[" and "{", like
// "]" and "}", differ in one bit alone, so one comparison finds both.
void MarksOf(__m128i block, __m128i& opens, __m128i& closes) {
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

// The bytes of a block, and the most blocks QuotelessBracketBalance adds up:
// each of its sixteen byte counts changes by at most one a block, and stays
// within a signed byte for 127 of them.
constexpr std::size_t kBlock = 16;
constexpr std::size_t kMostBlocks = 127;

// Sixteen bytes from kFreshBytes + 16 - n: n bytes 0, then 0xFF.
constexpr unsigned char kFreshBytes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// ScannedBalance's count for a text of kBlock to kMostBlocks * kBlock bytes
// that holds no quote, as nearly every line of code does not: sixteen bytes
// at a time, each block's opening marks taken from and its closing marks
// added to sixteen byte counts, which are summed at the end. The quotes are
// gathered on the way and looked for once at the end: false, with nothing
// counted, when the text holds one. A text that is no whole number of blocks
// long ends with a block that overlaps the one before, its bytes counted
// already left out.
bool QuotelessBracketBalance(const char* pText, std::size_t length, std::int32_t& balance) {
    __m128i counts = _mm_setzero_si128();
    __m128i quotes = _mm_setzero_si128();
    std::size_t at = 0;
    for (; at + kBlock <= length; at += kBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + at));
        __m128i opens;
        __m128i closes;
        MarksOf(block, opens, closes);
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
        MarksOf(block, opens, closes);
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

// Out of line: BracketBalance, which nearly every line of code ends in the
// sixteen-byte count, would otherwise do the scan's setting up on every call.
__attribute__((noinline)) std::int32_t brackets::ScannedBracketBalance(const char* pText,
                                                                       std::size_t length) {
    return ScannedBalance<false>(pText, length);
}

std::int32_t brackets::BracketBalance(const char* pText, std::size_t length) {
#if defined(__SSE2__)
    std::int32_t balance = 0;
    if (length >= kBlock && length <= kMostBlocks * kBlock &&
        QuotelessBracketBalance(pText, length, balance)) {
        return balance;
    }
#endif
    return ScannedBracketBalance(pText, length);
}

std::int32_t brackets::BraceBalance(const char* pText) {
    return ScannedBalance<true>(pText, std::strlen(pText));
}
