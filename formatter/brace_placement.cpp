#include "formatter/brace_placement.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "formatter/line_items.h"

namespace {

// What OutputStruct::braceScan says about a line between two calls. Every
// call leaves a mark on the last line of the queue, so the next call finds
// the lines queued since by walking back over the unmarked ones, and learns
// from that last mark where to go on.
constexpr std::int32_t kUnseen = 0;
// Looked at, and no held brace stands in front of it: the line is not an
// opening brace (any more), so it never needs looking at again.
constexpr std::int32_t kSettled = -1;
// The first opening brace of the queue, which found no code line. It never
// finds one later: the lines in front of it only leave the queue. Nothing
// behind it is joined until it has been written.
constexpr std::int32_t kHeld = -2;
// A positive mark, on the last line of the queue only: that line stands this
// many positions behind the held brace. No line between the two changes while
// the brace waits, so the distance stays true until the brace is written.

OutputStruct* LineAt(const QueueList* pQueue, std::int32_t position) {
    return static_cast<OutputStruct*>(pQueue->peek(position));
}

bool IsOpeningBrace(const OutputStruct* pLine) {
    return pLine->pBrace != nullptr && pLine->pBrace[0] == '{';
}

// The position of the code line the opening brace at bracePosition joins, or
// 0 when there is none. Comment-only and empty lines are passed over.
std::int32_t FindCodeLine(const QueueList* pQueue, std::int32_t bracePosition) {
    for (std::int32_t position = bracePosition - 1; position >= 1; --position) {
        const OutputStruct* pLine = LineAt(pQueue, position);
        if (pLine->opaque == True) {
            return 0;
        }
        if (pLine->pCode != nullptr) {
            return position;
        }
        if (pLine->pBrace != nullptr) {
            return 0;
        }
    }
    return 0;
}

// Moves the first `count` lines, in order, behind the others, going round the
// ring the shorter way. Every line is taken off before one is put back, so
// the ring never has to grow; should a put fail all the same, the line in
// hand is destroyed and the result is false (the queue is then broken up and
// only fit for destroying).
bool Rotate(QueueList* pQueue, std::int32_t count) {
    const std::int32_t lineCount = pQueue->status();
    if (lineCount == 0) {
        return true;
    }
    count %= lineCount;
    if (count <= lineCount - count) {
        for (std::int32_t i = 0; i < count; ++i) {
            ANYOBJECT* pLine = pQueue->takeNext();
            if (pQueue->putLast(pLine) != 0) {
                delete pLine;
                return false;
            }
        }
    } else {
        for (std::int32_t i = 0; i < lineCount - count; ++i) {
            ANYOBJECT* pLine = pQueue->takeLast();
            if (pQueue->putFirst(pLine) != 0) {
                delete pLine;
                return false;
            }
        }
    }
    return true;
}

// A line of its own for a comment that leaves a code or brace line, starting
// at the comment column.
void MakeCommentLine(OutputStruct* pLine, const Config& config) {
    pLine->indentSpace = 0;
    pLine->filler = config.commentsWithCode;
    pLine->braceScan = kSettled;
}

// Joins the opening brace at bracePosition to the code line at codePosition.
// The code line's record becomes the joined line, so that what the other
// passes noted on it stays; the brace line's record becomes the comment line
// for the brace's comment, or is destroyed. Returns the position of the first
// line behind the lines this join has settled, or 0 when memory ran out (the
// records in hand are then destroyed, and the caller destroys the queue).
std::int32_t JoinBrace(QueueList* pQueue, std::int32_t codePosition, std::int32_t bracePosition,
                       const Config& config) {
    OutputStruct* pCodeLine = LineAt(pQueue, codePosition);
    OutputStruct* pBraceLine = LineAt(pQueue, bracePosition);
    const std::size_t codeLength = std::strlen(pCodeLine->pCode);
    const std::size_t braceLength = std::strlen(pBraceLine->pBrace);
    const std::size_t joinedLength = codeLength + 1 + braceLength;

    // Columns are 16-bit, as everywhere in a line; a sum too long for them
    // wraps. A comment keeps its place only with at least one space before
    // it, so that it never runs into the code.
    bool keepComment = false;
    std::int16_t filler = 0;
    if (pCodeLine->pComment != nullptr) {
        auto commentStart = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint16_t>(pCodeLine->indentSpace) +
                                       static_cast<std::uint16_t>(joinedLength)));
        if (commentStart < config.commentsWithCode) {
            filler = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                static_cast<std::uint16_t>(config.commentsWithCode) - commentStart));
            keepComment = filler >= 1;
        }
    }

    // Everything that can fail to be allocated is made before the queue is
    // touched.
    char* pJoined = new (std::nothrow) char[joinedLength + 1];
    if (pJoined == nullptr) {
        return 0;
    }
    std::memcpy(pJoined, pCodeLine->pCode, codeLength);
    pJoined[codeLength] = ' ';
    std::memcpy(pJoined + codeLength + 1, pBraceLine->pBrace, braceLength + 1);
    OutputStruct* pCodeComment = nullptr;
    if (pCodeLine->pComment != nullptr && !keepComment) {
        pCodeComment = new (std::nothrow) OutputStruct;
        if (pCodeComment == nullptr) {
            delete[] pJoined;
            return 0;
        }
    }

    // The queue only opens at its ends, so the ring is turned until the brace
    // line is the last line; the code line and the lines between then lie
    // just in front of it, and the lines that followed the brace wait at the
    // front until the ring is turned back.
    const std::int32_t betweenCount = bracePosition - codePosition - 1;
    const std::int32_t followingCount = pQueue->status() - bracePosition;
    bool stored = Rotate(pQueue, bracePosition);
    if (stored) {
        pQueue->takeLast();  // the brace line, still known as pBraceLine
        for (std::int32_t i = 0; stored && i < betweenCount; ++i) {
            auto* pBetween = static_cast<OutputStruct*>(pQueue->takeLast());
            pBetween->braceScan = kSettled;
            if (pQueue->putFirst(pBetween) != 0) {
                delete pBetween;
                stored = false;
            }
        }
    } else {
        // The brace line is still on the queue, which the caller destroys.
        pBraceLine = nullptr;
    }
    if (stored) {
        pQueue->takeLast();  // the code line
    } else {
        pCodeLine = nullptr;
    }

    if (pCodeLine != nullptr) {
        delete[] pCodeLine->pCode;
        pCodeLine->pCode = pJoined;
        pJoined = nullptr;
        pCodeLine->filler = keepComment ? filler : 0;
        pCodeLine->braceScan = kSettled;
        if (pCodeComment != nullptr) {
            pCodeComment->pComment = pCodeLine->pComment;
            pCodeLine->pComment = nullptr;
            MakeCommentLine(pCodeComment, config);
        }
    }
    if (pBraceLine != nullptr && stored) {
        delete[] pBraceLine->pBrace;
        pBraceLine->pBrace = nullptr;
        if (pBraceLine->pComment != nullptr) {
            MakeCommentLine(pBraceLine, config);
            pBraceLine->indentApplied = False;
        } else {
            delete pBraceLine;
            pBraceLine = nullptr;
        }
    }

    // Back in order: the comment line for the code's comment, the joined line,
    // the comment line for the brace's comment.
    OutputStruct* pLines[] = {pCodeComment, pCodeLine, pBraceLine};
    for (OutputStruct* pLine : pLines) {
        if (pLine != nullptr && (!stored || pQueue->putLast(pLine) != 0)) {
            stored = false;
            delete pLine;
        }
    }
    delete[] pJoined;
    if (!stored) {
        return 0;
    }

    // The lines that stood between the code and the brace follow; then the
    // lines that followed the brace are turned back to the end.
    if (!Rotate(pQueue, betweenCount) || !Rotate(pQueue, followingCount)) {
        return 0;
    }
    return pQueue->status() - followingCount + 1;
}

}  // namespace

