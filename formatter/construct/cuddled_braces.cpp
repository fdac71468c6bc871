#include "formatter/construct/cuddled_braces.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "formatter/construct/kept_text.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace {

using layout::IsCodeOrBrace;
using layout::TakePiece;

// Whether a blank goes between two pieces joined back into one text: where
// both stood on the line as read (InputStruct::inputColumn, inputEnd), the
// blanks between them are the author's, one blank when there were any
// («{ 1, 2 }», «{ {1}, {2} }») and none when there were none («{{0},{0}}»);
// else `otherwise`, the rule of the join.
bool BlankAsRead(const InputStruct& before, const InputStruct& after, bool otherwise) {
    if (before.inputEnd >= 0 && after.inputColumn >= 0) {
        return after.inputColumn > before.inputEnd;
    }
    return otherwise;
}

// Code after a closing brace «}» (not «};», which ends its statement) or
// after a block that opened and closed on the line («foo([](int x) { return
// x; }» then «);») stays with it. beforeLength is the length of before's
// text.
bool CuddlesOnto(const InputStruct& before, std::size_t beforeLength, const InputStruct& piece) {
    if (piece.dataType != Code || piece.opaque == True) {
        return false;
    }
    if (before.dataType == CBrace) {
        return std::strcmp(before.pData, "}") == 0;
    }
    return before.dataType == Code && before.opaque != True && beforeLength > 0 &&
           before.pData[beforeLength - 1] == '}';
}

// A piece that ends the search for a closing brace: a comment, a blank line
// or a directive stands between the two braces.
bool StopsBlock(const InputStruct* pPiece) {
    return !IsCodeOrBrace(pPiece) || pPiece->opaque == True;
}

// For each piece of the queue (bit position - 1), whether it is an opening
// brace that closes on the line with no comment or directive before its
// closing brace. Read from the back in one pass: an opening brace takes the
// nearest closing brace after it that no other has taken, and a piece that
// stops a block leaves none for the braces before it. Null when memory ran
// out.
std::uint8_t* ClosingBraces(const QueueList* pInputQueue) {
    const std::int32_t count = pInputQueue->status();
    auto* pBits = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(count) / 8 + 1]();
    if (pBits == nullptr) {
        return nullptr;
    }
    std::int32_t closers = 0;
    for (std::int32_t position = count; position >= 1; --position) {
        const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(position));
        // The opening brace itself is not looked at by its own search, so it
        // takes its closing brace before it stops the search of those before
        // it.
        if (pPiece->dataType == OBrace && closers > 0) {
            --closers;
            const std::int32_t bit = position - 1;
            pBits[bit / 8] = static_cast<std::uint8_t>(pBits[bit / 8] | (1u << (bit % 8)));
        }
        if (StopsBlock(pPiece)) {
            closers = 0;
        } else if (pPiece->dataType == CBrace) {
            ++closers;
        }
    }
    return pBits;
}

bool Closes(const std::uint8_t* pBits, std::int32_t position) {
    const std::int32_t bit = position - 1;
    return (pBits[bit / 8] & (1u << (bit % 8))) != 0;
}

// The position on the queue of the closing brace of the opening brace just
// taken off it, which closes on the line (ClosingBraces).
std::int32_t ClosingPosition(const QueueList* pInputQueue) {
    std::int32_t depth = 1;
    for (std::int32_t position = 1;; ++position) {
        const auto kind = static_cast<const InputStruct*>(pInputQueue->peek(position))->dataType;
        if (kind == OBrace) {
            ++depth;
        } else if (kind == CBrace && --depth == 0) {
            return position;
        }
    }
}

