#include "formatter/continuation.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>

#include "common/first_of.h"
#include "formatter/indentation.h"
#include "formatter/layout_text.h"
#include "formatter/line_items.h"

namespace {

using layout::BeginsWithWord;
using layout::ClosesBlock;
using layout::ContainsWord;
using layout::IsDigit;
using layout::IsWordByte;
using layout::LastByte;
using layout::LineAt;

}  // namespace

namespace {

// A line that takes part: code or a brace, and not a directive or a line
// that continues one.
bool TakesPart(const OutputStruct& line) {
    return (line.pCode != nullptr || line.pBrace != nullptr) && line.opaque != True;
}

// A comment on a line of its own, not a later line of a block comment.
bool IsCommentLine(const OutputStruct& line) {
    return line.pCode == nullptr && line.pBrace == nullptr && line.pComment != nullptr &&
           line.continuesComment != True;
}

const char* TextOf(const OutputStruct& line) {
    return line.pCode != nullptr ? line.pCode : line.pBrace;
}

// BeginsWithWord for a keyword known when the program is built: compared
// byte by byte, stopping at the first that differs (the text's end among
// them), so the compiler lays the test out in place.
template <std::size_t kSize>
bool BeginsWithKeyword(const char* pText, const char (&keyword)[kSize]) {
    for (std::size_t at = 0; at + 1 < kSize; ++at) {
        if (pText[at] != keyword[at]) {
            return false;
        }
    }
    return !IsWordByte(pText[kSize - 1]);
}

// Laid out in place: a line that begins a statement asks, and the marking
// runs in line construction's own function, not in the run's line loop.
__attribute__((always_inline)) inline bool IsKeywordStatement(const OutputStruct& line) {
    if (line.pCode == nullptr) {
        return false;
    }
    // The first byte tells the one keyword the text can begin with.
    const char* pText = KeywordText(line);
    switch (pText[0]) {
        case 'i':
            return BeginsWithKeyword(pText, "if");
        case 'w':
            return BeginsWithKeyword(pText, "while");
        case 'f':
            return BeginsWithKeyword(pText, "for");
        case 'e':
            return BeginsWithKeyword(pText, "else");
        default:
            return false;
    }
}

// The line ends with a label's ':': «case 1:», «default:», «public:»,
// «private slots:», «done:». Words and blanks before the ':' and nothing
// else, or a case label, whatever its expression.
bool EndsWithLabel(const OutputStruct& line) {
    if (line.pCode == nullptr) {
        return false;
    }
    const char* pText = KeywordText(line);
    if (BeginsWithKeyword(pText, "case") || BeginsWithKeyword(pText, "default")) {
        return true;
    }
    const char* pAt = pText;
    while (IsWordByte(*pAt) || *pAt == ' ' || *pAt == '\t') {
        ++pAt;
    }
    return pAt != pText && pAt[0] == ':' && pAt[1] == '\0';
}

bool EndsWithElse(const char* pText, std::size_t length) {
    return length >= 4 && std::strcmp(pText + length - 4, "else") == 0 &&
           (length == 4 || !IsWordByte(pText[length - 5]));
}

// True when the quote at p (within pText) is a digit separator («1'000»):
// the token it stands in begins with a digit.
bool IsDigitSeparator(const char* pText, const char* p) {
    const char* pStart = p;
    while (pStart > pText && (IsWordByte(pStart[-1]) || pStart[-1] == '.' || pStart[-1] == '\'')) {
        --pStart;
    }
    return pStart < p && IsDigit(*pStart) && IsWordByte(p[1]);
}

// The quote at pText[at] of a text of `length` bytes: where the scan goes on,
// past the literal it opens (a backslash escapes the byte after it), or just
// past it for a digit separator; `length` when the literal is not closed.
std::size_t PastQuote(const char* pText, std::size_t length, std::size_t at) {
    const char value = pText[at];
    if (value == '\'' && IsDigitSeparator(pText, pText + at)) {
        return at + 1;
    }
    for (++at; at < length && pText[at] != value; ++at) {
        if (pText[at] == '\\' && at + 1 < length) {
            ++at;
        }
    }
    return at == length ? length : at + 1;
}

// Opening less closing parentheses, brackets and braces in a line of code
// (the braces in code text belong to blocks kept whole on the line and to
// brace lists, KeepBraceLists) of `length` bytes, or with kBracesOnly its
// braces alone; those inside string and character literals do not count,
// and a quote inside a number («1'000») is a digit separator. This counts
// for every code line a run makes, so only the bytes that matter are
// visited one by one: FirstOf leaps over the rest.
template <bool kBracesOnly>
std::int32_t ScannedBalance(const char* pText, std::size_t length) {
    std::int32_t balance = 0;
    auto next = [&](std::size_t from) {
        return kBracesOnly ? from + FirstOf<'{', '}', '"', '\''>(pText + from, length - from)
                           : from + FirstOf<'(', ')', '[', ']', '{', '}', '"', '\''>(pText + from,
                                                                                     length - from);
    };
    for (std::size_t at = next(0); at < length;) {
        const char value = pText[at];
        if (value == '(' || value == '[' || value == '{') {
            ++balance;
            at = next(at + 1);
        } else if (value == ')' || value == ']' || value == '}') {
            --balance;
            at = next(at + 1);
        } else {
            const std::size_t past = PastQuote(pText, length, at);
            if (past == length) {
                break;
            }
            at = next(past);
        }
    }
    return balance;
}

#if defined(__SSE2__)
// 0xFF at each byte of block that is one of Bytes, else 0.
template <char... Bytes>
__m128i BytesOf(__m128i block) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)))), ...);
    return any;
}

