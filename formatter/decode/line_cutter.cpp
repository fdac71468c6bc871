#include "formatter/decode/line_cutter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace decoding {

namespace {

// What a cut-out block comment leaves behind in the buffer: a blank, so that
// trimming and the code test pass over it, and no mark can be found in it.
constexpr char kFiller = ' ';

}  // namespace

bool LineCutter::run(Boolean& inBlockComment, LineCarry& carry) {
    LineCarry lineStart;
    LineFacts facts;
    const bool verbatim = ResumeScan(carry, inBlockComment, lineStart);
    // A line of code without a slash, quote or backslash opens no comment
    // or literal and splices nothing: the scan would only find its first
    // byte of code. Such a line needs no marks either.
    if (!verbatim && lineStart.state == LexState::Code) {
        const std::size_t found = firstMark == kNone ? FirstMark(pLine, length) : firstMark;
        if (found == length) {
            plainLine = true;
            mayHoldBraces = false;
        } else if (pLine[found] == '{' || pLine[found] == '}') {
            plainLine =
                found + FirstOf<'/', '"', '\'', '\\'>(pLine + found, length - found) == length;
        }
    }
    LineCarry& lineEnd = lineStart;
    if (plainLine) {
        const std::size_t firstCode = FirstNonBlank(pLine, 0, length);
        if (firstCode < length) {
            facts.firstCode = firstCode;
        }
    } else {
        if (!verbatim) {
            pMarks = length < kMarksOnStack ? marksOnStack
                                            : new (std::nothrow) unsigned char[length + 1];
            if (pMarks == nullptr) {
                return false;
            }
            std::memset(pMarks, 0, length + 1);
        }
        ScanLine(pLine, length, lineEnd, facts, pMarks);
    }

    // What this line leaves open, handed on only once the line is decoded.
    LineCarry next;
    LeftOpen(lineEnd, next);
    const Boolean endsInComment =
        !lineEnd.continuesLine && lineEnd.state == LexState::BlockComment ? True : False;
    const bool leavesOpen =
        next.continuesLine || next.state == LexState::RawString || endsInComment == True;

    if (verbatim) {
        // A line spliced onto code outside a directive: its braces count.
        const bool splicedCode = carry.continuesLine && carry.state == LexState::Code &&
                                 !carry.inDirective && !isDirective(facts);
        const std::size_t lineEndAt = withoutLineEnd();
        if (!queueWhole(0, lineEndAt, 0, true, splicedCode ? codeBraces(0, lineEndAt, facts) : 0)) {
            return false;
        }
        // A '#' first on a continued line may begin a directive, when the
        // lines it continues hold no code; taking it for one keeps at most a
        // line whole that could have been cut.
        next.inDirective = (carry.inDirective || isDirective(facts)) && leavesOpen;
        inBlockComment = endsInComment;
        HandOn(carry, next);
        return true;
    }

    // The blanks at the end of a line that ends inside a raw string literal
    // belong to the literal. Those after a splicing backslash stay as well:
    // compilers differ in whether a backslash with blanks after it splices
    // («// c \  » goes on to the next line for some, not for others), and
    // dropping them would settle it for all.
    const bool opensRawString = !lineEnd.continuesLine && lineEnd.state == LexState::RawString;
    const bool keepsTail = opensRawString || lineEnd.continuesLine;
    end = keepsTail ? withoutLineEnd() : length;
    TrimSpan(pLine, start, end, keepsTail ? 1 : 3);
    pLine[end] = '\0';

    if (inBlockComment == True) {
        // Everything up to the first "*/" belongs to the comment. The flag is
        // looked at on this line only here, so that a comment this line opens
        // takes effect from the next line on and code after a later brace of
        // this line is still decoded as code.
        const char* pCloser = std::strstr(pLine + start, "*/");
        if (pCloser == nullptr) {
            if (!queueLastText(start, end, CComment, False, keepsTail ? 1 : 3)) {
                return false;
            }
            next.inDirective = carry.inDirective;
            HandOn(carry, next);
            return true;
        }
        std::size_t after = static_cast<std::size_t>(pCloser - pLine) + 2;
        // A directive goes on over a comment that spans lines: code after
        // the comment's end is still part of it and must stay on its line.
        if (carry.inDirective && HasCode(pLine, after, end)) {
            if (!queueWhole(start, end, 0, false)) {
                return false;
            }
            inBlockComment = endsInComment;
            next.inDirective = leavesOpen;
            HandOn(carry, next);
            return true;
        }
        if (!queueText(start, after, CComment, False)) {
            return false;
        }
        start = after;
        inBlockComment = False;
        TrimSpan(pLine, start, end, 1);
    }
    if (isDirective(facts) || lineEnd.continuesLine || opensRawString) {
        // Comments count as blanks to the compiler, so a directive may follow one.
        const bool directive = isDirective(facts);
        std::size_t codeEnd = end;
        if (directive && !lineEnd.continuesLine && lineEnd.state == LexState::LineComment) {
            // The '#' stays on the line, so the comment is beside code.
            if (!queueText(facts.lineComment, end, CppComment, True)) {
                return false;
            }
            codeEnd = facts.lineComment;
        }
        // Code that a backslash splices the next line onto, outside a
        // directive: its braces count.
        const bool splicedCode =
            !directive && lineEnd.continuesLine && !opensRawString && !carry.inDirective;
        // A directive that opens a block comment it does not close: where the
        // comment begins, for the comment's later lines.
        const std::size_t openComment =
            directive && endsInComment == True ? facts.blockOpener : kNone;
        if (!queueWhole(start, codeEnd, keepsTail ? 0 : 3, false,
                        splicedCode ? codeBraces(start, codeEnd, facts) : 0, openComment)) {
            return false;
        }
        next.inDirective = directive && leavesOpen;
        inBlockComment = endsInComment;
        HandOn(carry, next);
        return true;
    }
    // A line that reaches the cutting rules leaves nothing open but maybe a
    // block comment.
    openComment = endsInComment == True ? facts.blockOpener : kNone;
    lineComment = facts.lineComment;
    if (!cutPieces(inBlockComment)) {
        return false;
    }
    // A comment the line leaves open sets the flag also when the quote test
    // kept its opener in the code («'a' /* it's»).
    inBlockComment = endsInComment;
    HandOn(carry, next);
    return true;
}

