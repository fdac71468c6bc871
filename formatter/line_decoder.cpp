#include "formatter/line_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/first_of.h"

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Marks kept per byte of the line being decoded.
constexpr unsigned char kInLiteral = 1;  // inside a string or character literal
constexpr unsigned char kCutOut = 2;     // part of a block comment already cut out of the line
constexpr unsigned char kInComment = 4;  // inside a comment, behind its opening mark

// The longest delimiter a raw string literal may have.
constexpr std::size_t kMaxDelimiter = 16;

// The first of the bytes that make a line more than plain code, in
// pText[0, length), or length: comment marks, quotes, the splicing backslash
// and braces.
std::size_t FirstMark(const char* pText, std::size_t length) {
    return FirstOf<'/', '"', '\'', '\\', '{', '}'>(pText, length);
}

// What a cut-out block comment leaves behind in the buffer: a blank, so that
// trimming and the code test pass over it, and no mark can be found in it.
constexpr char kFiller = ' ';

bool IsBlank(char value) {
    unsigned char byte = static_cast<unsigned char>(value);
    return byte >= 1 && byte <= 0x20;
}

bool IsQuote(char value) {
    return value == '"' || value == '\'';
}

// A byte of an identifier or a number (bytes from 0x80 up included).
bool IsWordByte(unsigned char value) {
    return (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
           (value >= '0' && value <= '9') || value == '_' || value == '$' || value >= 0x80;
}

// A byte that forms longer punctuators with its neighbours ("++", "->", "::",
// "<<=", "...") or a comment with a slash.
bool IsOperatorByte(unsigned char value) {
    return value != 0 && std::strchr("+-*/%<>=!&|^:.#", value) != nullptr;
}

// True when left and right, written side by side, could be read as one token
// or the start of a comment where a blank stood between them: two words,
// two operators, a literal's prefix or suffix, a number's point or separator,
// the sign of an exponent (beforeLeft is the byte before left).
bool MayGlue(char beforeLeft, char leftByte, char rightByte) {
    auto left = static_cast<unsigned char>(leftByte);
    auto right = static_cast<unsigned char>(rightByte);
    if (IsWordByte(left)) {
        // The sign after a number's exponent mark belongs to the number (1e+5).
        bool exponent = left == 'e' || left == 'E' || left == 'p' || left == 'P';
        return IsWordByte(right) || IsQuote(rightByte) || right == '.' ||
               (exponent && (right == '+' || right == '-'));
    }
    if (IsQuote(leftByte)) {
        return IsWordByte(right);
    }
    if (left == '.' && IsWordByte(right)) {
        return true;  // a number runs on over letters after its point (1.e5)
    }
    if ((left == '+' || left == '-') &&
        (beforeLeft == 'e' || beforeLeft == 'E' || beforeLeft == 'p' || beforeLeft == 'P') &&
        (IsWordByte(right) || right == '.')) {
        return true;  // and over digits after the sign of its exponent (1e+5)
    }
    return IsOperatorByte(left) && IsOperatorByte(right);
}

bool IsDigit(char value) {
    return value >= '0' && value <= '9';
}

// What the scan of code needs to know about a byte.
enum ByteClass : std::uint8_t {
    kPlainByte,   // nothing that starts a comment, literal, number or identifier
    kBlankByte,   // 0x01..0x20
    kSlashByte,   // may start a comment
    kQuoteByte,   // may start a literal
    kDotByte,     // may start a number
    kDigitByte,   // starts a number, and goes on an identifier
    kLetterByte,  // starts and goes on an identifier
};

struct ByteClasses {
    std::uint8_t of[256];
    constexpr ByteClasses() : of() {
        for (int byte = 0; byte < 256; ++byte) {
            std::uint8_t kind = kPlainByte;
            if (byte >= 1 && byte <= 0x20) {
                kind = kBlankByte;
            } else if (byte == '/') {
                kind = kSlashByte;
            } else if (byte == '"' || byte == '\'') {
                kind = kQuoteByte;
            } else if (byte == '.') {
                kind = kDotByte;
            } else if (byte >= '0' && byte <= '9') {
                kind = kDigitByte;
            } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       byte == '_' || byte == '$' || byte >= 0x80) {
                kind = kLetterByte;
            }
            of[byte] = kind;
        }
    }
};
constexpr ByteClasses kByteClasses;

std::uint8_t ClassOf(char value) {
    return kByteClasses.of[static_cast<unsigned char>(value)];
}

// Bytes of identifiers and of the tails of numbers; bytes from 0x80 up are
// taken as letters, as in identifiers written in UTF-8.
bool IsIdentifierByte(char value) {
    return ClassOf(value) >= kDigitByte;
}

// A byte a raw string delimiter may hold: printable, and not a blank, a
// parenthesis or a backslash.
bool IsDelimiterByte(char value) {
    unsigned char byte = static_cast<unsigned char>(value);
    return byte > 0x20 && byte < 0x7F && byte != '(' && byte != ')' && byte != '\\';
}

bool IsRawPrefix(const char* pText, std::size_t length) {
    return (length == 1 && pText[0] == 'R') ||
           (length == 2 && pText[1] == 'R' &&
            (pText[0] == 'L' || pText[0] == 'u' || pText[0] == 'U')) ||
           (length == 3 && std::strncmp(pText, "u8R", 3) == 0);
}

// True for the names that begin a raw string prefix without being one:
// «u», «u8», «L», «U».
bool IsRawPrefixPart(const char* pText, std::size_t length) {
    return (length == 1 && (pText[0] == 'u' || pText[0] == 'L' || pText[0] == 'U')) ||
           (length == 2 && pText[0] == 'u' && pText[1] == '8');
}

// Past the suffix that a name right after a literal makes («""R» is a string
// with the suffix R, not a raw string's prefix), from at.
std::size_t SuffixEnd(const char* pText, std::size_t at) {
    if (IsDigit(pText[at])) {
        return at;  // a suffix begins with a letter; a digit begins a number
    }
    while (IsIdentifierByte(pText[at])) {
        ++at;
    }
    return at;
}

// Where the name of a directive may begin when the code at firstCode opens
// one with "#" or its digraph "%:"; kNone when it opens none.
std::size_t DirectiveNameAt(const char* pText, std::size_t firstCode) {
    if (pText[firstCode] == '#') {
        return firstCode + 1;
    }
    return pText[firstCode] == '%' && pText[firstCode + 1] == ':' ? firstCode + 2 : kNone;
}

bool IsWord(const char* pText, std::size_t from, std::size_t to, const char* pWord) {
    return std::strlen(pWord) == to - from && std::strncmp(pText + from, pWord, to - from) == 0;
}

// When the name pText[from, to) of a directive line (its code begins at
// firstCode) is followed by a header name «<...>», as in «#include <a//b>» or
// «__has_include(<x>)», the end of that header name, else kNone. Where it
// does not close on a line that a backslash at splice continues, it ends at
// splice and continues is set. The bytes of a header name are text: "//" or
// a quote in it opens nothing.
std::size_t HeaderNameEnd(const char* pText, std::size_t length, std::size_t splice,
                          std::size_t firstCode, std::size_t from, std::size_t to,
                          bool& continues) {
    std::size_t name = firstCode == kNone ? kNone : DirectiveNameAt(pText, firstCode);
    if (name == kNone) {
        return kNone;
    }
    std::size_t at = to;
    if (IsWord(pText, from, to, "__has_include") || IsWord(pText, from, to, "__has_include_next")) {
        while (at < length && IsBlank(pText[at])) {
            ++at;
        }
        if (pText[at] != '(') {
            return kNone;
        }
        ++at;
    } else if (IsWord(pText, from, to, "include") || IsWord(pText, from, to, "include_next") ||
               IsWord(pText, from, to, "import")) {
        while (name < from && IsBlank(pText[name])) {
            ++name;
        }
        if (name != from) {
            return kNone;  // not the directive's name
        }
    } else {
        return kNone;
    }
    while (at < length && IsBlank(pText[at])) {
        ++at;
    }
    if (pText[at] != '<') {
        return kNone;
    }
    const void* pClose = std::memchr(pText + at, '>', length - at);
    if (pClose == nullptr && splice != kNone && splice > at) {
        continues = true;  // the header name goes on on the next line
        return splice;
    }
    return pClose == nullptr
               ? kNone
               : static_cast<std::size_t>(static_cast<const char*>(pClose) - pText) + 1;
}

