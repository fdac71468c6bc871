#include "common/unified_diff.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kContext = 3;
// The edits one search may cost before it splits where it has got furthest.
// The time is about the lines searched times this; on a 59 MB file with a
// million changed lines, 256 took 1.7 s where the square root of the lines
// (about 1,500) took 6.5 s, for a diff 0.25 % shorter.
constexpr std::int64_t kCostLimit = 256;

// One line of a text: its bytes, with the line feed that ends it, if any.
struct Line {
    const char* pText;
    std::size_t length;
};

// A new[] array, value-initialised, released with its owner.
template <typename T>
class Array {
  public:
    Array() = default;
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    ~Array() { delete[] pItems; }

    bool make(std::size_t count) {
        pItems = new (std::nothrow) T[count > 0 ? count : 1]();
        return pItems != nullptr;
    }
    T& operator[](std::size_t index) { return pItems[index]; }
    const T& operator[](std::size_t index) const { return pItems[index]; }
    T* get() { return pItems; }

  private:
    T* pItems = nullptr;
};

// The lines of a text, each ending after its line feed; a last line without
// one is a line too. False when memory ran out or there are more lines than
// 32 bits count.
bool SplitLines(const char* pText, std::size_t length, Array<Line>& lines, std::uint32_t& count) {
    std::size_t found = 0;
    for (const char* pFrom = pText; pFrom < pText + length;) {
        const void* pEnd =
            std::memchr(pFrom, '\n', static_cast<std::size_t>(pText + length - pFrom));
        if (pEnd == nullptr) {
            ++found;  // the last line, without a line end
            break;
        }
        ++found;
        pFrom = static_cast<const char*>(pEnd) + 1;
    }
    if (found > UINT32_MAX || !lines.make(found)) {
        return false;
    }
    count = static_cast<std::uint32_t>(found);
    const char* pFrom = pText;
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::size_t left = static_cast<std::size_t>(pText + length - pFrom);
        const void* pEnd = std::memchr(pFrom, '\n', left);
        const std::size_t lineLength =
            pEnd == nullptr ? left
                            : static_cast<std::size_t>(static_cast<const char*>(pEnd) - pFrom) + 1;
        lines[index] = Line{pFrom, lineLength};
        pFrom += lineLength;
    }
    return true;
}

bool SameLine(const Line& left, const Line& right) {
    return left.length == right.length && std::memcmp(left.pText, right.pText, left.length) == 0;
}

std::uint64_t HashOf(const Line& line) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t index = 0; index < line.length; ++index) {
        hash = (hash ^ static_cast<unsigned char>(line.pText[index])) * 1099511628211ull;
    }
    return hash;
}

// Numbers the lines of the two stretches so that equal lines share a number,
// and counts how often each number stands in either. The search then compares
// numbers, not texts.
struct LineClasses {
    Array<std::uint32_t> oldClass;  // per line of the old stretch
    Array<std::uint32_t> newClass;  // per line of the new stretch
    Array<std::uint32_t> inOld;     // per number: the lines of the old stretch with it
    Array<std::uint32_t> inNew;     // and of the new one

    bool make(const Line* pOld, std::uint32_t oldCount, const Line* pNew, std::uint32_t newCount) {
        const std::size_t total = std::size_t{oldCount} + newCount;
        std::size_t slots = 2;
        while (slots < 2 * total) {
            slots <<= 1;
        }
        // The table holds numbers only; the hash and a line of each number
        // are kept once per number.
        Array<std::uint32_t> table;  // number + 1, 0 for a free slot
        Array<std::uint64_t> hashOf;
        Array<const Line*> lineOf;
        if (!table.make(slots) || !hashOf.make(total) || !lineOf.make(total) ||
            !oldClass.make(oldCount) || !newClass.make(newCount) || !inOld.make(total) ||
            !inNew.make(total)) {
            return false;
        }
        const std::size_t mask = slots - 1;
        std::uint32_t classes = 0;
        auto classOf = [&](const Line& line) {
            const std::uint64_t hash = HashOf(line);
            std::size_t index = static_cast<std::size_t>(hash) & mask;
            for (; table[index] != 0; index = (index + 1) & mask) {
                const std::uint32_t number = table[index] - 1;
                if (hashOf[number] == hash && SameLine(*lineOf[number], line)) {
                    return number;
                }
            }
            hashOf[classes] = hash;
            lineOf[classes] = &line;
            table[index] = ++classes;
            return classes - 1;
        };
        for (std::uint32_t index = 0; index < oldCount; ++index) {
            oldClass[index] = classOf(pOld[index]);
            ++inOld[oldClass[index]];
        }
        for (std::uint32_t index = 0; index < newCount; ++index) {
            newClass[index] = classOf(pNew[index]);
            ++inNew[newClass[index]];
        }
        return true;
    }
};

