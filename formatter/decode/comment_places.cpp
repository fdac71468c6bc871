#include "formatter/decode/comment_places.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "formatter/decode/decoder_bytes.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"
#include "formatter/model/pass_list.h"

namespace {

using decoding::IsBlank;
using layout::IsCodeOrBrace;
using layout::IsComment;

// The offset of the first byte at or after `from` that is neither blank nor
// inside a comment; the end of the text when there is none.
std::size_t SkipBlanksAndComments(const char* pRead, std::size_t from) {
    for (;;) {
        while (pRead[from] != '\0' && static_cast<unsigned char>(pRead[from]) <= 0x20) {
            ++from;
        }
        if (pRead[from] == '/' && pRead[from + 1] == '*') {
            const char* pClose = std::strstr(pRead + from + 2, "*/");
            if (pClose == nullptr) {
                return std::strlen(pRead);
            }
            from = static_cast<std::size_t>(pClose - pRead) + 2;
        } else if (pRead[from] == '/' && pRead[from + 1] == '/') {
            return std::strlen(pRead);
        } else {
            return from;
        }
    }
}

// Where pText begins at or after `from` in pRead: right after the blanks
// there (a comment kept in the code begins the text itself), or after the
// comments there, or else where its first word occurs next; kNotFound when it
// does not.
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
std::size_t FindPiece(const char* pRead, std::size_t from, const char* pText) {
    if (static_cast<unsigned char>(pText[0]) <= 0x20) {
        return kNotFound;
    }
    while (pRead[from] != '\0' && static_cast<unsigned char>(pRead[from]) <= 0x20) {
        ++from;
    }
    // Nearly always the text stands right there. When the byte there is the
    // text's first and begins no comment, the search below ends there
    // whatever follows, so the rest is not compared.
    if (pRead[from] == pText[0] &&
        !(pRead[from] == '/' && (pRead[from + 1] == '*' || pRead[from + 1] == '/'))) {
        return from;
    }
    // Else its first word is compared in place: a comment kept in the code
    // begins the text itself.
    std::size_t same = 0;
    while (same < 16 && static_cast<unsigned char>(pText[same]) > 0x20 &&
           pRead[from + same] == pText[same]) {
        ++same;
    }
    if (same == 16 || static_cast<unsigned char>(pText[same]) <= 0x20) {
        return from;
    }
    from = SkipBlanksAndComments(pRead, from);
    if (pRead[from] != '\0' && pRead[from] == pText[0]) {
        return from;
    }
    char word[17];
    std::size_t length = 0;
    while (length < sizeof(word) - 1 && static_cast<unsigned char>(pText[length]) > 0x20) {
        word[length] = pText[length];
        ++length;
    }
    word[length] = '\0';
    const char* pFound = std::strstr(pRead + from, word);
    return pFound != nullptr ? static_cast<std::size_t>(pFound - pRead) : kNotFound;
}

std::int16_t Narrow(std::int32_t columns) {
    return static_cast<std::int16_t>(columns > 0x7FFF ? 0x7FFF : columns);
}

// True when pCode, found at codeAt in pRead, stands there byte for byte,
// ends with a name and ends right at braceAt.
bool GluedToName(const char* pRead, std::size_t codeAt, const char* pCode, std::size_t braceAt) {
    if (braceAt <= codeAt) {
        return false;
    }
    const std::size_t length = braceAt - codeAt;
    const char last = pRead[braceAt - 1];
    // strncmp stops at a NUL of pCode, which pRead never holds before braceAt,
    // so pCode is as long as the span when it matched it.
    return (layout::IsWordByte(last) || last == '>') &&
           std::strncmp(pRead + codeAt, pCode, length) == 0 && pCode[length] == '\0';
}

// Puts on each code and brace piece of pInputQueue (the pieces of one input
// line, in line order) the column at which its text begins in pRead, the
// line as read, and marks the first of them as beginning its line. A tab
// counts to the next multiple of tabWidth. The texts are found in line order,
// passing over blanks and comments (and, when startsInComment, the rest of a
// block comment the line begins in); a piece whose text is not found keeps
// -1. pRead is only read. True when the line holds a comment piece.
bool MarkInputColumns(QueueList* pInputQueue, const char* pRead, bool startsInComment,
                      std::int16_t tabWidth) {
    std::size_t cursor = 0;
    // Columns are counted as the cursor moves on, so the line is walked once.
    std::size_t counted = 0;
    std::int32_t column = 0;
    bool first = true;
    // The code piece just before, and where it was found in pRead.
    const InputStruct* pCodeBefore = nullptr;
    std::size_t codeAt = kNotFound;
    bool comments = false;
    // Counts the columns up to pRead[to]. Only a tab counts for more than
    // one column: the bytes between two tabs are counted at once.
    auto countTo = [&](std::size_t to) {
        while (counted < to) {
            const auto* pTab =
                static_cast<const char*>(std::memchr(pRead + counted, '\t', to - counted));
            if (pTab == nullptr) {
                column += static_cast<std::int32_t>(to - counted);
                counted = to;
                break;
            }
            const std::size_t tab = static_cast<std::size_t>(pTab - pRead);
            column += static_cast<std::int32_t>(tab - counted);
            column = (column / tabWidth + 1) * tabWidth;
            counted = tab + 1;
        }
    };
    for (std::int32_t position = 1; position <= pInputQueue->status(); ++position) {
        auto* pPiece = static_cast<InputStruct*>(pInputQueue->peek(position));
        if (!IsCodeOrBrace(pPiece)) {
            comments = comments || IsComment(pPiece);
            pCodeBefore = nullptr;
            continue;
        }
        if (first && startsInComment) {
            // Looked for only on a line with code or braces: most lines that
            // begin inside a block comment are all comment.
            const char* pClose = std::strstr(pRead, "*/");
            cursor = pClose != nullptr ? static_cast<std::size_t>(pClose - pRead) + 2
                                       : std::strlen(pRead);
        }
        pPiece->firstOnLine = first ? True : False;
        first = false;
        std::size_t from = cursor;
        if (counted == cursor) {
            // The blanks FindPiece passes over first are counted on the way;
            // nearly all are spaces.
            for (;; ++counted) {
                const char value = pRead[counted];
                if (value == ' ') {
                    ++column;
                } else if (value == '\0' || static_cast<unsigned char>(value) > 0x20) {
                    break;
                } else {
                    column = value == '\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
                }
            }
            from = counted;
        }
        const std::size_t at = FindPiece(pRead, from, pPiece->pData);
        if (at == kNotFound) {
            pCodeBefore = nullptr;
            continue;
        }
        if (pPiece->dataType == OBrace && pCodeBefore != nullptr &&
            GluedToName(pRead, codeAt, pCodeBefore->pData, at)) {
            pPiece->gluedToName = True;
        }
        pCodeBefore = pPiece->dataType == Code ? pPiece : nullptr;
        codeAt = at;
        countTo(at);
        pPiece->inputColumn = Narrow(column);
        // The text is the piece's bytes as read, less any cut out of it, so
        // the next piece begins no sooner than its length further on: a
        // search from just after its first byte could find the next piece's
        // first word inside it («f(a, b{}, c» finds «, c» at «, b»).
        // A piece's text can run past the end of the line as read (a filtered
        // byte written as an escape, a piece joined to the next), so the
        // cursor stops at the line's end.
        cursor = at + strnlen(pRead + at, std::strlen(pPiece->pData));
        // Where the text ends as read, tabs in it counted; a comment cut out
        // of it leaves the end short, so that a blank between it and the
        // next piece is never lost when the two are joined back.
        countTo(cursor);
        pPiece->inputEnd = Narrow(column);
    }
    return comments;
}

}  // namespace

