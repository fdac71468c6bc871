#include "tests/alloc_control.h"

#include <cstddef>
#include <new>

#include "memory/record_pool.h"

namespace {
long allocations = 0;
long failAt = 0;  // 0: disarmed
bool failSticky = false;
bool hasFired = false;

bool shouldFail() {
    ++allocations;
    if (failAt == 0) {
        return false;
    }
    if (allocations == failAt || (failSticky && allocations > failAt)) {
        hasFired = true;
        return true;
    }
    return false;
}

}  // namespace

// Records the programs reuse instead of allocating count, and fail, like
// allocations: the store asks this before each reuse.
bool RecordReuseFails() noexcept {
    return shouldFail();
}

namespace alloc_control {
void arm(long n, bool sticky) {
    failAt = allocations + (n < 1 ? 1 : n);
    failSticky = sticky;
    hasFired = false;
}
void disarm() {
    failAt = 0;
    failSticky = false;
}
long count() {
    return allocations;
}
void resetCount() {
    allocations = 0;
}
bool fired() {
    return hasFired;
}
}  // namespace alloc_control

// The real allocation goes through the ordinary operator new, so that the
// matching operator delete (and the sanitizers' bookkeeping) stay consistent.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (shouldFail()) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (shouldFail()) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
