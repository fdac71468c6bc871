#include "meaning/meaning_check.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/first_of.h"
#include "meaning/line_match.h"
#include "meaning/token_spelling.h"
#include "meaning/token_stream.h"

namespace {

// How far the check reads on between two calls of a text's pPassed.
constexpr std::size_t kPassedStep = 256 * 1024;

// One of the two texts, and the reader that goes through it.
struct Side {
    explicit Side(const MeaningText& meaningText)
        : text(meaningText), stream(meaningText.pBytes, meaningText.length) {}

    const unsigned char* at(std::size_t offset) const {
        return reinterpret_cast<const unsigned char*>(text.pBytes) + offset;
    }
    const unsigned char* end() const { return at(text.length); }

    // Tells the text's owner, each kPassedStep bytes, what has been read.
    void notePassed() {
        const std::size_t position = stream.position();
        if (position >= nextPassed) {
            if (text.pPassed != nullptr) {
                text.pPassed(text.pContext, position);
            }
            nextPassed = position + kPassedStep;
        }
    }

    const MeaningText& text;
    TokenStream stream;
    std::size_t nextPassed = kPassedStep;
};

// Whether the token's bytes hold a splice or a carriage return, so that its
// spelling may differ from them.
bool MaySpellOtherwise(const Side& side, const StreamToken& token) {
    const char* pStart = side.text.pBytes + token.begin;
    const std::size_t length = token.end - token.begin;
    return FirstOf<'\\', '\r'>(pStart, length) < length;
}

bool SameToken(const Side& a, const StreamToken& x, const Side& b, const StreamToken& y) {
    if (x.kind != y.kind) {
        return false;
    }
    const std::size_t length = x.end - x.begin;
    // The same bytes spell the same; nearly every token ends here.
    if (length == y.end - y.begin && x.rawBegin - x.begin == y.rawBegin - y.begin &&
        x.rawEnd - x.begin == y.rawEnd - y.begin &&
        std::memcmp(a.at(x.begin), b.at(y.begin), length) == 0) {
        return true;
    }
    if (!MaySpellOtherwise(a, x) && !MaySpellOtherwise(b, y)) {
        return false;
    }
    SpellingReader left(a.text.pBytes, a.text.length, x);
    SpellingReader right(b.text.pBytes, b.text.length, y);
    for (;;) {
        const int byte = left.next();
        if (byte != right.next()) {
            return false;
        }
        if (byte < 0) {
            return true;
        }
    }
}

// The last few tokens of the old text, for the description of a difference.
struct RecentTokens {
    static constexpr std::size_t kKept = 4;
    StreamToken tokens[kKept];
    std::size_t count = 0;  // tokens read in all; the last kKept are kept