// 0xFF at each opening and at each closing mark of block. "[" and "{", like
// "]" and "}", differ in one bit alone, so one comparison finds both.
template <bool kBracesOnly>
void MarksOf(__m128i block, __m128i& opens, __m128i& closes) {
    if (kBracesOnly) {
        opens = BytesOf<'{'>(block);
        closes = BytesOf<'}'>(block);
        return;
    }
    const __m128i folded = _mm_or_si128(block, _mm_set1_epi8(0x20));
    opens = _mm_or_si128(BytesOf<'('>(block), BytesOf<'{'>(folded));
    closes = _mm_or_si128(BytesOf<')'>(block), BytesOf<'}'>(folded));
}

std::int32_t BitCount(unsigned bits) {
    std::int32_t count = 0;
    for (; bits != 0; bits &= bits - 1) {
        ++count;
    }
    return count;
}

// The sum of the sixteen signed bytes of counts.
std::int32_t LaneSum(__m128i counts) {
    const __m128i biased = _mm_xor_si128(counts, _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i sums = _mm_sad_epu8(biased, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)) - 16 * 128;
}

// The bytes a block holds, and how many blocks a byte lane can add up before
// it may overflow.
constexpr std::size_t kBlock = 16;
constexpr std::int32_t kMostBlocks = 127;

// Sixteen bytes from kFreshBytes + 16 - n: n bytes 0, then 0xFF.
constexpr unsigned char kFreshBytes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

