// FirstOf: where the first of a few given bytes stands in a text of known
// length. The reader looks for a line's end this way and the decoder for the
// bytes that make a line more than plain code; both search every line once.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes of a set, as a table.
template <char... Bytes>
struct ByteSet {
    bool has[256];
    constexpr ByteSet() : has() { ((has[static_cast<unsigned char>(Bytes)] = true), ...); }
};

// Where the first of Bytes stands in pText[0, length), or length. Where the
// machine can, sixteen bytes are tested at a time, the last few in a block
// that overlaps bytes already searched (they hold none of Bytes, so they add
// nothing); a text shorter than a block is searched a byte at a time, in
// place (a call to FirstOfByBytes there costs the decoder more).
template <char... Bytes>
inline std::size_t FirstOf(const char* pText, std::size_t length) {
    std::size_t at = 0;
#if defined(__SSE2__)
    constexpr std::size_t kBlock = 16;
    auto found = [](const char* pBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock));
        __m128i any = _mm_setzero_si128();
        ((any = _mm_or_si128(any, _mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)))), ...);
        return static_cast<unsigned>(_mm_movemask_epi8(any));
    };
    if (length >= kBlock) {
        for (; at + kBlock <= length; at += kBlock) {
            if (const unsigned mask = found(pText + at)) {
                return at + static_cast<std::size_t>(__builtin_ctz(mask));
            }
        }
        if (at < length) {
            if (const unsigned mask = found(pText + length - kBlock)) {
                return length - kBlock + static_cast<std::size_t>(__builtin_ctz(mask));
            }
        }
        return length;
    }
#endif
    static constexpr ByteSet<Bytes...> kSet;
    for (; at < length; ++at) {
        if (kSet.has[static_cast<unsigned char>(pText[at])]) {
            return at;
        }
    }
    return length;
}

// FirstOf's answer found a byte at a time alone, the way FirstOf searches a
// text shorter than sixteen bytes: the plain search the tests hold FirstOf
// to.
template <char... Bytes>
inline std::size_t FirstOfByBytes(const char* pText, std::size_t length) {
    static constexpr ByteSet<Bytes...> kSet;
    for (std::size_t at = 0; at < length; ++at) {
        if (kSet.has[static_cast<unsigned char>(pText[at])]) {
            return at;
        }
    }
    return length;
}
