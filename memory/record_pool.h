// RecordPool: a bounded store of released records of one size. The formatter
// makes and releases a few records for every line it reads; taking them back
// from this store instead of the heap saves most of the allocator's work,
// while memory stays bounded by the store's limit. A store belongs to one
// thread: the formatter keeps one per thread and kind of record.
#pragma once

#include <cstddef>
#include <cstdint>

// Under AddressSanitizer no record is kept: each goes back to the heap, whose
// quarantine reports a use after release that reuse would hide.
#if defined(__SANITIZE_ADDRESS__)
#define KEMPT_KEEPS_RECORDS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEMPT_KEEPS_RECORDS 0
#endif
#endif
#if !defined(KEMPT_KEEPS_RECORDS)
#define KEMPT_KEEPS_RECORDS 1
#endif

class RecordPool {
  public:
    // The most records one store can hold.
    static constexpr std::int32_t kMostHeld = 256;
    // False where records are never kept (see above).
    static constexpr bool kKeepsRecords = KEMPT_KEEPS_RECORDS != 0;

    // A store for records of recordSize bytes holding at most limit released
    // records (kMostHeld at most); further ones go back to the heap.
    constexpr RecordPool(std::size_t recordSize, std::int32_t limit)
        : size(recordSize),
          maxHeld(limit < 0           ? 0
                  : limit > kMostHeld ? kMostHeld
                                      : limit) {}
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    // Storage for one record: a released one when the store holds any, else
    // fresh from the nothrow heap. Null when no memory is available.
    void* take() noexcept;
    // Hands back storage from take() (or from the plain heap, of the same
    // size). Null is ignored.
    void give(void* pRecord) noexcept;
    // Releases every record held to the heap.
    void drain() noexcept;
    // Records held for reuse.
    std::int32_t held() const { return count; }

  private:
    std::size_t size;
    std::int32_t maxHeld;
    std::int32_t count = 0;
    // The records held, the last released on top.
    void* pHeld[kMostHeld] = {};
};

// Asked before a released record is handed out again: true makes that take
// fail as if no memory were left. The programs' answer is always false; the
// allocation-failure tests link an answer of their own in its place, so that
// a reuse counts and fails like an allocation. A fresh record comes from the
// nothrow heap, which those tests control already.
bool RecordReuseFails() noexcept;