// ScannedBalance's count, sixteen bytes at a time where the machine can: each
// byte lane of `counts` adds up the opening less the closing marks at its
// place in the blocks without quotes (emptied into `balance` before a lane
// can overflow), and a quote is passed as ScannedBalance passes it, the marks
// before it in its block counted one by one. Whole blocks are read first;
// the last block of a text that is not a whole number of blocks long then
// ends with its last byte and leaves out the bytes before `at`, counted
// already.
template <bool kBracesOnly>
std::int32_t Balance(const char* pText, std::size_t length) {
#if defined(__SSE2__)
    if (length >= kBlock) {
        std::int32_t balance = 0;
        __m128i counts = _mm_setzero_si128();
        std::int32_t blocks = 0;
        std::size_t at = 0;
        // The marks before the first quote of a block, counted, and the scan
        // taken on past the literal the quote opens.
        auto passQuote = [&](std::size_t base, unsigned quotes, __m128i opens, __m128i closes) {
            const unsigned beforeQuote = (quotes & (0u - quotes)) - 1;
            balance += BitCount(static_cast<unsigned>(_mm_movemask_epi8(opens)) & beforeQuote) -
                       BitCount(static_cast<unsigned>(_mm_movemask_epi8(closes)) & beforeQuote);
            at = PastQuote(pText, length, base + static_cast<std::size_t>(__builtin_ctz(quotes)));
        };
        for (;;) {
            while (at + kBlock <= length) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + at));
                __m128i opens;
                __m128i closes;
                MarksOf<kBracesOnly>(block, opens, closes);
                const unsigned quotes =
                    static_cast<unsigned>(_mm_movemask_epi8(BytesOf<'"', '\''>(block)));
                if (quotes != 0) {
                    passQuote(at, quotes, opens, closes);
                    continue;
                }
                // An opening mark is -1 in opens: closes less opens is +1 there.
                counts = _mm_add_epi8(counts, _mm_sub_epi8(closes, opens));
                // A text shorter than kMostBlocks blocks, as nearly every
                // line is, cannot fill a lane, the last block included.
                if (length >= kMostBlocks * kBlock && ++blocks == kMostBlocks) {
                    balance += LaneSum(counts);
                    counts = _mm_setzero_si128();
                    blocks = 0;
                }
                at += kBlock;
            }
            if (at >= length) {
                break;
            }
            const std::size_t base = length - kBlock;
            const __m128i fresh = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(kFreshBytes + kBlock - (at - base)));
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + base));
            __m128i opens;
            __m128i closes;
            MarksOf<kBracesOnly>(block, opens, closes);
            opens = _mm_and_si128(opens, fresh);
            closes = _mm_and_si128(closes, fresh);
            const unsigned quotes = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(BytesOf<'"', '\''>(block), fresh)));
            if (quotes == 0) {
                counts = _mm_add_epi8(counts, _mm_sub_epi8(closes, opens));
                break;
            }
            passQuote(base, quotes, opens, closes);
        }
        return balance + LaneSum(counts);
    }
#endif
    return ScannedBalance<kBracesOnly>(pText, length);
}

// Balance for any text; kept apart from the common case below, so that the
// call for nearly every line of code costs no registers to save.
__attribute__((noinline)) std::int32_t AnyBracketBalance(const char* pText, std::size_t length) {
    return Balance<false>(pText, length);
}

#if defined(__SSE2__)
// Balance's count for a text of sixteen bytes or more that cannot fill a byte
// lane, when it holds no quote, as nearly every line of code does not: the
// blocks are summed lane by lane without stopping to look for quotes, which
// are gathered on the way and looked for once at the end. False, with nothing
// counted, when the text holds a quote.
bool QuotelessBracketBalance(const char* pText, std::size_t length, std::int32_t& balance) {
    __m128i counts = _mm_setzero_si128();
    __m128i quotes = _mm_setzero_si128();
    std::size_t at = 0;
    for (; at + kBlock <= length; at += kBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + at));
        __m128i opens;
        __m128i closes;
        MarksOf<false>(block, opens, closes);
        quotes = _mm_or_si128(quotes, BytesOf<'"', '\''>(block));
        // An opening mark is -1 in opens, a closing one -1 in closes.
        counts = _mm_add_epi8(_mm_sub_epi8(counts, opens), closes);
    }
    if (at < length) {
        const std::size_t base = length - kBlock;
        const __m128i fresh =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFreshBytes + kBlock - (at - base)));
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + base));
        __m128i opens;
        __m128i closes;
        MarksOf<false>(block, opens, closes);
        quotes = _mm_or_si128(quotes, BytesOf<'"', '\''>(block));
        counts = _mm_add_epi8(_mm_sub_epi8(counts, _mm_and_si128(opens, fresh)),
                              _mm_and_si128(closes, fresh));
    }
    if (_mm_movemask_epi8(quotes) != 0) {
        return false;
    }
    balance = LaneSum(counts);
    return true;
}
#endif

