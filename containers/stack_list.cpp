#include "containers/stack_list.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

StackList::StackList() : pItems(nullptr), count(0), capacity(0), spaceFlag(0) {}

StackList::StackList(ANYOBJECT* pFirst) : StackList() {
    push(pFirst);
}

StackList::~StackList() {
    // Top first; a held null is passed over, and what lies below it is
    // destroyed too.
    for (std::int32_t index = count - 1; index >= 0; --index) {
        delete pItems[index];
    }
    delete[] pItems;
}

std::int16_t StackList::push(ANYOBJECT* pObject) {
    if (count == capacity) {
        // At most half the range of count, so that doubling cannot overflow.
        const std::int32_t grown = capacity == 0 ? 1 : capacity * 2;
        ANYOBJECT** pGrown =
            capacity < (INT32_MAX / 2) ? new (std::nothrow) ANYOBJECT*[grown] : nullptr;
        if (pGrown == nullptr) {
            spaceFlag = -1;
            return spaceFlag;
        }
        if (count > 0) {
            std::memcpy(pGrown, pItems, sizeof(ANYOBJECT*) * static_cast<std::size_t>(count));
        }
        delete[] pItems;
        pItems = pGrown;
        capacity = grown;
    }
    pItems[count] = pObject;
    ++count;
    return spaceFlag;
}

ANYOBJECT* StackList::pop() {
    if (count == 0) {
        return nullptr;
    }
    --count;
    return pItems[count];
}