// Where the lexical scan of a line stands.
enum class LexState : std::uint8_t {
    Code,
    BlockComment,
    LineComment,
    Literal,     // a string or character literal
    RawString,   // a raw string literal
    HeaderName,  // a header name «<...>» that a splice continues
};

struct LexResult {
    LexState state = LexState::Code;
    char quote = 0;               // Literal: its quote character
    bool escaped = false;         // Literal: its next byte is escaped
    bool afterStar = false;       // BlockComment: a '*' ends the text before, so '/' closes it
    bool afterSlash = false;      // Code: a '/' ends the text before, so '*' or '/' opens a comment
    bool afterRawPrefix = false;  // Code: a raw string prefix ends the text before
    // Code: the text before ends in the beginning of a raw string prefix
    // (IsRawPrefixPart), with a splice after it; NUL-terminated.
    char rawPrefixPart[3] = {};
    char delimiter[kMaxDelimiter + 1] = {};  // RawString: its delimiter
    std::size_t lineComment = kNone;         // where the first line comment begins
    std::size_t blockOpener = kNone;  // where the last block comment opened on the line begins
    // The first byte of code: not blank, and not in a comment or a literal
    // the line began in.
    std::size_t firstCode = kNone;
    // The line ends with a backslash that splices the next line on, in state.
    bool spliced = false;
};