bool LineCutter::cutPieces(Boolean& inBlockComment) {
    if (!plainLine && !quotes.build(pLine, start, end)) {
        return false;
    }

    // Each round is one pass of the cutting rules over what is left after
    // the last brace; a loop, since a line may hold millions of braces.
    for (;;) {
        trim();
        if (!plainLine) {
            if (!decodeBlockComment(inBlockComment)) {
                return false;
            }
            trim();
            if (!decodeLineComment()) {
                return false;
            }
            trim();
        }
        bool oneLineBlock = false;
        std::size_t blockEnd = 0;
        std::size_t brace = mayHoldBraces ? findBrace(oneLineBlock, blockEnd) : kNone;
        if (brace == kNone) {
            if (start == end && pInputQueue->status() <= 0) {
                return queueLastText(start, end, BlankLine, False);
            }
            // Code that keeps the opener of the comment the line leaves open
            // goes out like a directive: nothing may follow it on its line.
            const Boolean opensComment =
                openComment != kNone && openComment >= start && openComment < end ? True : False;
            return start == end || queueLastText(start, end, Code, False, 3, opensComment);
        }
        if (oneLineBlock) {
            if (!queueText(start, blockEnd, Code, False)) {
                return false;
            }
            start = blockEnd;
            continue;
        }
        if (start < brace && !queueText(start, brace, Code, False)) {
            return false;
        }
        if (pLine[brace] == '{') {
            start = brace + 1;
            if (!queueBrace("{", OBrace)) {
                return false;
            }
            if (taken) {
                return true;
            }
            continue;
        }
        std::size_t next = skipCutOut(brace + 1);
        bool withSemicolon = next < end && pLine[next] == ';';
        start = withSemicolon ? next + 1 : brace + 1;
        if (!queueBrace(withSemicolon ? "};" : "}", CBrace)) {
            return false;
        }
        if (taken) {
            return true;
        }
    }
}

