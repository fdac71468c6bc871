/*
 * Keeps a set of line numbers as ranges in two parallel arrays, first lines in one and last lines
 * in the other, sorted and with at least one free line between neighbours. add() replaces the
 * entries that the new range overlaps or touches with a single one, and the order it keeps is what
 * lets contains() search by halves.
 */
#include "settings/line_ranges.h"

#include <cstring>
#include <new>

LineRanges::~LineRanges() {
    clear();
}

void LineRanges::clear() {
    delete[] pFirst_;
    delete[] pLast_;
    pFirst_ = nullptr;
    pLast_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

bool LineRanges::add(std::uint32_t first, std::uint32_t last) {
    if (first == 0 || first > last) {
        return false;
    }
    // The ranges before the new one end before first - 1; those after it
    // start after last + 1; the ones between merge with it.
    std::uint32_t below = 0;
    // A range that ends at UINT32_MAX has no line after it: the sum wraps to 0 and would pass the
    // first test, so the second one stops the loop there.
    while (below < count_ && pLast_[below] + 1 < first && pLast_[below] != UINT32_MAX) {
        ++below;
    }
    std::uint32_t above = below;
    // With 1-3, 5-7 and 10-12 held, adding 4-5 takes in the first two and becomes 1-7; 10 lies
    // beyond 7 + 1 and stays.
    while (above < count_ && (last == UINT32_MAX || pFirst_[above] <= last + 1)) {
        if (pFirst_[above] < first) {
            first = pFirst_[above];
        }
        if (pLast_[above] > last) {
            last = pLast_[above];
        }
        ++above;
    }
    const std::uint32_t merged = above - below;
    // A merge needs no new room. Both arrays are obtained before a member changes, so a failure
    // leaves the set intact.
    if (merged == 0 && count_ == capacity_) {
        const std::uint32_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
        auto* pFirst = new (std::nothrow) std::uint32_t[capacity];
        auto* pLast = new (std::nothrow) std::uint32_t[capacity];
        if (pFirst == nullptr || pLast == nullptr) {
            delete[] pFirst;
            delete[] pLast;
            return false;
        }
        if (count_ > 0) {
            std::memcpy(pFirst, pFirst_, count_ * sizeof(std::uint32_t));
            std::memcpy(pLast, pLast_, count_ * sizeof(std::uint32_t));
        }
        delete[] pFirst_;
        delete[] pLast_;
        pFirst_ = pFirst;
        pLast_ = pLast;
        capacity_ = capacity;
    }
    // One entry takes the place of the merged ones.
    const std::uint32_t tail = count_ - above;
    const std::uint32_t to = below + 1;
    // An insertion moves the tail up by one, a merge of two or more moves it down, and a merge of
    // one leaves it in place.
    if (tail > 0 && to != above) {
        std::memmove(pFirst_ + to, pFirst_ + above, tail * sizeof(std::uint32_t));
        std::memmove(pLast_ + to, pLast_ + above, tail * sizeof(std::uint32_t));
    }
    pFirst_[below] = first;
    pLast_[below] = last;
    count_ = count_ - merged + 1;
    return true;
}

bool LineRanges::contains(std::uint32_t line) const {
    // Binary search for the last range that starts at or before line.
    std::uint32_t low = 0;
    std::uint32_t high = count_;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (pFirst_[middle] <= line) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // low is now the number of ranges that start at or before line; 0 also covers the empty set.
    return low > 0 && line <= pLast_[low - 1];
}
