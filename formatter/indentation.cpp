#include "formatter/indentation.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "common/first_of.h"
#include "formatter/block_records.h"
#include "formatter/indent_records.h"
#include "formatter/layout_text.h"
#include "formatter/line_items.h"

const char pIndentWords[6][8] = {"if", "while", "for", "else", "case", "default"};

IndentStruct::IndentStruct()
    : indentType(0),
      braceIndent(0),
      entries(1),
      openParens(0),
      openBraces(0),
      keyword(0),
      leastShift(0),
      statementIndent(-1),
      statementColumn(-1) {}

IndentStruct::~IndentStruct() {}

namespace {

using indent_records::IsBlock;
using indent_records::Pop;
using indent_records::PushBack;
using indent_records::Top;
using layout::ClosesBlock;
using layout::ContainsWord;
using layout::EndsWithOpeningBrace;
using layout::IsDigit;
using layout::IsWordByte;
using layout::LastByte;
using layout::LineAt;
using layout::NextCodeOrBrace;

constexpr std::uint8_t kStatementEntry = 1;
constexpr std::uint8_t kCaseEntry = 2;
// What ApplyEntries returns when a record could not be put back.
constexpr std::int64_t kNoMemory = -1;

bool IsStatement(const IndentStruct* pEntry) {
    return pEntry->indentType < kCaseEntry;
}

bool IsCondition(const IndentStruct* pEntry) {
    return pEntry != nullptr && pEntry->indentType == kConditionEntry;
}

// A record that raises nothing the way statement and case records do (block,
// shift and raised block records).
bool RaisesNothing(const IndentStruct* pEntry) {
    return pEntry != nullptr && (IsBlock(pEntry) || pEntry->indentType == kShiftEntry ||
                                 pEntry->indentType == kRaisedBlockEntry);
}

bool IsRaisedBlock(const ANYOBJECT* pEntry) {
    return static_cast<const IndentStruct*>(pEntry)->indentType == kRaisedBlockEntry;
}

bool IsNotCondition(const ANYOBJECT* pEntry) {
    return static_cast<const IndentStruct*>(pEntry)->indentType != kConditionEntry;
}

// For each byte, one more than the index in pIndentWords of the keyword that
// begins with it, or 0.
struct KeywordLetters {
    std::int8_t word[256];
    constexpr KeywordLetters() : word() {
        const char letters[] = "iwfecd";  // the first letters of pIndentWords, in order
        for (int i = 0; letters[i] != '\0'; ++i) {
            word[static_cast<unsigned char>(letters[i])] = static_cast<std::int8_t>(i + 1);
        }
    }
};
constexpr KeywordLetters kKeywordLetters;

// The index in pIndentWords of the keyword the code text begins with, or -1.
// The keyword must be a whole word: «format(s);» does not begin with "for",
// nor «elsewhere();» with "else".
int LabelWord(const char* pCode) {
    // The six words begin with six different letters, so the first byte
    // names the one candidate; most lines begin with none of them.
    const int word = kKeywordLetters.word[static_cast<unsigned char>(pCode[0])] - 1;
    if (word < 0) {
        return -1;
    }
    // Byte by byte, so that a shorter text ends the test at its NUL.
    const char* pWord = pIndentWords[word];
    std::size_t length = 1;
    for (; pWord[length] != '\0'; ++length) {
        if (pCode[length] != pWord[length]) {
            return -1;
        }
    }
    return IsWordByte(pCode[length]) ? -1 : word;
}

// A line holding a label anywhere in its code ends a case group. Only whole
// words count: «std::uppercase» and «n = getcase();» hold no label.
bool ContainsLabel(const char* pCode) {
    return ContainsWord(pCode, pIndentWords[kFirstCaseWord]) ||
           ContainsWord(pCode, pIndentWords[kFirstCaseWord + 1]);
}

// A statement that is complete on its line, told by the line's last byte:
// «if (a) return;», «while (x);», «if (a) { b(); }».
bool EndsStatement(char last) {
    return last == ';' || last == '}';
}

}  // namespace

std::int32_t ScannedParenBalance(const char* pCode) {
    std::int32_t balance = 0;
    bool inNumber = false;
    for (const char* p = pCode; *p != '\0'; ++p) {
        const char value = *p;
        if (inNumber && (IsWordByte(value) || value == '.' || value == '\'')) {
            continue;
        }
        inNumber = IsDigit(value) && (p == pCode || !IsWordByte(p[-1]));
        if (value == '"' || value == '\'') {
            // To the closing quote, escapes passed over; a literal left open
            // runs to the end of the line.
            for (++p; *p != '\0' && *p != value; ++p) {
                if (*p == '\\' && p[1] != '\0') {
                    ++p;
                }
            }
            if (*p == '\0') {
                break;
            }
        } else if (value == '(') {
            ++balance;
        } else if (value == ')') {
            --balance;
        }
    }
    return balance;
}

