#include "formatter/layout/brace_placement.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "formatter/model/code_shapes.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace {

using layout::LineAt;

// What OutputStruct::braceScan says about a line between two calls. Every
// call leaves a mark on the last line of the queue, so the next call finds
// the lines queued since by walking back over the unmarked ones, and learns
// from that last mark where to go on.
constexpr std::int32_t kUnseen = 0;
// Looked at, and no held brace stands in front of it: a code line, a closing
// brace or an opaque line, which never needs looking at again.
constexpr std::int32_t kSettled = -1;
// The first opening brace of the queue, which found no code line. It never
// finds one later, since the lines in front of it only leave the queue.
// Nothing behind it is joined until it has been written.
constexpr std::int32_t kHeld = -2;
// Marks from kFirstSkip down: settled too, on a comment-only or empty line,
// which the search for a code line passes over. The mark tells how far back
// the search may jump from this line: kFirstSkip one line, each step below it
// one more. Every line jumped over is passed over as well. Lines only ever
// come in between a line and where it jumps to as comment lines, so a jump
// may fall short, onto a line that is passed over too, but never too far.
constexpr std::int32_t kFirstSkip = -3;
// A positive mark, on the last line of the queue only: that line stands this
// many positions behind the held brace. No line between the two changes while
// the brace waits, so the distance stays true until the brace is written.

// A brace that stands in an argument list (keepContinuation marks it as a
// continuation line, OutputStruct::continuation) keeps its line.
bool IsOpeningBrace(const OutputStruct* pLine) {
    return pLine->pBrace != nullptr && pLine->pBrace[0] == '{' &&
           pLine->continuation.continues != True;
}

// Whether the brace line `brace` may be joined onto pLine, or moved across
// it: a frozen line is written as read, so text moves onto it or off it only
// within the input line it came of (the decoder cut «f() {» in two, and the
// join puts it together again as a whole-file run does).
bool JoinsAcross(const OutputStruct& line, const OutputStruct& brace) {
    if (!line.frozen() && !brace.frozen()) {
        return true;
    }
    return line.frozen() && brace.frozen() &&
           line.summary.lastInputLine == brace.summary.firstInputLine;
}

// A comment-only or empty line.
bool IsPassedOver(const OutputStruct* pLine) {
    return layout::HoldsNoCode(*pLine);
}

std::int32_t JumpOf(std::int32_t mark) {
    return mark <= kFirstSkip ? kFirstSkip - mark + 1 : 1;
}

// The mark of a line passed over that follows pPrevious (null at the front).
std::int32_t PassedOverMark(const OutputStruct* pPrevious) {
    std::int32_t jump = 1;
    if (pPrevious != nullptr && pPrevious->braceScan <= kFirstSkip &&
        pPrevious->braceScan > INT32_MIN) {
        jump = JumpOf(pPrevious->braceScan) + 1;
    }
    return kFirstSkip - (jump - 1);
}

// Marks pLine, looked at and not an opening brace, which follows pPrevious
// (null at the front). A frozen line is never jumped over: the search for a
// code line stops at it, since no brace is moved across it.
void MarkLookedAt(OutputStruct* pLine, const OutputStruct* pPrevious) {
    pLine->braceScan =
        IsPassedOver(pLine) && !pLine->frozen() ? PassedOverMark(pPrevious) : kSettled;
}

// True when pText holds "//": each "/" is found by strchr, which most code
// lines, holding none, need only once.
bool HoldsLineCommentOpener(const char* pText) {
    for (const char* pSlash = std::strchr(pText, '/'); pSlash != nullptr;
         pSlash = std::strchr(pSlash + 1, '/')) {
        if (pSlash[1] == '/') {
            return true;
        }
    }
    return false;
}

