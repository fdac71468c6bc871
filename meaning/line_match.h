// SameLineAhead: whether two texts hold, from two line starts on, the same
// line byte for byte (leading blanks aside), and one that the token reader
// reads the same way wherever it stands: no splice at its end, no "/*" and
// no raw string literal, which could reach past it. The comparer
// (meaning/meaning_check.h) steps over such lines in both texts at once
// instead of reading their tokens. Sixteen bytes are compared at a time
// where the machine can.
#pragma once

#include <cstddef>

#include "common/first_of.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// pA and pB stand at line starts of texts that end at pAEnd and pBEnd. True
// when the lines there match, with pA and pB moved past their line ends
// (a line feed, a carriage return and line feed, or a lone carriage
// return: the same in both); false otherwise, with pA and pB as they were.
inline bool SameLineAhead(const unsigned char*& pA, const unsigned char* pAEnd,
                          const unsigned char*& pB, const unsigned char* pBEnd) {
    auto blank = [](unsigned char byte) {
        return byte == ' ' || byte == '\t' || byte == '\v' || byte == '\f';
    };
    const unsigned char* pa = pA;
    const unsigned char* pb = pB;
    while (pa < pAEnd && blank(*pa)) {
        ++pa;
    }
    while (pb < pBEnd && blank(*pb)) {
        ++pb;
    }
    const unsigned char* const pFirst = pa;
    for (;;) {
        // To the first byte that differs or that needs a look: a line end,
        // '/' (of "/*") or '"' (of a raw string).
#if defined(__SSE2__)
        while (pAEnd - pa >= 16 && pBEnd - pb >= 16) {
            const __m128i blockA = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
            const __m128i blockB = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
            __m128i stops = _mm_cmpeq_epi8(blockA, _mm_set1_epi8('\n'));
            stops = _mm_or_si128(stops, _mm_cmpeq_epi8(blockA, _mm_set1_epi8('\r')));
            stops = _mm_or_si128(stops, _mm_cmpeq_epi8(blockA, _mm_set1_epi8('/')));
            stops = _mm_or_si128(stops, _mm_cmpeq_epi8(blockA, _mm_set1_epi8('"')));
            const unsigned differ =
                ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(blockA, blockB))) & 0xFFFFu;
            const unsigned stop = differ | static_cast<unsigned>(_mm_movemask_epi8(stops));
            if (stop != 0) {
                const int at = __builtin_ctz(stop);
                pa += at;
                pb += at;
                break;
            }
            pa += 16;
            pb += 16;
        }
#endif
        while (pa < pAEnd && pb < pBEnd && *pa == *pb && *pa != '\n' && *pa != '\r' && *pa != '/' &&
               *pa != '"') {
            ++pa;
            ++pb;
        }
        if (pa >= pAEnd || pb >= pBEnd || *pa != *pb) {
            return false;
        }
        const unsigned char byte = *pa;
        if (byte == '\n' || byte == '\r') {
            if (pa > pFirst && pa[-1] == '\\') {
                return false;  // a splice: the line goes on
            }
            std::size_t width = 1;
            if (byte == '\r') {
                const bool feedA = pa + 1 < pAEnd && pa[1] == '\n';
                const bool feedB = pb + 1 < pBEnd && pb[1] == '\n';
                if (feedA != feedB) {
                    return false;
                }
                width = feedA ? 2 : 1;
            }
            pA = pa + width;
            pB = pb + width;
            return true;
        }
        if (byte == '/' ? pa + 1 < pAEnd && pa[1] == '*' : pa > pFirst && pa[-1] == 'R') {
            return false;
        }
        ++pa;
        ++pb;
    }
}

// pLine stands at a line start of a text that ends at pEnd. True when the
// line holds no token: blanks, then the line end or a line comment that no
// splice continues, with pLine moved past the line end; false otherwise,
// with pLine as it was.
inline bool EmptyLineAhead(const unsigned char*& pLine, const unsigned char* pEnd) {
    const unsigned char* pByte = pLine;
    while (pByte < pEnd && (*pByte == ' ' || *pByte == '\t' || *pByte == '\v' || *pByte == '\f')) {
        ++pByte;
    }
    if (pEnd - pByte >= 2 && pByte[0] == '/' && pByte[1] == '/') {
        pByte += 2;
        pByte += FirstOf<'\n', '\r'>(reinterpret_cast<const char*>(pByte),
                                     static_cast<std::size_t>(pEnd - pByte));
        if (pByte < pEnd && pByte[-1] == '\\') {
            return false;
        }
    }
    if (pByte >= pEnd || (*pByte != '\n' && *pByte != '\r')) {
        return false;
    }
    pLine = pByte + (*pByte == '\r' && pByte + 1 < pEnd && pByte[1] == '\n' ? 2 : 1);
    return true;
}
