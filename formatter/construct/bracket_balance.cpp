#include "formatter/construct/bracket_balance.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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
template <bool kBracesOnly>
void MarksOf(__m128i block, __m128i& opens, __m128i& closes) {
    if (kBracesOnly) {
        opens = BytesOf<'{'>(block);
        closes = BytesOf<'}'>(block);
        return;
    }
    const __m128i folded = _mm_or_si128(block, _mm_set1_epi8(0x20));
    opens = _mm_or_si128(BytesOf<'('>(block), BytesOf<'{'>(folded));
    closes = _mm_or_si128(BytesOf<')'>(block), BytesOf<'}'>(folded));
}

std::int32_t BitCount(unsigned bits) {
    std::int32_t count = 0;
    for (; bits != 0; bits &= bits - 1) {
        ++count;
    }
    return count;
}

// The sum of the sixteen signed bytes of counts.
std::int32_t LaneSum(__m128i counts) {
    const __m128i biased = _mm_xor_si128(counts, _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i sums = _mm_sad_epu8(biased, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)) - 16 * 128;
}

// The bytes a block holds, and how many blocks a byte lane can add up before
// it may overflow.
constexpr std::size_t kBlock = 16;
constexpr std::int32_t kMostBlocks = 127;

// Sixteen bytes from kFreshBytes + 16 - n: n bytes 0, then 0xFF.
constexpr unsigned char kFreshBytes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

// ScannedBalance's count, sixteen bytes at a time where the machine can: each
// byte lane of `counts` adds up the opening less the closing marks at its
// place in the blocks without quotes (emptied into `balance` before a lane
// can overflow), and a quote is passed as ScannedBalance passes it, the marks
// before it in its block counted one by one. Whole blocks are read first;
// the last block of a text that is not a whole number of blocks long then
// ends with its last byte and leaves out the bytes before `at`, counted
// already.
template <bool kBracesOnly>
std::int32_t Balance(const char* pText, std::size_t length) {
#if defined(__SSE2__)
    if (length >= kBlock) {
        std::int32_t balance = 0;
        __m128i counts = _mm_setzero_si128();
        std::int32_t blocks = 0;
        std::size_t at = 0;
        // The marks before the first quote of a block, counted, and the scan
        // taken on past the literal the quote opens.
        auto passQuote = [&](std::size_t base, unsigned quotes, __m128i opens, __m128i closes) {
            const unsigned beforeQuote = (quotes & (0u - quotes)) - 1;
            balance += BitCount(static_cast<unsigned>(_mm_movemask_epi8(opens)) & beforeQuote) -
                       BitCount(static_cast<unsigned>(_mm_movemask_epi8(closes)) & beforeQuote);
            at = PastQuote(pText, length, base + static_cast<std::size_t>(__builtin_ctz(quotes)));
        };
        for (;;) {
            while (at + kBlock <= length) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + at));
                __m128i opens;
                __m128i closes;
                MarksOf<kBracesOnly>(block, opens, closes);
                const unsigned quotes =
                    static_cast<unsigned>(_mm_movemask_epi8(BytesOf<'"', '\''>(block)));
                if (quotes != 0) {
                    passQuote(at, quotes, opens, closes);
                    continue;
                }
                // An opening mark is -1 in opens: closes less opens is +1 there.
                counts = _mm_add_epi8(counts, _mm_sub_epi8(closes, opens));
                // A text shorter than kMostBlocks blocks, as nearly every
                // line is, cannot fill a lane, the last block included.
                if (length >= kMostBlocks * kBlock && ++blocks == kMostBlocks) {
                    balance += LaneSum(counts);
                    counts = _mm_setzero_si128();
                    blocks = 0;
                }
                at += kBlock;
            }
            if (at >= length) {
                break;
            }
            const std::size_t base = length - kBlock;
            const __m128i fresh = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(kFreshBytes + kBlock - (at - base)));
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + base));
            __m128i opens;
            __m128i closes;
            MarksOf<kBracesOnly>(block, opens, closes);
            opens = _mm_and_si128(opens, fresh);
            closes = _mm_and_si128(closes, fresh);
            const unsigned quotes = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(BytesOf<'"', '\''>(block), fresh)));
            if (quotes == 0) {
                counts = _mm_add_epi8(counts, _mm_sub_epi8(closes, opens));
                break;
            }
            passQuote(base, quotes, opens, closes);
        }
        return balance + LaneSum(counts);
    }
#endif
    return ScannedBalance<kBracesOnly>(pText, length);
}

// Balance for any text; kept apart from the common case below, so that the
// call for nearly every line of code costs no registers to save.
__attribute__((noinline)) std::int32_t AnyBracketBalance(const char* pText, std::size_t length) {
    return Balance<false>(pText, length);
}

#if defined(__SSE2__)
// Balance's count for a text of sixteen bytes or more that cannot fill a byte
// lane, when it holds no quote, as nearly every line of code does not: the
// blocks are summed lane by lane without stopping to look for quotes, which
// are gathered on the way and looked for once at the end. False, with nothing
// counted, when the text holds a quote.
bool QuotelessBracketBalance(const char* pText, std::size_t length, std::int32_t& balance) {
    __m128i counts = _mm_setzero_si128();
    __m128i quotes = _mm_setzero_si128();
    std::size_t at = 0;
    for (; at + kBlock <= length; at += kBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + at));
        __m128i opens;
        __m128i closes;
        MarksOf<false>(block, opens, closes);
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
        MarksOf<false>(block, opens, closes);
        quotes = _mm_or_si128(quotes, BytesOf<'"', '\''>(block));
        counts = _mm_add_epi8(_mm_sub_epi8(counts, _mm_and_si128(opens, fresh)),
                              _mm_and_si128(closes, fresh));
    }
    if (_mm_movemask_epi8(quotes) != 0) {
        return false;
    }
    balance = LaneSum(counts);
    return true;
}
#endif

}  // namespace

__attribute__((noinline)) std::int32_t brackets::BracketBalance(const char* pText,
                                                                std::size_t length) {
#if defined(__SSE2__)
    std::int32_t balance = 0;
    if (length >= kBlock && length < kMostBlocks * kBlock &&
        QuotelessBracketBalance(pText, length, balance)) {
        return balance;
    }
#endif
    return AnyBracketBalance(pText, length);
}

std::int32_t brackets::BraceBalance(const char* pText) {
    return Balance<true>(pText, std::strlen(pText));
}
