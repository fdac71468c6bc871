#include "formatter/indentation.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "formatter/line_items.h"

const char pIndentWords[6][8] = {"if", "while", "for", "else", "case", "default"};

IndentStruct::IndentStruct() : indentType(0), braceIndent(0), entries(1) {}

IndentStruct::~IndentStruct() {}

namespace {

constexpr std::uint8_t kStatementEntry = 1;
constexpr std::uint8_t kCaseEntry = 2;
constexpr std::uint8_t kBlockEntry = 4;
constexpr std::uint8_t kCaseBlockEntry = 6;
// Index of the first keyword in pIndentWords that makes a case entry.
constexpr int kFirstCaseWord = 4;
constexpr int kWordCount = 6;
// What ApplyEntries returns when a record could not be put back.
constexpr std::int64_t kNoMemory = -1;

bool IsStatement(const IndentStruct* pEntry) {
    return pEntry->indentType < kCaseEntry;
}

bool IsIdentifierByte(char value) {
    return (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
           (value >= '0' && value <= '9') || value == '_';
}

// A closing brace line, or a line that begins with one (OutputStruct::cuddled).
bool ClosesBlock(const OutputStruct& line) {
    return (line.pBrace != nullptr && line.pBrace[0] == '}') || line.cuddled == True;
}

bool IsBlock(const ANYOBJECT* pEntry) {
    if (pEntry == nullptr) {
        return false;
    }
    const std::uint8_t type = static_cast<const IndentStruct*>(pEntry)->indentType;
    return type == kBlockEntry || type == kCaseBlockEntry;
}

// A record that raises nothing (block and shift records).
bool RaisesNothing(const IndentStruct* pEntry) {
    return pEntry != nullptr && (IsBlock(pEntry) || pEntry->indentType == kShiftEntry);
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

// How many entries raise the front line; kNoMemory when a record could not be
// put back. Ended records are destroyed; the others stay on the stack.
std::int64_t ApplyEntries(StackList* pStack, const OutputStruct& line) {
    const IndentStruct* pTop = Top(pStack);
    if (pTop == nullptr) {
        return 0;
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

// Whole-word prefix test: pText begins with pWord and no identifier byte
// follows it.
const char* AfterWord(const char* pText, const char* pWord) {
    const std::size_t length = std::strlen(pWord);
    if (std::strncmp(pText, pWord, length) != 0 || IsIdentifierByte(pText[length])) {
        return nullptr;
    }
    return pText + length;
}

const char* SkipBlanks(const char* pText) {
    while (*pText == ' ' || *pText == '\t') {
        ++pText;
    }
    return pText;
}

// «namespace a», «namespace {», «inline namespace v1 {», «extern "C"»,
// «extern "C++" {»: a line that opens a namespace or a linkage block (an
// alias «namespace a = b;» and «extern "C" int f();» open none).
bool IsNamespaceLine(const char* pCode) {
    const char* pRest = AfterWord(pCode, "inline");
    pRest = AfterWord(pRest != nullptr ? SkipBlanks(pRest) : pCode, "namespace");
    if (pRest != nullptr) {
        return std::strchr(pRest, ';') == nullptr && std::strchr(pRest, '}') == nullptr;
    }
    pRest = AfterWord(pCode, "extern");
    if (pRest == nullptr) {
        return false;
    }
    pRest = SkipBlanks(pRest);
    for (const char* pLinkage : {"\"C\"", "\"C++\""}) {
        const std::size_t length = std::strlen(pLinkage);
        if (std::strncmp(pRest, pLinkage, length) == 0) {
            pRest = SkipBlanks(pRest + length);
            return *pRest == '\0' || (pRest[0] == '{' && pRest[1] == '\0');
        }
    }
    return false;
}

// «case 1:», «default:»: a label line of a switch.
bool IsCaseLabelLine(const char* pCode) {
    if (AfterWord(pCode, pIndentWords[kFirstCaseWord]) != nullptr) {
        return true;
    }
    const char* pRest = AfterWord(pCode, pIndentWords[kFirstCaseWord + 1]);
    return pRest != nullptr && *SkipBlanks(pRest) == ':';
}

// The first line after the front line that holds code or a brace, or null.
const OutputStruct* NextCodeOrBrace(const QueueList* pQueue) {
    const std::int32_t count = pQueue->status();
    for (std::int32_t position = 2; position <= count; ++position) {
        const OutputStruct* pLine = LineAt(pQueue, position);
        if (pLine->pCode != nullptr || pLine->pBrace != nullptr) {
            return pLine;
        }
    }
    return nullptr;
}

// A line that opens a block with its last byte, or whose next line with code
// or a brace is an opening brace of its own.
bool BlockFollows(const QueueList* pQueue, const OutputStruct& line) {
    if (EndsWithOpeningBrace(line.pCode)) {
        return true;
    }
    const OutputStruct* pNext = NextCodeOrBrace(pQueue);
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
bool OpenBlock(StackList* pStack, std::uint8_t type, std::int16_t column,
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

// Ends or opens the block records the front line L closes or opens, and
// moves L one level out for each block it lies in, and a case label one
// level more when its group has no braces. L's column here is the one line
// construction gave it. False when memory ran out.
bool FollowBlocks(StackList* pStack, const QueueList* pQueue, OutputStruct* pLine,
                  const Config& config) {
    const std::int16_t column = pLine->indentSpace;
    const IndentStruct* pInnermost = InnermostBlock(pStack);
    // A namespace's closing brace stands outside its block.
    if (pInnermost != nullptr && pInnermost->indentType == kBlockEntry && ClosesBlock(*pLine) &&
        pInnermost->braceIndent == column) {
        EndBlock(pStack);
        pInnermost = InnermostBlock(pStack);
    }
    const bool code = pLine->pCode != nullptr && pLine->opaque != True;
    std::int32_t levels = 0;
    if (code && config.indentNamespaces != True && IsNamespaceLine(pLine->pCode) &&
        BlockFollows(pQueue, *pLine)) {
        if (!OpenBlock(pStack, kBlockEntry, column, pInnermost)) {
            return false;
        }
        pInnermost = InnermostBlock(pStack);
    } else if (code && config.indentCaseLabels != True && IsCaseLabelLine(pLine->pCode)) {
        // The label goes out to its switch; a group in braces goes with it,
        // down to its closing brace, and a group without stays where it is.
        if (BlockFollows(pQueue, *pLine)) {
            if (!OpenBlock(pStack, kCaseBlockEntry, column, pInnermost)) {
                return false;
            }
            pInnermost = InnermostBlock(pStack);
        } else {
            levels = 1;
        }
    }
    // Blocks lie inside one another, the innermost deepest, so the first one
    // that L lies in tells how many L lies in.
    const IndentStruct* pAround = pInnermost;
    while (pAround != nullptr && !LiesIn(*pAround, column)) {
        const std::int32_t outer = pAround->entries - 1;
        pAround =
            static_cast<const IndentStruct*>(pStack->findFromTop([outer](const ANYOBJECT* pEntry) {
                return IsBlock(pEntry) &&
                       static_cast<const IndentStruct*>(pEntry)->entries == outer;
            }));
    }
    if (pAround != nullptr) {
        levels += pAround->entries;
    }
    // A case block's closing brace goes out with its block, which ends there.
    if (pInnermost != nullptr && pInnermost->indentType == kCaseBlockEntry && ClosesBlock(*pLine) &&
        pInnermost->braceIndent == column) {
        EndBlock(pStack);
    }
    const bool atDepth = pLine->pCode != nullptr || pLine->pBrace != nullptr ||
                         (config.indentComments == True && pLine->pComment != nullptr);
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
    if ((config.indentNamespaces != True || config.indentCaseLabels != True) &&
        !FollowBlocks(pIndentStack, pOutputQueue, pLine, config)) {
        delete pOutputQueue;
        return nullptr;
    }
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
    const int word = LabelWord(KeywordText(*pLine));
    bool governs = false;
    // With case labels at their switch's column a group is placed by the
    // block records (FollowBlocks), so a label makes no case entry.
    const bool caseEntries = config.indentCaseLabels == True || word < kFirstCaseWord;
    if (word >= 0 && caseEntries && !EndsWithOpeningBrace(pLine->pCode)) {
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