// Searches back from the last line down to firstPosition for the code line an
// opening brace that follows them joins; its position, or 0 when there is
// none. Comment-only and empty lines are passed over, by the jumps their
// marks allow; the search ends at any other line, and a code line with "//"
// in its text takes no brace. With finishedStatements (Config::cuddleBraces),
// neither does a code line that ends a statement with ";", a block kept
// whole with "}", or that ends with a brace joined to it already: the brace
// opens a block of its own there («Result r;» or «TEST(A, B) {» then «{»),
// which stays on its line. Neither does the head of a function at namespace
// depth (OutputStruct::atNamespaceDepth, marked with -fb). The search ends
// too at a line the brace may not be joined onto or moved across
// (JoinsAcross), which is never jumped over.
std::int32_t FindCodeLine(const QueueList* pQueue, std::int32_t firstPosition,
                          bool finishedStatements, const OutputStruct& brace) {
    std::int32_t position = pQueue->status();
    while (position >= firstPosition) {
        const OutputStruct* pLine = LineAt(pQueue, position);
        if (pLine->opaque == True || !JoinsAcross(*pLine, brace)) {
            return 0;
        }
        if (pLine->pCode != nullptr) {
            // The code text can still hold a line comment, when the decoder
            // took its "//" for part of a literal; a brace put behind it would
            // be commented out.
            if (finishedStatements) {
                const char last = pLine->lastByte();
                if (last == '\0' || last == ';' || last == '{' || last == '}') {
                    return 0;
                }
            }
            // A function's head at namespace depth keeps its brace on a
            // line of its own; only -fb marks a line at that depth.
            if (pLine->atNamespaceDepth == True && shapes::IsFunctionHead(pLine->pCode)) {
                return 0;
            }
            return HoldsLineCommentOpener(pLine->pCode) ? 0 : position;
        }
        if (pLine->pBrace != nullptr) {
            return 0;
        }
        position -= JumpOf(pLine->braceScan);
    }
    return 0;
}

// Puts pLine in at the back, or destroys it when it cannot be stored.
bool PutLast(QueueList* pQueue, ANYOBJECT* pLine) {
    if (pQueue->putLast(pLine) != 0) {
        delete pLine;
        return false;
    }
    return true;
}

// Moves `count` lines from the back to the front, keeping their order.
bool BackToFront(QueueList* pQueue, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        ANYOBJECT* pLine = pQueue->takeLast();
        if (pQueue->putFirst(pLine) != 0) {
            delete pLine;
            return false;
        }
    }
    return true;
}

// Moves `count` lines from the front to the back, keeping their order.
bool FrontToBack(QueueList* pQueue, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (!PutLast(pQueue, pQueue->takeNext())) {
            return false;
        }
    }
    return true;
}

// Moves the first `count` lines behind the others, going round the ring the
// shorter way. Every line is taken off before one is put back, so the ring
// never has to grow; should a put fail all the same, the line in hand is
// destroyed and the result is false (the queue is then only fit for
// destroying).
bool Rotate(QueueList* pQueue, std::int32_t count) {
    const std::int32_t lineCount = pQueue->status();
    if (count <= lineCount - count) {
        return FrontToBack(pQueue, count);
    }
    return BackToFront(pQueue, lineCount - count);
}

// Turns pLine, whose code or brace text has gone, into a line of its own for
// its comment, starting at the comment column; with indentComments at the
// indentation of the joined line pCodeLine, one level further in for a
// comment that goes after it (inside), raised like code where the joined
// line has not had its raise yet.
void MakeCommentLine(OutputStruct* pLine, const OutputStruct& codeLine, bool inside,
                     const Config& config) {
    pLine->indentSpace = 0;
    pLine->filler = config.commentsWithCode;
    pLine->indentApplied = False;
    if (config.indentComments == True) {
        pLine->indentSpace =
            static_cast<std::int16_t>(codeLine.indentSpace + (inside ? config.indentSpacing : 0));
        pLine->filler = 0;
        pLine->indentApplied = codeLine.indentApplied;
    }
    pLine->braceScan = PassedOverMark(nullptr);
}