    void add(const StreamToken& token) { tokens[count++ % kKept] = token; }
};

// Where the two texts first differ: the token of each there, or none where
// a text has ended.
struct Difference {
    bool inBefore = false;
    bool inAfter = false;
    StreamToken before;
    StreamToken after;
};

// Reads both texts to their first difference. True when they hold the same
// tokens. pRecent, when given, gets the old text's tokens as they are read.
bool SameTokens(Side& a, Side& b, MeaningReading reading, Difference& difference,
                RecentTokens* pRecent) {
    const bool linesAtOnce = reading == MeaningReading::LinesAtOnce;
    for (;;) {
        StreamPlace placeA = a.stream.advance(linesAtOnce);
        StreamPlace placeB = b.stream.advance(linesAtOnce);
        if (linesAtOnce) {
            // At two line starts the readers are in the same state, whatever
            // came before: a line the same in both is stepped over, and so
            // is a line without tokens on either side.
            while (placeA == StreamPlace::LineStart && placeB == StreamPlace::LineStart) {
                const unsigned char* pLineA = a.at(a.stream.position());
                const unsigned char* pLineB = b.at(b.stream.position());
                if (SameLineAhead(pLineA, a.end(), pLineB, b.end())) {
                    a.stream.skipLineTo(static_cast<std::size_t>(pLineA - a.at(0)));
                    b.stream.skipLineTo(static_cast<std::size_t>(pLineB - b.at(0)));
                } else if (EmptyLineAhead(pLineA, a.end())) {
                    a.stream.skipLineTo(static_cast<std::size_t>(pLineA - a.at(0)));
                } else if (EmptyLineAhead(pLineB, b.end())) {
                    b.stream.skipLineTo(static_cast<std::size_t>(pLineB - b.at(0)));
                } else {
                    break;
                }
                placeA = a.stream.advance(true);
                placeB = b.stream.advance(true);
            }
            if (placeA == StreamPlace::LineStart) {
                placeA = a.stream.advance(false);
            }
            if (placeB == StreamPlace::LineStart) {
                placeB = b.stream.advance(false);
            }
        }
        a.notePassed();
        b.notePassed();
        difference.inBefore = placeA != StreamPlace::End;
        difference.inAfter = placeB != StreamPlace::End;
        if (difference.inBefore) {
            a.stream.read(difference.before);
        }
        if (difference.inAfter) {
            b.stream.read(difference.after);
        }
        if (!difference.inBefore || !difference.inAfter) {
            return !difference.inBefore && !difference.inAfter;
        }
        if (!SameToken(a, difference.before, b, difference.after)) {
            return false;
        }
        if (pRecent != nullptr) {
            pRecent->add(difference.before);
        }
    }
}

// The line of offset in text: 1 and one more for each line end before it (a
// line feed, or a carriage return that no line feed follows). With
// feedsOnly, the line feeds alone are counted.
std::int32_t LineOf(const Side& side, std::size_t offset, bool feedsOnly) {
    const char* const pText = side.text.pBytes;
    std::size_t lines = 1;
    std::size_t at = 0;
    std::size_t nextPassed = kPassedStep;
    while (at < offset) {
        at += feedsOnly ? FirstOf<'\n'>(pText + at, offset - at)
                        : FirstOf<'\n', '\r'>(pText + at, offset - at);
        if (at >= offset) {
            break;
        }
        if (pText[at] == '\n' || at + 1 >= side.text.length || pText[at + 1] != '\n') {
            ++lines;
        }
        ++at;
        if (at >= nextPassed) {
            if (side.text.pPassed != nullptr) {
                side.text.pPassed(side.text.pContext, at);
            }
            nextPassed = at + kPassedStep;
        }
    }
    return static_cast<std::int32_t>(lines);
}

// A line of text built in a fixed buffer; what does not fit is cut off.
class Message {
  public:
    void add(const char* pText) { add(pText, std::strlen(pText)); }
    void add(const char* pText, std::size_t length) {
        for (std::size_t index = 0; index < length && used + 1 < sizeof buffer; ++index) {
            buffer[used++] = pText[index];
        }
        buffer[used] = '\0';
    }
    void add(char byte) { add(&byte, 1); }
    void addNumber(long number) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%ld", number);
        add(digits);
    }
    std::size_t size() const { return used; }
    const char* text() const { return buffer; }

  private:
    char buffer[1024] = {};
    std::size_t used = 0;
};

// A token as the description shows it: between backquotes, with control
// characters escaped and the spelling cut after about 60 characters.
void AddShown(Message& message, const Side& side, const StreamToken* pToken) {
    if (pToken == nullptr) {
        message.add("end of text");
        return;
    }
    if (pToken->kind == TokenKind::DirectiveEnd) {
        message.add("end of directive");
        return;
    }
    message.add('`');
    SpellingReader reader(side.text.pBytes, side.text.length, *pToken);
    std::size_t shown = 0;
    for (int byte = reader.next(); byte >= 0; byte = reader.next()) {
        if (shown >= 60) {
            message.add("...");
            break;
        }
        char escaped[8];
        if (byte == '\n') {
            std::strcpy(escaped, "\\n");
        } else if (byte == '\t') {
            std::strcpy(escaped, "\\t");
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            escaped[0] = '\\';
            escaped[1] = 'x';
            escaped[2] = kHex[byte >> 4];
            escaped[3] = kHex[byte & 15];
            escaped[4] = '\0';
        } else {
            escaped[0] = static_cast<char>(byte);
            escaped[1] = '\0';
        }
        message.add(escaped);
        shown += std::strlen(escaped);
    }
    message.add('`');
    if (pToken->kind == TokenKind::MacroParams) {
        message.add(" opening a parameter list");
    }
}