// Reads pText[0, length) (NUL at length) as the compiler's first phases read
// it, from the state in start, and marks every byte of each literal, its
// quotes included, with kInLiteral in pMarks unless that is null, and every
// byte of a comment behind its "/*" or "//" with kInComment. It knows
// block and line comments, string and character literals with their escapes,
// raw string literals and the digit separators of numbers (1'000, 0x1'F), so
// that a quote inside a comment, a literal or a number opens nothing. A
// backslash that ends the line (trailing blanks aside) splices the next line
// on unless it lies in a block comment or a raw string literal; the scan
// stops there. So it does at one right after a '*' in a block comment,
// which a '/' on the next line would close. A literal that does not close on
// its line and is not spliced on is ill-formed and marks nothing: its quote
// is passed over. Every later
// literal of that quote on the line would run to the end as well (its scan
// would meet the same bytes in step with the first), so those quotes are
// passed over at once, which keeps the scan linear. result holds the state at
// the start of the line and receives the state at its end (it is worked on in
// place: a copy of a record just built a byte at a time costs a stall).
void ScanLine(const char* pText, std::size_t length, LexResult& result, unsigned char* pMarks) {
    const LexState startState = result.state;
    result.lineComment = kNone;
    result.blockOpener = kNone;
    result.firstCode = kNone;
    result.spliced = false;
    std::size_t delimiterLength = 0;
    while (delimiterLength < kMaxDelimiter && result.delimiter[delimiterLength] != '\0') {
        ++delimiterLength;
    }
    std::size_t splice = length;
    while (splice > 0 && IsBlank(pText[splice - 1])) {
        --splice;
    }
    splice = splice > 0 && pText[splice - 1] == '\\' ? splice - 1 : kNone;
    // A literal continued from the line before begins ahead of this line.
    std::size_t literalStart = 0;
    bool literalFromBefore = startState == LexState::Literal;
    bool unterminated[2] = {false, false};  // double, single quote
    std::size_t identifierStart = kNone;
    std::size_t identifierEnd = kNone;
    std::size_t slashAt = kNone;
    // A name that the line before began, spliced on to this line: the name
    // goes on over the identifier bytes this line begins with (digits too),
    // and whether it is a raw string prefix depends on all of it.
    char carriedName[8] = {};
    std::size_t carriedEnd = kNone;  // where it ends on this line
    bool carriedIsPrefix = false;
    if (startState == LexState::Code && result.rawPrefixPart[0] != '\0') {
        std::size_t partLength = std::strlen(result.rawPrefixPart);
        std::size_t run = 0;
        while (run < length && run != splice && IsIdentifierByte(pText[run])) {
            ++run;
        }
        if (run > 0) {
            carriedEnd = run;
            if (partLength + run < sizeof carriedName) {
                std::memcpy(carriedName, result.rawPrefixPart, partLength);
                std::memcpy(carriedName + partLength, pText, run);
                carriedIsPrefix = IsRawPrefix(carriedName, partLength + run);
            }
        }
    }
    auto mark = [pMarks](std::size_t from, std::size_t to, unsigned char what = kInLiteral) {
        for (std::size_t index = from; pMarks != nullptr && index < to; ++index) {
            pMarks[index] |= what;
        }
    };
    std::size_t index = 0;
    while (index < length) {
        switch (result.state) {
            case LexState::BlockComment: {
                if (result.afterStar) {
                    // The line before ended with "*\": a '/' first on this
                    // line closes the comment, a splice alone passes it on.
                    if (index == splice) {
                        result.spliced = true;
                        return;
                    }
                    result.afterStar = false;
                    if (pText[index] == '/') {
                        ++index;
                        result.state = LexState::Code;
                        break;
                    }
                }
                const char* pCloser = std::strstr(pText + index, "*/");
                if (pCloser == nullptr) {
                    mark(index, length, kInComment);
                    // A splice after a '*' of the comment (not the one of its
                    // opener) may close it with the next line's first byte.
                    if (splice != kNone && splice > index && pText[splice - 1] == '*') {
                        result.afterStar = true;
                        result.spliced = true;
                        return;
                    }
                    index = length;
                } else {
                    std::size_t after = static_cast<std::size_t>(pCloser - pText) + 2;
                    mark(index, after, kInComment);
                    index = after;
                    result.state = LexState::Code;
                }
                break;
            }
            case LexState::HeaderName: {
                // A header name the line before left open runs on to its '>'.
                const void* pClose = std::memchr(pText + index, '>', length - index);
                if (pClose != nullptr) {
                    std::size_t after =
                        static_cast<std::size_t>(static_cast<const char*>(pClose) - pText) + 1;
                    mark(index, after);
                    index = after;
                } else if (splice != kNone) {
                    mark(index, splice);
                    result.spliced = true;
                    return;
                }
                // Without a '>' on its logical line it was no header name.
                result.state = LexState::Code;
                break;
            }
            case LexState::LineComment:
                mark(index, length, kInComment);
                index = length;
                break;
            case LexState::Literal: {
                std::size_t at = index;
                if (result.escaped) {
                    // An escape the line before began takes this line's
                    // first byte, unless that is a splice again.
                    if (at == splice) {
                        result.spliced = true;
                        return;
                    }
                    result.escaped = false;
                    ++at;
                }
                while (at < length && pText[at] != result.quote) {
                    if (pText[at] == '\\') {
                        // The escape's second byte may be the splicing
                        // backslash: the escape then takes the first byte
                        // of the next line.
                        if (at == splice || at + 1 == splice) {
                            result.escaped = at + 1 == splice;
                            result.spliced = true;
                            return;
                        }
                        ++at;
                    }
                    ++at;
                }
                if (at < length) {
                    mark(literalStart, at + 1);
                    index = SuffixEnd(pText, at + 1);
                    literalFromBefore = false;
                } else if (literalFromBefore) {
                    index = length;  // the literal the line before left open ends here, unclosed
                } else {
                    unterminated[result.quote == '"' ? 0 : 1] = true;
                    index = literalStart + 1;
                }
                result.state = LexState::Code;
                break;
            }
            case LexState::RawString: {
                std::size_t at = index;
                while (at < length &&
                       !(pText[at] == ')' &&
                         std::strncmp(pText + at + 1, result.delimiter, delimiterLength) == 0 &&
                         pText[at + 1 + delimiterLength] == '"')) {
                    ++at;
                }
                if (at < length) {
                    index = at + delimiterLength + 2;
                    mark(literalStart, index);
                    index = SuffixEnd(pText, index);
                    result.state = LexState::Code;
                } else {
                    mark(literalStart, length);
                    index = length;
                }
                break;
            }
            case LexState::Code: {
                if (result.afterSlash) {
                    // The line before ended with "/\": a '*' or '/' first on
                    // this line makes a comment opener with that slash.
                    if (index == splice) {
                        result.spliced = true;
                        return;
                    }
                    result.afterSlash = false;
                    if (pText[index] == '*' || pText[index] == '/') {
                        result.state =
                            pText[index] == '*' ? LexState::BlockComment : LexState::LineComment;
                        (pText[index] == '*' ? result.blockOpener : result.lineComment) = index;
                        ++index;
                        break;
                    }
                }
                // Blanks and plain bytes change nothing but the first byte of
                // code, so they are passed over here, without the dispatch
                // below; the splice, when there is one, stops the run.
                const std::size_t runEnd = splice < length ? splice : length;
                while (index < runEnd) {
                    const std::uint8_t kind = ClassOf(pText[index]);
                    if (kind == kBlankByte) {
                        ++index;
                    } else if (kind == kPlainByte) {
                        if (result.firstCode == kNone) {
                            result.firstCode = index;
                        }
                        ++index;
                    } else {
                        break;
                    }
                }
                if (index == splice) {
                    result.afterSlash = slashAt != kNone && slashAt + 1 == splice;
                    // A line that is only the splice hands on the prefix,
                    // or the beginning of one, that the line before ended
                    // with; a name that runs up to the splice is looked at
                    // whole, with what the line before began of it.
                    if (splice == 0) {
                        // as they came
                    } else if (carriedEnd == splice) {
                        const std::size_t nameLength = std::strlen(carriedName);
                        result.afterRawPrefix = carriedIsPrefix;
                        result.rawPrefixPart[0] = '\0';
                        if (nameLength > 0 && IsRawPrefixPart(carriedName, nameLength)) {
                            std::memcpy(result.rawPrefixPart, carriedName, nameLength + 1);
                        }
                    } else {
                        result.afterRawPrefix = false;
                        result.rawPrefixPart[0] = '\0';
                        if (identifierEnd == splice) {
                            const char* pName = pText + identifierStart;
                            const std::size_t nameLength = identifierEnd - identifierStart;
                            result.afterRawPrefix = IsRawPrefix(pName, nameLength);
                            if (IsRawPrefixPart(pName, nameLength)) {
                                std::memcpy(result.rawPrefixPart, pName, nameLength);
                                result.rawPrefixPart[nameLength] = '\0';
                            }
                        }
                    }
                    result.spliced = true;
                    return;
                }
                if (index >= length) {
                    break;
                }
                char value = pText[index];
                if (value == '/' && pText[index + 1] == '*') {
                    result.state = LexState::BlockComment;
                    result.blockOpener = index;
                    index += 2;
                } else if (value == '/' && pText[index + 1] == '/') {
                    result.lineComment = index;
                    result.state = LexState::LineComment;
                    index += 2;
                } else if (result.firstCode == kNone && !IsBlank(value)) {
                    result.firstCode = index;
                    continue;  // and read the byte again as code
                } else if (IsQuote(value)) {
                    bool prefixed;
                    if (carriedEnd != kNone && index == carriedEnd) {
                        prefixed = carriedIsPrefix;
                    } else if (identifierEnd == index) {
                        prefixed = IsRawPrefix(pText + identifierStart, index - identifierStart);
                    } else {
                        prefixed = index == 0 && result.afterRawPrefix;
                    }
                    if (value == '"' && prefixed) {
                        std::size_t size = 0;
                        while (size < kMaxDelimiter && IsDelimiterByte(pText[index + 1 + size])) {
                            ++size;
                        }
                        if (pText[index + 1 + size] == '(') {
                            std::memcpy(result.delimiter, pText + index + 1, size);
                            result.delimiter[size] = '\0';
                            delimiterLength = size;
                            literalStart = index;
                            result.state = LexState::RawString;
                            index += size + 2;
                            break;
                        }
                    }
                    if (!unterminated[value == '"' ? 0 : 1]) {
                        literalStart = index;
                        result.quote = value;
                        result.state = LexState::Literal;
                    }
                    ++index;
                } else if (IsDigit(value) || (value == '.' && IsDigit(pText[index + 1]))) {
                    // A number runs on over letters, digits, dots, the sign
                    // of an exponent and the quote of a digit separator.
                    for (++index;;) {
                        char next = pText[index];
                        char after = next == '\0' ? '\0' : pText[index + 1];
                        if ((next == 'e' || next == 'E' || next == 'p' || next == 'P') &&
                            (after == '+' || after == '-')) {
                            index += 2;
                        } else if (next == '\'' && IsIdentifierByte(after)) {
                            index += 2;
                        } else if (IsIdentifierByte(next) || next == '.') {
                            ++index;
                        } else {
                            break;
                        }
                    }
                } else if (IsIdentifierByte(value)) {
                    identifierStart = index;
                    while (IsIdentifierByte(pText[index])) {
                        ++index;
                    }
                    identifierEnd = index;
                    bool continues = false;
                    std::size_t header = HeaderNameEnd(pText, length, splice, result.firstCode,
                                                       identifierStart, index, continues);
                    if (header != kNone) {
                        mark(index, header);
                        index = header;
                    }
                    if (continues) {
                        result.state = LexState::HeaderName;
                        result.spliced = true;
                        return;
                    }
                } else {
                    if (value == '/') {
                        slashAt = index;  // a slash that opens no comment
                    }
                    ++index;
                }
                break;
            }
        }
    }
    // A line comment runs on over the splice to the end of the line.
    result.spliced = result.state == LexState::LineComment && splice != kNone;
    return;
}

// Narrows pBegin[0, length) to what StripSpacingLeftRight(sides) would leave
// of it.
void TrimSpan(const char*& pBegin, std::size_t& length, std::int16_t sides) {
    if ((sides & 1) != 0) {
        while (length > 0 && IsBlank(*pBegin)) {
            ++pBegin;
            --length;
        }
    }
    if ((sides & 2) != 0) {
        while (length > 0 && IsBlank(pBegin[length - 1])) {
            --length;
        }
    }
}

// A new piece holding a heap copy of pBegin[0, length), made the way
// ExtractCode makes one: text first, then the record, then the trim. With
// pMarks, bytes marked as cut out are left out of the copy, so the text is
// the one the line would hold had the cut-out comments been removed from it.
InputStruct* MakePiece(const char* pBegin, std::size_t length, DataTypes kind,
                       const unsigned char* pMarks, std::int16_t sides) {
    if (pMarks == nullptr) {
        // Trimming the span before the copy gives the text trimming the copy
        // would.
        TrimSpan(pBegin, length, sides);
        sides = 0;
    }
    char* pText = new (std::nothrow) char[length + 1];
    if (pText == nullptr) {
        return nullptr;
    }
    std::size_t kept = 0;
    if (pMarks == nullptr) {
        std::memcpy(pText, pBegin, length);
        kept = length;
    } else {
        for (std::size_t index = 0; index < length; ++index) {
            if ((pMarks[index] & kCutOut) == 0) {
                pText[kept++] = pBegin[index];
            }
        }
    }
    pText[kept] = '\0';
    InputStruct* pItem = new (std::nothrow) InputStruct;
    if (pItem == nullptr) {
        delete[] pText;
        return nullptr;
    }
    if (sides != 0) {
        StripSpacingLeftRight(pText, sides);
    }
    pItem->dataType = kind;
    pItem->attrib = False;
    pItem->pData = pText;
    return pItem;
}

