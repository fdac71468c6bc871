// The small operations on the indent stack that the passes keeping records
// there share (indentation, its block records).
#pragma once

#include <cstdint>

#include "containers/stack_list.h"
#include "formatter/model/indent_struct.h"

namespace indent_records {

inline bool IsBlock(const ANYOBJECT* pEntry) {
    if (pEntry == nullptr) {
        return false;
    }
    const std::uint8_t type = static_cast<const IndentStruct*>(pEntry)->indentType;
    return type == kBlockEntry || type == kCaseBlockEntry;
}

inline IndentStruct* Pop(StackList* pStack) {
    return static_cast<IndentStruct*>(pStack->pop());
}

// The record on top, left there; null when the stack is empty.
inline IndentStruct* Top(const StackList* pStack) {
    return static_cast<IndentStruct*>(pStack->top());
}

// Puts a record (back) on the stack; null is nothing to put. That needs
// memory like any other allocation: false when there was none, and the
// record has then been destroyed. The push result also reports earlier
// failures, so the count tells whether this push took.
inline bool PushBack(StackList* pStack, IndentStruct* pEntry) {
    if (pEntry == nullptr) {
        return true;
    }
    const std::int32_t before = pStack->status();
    pStack->push(pEntry);
    if (pStack->status() == before) {
        delete pEntry;
        return false;
    }
    return true;
}

}  // namespace indent_records