// Joins pBraceLine, an opening brace taken off the front, to the code line at
// codePosition; the lines behind that one are the lines between the two. The
// code line's record becomes the joined line, so that what the other passes
// noted on it stays; the brace line's record becomes the comment line for the
// brace's comment, or is destroyed. When no comment line comes in, nothing on
// the queue moves. Returns false when memory ran out: the records in hand are
// then destroyed, and the caller destroys the queue.
bool JoinBrace(QueueList* pQueue, std::int32_t codePosition, OutputStruct* pBraceLine,
               const Config& config) {
    OutputStruct* pCodeLine = LineAt(pQueue, codePosition);
    const std::size_t codeLength = pCodeLine->textLength();
    const std::size_t braceLength = pBraceLine->textLength();
    const std::size_t joinedLength = codeLength + 1 + braceLength;

    // Columns are 16-bit, as everywhere in a line; a sum too long for them
    // wraps. A comment keeps its place only with at least one space before
    // it, so that it never runs into the code.
    bool keepComment = false;
    std::int16_t filler = 0;
    if (config.keepCommentGap == True && pCodeLine->pComment == nullptr &&
        pBraceLine->pComment != nullptr && !pBraceLine->commentStaysOpen()) {
        // The brace's comment keeps its gap behind the brace on the joined line.
        pCodeLine->setComment(pBraceLine->takeComment());
        pCodeLine->filler = pBraceLine->filler;
    }
    if (pCodeLine->pComment != nullptr && config.keepCommentGap == True) {
        // The comment moves with its code, one brace further on.
        keepComment = true;
        filler = pCodeLine->filler;
    } else if (pCodeLine->pComment != nullptr) {
        auto commentStart = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint16_t>(pCodeLine->indentSpace) +
                                       static_cast<std::uint16_t>(joinedLength)));
        if (commentStart < config.commentsWithCode) {
            filler = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                static_cast<std::uint16_t>(config.commentsWithCode) - commentStart));
            keepComment = filler >= 1;
        }
        if (!keepComment && pCodeLine->commentStaysOpen()) {
            // A block comment that goes on past the line cannot go in front
            // of the joined code, which would then be inside it.
            keepComment = true;
            filler = 1;
        }
    }

    if (config.indentComments == True) {
        // The lines between come after the joined line, inside its block:
        // their comments go one level in, as they will stand on a next run
        // (should the join fail, the queue is destroyed anyway).
        for (std::int32_t position = codePosition + 1; position <= pQueue->status(); ++position) {
            OutputStruct* pBetween = LineAt(pQueue, position);
            if (layout::IsCommentLine(*pBetween)) {
                pBetween->indentSpace =
                    static_cast<std::int16_t>(pBetween->indentSpace + config.indentSpacing);
            }
        }
    }
    // What can fail to be allocated is made before the queue is touched.
    const bool moveCodeComment = pCodeLine->pComment != nullptr && !keepComment;
    char* pJoined = JoinedText(pCodeLine->pCode, codeLength, pBraceLine->pBrace, braceLength, true);
    OutputStruct* pCodeComment = nullptr;
    if (pJoined != nullptr && moveCodeComment) {
        pCodeComment = new (std::nothrow) OutputStruct;
    }
    const bool commentLines = moveCodeComment || pBraceLine->pComment != nullptr;
    const std::int32_t betweenCount = commentLines ? pQueue->status() - codePosition : 0;
    if (pJoined == nullptr || (moveCodeComment && pCodeComment == nullptr) ||
        !BackToFront(pQueue, betweenCount)) {
        delete[] pJoined;
        delete pCodeComment;
        delete pBraceLine;
        return false;
    }
    if (commentLines) {
        // The lines between wait at the front meanwhile; the code line is last.
        pQueue->takeLast();
    }

    delete[] pCodeLine->pCode;
    pCodeLine->setCode(pJoined, pCodeLine->opaque, pCodeLine->cuddled);
    pCodeLine->widenInputLines(*pBraceLine);
    // The joined line stands where the brace line stood, as the last line of
    // its input line: the brace lists open after it are the brace's.
    pCodeLine->continuation.listDepth = pBraceLine->continuation.listDepth;
    pCodeLine->continuation.listIndent = pBraceLine->continuation.listIndent;
    pCodeLine->continuation.endsInList = pBraceLine->continuation.endsInList;
    pCodeLine->filler = keepComment ? filler : 0;
    pCodeLine->braceScan = kSettled;
    if (pCodeComment != nullptr) {
        pCodeComment->setComment(pCodeLine->takeComment());
        pCodeComment->widenInputLines(*pCodeLine);
        MakeCommentLine(pCodeComment, *pCodeLine, false, config);
    }
    delete[] pBraceLine->pBrace;
    pBraceLine->setBrace(nullptr);
    if (pBraceLine->pComment != nullptr) {
        MakeCommentLine(pBraceLine, *pCodeLine, true, config);
    } else {
        delete pBraceLine;
        pBraceLine = nullptr;
    }

    if (!commentLines) {
        return true;
    }
    // In order: the comment line for the code's comment, the joined line, the
    // comment line for the brace's comment, the lines between. A block comment
    // that goes on past its line holds what follows it up to its "*/", so the
    // brace's comment comes after the lines between, where the brace stood,
    // when the joined line keeps such a comment (the lines between are inside
    // it) or when the brace's comment is one (a "*/" in the lines between
    // would end it).
    OutputStruct* pAfterBetween = nullptr;
    if ((keepComment && pCodeLine->commentStaysOpen()) ||
        (pBraceLine != nullptr && pBraceLine->commentStaysOpen())) {
        pAfterBetween = pBraceLine;
        pBraceLine = nullptr;
    }
    bool stored = true;
    for (OutputStruct* pLine : {pCodeComment, pCodeLine, pBraceLine}) {
        if (pLine == nullptr) {
            continue;
        }
        if (stored) {
            stored = PutLast(pQueue, pLine);
        } else {
            delete pLine;
        }
    }
    stored = stored && FrontToBack(pQueue, betweenCount);
    if (pAfterBetween != nullptr) {
        if (stored) {
            stored = PutLast(pQueue, pAfterBetween);
        } else {
            delete pAfterBetween;
        }
    }
    return stored;
}

}  // namespace