QueueList* ReformatBraces(QueueList* pOutputQueue, Config config) {
    if (pOutputQueue == nullptr) {
        return nullptr;
    }
    const std::int32_t lineCount = pOutputQueue->status();
    if (lineCount < 2) {
        return pOutputQueue;
    }

    // The last line that an earlier call left its mark on.
    std::int32_t lastMarked = lineCount;
    while (lastMarked >= 1 && LineAt(pOutputQueue, lastMarked)->braceScan == kUnseen) {
        --lastMarked;
    }
    std::int32_t position = 1;
    if (lastMarked >= 1) {
        const std::int32_t mark = LineAt(pOutputQueue, lastMarked)->braceScan;
        std::int32_t heldPosition = 0;
        if (mark == kHeld) {
            heldPosition = lastMarked;
        } else if (mark > 0) {
            heldPosition = lastMarked - mark;
            if (heldPosition < 1 || LineAt(pOutputQueue, heldPosition)->braceScan != kHeld) {
                // The held brace has been written: every line left stood
                // behind it and is looked at afresh, from the front.
                heldPosition = 0;
            }
        } else {
            position = lastMarked + 1;
        }
        if (heldPosition > 0) {
            if (lastMarked < lineCount) {
                LineAt(pOutputQueue, lineCount)->braceScan = lineCount - heldPosition;
            }
            return pOutputQueue;
        }
    }

    // Braces are joined one after the other in queue order, as far as the
    // first one that finds no code line.
    while (position <= pOutputQueue->status()) {
        OutputStruct* pLine = LineAt(pOutputQueue, position);
        if (!IsOpeningBrace(pLine)) {
            pLine->braceScan = kSettled;
            ++position;
            continue;
        }
        const std::int32_t codePosition = FindCodeLine(pOutputQueue, position);
        if (codePosition == 0) {
            pLine->braceScan = kHeld;
            const std::int32_t last = pOutputQueue->status();
            if (last > position) {
                LineAt(pOutputQueue, last)->braceScan = last - position;
            }
            return pOutputQueue;
        }
        position = JoinBrace(pOutputQueue, codePosition, position, config);
        if (position == 0) {
            delete pOutputQueue;
            return nullptr;
        }
    }
    return pOutputQueue;
}
