#include "meaning/token_stream.h"

#include <cstring>
#include <string_view>

#include "common/first_of.h"
#include "meaning/token_spelling.h"

namespace {

enum ByteClass : std::uint8_t {
    kBlank = 1,            // space, tab, vertical tab, form feed
    kIdentifierByte = 2,   // letters, digits, '_', '$' and every byte from 0x80 up
    kIdentifierStart = 4,  // the same without the digits
    kDigit = 8,
    kHexDigit = 16,
};

struct ByteClasses {
    std::uint8_t of[256];
    constexpr ByteClasses() : of() {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            const bool start = letter || c == '_' || c == '$' || c >= 0x80;
            std::uint8_t bits = 0;
            bits |= c == ' ' || c == '\t' || c == '\v' || c == '\f' ? kBlank : 0;
            bits |= start || digit ? kIdentifierByte : 0;
            bits |= start ? kIdentifierStart : 0;
            bits |= digit ? kDigit : 0;
            bits |= digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ? kHexDigit : 0;
            of[c] = bits;
        }
    }
};

constexpr ByteClasses kClasses;

inline bool Is(unsigned char byte, ByteClass byteClass) {
    return (kClasses.of[byte] & byteClass) != 0;
}

// What the second token of a directive says about the tokens after it.
enum DirectiveWord : std::uint8_t {
    kOtherWord,
    kDefine,   // "define": a "(" right after the name opens a parameter list
    kInclude,  // "include", "include_next", "import": a header name may follow
};

}  // namespace

TokenStream::TokenStream(const char* pText, std::size_t length)
    : pBegin(reinterpret_cast<const unsigned char*>(pText)),
      pEnd(reinterpret_cast<const unsigned char*>(pText) + length),
      pAt(reinterpret_cast<const unsigned char*>(pText)) {}

// The first byte at or after pByte that is no part of a splice.
const unsigned char* TokenStream::settled(const unsigned char* pByte) const {
    while (pByte + 1 < pEnd && *pByte == '\\' && (pByte[1] == '\n' || pByte[1] == '\r')) {
        pByte += pByte[1] == '\r' && pByte + 2 < pEnd && pByte[2] == '\n' ? 3 : 2;
    }
    return pByte;
}

namespace {

// The character a settled position reads as: a carriage return is a line
// end, read as a line feed; 0 past the end, as for a NUL byte, which no rule
// looks for.
inline int CharAt(const unsigned char* pByte, const unsigned char* pEnd) {
    if (pByte >= pEnd) {
        return 0;
    }
    return *pByte == '\r' ? '\n' : *pByte;
}

}  // namespace

StreamPlace TokenStream::advance(bool stopAtLineStart) {
    if (placeFound) {
        return place;
    }
    if (stopAtLineStart && lineBegins) {
        return StreamPlace::LineStart;
    }
    const unsigned char* pByte = pAt;
    for (;;) {
        if (pByte >= pEnd) {
            pAt = pEnd;
            lineBegins = false;
            placeFound = true;
            if (inDirective) {
                inDirective = false;
                directiveEnd = static_cast<std::size_t>(pEnd - pBegin);
                place = StreamPlace::DirectiveEnd;
            } else {
                place = StreamPlace::End;
            }
            return place;
        }
        const unsigned char byte = *pByte;
        if (Is(byte, kBlank)) {
            spaceBefore = true;
            do {
                ++pByte;
            } while (pByte < pEnd && Is(*pByte, kBlank));
            continue;
        }
        if (byte == '\n' || byte == '\r') {
            const unsigned char* pLineEnd = pByte;
            pByte += byte == '\r' && pByte + 1 < pEnd && pByte[1] == '\n' ? 2 : 1;
            atLineStart = true;
            spaceBefore = true;
            if (inDirective) {
                inDirective = false;
                directiveEnd = static_cast<std::size_t>(pLineEnd - pBegin);
                pAt = pByte;
                lineBegins = true;
                placeFound = true;
                place = StreamPlace::DirectiveEnd;
                return place;
            }
            if (stopAtLineStart) {
                pAt = pByte;
                lineBegins = true;
                return StreamPlace::LineStart;
            }
            continue;
        }
        if (byte == '\\') {
            const unsigned char* pAfter = settled(pByte);
            if (pAfter != pByte) {
                pByte = pAfter;
                continue;
            }
            break;
        }
        if (byte == '/') {
            const unsigned char* pNext = settled(pByte + 1);
            if (pNext < pEnd && *pNext == '*') {
                pByte = blockCommentEnd(pNext + 1);
                spaceBefore = true;
                continue;
            }
            if (pNext < pEnd && *pNext == '/') {
                pByte = lineCommentEnd(pNext + 1);
                spaceBefore = true;
                continue;
            }
        }
        break;
    }
    pAt = pByte;
    lineBegins = false;
    placeFound = true;
    place = StreamPlace::Token;
    return place;
}

