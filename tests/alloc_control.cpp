#include "tests/alloc_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "memory/record_pool.h"
#include "tests/test_support.h"

#if defined(KEMPT_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// Background writers and tree jobs allocate on threads of their own.
std::atomic<long> allocations{0};
std::atomic<long> bytesAsked{0};
std::atomic<long> failAt{0};  // 0: disarmed
std::atomic<bool> failSticky{false};
std::atomic<bool> hasFired{false};
std::atomic<long> held{0};

bool shouldFail() {
    const long made = ++allocations;
    const long armed = failAt.load();
    if (armed == 0) {
        return false;
    }
    if (made == armed || (failSticky.load() && made > armed)) {
        hasFired = true;
        return true;
    }
    return false;
}

// Every block carries a header in front of it that tells which form of new
// made it and how large it is: a delete of another form, or of another size,
// is reported as the address sanitizer would report it (which no longer sees
// these forms). Blocks of the nothrow forms count as held, and so do those of
// the plain new[], with which the tests make the texts they hand the
// programs; the plain new is what the C++ library's containers use, for the
// tests' own strings and tables, and is not counted.
enum Form : std::uint32_t {
    kPlain = 0x6b656d70,
    kPlainArray,
    kNothrow,
    kNothrowArray,
};

struct alignas(std::max_align_t) Header {
    std::size_t size;
    Form form;
};

constexpr bool IsNothrow(Form form) {
    return form == kNothrow || form == kNothrowArray;
}

constexpr bool IsArray(Form form) {
    return form == kPlainArray || form == kNothrowArray;
}

constexpr bool IsCounted(Form form) {
    return IsNothrow(form) || form == kPlainArray;
}

void* Take(std::size_t size, Form form) noexcept {
    if (size > static_cast<std::size_t>(-1) - sizeof(Header)) {
        return nullptr;
    }
    auto* pHeader = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (pHeader == nullptr) {
        return nullptr;
    }
    pHeader->size = size;
    pHeader->form = form;
    if (IsCounted(form)) {
        ++held;
    }
    return pHeader + 1;
}

// As the library's forms do: the new-handler is asked until it gives up by
// throwing, or there is none.
void* TakeOrThrow(std::size_t size, Form form) {
    for (;;) {
        if (void* pBlock = Take(size, form)) {
            return pBlock;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* TakeNothrow(std::size_t size, Form form) noexcept {
    if (shouldFail()) {
        return nullptr;
    }
    bytesAsked += static_cast<long>(size);
    try {
        return TakeOrThrow(size, form);
    } catch (...) {
        return nullptr;
    }
}

[[noreturn]] void Mismatch(const char* pWhat, const Header& header) {
    std::fprintf(stderr, "alloc_control: %s (block of %zu bytes made by form %u)\n", pWhat,
                 header.size, static_cast<unsigned>(header.form - kPlain));
    std::abort();
}

// sizeKnown: a sized delete, which must name the size the block was made with.
void Release(void* pBlock, bool array, bool sizeKnown = false, std::size_t size = 0) noexcept {
    if (pBlock == nullptr) {
        return;
    }
    Header* pHeader = static_cast<Header*>(pBlock) - 1;
    const Form form = pHeader->form;
    if (form < kPlain || form > kNothrowArray) {
        Mismatch("delete of a block that no form of new made", *pHeader);
    }
    if (IsArray(form) != array) {
        Mismatch(array ? "delete[] of a block made by new" : "delete of a block made by new[]",
                 *pHeader);
    }
    if (sizeKnown && size != pHeader->size) {
        Mismatch("sized delete with another size", *pHeader);
    }
    if (IsCounted(form)) {
        --held;
    }
    std::free(pHeader);
}

}  // namespace

// Records the programs reuse instead of allocating count, and fail, like
// allocations: the store asks this before each reuse.
bool RecordReuseFails() noexcept {
    return shouldFail();
}

namespace alloc_control {
void arm(long n, bool sticky) {
    failSticky = sticky;
    hasFired = false;
    failAt = allocations.load() + (n < 1 ? 1 : n);
}
void disarm() {
    failAt = 0;
    failSticky = false;
}
long count() {
    return allocations.load();
}
void resetCount() {
    allocations = 0;
    bytesAsked = 0;
}
bool fired() {
    return hasFired.load();
}
long bytesCount() {
    return bytesAsked.load();
}
long heldBlocks() {
    return held.load();
}

LeakCheck::LeakCheck() {
    ReleaseKeptRecords();
    heldBefore = heldBlocks();
}

long LeakCheck::extraBlocks() const {
    ReleaseKeptRecords();
    return heldBlocks() - heldBefore;
}

bool LeakCheck::nothingLeaked() const {
    bool unreachable = false;
#if defined(KEMPT_LEAK_CHECK)
    unreachable = __lsan_do_recoverable_leak_check() != 0;
#endif
    return extraBlocks() == 0 && !unreachable;
}

void SweepRun::begin() {
    hasBegun = true;
    startCount = count();
    if (!clean()) {
        arm(failingAt);
    }
}

void SweepRun::end() {
    if (!hasBegun || hasEnded) {
        ADD_FAILURE() << "a sweep run ends once, after it began";
        return;
    }
    hasEnded = true;
    allocations = count() - startCount;
    hasFailed = fired();
    disarm();
}

long Sweep(const std::function<void(SweepRun&)>& run) {
    Guard guard;
    long allocations = 0;
    {
        SCOPED_TRACE("the run without failures");
        SweepRun cleanRun(0);
        LeakCheck leaks;
        run(cleanRun);
        disarm();
        EXPECT_TRUE(cleanRun.begun()) << "the run never began the code under test";
        EXPECT_TRUE(leaks.nothingLeaked()) << leaks.extraBlocks() << " blocks held after the run";
        allocations = cleanRun.made();
    }
    EXPECT_GT(allocations, 0) << "the code under test made no allocation to fail";
    for (long failing = 1; failing <= allocations; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " of " +
                     std::to_string(allocations) + " fails");
        SweepRun failingRun(failing);
        LeakCheck leaks;
        run(failingRun);
        disarm();
        EXPECT_TRUE(failingRun.begun()) << "the run never began the code under test";
        EXPECT_TRUE(failingRun.failed()) << "the allocation was never made";
        EXPECT_TRUE(leaks.nothingLeaked()) << leaks.extraBlocks() << " blocks held after the run";
    }
    return allocations;
}

}  // namespace alloc_control

void* operator new(std::size_t size) {
    return TakeOrThrow(size, kPlain);
}

void* operator new[](std::size_t size) {
    return TakeOrThrow(size, kPlainArray);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return TakeNothrow(size, kNothrow);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return TakeNothrow(size, kNothrowArray);
}

void operator delete(void* pBlock) noexcept {
    Release(pBlock, false);
}

void operator delete[](void* pBlock) noexcept {
    Release(pBlock, true);
}

void operator delete(void* pBlock, std::size_t size) noexcept {
    Release(pBlock, false, true, size);
}

void operator delete[](void* pBlock, std::size_t size) noexcept {
    Release(pBlock, true, true, size);
}

void operator delete(void* pBlock, const std::nothrow_t&) noexcept {
    Release(pBlock, false);
}

void operator delete[](void* pBlock, const std::nothrow_t&) noexcept {
    Release(pBlock, true);
}
