/*
 * Hands out fixed-size records from an array used as a stack, falling back to the nothrow heap,
 * with count as both the number held and the next free slot.
 */
#include "memory/record_pool.h"

#include <new>

// Weak, so that a test program's own definition takes its place.
__attribute__((weak)) bool RecordReuseFails() noexcept {
    return false;
}

void* RecordPool::take() noexcept {
    if (count == 0) {
        return ::operator new(size, std::nothrow);
    }
    if (RecordReuseFails()) {
        // The record stays held, so a later take can still return it.
        return nullptr;
    }
    return pHeld[--count];
}

void RecordPool::give(void* pRecord) noexcept {
    if (pRecord == nullptr) {
        return;
    }
    if (!kKeepsRecords || count >= maxHeld) {
        ::operator delete(pRecord);
        return;
    }
    pHeld[count++] = pRecord;
}

void RecordPool::drain() noexcept {
    while (count > 0) {
        ::operator delete(pHeld[--count]);
    }
}
