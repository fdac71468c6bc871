// StackList: the owning last-in first-out list; it holds the indent entries
// that the indentation pass keeps for the whole file.
#pragma once

#include <cstdint>

#include "containers/any_object.h"

class StackList : public ANYOBJECT {
  public:
    // An empty stack.
    StackList();
    // An empty stack, then push(pFirst); its result is not looked at.
    explicit StackList(ANYOBJECT* pFirst);
    // Pops and destroys every object still held, top first.
    ~StackList() override;

    StackList(const StackList&) = delete;
    StackList& operator=(const StackList&) = delete;

    // Puts pObject on top; the stack owns it from then on. Returns the space
    // flag after the attempt: 0 while no push has failed, -1 when this or an
    // earlier push found no memory. When this push failed the stack is
    // unchanged and pObject stays with the caller.
    std::int16_t push(ANYOBJECT* pObject);
    // Removes the top object and hands it to the caller; null when empty.
    ANYOBJECT* pop();
    // The top object, left on the stack and still owned by it; null when
    // empty.
    ANYOBJECT* top() const { return count > 0 ? pItems[count - 1] : nullptr; }
    std::int32_t status() const { return count; }
    // The object nearest the top for which test(const ANYOBJECT*) holds, or
    // null; the stack keeps it. One walk down, stopping at the first match.
    template <class Test>
    const ANYOBJECT* findFromTop(Test test) const {
        for (std::int32_t index = count - 1; index >= 0; --index) {
            if (test(static_cast<const ANYOBJECT*>(pItems[index]))) {
                return pItems[index];
            }
        }
        return nullptr;
    }
    // -1 once a push has failed for lack of memory, else 0.
    std::int16_t space() const { return spaceFlag; }

  private:
    // The objects bottom first in one array, so that a walk down reads them
    // in a row and a push or pop makes no allocation while the array has
    // room. It doubles when full, from one object.
    ANYOBJECT** pItems;
    std::int32_t count;
    std::int32_t capacity;
    std::int16_t spaceFlag;
};