// The text between two pieces of a block joined into one: nothing before
// «,», «;», «)» or «]», in «{}», before a «.» after a closing brace,
// between a name and a braced initializer glued to it as read and between a
// closing brace and code glued to it as read («h{}(s)»); inside braces
// that hold statements one blank after "{" and before "}" («{ return x; }»),
// inside those of a list none («{1, 2}»); one blank elsewhere.
// statementsBefore and statementsAfter tell whether the braces of those
// pieces (when they are braces) hold a statement.
bool BlankBetween(const InputStruct& before, const InputStruct& after, bool statementsBefore,
                  bool statementsAfter) {
    if (std::strchr(",;)]", after.pData[0]) != nullptr) {
        return false;
    }
    // A member of what a brace made («endpoint_type{}.protocol()»), and a
    // braced initializer glued to its name as read («endpoint_type{}»).
    if (before.dataType == CBrace && after.pData[0] == '.') {
        return false;
    }
    // Code glued to a closing brace as read («h{}(s)»), where the columns as
    // read are known (with keepContinuation).
    if (before.dataType == CBrace && before.inputColumn >= 0 &&
        after.inputColumn ==
            before.inputColumn + static_cast<std::int32_t>(std::strlen(before.pData))) {
        return false;
    }
    if (before.dataType == Code && after.dataType == OBrace && after.gluedToName == True) {
        return false;
    }
    if (before.dataType == OBrace && after.dataType == CBrace) {
        return false;
    }
    if (before.dataType == OBrace) {
        return statementsBefore;
    }
    if (after.dataType == CBrace) {
        return statementsAfter;
    }
    return true;
}

// A code piece that ends with the ";" of a statement, or the closing brace
// of a statement «};».
bool EndsWithSemicolon(const InputStruct& piece) {
    const std::size_t length = std::strlen(piece.pData);
    return length > 0 && piece.pData[length - 1] == ';' &&
           (piece.dataType == Code || piece.dataType == CBrace);
}

// Turns pOpening, an opening brace taken off the queue, and the pieces up to
// and including its closing brace at closing into one code piece: «{}»,
// «{ return x; }», «{{1, 2}, {3, 4}}», «{ return {a, b}; }». False when memory
// ran out (pOpening is then unchanged, the pieces still on the queue).
bool JoinBlock(QueueList* pInputQueue, InputStruct* pOpening, std::int32_t closing) {
    // For each brace: whether the braces it belongs to hold a statement,
    // found before anything is taken (position 0 is pOpening).
    bool* pStatements = new (std::nothrow) bool[static_cast<std::size_t>(closing) + 1];
    std::int32_t* pOpen = new (std::nothrow) std::int32_t[static_cast<std::size_t>(closing) + 1];
    std::size_t length = std::strlen(pOpening->pData);
    if (pStatements == nullptr || pOpen == nullptr) {
        delete[] pStatements;
        delete[] pOpen;
        return false;
    }
    std::int32_t open = 0;
    pOpen[open++] = 0;
    pStatements[0] = false;
    for (std::int32_t position = 1; position <= closing; ++position) {
        const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(position));
        length += 1 + std::strlen(pPiece->pData);
        pStatements[position] = false;
        if (pPiece->dataType == CBrace) {
            const std::int32_t opening = pOpen[--open];
            // «};» ends a statement of the braces around it, and a block of
            // statements makes them hold statements as well.
            if (open > 0 && (EndsWithSemicolon(*pPiece) || pStatements[opening])) {
                pStatements[pOpen[open - 1]] = true;
            }
        } else if (pPiece->dataType == OBrace) {
            pOpen[open++] = position;
        } else if (EndsWithSemicolon(*pPiece) && open > 0) {
            pStatements[pOpen[open - 1]] = true;
        }
    }
    // A closing brace takes what its opening brace learnt.
    open = 0;
    pOpen[open++] = 0;
    for (std::int32_t position = 1; position <= closing; ++position) {
        const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(position));
        if (pPiece->dataType == OBrace) {
            pOpen[open++] = position;
        } else if (pPiece->dataType == CBrace) {
            pStatements[position] = pStatements[pOpen[--open]];
        }
    }
    char* pJoined = new (std::nothrow) char[length + 1];
    if (pJoined == nullptr) {
        delete[] pStatements;
        delete[] pOpen;
        return false;
    }
    char* pTo = pJoined;
    pTo += std::strlen(std::strcpy(pTo, pOpening->pData));
    InputStruct* pBefore = nullptr;
    std::int16_t end = pOpening->inputEnd;
    for (std::int32_t position = 1; position <= closing; ++position) {
        InputStruct* pPiece = TakePiece(pInputQueue);
        const InputStruct& before = pBefore != nullptr ? *pBefore : *pOpening;
        if (BlankAsRead(
                before, *pPiece,
                BlankBetween(before, *pPiece, pStatements[position - 1], pStatements[position]))) {
            *pTo++ = ' ';
        }
        pTo += std::strlen(std::strcpy(pTo, pPiece->pData));
        end = pPiece->inputEnd;
        CleanInputStruct(pBefore);
        pBefore = pPiece;
    }
    CleanInputStruct(pBefore);
    pOpening->inputEnd = end;
    delete[] pStatements;
    delete[] pOpen;
    delete[] pOpening->pData;
    pOpening->pData = pJoined;
    pOpening->dataType = Code;
    return true;
}

