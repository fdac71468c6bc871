#include "formatter/layout/keyword_lines.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "formatter/layout/indent_records.h"
#include "formatter/model/code_text.h"
#include "formatter/model/indent_struct.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace {

using indent_records::AddStatementEntry;
using indent_records::EndStatementEntries;
using indent_records::EndStatementEntriesForElse;
using indent_records::IsCondition;
using indent_records::IsStatement;
using indent_records::Pop;
using indent_records::PushBack;
using indent_records::Top;
using layout::CodeEndsWith;
using layout::IsWordByte;
using layout::LineAt;

// A statement that is complete on its line, told by the line's last byte:
// «if (a) return;», «while (x);», «if (a) { b(); }».
bool CompleteOnLine(char last) {
    return last == ';' || last == '}';
}

// Opening less closing parentheses in the NUL-terminated code text pCode.
std::int32_t ParenBalance(const char* pCode) {
    return code_text::ParenBalance(pCode, std::strlen(pCode));
}

// The line that tells whether a keyword line governs a statement: the first
// line after it with code or a brace, passing over opaque lines (a directive
// between a keyword line and its statement changes nothing), comment-only and
// empty lines. When no such line follows in the queue, the line after the
// keyword line stands as it is.
OutputStruct* GovernedLine(const QueueList* pQueue) {
    OutputStruct* pLine = layout::NextLine(pQueue, 2, layout::TakesPart::Statement);
    return pLine != nullptr ? pLine : LineAt(pQueue, 2);
}

// With cuddleBraces: the code of the line ends with the opening brace of a
// block that brace placement joined to it (a lambda's in a condition), which
// counts as a brace line would; a brace list's brace kept in the code does
// not (its closing brace stands in code as well).
bool JoinedOpeningBrace(const OutputStruct& line, const Config& config) {
    return config.cuddleBraces == True && line.pCode != nullptr && line.opaque != True &&
           line.continuation.endsInList != True && CodeEndsWith(line, '{');
}

// The statement of the front line is over: the statement entries on top
// end. When an «else» comes next, only as far as it pairs with its «if»
// (pairsElse): ifOnLine says the front line is an «if» complete on its line,
// which that «else» goes with, under the same entries.
void EndStatement(StackList* pStack, const QueueList* pQueue, bool ifOnLine, const Config& config) {
    if (indentation::PairsElse(config) && indentation::ElseFollows(pQueue, *LineAt(pQueue, 1))) {
        if (!ifOnLine) {
            EndStatementEntriesForElse(pStack);
        }
        return;
    }
    EndStatementEntries(pStack);
}

// Makes the entry of a keyword line; false when memory ran out. word is
// kIfWord for an «else if» line too.
bool MakeEntry(StackList* pStack, int word, const OutputStruct& line, const Config& config) {
    if (word < kFirstCaseWord) {
        // A statement nested in the one on top: one more entry of that run.
        IndentStruct* pTop = Top(pStack);
        if (pTop != nullptr && IsStatement(pTop)) {
            AddStatementEntry(pTop, word == kIfWord);
            return true;
        }
    }
    IndentStruct* pEntry = new (std::nothrow) IndentStruct;
    if (pEntry == nullptr) {
        return false;
    }
    if (word < kFirstCaseWord) {
        pEntry->indentType = kStatementEntry;
        pEntry->ifEntries = word == kIfWord ? 1 : 0;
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
    const char last = line.lastByte();
    if (caseEntries && last != '{' && (word >= kFirstCaseWord || !CompleteOnLine(last))) {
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
            mark.statementFirstOnLine = mark.firstOnLine;
            mark.insideBrackets = False;
            mark.statementIndent = -1;
        }
    }
    if (!governs) {
        EndStatement(pStack, pQueue, word == kIfWord, config);
        return true;
    }
    return MakeEntry(pStack, word, line, config);
}

// The front line begins with the keyword of index word. False when memory
// ran out.
bool KeywordLine(StackList* pStack, int word, const QueueList* pQueue, const Config& config) {
    const OutputStruct& line = *LineAt(pQueue, 1);
    if (word == kElseWord && indentation::OpensIf(line)) {
        // «else if»: an «else» after its statement goes with this «if».
        word = kIfWord;
    }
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

bool indentation::MakeOrEndEntries(StackList* pStack, const QueueList* pQueue,
                                   const Config& config) {
    if (IsCondition(Top(pStack))) {
        return FollowCondition(pStack, pQueue, config);
    }
    const OutputStruct* pLine = LineAt(pQueue, 1);
    if (pLine->pCode == nullptr) {
        return true;
    }
    const int word = pLine->leadingWord();
    if (word >= 0) {
        return KeywordLine(pStack, word, pQueue, config);
    }
    EndStatement(pStack, pQueue, false, config);
    return true;
}

bool indentation::PairsElse(const Config& config) {
    return config.cuddleBraces == True;
}

bool indentation::OpensIf(const OutputStruct& line) {
    const int word = line.leadingWord();
    if (word != kElseWord) {
        return word == kIfWord;
    }
    const char* pRest = KeywordText(line) + std::strlen(pIndentWords[kElseWord]);
    while (*pRest == ' ' || *pRest == '\t') {
        ++pRest;
    }
    return pRest[0] == 'i' && LeadingWordOf(pRest) == kIfWord;
}

bool indentation::ElseFollows(const QueueList* pQueue, const OutputStruct& line) {
    const OutputStruct* pNext =
        layout::NextLine(pQueue, LineAt(pQueue, 1) == &line ? 2 : 3, layout::TakesPart::Statement);
    return pNext != nullptr && pNext->pCode != nullptr && pNext->cuddled != True &&
           pNext->leadingWord() == kElseWord;
}