void TokenStream::read(StreamToken& token) {
    placeFound = false;
    if (place == StreamPlace::DirectiveEnd) {
        token.kind = TokenKind::DirectiveEnd;
        token.begin = token.end = token.rawBegin = token.rawEnd = directiveEnd;
        return;
    }
    lexToken(token);
}

bool TokenStream::next(StreamToken& token) {
    if (advance(false) == StreamPlace::End) {
        return false;
    }
    read(token);
    return true;
}

void TokenStream::skipLineTo(std::size_t lineStart) {
    pAt = pBegin + lineStart;
    placeFound = false;
    lineBegins = true;
    atLineStart = true;
    spaceBefore = true;
    inDirective = false;
}

// Past the "*/" that closes a block comment whose text begins at pByte, or
// the end of the text for one left open. The "*" of the "/*" is not one of
// its text, so "/*/" closes nothing.
const unsigned char* TokenStream::blockCommentEnd(const unsigned char* pByte) const {
    for (;;) {
        const void* pStar = std::memchr(pByte, '*', static_cast<std::size_t>(pEnd - pByte));
        if (pStar == nullptr) {
            return pEnd;
        }
        const unsigned char* pNext = settled(static_cast<const unsigned char*>(pStar) + 1);
        if (pNext < pEnd && *pNext == '/') {
            return pNext + 1;
        }
        pByte = static_cast<const unsigned char*>(pStar) + 1;
    }
}

// The line end that ends a line comment whose text begins at pByte (left to
// be read), or the end of the text. A line end with a backslash right before
// it is a splice, which the comment goes on past.
const unsigned char* TokenStream::lineCommentEnd(const unsigned char* pByte) const {
    for (;;) {
        pByte += FirstOf<'\n', '\r'>(reinterpret_cast<const char*>(pByte),
                                     static_cast<std::size_t>(pEnd - pByte));
        if (pByte == pEnd || pByte[-1] != '\\') {
            return pByte;
        }
        pByte += *pByte == '\r' && pByte + 1 < pEnd && pByte[1] == '\n' ? 2 : 1;
    }
}

// The end of a universal character name at pByte (settled): a backslash,
// 'u' and four hex digits, or 'U' and eight; null when there is none. A
// backslash and a 'u' without their digits make no name: the backslash is a
// token of its own, and the 'u' may begin a literal's prefix.
const unsigned char* TokenStream::ucnEnd(const unsigned char* pByte) const {
    if (pByte >= pEnd || *pByte != '\\') {
        return nullptr;
    }
    const unsigned char* pLetter = settled(pByte + 1);
    if (pLetter >= pEnd || (*pLetter != 'u' && *pLetter != 'U')) {
        return nullptr;
    }
    const int digits = *pLetter == 'u' ? 4 : 8;
    const unsigned char* pDigit = pLetter;
    for (int count = 0; count < digits; ++count) {
        pDigit = settled(pDigit + 1);
        if (pDigit >= pEnd || !Is(*pDigit, kHexDigit)) {
            return nullptr;
        }
    }
    return pDigit + 1;
}

// Past the last character of the identifier that begins at pByte.
const unsigned char* TokenStream::identifierEnd(const unsigned char* pByte) const {
    const unsigned char* pTaken = pByte;
    for (;;) {
        const unsigned char* pNext = settled(pTaken);
        if (pNext < pEnd && Is(*pNext, kIdentifierByte)) {
            do {
                ++pNext;
            } while (pNext < pEnd && Is(*pNext, kIdentifierByte));
            pTaken = pNext;
        } else if (const unsigned char* pName = ucnEnd(pNext)) {
            pTaken = pName;
        } else {
            return pTaken;
        }
    }
}