CommentPlaces::CommentPlaces(const Config& config)
    : isWanted(ListPasses(config).runs(Pass::CommentPlaces)),
      commentsWanted(config.indentComments == True || config.keepCommentGap == True),
      codeWanted(config.keepContinuation == True),
      tabWidth(layout::TabWidthAsRead(config)),
      asRead(tabWidth) {}

CommentPlaces::~CommentPlaces() = default;

std::int32_t CommentPlaces::columnAt(std::size_t index) const {
    const char* pKept = asRead.text();
    std::int32_t column = 0;
    for (std::size_t i = 0; i < index; ++i) {
        column = pKept[i] == '\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
    }
    return column;
}

void CommentPlaces::mark(QueueList* pInputQueue, Boolean beganInComment, Boolean endsInComment) {
    if (!asRead.whole()) {
        markOnePiece(pInputQueue, beganInComment, endsInComment);
        return;
    }
    // A line without comment pieces opens no comment, so none goes on.
    bool comments = commentsWanted;
    if (codeWanted) {
        comments = MarkInputColumns(pInputQueue, asRead.text(), beganInComment == True, tabWidth) &&
                   comments;
    }
    if (comments) {
        markComments(pInputQueue, beganInComment, endsInComment);
    } else if (commentsWanted) {
        openColumn = endsInComment == True ? openerColumn(pInputQueue) : -1;
        besideColumn = -1;
    }
}

// The column as read of the "/*" of the block comment that the line's last
// piece, code kept whole, leaves open (InputStruct::openCommentAt), or -1.
// Such a piece is a directive that began the line: its text begins at the
// line's first byte that is not blank.
std::int32_t CommentPlaces::openerColumn(const QueueList* pInputQueue) const {
    const auto* pPiece = static_cast<const InputStruct*>(pInputQueue->peek(pInputQueue->status()));
    if (pPiece == nullptr || pPiece->dataType != Code || pPiece->openCommentAt < 0) {
        return -1;
    }
    const char* pKept = asRead.text();
    const std::size_t keptLength = asRead.length();
    std::size_t lead = 0;
    while (lead < keptLength && IsBlank(pKept[lead])) {
        ++lead;
    }
    const std::size_t at = lead + static_cast<std::size_t>(pPiece->openCommentAt);
    return at < keptLength ? columnAt(at) : -1;
}