// Only the first "/*" of the text is looked at. It opens a comment unless it
// is quoted or the text's first "//" comes before it.
// Only the first "/*" of a pass is looked at by the rule above, so a comment
// that opens later on the line and goes on past it («a /* b */ c /* d», or
// one behind a quoted "//») would stay in the code text while the next lines
// were decoded as code, and comments placed behind it would close it early.
// When the scan of the line found it and the quote test does not call it
// quoted, it is cut off as the opening comment of the line, in the pass over
// the last brace's text: its piece must come after every piece of the
// line's earlier passes, or the code and braces of those would be laid out
// behind it, inside the comment.
bool LineCutter::cutOpenComment(Boolean& inBlockComment) {
    if (openComment == kNone || openComment < start || openComment >= end ||
        isQuoted(openComment, openComment + 1)) {
        return true;
    }
    bool oneLineBlock = false;
    std::size_t blockEnd = 0;
    std::size_t brace = findBrace(oneLineBlock, blockEnd);
    if (brace != kNone && brace < openComment) {
        return true;  // a later pass, behind that brace, cuts it
    }
    std::size_t opener = openComment;
    openComment = kNone;
    return cutOffFrom(opener, inBlockComment);
}

// Cuts off the block comment that opens at opener and runs past the end of
// the line: it becomes a piece, and the text ends before it.
bool LineCutter::cutOffFrom(std::size_t opener, Boolean& inBlockComment) {
    inBlockComment = True;
    openCommentCut = true;
    Boolean attrib = start < opener ? True : False;
    if (!queueText(opener, end, CComment, attrib)) {
        return false;
    }
    end = opener;
    pLine[end] = '\0';
    return true;
}

bool LineCutter::decodeBlockComment(Boolean& inBlockComment) {
    // Once the comment the line leaves open has been cut off, the comments
    // ahead of it stay in the code: the pieces of a later pass go out after
    // that comment, so inside it. So they do while the quote test keeps that
    // comment's opener in the code: a comment beside the code would follow it.
    if (openCommentCut || keepsOpenComment()) {
        return true;
    }
    // With InlineComments::FirstOfPass one comment is looked at; otherwise
    // the comments of the text are taken one after another, by the same rules.
    bool lookedAt = false;
    // Whether code stands between start and the comment looked at: what was
    // read of it for one comment is not read again for the next, since start
    // stays where it is and a cut only makes blanks. [start, noCodeUpTo)
    // holds none; codeBefore once some was found.
    std::size_t noCodeUpTo = start;
    bool codeBefore = false;
    CodeSearch search;  // what the search for code after a comment found
    for (;;) {
        std::size_t opener = findMark(openerCursor, '/', '*');
        if (opener == kNone) {
            return !lookedAt || cutOpenComment(inBlockComment);
        }
        std::size_t slashes = findMark(lineCommentCursor, '/', '/');
        if ((slashes != kNone && slashes < opener) || isQuoted(opener, opener + 1)) {
            return cutOpenComment(inBlockComment);
        }
        // The closer is looked for after the opener, as the compiler does:
        // "/*/" opens a comment and does not close it.
        std::size_t closer = kNone;
        for (std::size_t index = opener + 2; index < end; ++index) {
            if (pLine[index] == '*' && pLine[index + 1] == '/') {
                closer = index;
                break;
            }
        }
        if (closer == kNone) {
            return cutOffFrom(opener, inBlockComment);
        }
        std::size_t after = closer + 2;
        if (cutKeepsOpenComment(opener, after)) {
            // The cut would take with it the quote that keeps the quote test
            // from calling the line's open comment quoted, so that comment
            // would stay in the code behind this one: both stay there.
            return true;
        }
        lookedAt = true;
        if (inlineComments == InlineComments::Kept && hasCodeOutsideCommentsFrom(after, search)) {
            // It stays where it is, in the code; the next one is looked at.
            openerCursor = after;
            continue;
        }
        // The text is trimmed, so with one comment looked at a byte before
        // the opener is code; after others, what was cut out is blanks.
        codeBefore = codeBefore || HasCode(pLine, std::max(noCodeUpTo, start), opener);
        Boolean attrib = codeBefore || HasCode(pLine, after, end) ? True : False;
        InputStruct* pItem = MakePiece(pLine, opener, after, CComment, nullptr, 3, PieceText::Copy);
        if (pItem == nullptr) {
            return false;
        }
        pItem->attrib = attrib;
        cutOut(opener, after);
        noCodeUpTo = after;  // the comment is blanks now
        search.unchangedFrom = after;
        if (!queue(pItem, false)) {
            return false;
        }
        if (inlineComments == InlineComments::FirstOfPass) {
            return cutOpenComment(inBlockComment);
        }
    }
}