// Myers' comparison of two sequences of line numbers in linear space: the
// middle of a shortest edit path splits the problem in two, down to stretches
// that only delete or only insert. Marks the elements that are no part of the
// common subsequence found.
class Search {
  public:
    Search(const std::uint32_t* pOldSeq, std::uint8_t* pOldMarks, const std::uint32_t* pNewSeq,
           std::uint8_t* pNewMarks, std::int64_t* pForwardStore, std::int64_t* pBackwardStore,
           std::int64_t most)
        : pA(pOldSeq),
          pAChanged(pOldMarks),
          pB(pNewSeq),
          pBChanged(pNewMarks),
          pForward(pForwardStore),
          pBackward(pBackwardStore),
          costLimit(most) {}

    // Compares A[a0, a0 + n) with B[b0, b0 + m).
    void compare(std::size_t a0, std::size_t n, std::size_t b0, std::size_t m) {
        // The second half of each split is taken by this loop, so the depth
        // of the calls grows only with the first halves.
        for (;;) {
            while (n > 0 && m > 0 && pA[a0] == pB[b0]) {
                ++a0;
                ++b0;
                --n;
                --m;
            }
            while (n > 0 && m > 0 && pA[a0 + n - 1] == pB[b0 + m - 1]) {
                --n;
                --m;
            }
            if (n == 0 || m == 0) {
                std::memset(pAChanged + a0, 1, n);
                std::memset(pBChanged + b0, 1, m);
                return;
            }
            std::size_t x = 0;
            std::size_t y = 0;
            if (!split(a0, n, b0, m, x, y)) {
                std::memset(pAChanged + a0, 1, n);
                std::memset(pBChanged + b0, 1, m);
                return;
            }
            compare(a0, x, b0, y);
            a0 += x;
            b0 += y;
            n -= x;
            m -= y;
        }
    }

