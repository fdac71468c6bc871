#include "containers/text_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

bool Aligned(const void* pBlock) {
    return reinterpret_cast<std::uintptr_t>(pBlock) % alignof(std::max_align_t) == 0;
}

TEST(TextHeap, BlocksOfEverySizeAreAlignedDistinctAndHoldTheirBytes) {
    // Every size up to past the largest kept one, each block filled with its
    // own byte; a block cut too short or handed out twice overwrites another.
    std::vector<unsigned char*> blocks;
    for (std::size_t size = 0; size <= kTextHeapLargestKept + 40; ++size) {
        auto* pBlock = static_cast<unsigned char*>(TextHeapTake(size));
        ASSERT_NE(pBlock, nullptr) << size;
        EXPECT_TRUE(Aligned(pBlock)) << size;
        std::memset(pBlock, static_cast<int>(size & 0xff), size);
        blocks.push_back(pBlock);
    }
    for (std::size_t size = 0; size < blocks.size(); ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            ASSERT_EQ(blocks[size][at], size & 0xff) << "size " << size << " byte " << at;
        }
    }
    std::set<unsigned char*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    for (unsigned char* pBlock : blocks) {
        TextHeapRelease(pBlock);
    }
    TextHeapRelease(nullptr);
}

TEST(TextHeap, AReleasedSmallBlockServesTheNextTakeOfItsSize) {
    void* pFirst = TextHeapTake(40);
    ASSERT_NE(pFirst, nullptr);
    TextHeapRelease(pFirst);
    void* pAgain = TextHeapTake(33);  // same step of sixteen bytes as 40
    EXPECT_EQ(pAgain, pFirst);
    void* pOther = TextHeapTake(40);
    EXPECT_NE(pOther, pFirst);
    TextHeapRelease(pAgain);
    TextHeapRelease(pOther);
}

TEST(TextHeap, ManyTakesAndReleasesStayWithinWhatWasInUse) {
    // A long run of lines with a few texts alive at a time reuses the same
    // blocks: after the first round no new block is cut.
    std::set<void*> seen;
    for (int round = 0; round < 1000; ++round) {
        void* pBlocks[4];
        for (std::size_t index = 0; index < 4; ++index) {
            pBlocks[index] = TextHeapTake(20 + 100 * index);
            ASSERT_NE(pBlocks[index], nullptr);
            seen.insert(pBlocks[index]);
        }
        for (void* pBlock : pBlocks) {
            TextHeapRelease(pBlock);
        }
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST(TextHeap, ImpossibleSizeIsRefusedWithNull) {
    EXPECT_EQ(TextHeapTake(static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(TextHeapTake(static_cast<std::size_t>(-1) - 8), nullptr);
}

}  // namespace
