#include "containers/queue_list.h"

#include <new>

namespace {
// Both powers of two, and the ring only ever doubles, so that a position is
// found with a mask.
constexpr std::int32_t kFirstCapacity = 16;
// The largest ring whose indices (front + count < 2 * capacity) still fit the
// 32-bit count; a put beyond it fails like any other lack of memory.
constexpr std::int32_t kMaxCapacity = std::int32_t{1} << 30;
}  // namespace

QueueList::QueueList() : count(0), pRing(nullptr), mask(-1), front(0), spaceFlag(0) {}

QueueList::QueueList(ANYOBJECT* pFirst) : QueueList() {
    putLast(pFirst);
}

QueueList::~QueueList() {
    // Newest first, as the objects were stacked up behind one another.
    for (std::int32_t i = count; i > 0; --i) {
        ANYOBJECT* pObject = pRing[slot(i - 1)];
        delete pObject;
    }
    delete[] pRing;
}

bool QueueList::grow() {
    const std::int32_t capacityNow = capacity();
    if (capacityNow >= kMaxCapacity) {
        return false;
    }
    const std::int32_t newCapacity = capacityNow == 0 ? kFirstCapacity : capacityNow * 2;
    ANYOBJECT** pNewRing = new (std::nothrow) ANYOBJECT*[newCapacity];
    if (pNewRing == nullptr) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        pNewRing[i] = pRing[slot(i)];
    }
    delete[] pRing;
    pRing = pNewRing;
    mask = newCapacity - 1;
    front = 0;
    return true;
}