QueueList* ReformatBraces(QueueList* pOutputQueue, const Config& config) {
    if (pOutputQueue == nullptr) {
        return nullptr;
    }
    const std::int32_t lineCount = pOutputQueue->status();
    if (lineCount < 2) {
        return pOutputQueue;
    }
    // Nearly always one line came in since the last call, behind a line
    // looked at that holds no brace up, and it is no opening brace: it is
    // marked, and that is all, as the search below would find too.
    OutputStruct* pLast = LineAt(pOutputQueue, lineCount);
    if (pLast->braceScan == kUnseen && !IsOpeningBrace(pLast)) {
        const OutputStruct* pBefore = LineAt(pOutputQueue, lineCount - 1);
        if (pBefore->braceScan == kSettled || pBefore->braceScan <= kFirstSkip) {
            MarkLookedAt(pLast, pBefore);
            return pOutputQueue;
        }
    }

    // The last line that an earlier call left its mark on tells where to
    // start looking: behind it, or at the front once the brace that held up
    // the lines behind it has been written. While that brace waits, only the
    // mark moves on to the new last line.
    std::int32_t lastMarked = lineCount;
    while (lastMarked >= 1 && LineAt(pOutputQueue, lastMarked)->braceScan == kUnseen) {
        --lastMarked;
    }
    std::int32_t firstToLook = 1;
    if (lastMarked >= 1) {
        const std::int32_t mark = LineAt(pOutputQueue, lastMarked)->braceScan;
        std::int32_t heldPosition = 0;
        if (mark == kHeld) {
            heldPosition = lastMarked;
        } else if (mark > 0) {
            heldPosition = lastMarked - mark;
            if (heldPosition < 1 || LineAt(pOutputQueue, heldPosition)->braceScan != kHeld) {
                heldPosition = 0;
            }
        } else {
            firstToLook = lastMarked + 1;
        }
        if (heldPosition > 0) {
            if (lastMarked < lineCount) {
                LineAt(pOutputQueue, lineCount)->braceScan = lineCount - heldPosition;
            }
            return pOutputQueue;
        }
    }

    // The queue only opens at its ends. So the ring is turned until the lines
    // to look at wait at the front, with the lines in front of them standing
    // behind them in order; each line looked at then goes to the back, and a
    // join works on the last lines.
    std::int32_t waiting = lineCount - firstToLook + 1;
    if (waiting <= 0) {
        return pOutputQueue;
    }
    // Nearly always no opening brace is among them (often the one new line
    // is all there is to look at): they are marked where they stand and the
    // ring is not turned.
    bool braceWaiting = false;
    for (std::int32_t position = firstToLook; position <= lineCount && !braceWaiting; ++position) {
        braceWaiting = IsOpeningBrace(LineAt(pOutputQueue, position));
    }
    if (!braceWaiting) {
        for (std::int32_t position = firstToLook; position <= lineCount; ++position) {
            MarkLookedAt(LineAt(pOutputQueue, position),
                         position > 1 ? LineAt(pOutputQueue, position - 1) : nullptr);
        }
        return pOutputQueue;
    }
    bool stored = Rotate(pOutputQueue, firstToLook - 1);
    while (stored && waiting > 0) {
        auto* pLine = static_cast<OutputStruct*>(pOutputQueue->takeNext());
        --waiting;
        if (!IsOpeningBrace(pLine)) {
            MarkLookedAt(pLine, pOutputQueue->status() > waiting
                                    ? LineAt(pOutputQueue, pOutputQueue->status())
                                    : nullptr);
            stored = PutLast(pOutputQueue, pLine);
            continue;
        }
        const std::int32_t codePosition =
            FindCodeLine(pOutputQueue, waiting + 1, config.cuddleBraces == True, *pLine);
        if (codePosition != 0) {
            stored = JoinBrace(pOutputQueue, codePosition, pLine, config);
            continue;
        }
        // Braces are joined in queue order, as far as the first one that
        // finds no code line.
        pLine->braceScan = kHeld;
        stored = PutLast(pOutputQueue, pLine);
        if (stored && waiting > 0) {
            LineAt(pOutputQueue, waiting)->braceScan = waiting;
            stored = Rotate(pOutputQueue, waiting);
        }
        break;
    }
    if (!stored) {
        delete pOutputQueue;
        return nullptr;
    }
    return pOutputQueue;
}