// Whether the reading of hasCodeOutsideCommentsFrom takes the byte at index
// with the one after it for a comment's opening mark, and so passes over
// that one.
bool LineCutter::skipsNext(std::size_t index) const {
    if (static_cast<unsigned char>(pLine[index]) <= 0x20 ||
        (pMarks != nullptr && (pMarks[index] & kInComment) != 0)) {
        return false;
    }
    return pLine[index] == '/' && (pLine[index + 1] == '*' || pLine[index + 1] == '/') &&
           (index + 2 >= end || pMarks == nullptr || (pMarks[index + 2] & kInComment) != 0);
}

// Whether the text from `from` on holds code that is no comment: a byte
// above 0x20 outside every comment the scan of the line found, their opening
// marks included.
// The comments of one pass are asked about from left to right, and between
// two questions the text changes only where a comment before the second
// one is cut out. The reading from an earlier place, once it reaches
// `from` (it does unless it passed over `from` as the second byte of an
// opening mark), reads on as the reading from `from` does: when it found no
// code up to the end, there is none from `from` either, and when it found
// code at or after `from`, that code is there. So no byte is read twice but
// around such marks.
bool LineCutter::hasCodeOutsideCommentsFrom(std::size_t from, CodeSearch& search) const {
    if (search.from != kNone && from >= search.from &&
        (search.codeAt == kNone || from <= search.codeAt)) {
        // Back over the bytes before `from` that begin an opening mark: with
        // an even number of them the earlier reading took `from` up. Bytes
        // changed since it are not looked at.
        std::size_t at = from;
        while (at > search.from && at - 1 >= search.unchangedFrom && skipsNext(at - 1)) {
            --at;
        }
        const bool reached =
            (at == search.from || at - 1 >= search.unchangedFrom) && (from - at) % 2 == 0;
        if (reached) {
            return search.codeAt != kNone;
        }
    }
    search.from = from;
    search.unchangedFrom = from;
    search.codeAt = kNone;
    for (std::size_t index = from; index < end; ++index) {
        if (static_cast<unsigned char>(pLine[index]) <= 0x20 ||
            (pMarks != nullptr && (pMarks[index] & kInComment) != 0)) {
            continue;
        }
        const bool opensComment =
            pLine[index] == '/' && (pLine[index + 1] == '*' || pLine[index + 1] == '/') &&
            (index + 2 >= end || pMarks == nullptr || (pMarks[index + 2] & kInComment) != 0);
        if (!opensComment) {
            search.codeAt = index;
            return true;
        }
        ++index;
    }
    return false;
}

