#include "formatter/construct/continuation_marks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formatter/construct/continuation_lines.h"
#include "formatter/model/code_text.h"
#include "formatter/model/indent_struct.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace {

using code_text::BracketBalance;
using continuation::CodeOrBraceText;
using continuation::IsCommentLine;
using continuation::TakesPart;
using layout::IsWordByte;
using layout::LineAt;

// A line that begins a statement governed by "if", "while", "for" or "else".
bool IsKeywordStatement(const OutputStruct& line) {
    return line.pCode != nullptr && line.leadingWord() >= 0 && line.leadingWord() < kFirstCaseWord;
}

bool EndsWithElse(const char* pText, std::size_t length) {
    return length >= 4 && std::strcmp(pText + length - 4, "else") == 0 &&
           (length == 4 || !IsWordByte(pText[length - 5]));
}

// Whether the statement of `before` goes on after it, and the parentheses,
// brackets and list braces then open in `depth`.
inline bool GoesOn(const OutputStruct& before, std::int32_t& depth) {
    const ContinuationMark& mark = before.continuation;
    const char* pText = CodeOrBraceText(before);
    // A line comment the decoder left in the code («b = 'x';  // don't») is
    // no part of the statement: the code before it tells whether it ended.
    const std::size_t length = before.lengthBeforeLineComment();
    const char last = length > 0 ? pText[length - 1] : '\0';
    // A brace list kept in the code goes on like a parenthesis.
    const bool closedBlock = (last == '{' && mark.endsInList != True) || last == '}';
    depth = closedBlock ? 0 : mark.openDepth;
    const bool ended = closedBlock || last == ';' || before.endsWithLabel();
    const bool governed =
        depth == 0 && mark.keywordStatement == True && (last == ')' || EndsWithElse(pText, length));
    return !governed && (depth > 0 || !ended);
}

// pLine, which is not a brace line, is an old-style parameter declaration
// after `before`: it ends with ';', stood as read right of the first line of
// the statement it goes on (the function head, at file depth), and follows
// that head's closing ')' or another such declaration («int f(a, b)» then
// «    int a;» and «    char *b;», up to the body's «{»).
bool OldStyleParameter(const OutputStruct& line, const OutputStruct& before) {
    const ContinuationMark& mark = line.continuation;
    const ContinuationMark& head = before.continuation;
    if (line.lastByte() != ';' || mark.firstOnLine != True || mark.inputColumn < 0 ||
        head.statementColumn < 0 || mark.inputColumn <= head.statementColumn ||
        head.constructionIndent != 0 || head.keywordStatement == True || head.openDepth != 0) {
        return false;
    }
    const char last = before.lastByte();
    return last == ')' || (last == ';' && head.oldStyleParameters == True);
}

// A comment on a line of its own between the lines of a statement (with
// indentComments) keeps its offset from the statement's first line as a
// continuation line does; it hands nothing on.
void MarkCommentLine(OutputStruct* pLine, const OutputStruct* pBefore) {
    std::int32_t depth = 0;
    if (pBefore != nullptr && GoesOn(*pBefore, depth)) {
        ContinuationMark& mark = pLine->continuation;
        mark.continues = True;
        mark.statementColumn = pBefore->continuation.statementColumn;
        mark.statementFirstOnLine = pBefore->continuation.statementFirstOnLine;
        mark.insideBrackets = depth > 0 ? True : False;
        mark.statementIndent = pBefore->continuation.statementIndent;
    }
}

