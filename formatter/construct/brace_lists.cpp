#include "formatter/construct/brace_lists.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "formatter/construct/continuation_lines.h"
#include "formatter/construct/kept_text.h"
#include "formatter/construct/list_openers.h"
#include "formatter/model/code_text.h"
#include "formatter/model/layout_text.h"

namespace {

using code_text::ForEachInCode;
using continuation::ConditionalPart;
using continuation::IsCommentLine;
using continuation::TakesPart;
using continuation::TextLength;
using layout::LastByte;
using layout::LineAt;
using list_openers::EndsWithBlockWord;
using list_openers::EndsWithWholeList;
using list_openers::HoldsHeadWord;
using list_openers::OpensList;

// Opening less closing braces in the NUL-terminated code text pText.
std::int32_t BraceBalance(const char* pText) {
    return code_text::BraceBalance(pText, std::strlen(pText));
}

}  // namespace

namespace {

// The code pieces that follow a brace list the decoder kept whole at the end
// of a code piece (EndsWithWholeList) go on in that piece: the code after the
// list («(s);», «+ 2;») is part of the same statement. A blank goes between
// them where one stood as read, or, where the columns as read are not known,
// unless the code after begins with a mark that takes none («,», «;», «)»,
// «]», «.»). -1 when memory ran out.
std::int16_t JoinCodeAfterWholeLists(QueueList* pInputQueue) {
    for (std::int32_t position = 1; position < pInputQueue->status();) {
        auto* pPiece = static_cast<InputStruct*>(pInputQueue->peek(position));
        auto* pNext = static_cast<InputStruct*>(pInputQueue->peek(position + 1));
        if (pPiece->dataType != Code || pPiece->opaque == True || pNext->dataType != Code ||
            pNext->opaque == True || pNext->pData[0] == '}' || !EndsWithWholeList(pPiece)) {
            ++position;
            continue;
        }
        const std::size_t length = std::strlen(pPiece->pData);
        // Where the piece ended as read (InputStruct::inputEnd: tabs counted,
        // and never short of a blank a comment cut out of it stood beside).
        const bool known = pPiece->inputEnd >= 0 && pNext->inputColumn >= 0;
        const bool blank = known ? pNext->inputColumn > pPiece->inputEnd
                                 : std::strchr(",;)].", pNext->pData[0]) == nullptr;
        char* pText =
            JoinedText(pPiece->pData, length, pNext->pData, std::strlen(pNext->pData), blank);
        if (pText == nullptr) {
            return -1;
        }
        delete[] pPiece->pData;
        pPiece->pData = pText;
        pPiece->inputEnd = pNext->inputEnd;
        // The piece after it comes off the queue: the pieces before it are
        // taken off and put back behind the rest, in their order.
        const std::int32_t count = pInputQueue->status();
        for (std::int32_t index = 1; index <= count; ++index) {
            InputStruct* pTaken = static_cast<InputStruct*>(pInputQueue->takeNext());
            if (index == position + 1) {
                CleanInputStruct(pTaken);
            } else if (pInputQueue->putLast(pTaken) != 0) {
                CleanInputStruct(pTaken);
                return -1;
            }
        }
    }
    return 0;
}

// The code piece that later pieces of the line are joined onto, with what
// is asked of it while it grows read once: its braces
// (code_text::GrowingBraceCount) and whether a head word stands in it, which
// is looked for only in what was added since the last time asked. The
// pieces are joined with a blank between them or with a byte that no word
// holds on one side («}», «{», «,» ...), so no word runs across a join and
// the head word is in the joined text when it is in one of its parts.
struct KeptCode {
    construction::KeptText text;
    code_text::GrowingBraceCount braces;
    std::size_t searched = 0;  // the bytes of the text searched for a head word
    bool headWord = false;