// Past the last character of the number that begins at pByte, a digit or a
// '.' before one: digits, letters, '.', an exponent's sign, digit separators.
const unsigned char* TokenStream::numberEnd(const unsigned char* pByte) const {
    const unsigned char* pTaken = pByte + 1;
    for (;;) {
        const unsigned char* pNext = settled(pTaken);
        if (pNext >= pEnd) {
            return pTaken;
        }
        const unsigned char byte = *pNext;
        if (byte == 'e' || byte == 'E' || byte == 'p' || byte == 'P') {
            const unsigned char* pSign = settled(pNext + 1);
            if (pSign < pEnd && (*pSign == '+' || *pSign == '-')) {
                pTaken = pSign + 1;
                continue;
            }
        } else if (byte == '\'') {
            const unsigned char* pDigit = settled(pNext + 1);
            if (pDigit < pEnd && Is(*pDigit, kIdentifierByte)) {
                pTaken = pDigit + 1;
                continue;
            }
        }
        if (!Is(byte, kIdentifierByte) && byte != '.') {
            return pTaken;
        }
        pTaken = pNext + 1;
    }
}

// Past the quote that closes the literal whose opening quote is at pQuote,
// or null when its line ends first. A backslash takes the character after
// it, unless that is the line end.
const unsigned char* TokenStream::quotedEnd(const unsigned char* pQuote) const {
    const unsigned char close = *pQuote;
    const unsigned char* pByte = pQuote + 1;
    for (;;) {
        pByte = settled(pByte);
        if (pByte >= pEnd) {
            return nullptr;
        }
        const unsigned char byte = *pByte;
        if (byte == close) {
            return pByte + 1;
        }
        if (byte == '\n' || byte == '\r') {
            return nullptr;
        }
        if (byte == '\\') {
            const unsigned char* pTaken = settled(pByte + 1);
            if (pTaken < pEnd && *pTaken != '\n' && *pTaken != '\r') {
                pByte = pTaken + 1;
                continue;
            }
        }
        ++pByte;
    }
}

// Past the '>' that closes a header name opened at pOpen, or null when its
// line ends first.
const unsigned char* TokenStream::headerNameEnd(const unsigned char* pOpen) const {
    for (const unsigned char* pByte = settled(pOpen + 1); pByte < pEnd;
         pByte = settled(pByte + 1)) {
        if (*pByte == '>') {
            return pByte + 1;
        }
        if (*pByte == '\n' || *pByte == '\r') {
            return nullptr;
        }
    }
    return nullptr;
}

// Past the longest punctuator at pByte, digraphs included, or null when no
// punctuator begins there. The second to fourth characters are looked up
// through splices.
const unsigned char* TokenStream::punctuatorEnd(const unsigned char* pByte) const {
    const unsigned char* pSecond = settled(pByte + 1);
    const int second = CharAt(pSecond, pEnd);
    // The third character, looked up only when the first two may begin a
    // longer punctuator.
    auto third = [this, pSecond](const unsigned char*& pThird) {
        pThird = settled(pSecond + 1);
        return CharAt(pThird, pEnd);
    };
    const unsigned char* pThird = nullptr;
    switch (*pByte) {
        case '{':
        case '}':
        case '[':
        case ']':
        case '(':
        case ')':
        case ';':
        case '?':
        case '~':
        case ',':
            return pByte + 1;
        case '#':
            return second == '#' ? pSecond + 1 : pByte + 1;
        case '%':
            if (second == ':') {
                if (third(pThird) == '%') {
                    const unsigned char* pFourth = settled(pThird + 1);
                    if (CharAt(pFourth, pEnd) == ':') {
                        return pFourth + 1;
                    }
                }
                return pSecond + 1;
            }
            return second == '=' || second == '>' ? pSecond + 1 : pByte + 1;
        case '.':
            if (second == '.') {
                return third(pThird) == '.' ? pThird + 1 : pByte + 1;
            }
            return second == '*' ? pSecond + 1 : pByte + 1;
        case '<':
            if (second == '<') {
                return third(pThird) == '=' ? pThird + 1 : pSecond + 1;
            }
            if (second == '=') {
                return third(pThird) == '>' ? pThird + 1 : pSecond + 1;
            }
            return second == ':' || second == '%' ? pSecond + 1 : pByte + 1;
        case '>':
            if (second == '>') {
                return third(pThird) == '=' ? pThird + 1 : pSecond + 1;
            }
            return second == '=' ? pSecond + 1 : pByte + 1;
        case '-':
            if (second == '>') {
                return third(pThird) == '*' ? pThird + 1 : pSecond + 1;
            }
            return second == '-' || second == '=' ? pSecond + 1 : pByte + 1;
        case ':':
            return second == ':' || second == '>' ? pSecond + 1 : pByte + 1;
        case '+':
            return second == '+' || second == '=' ? pSecond + 1 : pByte + 1;
        case '&':
            return second == '&' || second == '=' ? pSecond + 1 : pByte + 1;
        case '|':
            return second == '|' || second == '=' ? pSecond + 1 : pByte + 1;
        case '=':
        case '!':
        case '*':
        case '/':
        case '^':
            return second == '=' ? pSecond + 1 : pByte + 1;
        default:
            return nullptr;
    }
}

