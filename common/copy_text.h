// CopyText: copies a NUL-terminated text into room of known size without
// measuring it first, sixteen bytes at a time where the machine can. The
// writer puts the texts of each line into the output stream's buffer this
// way: one loop per text instead of a length search and then a copy, each
// with branches on a length that varies from line to line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A new NUL-terminated copy (new[], owned by the caller) of the length bytes
// at pText, or null when it cannot be allocated.
inline char* CopyOf(const char* pText, std::size_t length) {
    char* pCopy = new (std::nothrow) char[length + 1];
    if (pCopy != nullptr) {
        std::memcpy(pCopy, pText, length);
        pCopy[length] = '\0';
    }
    return pCopy;
}

// CopyText's result when the text did not fit.
constexpr std::size_t kTextDidNotFit = static_cast<std::size_t>(-1);

// The text measured, then copied.
inline std::size_t CopyMeasuredText(char* pTo, const char* pText, std::size_t room) {
    const std::size_t length = std::strlen(pText);
    if (length > room) {
        return kTextDidNotFit;
    }
    std::memcpy(pTo, pText, length);
    return length;
}

// Copies pText, without its NUL, to pTo, where room bytes are free, and
// returns its length, or kTextDidNotFit when it did not fit (which may also
// be said with up to sixteen bytes still free); no byte from pTo + room on is
// written. Bytes after the text, up to sixteen, may be written as well.
//
// A text whose start is aligned to sixteen bytes, as every text made with
// new[] is, is read sixteen aligned bytes at a time up to the block that holds
// its NUL. An aligned block never crosses a page, so its bytes past the NUL,
// outside the text, are read without harm, as the C library's own string
// functions read them; the address sanitizer, which would report them, is
// told not to look here. Other texts, and all where the machine has no
// sixteen-byte blocks, are measured and then copied.
#if defined(__SSE2__)
__attribute__((no_sanitize("address"))) inline std::size_t CopyText(char* pTo, const char* pText,
                                                                    std::size_t room) {
    if ((reinterpret_cast<std::uintptr_t>(pText) & 15u) != 0) {
        return CopyMeasuredText(pTo, pText, room);
    }
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t at = 0; at + 16 <= room; at += 16) {
        const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(pText + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pTo + at), block);
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
        if (ends != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(ends));
        }
    }
    return kTextDidNotFit;
}
#else
inline std::size_t CopyText(char* pTo, const char* pText, std::size_t room) {
    return CopyMeasuredText(pTo, pText, room);
}
#endif