__attribute__((noinline)) std::int32_t BracketBalance(const char* pText, std::size_t length) {
#if defined(__SSE2__)
    std::int32_t balance = 0;
    if (length >= kBlock && length < kMostBlocks * kBlock &&
        QuotelessBracketBalance(pText, length, balance)) {
        return balance;
    }
#endif
    return AnyBracketBalance(pText, length);
}

// Opening less closing braces alone, counted as BracketBalance counts them.
std::int32_t BraceBalance(const char* pText) {
    return Balance<true>(pText, std::strlen(pText));
}

// The length of a line's text, measured once (ContinuationMark::textLength).
std::size_t TextLength(const OutputStruct& line) {
    const std::int32_t known = line.continuation.textLength;
    return known >= 0 ? static_cast<std::size_t>(known) : std::strlen(TextOf(line));
}

void KeepLength(OutputStruct* pLine, std::size_t length) {
    pLine->continuation.textLength =
        length <= INT32_MAX ? static_cast<std::int32_t>(length) : std::int32_t{-1};
}

// Whether the statement of `before` goes on after it, and the parentheses,
// brackets and list braces then open in `depth`.
inline bool GoesOn(const OutputStruct& before, std::int32_t& depth) {
    const ContinuationMark& mark = before.continuation;
    const char* pText = TextOf(before);
    const std::size_t length = TextLength(before);
    const char last = length > 0 ? pText[length - 1] : '\0';
    // A brace list kept in the code goes on like a parenthesis.
    const bool closedBlock = (last == '{' && mark.endsInList != True) || last == '}';
    depth = closedBlock ? 0 : mark.openDepth;
    const bool ended = closedBlock || last == ';' || (last == ':' && EndsWithLabel(before));
    const bool governed =
        depth == 0 && mark.keywordStatement == True && (last == ')' || EndsWithElse(pText, length));
    return !governed && (depth > 0 || !ended);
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
        mark.statementIndent = pBefore->continuation.statementIndent;
    }
}

// Marks pLine from pBefore, the line before it that takes part, or null, and
// keeps the length of its text. Laid out in place in MarkMadeLine, the way
// nearly every input line is marked.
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
    const std::size_t length = std::strlen(TextOf(*pLine));
    KeepLength(pLine, length);
    bool continues = false;
    std::int32_t depth = 0;
    // A label («public:» after a macro without a semicolon) begins anew.
    if (pBefore != nullptr && !braceLine &&
        !(pLine->pCode != nullptr && length > 0 && pLine->pCode[length - 1] == ':' &&
          EndsWithLabel(*pLine))) {
        // An opening brace on a line of its own goes on a statement only as
        // an argument; otherwise it opens the block of the line before.
        continues = GoesOn(*pBefore, depth) && (depth > 0 || !openingBrace);
    }
    if (continues) {
        const ContinuationMark& before = pBefore->continuation;
        mark.continues = True;
        mark.statementColumn = before.statementColumn;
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
        mark.statementIndent = -1;
        mark.keywordStatement = IsKeywordStatement(*pLine) ? True : False;
    }
    if (pLine->pCode == nullptr) {
        // A brace argument leaves its call open.
        mark.openDepth = continues ? depth : 0;
        return;
    }
    const char* pKeywordText = KeywordText(*pLine);
    const std::int32_t open =
        depth + BracketBalance(pKeywordText,
                               length - static_cast<std::size_t>(pKeywordText - pLine->pCode));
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

