// The program's new[] and delete[]: every text the formatter makes is an array
// of char, and a few are made and released for each line, so they come from
// TextHeap's free lists. The single-object forms stay with the C++ library;
// the line records have stores of their own.
#include <cstddef>
#include <new>

#include "memory/text_heap.h"

namespace {
// As the library's forms do: ask the new-handler for memory until it gives
// up, which it does by throwing (std::bad_alloc) or by being absent. Reached
// only once the store has none, so kept out of the callers.
__attribute__((noinline)) void* HandleUntilTaken(std::size_t size) {
    for (;;) {
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
        void* pBlock = TextHeapTake(size);
        if (pBlock != nullptr) {
            return pBlock;
        }
    }
}

__attribute__((noinline)) void* HandleUntilTakenOrNull(std::size_t size) noexcept {
    try {
        return HandleUntilTaken(size);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

// A few texts are made for every line; for them the first take is all that
// runs, in the caller.
void* operator new[](std::size_t size) {
    void* pBlock = TextHeapTake(size);
    return pBlock != nullptr ? pBlock : HandleUntilTaken(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    void* pBlock = TextHeapTake(size);
    return pBlock != nullptr ? pBlock : HandleUntilTakenOrNull(size);
}

void operator delete[](void* pBlock) noexcept {
    TextHeapRelease(pBlock);
}

void operator delete[](void* pBlock, std::size_t) noexcept {
    TextHeapRelease(pBlock);
}

void operator delete[](void* pBlock, const std::nothrow_t&) noexcept {
    TextHeapRelease(pBlock);
}