// True when the pieces of the line hold a brace with a piece after it, or
// more than one piece of code (a block kept whole on the line and the code
// after it): the only lines that CuddleBraces can change. A brace that ends
// the line («void f() {») closes nothing on it and has nothing to take on.
bool HasBraceAndMore(const QueueList* pInputQueue) {
    const std::int32_t count = pInputQueue->status();
    std::int32_t codePieces = 0;
    for (std::int32_t position = 1; count >= 2 && position <= count; ++position) {
        const DataTypes kind =
            static_cast<const InputStruct*>(pInputQueue->peek(position))->dataType;
        if (((kind == OBrace || kind == CBrace) && position < count) ||
            (kind == Code && ++codePieces > 1)) {
            return true;
        }
    }
    return false;
}

// The queue is gone through once; every piece taken off before it (or what it
// joins) is put back, so the queue never grows. Kept out of line, so that the
// test before it is all that most lines cost.
__attribute__((noinline)) std::int16_t CuddlePieces(QueueList* pInputQueue) {
    std::uint8_t* const pCloses = ClosingBraces(pInputQueue);
    if (pCloses == nullptr) {
        return -1;
    }
    const std::int32_t count = pInputQueue->status();
    std::int32_t remaining = count;
    construction::KeptText kept;
    while (remaining > 0) {
        InputStruct* pPiece = TakePiece(pInputQueue);
        const std::int32_t position = count - remaining + 1;  // as the queue stood
        --remaining;
        if (pPiece->dataType == OBrace && Closes(pCloses, position)) {
            const std::int32_t closing = ClosingPosition(pInputQueue);
            if (!JoinBlock(pInputQueue, pPiece, closing)) {
                CleanInputStruct(pPiece);
                delete[] pCloses;
                return -1;
            }
            remaining -= closing;
        }
        InputStruct* const pKept = kept.piece();
        const bool block = pPiece->dataType == Code && pPiece->pData[0] == '{';
        const bool joins =
            pKept != nullptr && (block ? pKept->dataType == Code && pKept->opaque != True &&
                                             std::strchr(";{", kept.last()) == nullptr
                                       : CuddlesOnto(*pKept, kept.length(), *pPiece));
        if (joins) {
            // No blank before a byte that follows a brace directly («});»,
            // «}, b);», «}()»), nor between an opening parenthesis or bracket
            // and the block after it («f({})») or a name and the braced
            // initializer glued to it as read («MyType{}»).
            bool blank = std::strchr(",;)].(", pPiece->pData[0]) == nullptr;
            if (block && blank) {
                const char last = kept.last();
                blank = last != '(' && last != '[' && pPiece->gluedToName != True;
            }
            blank = BlankAsRead(*pKept, *pPiece, blank);
            pKept->inputEnd = pPiece->inputEnd;
            const bool joined = kept.append(pPiece->pData, blank);
            CleanInputStruct(pPiece);
            if (!joined) {
                delete[] pCloses;
                return -1;
            }
            pKept->dataType = Code;
            continue;
        }
        if (pInputQueue->putLast(pPiece) != 0) {
            CleanInputStruct(pPiece);
            delete[] pCloses;
            return -1;
        }
        kept.keep(pPiece);
    }
    delete[] pCloses;
    return 0;
}

}  // namespace

std::int16_t CuddleBraces(QueueList* pInputQueue) {
    return HasBraceAndMore(pInputQueue) ? CuddlePieces(pInputQueue) : 0;
}
