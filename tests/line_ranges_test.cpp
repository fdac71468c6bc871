// The set of input lines a run may change: merging, lookup, and a memory
// failure that leaves the set as it was.
#include "settings/line_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/alloc_control.h"

namespace {

// Writes the ranges in index order as "first:last ", each with a trailing blank, so one string
// comparison checks bounds, order and count together.
std::string Show(const LineRanges& ranges) {
    std::string text;
    for (std::uint32_t i = 0; i < ranges.count(); ++i) {
        text += std::to_string(ranges.first(i)) + ":" + std::to_string(ranges.last(i)) + " ";
    }
    return text;
}

TEST(LineRanges, RangesAddedInAnyOrderMergeWhenTheyOverlapOrTouch) {
    struct Row {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> added;
        const char* pExpected;
    };
    const Row rows[] = {
        {{{5, 7}}, "5:7 "},
        {{{5, 7}, {1, 2}}, "1:2 5:7 "},
        {{{5, 7}, {8, 9}}, "5:9 "},
        {{{5, 7}, {3, 4}}, "3:7 "},
        {{{5, 7}, {6, 6}}, "5:7 "},
        {{{1, 2}, {10, 12}, {20, 21}, {4, 15}}, "1:2 4:15 20:21 "},
        {{{1, 2}, {10, 12}, {20, 21}, {3, 19}}, "1:21 "},
        {{{9, 9}, {7, 7}, {5, 5}, {3, 3}, {1, 1}}, "1:1 3:3 5:5 7:7 9:9 "},
        {{{4000000000u, UINT32_MAX}, {1, UINT32_MAX}}, "1:4294967295 "},
    };
    for (const Row& row : rows) {
        LineRanges ranges;
        for (const auto& range : row.added) {
            EXPECT_TRUE(ranges.add(range.first, range.second));
        }
        EXPECT_EQ(Show(ranges), row.pExpected);
    }
}

TEST(LineRanges, ContainsTellsTheLinesInsideFromTheLinesBetween) {
    LineRanges ranges;
    EXPECT_FALSE(ranges.contains(1));
    ASSERT_TRUE(ranges.add(3, 4));
    ASSERT_TRUE(ranges.add(8, 8));
    // Indexed by line number: 3, 4 and 8 are inside, and index 0 stands for a line that no range
    // can hold.
    const bool expected[] = {false, false, false, true, true, false, false, false, true, false};
    for (std::uint32_t line = 0; line < 10; ++line) {
        EXPECT_EQ(ranges.contains(line), expected[line]) << line;
    }
}

TEST(LineRanges, AnInvalidRangeIsRefused) {
    LineRanges ranges;
    // Line numbers start at 1, so a range from 0 is refused, as is one whose end lies before its
    // start.
    EXPECT_FALSE(ranges.add(0, 3));
    EXPECT_FALSE(ranges.add(5, 4));
    EXPECT_TRUE(ranges.empty());
}

TEST(LineRanges, AMemoryFailureLeavesTheSetAsItWas) {
    LineRanges ranges;
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(ranges.add(10 * i + 1, 10 * i + 2));
    }
    alloc_control::Guard guard;
    // Armed only after four separate ranges are in, so the failure strikes the fifth, which
    // touches none of them and needs more room.
    alloc_control::arm(1);
    EXPECT_FALSE(ranges.add(100, 101));
    EXPECT_TRUE(alloc_control::fired());
    EXPECT_EQ(Show(ranges), "1:2 11:12 21:22 31:32 ");
    // A range that merges needs no room.
    alloc_control::arm(1);
    // 3:5 touches 1:2 and widens it to 1:5, so the count stays at four.
    EXPECT_TRUE(ranges.add(3, 5));
    EXPECT_EQ(Show(ranges), "1:5 11:12 21:22 31:32 ");
}

}  // namespace
