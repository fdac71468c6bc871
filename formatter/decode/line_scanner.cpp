#include "formatter/decode/line_scanner.h"

#include <cstring>

namespace decoding {

namespace {
using code_text::IsRawPrefix;
using code_text::IsRawPrefixPart;
std::size_t SuffixEnd(const char* pText, std::size_t at);
std::size_t HeaderNameEnd(const char* pText, std::size_t length, std::size_t splice,
                          std::size_t firstCode, std::size_t from, std::size_t to, bool& continues);
}  // namespace

void ScanLine(const char* pText, std::size_t length, LineCarry& result, LineFacts& facts,
              unsigned char* pMarks) {
    const LexState startState = result.state;
    facts.lineComment = kNone;
    facts.blockOpener = kNone;
    facts.firstCode = kNone;
    result.continuesLine = false;
    std::size_t delimiterLength = 0;
    while (delimiterLength < kMaxDelimiter && result.rawDelimiter[delimiterLength] != '\0') {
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
                        result.continuesLine = true;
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
                        result.continuesLine = true;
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
                    result.continuesLine = true;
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
                        result.continuesLine = true;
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
                            result.continuesLine = true;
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
                         std::strncmp(pText + at + 1, result.rawDelimiter, delimiterLength) == 0 &&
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
                        result.continuesLine = true;
                        return;
                    }
                    result.afterSlash = false;
                    if (pText[index] == '*' || pText[index] == '/') {
                        result.state =
                            pText[index] == '*' ? LexState::BlockComment : LexState::LineComment;
                        (pText[index] == '*' ? facts.blockOpener : facts.lineComment) = index;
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
                        if (facts.firstCode == kNone) {
                            facts.firstCode = index;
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
                    result.continuesLine = true;
                    return;
                }
                if (index >= length) {
                    break;
                }
                char value = pText[index];
                if (value == '/' && pText[index + 1] == '*') {
                    result.state = LexState::BlockComment;
                    facts.blockOpener = index;
                    index += 2;
                } else if (value == '/' && pText[index + 1] == '/') {
                    facts.lineComment = index;
                    result.state = LexState::LineComment;
                    index += 2;
                } else if (facts.firstCode == kNone && !IsBlank(value)) {
                    facts.firstCode = index;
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
                            std::memcpy(result.rawDelimiter, pText + index + 1, size);
                            result.rawDelimiter[size] = '\0';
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
                    index = code_text::PastNumber(pText, length, index);
                } else if (IsIdentifierByte(value)) {
                    identifierStart = index;
                    while (IsIdentifierByte(pText[index])) {
                        ++index;
                    }
                    identifierEnd = index;
                    bool continues = false;
                    std::size_t header = HeaderNameEnd(pText, length, splice, facts.firstCode,
                                                       identifierStart, index, continues);
                    if (header != kNone) {
                        mark(index, header);
                        index = header;
                    }
                    if (continues) {
                        result.state = LexState::HeaderName;
                        result.continuesLine = true;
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
    result.continuesLine = result.state == LexState::LineComment && splice != kNone;
    return;
}

bool ResumeScan(const LineCarry& carry, Boolean inBlockComment, LineCarry& lineStart) {
    if (carry.state == LexState::RawString) {
        lineStart.state = LexState::RawString;
        for (std::size_t index = 0; index < kMaxDelimiter && carry.rawDelimiter[index] != '\0';
             ++index) {
            lineStart.rawDelimiter[index] = carry.rawDelimiter[index];
        }
        return true;
    }
    if (carry.continuesLine) {
        switch (carry.state) {
            case LexState::Literal:
                lineStart.state = LexState::Literal;
                lineStart.quote = carry.quote;
                lineStart.escaped = carry.escaped;
                break;
            case LexState::BlockComment:
                lineStart.state = LexState::BlockComment;
                lineStart.afterStar = true;
                break;
            case LexState::LineComment:
            case LexState::HeaderName:
                lineStart.state = carry.state;
                break;
            case LexState::Code:
            case LexState::RawString:
                lineStart.afterSlash = carry.afterSlash;
                lineStart.afterRawPrefix = carry.afterRawPrefix;
                std::memcpy(lineStart.rawPrefixPart, carry.rawPrefixPart,
                            sizeof lineStart.rawPrefixPart);
                break;
        }
        return true;
    }
    if (inBlockComment == True) {
        lineStart.state = LexState::BlockComment;
    }
    return false;
}

void LeftOpen(const LineCarry& lineEnd, LineCarry& next) {
    if (lineEnd.continuesLine) {
        next.continuesLine = true;
        switch (lineEnd.state) {
            case LexState::Literal:
                next.state = LexState::Literal;
                next.quote = lineEnd.quote;
                next.escaped = lineEnd.escaped;
                break;
            case LexState::BlockComment:
                next.state = LexState::BlockComment;
                next.afterStar = true;
                break;
            case LexState::LineComment:
            case LexState::HeaderName:
                next.state = lineEnd.state;
                break;
            case LexState::Code:
            case LexState::RawString:
                // One of these at most holds where a splice ends code.
                if (lineEnd.afterSlash) {
                    next.afterSlash = true;
                } else if (lineEnd.afterRawPrefix) {
                    next.afterRawPrefix = true;
                } else if (lineEnd.rawPrefixPart[0] != '\0') {
                    std::memcpy(next.rawPrefixPart, lineEnd.rawPrefixPart,
                                sizeof next.rawPrefixPart);
                }
                break;
        }
    } else if (lineEnd.state == LexState::RawString) {
        next.state = LexState::RawString;
        std::memcpy(next.rawDelimiter, lineEnd.rawDelimiter, sizeof next.rawDelimiter);
    }
}

std::size_t DirectiveNameAt(const char* pText, std::size_t firstCode) {
    if (pText[firstCode] == '#') {
        return firstCode + 1;
    }
    return pText[firstCode] == '%' && pText[firstCode + 1] == ':' ? firstCode + 2 : kNone;
}

namespace {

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

}  // namespace

}  // namespace decoding