    void keep(InputStruct* pPiece) {
        text.keep(pPiece);
        braces = code_text::GrowingBraceCount();
        searched = 0;
        headWord = false;
    }
    bool append(const char* pText, bool blank) { return text.append(pText, blank); }
    std::int32_t braceBalance() {
        return code_text::BraceBalance(text.piece()->pData, text.length(), braces);
    }
    // A brace glued to the end of the text opens a block, not an initializer.
    bool gluedBraceOpensBlock() {
        if (EndsWithBlockWord(text.piece()->pData, text.length())) {
            return true;
        }
        if (!headWord && searched < text.length()) {
            headWord = HoldsHeadWord(text.piece()->pData + searched);
            searched = text.length();
        }
        return headWord;
    }
};

// For an input line whose only lines to mark are comment lines: the line
// they go on from, as PreviousLine finds it from the back of the
// queue, or null when on the way back a comment line comes first that was
// marked already and found going on from no statement: its verdict holds
// for the comment lines after it. Since it was marked no line that takes
// part has come in before it, and the line it went by is still the last
// before it (a brace joined to that line since ends it as the brace line
// ended) or has been written. A comment block is then no longer walked over
// once for each of its lines.
const OutputStruct* BeforeCommentLines(const QueueList* pQueue) {
    for (std::int32_t position = pQueue->status(); position >= 1; --position) {
        const OutputStruct* pLine = LineAt(pQueue, position);
        if (TakesPart(*pLine)) {
            return pLine;
        }
        if (IsCommentLine(*pLine) && pLine->continuation.inputColumn >= 0 &&
            pLine->continuation.continues != True) {
            return nullptr;
        }
    }
    return nullptr;
}

// The line that the code of the next input line goes on from: the last line
// of the queue that takes part (PreviousLine), but after an «#else» or
// «#elif» with nothing that takes part behind it the last one before its
// «#if»: each branch stands in for the others, so its first line goes on from
// what came before the conditional («fopen(path,» «#ifdef W» «"w");» «#else»
// «"wb");»). When the «#if» has been written already, the last line before
// the «#else» it is.
const OutputStruct* LineBefore(const QueueList* pQueue) {
    for (std::int32_t position = pQueue->status(); position >= 1; --position) {
        const OutputStruct* pLine = LineAt(pQueue, position);
        if (TakesPart(*pLine)) {
            return pLine;
        }
        if (ConditionalPart(*pLine) != Conditional::Branch) {
            continue;
        }
        std::int32_t nested = 0;
        for (std::int32_t back = position - 1; back >= 1; --back) {
            const Conditional part = ConditionalPart(*LineAt(pQueue, back));
            if (part == Conditional::Closes) {
                ++nested;
            } else if (part == Conditional::Opens && nested-- == 0) {
                return layout::PreviousLine(pQueue, back - 1, layout::TakesPart::Statement);
            }
        }
        break;
    }
    return layout::PreviousLine(pQueue, pQueue->status(), layout::TakesPart::Statement);
}

// True when a code piece among the next `remaining` pieces of the queue, with
// no brace piece before it, closes more braces than it opens: the closing
// brace of the opening brace just taken off is in its text.
bool ClosedInCode(const QueueList* pInputQueue, std::int32_t remaining) {
    for (std::int32_t position = 1; position <= remaining; ++position) {
        const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(position));
        if (pPiece->dataType != Code || pPiece->opaque == True) {
            return false;
        }
        if (BraceBalance(pPiece->pData) < 0) {
            return true;
        }
    }
    return false;
}

// True when the code piece that comes next holds a statement («f(); }»): a
// brace before it is then followed by a blank. Only a ";" outside literals
// and before a "}" that closes that brace in the piece counts: in
// «"a", "b"}, "t");» the braces hold a list.
bool HoldsStatement(const QueueList* pInputQueue, std::int32_t remaining) {
    if (remaining < 1) {
        return false;
    }
    const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(1));
    if (pPiece->dataType != Code) {
        return false;
    }
    const char* pText = pPiece->pData;
    std::int32_t depth = 0;
    bool statement = false;
    ForEachInCode<';', '{', '}'>(pText, std::strlen(pText), [&](std::size_t at) {
        if (pText[at] == ';') {
            statement = true;
            return false;
        }
        depth += pText[at] == '{' ? 1 : -1;
        return depth >= 0;
    });
    return statement;
}

}  // namespace

