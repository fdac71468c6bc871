// QuoteIndex: the positions of the quote characters of the line being cut,
// for the quote test of the cutting rules, which compares the nearest quote
// on either side of a mark. Comments cut out of the line take their quotes
// with them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "formatter/decode/decoder_bytes.h"

namespace decoding {

// Since every comment cut lies behind the ones cut before it, the index is
// kept as a gap buffer: the live positions are [0, headEnd) followed by
// [tailStart, count), and each position is moved across the gap at most once.
class QuoteIndex {
  public:
    QuoteIndex() = default;
    QuoteIndex(const QuoteIndex&) = delete;
    QuoteIndex& operator=(const QuoteIndex&) = delete;
    ~QuoteIndex() {
        if (pPositions != onStack) {
            delete[] pPositions;
        }
    }

    // Records the quotes of pText[from, to). False when out of memory.
    bool build(const char* pText, std::size_t from, std::size_t to) {
        if (from >= to || (std::memchr(pText + from, '"', to - from) == nullptr &&
                           std::memchr(pText + from, '\'', to - from) == nullptr)) {
            return true;
        }
        std::size_t found = 0;
        for (std::size_t index = from; index < to; ++index) {
            found += IsQuote(pText[index]) ? 1 : 0;
        }
        if (found == 0) {
            return true;
        }
        pPositions = found <= kOnStack ? onStack : new (std::nothrow) std::size_t[found];
        if (pPositions == nullptr) {
            return false;
        }
        for (std::size_t index = from; index < to; ++index) {
            if (IsQuote(pText[index])) {
                pPositions[count++] = index;
            }
        }
        return true;
    }

    // Forgets the quotes in [from, to); from is not before any earlier cut.
    void remove(std::size_t from, std::size_t to) {
        while (tailStart < count && pPositions[tailStart] < from) {
            pPositions[headEnd++] = pPositions[tailStart++];
        }
        while (tailStart < count && pPositions[tailStart] < to) {
            ++tailStart;
        }
    }

    // The quote test on the text pText[start, end) that the index was built
    // for: true when the nearest live quote at or before left and the nearest
    // at or after right lie in that text and are the same character. Quotes
    // in [skipFrom, skipTo) count as gone already, for the question what a
    // cut there would leave.
    bool encloses(const char* pText, std::size_t start, std::size_t end, std::size_t left,
                  std::size_t right, std::size_t skipFrom = kNone,
                  std::size_t skipTo = kNone) const {
        std::size_t before = atOrBefore(left);
        if (before != kNone && before >= skipFrom && before < skipTo) {
            before = skipFrom > 0 ? atOrBefore(skipFrom - 1) : kNone;
        }
        if (before == kNone || before < start) {
            return false;
        }
        std::size_t after = atOrAfter(right);
        return after != kNone && after < end && pText[before] == pText[after];
    }

  private:
    // The last live quote at or before position, or kNone.
    std::size_t atOrBefore(std::size_t position) const {
        const std::size_t* pBegin = pPositions;
        const std::size_t* pFound = std::upper_bound(pBegin + tailStart, pBegin + count, position);
        if (pFound != pBegin + tailStart) {
            return *(pFound - 1);
        }
        pFound = std::upper_bound(pBegin, pBegin + headEnd, position);
        return pFound != pBegin ? *(pFound - 1) : kNone;
    }

    // The first live quote at or after position, or kNone.
    std::size_t atOrAfter(std::size_t position) const {
        const std::size_t* pBegin = pPositions;
        const std::size_t* pFound = std::lower_bound(pBegin, pBegin + headEnd, position);
        if (pFound != pBegin + headEnd) {
            return *pFound;
        }
        pFound = std::lower_bound(pBegin + tailStart, pBegin + count, position);
        return pFound != pBegin + count ? *pFound : kNone;
    }

    // Lines with up to this many quotes keep their positions here.
    static constexpr std::size_t kOnStack = 16;

    std::size_t* pPositions = nullptr;
    std::size_t onStack[kOnStack];
    std::size_t count = 0;
    std::size_t headEnd = 0;
    std::size_t tailStart = 0;
};

}  // namespace decoding