// A new piece whose text is made, as MakePiece makes it, from pLine[from, to),
// but in pLine itself, moved to its front: for the last piece of a line, whose
// buffer nothing reads any more, this saves a copy and an allocation. Null
// when the record cannot be allocated; pLine then still belongs to the caller,
// and so it does whenever the piece is not made, but its bytes have changed.
InputStruct* MakePieceInPlace(char* pLine, std::size_t from, std::size_t to, DataTypes kind,
                              const unsigned char* pMarks, std::int16_t sides) {
    InputStruct* pItem = new (std::nothrow) InputStruct;
    if (pItem == nullptr) {
        return nullptr;
    }
    std::size_t kept = 0;
    if (pMarks == nullptr) {
        const char* pBegin = pLine + from;
        std::size_t length = to - from;
        TrimSpan(pBegin, length, sides);
        sides = 0;
        std::memmove(pLine, pBegin, length);
        kept = length;
    } else {
        // Bytes only ever move towards the front, so none is overwritten
        // before it has been read.
        for (std::size_t index = from; index < to; ++index) {
            if ((pMarks[index] & kCutOut) == 0) {
                pLine[kept++] = pLine[index];
            }
        }
    }
    pLine[kept] = '\0';
    if (sides != 0) {
        StripSpacingLeftRight(pLine, sides);
    }
    pItem->dataType = kind;
    pItem->attrib = False;
    pItem->pData = pLine;
    return pItem;
}

// The positions of the quote characters of a line, in order, for the quote
// test. Comments cut out of the line take their quotes with them; since every
// comment cut lies behind the ones cut before it, the index is kept as a gap
// buffer: the live positions are [0, headEnd) followed by [tailStart, count),
// and each position is moved across the gap at most once.
class QuoteIndex {
  public:
    QuoteIndex() = default;
    QuoteIndex(const QuoteIndex&) = delete;
    QuoteIndex& operator=(const QuoteIndex&) = delete;
    ~QuoteIndex() {
        if (pPositions != onStack) {
            delete[] pPositions;
        }
    }

    // Records the quotes of pText[from, to). False when out of memory.
    bool build(const char* pText, std::size_t from, std::size_t to) {
        if (from >= to || (std::memchr(pText + from, '"', to - from) == nullptr &&
                           std::memchr(pText + from, '\'', to - from) == nullptr)) {
            return true;
        }
        std::size_t found = 0;
        for (std::size_t index = from; index < to; ++index) {
            found += IsQuote(pText[index]) ? 1 : 0;
        }
        if (found == 0) {
            return true;
        }
        pPositions = found <= kOnStack ? onStack : new (std::nothrow) std::size_t[found];
        if (pPositions == nullptr) {
            return false;
        }
        for (std::size_t index = from; index < to; ++index) {
            if (IsQuote(pText[index])) {
                pPositions[count++] = index;
            }
        }
        return true;
    }

    // Forgets the quotes in [from, to); from is not before any earlier cut.
    void remove(std::size_t from, std::size_t to) {
        while (tailStart < count && pPositions[tailStart] < from) {
            pPositions[headEnd++] = pPositions[tailStart++];
        }
        while (tailStart < count && pPositions[tailStart] < to) {
            ++tailStart;
        }
    }

    // The last live quote at or before position, or kNone.
    std::size_t atOrBefore(std::size_t position) const {
        const std::size_t* pBegin = pPositions;
        const std::size_t* pFound = std::upper_bound(pBegin + tailStart, pBegin + count, position);
        if (pFound != pBegin + tailStart) {
            return *(pFound - 1);
        }
        pFound = std::upper_bound(pBegin, pBegin + headEnd, position);
        return pFound != pBegin ? *(pFound - 1) : kNone;
    }

    // The first live quote at or after position, or kNone.
    std::size_t atOrAfter(std::size_t position) const {
        const std::size_t* pBegin = pPositions;
        const std::size_t* pFound = std::lower_bound(pBegin, pBegin + headEnd, position);
        if (pFound != pBegin + headEnd) {
            return *pFound;
        }
        pFound = std::lower_bound(pBegin + tailStart, pBegin + count, position);
        return pFound != pBegin + count ? *pFound : kNone;
    }

  private:
    // Lines with up to this many quotes keep their positions here.
    static constexpr std::size_t kOnStack = 16;

    std::size_t* pPositions = nullptr;
    std::size_t onStack[kOnStack];
    std::size_t count = 0;
    std::size_t headEnd = 0;
    std::size_t tailStart = 0;
};

// carry = next, a field at a time: next was just built a byte at a time, and a
// whole-record copy would read it back in wider pieces than it was written,
// which stalls. The delimiter is only ever read while inRawString holds.
void HandOn(LineCarry& carry, const LineCarry& next) {
    carry.continuesLine = next.continuesLine;
    carry.spliceContext = next.spliceContext;
    carry.spliceQuote = next.spliceQuote;
    carry.spliceEscape = next.spliceEscape;
    std::memcpy(carry.rawPrefixPart, next.rawPrefixPart, sizeof carry.rawPrefixPart);
    carry.inRawString = next.inRawString;
    if (next.inRawString == True) {
        std::memcpy(carry.rawDelimiter, next.rawDelimiter, sizeof carry.rawDelimiter);
    }
    carry.inDirective = next.inDirective;
}

// One call of DecodeLine. The line is cut in place, but without moving text:
// the text still to decode is pLine[start, end) (NUL at end), and a block
// comment cut from its middle is overwritten with blanks and marked as cut
// out, so that the searches, the trim and the code test see the joined line.
// That keeps a line of any length to one pass over its bytes, where moving
// the rest of the line after every brace would cost the square of its length.
class LineDecoder {
  public:
    // firstMark: where the first mark byte (FirstMark) stands in pText, its length
    // when it holds none, or kNone when that has not been looked for.
    // lineLength: strlen(pText).
    LineDecoder(char* pText, std::size_t lineLength, QueueList* pQueue, std::size_t firstMark)
        : pLine(pText), pInputQueue(pQueue), length(lineLength), firstMark(firstMark) {}
    LineDecoder(const LineDecoder&) = delete;
    LineDecoder& operator=(const LineDecoder&) = delete;
    ~LineDecoder() {
        if (pMarks != marksOnStack) {
            delete[] pMarks;
        }
    }

    // Decodes the whole line; false after an allocation failure. The line
    // buffer stays with the caller, unless lineTaken() says that it has become
    // the text of the line's last piece.
    bool run(Boolean& inBlockComment, LineCarry& carry);

    bool lineTaken() const { return taken; }

  private:
    void trim() {
        while (start < end && IsBlank(pLine[start])) {
            ++start;
        }
        while (end > start && IsBlank(pLine[end - 1])) {
            --end;
        }
        pLine[end] = '\0';
    }

