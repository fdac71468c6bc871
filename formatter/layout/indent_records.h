// The small operations on the indent stack that the passes keeping records
// there share (indentation with its keyword lines, raised blocks and block
// records).
#pragma once

#include <cstdint>

#include "containers/stack_list.h"
#include "formatter/model/indent_struct.h"

namespace indent_records {

// A block or case block record (kBlockEntry, kCaseBlockEntry); false for null.
inline bool IsBlock(const ANYOBJECT* pEntry) {
    if (pEntry == nullptr) {
        return false;
    }
    const std::uint8_t type = static_cast<const IndentStruct*>(pEntry)->indentType;
    return type == kBlockEntry || type == kCaseBlockEntry;
}

// A statement record (kStatementEntry).
inline bool IsStatement(const IndentStruct* pEntry) {
    return pEntry->indentType < kCaseEntry;
}

// A condition record (kConditionEntry); false for null.
inline bool IsCondition(const IndentStruct* pEntry) {
    return pEntry != nullptr && pEntry->indentType == kConditionEntry;
}

// A record that raises nothing the way statement and case records do (block,
// shift and raised block records).
inline bool RaisesNothing(const IndentStruct* pEntry) {
    return pEntry != nullptr && (IsBlock(pEntry) || pEntry->indentType == kShiftEntry ||
                                 pEntry->indentType == kRaisedBlockEntry);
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

// Ends the statement entries on top; a case entry below them stays. Needs
// no memory, so it cannot fail.
inline void EndStatementEntries(StackList* pStack) {
    while (Top(pStack) != nullptr && IsStatement(Top(pStack))) {
        delete Pop(pStack);
    }
}

// The bottom entries of a statement run whose «if» is kept track of
// (IndentStruct::ifEntries).
constexpr std::int32_t kIfEntryBits = 64;

// Counts one more entry into the statement record pTop, made by an «if»
// when opensIf.
inline void AddStatementEntry(IndentStruct* pTop, bool opensIf) {
    pTop->entries += 1;
    if (opensIf && pTop->entries <= kIfEntryBits) {
        pTop->ifEntries |= std::uint64_t{1} << (pTop->entries - 1);
    }
}

// Counts the statement record pOuter, which lay right under pInner, into
// pInner, whose entries go on from pOuter's.
inline void MergeStatementRuns(IndentStruct* pInner, const IndentStruct* pOuter) {
    const std::uint64_t inner =
        pOuter->entries < kIfEntryBits ? pInner->ifEntries << pOuter->entries : 0;
    pInner->ifEntries = pOuter->ifEntries | inner;
    pInner->entries += pOuter->entries;
}

// Ends the statement entries on top for an «else» that comes next: those from
// the innermost «if» whose «else» has not come up, the «else» standing where
// that «if» stood. With no such «if» in the run, every statement entry on top
// ends, as EndStatementEntries ends them. Needs no memory.
inline void EndStatementEntriesForElse(StackList* pStack) {
    for (IndentStruct* pTop = Top(pStack); pTop != nullptr && IsStatement(pTop);
         pTop = Top(pStack)) {
        std::uint64_t ifs = pTop->ifEntries;
        if (pTop->entries < kIfEntryBits) {
            ifs &= (std::uint64_t{1} << pTop->entries) - 1;
        }
        if (ifs != 0) {
            std::int32_t below = kIfEntryBits - 1;
            while ((ifs >> below) == 0) {
                --below;
            }
            // Entry below + 1 is the «if»: the ones under it stay.
            pTop->entries = below;
            pTop->ifEntries = ifs & ((std::uint64_t{1} << below) - 1);
            if (below == 0) {
                delete Pop(pStack);
            }
            return;
        }
        delete Pop(pStack);
    }
}

}  // namespace indent_records