// A raw string literal whose prefix begins at pAt and whose opening quote is
// at pQuote. It is read as written, from the quote to the first
// ")delimiter"", or to the end of the text when none follows; then comes an
// optional suffix. False when what follows the quote is no valid delimiter,
// and the prefix is then read another way.
bool TokenStream::rawString(const unsigned char* pQuote, StreamToken& token) {
    const unsigned char* const pOpen = pQuote + 1;
    const unsigned char* pParen = pOpen;
    while (pParen < pEnd && *pParen != '(') {
        // A delimiter has at most 16 characters, each printable ASCII other
        // than a parenthesis or a backslash: a quote may be one, a byte of
        // UTF-8 text or a line end may not.
        const unsigned char byte = *pParen;
        if (pParen - pOpen == 16 || byte == ')' || byte == '\\' || byte <= 0x20 || byte >= 0x7F) {
            return false;
        }
        ++pParen;
    }
    if (pParen >= pEnd) {
        return false;
    }
    const std::size_t delimiter = static_cast<std::size_t>(pParen - pOpen);
    const unsigned char* pClosed = pEnd;
    for (const unsigned char* pClose = pParen + 1; pClose < pEnd; ++pClose) {
        pClose = static_cast<const unsigned char*>(
            std::memchr(pClose, ')', static_cast<std::size_t>(pEnd - pClose)));
        if (pClose == nullptr) {
            break;
        }
        if (static_cast<std::size_t>(pEnd - pClose) >= delimiter + 2 &&
            std::memcmp(pClose + 1, pOpen, delimiter) == 0 && pClose[delimiter + 1] == '"') {
            pClosed = pClose + delimiter + 2;
            break;
        }
    }
    const unsigned char* pSuffix = settled(pClosed);
    const unsigned char* pTokenEnd =
        pSuffix < pEnd && Is(*pSuffix, kIdentifierStart) ? identifierEnd(pSuffix) : pClosed;
    token.kind = TokenKind::StringLiteral;
    token.rawBegin = static_cast<std::size_t>(pQuote - pBegin);
    token.rawEnd = static_cast<std::size_t>(pClosed - pBegin);
    token.end = static_cast<std::size_t>(pTokenEnd - pBegin);
    pAt = pTokenEnd;
    return true;
}

bool TokenStream::wantsHeaderName() const {
    if (!inDirective) {
        return false;
    }
    if (directiveTokens == 2) {
        return directiveWord == kInclude;
    }
    return directiveTokens >= 3 && lastWasOpenParen && beforeLastWasHasInclude;
}

