#include "memory/text_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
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

TEST(TextHeap, ThreadsTakeAndReleaseAtOnceWithoutSharingABlock) {
    // Each thread fills its blocks with its own byte while the others do the
    // same; a block handed to two threads at once shows the other's byte.
    // Half of each thread's blocks are released by the next thread.
    constexpr int kThreads = 4;
    constexpr int kBlocks = 2000;
    std::vector<std::vector<unsigned char*>> taken(kThreads);
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        threads.emplace_back([index, &taken, &faults] {
            const auto mark = static_cast<unsigned char>('A' + index);
            for (int round = 0; round < kBlocks; ++round) {
                const std::size_t size = 8 + static_cast<std::size_t>(round % 300);
                auto* pBlock = static_cast<unsigned char*>(TextHeapTake(size));
                if (pBlock == nullptr) {
                    ++faults[index];
                    continue;
                }
                std::memset(pBlock, mark, size);
                std::this_thread::yield();
                for (std::size_t at = 0; at < size; ++at) {
                    if (pBlock[at] != mark) {
                        ++faults[index];
                        break;
                    }
                }
                if (round % 2 == 0) {
                    TextHeapRelease(pBlock);
                } else {
                    taken[index].push_back(pBlock);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int index = 0; index < kThreads; ++index) {
        EXPECT_EQ(faults[index], 0) << "thread " << index;
        std::thread([&taken, index] {
            for (unsigned char* pBlock : taken[(index + 1) % kThreads]) {
                TextHeapRelease(pBlock);
            }
        }).join();
    }
}

TEST(TextHeap, ImpossibleSizeIsRefusedWithNull) {
    EXPECT_EQ(TextHeapTake(static_cast<std::size_t>(-1)), nullptr);
    EXPECT_EQ(TextHeapTake(static_cast<std::size_t>(-1) - 8), nullptr);
}

}  // namespace
