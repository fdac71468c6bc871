#include "formatter/indentation.h"

#include <cstring>
#include <new>

#include "formatter/line_items.h"

const char pIndentWords[6][8] = {"if", "while", "for", "else", "case", "default"};

IndentStruct::IndentStruct() : indentType(0), braceIndent(0), entries(1) {}

IndentStruct::~IndentStruct() {}

namespace {

constexpr std::uint8_t kStatementEntry = 1;
constexpr std::uint8_t kCaseEntry = 2;
// Index of the first keyword in pIndentWords that makes a case entry.
constexpr int kFirstCaseWord = 4;
constexpr int kWordCount = 6;
// What ApplyEntries returns when a record could not be put back.
constexpr std::int64_t kNoMemory = -1;

bool IsStatement(const IndentStruct* pEntry) {
    return pEntry->indentType < kCaseEntry;
}

OutputStruct* LineAt(const QueueList* pQueue, std::int32_t position) {
    return static_cast<OutputStruct*>(pQueue->peek(position));
}

IndentStruct* Pop(StackList* pStack) {
    return static_cast<IndentStruct*>(pStack->pop());
}

// The record on top, left there; null when the stack is empty.
IndentStruct* Top(const StackList* pStack) {
    return static_cast<IndentStruct*>(pStack->top());
}

// Puts a record (back) on the stack; null is nothing to put. That needs
// memory like any other allocation: false when there was none, and the
// record has then been destroyed. The push result also reports earlier
// failures, so the count tells whether this push took.
bool PushBack(StackList* pStack, IndentStruct* pEntry) {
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

// The index in pIndentWords of the keyword the code text begins with, or -1.
// Only the start is compared: «format(s);» begins with "for".
int LabelWord(const char* pCode) {
    for (int i = 0; i < kWordCount; ++i) {
        // The first letters tell most lines apart without a call.
        if (pCode[0] != pIndentWords[i][0]) {
            continue;
        }
        std::size_t length = std::strlen(pIndentWords[i]);
        if (std::strncmp(pCode, pIndentWords[i], length) == 0) {
            return i;
        }
    }
    return -1;
}

// A line holding a label anywhere in its code ends a case group; so does
// «n = getcase();», since nothing but the characters is looked at.
bool ContainsLabel(const char* pCode) {
    return std::strstr(pCode, pIndentWords[kFirstCaseWord]) != nullptr ||
           std::strstr(pCode, pIndentWords[kFirstCaseWord + 1]) != nullptr;
}

bool EndsWithOpeningBrace(const char* pCode) {
    std::size_t length = std::strlen(pCode);
    return length > 0 && pCode[length - 1] == '{';
}

// Statement records lying directly under pTop, taken off the stack (the case
// entry between them has ended), are counted into pTop, so that the
// statement entries on top are one record again. Returns the first other
// record below, left on the stack, or null.
IndentStruct* MergeStatementsBelow(StackList* pStack, IndentStruct* pTop) {
    IndentStruct* pBelow = Top(pStack);
    while (pBelow != nullptr && IsStatement(pBelow)) {
        pTop->entries += pBelow->entries;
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
    if (pCase != nullptr) {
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

// How many entries raise the front line; kNoMemory when a record could not be
// put back. Ended records are destroyed; the others stay on the stack.
std::int64_t ApplyEntries(StackList* pStack, const OutputStruct& line) {
    const IndentStruct* pTop = Top(pStack);
    if (pTop == nullptr) {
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
    bool ends =
        (line.pCode != nullptr && ContainsLabel(line.pCode)) ||
        (line.pBrace != nullptr && line.pBrace[0] == '}' && line.indentSpace == pTop->braceIndent);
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
    pNote->pComment = pLine->pComment;
    pLine->pComment = nullptr;
    pLine->filler = 0;
    return true;
}

// The line that tells whether a keyword line governs a statement: the line
// after it, passing over opaque lines (a directive between a keyword line and
// its statement changes nothing). When only opaque lines follow in the queue,
// the line after the keyword line stands as it is.
const OutputStruct* GovernedLine(const QueueList* pQueue) {
    const std::int32_t count = pQueue->status();
    for (std::int32_t position = 2; position <= count; ++position) {
        const OutputStruct* pLine = LineAt(pQueue, position);
        if (pLine->opaque != True) {
            return pLine;
        }
    }
    return LineAt(pQueue, 2);
}

// Ends the statement entries on top; a case entry below them stays. Needs
// no memory, so it cannot fail.
void EndStatementEntries(StackList* pStack) {
    while (Top(pStack) != nullptr && IsStatement(Top(pStack))) {
        delete Pop(pStack);
    }
}

// Makes the entry of a keyword line; false when memory ran out.
bool MakeEntry(StackList* pStack, int word, const OutputStruct& line, const Config& config) {
    if (word < kFirstCaseWord) {
        // A statement nested in the one on top: one more entry of that run.
        IndentStruct* pTop = Top(pStack);
        if (pTop != nullptr && IsStatement(pTop)) {
            pTop->entries += 1;
            return true;
        }
    }
    IndentStruct* pEntry = new (std::nothrow) IndentStruct;
    if (pEntry == nullptr) {
        return false;
    }
    if (word < kFirstCaseWord) {
        pEntry->indentType = kStatementEntry;
    } else {
        pEntry->indentType = kCaseEntry;
        pEntry->braceIndent = static_cast<std::int16_t>(line.indentSpace - config.indentSpacing);
    }
    return PushBack(pStack, pEntry);
}

}  // namespace

QueueList* IndentNonBraceCode(QueueList* pOutputQueue, StackList* pIndentStack, Config config) {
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
    if (pIndentStack->status() == 0 || pLine->opaque == True) {
        return pOutputQueue;
    }
    const std::int64_t levels = ApplyEntries(pIndentStack, *pLine);
    if (levels == kNoMemory) {
        delete pOutputQueue;
        return nullptr;
    }
    if (levels == 0) {
        return pOutputQueue;
    }
    const std::int64_t raise = levels * config.indentSpacing;
    // Columns are 16-bit, as everywhere else in a line.
    pLine->indentSpace = static_cast<std::int16_t>(pLine->indentSpace + raise);
    if (pLine->pComment != nullptr) {
        // The comment keeps its column while at least one space is left
        // between it and the code; closer than that it would run into the
        // code (and after a trailing «/» turn it into a comment).
        // A block comment that goes on past the line cannot go in front of
        // the code, which would then be inside it; it stays one space after.
        const std::int64_t filler = pLine->filler - raise;
        if (filler >= 1) {
            pLine->filler = static_cast<std::int16_t>(filler);
        } else if (CommentStaysOpen(pLine->pComment)) {
            pLine->filler = 1;
        } else if (!SplitCommentOff(pOutputQueue, pLine, config)) {
            delete pOutputQueue;
            return nullptr;
        }
    }
    return pOutputQueue;
}

QueueList* IndentNonBraces(StackList* pIndentStack, QueueList* pOutputQueue, Config config) {
    pOutputQueue = IndentNonBraceCode(pOutputQueue, pIndentStack, config);
    if (pOutputQueue == nullptr) {
        return nullptr;
    }
    if (pOutputQueue->status() < 2) {
        return pOutputQueue;
    }
    const OutputStruct* pLine = LineAt(pOutputQueue, 1);
    if (pLine->pCode == nullptr || pLine->opaque == True) {
        return pOutputQueue;
    }
    const int word = LabelWord(pLine->pCode);
    bool governs = false;
    if (word >= 0 && !EndsWithOpeningBrace(pLine->pCode)) {
        // «{ b(); }» after the keyword line is a block, not a statement.
        const OutputStruct* pNext = GovernedLine(pOutputQueue);
        governs = pNext->pCode != nullptr && pNext->pCode[0] != '{';
    }
    if (!governs) {
        EndStatementEntries(pIndentStack);
        return pOutputQueue;
    }
    if (!MakeEntry(pIndentStack, word, *pLine, config)) {
        delete pOutputQueue;
        return nullptr;
    }
    return pOutputQueue;
}
