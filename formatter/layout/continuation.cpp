#include "formatter/layout/continuation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "formatter/construct/continuation_lines.h"
#include "formatter/model/code_text.h"
#include "formatter/model/indent_struct.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace {

using code_text::ForEachInCode;
using continuation::IsCommentLine;
using continuation::TakesPart;
using layout::ClosesBlock;
using layout::LineAt;

}  // namespace

namespace {

bool IsShift(const ANYOBJECT* pEntry) {
    return static_cast<const IndentStruct*>(pEntry)->indentType == kShiftEntry;
}

// The innermost shift record, or null; only a line that takes part or a
// comment line under indentComments looks for it.
const IndentStruct* InnermostShift(const StackList* pStack) {
    return static_cast<const IndentStruct*>(pStack->findFromTop(IsShift));
}

std::int32_t ShiftOf(const IndentStruct* pShift) {
    return pShift != nullptr ? pShift->entries : 0;
}

// Ends the innermost shift record and every record above it (made inside the
// block, which is closed now).
void EndShift(StackList* pStack) {
    for (ANYOBJECT* pEntry = pStack->pop(); pEntry != nullptr; pEntry = pStack->pop()) {
        const bool wasShift = IsShift(pEntry);
        delete pEntry;
        if (wasShift) {
            return;
        }
    }
}

bool OpensBlock(const OutputStruct& line) {
    return line.lastByte() == '{';
}

// Where a line of a statement goes: the written indentation of the
// statement's first line plus the line's offset from it as read, never less
// than that indentation. But a line at column 0 as read, left of the first
// line, inside a parenthesis, bracket or brace list of the statement (the
// lines of a string table or a help text) stays at column 0, when the first
// line began its input line (the column of code that followed other code on
// its line is no left edge of the statement). Only column 0: a line further
// left than its statement at another column more likely goes on from a line
// the marks took for the start of a statement that is none («&& requires(T&
// t) { t.f(); })» after a requires-expression's «}»), or was read with a tab
// width that is not the author's (-t reads tabs as -i columns); column 0 is
// column 0 whatever the tabs, and a second run finds the line there again.
std::int32_t StatementLineIndent(const ContinuationMark& mark) {
    const std::int32_t offset = mark.inputColumn - mark.statementColumn;
    if (offset >= 0) {
        return mark.statementIndent + offset;
    }
    const bool atColumn0 =
        mark.inputColumn == 0 && mark.insideBrackets == True && mark.statementFirstOnLine == True;
    return atColumn0 ? 0 : mark.statementIndent;
}

// Puts pLine at indent, a comment beside it keeping its column while a space
// is left before it (its gap, with keepCommentGap).
void MoveTo(OutputStruct* pLine, std::int32_t indent, const Config& config) {
    if (indent < 0) {
        indent = 0;
    }
    if (indent > INT16_MAX) {
        indent = INT16_MAX;
    }
    if (pLine->pComment != nullptr && (pLine->pCode != nullptr || pLine->pBrace != nullptr) &&
        config.keepCommentGap != True) {
        const std::int32_t filler = pLine->filler - (indent - pLine->indentSpace);
        pLine->filler = static_cast<std::int16_t>(filler >= 1 ? filler : 1);
    }
    pLine->indentSpace = static_cast<std::int16_t>(indent);
}

// The next line after the front line that takes part, or null.
const OutputStruct* NextTakingPart(const QueueList* pOutputQueue) {
    return layout::NextLine(pOutputQueue, 2, layout::TakesPart::Statement);
}

// True when the line, which opens a block (OpensBlock), ends with the
// opening brace of a lambda's body: the last "]" before that brace is
// followed by a parameter list or the brace itself («return [=](Q q) {»,
// «auto f = [] {»). Brackets and parentheses in literals do not count
// («[](char c = ']') {»).
bool EndsWithLambda(const OutputStruct& line) {
    // Most lines that open a block hold no "]" at all.
    const char* pCode = line.pCode;
    if (pCode == nullptr || std::strchr(pCode, ']') == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(pCode);
    bool bracket = false;
    std::size_t after = 0;  // past the last "]"
    ForEachInCode<']'>(pCode, length, [&](std::size_t at) {
        bracket = true;
        after = at + 1;
        return true;
    });
    if (!bracket) {
        return false;
    }
    while (after < length && (pCode[after] == ' ' || pCode[after] == '\t')) {
        ++after;
    }
    if (after < length && pCode[after] == '(') {
        // The parameter list, then only specifiers and a return type up to
        // the brace: no other parenthesis («new bool[n]()) {» is no lambda).
        std::int32_t open = 0;
        bool closed = false;
        bool more = false;
        ForEachInCode<'(', ')'>(pCode + after, length - after, [&](std::size_t at) {
            if (closed) {
                more = true;
                return false;
            }
            open += pCode[after + at] == '(' ? 1 : -1;
            closed = open == 0;
            return true;
        });
        return closed && !more;
    }
    return after < length && pCode[after] == '{';
}

// How far the lines of a block move (a shift record's fields): `entries`
// columns, and the closing line at least `leastShift`; statementIndent and
// statementColumn are -1 unless the block keeps its offset as read.
struct BlockMove {
    std::int32_t entries = 0;
    std::int32_t leastShift = 0;
    std::int16_t statementIndent = -1;
    std::int16_t statementColumn = -1;
};

// The move of the lines of a block opened at the end of the front line
// inside an open parenthesis (a lambda, a brace argument), or of a lambda's
// body: as far as the front line moved from layout, its place before, or
// further when the block's first line stood further right of the
// statement's first line as read (a lambda body under its introducer,
// «return [=](Q q) {» then «           use(q);»), so that it keeps that
// offset; or less far, when the body was written from the statement's first
// line, left of the opening line (see below).
BlockMove BlockShift(const QueueList* pOutputQueue, std::int16_t layout, bool inParentheses,
                     const Config& config) {
    const OutputStruct& front = *LineAt(pOutputQueue, 1);
    BlockMove move;
    move.entries = inParentheses ? front.indentSpace - layout : 0;
    move.leastShift = move.entries;
    const OutputStruct* pInner = NextTakingPart(pOutputQueue);
    // The offset as read is the one from the statement's first line, which
    // the front line is or goes on from.
    const ContinuationMark& mark = front.continuation;
    const bool goesOn = mark.continues == True;
    const std::int32_t statementIndent = goesOn ? mark.statementIndent : front.indentSpace;
    const std::int32_t statementColumn = goesOn ? mark.statementColumn : mark.inputColumn;
    if (pInner == nullptr || ClosesBlock(*pInner) || pInner->continuation.firstOnLine != True ||
        pInner->continuation.inputColumn < 0 || statementColumn < 0 || statementIndent < 0) {
        return move;
    }
    // The block's first line is made one level in from the front line, and
    // takes the same records from the stack.
    const std::int32_t asRead = statementIndent +
                                (pInner->continuation.inputColumn - statementColumn) -
                                (layout + config.indentSpacing);
    // A body written from the statement's first line rather than from the
    // opening line, its first line standing no further right than that line
    // as read («find_if(a.begin(),» then «        [x](int y) {» then
    // «  return x;»), keeps that offset (never left of brace depth) and does
    // not move with the opening line, while that leaves it no further right
    // than the opening line, as a second run reads it again; its closing line
    // then keeps its own offset from the statement too.
    const std::int32_t fromStatement = asRead > 0 ? asRead : 0;
    const bool writtenFromStatement =
        mark.firstOnLine == True && mark.inputColumn >= 0 &&
        pInner->continuation.inputColumn <= mark.inputColumn &&
        layout + config.indentSpacing + fromStatement <= front.indentSpace;
    if (writtenFromStatement && fromStatement < move.entries) {
        move.entries = fromStatement;
        move.leastShift = fromStatement;
        move.statementIndent = static_cast<std::int16_t>(statementIndent);
        move.statementColumn = static_cast<std::int16_t>(statementColumn);
    } else if (asRead > move.entries) {
        move.entries = asRead;
        move.statementIndent = static_cast<std::int16_t>(statementIndent);
        move.statementColumn = static_cast<std::int16_t>(statementColumn);
    }
    return move;
}

// KeepContinuation for a comment line at the front, under indentComments.
__attribute__((noinline)) void KeepCommentLine(const QueueList* pOutputQueue, OutputStruct* pFront,
                                               const StackList* pIndentStack,
                                               const Config& config) {
    const ContinuationMark& mark = pFront->continuation;
    // Only between two lines of the statement: the code line after it goes
    // on with the statement too (a brace joined to the line before it ends
    // the statement there). That line is looked for only when the comment
    // could keep its offset.
    if (mark.continues == True && mark.statementColumn >= 0 && mark.statementIndent >= 0) {
        const OutputStruct* pNext = NextTakingPart(pOutputQueue);
        if (pNext != nullptr && pNext->continuation.continues == True) {
            MoveTo(pFront, StatementLineIndent(mark), config);
            return;
        }
    }
    if (const std::int32_t shift = ShiftOf(InnermostShift(pIndentStack)); shift != 0) {
        MoveTo(pFront, pFront->indentSpace + shift, config);
    }
}

// KeepContinuation for a front line that takes part.
__attribute__((noinline)) bool KeepTakingPart(QueueList* pOutputQueue, OutputStruct* pFront,
                                              StackList* pIndentStack, const Config& config);

}  // namespace

bool KeepContinuation(QueueList* pOutputQueue, StackList* pIndentStack, const Config& config) {
    OutputStruct* pFront = LineAt(pOutputQueue, 1);
    if (pFront == nullptr) {
        return true;
    }
    if (TakesPart(*pFront)) {
        return KeepTakingPart(pOutputQueue, pFront, pIndentStack, config);
    }
    if (config.indentComments == True && IsCommentLine(*pFront)) {
        KeepCommentLine(pOutputQueue, pFront, pIndentStack, config);
    }
    return true;
}

namespace {

bool KeepTakingPart(QueueList* pOutputQueue, OutputStruct* pFront, StackList* pIndentStack,
                    const Config& config) {
    const IndentStruct* pShift = InnermostShift(pIndentStack);
    const std::int32_t shift = ShiftOf(pShift);
    ContinuationMark& mark = pFront->continuation;
    const std::int16_t layout = pFront->indentSpace;
    const bool closesShift =
        pShift != nullptr && ClosesBlock(*pFront) && mark.constructionIndent == pShift->braceIndent;
    if (pFront->frozen() && mark.inputColumn >= 0) {
        // A frozen line is written as read, so its text stands where it was
        // read (also a piece that did not begin its input line), and the
        // lines that go on from it keep their offsets from there.
        MoveTo(pFront, mark.inputColumn, config);
    } else if (mark.continues == True && mark.inputColumn >= 0 && mark.statementColumn >= 0 &&
               mark.statementIndent >= 0) {
        MoveTo(pFront, StatementLineIndent(mark), config);
    } else if (closesShift && pShift->statementColumn >= 0 && mark.firstOnLine == True &&
               mark.inputColumn >= 0) {
        // The closing line of a block that keeps its offset as read keeps its
        // own too («});» under the statement, «};» under a lambda's
        // introducer), though no further left than its opening line moved.
        const std::int32_t indent =
            pShift->statementIndent + (mark.inputColumn - pShift->statementColumn);
        const std::int32_t least = layout + pShift->leastShift;
        MoveTo(pFront, indent < least ? least : indent, config);
    } else if (shift != 0) {
        MoveTo(pFront, layout + shift, config);
    }
    if (closesShift) {
        EndShift(pIndentStack);
    }
    // A block inside an open parenthesis (a lambda, a brace argument) moves
    // with its line; any other block (a function's body after its parameter
    // lines) stays with its statement, as the shift around it says.
    // A condition record stays on top while its condition is open (indent_struct.h),
    // so a block inside an open condition does not move.
    const auto* pTop = static_cast<const IndentStruct*>(pIndentStack->top());
    const bool inCondition = pTop != nullptr && pTop->indentType == kConditionEntry;
    // The cheap tests first: most lines open no block, and EndsWithLambda
    // reads the whole text.
    const bool opensMovingBlock = mark.endsInList != True && !inCondition && OpensBlock(*pFront) &&
                                  (mark.openDepth > 0 || EndsWithLambda(*pFront));
    const BlockMove move = opensMovingBlock
                               ? BlockShift(pOutputQueue, layout, mark.openDepth > 0, config)
                               : BlockMove();
    if (opensMovingBlock && move.entries != shift) {
        IndentStruct* pEntry = new (std::nothrow) IndentStruct;
        if (pEntry == nullptr) {
            return false;
        }
        pEntry->indentType = kShiftEntry;
        pEntry->braceIndent = mark.constructionIndent;
        pEntry->entries = move.entries;
        pEntry->leastShift = move.leastShift;
        pEntry->statementIndent = move.statementIndent;
        pEntry->statementColumn = move.statementColumn;
        const std::int32_t before = pIndentStack->status();
        pIndentStack->push(pEntry);
        if (pIndentStack->status() == before) {
            delete pEntry;
            return false;
        }
    }
    // A continuation line's followers have the indentation of its statement's
    // first line already: that line handed it on, or they took it from the
    // line before them when they were made.
    if (mark.continues == True) {
        return true;
    }
    const std::int16_t statementIndent = pFront->indentSpace;
    // The lines of the statement in each branch of a conditional opened after
    // the front line go on from the line before its «#if» (brace_lists):
    // the front line's statement goes on in each branch, also when it ended
    // in an earlier one. opened counts the conditionals opened after the
    // front line and still open; skipped is the level of the one in whose
    // branch the statement ended, whose lines are passed over up to its next
    // branch (0: none). The lines after an «#else» or «#elif» of a
    // conditional opened before the front line go on from the line before
    // that «#if», not from the front line.
    std::int32_t opened = 0;
    std::int32_t skipped = 0;
    for (std::int32_t position = 2; position <= pOutputQueue->status(); ++position) {
        OutputStruct* pLine = LineAt(pOutputQueue, position);
        if (!TakesPart(*pLine)) {
            if (skipped == 0 && pLine->continuation.continues == True) {
                pLine->continuation.statementIndent = statementIndent;  // a comment line
            }
            const Conditional part = continuation::ConditionalPart(*pLine);
            if (part == Conditional::Opens) {
                ++opened;
            } else if (part == Conditional::Closes && opened > 0) {
                if (skipped == opened) {
                    break;
                }
                --opened;
            } else if (part == Conditional::Branch) {
                if (opened == 0) {
                    break;
                }
                if (skipped == opened) {
                    skipped = 0;
                }
            }
            continue;
        }
        if (skipped > 0) {
            continue;
        }
        if (pLine->continuation.continues != True) {
            if (opened == 0) {
                break;
            }
            skipped = opened;
            continue;
        }
        pLine->continuation.statementIndent = statementIndent;
    }
    return true;
}

}  // namespace
