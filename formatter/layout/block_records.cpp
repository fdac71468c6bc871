#include "formatter/layout/block_records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "formatter/layout/indent_records.h"
#include "formatter/model/code_shapes.h"
#include "formatter/model/indent_struct.h"
#include "formatter/model/layout_text.h"

namespace {

using indent_records::IsBlock;
using indent_records::Pop;
using indent_records::PushBack;
using indent_records::Top;
using layout::ClosesBlock;
using layout::CodeEndsWith;
using layout::IsWordByte;
using layout::LineAt;
using layout::NextLine;
using layout::TakesPart;
using shapes::AfterWord;
using shapes::SkipBlanks;

// «case 1:», «default:»: a label line of a switch.
bool IsCaseLabelLine(const char* pCode) {
    if (pCode[0] != 'c' && pCode[0] != 'd') {
        return false;
    }
    if (AfterWord(pCode, pIndentWords[kCaseWord]) != nullptr) {
        return true;
    }
    const char* pRest = AfterWord(pCode, pIndentWords[kDefaultWord]);
    return pRest != nullptr && *SkipBlanks(pRest) == ':';
}

// A line that opens a block with its last byte, or whose next line with code
// or a brace is an opening brace of its own.
bool BlockFollows(const QueueList* pQueue, const OutputStruct& line) {
    if (CodeEndsWith(line, '{')) {
        return true;
    }
    const OutputStruct* pNext = NextLine(pQueue, 2, TakesPart::CodeOrBrace);
    return pNext != nullptr && pNext->pCode == nullptr && pNext->pBrace[0] == '{';
}

// The innermost block or case block record, or null.
const IndentStruct* InnermostBlock(const StackList* pStack) {
    return static_cast<const IndentStruct*>(pStack->findFromTop(IsBlock));
}

// Ends the innermost block or case block and every record above it (they
// were made inside the block, which is closed now).
void EndBlock(StackList* pStack) {
    for (IndentStruct* pEntry = Pop(pStack); pEntry != nullptr; pEntry = Pop(pStack)) {
        const bool wasBlock = IsBlock(pEntry);
        delete pEntry;
        if (wasBlock) {
            return;
        }
    }
}

// True when a line at `column` lies in the block of pBlock: a namespace's
// lines stand right of its braces, a case block's from its label on.
bool LiesIn(const IndentStruct& block, std::int16_t column) {
    return block.indentType == kCaseBlockEntry ? column >= block.braceIndent
                                               : column > block.braceIndent;
}

// Pushes a block record of the given type for braces at `column` inside
// pInnermost (null: none); false when memory ran out.
bool OpenBlock(StackList* pStack, IndentKind type, std::int16_t column,
               const IndentStruct* pInnermost) {
    IndentStruct* pBlock = new (std::nothrow) IndentStruct;
    if (pBlock == nullptr) {
        return false;
    }
    pBlock->indentType = type;
    pBlock->braceIndent = column;
    pBlock->entries = pInnermost != nullptr ? pInnermost->entries + 1 : 1;
    return PushBack(pStack, pBlock);
}

}  // namespace

bool FollowBlocks(StackList* pStack, const QueueList* pQueue, OutputStruct* pLine,
                  const Config& config) {
    // Comment lines stand at the depth with indentComments, except the later
    // lines of a block comment, which the writer places from the line before.
    const bool atDepth = pLine->pCode != nullptr || pLine->pBrace != nullptr ||
                         (config.indentComments == True && pLine->pComment != nullptr &&
                          pLine->continuesComment != True);
    // Only a closing brace ends a block, and only code opens one: an empty
    // line, or a comment line that keeps its own column, changes nothing.
    const bool closes = ClosesBlock(*pLine);
    if (!atDepth && !closes) {
        return true;
    }
    const std::int16_t column = pLine->indentSpace;
    // The innermost block matters only to a closing brace, and to a line that
    // opens a block inside it.
    const IndentStruct* pInnermost = closes ? InnermostBlock(pStack) : nullptr;
    // A namespace's closing brace stands outside its block.
    if (pInnermost != nullptr && pInnermost->indentType == kBlockEntry &&
        pInnermost->braceIndent == column) {
        EndBlock(pStack);
        pInnermost = InnermostBlock(pStack);
    }
    const bool code = pLine->pCode != nullptr && pLine->opaque != True;
    std::int32_t levels = 0;
    if (code && config.indentNamespaces != True && shapes::IsNamespaceLine(pLine->pCode) &&
        BlockFollows(pQueue, *pLine)) {
        if (!OpenBlock(pStack, kBlockEntry, column, closes ? pInnermost : InnermostBlock(pStack))) {
            return false;
        }
        pInnermost = Top(pStack);
    } else if (config.indentCaseLabels != True && config.indentComments == True &&
               CommentBeforeCaseLabel(pQueue, *pLine)) {
        levels = 1;
    } else if (code && config.indentCaseLabels != True && IsCaseLabelLine(pLine->pCode)) {
        // The label goes out to its switch; a group in braces goes with it,
        // down to its closing brace, and a group without stays where it is.
        if (BlockFollows(pQueue, *pLine)) {
            if (!OpenBlock(pStack, kCaseBlockEntry, column,
                           closes ? pInnermost : InnermostBlock(pStack))) {
                return false;
            }
            pInnermost = Top(pStack);
        } else {
            levels = 1;
        }
    }
    // Blocks lie inside one another, the innermost deepest, so the first one
    // that L lies in tells how many L lies in. Records leave the stack only
    // from its top, so going down from the innermost block meets the blocks
    // around it in turn, each counting one less: one walk finds that block.
    const auto* pAround =
        static_cast<const IndentStruct*>(pStack->findFromTop([column](const ANYOBJECT* pEntry) {
            return IsBlock(pEntry) && LiesIn(*static_cast<const IndentStruct*>(pEntry), column);
        }));
    if (pAround != nullptr) {
        levels += pAround->entries;
    }
    // A case block's closing brace goes out with its block, which ends there.
    if (closes && pInnermost != nullptr && pInnermost->indentType == kCaseBlockEntry &&
        pInnermost->braceIndent == column) {
        EndBlock(pStack);
    }
    if (levels == 0 || !atDepth || pLine->verbatim == True) {
        return true;
    }
    std::int32_t lowered = column - levels * config.indentSpacing;
    if (lowered < 0) {
        lowered = 0;
    }
    if ((pLine->pCode != nullptr || pLine->pBrace != nullptr) && pLine->pComment != nullptr &&
        config.keepCommentGap != True) {
        pLine->filler = static_cast<std::int16_t>(pLine->filler + (column - lowered));
    }
    pLine->indentSpace = static_cast<std::int16_t>(lowered);
    return true;
}

bool CommentBeforeCaseLabel(const QueueList* pQueue, const OutputStruct& line) {
    if (!layout::IsCommentLine(line)) {
        return false;
    }
    const OutputStruct* pNext = NextLine(pQueue, 2, TakesPart::CodeOrBrace);
    if (pNext == nullptr || pNext->pCode == nullptr || pNext->opaque == True ||
        !IsCaseLabelLine(pNext->pCode)) {
        return false;
    }
    // Only a comment that stood no further right than its label as read: one
    // right of it («// fall through» at the depth of the group above), or one
    // whose column or label's column is not known, stays in that group.
    const std::int16_t commentColumn = line.continuation.inputColumn;
    const std::int16_t labelColumn = pNext->continuation.inputColumn;
    return commentColumn >= 0 && labelColumn >= 0 && commentColumn <= labelColumn;
}