// Only the first "//" of the text is looked at, quoted or not. It is left
// in the code, too, when the scan of the line did not find a line comment
// there: it then lies in a block comment that stayed in the code or runs
// into one's closer («'a'/*'*//»).
bool LineCutter::decodeLineComment() {
    std::size_t slashes = findMark(lineCommentCursor, '/', '/');
    if (slashes == kNone || slashes != lineComment || isQuoted(slashes, slashes + 1)) {
        return true;
    }
    Boolean attrib = start < slashes ? True : False;
    if (!queueText(slashes, end, CppComment, attrib)) {
        return false;
    }
    end = slashes;
    pLine[end] = '\0';
    return true;
}

// The brace the text is to be cut at, or kNone. While nothing of the line has
// been queued, a first brace group "{ ... }" with no other opening brace
// inside is instead a block that stays whole: oneLineBlock is then set and
// blockEnd is where the text after it begins. Searching for the first
// unquoted brace of either kind gives the one the earlier of the two
// separate searches would keep, and stops there, so each pass reads only the
// bytes it consumes; only the first pass may read on to the first "}".
std::size_t LineCutter::findBrace(bool& oneLineBlock, std::size_t& blockEnd) const {
    oneLineBlock = false;
    if (pInputQueue->status() > 0) {
        for (std::size_t index = nextBrace(start); index < end; index = nextBrace(index + 1)) {
            if (!isQuoted(index, index)) {
                return index;
            }
        }
        return kNone;
    }
    std::size_t opening = kNone;
    for (std::size_t index = nextBrace(start); index < end; index = nextBrace(index + 1)) {
        if (pLine[index] == '{' && !isQuoted(index, index)) {
            if (opening != kNone) {
                return opening;  // a second opening brace before any closing one
            }
            opening = index;
        } else if (pLine[index] == '}' && !isQuoted(index, index)) {
            if (opening == kNone) {
                return index;
            }
            // Nothing has been cut out of a line while its queue is empty, so
            // the semicolon is simply the next byte.
            oneLineBlock = true;
            blockEnd = pLine[index + 1] == ';' ? index + 2 : index + 1;
            return index;
        }
    }
    return opening;
}

void LineCutter::trim() {
    TrimSpan(pLine, start, end, 3);
    pLine[end] = '\0';
}

// The first occurrence of the two-byte mark first, second in the text still
// to decode. cursor remembers where the last search stopped: no mark begins
// between the start of the text and it, and cutting never makes a new one,
// so no byte is searched twice.
std::size_t LineCutter::findMark(std::size_t& cursor, char first, char second) {
    if (cursor == kNone) {
        return kNone;
    }
    std::size_t index = std::max(cursor, start);
    while (index < end) {
        const void* pFound = std::memchr(pLine + index, first, end - index);
        if (pFound == nullptr) {
            break;
        }
        index = static_cast<std::size_t>(static_cast<const char*>(pFound) - pLine);
        if (pLine[index + 1] == second) {
            cursor = index;
            return index;
        }
        ++index;
    }
    cursor = kNone;
    return kNone;
}

// A mark counts as quoted when the scan of the line found it inside a
// literal, or when the plain quote test on the text still to decode (which
// starts at start) says so: it compares only the nearest quote on either
// side, which is wrong for «"it's {"», but every mark it calls quoted stays
// in the code as it always did. A mark inside a comment that the cutting
// rules left in the code counts as quoted as well: that test may call the
// comment's own mark quoted («"a" // b "{»), or only the first comment mark
// of a pass is looked at («/* a */ /* { */»), and cutting a brace out of the
// comment would put it on a line of its own, outside the comment.
bool LineCutter::isQuoted(std::size_t left, std::size_t right) const {
    if (pMarks != nullptr && ((pMarks[left] | pMarks[right]) & (kInLiteral | kInComment)) != 0) {
        return true;
    }
    return quotes.encloses(pLine, start, end, left, right);
}

