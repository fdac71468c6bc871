#include "formatter/layout/indentation.h"

#include <cstdint>
#include <new>

#include "formatter/layout/block_records.h"
#include "formatter/layout/indent_records.h"
#include "formatter/layout/keyword_lines.h"
#include "formatter/layout/raised_blocks.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace {

using indent_records::IsCondition;
using indent_records::IsStatement;
using indent_records::Pop;
using indent_records::PushBack;
using indent_records::RaisesNothing;
using indent_records::Top;
using indentation::BlockOpensNext;
using indentation::MakeOrEndEntries;
using indentation::OpenRaisedBlock;
using indentation::RaisedBlockLevels;
using layout::ClosesBlock;
using layout::ContainsWord;
using layout::LineAt;
using layout::NextLine;
using layout::TakesPart;

// What ApplyEntries returns when a record could not be put back.
constexpr std::int64_t kNoMemory = -1;

bool IsNotCondition(const ANYOBJECT* pEntry) {
    return static_cast<const IndentStruct*>(pEntry)->indentType != kConditionEntry;
}

// A line holding a label anywhere in its code ends a case group. Only whole
// words count: «std::uppercase» and «n = getcase();» hold no label.
bool ContainsLabel(const char* pCode) {
    return ContainsWord(pCode, pIndentWords[kCaseWord]) ||
           ContainsWord(pCode, pIndentWords[kDefaultWord]);
}

// Statement records lying directly under pTop, taken off the stack (the case
// entry between them has ended), are counted into pTop, so that the
// statement entries on top are one record again. Returns the first other
// record below, left on the stack, or null.
IndentStruct* MergeStatementsBelow(StackList* pStack, IndentStruct* pTop) {
    IndentStruct* pBelow = Top(pStack);
    while (pBelow != nullptr && IsStatement(pBelow)) {
        indent_records::MergeStatementRuns(pTop, pBelow);
        delete Pop(pStack);
        pBelow = Top(pStack);
    }
    return pBelow;
}

// Statement entries on top: they and the first case entry below them apply
// to a code line. Entries under that case entry belong to an enclosing group
// and wait for it to end. The top record is taken off to reach the records
// under it, and put back.
std::int64_t ApplyStatements(StackList* pStack, const OutputStruct& line) {
    IndentStruct* pTop = Pop(pStack);
    IndentStruct* pCase = MergeStatementsBelow(pStack, pTop);
    std::int64_t levels = pTop->entries;
    if (pCase != nullptr && !RaisesNothing(pCase)) {
        if (ContainsLabel(line.pCode)) {
            // What lay under the ended group is on top again; statement
            // entries there join the ones above from the next line on.
            delete Pop(pStack);
        } else {
            levels += 1;
        }
    }
    return PushBack(pStack, pTop) ? levels : kNoMemory;
}

// How many entries would raise a code line standing where a comment line
// stands, with nothing ended: the comment is indented like that code, and the
// entries wait for the code. A comment right before a case label
// (beforeLabel) stands with the label, out of the group that label ends.
// kNoMemory when a record could not be put back.
std::int64_t CommentLevels(StackList* pStack, bool beforeLabel) {
    IndentStruct* pTop = Top(pStack);
    if (pTop == nullptr) {
        return 0;
    }
    if (IsCondition(pTop)) {
        // What lies below the condition counts; the record is taken off to
        // reach it, and put back.
        pTop = Pop(pStack);
        const std::int64_t levels = CommentLevels(pStack, beforeLabel);
        if (levels == kNoMemory) {
            delete pTop;
            return kNoMemory;
        }
        return PushBack(pStack, pTop) ? levels : kNoMemory;
    }
    if (RaisesNothing(pTop)) {
        return 0;
    }
    if (!IsStatement(pTop)) {
        return beforeLabel ? 0 : 1;
    }
    pTop = Pop(pStack);
    const IndentStruct* pCase = MergeStatementsBelow(pStack, pTop);
    const std::int64_t levels =
        pTop->entries + (pCase != nullptr && !RaisesNothing(pCase) && !beforeLabel ? 1 : 0);
    return PushBack(pStack, pTop) ? levels : kNoMemory;
}

