#include "memory/text_heap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

// Sizes are served in steps of kGrain; each block carries a header of
// kHeader bytes in front of it holding its size class (0 for a large block),
// so that a release needs no size. Both are multiples of the alignment
// malloc gives, so every block keeps that alignment.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kClasses = kTextHeapLargestKept / kGrain;
// Small blocks are cut from chunks of this size.
constexpr std::size_t kChunkBytes = 64 * 1024;

static_assert(kTextHeapLargestKept % kGrain == 0, "classes cover whole steps");
static_assert(alignof(std::max_align_t) <= kGrain, "blocks keep the heap's alignment");

struct FreeBlock {
    FreeBlock* pNext;
};

// Each thread has lists and a chunk of its own, so that no take or release
// needs a lock; a block released on another thread than the one that took it
// simply joins that thread's list. Every chunk is linked, through its first
// bytes, into one list for the whole program, so that chunks stay reachable
// for leak checkers also after the thread that cut them has ended (its free
// blocks are not used again). Chunks are never released.
thread_local FreeBlock* freeLists[kClasses + 1] = {};
thread_local char* pChunkNext = nullptr;
thread_local char* pChunkEnd = nullptr;
std::atomic<void*> pChunks{nullptr};

std::size_t& ClassOf(void* pBlock) {
    return *reinterpret_cast<std::size_t*>(static_cast<char*>(pBlock) - sizeof(std::size_t));
}

void* Tag(char* pStart, std::size_t sizeClass) {
    void* pBlock = pStart + kHeader;
    ClassOf(pBlock) = sizeClass;
    return pBlock;
}

// A fresh block of the class, cut from the current chunk or a new one: only
// until the free lists hold what a run keeps in use, so kept out of line.
__attribute__((noinline)) void* Carve(std::size_t sizeClass) {
    const std::size_t bytes = kHeader + sizeClass * kGrain;
    if (pChunkNext == nullptr || static_cast<std::size_t>(pChunkEnd - pChunkNext) < bytes) {
        char* pChunk = static_cast<char*>(std::malloc(kChunkBytes));
        if (pChunk == nullptr) {
            return nullptr;
        }
        void* pLinked = pChunks.load(std::memory_order_relaxed);
        do {
            *reinterpret_cast<void**>(pChunk) = pLinked;
        } while (!pChunks.compare_exchange_weak(pLinked, pChunk, std::memory_order_release,
                                                std::memory_order_relaxed));
        pChunkNext = pChunk + kGrain;
        pChunkEnd = pChunk + kChunkBytes;
    }
    char* pStart = pChunkNext;
    pChunkNext += bytes;
    return Tag(pStart, sizeClass);
}

}  // namespace

void* TextHeapTake(std::size_t size) noexcept {
    if (size > kTextHeapLargestKept) {
        if (size > static_cast<std::size_t>(-1) - kHeader) {
            return nullptr;
        }
        char* pStart = static_cast<char*>(std::malloc(size + kHeader));
        return pStart == nullptr ? nullptr : Tag(pStart, 0);
    }
    std::size_t sizeClass = size == 0 ? 1 : (size + kGrain - 1) / kGrain;
    FreeBlock* pFree = freeLists[sizeClass];
    if (pFree != nullptr) {
        freeLists[sizeClass] = pFree->pNext;
        return pFree;
    }
    return Carve(sizeClass);
}

void TextHeapRelease(void* pBlock) noexcept {
    if (pBlock == nullptr) {
        return;
    }
    const std::size_t sizeClass = ClassOf(pBlock);
    if (sizeClass == 0) {
        std::free(static_cast<char*>(pBlock) - kHeader);
        return;
    }
    auto* pFree = static_cast<FreeBlock*>(pBlock);
    pFree->pNext = freeLists[sizeClass];
    freeLists[sizeClass] = pFree;
}
