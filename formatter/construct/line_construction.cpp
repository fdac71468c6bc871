#include "formatter/construct/line_construction.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "common/message_sink.h"
#include "formatter/construct/brace_lists.h"
#include "formatter/construct/continuation_marks.h"
#include "formatter/construct/cuddled_braces.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"
#include "formatter/model/pass_list.h"

namespace {

using layout::IsCodeOrBrace;
using layout::IsComment;
using layout::IsWordByte;
using layout::TakePiece;

// The widest indentation a line is written with. A line whose indentation
// would pass it starts at column 0 instead, however deep it stands, while the
// running indentation goes on counting in 32 bits: so the indentation that
// nesting adds to any line stays within these columns, and the lines after a
// deep block are indented as if it had not been there.
constexpr std::int32_t kWidestIndent = 32767;

// The indentation such a line holds: written as column 0 (as any indentation
// below 1 is), and far enough below it that the passes after construction,
// which raise or lower a line by a few levels, leave it there.
constexpr std::int16_t kPastWidestIndent = -16384;

// The indentation a line holds for a running indentation of columns.
std::int16_t LineIndent(std::int32_t columns) {
    return columns <= kWidestIndent ? static_cast<std::int16_t>(columns) : kPastWidestIndent;
}

// The column a line of that running indentation is written at.
std::int32_t WrittenColumn(std::int32_t columns) {
    return columns <= kWidestIndent ? columns : 0;
}

// Pieces are looked at with peek before they are taken, so that a piece whose
// line could not be made stays on the input queue and is released with it.
InputStruct* PeekPiece(const QueueList* pInputQueue) {
    return static_cast<InputStruct*>(pInputQueue->peek(1));
}

// A line that cannot be queued is released here, so the caller never has to
// tell a queued line from an unqueued one. Every line construction makes
// passes here, and takes the number of the input line it came of.
std::int16_t AppendLine(QueueList* pOutputQueue, OutputStruct* pLine, std::uint32_t inputLine) {
    pLine->setInputLines(inputLine, inputLine);
    if (pOutputQueue->putLast(pLine) != 0) {
        delete pLine;
        return -1;
    }
    return 0;
}

// Places a comment that stands alone (the flags of the piece it was first
// made of given): at the fixed column whatever the depth, each line of a long block comment
// included; with indentComments at the indentation a code line would get
// there, a later line of a block comment being placed by the writer from the
// line before it.
void PlaceAlone(std::int32_t currentIndent, Boolean continuesComment, std::int16_t commentOffset,
                OutputStruct* pLine, const Config& config) {
    if (config.indentComments != True) {
        pLine->indentSpace = config.commentsWithNoCode;
        return;
    }
    pLine->indentSpace = LineIndent(currentIndent);
    pLine->continuesComment = continuesComment;
    pLine->commentOffset = commentOffset;
}

// A comment piece that stands alone makes a line of its own. Always inlined:
// a comment line is as common as any other line but code, and the call costs
// more than the placing.
__attribute__((always_inline)) inline std::int16_t PlaceCommentAlone(std::int32_t currentIndent,
                                                                     QueueList* pInputQueue,
                                                                     QueueList* pOutputQueue,
                                                                     const Config& config,
                                                                     std::uint32_t inputLine) {
    OutputStruct* pLine = new (std::nothrow) OutputStruct;
    if (pLine == nullptr) {
        return -1;
    }
    InputStruct* pPiece = TakePiece(pInputQueue);
    PlaceAlone(currentIndent, pPiece->continuesComment, pPiece->commentOffset, pLine, config);
    pLine->setComment(pPiece->pData);
    // keepContinuation places a comment line inside a statement from where
    // it stood as read.
    pLine->continuation.inputColumn = pPiece->column;
    delete pPiece;
    return AppendLine(pOutputQueue, pLine, inputLine);
}

// A preprocessor directive: the decoder keeps it whole, '#' first. What
// stands between the '#' and the directive's name is part of the text and
// goes out as it was read.
bool IsDirective(const InputStruct& piece) {
    return piece.dataType == Code && piece.opaque == True && piece.pData[0] == '#';
}

// IsAccessLabel for a code text that begins with 'p'.
bool IsAccessLabelText(const char* pText) {
    const char* pRest = nullptr;
    for (const char* pWord : {"public", "protected", "private"}) {
        const std::size_t length = std::strlen(pWord);
        if (std::strncmp(pText, pWord, length) == 0 && !IsWordByte(pText[length])) {
            pRest = pText + length;
            break;
        }
    }
    if (pRest == nullptr) {
        return false;
    }
    while (*pRest == ' ' || *pRest == '\t' || IsWordByte(*pRest)) {
        ++pRest;
    }
    return pRest[0] == ':' && pRest[1] == '\0';
}

// «public:», «protected :», «private slots:», «public Q_SLOTS:»: an access
// keyword as a whole word, then words only, and a ':' that ends the code (a
// member on the label's line, or «public::x», is no label line). The first
// byte, tested in place, turns nearly every code piece away.
inline bool IsAccessLabel(const InputStruct& piece) {
    return piece.dataType == Code && piece.opaque != True && piece.pData[0] == 'p' &&
           IsAccessLabelText(piece.pData);
}

// A code piece that CuddleBraces made from a closing brace and the code
// after it.
bool IsCuddled(const InputStruct& piece, const Config& config) {
    return config.cuddleBraces == True && piece.dataType == Code && piece.opaque != True &&
           piece.pData[0] == '}' && piece.closesList != True;
}

// A piece placed one step further out: a closing brace, or a code piece that
// begins with one (IsCuddled).
bool IsClosingPiece(const InputStruct& piece, const Config& config) {
    return piece.dataType == CBrace || IsCuddled(piece, config);
}

// The indentation a code or brace piece gets: a closing brace stands one step
// further out. `closes` is IsClosingPiece(piece, config), which the caller that
// places the piece needs as well. Always inlined: every code and brace piece
// of a run asks.
__attribute__((always_inline)) inline std::int32_t IndentOf(std::int32_t currentIndent,
                                                            const InputStruct& piece, bool closes,
                                                            const Config& config) {
    if (closes && currentIndent > 0) {
        return currentIndent - config.indentSpacing;
    }
    if (piece.dataType == Code && piece.verbatim == True) {
        // Its leading blanks are the line's own and may belong to a literal.
        return 0;
    }
    if (config.directivesAtColumn0 == True && IsDirective(piece)) {
        return 0;
    }
    if (config.accessLabelIndent >= 0 && IsAccessLabel(piece)) {
        // The members stand one level in from the line of their class.
        const std::int32_t classIndent =
            currentIndent > config.indentSpacing ? currentIndent - config.indentSpacing : 0;
        return classIndent + config.accessLabelIndent;
    }
    return currentIndent;
}

std::int32_t IndentOf(std::int32_t currentIndent, const InputStruct& piece, const Config& config) {
    return IndentOf(currentIndent, piece, IsClosingPiece(piece, config), config);
}

// The braces of a line kept whole because a backslash splices it
// (InputStruct::splicedBraces) count as brace pieces would: the ones it
// closes lower the running indentation before the line is placed, and the
// ones it opens raise it after. Called with the piece before it is placed
// (for the closing ones) and after (for the opening ones). Out of line: such
// lines are rare.
__attribute__((noinline)) void SplicedBraces(std::int32_t& currentIndent, const InputStruct& piece,
                                             const Config& config) {
    const std::int64_t columns =
        static_cast<std::int64_t>(piece.splicedBraces) * config.indentSpacing;
    const std::int64_t indent = currentIndent + columns;
    currentIndent = indent < 0           ? 0
                    : indent > INT32_MAX ? INT32_MAX
                                         : static_cast<std::int32_t>(indent);
}

// The spaces between a piece of `length` bytes written at running
// indentation `indent` and a comment beside it at the comment column.
std::int16_t FillerAt(std::int32_t indent, std::size_t length, const Config& config) {
    return static_cast<std::int16_t>(config.commentsWithCode -
                                     (WrittenColumn(indent) + static_cast<int>(length)));
}

// Takes the code or brace piece at the front into pLine, keeping the running
// indentation: lowered before a closing brace, raised after an opening one.
// Every code and brace piece of a run passes here, so what it is (a cuddled
// brace, a closing one) is worked out once. Always inlined, into the way
// Construct takes for an input line of one piece under keepContinuation;
// PlaceCodeOrBrace is the call for the rest.
__attribute__((always_inline)) inline void TakeCodeOrBrace(std::int32_t& currentIndent,
                                                           QueueList* pInputQueue,
                                                           OutputStruct* pLine,
                                                           const Config& config) {
    InputStruct* pPiece = TakePiece(pInputQueue);
    if (pPiece->splicedBraces < 0) {
        SplicedBraces(currentIndent, *pPiece, config);
    }
    const bool cuddled = IsCuddled(*pPiece, config);
    const bool closes = pPiece->dataType == CBrace || cuddled;
    const std::int32_t indent = IndentOf(currentIndent, *pPiece, closes, config);
    pLine->indentSpace = LineIndent(indent);
    if (closes) {
        currentIndent = indent;
    }
    if (pPiece->dataType == Code) {
        pLine->setCode(pPiece->pData, pPiece->opaque, cuddled ? True : False);
        pLine->verbatim = pPiece->verbatim;
        pLine->openCommentAt = pPiece->openCommentAt;
    } else {
        pLine->setBrace(pPiece->pData);
    }
    if (pLine->pComment != nullptr) {
        pLine->filler = FillerAt(indent, pLine->textLength(), config);
    }
    pLine->continuation.inputColumn = pPiece->inputColumn;
    pLine->continuation.firstOnLine = pPiece->firstOnLine;
    if (pPiece->dataType == OBrace && currentIndent <= INT32_MAX - config.indentSpacing) {
        currentIndent += config.indentSpacing;
    }
    if (pPiece->splicedBraces > 0) {
        SplicedBraces(currentIndent, *pPiece, config);
    }
    delete pPiece;
}

void PlaceCodeOrBrace(std::int32_t& currentIndent, QueueList* pInputQueue, OutputStruct* pLine,
                      const Config& config) {
    TakeCodeOrBrace(currentIndent, pInputQueue, pLine, config);
}

void ReportSequenceError(const InputStruct* pFound) {
    std::FILE* pSink = MessageSink();
    std::fputs("\n#### ERROR ! Error In Line Construction !", pSink);
    std::fputs("\nExpected Some Sort Of Code ! Data Type Found = ", pSink);
    if (pFound == nullptr) {
        std::fputs("NULL", pSink);
    } else {
        std::fprintf(pSink, "%d", static_cast<int>(pFound->dataType));
    }
}

// The comment piece at the front shares its input line with code.
std::int16_t PlaceCommentBesideCode(std::int32_t& currentIndent, QueueList* pInputQueue,
                                    QueueList* pOutputQueue, const Config& config,
                                    std::uint32_t inputLine) {
    OutputStruct* pLine = new (std::nothrow) OutputStruct;
    if (pLine == nullptr) {
        return -1;
    }
    InputStruct* pPiece = TakePiece(pInputQueue);
    char* pComment = pPiece->pData;
    // The gap before the first comment of the line is the gap of them all.
    const std::int16_t gap = pPiece->gap > 1 ? pPiece->gap : 1;
    const Boolean continuesComment = pPiece->continuesComment;
    const std::int16_t commentOffset = pPiece->commentOffset;
    delete pPiece;

    // A line such as «x; /* a */ // b» or «/* a */ // b» yields a second comment
    // piece behind the first. Both go out as one comment, in line order, so
    // that neither is lost and the code after them still gets its comment.
    // The joined text is measured first and made once: a line of many
    // comments is not copied again for each.
    std::int32_t comments = 0;
    std::size_t length = std::strlen(pComment);
    while (comments < pInputQueue->status()) {
        const auto* pNext = static_cast<const InputStruct*>(pInputQueue->peek(comments + 1));
        if (!IsComment(pNext)) {
            break;
        }
        length += 1 + std::strlen(pNext->pData);
        ++comments;
    }
    const bool joined = comments > 0;
    if (joined) {
        char* pJoined = new (std::nothrow) char[length + 1];
        if (pJoined == nullptr) {
            delete[] pComment;
            delete pLine;
            return -1;
        }
        char* pTo = pJoined;
        const std::size_t firstLength = std::strlen(pComment);
        std::memcpy(pTo, pComment, firstLength);
        pTo += firstLength;
        delete[] pComment;
        for (; comments > 0; --comments) {
            InputStruct* pNext = TakePiece(pInputQueue);
            const std::size_t nextLength = std::strlen(pNext->pData);
            *pTo++ = ' ';
            std::memcpy(pTo, pNext->pData, nextLength);
            pTo += nextLength;
            CleanInputStruct(pNext);
        }
        *pTo = '\0';
        pComment = pJoined;
    }
    pLine->setComment(pComment);

    InputStruct* pNext = PeekPiece(pInputQueue);
    if (pNext == nullptr && joined) {
        // The comments were all the line held: a comment on a line of its own.
        PlaceAlone(currentIndent, continuesComment, commentOffset, pLine, config);
        return AppendLine(pOutputQueue, pLine, inputLine);
    }
    if (pNext == nullptr || !IsCodeOrBrace(pNext)) {
        ReportSequenceError(pNext);
        delete pLine;
        return -2;
    }

    // A block comment that goes on past the line holds everything after its
    // "/*", so it goes beside the last piece of the line, and the pieces in
    // front of that get lines of their own («{ x = 1; /* note» comes out as
    // "{", then «x = 1;» with the comment).
    const bool staysOpen = pLine->commentStaysOpen();
    while (staysOpen && pInputQueue->status() > 1 &&
           IsCodeOrBrace(static_cast<const InputStruct*>(pInputQueue->peek(2)))) {
        OutputStruct* pAhead = new (std::nothrow) OutputStruct;
        if (pAhead == nullptr) {
            delete pLine;
            return -1;
        }
        PlaceCodeOrBrace(currentIndent, pInputQueue, pAhead, config);
        if (AppendLine(pOutputQueue, pAhead, inputLine) != 0) {
            delete pLine;
            return -1;
        }
        pNext = PeekPiece(pInputQueue);
    }

    // Compared as unsigned 16-bit numbers, so a negative comment column lies
    // beyond every line. Such a column would still leave no space before the
    // comment, which would then run into the code («x = a /// c» turns the
    // division into a comment); a comment with less than one space before it
    // goes ahead of its code as well. A comment that stays open cannot go
    // ahead of its code: it follows the code after one space instead.
    const std::size_t nextLength = std::strlen(pNext->pData);
    auto reach =
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(WrittenColumn(currentIndent)) +
                                   static_cast<std::uint16_t>(nextLength));
    // With keepCommentGap the comment keeps the gap it had instead, and
    // always fits.
    const bool keepGap = config.keepCommentGap == True;
    const bool fits =
        keepGap || (reach < static_cast<std::uint16_t>(config.commentsWithCode) &&
                    FillerAt(IndentOf(currentIndent, *pNext, config), nextLength, config) >= 1);
    if (!fits && !staysOpen) {
        pLine->filler = config.commentsWithCode;
        if (config.indentComments == True) {
            // Ahead of its code, at the code's indentation.
            pLine->indentSpace = LineIndent(IndentOf(currentIndent, *pNext, config));
            pLine->filler = 0;
        }
        if (AppendLine(pOutputQueue, pLine, inputLine) != 0) {
            return -1;
        }
        pLine = new (std::nothrow) OutputStruct;
        if (pLine == nullptr) {
            return -1;
        }
    }
    PlaceCodeOrBrace(currentIndent, pInputQueue, pLine, config);
    if (!fits && staysOpen) {
        pLine->filler = 1;
    }
    if (keepGap) {
        pLine->filler = gap;
    }
    return AppendLine(pOutputQueue, pLine, inputLine);
}

