#include "formatter/layout/raised_blocks.h"

#include <new>

#include "formatter/layout/indent_records.h"
#include "formatter/layout/keyword_lines.h"
#include "formatter/model/indent_struct.h"
#include "formatter/model/layout_text.h"

namespace {

using indent_records::EndStatementEntries;
using indent_records::EndStatementEntriesForElse;
using indent_records::IsStatement;
using indent_records::Pop;
using indent_records::PushBack;
using indent_records::Top;
using layout::ClosesBlock;
using layout::CodeEndsWith;
using layout::LineAt;
using layout::NextLine;
using layout::TakesPart;

bool IsRaisedBlock(const ANYOBJECT* pEntry) {
    return static_cast<const IndentStruct*>(pEntry)->indentType == kRaisedBlockEntry;
}

// Destroys the records above pRecord, made inside its block, which ends.
void DropRecordsAbove(StackList* pStack, const IndentStruct* pRecord) {
    while (Top(pStack) != pRecord) {
        delete Pop(pStack);
    }
}

}  // namespace

bool indentation::BlockOpensNext(const QueueList* pQueue, const OutputStruct& line) {
    const char last = line.lastByte();
    if (line.pCode != nullptr && last == '{') {
        return true;
    }
    if (last == ';' || last == '}') {
        return false;
    }
    const OutputStruct* pNext =
        NextLine(pQueue, LineAt(pQueue, 1) == &line ? 2 : 3, TakesPart::CodeOrBrace);
    return pNext != nullptr && pNext->pCode == nullptr && pNext->pBrace[0] == '{';
}

std::int64_t indentation::RaisedBlockLevels(StackList* pStack, const QueueList* pQueue,
                                            const OutputStruct& line, std::int16_t built,
                                            bool raised) {
    if (!raised) {
        return 0;
    }
    const auto* pRaised = static_cast<const IndentStruct*>(pStack->findFromTop(IsRaisedBlock));
    if (pRaised == nullptr) {
        return 0;
    }
    if (built < pRaised->braceIndent) {
        // Out of the block without its closing brace having been seen as
        // one: the record ends, and the line is not moved.
        DropRecordsAbove(pStack, pRaised);
        delete Pop(pStack);
        return 0;
    }
    const std::int64_t levels = pRaised->entries;
    // The closing brace may also stand in code: a brace argument's or a
    // list's («});» with keepContinuation).
    const bool closes = ClosesBlock(line) || (line.pCode != nullptr && line.pCode[0] == '}');
    if (closes && built == pRaised->braceIndent) {
        // The block ends here; a closing line that goes on into another
        // block («} else {») keeps the record for that block.
        DropRecordsAbove(pStack, pRaised);
        if (!(line.cuddled == True && BlockOpensNext(pQueue, line))) {
            IndentStruct* pEnded = Top(pStack);
            if (line.pBrace != nullptr && line.cuddled != True && pEnded->statementEntries > 0 &&
                pEnded->keyword >= 0 && ElseFollows(pQueue, line)) {
                // The statements that governed the block's opening line go on
                // to the «else» after it: the record becomes theirs, less
                // the entries from the «if» that «else» goes with when the
                // opening line was none.
                pEnded->indentType = kStatementEntry;
                pEnded->entries = pEnded->statementEntries;
                if (pEnded->keyword != kIfWord) {
                    EndStatementEntriesForElse(pStack);
                }
            } else {
                delete Pop(pStack);
            }
        }
    }
    return levels;
}

bool indentation::OpenRaisedBlock(StackList* pStack, const OutputStruct& opening,
                                  std::int16_t built, std::int64_t levels, const Config& config) {
    IndentStruct* pBlock = new (std::nothrow) IndentStruct;
    if (pBlock == nullptr) {
        EndStatementEntries(pStack);
        return false;
    }
    pBlock->indentType = kRaisedBlockEntry;
    pBlock->braceIndent = built;
    pBlock->entries = static_cast<std::int32_t>(levels);
    // -1: no «else» is looked for after the block.
    pBlock->keyword = -1;
    const IndentStruct* pStatements = Top(pStack);
    if (PairsElse(config) && pStatements != nullptr && IsStatement(pStatements)) {
        pBlock->statementEntries = pStatements->entries;
        pBlock->ifEntries = pStatements->ifEntries;
        pBlock->keyword = OpensIf(opening) ? kIfWord : kElseWord;
    }
    EndStatementEntries(pStack);
    return PushBack(pStack, pBlock);
}
