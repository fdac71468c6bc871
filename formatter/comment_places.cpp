/*
 * Works out at which columns the comments of an input line stood, and how wide the blank run
 * before them was, so that later passes can place them again. keep() stores the raw line and
 * mark() then matches the queued pieces against that copy, so keep() has to come first for each
 * line. The column of a comment still open at the line's end is carried over to the next marked
 * line, so lines must be marked in input order.
 */
#include "formatter/comment_places.h"

#include <cstring>
#include <new>

#include "formatter/continuation.h"

namespace {

constexpr std::int16_t kDefaultTabWidth = 8;

// Control characters count as blank too, but a NUL byte does not.
bool IsBlank(char value) {
    const auto byte = static_cast<unsigned char>(value);
    return byte >= 1 && byte <= 0x20;
}

bool IsComment(const InputStruct* pPiece) {
    return pPiece->dataType == CComment || pPiece->dataType == CppComment;
}

// Caps only the top: a negative value, as for a comment line further left than the one before,
// passes through.
std::int16_t Narrow(std::int32_t columns) {
    return static_cast<std::int16_t>(columns > 0x7FFF ? 0x7FFF : columns);
}

}  // namespace

// The tab width stays above zero whatever the settings hold, because columnAt() divides by it.
CommentPlaces::CommentPlaces(const Config& config)
    : isWanted(config.indentComments == True || config.keepCommentGap == True ||
               config.keepContinuation == True),
      commentsWanted(config.indentComments == True || config.keepCommentGap == True),
      codeWanted(config.keepContinuation == True),
      tabWidth(config.useTabs == True && config.indentSpacing > 0 ? config.indentSpacing
                                                                  : kDefaultTabWidth) {}

CommentPlaces::~CommentPlaces() {
    delete[] pKept;
}

// The buffer only grows. The new one is allocated before the old one goes, so on false the
// previous line is still held. pLine must not point into the kept copy, which may be released
// before the bytes are read.
bool CommentPlaces::keep(const char* pLine, std::size_t length) {
    if (length + 1 > capacity) {
        char* pBigger = new (std::nothrow) char[length + 1];
        if (pBigger == nullptr) {
            return false;
        }
        delete[] pKept;
        pKept = pBigger;
        capacity = length + 1;
    }
    std::memcpy(pKept, pLine, length);
    pKept[length] = '\0';
    keptLength = length;
    return true;
}

std::int32_t CommentPlaces::columnAt(std::size_t index) const {
    std::int32_t column = 0;
    for (std::size_t i = 0; i < index; ++i) {
        // A tab goes to the next multiple of the width: with width 8, columns 3 and 7 both lead to
        // 8, and 8 leads to 16.
        column = pKept[i] == '\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
    }
    return column;
}

void CommentPlaces::mark(QueueList* pInputQueue, Boolean beganInComment, Boolean endsInComment) {
    if (codeWanted) {
        MarkInputColumns(pInputQueue, pKept, beganInComment == True, tabWidth);
    }
    if (commentsWanted) {
        markComments(pInputQueue, beganInComment, endsInComment);
    }
}

void CommentPlaces::markComments(QueueList* pInputQueue, Boolean beganInComment,
                                 Boolean endsInComment) {
    // Comments beside code are looked for from the end of the line back, each
    // before the one found after it: the pieces of a line come in line order.
    std::size_t searchEnd = keptLength;
    InputStruct* pLastComment = nullptr;
    const std::int32_t count = pInputQueue->status();
    for (std::int32_t position = count; position >= 1; --position) {
        auto* pPiece = static_cast<InputStruct*>(pInputQueue->peek(position));
        if (!IsComment(pPiece)) {
            continue;
        }
        if (pLastComment == nullptr) {
            pLastComment = pPiece;
        }
        if (position == 1 && pPiece->attrib != True) {
            // The line begins with it, or inside it. Only such a line needs
            // the column of its first byte that is not blank.
            std::size_t lead = 0;
            while (lead < keptLength && IsBlank(pKept[lead])) {
                ++lead;
            }
            const std::int32_t leadColumn = columnAt(lead);
            pPiece->column = Narrow(leadColumn);
            pPiece->gap = 0;
            if (beganInComment == True) {
                pPiece->continuesComment = True;
                if (pPiece->pData[0] == '\0') {
                    // An empty line inside the comment places nothing: the
                    // next line is placed from the one before it.
                    pPiece->column = Narrow(openColumn);
                } else if (openColumn >= 0) {
                    // Measured from the previous line of the comment, not from its opening: text
                    // at columns 4, 7 and 5 gives the offsets 3 and -2.
                    pPiece->commentOffset = Narrow(leadColumn - openColumn);
                }
            }
            continue;
        }
        const std::size_t textLength = std::strlen(pPiece->pData);
        // One more than the last start that fits, as the loop steps down first: with searchEnd 20
        // and 6 bytes of text, 14 is tried first. Text longer than what is left gives 0 and no
        // search.
        std::size_t at = searchEnd >= textLength ? searchEnd - textLength + 1 : 0;
        bool found = false;
        while (at > 0) {
            --at;
            if (std::memcmp(pKept + at, pPiece->pData, textLength) == 0) {
                // Empty text matches anywhere, so it counts as not found and the piece keeps its
                // column and gap.
                found = textLength > 0;
                break;
            }
        }
        if (!found) {
            continue;
        }
        searchEnd = at;
        std::size_t before = at;
        while (before > 0 && IsBlank(pKept[before - 1])) {
            --before;
        }
        const std::int32_t column = columnAt(at);
        pPiece->column = Narrow(column);
        // Counted in columns, not bytes: with width 8, "x;", a tab and a comment give 8 - 2 = 6.
        // With only blanks in front the gap is 0.
        pPiece->gap = Narrow(before > 0 ? column - columnAt(before) : std::int32_t{0});
    }
    // Set only after the loop, which still needs the previous line's value; -1 means no open
    // comment with a known column.
    openColumn = endsInComment == True && pLastComment != nullptr && pLastComment->column >= 0
                     ? pLastComment->column
                     : -1;
}