// The line is one piece, which begins at its first byte that is not blank:
// its column is the column of that byte, and a comment begins its line.
void CommentPlaces::markOnePiece(QueueList* pInputQueue, Boolean beganInComment,
                                 Boolean endsInComment) {
    auto* pPiece = static_cast<InputStruct*>(pInputQueue->peek(1));
    const std::int32_t column = asRead.leadColumn();
    if (pPiece != nullptr && IsComment(pPiece) && commentsWanted) {
        const std::int32_t besideBefore = besideColumn;
        besideColumn = -1;
        markLeadingComment(pPiece, column, beganInComment, true, besideBefore);
        openColumn = endsInComment == True && pPiece->column >= 0 ? pPiece->column : -1;
        return;
    }
    if (pPiece != nullptr && codeWanted && IsCodeOrBrace(pPiece)) {
        pPiece->firstOnLine = True;
        pPiece->inputColumn = Narrow(column);
    }
    if (commentsWanted) {
        openColumn = -1;
        besideColumn = -1;
    }
}

// pPiece begins its line (or the line begins inside it), at leadColumn; alone:
// it is the line's only piece. besideBefore: besideColumn after the line
// before.
void CommentPlaces::markLeadingComment(InputStruct* pPiece, std::int32_t leadColumn,
                                       Boolean beganInComment, bool alone,
                                       std::int32_t besideBefore) {
    pPiece->column = Narrow(leadColumn);
    pPiece->gap = 0;
    if (beganInComment == True) {
        pPiece->continuesComment = True;
        if (pPiece->pData[0] == '\0') {
            // An empty line inside the comment places nothing: the
            // next line is placed from the one before it.
            pPiece->column = Narrow(openColumn);
        } else if (openColumn >= 0) {
            pPiece->commentOffset = Narrow(leadColumn - openColumn);
        }
    } else if (alone && besideBefore > 0 && leadColumn == besideBefore) {
        // «x = 1;  // the first line» then «        // and the next»
        pPiece->continuesComment = True;
        pPiece->commentOffset = 0;
        besideColumn = leadColumn;
    }
}

void CommentPlaces::markComments(QueueList* pInputQueue, Boolean beganInComment,
                                 Boolean endsInComment) {
    // Comments beside code are looked for from the end of the line back, each
    // before the one found after it: the pieces of a line come in line order.
    const char* pKept = asRead.text();
    const std::size_t keptLength = asRead.length();
    std::size_t searchEnd = keptLength;
    InputStruct* pLastComment = nullptr;
    const std::int32_t count = pInputQueue->status();
    const std::int32_t besideBefore = besideColumn;
    besideColumn = -1;
    // Up to the first tab every byte is a column: the columns of a line of
    // many comments are not counted again from its start for each of them.
    const void* pTab = std::memchr(pKept, '\t', keptLength);
    const std::size_t firstTab =
        pTab != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pTab) - pKept)
                        : keptLength;
    auto columnOf = [&](std::size_t index) {
        return index <= firstTab ? static_cast<std::int32_t>(index) : columnAt(index);
    };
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
            // Its column is counted over the blanks as they are passed.
            std::size_t lead = 0;
            std::int32_t leadColumn = 0;
            while (lead < keptLength && IsBlank(pKept[lead])) {
                leadColumn =
                    pKept[lead] == '\t' ? (leadColumn / tabWidth + 1) * tabWidth : leadColumn + 1;
                ++lead;
            }
            markLeadingComment(pPiece, leadColumn, beganInComment, count == 1, besideBefore);
            continue;
        }
        const std::size_t textLength = std::strlen(pPiece->pData);
        std::size_t at = searchEnd >= textLength ? searchEnd - textLength + 1 : 0;
        bool found = false;
        while (at > 0) {
            --at;
            if (std::memcmp(pKept + at, pPiece->pData, textLength) == 0) {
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
        const std::int32_t column = columnOf(at);
        pPiece->column = Narrow(column);
        pPiece->gap = Narrow(before > 0 ? column - columnOf(before) : std::int32_t{0});
        // The comment furthest right, found first, beside code. A tab after
        // the line's indentation would be written as one column where it
        // was read as several: such a line is not lined up with.
        if (pPiece == pLastComment && pPiece->attrib == True && endsInComment != True) {
            std::size_t lead = 0;
            while (lead < at && IsBlank(pKept[lead])) {
                ++lead;
            }
            if (std::memchr(pKept + lead, '\t', at - lead) == nullptr) {
                besideColumn = column;
            }
        }
    }
    if (endsInComment != True) {
        openColumn = -1;
    } else if (pLastComment == nullptr) {
        // A directive that left its comment open in its code.
        openColumn = openerColumn(pInputQueue);
    } else {
        openColumn = pLastComment->column >= 0 ? pLastComment->column : -1;
    }
}
