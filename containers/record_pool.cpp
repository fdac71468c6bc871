/*
 * Recycles raw storage: give stacks released records up to maxHeld, take hands back the latest one
 * before turning to the heap, and drain frees what is still held.
 */
#include "containers/record_pool.h"

#include <new>

bool (*pRecordReuseFails)() = nullptr;

void* RecordPool::take() noexcept {
    if (count == 0) {
        return ::operator new(size, std::nothrow);
    }
    // Asked only on reuse, so a record taken from the pool can fail as a heap request can.
    if (pRecordReuseFails != nullptr && pRecordReuseFails()) {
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
