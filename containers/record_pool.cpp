#include "containers/record_pool.h"

#include <new>

// Under AddressSanitizer a record held for reuse is poisoned, so that a use
// after release is still reported as it would be for heap memory.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEMPT_POOL_POISON 1
#endif
#endif
#if !defined(KEMPT_POOL_POISON) && defined(__SANITIZE_ADDRESS__)
#define KEMPT_POOL_POISON 1
#endif

#if defined(KEMPT_POOL_POISON)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

bool (*pRecordReuseFails)() = nullptr;

void* RecordPool::take() noexcept {
    if (count == 0) {
        return ::operator new(size, std::nothrow);
    }
    if (pRecordReuseFails != nullptr && pRecordReuseFails()) {
        return nullptr;
    }
    void* pRecord = pHeld[--count];
    POOL_UNPOISON(pRecord, size);
    return pRecord;
}

void RecordPool::give(void* pRecord) noexcept {
    if (pRecord == nullptr) {
        return;
    }
    if (count >= maxHeld) {
        ::operator delete(pRecord);
        return;
    }
    POOL_POISON(pRecord, size);
    pHeld[count++] = pRecord;
}

void RecordPool::drain() noexcept {
    while (count > 0) {
        void* pRecord = pHeld[--count];
        POOL_UNPOISON(pRecord, size);
        ::operator delete(pRecord);
    }
}