// The directive among the pieces of the line, or null; with kOnePiece a line
// of one piece is looked at without the loop. Always inlined: with
// balanceConditionals every input line asks.
template <bool kOnePiece>
__attribute__((always_inline)) inline const InputStruct* DirectiveOf(const QueueList* pInputQueue) {
    const std::int32_t count = pInputQueue->status();
    if (kOnePiece && count == 1) {
        // Nearly every line is one piece: no loop to set up for it.
        const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(1));
        return IsDirective(*pPiece) ? pPiece : nullptr;
    }
    for (std::int32_t position = 1; position <= count; ++position) {
        const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(position));
        if (IsDirective(*pPiece)) {
            return pPiece;
        }
    }
    return nullptr;
}

// ConstructLine, with the passes of continuation when kContinuation, and
// with kOnePiece its shorter ways for an input line of one piece.
template <bool kContinuation, bool kOnePiece>
std::int16_t Construct(std::int32_t& currentIndent, QueueList* pInputQueue, QueueList* pOutputQueue,
                       const Config& config, const PassList& passes,
                       ConditionalDepths* pConditionals, std::uint32_t inputLine) {
    if (passes.runs(Pass::BalanceConditionals) && pConditionals != nullptr) {
        if (const InputStruct* pDirective = DirectiveOf<kOnePiece>(pInputQueue)) {
            BalanceConditional(currentIndent, pDirective->pData, *pConditionals);
        }
    }
    if (passes.runs(Pass::CuddleBraces) && CuddleBraces(pInputQueue) != 0) {
        return -1;
    }
    ListState lists;
    if (kContinuation && kOnePiece && passes.runs(Pass::KeepBraceLists) &&
        KeepBraceLists(pInputQueue, pOutputQueue, currentIndent, config, lists) != 0) {
        return -1;
    }
    if (kContinuation && !kOnePiece && passes.runs(Pass::KeepBraceLists) &&
        KeepBraceListsFully(pInputQueue, pOutputQueue, currentIndent, config, lists) != 0) {
        return -1;
    }
    if (kContinuation && kOnePiece && pInputQueue->status() == 1 &&
        IsCodeOrBrace(PeekPiece(pInputQueue))) {
        // The usual input line: one piece of code or a brace, which makes one
        // line, marked as it is queued, as the loop and MarkContinuation below
        // would place and mark it.
        OutputStruct* pLine = new (std::nothrow) OutputStruct;
        if (pLine == nullptr) {
            return -1;
        }
        TakeCodeOrBrace(currentIndent, pInputQueue, pLine, config);
        if (AppendLine(pOutputQueue, pLine, inputLine) != 0) {
            return -1;
        }
        if (passes.runs(Pass::MarkContinuation)) {
            MarkMadeLine(pLine, lists, config.braceOnNewLine == True);
        }
        return 0;
    }
    const std::int32_t firstNew = pOutputQueue->status() + 1;
    while (pInputQueue->status() > 0) {
        InputStruct* pPiece = PeekPiece(pInputQueue);
        std::int16_t result = 0;
        switch (pPiece->dataType) {
            case CComment:
            case CppComment:
                if (pPiece->attrib == True) {
                    result = PlaceCommentBesideCode(currentIndent, pInputQueue, pOutputQueue,
                                                    config, inputLine);
                } else {
                    result = PlaceCommentAlone(currentIndent, pInputQueue, pOutputQueue, config,
                                               inputLine);
                }
                break;
            case Code:
            case OBrace:
            case CBrace: {
                OutputStruct* pLine = new (std::nothrow) OutputStruct;
                if (pLine == nullptr) {
                    return -1;
                }
                PlaceCodeOrBrace(currentIndent, pInputQueue, pLine, config);
                result = AppendLine(pOutputQueue, pLine, inputLine);
                break;
            }
            case BlankLine: {
                OutputStruct* pLine = new (std::nothrow) OutputStruct;
                if (pLine == nullptr) {
                    return -1;
                }
                CleanInputStruct(TakePiece(pInputQueue));
                result = AppendLine(pOutputQueue, pLine, inputLine);
                break;
            }
            default:
                CleanInputStruct(TakePiece(pInputQueue));
                break;
        }
        if (result != 0) {
            return result;
        }
    }
    // Empty lines and most comment lines leave nothing to mark: no call then.
    if (kContinuation && passes.runs(Pass::MarkContinuation) && !lists.nothingToMark) {
        MarkContinuation(pOutputQueue, firstNew, lists, config.braceOnNewLine == True);
    }
    return 0;
}

}  // namespace