    // The first occurrence of the two-byte mark first, second in the text
    // still to decode. cursor remembers where the last search stopped: no
    // mark begins between the start of the text and it, and cutting never
    // makes a new one, so no byte is searched twice.
    std::size_t findMark(std::size_t& cursor, char first, char second) {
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
    // literal, or when the plain quote test on the text still to decode
    // (which starts at start) says so: it compares only the nearest quote on
    // either side, which is wrong for «"it's {"», but every mark it calls
    // quoted stays in the code as it always did. A mark inside a comment
    // that the cutting rules left in the code counts as quoted as well: that
    // test may call the comment's own mark quoted («"a" // b "{»), or only
    // the first comment mark of a pass is looked at («/* a */ /* { */»), and
    // cutting a brace out of the comment would put it on a line of its own,
    // outside the comment.
    bool isQuoted(std::size_t left, std::size_t right) const {
        if (pMarks != nullptr &&
            ((pMarks[left] | pMarks[right]) & (kInLiteral | kInComment)) != 0) {
            return true;
        }
        std::size_t before = quotes.atOrBefore(left);
        if (before == kNone || before < start) {
            return false;
        }
        std::size_t after = quotes.atOrAfter(right);
        return after != kNone && after < end && pLine[before] == pLine[after];
    }

    // The first '{' or '}' at or after from, or end. The text is trimmed, so
    // a NUL stands at end.
    std::size_t nextBrace(std::size_t from) const {
        if (from >= end) {
            return end;
        }
        const char* pFound = std::strpbrk(pLine + from, "{}");
        return pFound != nullptr ? static_cast<std::size_t>(pFound - pLine) : end;
    }

    bool hasCodeFrom(std::size_t from) const {
        for (std::size_t index = from; index < end; ++index) {
            if (static_cast<unsigned char>(pLine[index]) > 0x20) {
                return true;
            }
        }
        return false;
    }

    // The first byte at or after from that was not cut out.
    std::size_t skipCutOut(std::size_t from) const {
        while (pMarks != nullptr && from < end && (pMarks[from] & kCutOut) != 0) {
            ++from;
        }
        return from;
    }

    // Hands pItem to the queue. A piece that was not made, or that the queue
    // had no room for, is a failure; the piece is then discarded here.
    bool queue(InputStruct* pItem) {
        if (pItem == nullptr) {
            return false;
        }
        if (pInputQueue->putLast(pItem) != 0) {
            CleanInputStruct(pItem);
            return false;
        }
        return true;
    }

    // The last piece of the line, made in the line's own buffer: nothing of
    // the line is looked at after it.
    bool queueLast(InputStruct* pItem) {
        if (pItem == nullptr) {
            return false;
        }
        if (pInputQueue->putLast(pItem) != 0) {
            pItem->pData = nullptr;  // still the caller's line buffer
            delete pItem;
            return false;
        }
        taken = true;
        return true;
    }

    // The marks to copy a text with: only needed once a comment has been cut
    // out of the line.
    const unsigned char* cutMarks(std::size_t from) const {
        return anyCutOut ? pMarks + from : nullptr;
    }

    bool queueText(std::size_t from, std::size_t to, DataTypes kind, Boolean attrib) {
        InputStruct* pItem = MakePiece(pLine + from, to - from, kind, cutMarks(from), 3);
        if (pItem != nullptr) {
            pItem->attrib = attrib;
        }
        return queue(pItem);
    }

    // As queueText, for the last piece of the line.
    bool queueLastText(std::size_t from, std::size_t to, DataTypes kind, Boolean attrib,
                       std::int16_t sides = 3, Boolean opaque = False) {
        InputStruct* pItem =
            MakePieceInPlace(pLine, from, to, kind, anyCutOut ? pMarks : nullptr, sides);
        if (pItem != nullptr) {
            pItem->attrib = attrib;
            pItem->opaque = opaque;
        }
        return queueLast(pItem);
    }

    bool queueFixed(const char* pText, DataTypes kind) {
        return queue(MakePiece(pText, std::strlen(pText), kind, nullptr, 0));
    }

    // A brace piece, with the text after it starting at start. When only
    // blanks are left there the brace is the line's last piece, and its text
    // is written into the line's own buffer, which holds at least the brace.
    bool queueBrace(const char* pText, DataTypes kind) {
        for (std::size_t index = start; index < end; ++index) {
            if (!IsBlank(pLine[index])) {
                return queueFixed(pText, kind);
            }
        }
        InputStruct* pItem = new (std::nothrow) InputStruct;
        if (pItem == nullptr) {
            return false;
        }
        std::memcpy(pLine, pText, std::strlen(pText) + 1);
        pItem->dataType = kind;
        pItem->attrib = False;
        pItem->pData = pLine;
        return queueLast(pItem);
    }

    // Cuts pLine[from, to) out of the text. The compiler reads a comment as
    // a blank, so when the code right against the comment on both sides could
    // run together («int/**/x», «b+/**/+c», «u8/**/"s"») one blank stays in its
    // place: joining the two sides with nothing between would glue their
    // tokens into one. Elsewhere («}/* c */;») the sides are joined as they are.
    void cutOut(std::size_t from, std::size_t to) {
        // Comments are cut from left to right, so a run of cut-out bytes that
        // ends at from can only be the one cut last; remembering it keeps a
        // line of many adjacent comments linear.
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

    // The last piece of the line, holding pLine[from, to) whole, nothing cut
    // out of it.
    bool queueWhole(std::size_t from, std::size_t to, std::int16_t sides, bool verbatim) {
        InputStruct* pItem = MakePieceInPlace(pLine, from, to, Code, nullptr, sides);
        if (pItem != nullptr) {
            pItem->opaque = True;
            pItem->verbatim = verbatim ? True : False;
        }
        return queueLast(pItem);
    }

    // The length of the line without the CR the reader leaves at its end
    // when a CR LF ended it. A CR before that one is text, and since the line
    // is written with a LF alone, that text CR would then end the line
    // instead: such a line keeps both.
    std::size_t withoutLineEnd() const {
        bool lineEndCr = length > 0 && pLine[length - 1] == '\r';
        return lineEndCr && !(length > 1 && pLine[length - 2] == '\r') ? length - 1 : length;
    }

    // The opener of the comment the line leaves open lies in the text still
    // to decode, and the quote test keeps it in the code.
    bool keepsOpenComment() const {
        return openComment != kNone && openComment >= start && openComment < end &&
               isQuoted(openComment, openComment + 1);
    }

    // Whether, with pLine[from, to) cut out, the quote test would call the
    // opener of the comment the line leaves open (behind to) quoted.
    bool cutKeepsOpenComment(std::size_t from, std::size_t to) const {
        if (openComment == kNone || openComment < to || openComment >= end) {
            return false;
        }
        std::size_t before = quotes.atOrBefore(openComment);
        if (before != kNone && before >= from && before < to) {
            before = from > 0 ? quotes.atOrBefore(from - 1) : kNone;
        }
        if (before == kNone || before < start) {
            return false;
        }
        std::size_t after = quotes.atOrAfter(openComment + 1);
        return after != kNone && after < end && pLine[before] == pLine[after];
    }

    bool isDirective(const LexResult& line) const {
        return line.firstCode != kNone && DirectiveNameAt(pLine, line.firstCode) != kNone;
    }

    bool cutPieces(Boolean& inBlockComment);
    bool decodeBlockComment(Boolean& inBlockComment);
    bool cutOpenComment(Boolean& inBlockComment);
    bool cutOffFrom(std::size_t opener, Boolean& inBlockComment);
    bool decodeLineComment();
    std::size_t findBrace(bool& oneLineBlock, std::size_t& blockEnd) const;

    // Lines up to this long keep their marks here rather than on the heap.
    static constexpr std::size_t kMarksOnStack = 512;

    char* pLine;
    QueueList* pInputQueue;
    std::size_t length;
    std::size_t firstMark;
    std::size_t start = 0;
    std::size_t end = 0;
    unsigned char* pMarks = nullptr;
    unsigned char marksOnStack[kMarksOnStack];
    bool anyCutOut = false;
    bool taken = false;
    // No slash, quote or backslash in the line: it holds no comment marks
    // and no quotes to look for, and pMarks stays null.
    bool plainLine = false;
    // False when the line is known to hold no brace.
    bool mayHoldBraces = true;
    QuoteIndex quotes;
    std::size_t openerCursor = 0;
    std::size_t lineCommentCursor = 0;
    // Where the block comment that the line leaves open begins, as the scan
    // of the line found it; kNone when the line leaves none open.
    std::size_t openComment = kNone;
    // Where the line comment of the line begins, as the scan found it, or kNone.
    std::size_t lineComment = kNone;
    // The comment the line leaves open has been cut off.
    bool openCommentCut = false;
    // The run of cut-out bytes that the last cut ended: [cutRunStart, cutRunEnd).
    std::size_t cutRunStart = 0;
    std::size_t cutRunEnd = kNone;
};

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
bool LineDecoder::cutOpenComment(Boolean& inBlockComment) {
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
bool LineDecoder::cutOffFrom(std::size_t opener, Boolean& inBlockComment) {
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

bool LineDecoder::decodeBlockComment(Boolean& inBlockComment) {
    // Once the comment the line leaves open has been cut off, the comments
    // ahead of it stay in the code: the pieces of a later pass go out after
    // that comment, so inside it. So they do while the quote test keeps that
    // comment's opener in the code: a comment beside the code would follow it.
    if (openCommentCut || keepsOpenComment()) {
        return true;
    }
    std::size_t opener = findMark(openerCursor, '/', '*');
    if (opener == kNone) {
        return true;
    }
    std::size_t slashes = findMark(lineCommentCursor, '/', '/');
    if ((slashes != kNone && slashes < opener) || isQuoted(opener, opener + 1)) {
        return cutOpenComment(inBlockComment);
    }
    // The closer is looked for after the opener, as the compiler does: "/*/"
    // opens a comment and does not close it.
    std::size_t closer = kNone;
    for (std::size_t index = opener + 2; index < end; ++index) {
        if (pLine[index] == '*' && pLine[index + 1] == '/') {
            closer = index;
            break;
        }
    }
    // The text is trimmed, so a byte before the opener is code.
    if (closer != kNone) {
        std::size_t after = closer + 2;
        if (cutKeepsOpenComment(opener, after)) {
            // The cut would take with it the quote that keeps the quote test
            // from calling the line's open comment quoted, so that comment
            // would stay in the code behind this one: both stay there.
            return true;
        }
        Boolean attrib = start < opener || hasCodeFrom(after) ? True : False;
        InputStruct* pItem = MakePiece(pLine + opener, after - opener, CComment, nullptr, 3);
        if (pItem == nullptr) {
            return false;
        }
        pItem->attrib = attrib;
        cutOut(opener, after);
        return queue(pItem) && cutOpenComment(inBlockComment);
    }
    return cutOffFrom(opener, inBlockComment);
}

// Only the first "//" of the text is looked at, quoted or not. It is left
// in the code, too, when the scan of the line did not find a line comment
// there: it then lies in a block comment that stayed in the code or runs
// into one's closer («'a'/*'*//»).
bool LineDecoder::decodeLineComment() {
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
std::size_t LineDecoder::findBrace(bool& oneLineBlock, std::size_t& blockEnd) const {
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

bool LineDecoder::run(Boolean& inBlockComment, LineCarry& carry) {
    LexResult lineStart;
    bool verbatim = true;
    if (carry.inRawString == True) {
        lineStart.state = LexState::RawString;
        for (std::size_t index = 0; index < kMaxDelimiter && carry.rawDelimiter[index] != '\0';
             ++index) {
            lineStart.delimiter[index] = carry.rawDelimiter[index];
        }
    } else if (carry.continuesLine == True) {
        if (carry.spliceContext == SpliceContext::LineComment) {
            lineStart.state = LexState::LineComment;
        } else if (carry.spliceContext == SpliceContext::Literal) {
            lineStart.state = LexState::Literal;
            lineStart.quote = carry.spliceQuote;
            lineStart.escaped = carry.spliceEscape == True;
        } else if (carry.spliceContext == SpliceContext::BlockComment) {
            lineStart.state = LexState::BlockComment;
            lineStart.afterStar = true;
        } else if (carry.spliceContext == SpliceContext::Slash) {
            lineStart.afterSlash = true;
        } else if (carry.spliceContext == SpliceContext::HeaderName) {
            lineStart.state = LexState::HeaderName;
        } else if (carry.spliceContext == SpliceContext::RawPrefix) {
            lineStart.afterRawPrefix = true;
        } else if (carry.spliceContext == SpliceContext::RawPrefixPart) {
            std::memcpy(lineStart.rawPrefixPart, carry.rawPrefixPart,
                        sizeof lineStart.rawPrefixPart);
        }
    } else {
        verbatim = false;
        if (inBlockComment == True) {
            lineStart.state = LexState::BlockComment;
        }
    }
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
    LexResult& lineEnd = lineStart;
    if (plainLine) {
        for (std::size_t index = 0; index < length; ++index) {
            if (!IsBlank(pLine[index])) {
                lineEnd.firstCode = index;
                break;
            }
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
        ScanLine(pLine, length, lineEnd, pMarks);
    }

    // What this line leaves open, handed on only once the line is decoded.
    LineCarry next;
    if (lineEnd.spliced) {
        next.continuesLine = True;
        if (lineEnd.state == LexState::LineComment) {
            next.spliceContext = SpliceContext::LineComment;
        } else if (lineEnd.state == LexState::Literal) {
            next.spliceContext = SpliceContext::Literal;
            next.spliceQuote = lineEnd.quote;
            next.spliceEscape = lineEnd.escaped ? True : False;
        } else if (lineEnd.state == LexState::BlockComment) {
            next.spliceContext = SpliceContext::BlockComment;
        } else if (lineEnd.state == LexState::HeaderName) {
            next.spliceContext = SpliceContext::HeaderName;
        } else if (lineEnd.afterSlash) {
            next.spliceContext = SpliceContext::Slash;
        } else if (lineEnd.afterRawPrefix) {
            next.spliceContext = SpliceContext::RawPrefix;
        } else if (lineEnd.rawPrefixPart[0] != '\0') {
            next.spliceContext = SpliceContext::RawPrefixPart;
            std::memcpy(next.rawPrefixPart, lineEnd.rawPrefixPart, sizeof next.rawPrefixPart);
        }
    } else if (lineEnd.state == LexState::RawString) {
        next.inRawString = True;
        std::memcpy(next.rawDelimiter, lineEnd.delimiter, sizeof next.rawDelimiter);
    }
    const Boolean endsInComment =
        !lineEnd.spliced && lineEnd.state == LexState::BlockComment ? True : False;
    const bool leavesOpen =
        next.continuesLine == True || next.inRawString == True || endsInComment == True;

    if (verbatim) {
        if (!queueWhole(0, withoutLineEnd(), 0, true)) {
            return false;
        }
        // A '#' first on a continued line may begin a directive, when the
        // lines it continues hold no code; taking it for one keeps at most a
        // line whole that could have been cut.
        next.inDirective =
            (carry.inDirective == True || isDirective(lineEnd)) && leavesOpen ? True : False;
        inBlockComment = endsInComment;
        HandOn(carry, next);
        return true;
    }

    // The blanks at the end of a line that ends inside a raw string literal
    // belong to the literal. Those after a splicing backslash stay as well:
    // compilers differ in whether a backslash with blanks after it splices
    // («// c \  » goes on to the next line for some, not for others), and
    // dropping them would settle it for all.
    const bool opensRawString = !lineEnd.spliced && lineEnd.state == LexState::RawString;
    const bool keepsTail = opensRawString || lineEnd.spliced;
    end = keepsTail ? withoutLineEnd() : length;
    while (start < end && IsBlank(pLine[start])) {
        ++start;
    }
    while (!keepsTail && end > start && IsBlank(pLine[end - 1])) {
        --end;
    }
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
        if (carry.inDirective == True && hasCodeFrom(after)) {
            if (!queueWhole(start, end, 0, false)) {
                return false;
            }
            inBlockComment = endsInComment;
            next.inDirective = leavesOpen ? True : False;
            HandOn(carry, next);
            return true;
        }
        if (!queueText(start, after, CComment, False)) {
            return false;
        }
        start = after;
        inBlockComment = False;
        while (start < end && IsBlank(pLine[start])) {
            ++start;
        }
    }
    if (isDirective(lineEnd) || lineEnd.spliced || opensRawString) {
        // Comments count as blanks to the compiler, so a directive may follow one.
        const bool directive = isDirective(lineEnd);
        std::size_t codeEnd = end;
        if (directive && !lineEnd.spliced && lineEnd.state == LexState::LineComment) {
            // The '#' stays on the line, so the comment is beside code.
            if (!queueText(lineEnd.lineComment, end, CppComment, True)) {
                return false;
            }
            codeEnd = lineEnd.lineComment;
        }
        if (!queueWhole(start, codeEnd, keepsTail ? 0 : 3, false)) {
            return false;
        }
        next.inDirective = directive && leavesOpen ? True : False;
        inBlockComment = endsInComment;
        HandOn(carry, next);
        return true;
    }
    // A line that reaches the cutting rules leaves nothing open but maybe a
    // block comment.
    openComment = endsInComment == True ? lineEnd.blockOpener : kNone;
    lineComment = lineEnd.lineComment;
    if (!cutPieces(inBlockComment)) {
        return false;
    }
    // A comment the line leaves open sets the flag also when the quote test
    // kept its opener in the code («'a' /* it's»).
    inBlockComment = endsInComment;
    HandOn(carry, next);
    return true;
}

bool LineDecoder::cutPieces(Boolean& inBlockComment) {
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

enum class PlainResult { NotPlain, Decoded, Failed };

// Queues pLine[start, end) as the line's one piece, in the line's own buffer.
// Failed: no memory; the line is released and the queue, empty before, is
// left empty.
PlainResult QueueWholeLine(char* pLine, std::size_t start, std::size_t end, DataTypes kind,
                           QueueList* pInputQueue) {
    InputStruct* pItem = new (std::nothrow) InputStruct;
    if (pItem == nullptr) {
        delete[] pLine;
        return PlainResult::Failed;
    }
    if (start > 0) {
        std::memmove(pLine, pLine + start, end - start);
    }
    pLine[end - start] = '\0';
    pItem->dataType = kind;
    pItem->attrib = False;
    pItem->pData = pLine;
    if (pInputQueue->putLast(pItem) != 0) {
        pItem->pData = nullptr;
        delete pItem;
        delete[] pLine;
        return PlainResult::Failed;
    }
    return PlainResult::Decoded;
}

// Where the first byte that is not a blank (0x01..0x20) stands in
// pText[0, length), or length: the indentation, sixteen bytes at a time where
// the machine can.
std::size_t FirstNonBlank(const char* pText, std::size_t length) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i pastBlanks = _mm_set1_epi8(0x21);
    for (; at + 16 <= length; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pText + at));
        // Compared as signed bytes, the blanks are those above 0 and below
        // 0x21; bytes from 0x80 up are below 0 and so are not blanks.
        const __m128i blanks =
            _mm_and_si128(_mm_cmpgt_epi8(block, zero), _mm_cmplt_epi8(block, pastBlanks));
        const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & 0xffffu;
        if (others != 0) {
            return at + static_cast<std::size_t>(__builtin_ctz(others));
        }
    }
#endif
    while (at < length && IsBlank(pText[at])) {
        ++at;
    }
    return at;
}

// The span of pLine[0, length) without the blanks at either end.
void TrimmedSpan(const char* pLine, std::size_t length, std::size_t& start, std::size_t& end) {
    start = FirstNonBlank(pLine, length);
    end = length;
    while (end > start && IsBlank(pLine[end - 1])) {
        --end;
    }
}

// The first "*/" in pText, or null.
const char* FindCloser(const char* pText) {
    return std::strstr(pText, "*/");
}

// A line inside a block comment, without a backslash (so it goes on over no
// line end): with no "*/" the whole line is one comment piece and the comment
// stays open; with its first "*/" last on the line the line is one comment
// piece that closes it.
PlainResult DecodeCommentLine(char* pLine, std::size_t length, Boolean& inBlockComment,
                              QueueList* pInputQueue, LineCarry& carry) {
    const std::size_t firstSlash = FirstOf<'/', '\\'>(pLine, length);
    std::size_t start = 0;
    std::size_t end = 0;
    TrimmedSpan(pLine, length, start, end);
    LineCarry next;
    if (firstSlash == length) {
        // The comment goes on, and so does a directive it was opened in.
        next.inDirective = carry.inDirective;
    } else {
        const char* pCloser = FindCloser(pLine + start);
        if (pCloser == nullptr || pCloser != pLine + end - 2 ||
            std::memchr(pLine + firstSlash, '\\', length - firstSlash) != nullptr) {
            return PlainResult::NotPlain;
        }
        inBlockComment = False;
    }
    const PlainResult result = QueueWholeLine(pLine, start, end, CComment, pInputQueue);
    if (result == PlainResult::Decoded) {
        HandOn(carry, next);
    } else {
        inBlockComment = True;
    }
    return result;
}

// A line of code ending with its only brace, a '{' (pLine[start, end) without
// blanks, end - 1 the brace, code before it): the code, trimmed, as a new text,
// and the brace in the line's own buffer, as the full decoder makes them.
PlainResult DecodeCodeAndBrace(char* pLine, std::size_t start, std::size_t end,
                               QueueList* pInputQueue, LineCarry& carry) {
    InputStruct* pCode = MakePiece(pLine + start, end - 1 - start, Code, nullptr, 3);
    if (pCode == nullptr) {
        delete[] pLine;
        return PlainResult::Failed;
    }
    if (pInputQueue->putLast(pCode) != 0) {
        CleanInputStruct(pCode);
        delete[] pLine;
        return PlainResult::Failed;
    }
    if (QueueWholeLine(pLine, end - 1, end, OBrace, pInputQueue) != PlainResult::Decoded) {
        DecodeLineCleanUp(pInputQueue, nullptr);  // the line is released already
        return PlainResult::Failed;
    }
    HandOn(carry, LineCarry());
    return PlainResult::Decoded;
}

// The kinds of line in code that the full decoder makes one piece of, in the
// line's own buffer or as a copy of the same text, when the line has no
// backslash: a lone brace ("{", "}" or "};"), a line comment alone, a block
// comment that opens the line and stays open, a directive without a
// comment mark or quote, which stays whole, and code with a one-line block at
// its end; also code ending with a '{' (DecodeCodeAndBrace), two pieces. start and end bound the
// line without its blanks; firstMark is where its first mark byte (FirstMark) stands.
PlainResult DecodeOnePieceLine(char* pLine, std::size_t length, std::size_t start, std::size_t end,
                               std::size_t firstMark, Boolean& inBlockComment,
                               QueueList* pInputQueue, LineCarry& carry) {
    if (std::memchr(pLine + firstMark, '\\', length - firstMark) != nullptr) {
        return PlainResult::NotPlain;
    }
    const char* pText = pLine + start;
    const std::size_t count = end - start;
    DataTypes kind;
    Boolean opaque = False;
    Boolean opensComment = False;
    if (DirectiveNameAt(pLine, start) != kNone) {
        if (FirstOf<'/', '"', '\''>(pLine + firstMark, length - firstMark) != length - firstMark) {
            return PlainResult::NotPlain;
        }
        kind = Code;
        opaque = True;
    } else if (count == 1 && (pText[0] == '{' || pText[0] == '}')) {
        kind = pText[0] == '{' ? OBrace : CBrace;
    } else if (count == 2 && pText[0] == '}' && pText[1] == ';') {
        kind = CBrace;
    } else if (count >= 2 && pText[0] == '/' && pText[1] == '/') {
        kind = CppComment;
    } else if (count >= 2 && pText[0] == '/' && pText[1] == '*' &&
               FindCloser(pText + 2) == nullptr) {
        kind = CComment;
        opensComment = True;
    } else if (FirstOf<'/', '"', '\''>(pText, count) == count) {
        // Code and braces alone. The first '{' of a line with nothing queued
        // yet, closed by the next brace, makes a block that stays whole with
        // the code in front of it: when that ends the line (or a ';' right
        // after it does), the line is one code piece. Code ending with its
        // only brace, a '{', is that code and the brace.
        const std::size_t opening = FirstOf<'{', '}'>(pText, count);
        if (opening == count || pText[opening] != '{') {
            return PlainResult::NotPlain;
        }
        const std::size_t next = opening + 1;
        const std::size_t closing = next + FirstOf<'{', '}'>(pText + next, count - next);
        if (closing == count) {
            return next == count ? DecodeCodeAndBrace(pLine, start, end, pInputQueue, carry)
                                 : PlainResult::NotPlain;
        }
        if (pText[closing] != '}' ||
            !(closing + 1 == count || (closing + 2 == count && pText[closing + 1] == ';'))) {
            return PlainResult::NotPlain;
        }
        kind = Code;
    } else {
        return PlainResult::NotPlain;
    }
    const PlainResult result = QueueWholeLine(pLine, start, end, kind, pInputQueue);
    if (result == PlainResult::Decoded) {
        static_cast<InputStruct*>(pInputQueue->peek(1))->opaque = opaque;
        HandOn(carry, LineCarry());
        inBlockComment = opensComment;
    }
    return result;
}

// Most lines are code without a slash, quote, backslash or brace that begin
// inside nothing left open and are no directive. The full decoder makes such
// a line one code piece, trimmed, in the line's own buffer (the empty piece of
// a blank line when nothing is queued yet); this makes the same piece without
// the decoder's set-up and scans, and so it does for the other lines that
// become one piece (DecodeCommentLine, DecodeOnePieceLine). Failed: no
// memory, the line is released and the queue left empty, as the full decoder
// leaves them. NotPlain: firstMark receives what LineDecoder takes for it.
PlainResult DecodePlainLine(char* pLine, std::size_t length, Boolean& inBlockComment,
                            QueueList* pInputQueue, LineCarry& carry, std::size_t& firstMark) {
    firstMark = kNone;
    if (carry.continuesLine == True || carry.inRawString == True || pInputQueue->status() != 0) {
        return PlainResult::NotPlain;
    }
    if (inBlockComment == True) {
        return DecodeCommentLine(pLine, length, inBlockComment, pInputQueue, carry);
    }
    firstMark = FirstMark(pLine, length);
    std::size_t start = 0;
    std::size_t end = 0;
    TrimmedSpan(pLine, length, start, end);
    if (firstMark != length || (start < end && DirectiveNameAt(pLine, start) != kNone)) {
        return DecodeOnePieceLine(pLine, length, start, end, firstMark, inBlockComment, pInputQueue,
                                  carry);
    }
    const PlainResult result =
        QueueWholeLine(pLine, start, end, start == end ? BlankLine : Code, pInputQueue);
    if (result == PlainResult::Decoded) {
        // Such a line leaves nothing open.
        HandOn(carry, LineCarry());
        inBlockComment = False;
    }
    return result;
}

// A line for the full decoder. Kept out of line: its decoder is large, and
// setting it up for every line would cost the lines that never need it.
__attribute__((noinline)) std::int16_t DecodeFully(char* pLine, std::size_t length,
                                                   Boolean& inBlockComment, QueueList* pInputQueue,
                                                   LineCarry& carry, std::size_t firstMark) {
    bool decoded;
    bool taken;
    {
        LineDecoder decoder(pLine, length, pInputQueue, firstMark);
        decoded = decoder.run(inBlockComment, carry);
        taken = decoder.lineTaken();
    }
    if (taken) {
        pLine = nullptr;  // it is the text of a piece on the queue now
    }
    if (!decoded) {
        DecodeLineCleanUp(pInputQueue, pLine);
        return -1;
    }
    delete[] pLine;
    return 0;
}

}  // namespace

std::int16_t DecodeLine(char* pLine, Boolean& inBlockComment, QueueList* pInputQueue) {
    LineCarry carry;
    return DecodeLine(pLine, inBlockComment, pInputQueue, carry);
}

std::int16_t DecodeLine(char* pLine, Boolean& inBlockComment, QueueList* pInputQueue,
                        LineCarry& carry) {
    return DecodeLine(pLine, std::strlen(pLine), inBlockComment, pInputQueue, carry);
}

std::int16_t DecodeLine(char* pLine, std::size_t length, Boolean& inBlockComment,
                        QueueList* pInputQueue, LineCarry& carry) {
    std::size_t firstMark;
    const PlainResult plain =
        DecodePlainLine(pLine, length, inBlockComment, pInputQueue, carry, firstMark);
    if (plain != PlainResult::NotPlain) {
        return plain == PlainResult::Decoded ? 0 : -1;
    }
    return DecodeFully(pLine, length, inBlockComment, pInputQueue, carry, firstMark);
}

Boolean CheckCharsWithinQuotes(const char* pLeft, const char* pRight, const char* pLineStart) {
    const char* pBefore = pLeft;
    while (!IsQuote(*pBefore)) {
        if (pBefore == pLineStart) {
            return False;
        }
        --pBefore;
    }
    const char* pAfter = pRight;
    while (*pAfter != '\0' && !IsQuote(*pAfter)) {
        ++pAfter;
    }
    return *pAfter == *pBefore ? True : False;
}

Boolean CheckCharsNotCppComments(const char* pPos, const char* pLineStart) {
    const char* pSlashes = std::strstr(pLineStart, "//");
    return pSlashes != nullptr && pSlashes < pPos ? True : False;
}

char* StripSpacingLeftRight(char* pText, std::int16_t sides) {
    std::size_t first = 0;
    if ((sides & 1) != 0) {
        while (IsBlank(pText[first])) {
            ++first;
        }
    }
    std::size_t last = first + std::strlen(pText + first);
    if ((sides & 2) != 0) {
        while (last > first && IsBlank(pText[last - 1])) {
            --last;
        }
    }
    std::memmove(pText, pText + first, last - first);
    pText[last - first] = '\0';
    return pText;
}

Boolean TestLineHasCode(const char* pText) {
    for (; *pText != '\0'; ++pText) {
        if (static_cast<unsigned char>(*pText) > 0x20) {
            return True;
        }
    }
    return False;
}

InputStruct* ExtractCode(const char* pText, DataTypes kind) {
    return MakePiece(pText, std::strlen(pText), kind, nullptr, 3);
}

void DecodeLineCleanUp(QueueList* pInputQueue, char* pLine) {
    if (pInputQueue != nullptr) {
        while (pInputQueue->status() > 0) {
            CleanInputStruct(static_cast<InputStruct*>(pInputQueue->takeNext()));
        }
    }
    delete[] pLine;
}
