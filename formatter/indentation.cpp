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
// A case entry's braceIndent that no line's column equals.
constexpr std::int16_t kNoBraceEndsGroup = -1;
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

// A record that raises nothing (block and shift records).
bool RaisesNothing(const IndentStruct* pEntry) {
    return pEntry != nullptr &&
           (pEntry->indentType == kBlockEntry || pEntry->indentType == kShiftEntry);
}

bool IsBlock(const ANYOBJECT* pEntry) {
    return pEntry != nullptr && static_cast<const IndentStruct*>(pEntry)->indentType == kBlockEntry;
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
        // With case labels at their switch's column, a closing brace in the
        // group stands where the switch's own will; the group ends with the
        // switch's block record instead (see FollowBlocks), so no brace ends it.
        pEntry->braceIndent =
            config.indentCaseLabels == True
                ? static_cast<std::int16_t>(line.indentSpace - config.indentSpacing)
                : kNoBraceEndsGroup;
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

// The column of the braces of the block the front line opens, or -1: a
// namespace line whose brace ends it or stands on the next line, or (with
// case labels not indented) the first label of a switch, whose braces stand
// one level out.
std::int32_t OpenedBlock(const QueueList* pQueue, const OutputStruct& line,
                         const IndentStruct* pInnermost, const Config& config) {
    if (line.pCode == nullptr || line.opaque == True) {
        return -1;
    }
    if (config.indentNamespaces != True && IsNamespaceLine(line.pCode)) {
        if (EndsWithOpeningBrace(line.pCode)) {
            return line.indentSpace;
        }
        const OutputStruct* pNext = NextCodeOrBrace(pQueue);
        if (pNext != nullptr && pNext->pCode == nullptr && pNext->pBrace[0] == '{') {
            return line.indentSpace;
        }
        return -1;
    }
    if (config.indentCaseLabels != True && IsCaseLabelLine(line.pCode)) {
        const std::int32_t braces = line.indentSpace - config.indentSpacing;
        // The later labels of the same switch find its block open.
        if (pInnermost == nullptr || pInnermost->braceIndent != braces) {
            return braces;
        }
    }
    return -1;
}

// The innermost block record, or null.
const IndentStruct* InnermostBlock(const StackList* pStack) {
    return static_cast<const IndentStruct*>(pStack->findFromTop(IsBlock));
}

// Ends the innermost block and every record above it (they were made inside
// the block, which is closed now).
void EndBlock(StackList* pStack) {
    for (IndentStruct* pEntry = Pop(pStack); pEntry != nullptr; pEntry = Pop(pStack)) {
        const bool wasBlock = IsBlock(pEntry);
        delete pEntry;
        if (wasBlock) {
            return;
        }
    }
}

// Ends or opens the block records the front line L closes or opens, and
// moves L one level out for each block it lies in. L's column here is the
// one line construction gave it. False when memory ran out.
bool FollowBlocks(StackList* pStack, const QueueList* pQueue, OutputStruct* pLine,
                  const Config& config) {
    const std::int16_t column = pLine->indentSpace;
    const IndentStruct* pInnermost = InnermostBlock(pStack);
    if (pInnermost != nullptr && ClosesBlock(*pLine) && pInnermost->braceIndent == column) {
        EndBlock(pStack);
        pInnermost = InnermostBlock(pStack);
    }
    const std::int32_t opened = OpenedBlock(pQueue, *pLine, pInnermost, config);
    if (opened >= 0) {
        IndentStruct* pBlock = new (std::nothrow) IndentStruct;
        if (pBlock == nullptr) {
            return false;
        }
        pBlock->indentType = kBlockEntry;
        pBlock->braceIndent = static_cast<std::int16_t>(opened);
        pBlock->entries = pInnermost != nullptr ? pInnermost->entries + 1 : 1;
        if (!PushBack(pStack, pBlock)) {
            return false;
        }
        pInnermost = pBlock;
    }
    // Blocks lie inside one another, the innermost deepest, so the first one
    // whose braces stand left of L tells how many L lies in.
    while (pInnermost != nullptr && pInnermost->braceIndent >= column) {
        const std::int32_t outer = pInnermost->entries - 1;
        pInnermost =
            static_cast<const IndentStruct*>(pStack->findFromTop([outer](const ANYOBJECT* pEntry) {
                return IsBlock(pEntry) &&
                       static_cast<const IndentStruct*>(pEntry)->entries == outer;
            }));
    }
    const bool atDepth = pLine->pCode != nullptr || pLine->pBrace != nullptr ||
                         (config.indentComments == True && pLine->pComment != nullptr);
    if (pInnermost == nullptr || !atDepth || pLine->verbatim == True) {
        return true;
    }
    std::int32_t lowered = column - pInnermost->entries * config.indentSpacing;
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