  private:
    // A point (x, y) inside the stretches, with their first elements unequal
    // and so their last: where a shortest edit path crosses the middle, found
    // from both ends at once; or, when the search passes costLimit edits, the
    // point either end got furthest to. False when there is no point that
    // leaves both halves smaller than the whole.
    bool split(std::size_t a0, std::size_t n, std::size_t b0, std::size_t m, std::size_t& xOut,
               std::size_t& yOut) {
        const std::int64_t lengthA = static_cast<std::int64_t>(n);
        const std::int64_t lengthB = static_cast<std::int64_t>(m);
        const std::int64_t halfCost = (lengthA + lengthB + 1) / 2;
        const std::int64_t most = halfCost < costLimit ? halfCost : costLimit;
        const std::int64_t offset = most;
        const std::int64_t vLength = 2 * most + 2;
        std::int64_t* const v1 = pForward;
        std::int64_t* const v2 = pBackward;
        for (std::int64_t index = 0; index < vLength; ++index) {
            v1[index] = -1;
            v2[index] = -1;
        }
        v1[offset + 1] = 0;
        v2[offset + 1] = 0;
        const std::int64_t delta = lengthA - lengthB;
        // With an odd difference the paths meet on a forward step, else on a
        // backward one.
        const bool front = delta % 2 != 0;
        std::int64_t k1Start = 0;
        std::int64_t k1End = 0;
        std::int64_t k2Start = 0;
        std::int64_t k2End = 0;
        std::int64_t d = 0;
        for (; d < most; ++d) {
            for (std::int64_t k1 = -d + k1Start; k1 <= d - k1End; k1 += 2) {
                const std::int64_t k1Offset = offset + k1;
                std::int64_t x1 = k1 == -d || (k1 != d && v1[k1Offset - 1] < v1[k1Offset + 1])
                                      ? v1[k1Offset + 1]
                                      : v1[k1Offset - 1] + 1;
                std::int64_t y1 = x1 - k1;
                while (x1 < lengthA && y1 < lengthB && pA[a0 + x1] == pB[b0 + y1]) {
                    ++x1;
                    ++y1;
                }
                v1[k1Offset] = x1;
                if (x1 > lengthA) {
                    k1End += 2;  // off the right edge
                } else if (y1 > lengthB) {
                    k1Start += 2;  // off the bottom edge
                } else if (front) {
                    const std::int64_t k2Offset = offset + delta - k1;
                    if (k2Offset >= 0 && k2Offset < vLength && v2[k2Offset] != -1 &&
                        x1 >= lengthA - v2[k2Offset]) {
                        return inside(x1, y1, n, m, xOut, yOut);
                    }
                }
            }
            for (std::int64_t k2 = -d + k2Start; k2 <= d - k2End; k2 += 2) {
                const std::int64_t k2Offset = offset + k2;
                std::int64_t x2 = k2 == -d || (k2 != d && v2[k2Offset - 1] < v2[k2Offset + 1])
                                      ? v2[k2Offset + 1]
                                      : v2[k2Offset - 1] + 1;
                std::int64_t y2 = x2 - k2;
                while (x2 < lengthA && y2 < lengthB &&
                       pA[a0 + n - static_cast<std::size_t>(x2) - 1] ==
                           pB[b0 + m - static_cast<std::size_t>(y2) - 1]) {
                    ++x2;
                    ++y2;
                }
                v2[k2Offset] = x2;
                if (x2 > lengthA) {
                    k2End += 2;
                } else if (y2 > lengthB) {
                    k2Start += 2;
                } else if (!front) {
                    const std::int64_t k1Offset = offset + delta - k2;
                    if (k1Offset >= 0 && k1Offset < vLength && v1[k1Offset] != -1) {
                        const std::int64_t x1 = v1[k1Offset];
                        const std::int64_t y1 = offset + x1 - k1Offset;
                        if (x1 >= lengthA - x2) {
                            return inside(x1, y1, n, m, xOut, yOut);
                        }
                    }
                }
            }
        }
        // Too costly, or no path met: the furthest point either end reached.
        const std::int64_t last = d - 1;
        std::int64_t bestX = 0;
        std::int64_t bestY = 0;
        std::int64_t bestProgress = -1;
        for (std::int64_t k = -last; k <= last; k += 2) {
            const std::int64_t x1 = v1[offset + k];
            const std::int64_t y1 = x1 - k;
            if (x1 >= 0 && x1 <= lengthA && y1 >= 0 && y1 <= lengthB && x1 + y1 > bestProgress) {
                bestX = x1;
                bestY = y1;
                bestProgress = x1 + y1;
            }
            const std::int64_t x2 = v2[offset + k];
            const std::int64_t y2 = x2 - k;
            if (x2 >= 0 && x2 <= lengthA && y2 >= 0 && y2 <= lengthB && x2 + y2 > bestProgress) {
                bestX = lengthA - x2;
                bestY = lengthB - y2;
                bestProgress = x2 + y2;
            }
        }
        return bestProgress >= 0 && inside(bestX, bestY, n, m, xOut, yOut);
    }

    // Takes (x, y) as the split when both halves are smaller than the whole.
    static bool inside(std::int64_t x, std::int64_t y, std::size_t n, std::size_t m,
                       std::size_t& xOut, std::size_t& yOut) {
        const std::size_t ux = static_cast<std::size_t>(x);
        const std::size_t uy = static_cast<std::size_t>(y);
        if ((ux == 0 && uy == 0) || (ux == n && uy == m)) {
            return false;
        }
        xOut = ux;
        yOut = uy;
        return true;
    }

    const std::uint32_t* pA;
    std::uint8_t* pAChanged;
    const std::uint32_t* pB;
    std::uint8_t* pBChanged;
    std::int64_t* pForward;
    std::int64_t* pBackward;
    std::int64_t costLimit;
};