namespace {

// KeepBraceLists for an input line with braces: state holds the lists open
// before the line.
__attribute__((noinline)) std::int16_t KeepListsOfLine(QueueList* pInputQueue,
                                                       std::int32_t currentIndent,
                                                       const Config& config, ListState& state) {
    const OutputStruct* pBefore = state.pBefore;
    std::int32_t depth = currentIndent;
    std::int32_t remaining = pInputQueue->status();
    const std::int32_t depthBefore = state.depth;
    KeptCode kept;  // the last piece put back
    // Code pieces that begin with the closing brace of a block («},» after a
    // lambda in a list, with cuddleBraces): that brace closes no list.
    std::int32_t closedBlocks = 0;
    bool joinNext = false;        // the next code piece joins pKept
    bool statementsNext = false;  // and holds a statement after a brace
    // List braces made here that pKept's text holds, opened less closed.
    std::int32_t keptLists = 0;
    while (remaining > 0) {
        InputStruct* pPiece = static_cast<InputStruct*>(pInputQueue->takeNext());
        --remaining;
        InputStruct* const pKept = kept.text.piece();
        const bool code = pPiece->dataType == Code && pPiece->opaque != True;
        const bool keptCode = pKept != nullptr && pKept->dataType == Code && pKept->opaque != True;
        bool join = false;
        bool blank = false;
        std::int32_t listChange = 0;
        if ((pPiece->dataType == CBrace || (code && pPiece->pData[0] == '}')) && keptCode &&
            kept.braceBalance() > keptLists) {
            // The brace closes one that the decoder took for quoted and left
            // in the code («{"a"}, {"5"}»): it goes into the code with it.
            pPiece->dataType = Code;
            join = true;
            joinNext = true;
        } else if (pPiece->dataType == OBrace) {
            // A brace first on its line opens a list after what opens one on
            // the line, except "(" and "[": there it is a brace argument, which
            // keeps its own line and may hold statements.
            const bool leads = pKept == nullptr && pBefore != nullptr && pBefore->pCode != nullptr;
            bool list = false;
            // A brace glued to a name as read is a braced initializer
            // («LLT{a,» ... «b};»), unless the name is a keyword that opens
            // a block.
            const bool glued =
                pPiece->gluedToName == True && keptCode && !kept.gluedBraceOpensBlock();
            if (keptCode) {
                list = glued || OpensList(pKept->pData, kept.text.length());
            } else if (leads) {
                // After a "{" only a list's: one that brace placement joined
                // to the line before opens a block, and so does this one.
                const std::size_t length = TextLength(*pBefore);
                const char last = length > 0 ? pBefore->pCode[length - 1] : '\0';
                list = OpensList(pBefore->pCode, length) && last != '(' && last != '[' &&
                       (last != '{' || pBefore->continuation.endsInList == True);
            }
            if (list || ClosedInCode(pInputQueue, remaining)) {
                // The brace becomes code; a piece of code before it on this
                // line takes it. So does a brace whose closing brace the
                // decoder took for quoted and left in the code («{ f("a");
                // }, "b");»): kept apart, it would open a block never closed.
                pPiece->dataType = Code;
                join = keptCode;
                blank = join && !glued && std::strchr("([{", kept.text.last()) == nullptr;
                joinNext = true;
                statementsNext = HoldsStatement(pInputQueue, remaining);
                state.depth += 1;
                state.indent = static_cast<std::int16_t>(depth);
                state.endsInList = true;
                listChange = 1;
            } else {
                depth += config.indentSpacing;
                joinNext = false;
                state.endsInList = false;
            }
        } else if ((pPiece->dataType == CBrace || (code && pPiece->pData[0] == '}')) &&
                   state.depth > 0 && depth == state.indent) {
            // The innermost list closes: the brace stays with the code before
            // it on this line and with the code after it.
            const bool braceAlone = pPiece->dataType == CBrace;
            if (braceAlone) {
                pPiece->dataType = Code;
            }
            pPiece->closesList = True;
            join = keptCode;
            joinNext = true;
            state.depth -= 1;
            state.endsInList = state.depth > 0;
            listChange = -1;
        } else if (pPiece->dataType == CBrace ||
                   (code && pPiece->pData[0] == '}' && config.cuddleBraces == True)) {
            if (depth > 0) {
                depth -= config.indentSpacing;
            }
            if (code) {
                ++closedBlocks;
            }
            joinNext = false;
            state.endsInList = false;
        } else if (code) {
            join = joinNext && keptCode;
            blank = join && std::strchr(",;)].", pPiece->pData[0]) == nullptr &&
                    (kept.text.last() != '{' || statementsNext);
            statementsNext = false;
        } else {
            joinNext = false;
        }
        if (join && pKept->inputEnd >= 0 && pPiece->inputColumn >= 0) {
            // Where both stood on the line as read, the blanks between them
            // are the author's: a blank when there were any («{ 1,», «{ {1},
            // {2} }»), none when there were none («{{0},{0}}», «h{}(s);»).
            blank = pPiece->inputColumn > pKept->inputEnd;
        }
        if (join) {
            pKept->inputEnd = pPiece->inputEnd;
            const bool joined = kept.append(pPiece->pData, blank);
            CleanInputStruct(pPiece);
            if (!joined) {
                return -1;
            }
            keptLists += listChange;
            continue;
        }
        if (pInputQueue->putLast(pPiece) != 0) {
            CleanInputStruct(pPiece);
            return -1;
        }
        kept.keep(pPiece);
        keptLists = listChange;
    }
    // The lists open at the end of the line are counted from the code: a
    // closing brace left in a literal's place by the decoder counts as well.
    std::int32_t open = depthBefore + closedBlocks;
    for (std::int32_t position = 1; position <= pInputQueue->status(); ++position) {
        const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(position));
        if (pPiece->dataType == Code && pPiece->opaque != True) {
            open += BraceBalance(pPiece->pData);
        }
    }
    state.depth = open > 0 ? open : 0;
    state.endsInList = state.endsInList && state.depth > 0;
    return 0;
}