// The first '{' or '}' at or after from, or end. The text is trimmed, so a
// NUL stands at end.
std::size_t LineCutter::nextBrace(std::size_t from) const {
    if (from >= end) {
        return end;
    }
    const char* pFound = std::strpbrk(pLine + from, "{}");
    return pFound != nullptr ? static_cast<std::size_t>(pFound - pLine) : end;
}

// The first byte at or after from that was not cut out.
std::size_t LineCutter::skipCutOut(std::size_t from) const {
    while (pMarks != nullptr && from < end && (pMarks[from] & kCutOut) != 0) {
        ++from;
    }
    return from;
}

// Cuts pLine[from, to) out of the text. The compiler reads a comment as a
// blank, so when the code right against the comment on both sides could run
// together («int/**/x», «b+/**/+c», «u8/**/"s"») one blank stays in its
// place: joining the two sides with nothing between would glue their tokens
// into one. Elsewhere («}/* c */;») the sides are joined as they are.
void LineCutter::cutOut(std::size_t from, std::size_t to) {
    // Comments are cut from left to right, so a run of cut-out bytes that
    // ends at from can only be the one cut last; remembering it keeps a line
    // of many adjacent comments linear.
    std::size_t before = from == cutRunEnd ? cutRunStart : from;
    bool keepBlank =
        before > start && to < end &&
        MayGlue(before - 1 > start ? pLine[before - 2] : ' ', pLine[before - 1], pLine[to]);
    for (std::size_t index = from; index < to; ++index) {
        pLine[index] = kFiller;
        pMarks[index] |= kCutOut;
    }
    if (keepBlank) {
        pMarks[from] = static_cast<unsigned char>(pMarks[from] & ~kCutOut);
    }
    cutRunStart = keepBlank ? to : before;
    cutRunEnd = to;
    anyCutOut = true;
    quotes.remove(from, to);
}

// The length of the line without the CR the reader leaves at its end when a
// CR LF ended it. A CR before that one is text, and since the line is
// written with a LF alone, that text CR would then end the line instead:
// such a line keeps both.
std::size_t LineCutter::withoutLineEnd() const {
    bool lineEndCr = length > 0 && pLine[length - 1] == '\r';
    return lineEndCr && !(length > 1 && pLine[length - 2] == '\r') ? length - 1 : length;
}

// The opener of the comment the line leaves open lies in the text still to
// decode, and the quote test keeps it in the code.
bool LineCutter::keepsOpenComment() const {
    return openComment != kNone && openComment >= start && openComment < end &&
           isQuoted(openComment, openComment + 1);
}

// Whether, with pLine[from, to) cut out, the quote test would call the
// opener of the comment the line leaves open (behind to) quoted.
bool LineCutter::cutKeepsOpenComment(std::size_t from, std::size_t to) const {
    if (openComment == kNone || openComment < to || openComment >= end) {
        return false;
    }
    return quotes.encloses(pLine, start, end, openComment, openComment + 1, from, to);
}

bool LineCutter::isDirective(const LineFacts& line) const {
    return line.firstCode != kNone && DirectiveNameAt(pLine, line.firstCode) != kNone;
}

void HandOn(LineCarry& carry, const LineCarry& next) {
    carry.state = next.state;
    carry.continuesLine = next.continuesLine;
    carry.quote = next.quote;
    carry.escaped = next.escaped;
    carry.afterStar = next.afterStar;
    carry.afterSlash = next.afterSlash;
    carry.afterRawPrefix = next.afterRawPrefix;
    std::memcpy(carry.rawPrefixPart, next.rawPrefixPart, sizeof carry.rawPrefixPart);
    if (next.state == LexState::RawString) {
        std::memcpy(carry.rawDelimiter, next.rawDelimiter, sizeof carry.rawDelimiter);
    }
    carry.inDirective = next.inDirective;
}

}  // namespace decoding