// Marks the lines of the two texts that are no part of the common
// subsequence: lines in one text only at once, the rest by the search.
bool MarkChanges(const Line* pOld, std::uint32_t oldCount, const Line* pNew, std::uint32_t newCount,
                 std::uint8_t* pOldChanged, std::uint8_t* pNewChanged) {
    // The lines both texts begin or end with are kept, and never searched.
    std::uint32_t first = 0;
    while (first < oldCount && first < newCount && SameLine(pOld[first], pNew[first])) {
        ++first;
    }
    std::uint32_t oldEnd = oldCount;
    std::uint32_t newEnd = newCount;
    while (oldEnd > first && newEnd > first && SameLine(pOld[oldEnd - 1], pNew[newEnd - 1])) {
        --oldEnd;
        --newEnd;
    }
    const std::uint32_t oldMiddle = oldEnd - first;
    const std::uint32_t newMiddle = newEnd - first;
    if (oldMiddle == 0 || newMiddle == 0) {
        std::memset(pOldChanged + first, 1, oldMiddle);
        std::memset(pNewChanged + first, 1, newMiddle);
        return true;
    }

    LineClasses classes;
    if (!classes.make(pOld + first, oldMiddle, pNew + first, newMiddle)) {
        return false;
    }
    // A line whose text the other side lacks can be in no common subsequence:
    // it is a change, and the search sees only the others.
    Array<std::uint32_t> oldSeq;
    Array<std::uint32_t> oldAt;
    Array<std::uint32_t> newSeq;
    Array<std::uint32_t> newAt;
    if (!oldSeq.make(oldMiddle) || !oldAt.make(oldMiddle) || !newSeq.make(newMiddle) ||
        !newAt.make(newMiddle)) {
        return false;
    }
    std::uint32_t oldKept = 0;
    for (std::uint32_t index = 0; index < oldMiddle; ++index) {
        if (classes.inNew[classes.oldClass[index]] == 0) {
            pOldChanged[first + index] = 1;
        } else {
            oldSeq[oldKept] = classes.oldClass[index];
            oldAt[oldKept++] = first + index;
        }
    }
    std::uint32_t newKept = 0;
    for (std::uint32_t index = 0; index < newMiddle; ++index) {
        if (classes.inOld[classes.newClass[index]] == 0) {
            pNewChanged[first + index] = 1;
        } else {
            newSeq[newKept] = classes.newClass[index];
            newAt[newKept++] = first + index;
        }
    }

    const std::int64_t total = std::int64_t{oldKept} + newKept;
    const std::int64_t halfCost = (total + 1) / 2;
    const std::int64_t most = halfCost < kCostLimit ? halfCost : kCostLimit;
    Array<std::uint8_t> oldMarks;
    Array<std::uint8_t> newMarks;
    Array<std::int64_t> forward;
    Array<std::int64_t> backward;
    if (!oldMarks.make(oldKept) || !newMarks.make(newKept) ||
        !forward.make(static_cast<std::size_t>(2 * most + 2)) ||
        !backward.make(static_cast<std::size_t>(2 * most + 2))) {
        return false;
    }
    Search search(oldSeq.get(), oldMarks.get(), newSeq.get(), newMarks.get(), forward.get(),
                  backward.get(), kCostLimit);
    search.compare(0, oldKept, 0, newKept);
    for (std::uint32_t index = 0; index < oldKept; ++index) {
        pOldChanged[oldAt[index]] = oldMarks[index];
    }
    for (std::uint32_t index = 0; index < newKept; ++index) {
        pNewChanged[newAt[index]] = newMarks[index];
    }
    return true;
}

// A text that grows by doubling; a failed allocation is remembered and makes
// every later append do nothing.
class TextOut {
  public:
    TextOut() = default;
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;
    ~TextOut() { delete[] pBytes; }

    void append(const char* pText, std::size_t count) {
        if (failed || count == 0) {
            return;
        }
        if (capacity - used < count) {
            std::size_t grown = capacity == 0 ? 4096 : capacity;
            while (grown - used < count) {
                grown *= 2;
            }
            char* pBigger = new (std::nothrow) char[grown];
            if (pBigger == nullptr) {
                failed = true;
                return;
            }
            if (used > 0) {
                std::memcpy(pBigger, pBytes, used);
            }
            delete[] pBytes;
            pBytes = pBigger;
            capacity = grown;
        }
        std::memcpy(pBytes + used, pText, count);
        used += count;
    }

    // One line of a hunk: its mark (' ', '-' or '+') and the line.
    void line(char mark, const Line& text) {
        append(&mark, 1);
        append(text.pText, text.length);
        if (text.length == 0 || text.pText[text.length - 1] != '\n') {
            static const char kNoNewline[] = "\n\\ No newline at end of file\n";
            append(kNoNewline, sizeof kNoNewline - 1);
        }
    }

    // The start of a range in a hunk header: the first line's number, or,
    // for an empty range, the number of the line before it.
    void header(std::size_t oldFirst, std::size_t oldCount, std::size_t newFirst,
                std::size_t newCount) {
        char text[96];
        const int length =
            std::snprintf(text, sizeof text, "@@ -%lu,%lu +%lu,%lu @@\n",
                          static_cast<unsigned long>(oldCount == 0 ? oldFirst : oldFirst + 1),
                          static_cast<unsigned long>(oldCount),
                          static_cast<unsigned long>(newCount == 0 ? newFirst : newFirst + 1),
                          static_cast<unsigned long>(newCount));
        append(text, static_cast<std::size_t>(length));
    }

    bool ok() const { return !failed; }
    std::size_t length() const { return used; }
    // Hands the text over to the caller.
    char* release() {
        char* pText = pBytes;
        pBytes = nullptr;
        return pText;
    }

  private:
    char* pBytes = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
    bool failed = false;
};