// A token of the context: its spelling as it is, cut after 30 bytes.
void AddContext(Message& message, const Side& side, const StreamToken& token) {
    if (token.kind == TokenKind::DirectiveEnd) {
        message.add("<eod>");
        return;
    }
    SpellingReader reader(side.text.pBytes, side.text.length, token);
    for (std::size_t count = 0;; ++count) {
        const int byte = reader.next();
        if (byte < 0) {
            return;
        }
        if (count == 30) {
            message.add("...");
            return;
        }
        message.add(static_cast<char>(byte));
    }
}

// «line 3 vs line 4: `b` vs end of directive, after `x = a +`»: the lines of
// the first difference in each text, the two tokens there and up to four
// tokens before them.
void Describe(Message& message, const Side& a, const Side& b, const Difference& difference,
              const RecentTokens& recent, std::int32_t firstLine) {
    message.add("line ");
    message.addNumber(firstLine);
    message.add(" vs line ");
    message.addNumber(difference.inAfter ? LineOf(b, difference.after.begin, false)
                                         : LineOf(b, b.text.length, true));
    message.add(": ");
    AddShown(message, a, difference.inBefore ? &difference.before : nullptr);
    message.add(" vs ");
    AddShown(message, b, difference.inAfter ? &difference.after : nullptr);
    const std::size_t shown =
        recent.count < RecentTokens::kKept ? recent.count : RecentTokens::kKept;
    for (std::size_t index = recent.count - shown; index < recent.count; ++index) {
        message.add(index == recent.count - shown ? ", after `" : " ");
        AddContext(message, a, recent.tokens[index % RecentTokens::kKept]);
    }
    if (shown > 0) {
        message.add('`');
    }
}

}  // namespace

std::int16_t CheckMeaningKept(const MeaningText& before, const MeaningText& after,
                              std::int32_t& firstLine, char*& pDetail, MeaningReading reading) {
    pDetail = nullptr;
    {
        Side a(before);
        Side b(after);
        Difference difference;
        if (SameTokens(a, b, reading, difference, nullptr)) {
            return 1;
        }
    }
    // The description needs the tokens before the difference, which a read
    // that steps over lines has not looked at: both texts are read again,
    // token by token, to the same place.
    Side a(before);
    Side b(after);
    Difference difference;
    RecentTokens recent;
    SameTokens(a, b, MeaningReading::TokenByToken, difference, &recent);
    firstLine = difference.inBefore ? LineOf(a, difference.before.begin, false)
                                    : LineOf(a, before.length, true);
    Message message;
    Describe(message, a, b, difference, recent, firstLine);
    pDetail = new (std::nothrow) char[message.size() + 1];
    if (pDetail != nullptr) {
        std::memcpy(pDetail, message.text(), message.size() + 1);
    }
    return 0;
}

std::int16_t CheckMeaningKept(const char* pBefore, std::size_t beforeLength, const char* pAfter,
                              std::size_t afterLength, std::int32_t& firstLine, char*& pDetail) {
    MeaningText before;
    before.pBytes = pBefore;
    before.length = beforeLength;
    MeaningText after;
    after.pBytes = pAfter;
    after.length = afterLength;
    return CheckMeaningKept(before, after, firstLine, pDetail);
}