void TokenStream::lexToken(StreamToken& token) {
    const unsigned char* const pStart = pAt;
    const unsigned char first = *pStart;
    token.begin = static_cast<std::size_t>(pStart - pBegin);
    const unsigned char* pTokenEnd = nullptr;
    const unsigned char* pQuote = pStart;  // where a quoted literal's quote stands
    if (Is(first, kIdentifierStart) || ucnEnd(pStart) != nullptr) {
        const unsigned char* const pWordEnd = identifierEnd(pStart);
        const unsigned char* const pAfter = settled(pWordEnd);
        const int after = CharAt(pAfter, pEnd);
        pTokenEnd = pWordEnd;
        token.kind = TokenKind::Identifier;
        if (after == '"' || after == '\'') {
            char word[4];
            const std::size_t length = ShortSpelling(pStart, pWordEnd, word, 3);
            const std::string_view spelled(word, length <= 3 ? length : 0);
            if (after == '"' && (spelled == "R" || spelled == "u8R" || spelled == "uR" ||
                                 spelled == "UR" || spelled == "LR")) {
                if (rawString(pAfter, token)) {
                    noteToken(token);
                    return;
                }
            } else if (spelled == "u8" || spelled == "u" || spelled == "U" || spelled == "L") {
                if (quotedEnd(pAfter) != nullptr) {
                    pQuote = pAfter;  // the literal keeps its prefix
                    pTokenEnd = nullptr;
                }
            }
        }
    } else if (Is(first, kDigit) ||
               (first == '.' &&
                Is(static_cast<unsigned char>(CharAt(settled(pStart + 1), pEnd)), kDigit))) {
        token.kind = TokenKind::Number;
        pTokenEnd = numberEnd(pStart);
    }
    if (pTokenEnd == nullptr) {
        const unsigned char quote = *pQuote;
        if (quote == '<' && wantsHeaderName()) {
            pTokenEnd = headerNameEnd(pQuote);
            token.kind = TokenKind::HeaderName;
        }
        if (pTokenEnd == nullptr && (quote == '"' || quote == '\'')) {
            pTokenEnd = quotedEnd(pQuote);
            if (pTokenEnd == nullptr) {
                token.kind = TokenKind::Other;
                pTokenEnd = pQuote + 1;
            } else {
                token.kind = quote == '"' ? TokenKind::StringLiteral : TokenKind::CharLiteral;
                const unsigned char* pSuffix = settled(pTokenEnd);
                if (pSuffix < pEnd && Is(*pSuffix, kIdentifierStart)) {
                    pTokenEnd = identifierEnd(pSuffix);
                }
            }
        }
        if (pTokenEnd == nullptr) {
            token.kind = TokenKind::Punctuator;
            // "<::" not followed by ':' or '>' is "<" then "::", so that a
            // template argument list can open with a qualified name.
            if (quote == '<') {
                const unsigned char* pSecond = settled(pQuote + 1);
                const unsigned char* pThird = settled(pSecond + 1);
                const int fourth = CharAt(settled(pThird + 1), pEnd);
                if (CharAt(pSecond, pEnd) == ':' && CharAt(pThird, pEnd) == ':' && fourth != ':' &&
                    fourth != '>') {
                    pTokenEnd = pQuote + 1;
                }
            }
            if (pTokenEnd == nullptr) {
                pTokenEnd = punctuatorEnd(pQuote);
            }
            if (pTokenEnd == nullptr) {
                token.kind = TokenKind::Other;
                pTokenEnd = pQuote + 1;
            }
        }
    }
    token.end = static_cast<std::size_t>(pTokenEnd - pBegin);
    token.rawBegin = token.rawEnd = token.end;
    pAt = pTokenEnd;
    noteToken(token);
}

// What a token does to the state the reading rules look at: a "#" or "%:"
// first on its line opens a directive; within one, the tokens are counted and
// the few that matter are remembered.
void TokenStream::noteToken(StreamToken& token) {
    const unsigned char* pStart = pBegin + token.begin;
    const unsigned char* pStop = pBegin + token.end;
    if (token.kind == TokenKind::Punctuator && atLineStart &&
        (pStop - pStart == 1 ? *pStart == '#' : *pStart == '%' && SpelledAs(pStart, pStop, "%:"))) {
        inDirective = true;
        directiveTokens = 1;
        directiveWord = kOtherWord;
        lastWasOpenParen = false;
        lastWasHasInclude = false;
        beforeLastWasHasInclude = false;
    } else if (inDirective) {
        const bool openParen = token.kind == TokenKind::Punctuator && *pStart == '(';
        if (openParen && !spaceBefore && directiveTokens == 3 && directiveWord == kDefine) {
            token.kind = TokenKind::MacroParams;
        }
        if (directiveTokens == 1 && token.kind == TokenKind::Identifier) {
            directiveWord = SpelledAs(pStart, pStop, "define") ? kDefine
                            : SpelledAs(pStart, pStop, "include") ||
                                    SpelledAs(pStart, pStop, "include_next") ||
                                    SpelledAs(pStart, pStop, "import")
                                ? kInclude
                                : kOtherWord;
        }
        beforeLastWasHasInclude = lastWasHasInclude;
        lastWasHasInclude =
            token.kind == TokenKind::Identifier && (SpelledAs(pStart, pStop, "__has_include") ||
                                                    SpelledAs(pStart, pStop, "__has_include_next"));
        lastWasOpenParen = openParen;
        ++directiveTokens;
    }
    atLineStart = false;
    spaceBefore = false;
}
