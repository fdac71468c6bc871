// The program's new[] and delete[]: every text the formatter makes is an array
// of char, and a few are made and released for each line, so they come from
// TextHeap's free lists. The single-object forms stay with the C++ library;
// the line records have stores of their own.
#include <cstddef>
#include <new>

#include "memory/text_heap.h"

namespace {
// As the library's forms do: ask the new-handler for memory until it gives
// up, which it does by throwing (std::bad_alloc) or by being absent.
void* TakeOrHandle(std::size_t size) {
    for (;;) {
        void* pBlock = TextHeapTake(size);
        if (pBlock != nullptr) {
            return pBlock;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}
}  // namespace

void* operator new[](std::size_t size) {
    return TakeOrHandle(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return TakeOrHandle(size);
    } catch (...) {
        return nullptr;
    }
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