// How many entries raise the front line; kNoMemory when a record could not be
// put back. Ended records are destroyed; the others stay on the stack.
std::int64_t ApplyEntries(StackList* pStack, const OutputStruct& line) {
    const IndentStruct* pTop = Top(pStack);
    if (pTop == nullptr) {
        return 0;
    }
    if (IsCondition(pTop)) {
        // The lines of a condition are raised by what lies below it; the
        // record is taken off to reach that, and put back.
        IndentStruct* pCondition = Pop(pStack);
        const std::int64_t levels = ApplyEntries(pStack, line);
        if (levels == kNoMemory) {
            delete pCondition;
            return kNoMemory;
        }
        return PushBack(pStack, pCondition) ? levels : kNoMemory;
    }
    if (RaisesNothing(pTop)) {
        return 0;
    }
    if (IsStatement(pTop)) {
        // A brace, comment or empty line: the statement is still to come,
        // and the entries below wait with it.
        return line.pCode != nullptr ? ApplyStatements(pStack, line) : 0;
    }
    if (line.pCode == nullptr && line.pBrace == nullptr) {
        return 0;
    }
    bool ends = (line.pCode != nullptr && ContainsLabel(line.pCode)) ||
                (ClosesBlock(line) && line.indentSpace == pTop->braceIndent);
    if (ends) {
        // The next label, or the brace that closes the switch: it stays
        // where the braces put it.
        delete Pop(pStack);
        return 0;
    }
    return 1;
}

// Puts the comment of the front line onto a comment line of its own in front
// of it. False when memory ran out; the line keeps its comment then.
bool SplitCommentOff(QueueList* pQueue, OutputStruct* pLine, const Config& config) {
    OutputStruct* pNote = new (std::nothrow) OutputStruct;
    if (pNote == nullptr) {
        return false;
    }
    if (pQueue->putFirst(pNote) != 0) {
        delete pNote;
        return false;
    }
    pNote->indentSpace = 0;
    pNote->filler = config.commentsWithCode;
    if (config.indentComments == True) {
        // At the indentation of its code, which has had its raise.
        pNote->indentSpace = pLine->indentSpace;
        pNote->filler = 0;
    }
    pNote->indentApplied = True;
    pNote->setComment(pLine->takeComment());
    pNote->widenInputLines(*pLine);
    pLine->filler = 0;
    return true;
}

// The first line after the front line with code or a brace is a
// preprocessor directive.
bool DirectiveNext(const QueueList* pQueue) {
    const OutputStruct* pNext = NextLine(pQueue, 2, TakesPart::CodeOrBrace);
    return pNext != nullptr && pNext->opaque == True && pNext->pCode != nullptr &&
           pNext->pCode[0] == '#';
}

// IndentNonBraceCode, which also tells how many levels in all the front line
// was moved by (raisedLevels, 0 when it was left as it was).
QueueList* IndentFrontLine(QueueList* pOutputQueue, StackList* pIndentStack, const Config& config,
                           std::int64_t& raisedLevels) {
    raisedLevels = 0;
    if (pOutputQueue == nullptr) {
        return nullptr;
    }
    OutputStruct* pLine = LineAt(pOutputQueue, 1);
    if (pLine == nullptr || pLine->indentApplied == True) {
        return pOutputQueue;
    }
    // The first time a line is the front line is the only time the stack is
    // applied to it: a line that stays at the front because a comment was put
    // in front of it has had its raise already.
    pLine->indentApplied = True;
    const std::int16_t built = pLine->indentSpace;
    if ((config.indentNamespaces != True || config.indentCaseLabels != True) &&
        !FollowBlocks(pIndentStack, pOutputQueue, pLine, config)) {
        delete pOutputQueue;
        return nullptr;
    }
    // A comment line is raised like code only with indentComments; a later
    // line of a block comment is placed by the writer.
    const bool commentLine = layout::IsCommentLine(*pLine);
    if (commentLine && config.indentComments == True && config.directivesAtColumn0 == True &&
        pLine->continuation.inputColumn == 0 && DirectiveNext(pOutputQueue)) {
        // A comment at column 0 as read that introduces a directive stays
        // with it at column 0.
        pLine->indentSpace = 0;
        return pOutputQueue;
    }
    if (pIndentStack->status() == 0 || pLine->opaque == True) {
        return pOutputQueue;
    }
    // A raised block moves its lines before the other records are applied,
    // so that a case record made inside it finds its switch's closing brace
    // at the column it took from the label.
    std::int64_t held = 0;
    if (config.cuddleBraces == True) {
        const bool raised = pLine->pCode != nullptr || pLine->pBrace != nullptr ||
                            (commentLine && config.indentComments == True);
        held = RaisedBlockLevels(pIndentStack, pOutputQueue, *pLine, built, raised);
        pLine->indentSpace =
            static_cast<std::int16_t>(pLine->indentSpace + held * config.indentSpacing);
    }
    // A block or shift record on top raises nothing, whatever the line: with
    // namespaces not indented that is most lines of a file.
    if (held == 0 && RaisesNothing(Top(pIndentStack))) {
        return pOutputQueue;
    }
    const std::int64_t levels =
        config.indentComments == True && commentLine
            ? CommentLevels(pIndentStack, CommentBeforeCaseLabel(pOutputQueue, *pLine))
            : ApplyEntries(pIndentStack, *pLine);
    if (levels == kNoMemory) {
        delete pOutputQueue;
        return nullptr;
    }
    raisedLevels = held + levels;
    if (raisedLevels == 0) {
        return pOutputQueue;
    }
    const std::int64_t raise = raisedLevels * config.indentSpacing;
    // Columns are 16-bit, as everywhere else in a line.
    pLine->indentSpace =
        static_cast<std::int16_t>(pLine->indentSpace + levels * config.indentSpacing);
    if (pLine->pComment != nullptr && !commentLine && config.keepCommentGap != True) {
        // The comment keeps its column while at least one space is left
        // between it and the code; closer than that it would run into the
        // code (and after a trailing «/» turn it into a comment).
        // A block comment that goes on past the line cannot go in front of
        // the code, which would then be inside it; it stays one space after.
        const std::int64_t filler = pLine->filler - raise;
        if (filler >= 1) {
            pLine->filler = static_cast<std::int16_t>(filler);
        } else if (pLine->commentStaysOpen()) {
            pLine->filler = 1;
        } else if (!SplitCommentOff(pOutputQueue, pLine, config)) {
            delete pOutputQueue;
            return nullptr;
        }
    }
    return pOutputQueue;
}

}  // namespace