namespace {

// pFirst, then pSecond, with a blank between when `blank`; a new text, or
// null when it cannot be allocated.
char* Joined(const char* pFirst, const char* pSecond, bool blank) {
    const std::size_t firstLength = std::strlen(pFirst);
    const std::size_t secondLength = std::strlen(pSecond);
    char* pJoined = new (std::nothrow) char[firstLength + secondLength + 2];
    if (pJoined != nullptr) {
        std::memcpy(pJoined, pFirst, firstLength);
        char* pTo = pJoined + firstLength;
        if (blank) {
            *pTo++ = ' ';
        }
        std::memcpy(pTo, pSecond, secondLength + 1);
    }
    return pJoined;
}

// The code before an opening brace, ending as pText does, makes it a list's
// brace (see KeepBraceLists). A name before the brace is left out: «__try {»
// and «if !consteval {» open blocks. pText is `length` bytes long.
bool OpensList(const char* pText, std::size_t length) {
    if (length == 0) {
        return false;
    }
    const char last = pText[length - 1];
    if (last == '=' || last == '(' || last == '[' || last == ',' || last == '{') {
        return true;
    }
    return length >= 6 && std::memcmp(pText + length - 6, "return", 6) == 0 &&
           (length == 6 || !IsWordByte(pText[length - 7]));
}

bool OpensList(const char* pText) {
    return OpensList(pText, std::strlen(pText));
}

// True when a brace glued to the end of pText opens a block, not an
// initializer: after a word such as «else», «try» or «const» («void f()
// const{»), or in the head of a class, union, enumeration or namespace
// («struct S{», «enum class E : int{»).
bool GluedBraceOpensBlock(const char* pText) {
    const std::size_t length = std::strlen(pText);
    std::size_t start = length;
    while (start > 0 && IsWordByte(pText[start - 1])) {
        --start;
    }
    const std::size_t wordLength = length - start;
    for (const char* pWord : {"else", "try", "do", "const", "override", "final", "noexcept",
                              "mutable", "volatile", "__try", "__finally"}) {
        if (std::strlen(pWord) == wordLength && std::strcmp(pText + start, pWord) == 0) {
            return true;
        }
    }
    for (const char* pWord : {"struct", "class", "union", "enum", "namespace"}) {
        if (ContainsWord(pText, pWord)) {
            return true;
        }
    }
    return false;
}

// The last line of the queue, from position `from` back, that takes part, or
// null.
OutputStruct* LastTakingPartFrom(const QueueList* pQueue, std::int32_t from) {
    for (std::int32_t position = from; position >= 1; --position) {
        OutputStruct* pLine = LineAt(pQueue, position);
        if (TakesPart(*pLine)) {
            return pLine;
        }
    }
    return nullptr;
}

// For an input line whose only lines to mark are comment lines: the line
// they go on from, as LastTakingPartFrom finds it from the back of the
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
    const std::size_t length = std::strlen(pText);
    std::int32_t depth = 0;
    for (std::size_t at = 0; at < length;) {
        const char value = pText[at];
        if (value == '"' || value == '\'') {
            at = PastQuote(pText, length, at);
            continue;
        }
        if (value == ';') {
            return true;
        }
        if (value == '{') {
            ++depth;
        } else if (value == '}' && --depth < 0) {
            return false;
        }
        ++at;
    }
    return false;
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
    InputStruct* pKept = nullptr;  // the last piece put back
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
        const bool code = pPiece->dataType == Code && pPiece->opaque != True;
        const bool keptCode = pKept != nullptr && pKept->dataType == Code && pKept->opaque != True;
        bool join = false;
        bool blank = false;
        std::int32_t listChange = 0;
        if ((pPiece->dataType == CBrace || (code && pPiece->pData[0] == '}')) && keptCode &&
            BraceBalance(pKept->pData) > keptLists) {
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
                pPiece->gluedToName == True && keptCode && !GluedBraceOpensBlock(pKept->pData);
            if (keptCode) {
                list = glued || OpensList(pKept->pData);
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
                blank = join && !glued && std::strchr("([{", LastByte(pKept->pData)) == nullptr;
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
            if (pPiece->dataType == CBrace) {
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
                    (LastByte(pKept->pData) != '{' || statementsNext);
            statementsNext = false;
        } else {
            joinNext = false;
        }
        if (join) {
            char* pText = Joined(pKept->pData, pPiece->pData, blank);
            CleanInputStruct(pPiece);
            if (pText == nullptr) {
                return -1;
            }
            delete[] pKept->pData;
            pKept->pData = pText;
            keptLists += listChange;
            continue;
        }
        if (pInputQueue->putLast(pPiece) != 0) {
            CleanInputStruct(pPiece);
            return -1;
        }
        pKept = pPiece;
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

}  // namespace

std::int16_t KeepBraceLists(QueueList* pInputQueue, const QueueList* pOutputQueue,
                            std::int32_t currentIndent, const Config& config, ListState& state) {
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
    const std::int32_t count = pInputQueue->status();
    if (count == 1) {
        // Nearly every input line is one piece: no loop to set up for it.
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
    const OutputStruct* pBefore = braces || code
                                      ? LastTakingPartFrom(pOutputQueue, pOutputQueue->status())
                                      : BeforeCommentLines(pOutputQueue);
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
    const std::size_t length = TextLength(line);
    return length > 0 && TextOf(line)[length - 1] == '{';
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
    const std::int32_t count = pOutputQueue->status();
    for (std::int32_t position = 2; position <= count; ++position) {
        const OutputStruct* pLine = LineAt(pOutputQueue, position);
        if (TakesPart(*pLine)) {
            return pLine;
        }
    }
    return nullptr;
}

// True when the line, which opens a block (OpensBlock), ends with the
// opening brace of a lambda's body: the last "]" before that brace is
// followed by a parameter list or the brace itself («return [=](Q q) {»,
// «auto f = [] {»).
bool EndsWithLambda(const OutputStruct& line) {
    if (line.pCode == nullptr) {
        return false;
    }
    const char* pBracket = std::strrchr(line.pCode, ']');
    if (pBracket == nullptr) {
        return false;
    }
    const char* pAfter = pBracket + 1;
    while (*pAfter == ' ' || *pAfter == '\t') {
        ++pAfter;
    }
    if (*pAfter == '(') {
        // The parameter list, then only specifiers and a return type up to
        // the brace: no other parenthesis («new bool[n]()) {» is no lambda).
        std::int32_t open = 0;
        do {
            open += *pAfter == '(' ? 1 : *pAfter == ')' ? -1 : 0;
            ++pAfter;
        } while (*pAfter != '\0' && open > 0);
        return open == 0 && std::strpbrk(pAfter, "()") == nullptr;
    }
    return *pAfter == '{';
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
// offset.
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
    if (asRead > move.entries) {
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
            const std::int32_t indent =
                mark.statementIndent + (mark.inputColumn - mark.statementColumn);
            MoveTo(pFront, indent < mark.statementIndent ? mark.statementIndent : indent, config);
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
    if (mark.continues == True && mark.inputColumn >= 0 && mark.statementColumn >= 0 &&
        mark.statementIndent >= 0) {
        const std::int32_t indent =
            mark.statementIndent + (mark.inputColumn - mark.statementColumn);
        MoveTo(pFront, indent < mark.statementIndent ? mark.statementIndent : indent, config);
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
    // A condition record stays on top while its condition is open (indentation.h),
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
    for (std::int32_t position = 2; position <= pOutputQueue->status(); ++position) {
        OutputStruct* pLine = LineAt(pOutputQueue, position);
        if (!TakesPart(*pLine)) {
            if (pLine->continuation.continues == True) {
                pLine->continuation.statementIndent = statementIndent;  // a comment line
            }
            continue;
        }
        if (pLine->continuation.continues != True) {
            break;
        }
        pLine->continuation.statementIndent = statementIndent;
    }
    return true;
}

}  // namespace