// Marks pLine from pBefore, the line before it that takes part, or null, and
// keeps the length of its text. Always inlined, into MarkMadeLine, the way
// nearly every input line is marked, and into MarkContinuation.
__attribute__((always_inline)) inline void MarkLine(OutputStruct* pLine,
                                                    const OutputStruct* pBefore,
                                                    bool bracesOnOwnLines) {
    ContinuationMark& mark = pLine->continuation;
    mark.constructionIndent = pLine->indentSpace;
    // An opening brace on a line of its own as read; with braces on lines of
    // their own also one cut from the end of its line («[](auto a) {»), which
    // the next run reads on a line of its own.
    const bool openingBrace = pLine->pCode == nullptr && pLine->pBrace[0] == '{' &&
                              (mark.firstOnLine == True || bracesOnOwnLines);
    const bool braceLine = (pLine->pCode == nullptr && !openingBrace) || pLine->cuddled == True;
    bool continues = false;
    std::int32_t depth = 0;
    // A label («public:» after a macro without a semicolon) begins anew.
    if (pBefore != nullptr && !braceLine && !pLine->endsWithLabel()) {
        // An opening brace on a line of its own goes on a statement only as
        // an argument; otherwise it opens the block of the line before.
        continues = GoesOn(*pBefore, depth) && (depth > 0 || !openingBrace);
    }
    const bool parameters = pBefore != nullptr && !braceLine && !openingBrace &&
                            pLine->pCode != nullptr && OldStyleParameter(*pLine, *pBefore);
    mark.oldStyleParameters = parameters ? True : False;
    if (parameters) {
        continues = true;
        depth = 0;
    }
    if (continues) {
        const ContinuationMark& before = pBefore->continuation;
        mark.continues = True;
        mark.statementColumn = before.statementColumn;
        mark.statementFirstOnLine = before.statementFirstOnLine;
        mark.insideBrackets = depth > 0 ? True : False;
        mark.statementIndent = before.statementIndent;
        mark.keywordStatement = before.keywordStatement;
        if (openingBrace && mark.firstOnLine != True) {
            // A brace argument moved to a line of its own stands at its
            // statement's indentation, where the next run reads it.
            mark.inputColumn = before.statementColumn;
        }
    } else {
        mark.continues = False;
        mark.statementColumn = mark.inputColumn;
        mark.statementFirstOnLine = mark.firstOnLine;
        mark.insideBrackets = False;
        mark.statementIndent = -1;
        mark.keywordStatement = IsKeywordStatement(*pLine) ? True : False;
    }
    if (pLine->pCode == nullptr) {
        // A brace argument leaves its call open.
        mark.openDepth = continues ? depth : 0;
        return;
    }
    // Brackets in a line comment left in the code open nothing.
    const char* pKeywordText = KeywordText(*pLine);
    const auto skipped = static_cast<std::size_t>(pKeywordText - pLine->pCode);
    const std::size_t code = pLine->lengthBeforeLineComment();
    const std::int32_t open =
        depth + BracketBalance(pKeywordText, code > skipped ? code - skipped : 0);
    mark.openDepth = open > 0 ? open : 0;
}

// The last line of an input line that takes part keeps the brace lists
// left open after it, for the lines after it.
void KeepLists(OutputStruct* pLine, const ListState& lists) {
    pLine->continuation.listDepth = lists.depth;
    pLine->continuation.listIndent = lists.indent;
    pLine->continuation.endsInList = lists.endsInList ? True : False;
}

}  // namespace

// Out of line: the input lines that come here (comment lines, empty lines,
// lines cut into several) are few, or have nothing to mark.
__attribute__((noinline)) void MarkContinuation(QueueList* pOutputQueue, std::int32_t firstNew,
                                                const ListState& lists, bool bracesOnOwnLines) {
    if (lists.nothingToMark) {
        return;
    }
    const OutputStruct* pBefore = lists.pBefore;
    OutputStruct* pLast = nullptr;
    const std::int32_t count = pOutputQueue->status();
    for (std::int32_t position = firstNew; position <= count; ++position) {
        OutputStruct* pLine = LineAt(pOutputQueue, position);
        if (!TakesPart(*pLine)) {
            if (IsCommentLine(*pLine) && pLine->continuation.inputColumn >= 0) {
                MarkCommentLine(pLine, pBefore);
            }
            continue;
        }
        MarkLine(pLine, pBefore, bracesOnOwnLines);
        pBefore = pLine;
        pLast = pLine;
    }
    if (pLast != nullptr) {
        KeepLists(pLast, lists);
    }
}

void MarkMadeLine(OutputStruct* pLine, const ListState& lists, bool bracesOnOwnLines) {
    if (lists.nothingToMark || !TakesPart(*pLine)) {
        return;
    }
    MarkLine(pLine, lists.pBefore, bracesOnOwnLines);
    KeepLists(pLine, lists);
}