// A stretch of changed lines, with the kept lines on either side of it.
struct Block {
    std::size_t oldFirst, oldEnd, newFirst, newEnd;
};

// The next block at or after (oldAt, newAt), which stand on kept lines that
// pair up; false when there is none.
bool NextBlock(const std::uint8_t* pOldChanged, std::size_t oldCount,
               const std::uint8_t* pNewChanged, std::size_t newCount, std::size_t oldAt,
               std::size_t newAt, Block& block) {
    while (oldAt < oldCount && newAt < newCount && pOldChanged[oldAt] == 0 &&
           pNewChanged[newAt] == 0) {
        ++oldAt;
        ++newAt;
    }
    if (oldAt == oldCount && newAt == newCount) {
        return false;
    }
    block.oldFirst = oldAt;
    block.newFirst = newAt;
    while (oldAt < oldCount && pOldChanged[oldAt] != 0) {
        ++oldAt;
    }
    while (newAt < newCount && pNewChanged[newAt] != 0) {
        ++newAt;
    }
    block.oldEnd = oldAt;
    block.newEnd = newAt;
    return true;
}

void WriteHunks(const Line* pOld, std::uint32_t oldCount, const std::uint8_t* pOldChanged,
                const Line* pNew, std::uint32_t newCount, const std::uint8_t* pNewChanged,
                TextOut& out) {
    Block block;
    bool more = NextBlock(pOldChanged, oldCount, pNewChanged, newCount, 0, 0, block);
    std::size_t keptFrom = 0;  // the old line after the last hunk
    while (more) {
        // The blocks of one hunk: those whose kept lines between them are
        // no more than both contexts.
        const Block first = block;
        Block last = block;
        Block next{};
        for (;;) {
            more = NextBlock(pOldChanged, oldCount, pNewChanged, newCount, last.oldEnd, last.newEnd,
                             next);
            if (!more || next.oldFirst - last.oldEnd > 2 * kContext) {
                break;
            }
            last = next;
        }
        const std::size_t before =
            first.oldFirst - keptFrom < kContext ? first.oldFirst - keptFrom : kContext;
        const std::size_t keptAfter = (more ? next.oldFirst : oldCount) - last.oldEnd;
        const std::size_t after = keptAfter < kContext ? keptAfter : kContext;
        const std::size_t oldFirst = first.oldFirst - before;
        const std::size_t newFirst = first.newFirst - before;
        out.header(oldFirst, last.oldEnd + after - oldFirst, newFirst,
                   last.newEnd + after - newFirst);
        std::size_t oldAt = oldFirst;
        std::size_t newAt = newFirst;
        Block current = first;
        for (;;) {
            for (; oldAt < current.oldFirst; ++oldAt, ++newAt) {
                out.line(' ', pOld[oldAt]);
            }
            for (; oldAt < current.oldEnd; ++oldAt) {
                out.line('-', pOld[oldAt]);
            }
            for (; newAt < current.newEnd; ++newAt) {
                out.line('+', pNew[newAt]);
            }
            if (current.oldEnd == last.oldEnd && current.newEnd == last.newEnd) {
                break;
            }
            NextBlock(pOldChanged, oldCount, pNewChanged, newCount, oldAt, newAt, current);
        }
        for (std::size_t count = 0; count < after; ++count, ++oldAt) {
            out.line(' ', pOld[oldAt]);
        }
        keptFrom = oldAt;
        block = next;
    }
}

}  // namespace

bool MakeUnifiedDiff(const char* pOld, std::size_t oldLength, const char* pNew,
                     std::size_t newLength, char*& pDiff, std::size_t& diffLength) {
    pDiff = nullptr;
    diffLength = 0;
    Array<Line> oldLines;
    Array<Line> newLines;
    std::uint32_t oldCount = 0;
    std::uint32_t newCount = 0;
    if (!SplitLines(pOld, oldLength, oldLines, oldCount) ||
        !SplitLines(pNew, newLength, newLines, newCount)) {
        return false;
    }
    Array<std::uint8_t> oldChanged;
    Array<std::uint8_t> newChanged;
    if (!oldChanged.make(oldCount) || !newChanged.make(newCount) ||
        !MarkChanges(oldLines.get(), oldCount, newLines.get(), newCount, oldChanged.get(),
                     newChanged.get())) {
        return false;
    }
    TextOut out;
    WriteHunks(oldLines.get(), oldCount, oldChanged.get(), newLines.get(), newCount,
               newChanged.get(), out);
    if (!out.ok()) {
        return false;
    }
    diffLength = out.length();
    pDiff = out.release();
    return true;
}
