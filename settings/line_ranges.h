// The input lines a run may change: a set of ranges of line numbers (counted
// from 1, both ends included). A run given no ranges formats every line; a
// run given ranges writes every other input line exactly as it was read.
#pragma once

#include <cstdint>

class LineRanges {
  public:
    LineRanges() = default;
    ~LineRanges();
    LineRanges(const LineRanges&) = delete;
    LineRanges& operator=(const LineRanges&) = delete;

    // Adds the lines first to last (1 <= first <= last). Ranges that overlap
    // or touch are merged, so the set stays sorted and disjoint. False when
    // memory ran out (the set is then as it was) or the range is not valid.
    bool add(std::uint32_t first, std::uint32_t last);
    // Empties the set.
    void clear();

    // True when line (counted from 1) lies in one of the ranges.
    bool contains(std::uint32_t line) const;
    bool empty() const { return count_ == 0; }
    std::uint32_t count() const { return count_; }
    // The index-th range, in ascending order (index < count()).
    std::uint32_t first(std::uint32_t index) const { return pFirst_[index]; }
    std::uint32_t last(std::uint32_t index) const { return pLast_[index]; }

  private:
    std::uint32_t* pFirst_ = nullptr;
    std::uint32_t* pLast_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
};
