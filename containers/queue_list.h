// QueueList: the owning first-in first-out list that carries pieces of a line
// and lines waiting to be written through the formatter. The passes that rework
// waiting lines also put lines in at the front and take them from the back.
#pragma once

#include <cstdint>

#include "containers/any_object.h"

class QueueList {
  public:
    // An empty list.
    QueueList();
    // An empty list, then putLast(pFirst); a failure to store pFirst is not
    // reported and pFirst then stays with the caller.
    explicit QueueList(ANYOBJECT* pFirst);
    // Destroys every object still held (newest first, each once, through its
    // virtual destructor), then the list's own storage.
    ~QueueList();

    QueueList(const QueueList&) = delete;
    QueueList& operator=(const QueueList&) = delete;

    // Appends pObject at the back; the list owns it from then on.
    // Returns 0, or -1 when no memory was available: the list is unchanged,
    // space() reports -1 and pObject stays with the caller.
    std::int16_t putLast(ANYOBJECT* pObject);
    // Removes the object at the front (the oldest) and hands it to the caller;
    // null when the list is empty. Clears the space flag.
    ANYOBJECT* takeNext();
    // Puts pObject in at the front, ahead of everything held; the list owns it
    // from then on. Returns 0, or -1 when no memory was available: the list is
    // unchanged, space() reports -1 and pObject stays with the caller.
    std::int16_t putFirst(ANYOBJECT* pObject);
    // Removes the object at the back (the newest) and hands it to the caller;
    // null when the list is empty. Clears the space flag.
    ANYOBJECT* takeLast();
    // Number of objects held. 32 bits wide: one input line can yield more
    // pieces than a 16-bit count holds.
    std::int32_t status() const { return count; }
    // -1 from a failed putLast or putFirst until the next object is taken
    // out (takeNext or takeLast), else 0.
    std::int16_t space() const { return spaceFlag; }
    // Lends the object at position (1 = front, status() = back) without
    // removing it. A position above status() gives the newest object;
    // position 0, a negative position, or an empty list gives null.
    ANYOBJECT* peek(std::int32_t position) const;

  private:
    // The objects live in a ring of pointers so that taking from the front
    // and peeking at any position cost no walk.
    bool grow();
    // The ring index of 0-based position `offset` from the front (-1: the
    // slot before it; at most the capacity less one). The capacity is always a
    // power of two (or 0 before the first put), and the mask is one less.
    std::int32_t slot(std::int32_t offset) const { return (front + offset) & mask; }
    std::int32_t capacity() const { return mask + 1; }

    std::int32_t count;
    ANYOBJECT** pRing;
    std::int32_t mask;
    std::int32_t front;
    std::int16_t spaceFlag;
};

// The calls made for every line are defined here, so that they cost no call.

inline std::int16_t QueueList::putLast(ANYOBJECT* pObject) {
    if (count == capacity() && !grow()) {
        spaceFlag = -1;
        return -1;
    }
    pRing[slot(count)] = pObject;
    ++count;
    return 0;
}

inline ANYOBJECT* QueueList::takeNext() {
    if (count == 0) {
        return nullptr;
    }
    ANYOBJECT* pObject = pRing[front];
    front = slot(1);
    --count;
    spaceFlag = 0;
    return pObject;
}

inline ANYOBJECT* QueueList::peek(std::int32_t position) const {
    if (count == 0 || position <= 0) {
        return nullptr;
    }
    if (position > count) {
        position = count;
    }
    return pRing[slot(position - 1)];
}

inline std::int16_t QueueList::putFirst(ANYOBJECT* pObject) {
    if (count == capacity() && !grow()) {
        spaceFlag = -1;
        return -1;
    }
    front = slot(-1);
    pRing[front] = pObject;
    ++count;
    return 0;
}

inline ANYOBJECT* QueueList::takeLast() {
    if (count == 0) {
        return nullptr;
    }
    --count;
    spaceFlag = 0;
    return pRing[slot(count)];
}