std::int16_t ConstructLine(std::int32_t& currentIndent, QueueList* pInputQueue,
                           QueueList* pOutputQueue, const Config& config, const PassList& passes,
                           ConditionalDepths* pConditionals, std::uint32_t inputLine) {
    if (passes.runs(Pass::KeepBraceLists) || passes.runs(Pass::MarkContinuation)) {
        return Construct<true, true>(currentIndent, pInputQueue, pOutputQueue, config, passes,
                                     pConditionals, inputLine);
    }
    return Construct<false, true>(currentIndent, pInputQueue, pOutputQueue, config, passes,
                                  pConditionals, inputLine);
}

std::int16_t ConstructLine(std::int32_t& currentIndent, QueueList* pInputQueue,
                           QueueList* pOutputQueue, const Config& config,
                           ConditionalDepths* pConditionals) {
    return ConstructLine(currentIndent, pInputQueue, pOutputQueue, config, ListPasses(config),
                         pConditionals);
}

std::int16_t ConstructLineFully(std::int32_t& currentIndent, QueueList* pInputQueue,
                                QueueList* pOutputQueue, const Config& config,
                                const PassList& passes, ConditionalDepths* pConditionals,
                                std::uint32_t inputLine) {
    if (passes.runs(Pass::KeepBraceLists) || passes.runs(Pass::MarkContinuation)) {
        return Construct<true, false>(currentIndent, pInputQueue, pOutputQueue, config, passes,
                                      pConditionals, inputLine);
    }
    return Construct<false, false>(currentIndent, pInputQueue, pOutputQueue, config, passes,
                                   pConditionals, inputLine);
}
