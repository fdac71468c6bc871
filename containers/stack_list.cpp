/*
 * Keeps a stack as a chain of heap nodes, newest at pTop, each pointing to the one below. push and
 * pop touch just the top node, and the destructor empties the chain through pop.
 */
#include "containers/stack_list.h"

#include <new>

StackList::StackList() : pTop(nullptr), count(0), spaceFlag(0) {}

StackList::StackList(ANYOBJECT* pFirst) : StackList() {
    push(pFirst);
}

StackList::~StackList() {
    ANYOBJECT* pObject;
    while ((pObject = pop()) != nullptr) {
        delete pObject;
    }
    // A node that held a null object leaves pop() returning null early;
    // release any nodes that remain.
    while (pTop != nullptr) {
        LinkItem* pBelow = pTop->pPrevious;
        // Deleting null does nothing, so null and real objects mix freely: with A above null above
        // B, the first loop ends at the null and B is freed here.
        delete pTop->pObject;
        delete pTop;
        pTop = pBelow;
    }
}

std::int16_t StackList::push(ANYOBJECT* pObject) {
    LinkItem* pNode = new (std::nothrow) LinkItem;
    if (pNode == nullptr) {
        spaceFlag = -1;
        return spaceFlag;
    }
    pNode->pObject = pObject;
    pNode->pPrevious = pTop;
    pTop = pNode;
    ++count;
    return spaceFlag;
}

ANYOBJECT* StackList::pop() {
    if (pTop == nullptr) {
        return nullptr;
    }
    LinkItem* pNode = pTop;
    ANYOBJECT* pObject = pNode->pObject;
    pTop = pNode->pPrevious;
    delete pNode;
    --count;
    return pObject;
}