// Up to the first quote only the parentheses count, so a line without
// quotes, as most are, is counted that way alone; a line with one is scanned
// byte by byte from its start, which tells literals from digit separators.
std::int32_t ParenBalance(const char* pCode) {
    const std::size_t length = std::strlen(pCode);
    std::int32_t balance = 0;
    for (std::size_t at = FirstOf<'(', ')', '"', '\''>(pCode, length); at < length;
         at += 1 + FirstOf<'(', ')', '"', '\''>(pCode + at + 1, length - at - 1)) {
        if (pCode[at] == '(') {
            ++balance;
        } else if (pCode[at] == ')') {
            --balance;
        } else {
            return ScannedParenBalance(pCode);
        }
    }
    return balance;
}

namespace {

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
    pNote->pComment = pLine->pComment;
    pLine->pComment = nullptr;
    pLine->filler = 0;
    return true;
}

// The line that tells whether a keyword line governs a statement: the first
// line after it with code or a brace, passing over opaque lines (a directive
// between a keyword line and its statement changes nothing), comment-only and
// empty lines. When no such line follows in the queue, the line after the
// keyword line stands as it is.
OutputStruct* GovernedLine(const QueueList* pQueue) {
    const std::int32_t count = pQueue->status();
    for (std::int32_t position = 2; position <= count; ++position) {
        OutputStruct* pLine = LineAt(pQueue, position);
        if (pLine->opaque != True && (pLine->pCode != nullptr || pLine->pBrace != nullptr)) {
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

// With cuddleBraces: the code of the line ends with the opening brace of a
// block that brace placement joined to it (a lambda's in a condition), which
// counts as a brace line would; a brace list's brace kept in the code does
// not (its closing brace stands in code as well).
bool JoinedOpeningBrace(const OutputStruct& line, const Config& config) {
    return config.cuddleBraces == True && line.pCode != nullptr && line.opaque != True &&
           line.continuation.endsInList != True && EndsWithOpeningBrace(line.pCode);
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

// The front line ends a keyword's condition (or has none): makes the
// statement entry when the statement goes on after it, else ends the
// statement entries on top. word is the keyword's index in pIndentWords.
// False when memory ran out.
bool DecideKeywordLine(StackList* pStack, int word, const QueueList* pQueue, const Config& config) {
    const OutputStruct& line = *LineAt(pQueue, 1);
    bool governs = false;
    // With case labels at their switch's column a group is placed by the
    // block records (FollowBlocks), so a label makes no case entry.
    const bool caseEntries = config.indentCaseLabels == True || word < kFirstCaseWord;
    const char last = LastByte(line.pCode);
    if (caseEntries && last != '{' && (word >= kFirstCaseWord || !EndsStatement(last))) {
        // «{ b(); }» after the keyword line is a block, not a statement.
        OutputStruct* pNext = GovernedLine(pQueue);
        governs = pNext->pCode != nullptr && pNext->pCode[0] != '{';
        if (governs && line.cuddled == True && config.keepContinuation == True) {
            // The condition ends on the closing line of a block inside it
            // («}))» after a lambda), which keepContinuation took for a
            // statement of its own going on into the next line: that line
            // is the governed statement, which begins anew.
            ContinuationMark& mark = pNext->continuation;
            mark.continues = False;
            mark.statementColumn = mark.inputColumn;
            mark.statementIndent = -1;
        }
    }
    if (!governs) {
        EndStatementEntries(pStack);
        return true;
    }
    return MakeEntry(pStack, word, line, config);
}

// The front line begins with the keyword of index word. False when memory
// ran out.
bool KeywordLine(StackList* pStack, int word, const QueueList* pQueue, const Config& config) {
    const OutputStruct& line = *LineAt(pQueue, 1);
    if (word < kFirstCaseWord) {
        const std::int32_t open = ParenBalance(line.pCode);
        if (open > 0) {
            IndentStruct* pCondition = new (std::nothrow) IndentStruct;
            if (pCondition == nullptr) {
                return false;
            }
            pCondition->indentType = kConditionEntry;
            pCondition->keyword = static_cast<std::int16_t>(word);
            pCondition->openParens = open;
            pCondition->openBraces = JoinedOpeningBrace(line, config) ? 1 : 0;
            return PushBack(pStack, pCondition);
        }
    }
    return DecideKeywordLine(pStack, word, pQueue, config);
}

// The front line is a line of the condition on top: the condition ends at
// the line that closes its parentheses, which is then tested as the keyword
// line, or at a closing brace that ends the block around it. False when
// memory ran out.
bool FollowCondition(StackList* pStack, const QueueList* pQueue, const Config& config) {
    IndentStruct* pCondition = Top(pStack);
    const OutputStruct& line = *LineAt(pQueue, 1);
    if (line.pBrace != nullptr || line.cuddled == True) {
        // A cuddled line («}))» after a lambda in the condition) closes its
        // brace as a brace line does.
        pCondition->openBraces += line.pBrace != nullptr && line.pBrace[0] == '{' ? 1 : -1;
        if (pCondition->openBraces < 0) {
            delete Pop(pStack);
            EndStatementEntries(pStack);
            return true;
        }
    }
    if (line.pCode != nullptr) {
        pCondition->openParens += ParenBalance(line.pCode);
        // A brace joined to the end of a line inside the condition; the one
        // joined to the line that closes it opens the statement's block.
        if (pCondition->openParens > 0 && JoinedOpeningBrace(line, config)) {
            pCondition->openBraces += 1;
        }
        if (pCondition->openParens <= 0 && pCondition->openBraces == 0) {
            const int word = pCondition->keyword;
            delete Pop(pStack);
            return DecideKeywordLine(pStack, word, pQueue, config);
        }
    }
    return true;
}

}  // namespace

namespace {

// The code line `line`, at the front of pQueue or right behind a comment
// line split off in front of it, opens a block: its code ends with the
// opening brace (brace placement joined it there), or the first line after
// it with code or a brace is an opening brace on a line of its own.
bool BlockOpensNext(const QueueList* pQueue, const OutputStruct& line) {
    if (line.pCode != nullptr && EndsWithOpeningBrace(line.pCode)) {
        return true;
    }
    const OutputStruct* pNext = NextCodeOrBrace(pQueue, LineAt(pQueue, 1) == &line ? 2 : 3);
    return pNext != nullptr && pNext->pCode == nullptr && pNext->pBrace[0] == '{';
}

// Destroys the records above pRecord, made inside its block, which ends.
void DropRecordsAbove(StackList* pStack, const IndentStruct* pRecord) {
    while (Top(pStack) != pRecord) {
        delete Pop(pStack);
    }
}

// With cuddleBraces: the levels the innermost raised block moves pLine by,
// and at the closing brace of that block the record's end (see
// kRaisedBlockEntry). built is the column line construction gave pLine.
// Only lines that the stack raises count: code, braces, and comment lines
// with indentComments.
std::int64_t RaisedBlockLevels(StackList* pStack, const QueueList* pQueue, const OutputStruct& line,
                               std::int16_t built, bool raised) {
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
            delete Pop(pStack);
        }
    }
    return levels;
}

// The first line after the front line with code or a brace is a
// preprocessor directive.
bool DirectiveNext(const QueueList* pQueue) {
    const OutputStruct* pNext = NextCodeOrBrace(pQueue);
    return pNext != nullptr && pNext->opaque == True && pNext->pCode != nullptr &&
           pNext->pCode[0] == '#';
}

// Pushes the raised block record for a block opened after a line that line
// construction put at built and the stack moved by levels; the statement
// entries that moved it have done their work. False when memory ran out.
bool OpenRaisedBlock(StackList* pStack, std::int16_t built, std::int64_t levels) {
    EndStatementEntries(pStack);
    IndentStruct* pBlock = new (std::nothrow) IndentStruct;
    if (pBlock == nullptr) {
        return false;
    }
    pBlock->indentType = kRaisedBlockEntry;
    pBlock->braceIndent = built;
    pBlock->entries = static_cast<std::int32_t>(levels);
    return PushBack(pStack, pBlock);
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
    const bool commentLine = pLine->pCode == nullptr && pLine->pBrace == nullptr &&
                             pLine->pComment != nullptr && pLine->continuesComment != True;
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
        } else if (CommentStaysOpen(pLine->pComment)) {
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
        !OpenRaisedBlock(pIndentStack, built, raisedLevels)) {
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
    bool done = true;
    if (IsCondition(Top(pIndentStack))) {
        done = FollowCondition(pIndentStack, pOutputQueue, config);
    } else if (pLine->pCode != nullptr) {
        const int word = LabelWord(KeywordText(*pLine));
        if (word >= 0) {
            done = KeywordLine(pIndentStack, word, pOutputQueue, config);
        } else {
            EndStatementEntries(pIndentStack);
        }
    }
    if (!done) {
        delete pOutputQueue;
        return nullptr;
    }
    return pOutputQueue;
}