QueueList* IndentNonBraceCode(QueueList* pOutputQueue, StackList* pIndentStack,
                              const Config& config) {
    std::int64_t raisedLevels = 0;
    return IndentFrontLine(pOutputQueue, pIndentStack, config, raisedLevels);
}

QueueList* IndentNonBraces(StackList* pIndentStack, QueueList* pOutputQueue, const Config& config) {
    // With cuddleBraces, a block opened by a statement that statement
    // entries raise moves with it (kRaisedBlockEntry); built is where line
    // construction put that statement.
    // The line stays on the queue, though a comment split off from it may
    // come in front of it.
    const OutputStruct* pStatement = nullptr;
    bool byStatements = false;
    std::int16_t built = 0;
    // Only a statement record, or one under the condition records on top,
    // raises the line that way: with any other record on top, as on most
    // lines, nothing is looked at.
    if (config.cuddleBraces == True && pIndentStack->status() > 0 &&
        (IsStatement(Top(pIndentStack)) || IsCondition(Top(pIndentStack))) &&
        pOutputQueue != nullptr && pOutputQueue->status() > 0) {
        const OutputStruct* pFront = LineAt(pOutputQueue, 1);
        if (pFront->indentApplied != True && pFront->pCode != nullptr && pFront->opaque != True &&
            pFront->cuddled != True) {
            const auto* pRaising =
                static_cast<const IndentStruct*>(pIndentStack->findFromTop(IsNotCondition));
            byStatements = pRaising != nullptr && IsStatement(pRaising);
            built = pFront->indentSpace;
            pStatement = pFront;
        }
    }
    std::int64_t raisedLevels = 0;
    pOutputQueue = IndentFrontLine(pOutputQueue, pIndentStack, config, raisedLevels);
    if (pOutputQueue == nullptr) {
        return nullptr;
    }
    if (byStatements && raisedLevels > 0 && BlockOpensNext(pOutputQueue, *pStatement) &&
        !OpenRaisedBlock(pIndentStack, *pStatement, built, raisedLevels, config)) {
        delete pOutputQueue;
        return nullptr;
    }
    if (pOutputQueue->status() < 2) {
        return pOutputQueue;
    }
    const OutputStruct* pLine = LineAt(pOutputQueue, 1);
    if (pLine->opaque == True) {
        return pOutputQueue;
    }
    if (!MakeOrEndEntries(pIndentStack, pOutputQueue, config)) {
        delete pOutputQueue;
        return nullptr;
    }
    return pOutputQueue;
}