// KeepBraceLists, and with kOnePiece a line of one piece looked at without
// the loop.
template <bool kOnePiece>
std::int16_t KeepBraceListsWith(QueueList* pInputQueue, const QueueList* pOutputQueue,
                                std::int32_t currentIndent, const Config& config,
                                ListState& state) {
    state = ListState();
    // Lines to mark come only of code and braces, and of comments whose
    // column is known (MarkCommentLine) but for a later line of a block
    // comment that line construction places from the line before it (not a
    // comment line for continuation); without them, as on an empty line, a
    // comment line or a directive, MarkContinuation has nothing to do.
    const bool placedFromBefore = config.indentComments == True;
    bool braces = false;
    bool code = false;      // a line that takes part comes of the input line
    bool comments = false;  // a comment line with its column known does
    // False when the piece holds a brace: the rest need not be looked at.
    auto lookAt = [&](const InputStruct& piece) {
        const DataTypes type = piece.dataType;
        if (type == Code) {
            if (piece.pData[0] == '}') {
                braces = true;
                return false;
            }
            code = code || piece.opaque != True;
        } else if (type == OBrace || type == CBrace) {
            braces = true;
            return false;
        } else if ((type == CComment || type == CppComment) && piece.column >= 0 &&
                   !(placedFromBefore && piece.continuesComment == True)) {
            comments = true;
        }
        return true;
    };
    if ((!kOnePiece || pInputQueue->status() > 1) && JoinCodeAfterWholeLists(pInputQueue) != 0) {
        return -1;
    }
    const std::int32_t count = pInputQueue->status();
    if (kOnePiece && count == 1) {
        // Nearly every input line is one piece.
        lookAt(*static_cast<const InputStruct*>(pInputQueue->peek(1)));
    } else {
        for (std::int32_t position = 1; position <= count; ++position) {
            if (!lookAt(*static_cast<const InputStruct*>(pInputQueue->peek(position)))) {
                break;
            }
        }
    }
    if (!braces && !code && !comments) {
        state.nothingToMark = true;
        return 0;
    }
    const OutputStruct* pBefore =
        braces || code ? LineBefore(pOutputQueue) : BeforeCommentLines(pOutputQueue);
    if (pBefore == nullptr && !braces && !code) {
        // Comment lines that go on from no line are not marked either.
        state.nothingToMark = true;
        return 0;
    }
    state.pBefore = pBefore;
    if (pBefore != nullptr) {
        state.depth = pBefore->continuation.listDepth;
        state.indent = pBefore->continuation.listIndent;
    }
    if (!braces) {
        state.endsInList =
            state.depth > 0 && pBefore != nullptr && pBefore->continuation.endsInList == True;
        return 0;
    }
    return KeepListsOfLine(pInputQueue, currentIndent, config, state);
}

}  // namespace

std::int16_t KeepBraceLists(QueueList* pInputQueue, const QueueList* pOutputQueue,
                            std::int32_t currentIndent, const Config& config, ListState& state) {
    return KeepBraceListsWith<true>(pInputQueue, pOutputQueue, currentIndent, config, state);
}

std::int16_t KeepBraceListsFully(QueueList* pInputQueue, const QueueList* pOutputQueue,
                                 std::int32_t currentIndent, const Config& config,
                                 ListState& state) {
    return KeepBraceListsWith<false>(pInputQueue, pOutputQueue, currentIndent, config, state);
}
