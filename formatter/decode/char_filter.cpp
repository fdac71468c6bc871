#include "formatter/decode/char_filter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "formatter/decode/line_decoder.h"

namespace {

bool IsQuoteChar(unsigned char c) {
    return c == '"' || c == '\'';
}

// Mode 1 keeps the tab and printable ASCII; mode 3 also keeps 0xB0..0xFF, the
// line-drawing and block characters of the 8-bit character set. The NUL that
// ends the text never gets here.
constexpr bool IsRemovable(unsigned char c, std::int16_t stripNonAscii) {
    if (c == 0x09) {
        return false;
    }
    if (c < 0x20) {
        return true;
    }
    if (c <= 0x7E) {
        return false;
    }
    return stripNonAscii == 1 || c <= 0xAF;
}

// For modes 1 and 3: the bytes a first look along a line stops at, the
// removable ones and the NUL at its end.
struct FilterStops {
    bool of[2][256];
    constexpr FilterStops() : of() {
        for (int c = 0; c < 256; ++c) {
            of[0][c] = c == 0 || IsRemovable(static_cast<unsigned char>(c), 1);
            of[1][c] = c == 0 || IsRemovable(static_cast<unsigned char>(c), 3);
        }
    }
};
constexpr FilterStops kFilterStops;

void WriteOctalEscape(char* pOut, unsigned char value) {
    pOut[0] = '\\';
    pOut[1] = static_cast<char>('0' + ((value >> 6) & 7));
    pOut[2] = static_cast<char>('0' + ((value >> 3) & 7));
    pOut[3] = static_cast<char>('0' + (value & 7));
}

// Whether a removable byte counts as quoted depends only on the quote
// characters around it, so the answer holds for the whole stretch between two
// quote characters and the test runs once per stretch. That keeps a long line
// linear: the test walks out to the nearest quotes on each side, and the
// stretches do not overlap.
class StretchQuoteTest {
  public:
    explicit StretchQuoteTest(const char* pLineStart) : pLineStart(pLineStart) {}
    void passQuote() { known = false; }
    bool isQuoted(const char* pByte) {
        if (!known) {
            quoted = CheckCharsWithinQuotes(pByte, pByte, pLineStart) != 0;
            known = true;
        }
        return quoted;
    }

  private:
    const char* pLineStart;
    bool known = false;
    bool quoted = false;
};

struct WalkCounts {
    std::size_t deleted = 0;
    std::size_t converted = 0;
};

// Walks the line from the left as the filter edits it: unquoted removable
// bytes go, quoted ones are converted while mayConvert holds and no line
// comment has come to stand before pTargetQuote, and are kept otherwise.
// The line itself is only read, so every quote test sees it as it was read;
// deleting or converting a byte never moves a quote character, so the tests
// agree with those on the edited line. pOut, when not null, receives the
// result (without the NUL) and must have room for it; with null the walk only
// counts.
//
// mayConvert already includes the line's own "//" ahead of the target quote.
// What the walk must still notice is a "//" that only appears once the bytes
// between two slashes have been deleted: from then on that comment stands
// before the target quote, and later quoted bytes are no longer converted.
WalkCounts WalkForward(const char* pLine, std::int16_t stripNonAscii, bool mayConvert,
                       const char* pTargetQuote, char* pOut) {
    WalkCounts counts;
    StretchQuoteTest quoteTest(pLine);
    bool targetPassed = false;
    bool joinedComment = false;
    unsigned char lastWritten = 0;
    std::size_t out = 0;
    for (const char* p = pLine; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (IsRemovable(c, stripNonAscii)) {
            if (!quoteTest.isQuoted(p)) {
                ++counts.deleted;
                continue;
            }
            if (mayConvert && !joinedComment) {
                ++counts.converted;
                if (pOut != nullptr) {
                    WriteOctalEscape(pOut + out, c);
                }
                out += 4;
                lastWritten = '0';
                continue;
            }
        } else if (IsQuoteChar(c)) {
            quoteTest.passQuote();
            if (p == pTargetQuote) {
                targetPassed = true;
            }
        } else if (c == '/' && lastWritten == '/' && !targetPassed) {
            joinedComment = true;
        }
        if (pOut != nullptr) {
            pOut[out] = static_cast<char>(c);
        }
        ++out;
        lastWritten = c;
    }
    return counts;
}

// Deletes, in place, every removable byte that is not quoted. Works from the
// end of the line towards its start, so that whenever a byte is tested the
// text up to it is still the line as read; behind it the nearest quote
// character is the same one as on the line as read, which is all the quote
// test looks for there. The kept text gathers at the end of the buffer and is
// moved to the front at the close.
void DeleteUnquoted(char* pLine, std::int16_t stripNonAscii) {
    const std::size_t length = std::strlen(pLine);
    StretchQuoteTest quoteTest(pLine);
    std::size_t keptStart = length;
    for (std::size_t r = length; r-- > 0;) {
        const unsigned char c = static_cast<unsigned char>(pLine[r]);
        if (IsRemovable(c, stripNonAscii)) {
            if (!quoteTest.isQuoted(pLine + r)) {
                continue;
            }
        } else if (IsQuoteChar(c)) {
            quoteTest.passQuote();
        }
        pLine[--keptStart] = static_cast<char>(c);
    }
    std::memmove(pLine, pLine + keptStart, length - keptStart);
    pLine[length - keptStart] = '\0';
}

// True when the eight bytes at pBytes are all printable ASCII (0x20 to 0x7E),
// which no mode removes.
bool AllPrintable(const char* pBytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    std::uint64_t word;
    std::memcpy(&word, pBytes, sizeof word);
    // A byte below 0x20, or above 0x7E, sets its high bit in one of these.
    const std::uint64_t below = (word - kOnes * 0x20) & ~word;
    const std::uint64_t above = (word + kOnes * (0x7F - 0x7E)) | word;
    return ((below | above) & kHighs) == 0;
}

// The first removable byte of pLine by pStops, or null when it has none.
// Eight bytes at a time are passed over while they are all printable; any
// other eight are looked at byte by byte. The last eight bytes of the line are
// tested together, overlapping bytes already passed.
const char* FirstStop(const char* pLine, const bool* pStops) {
    const std::size_t length = std::strlen(pLine);
    std::size_t at = 0;
    while (at < length) {
        if (at + 8 <= length) {
            if (AllPrintable(pLine + at)) {
                at += 8;
                continue;
            }
        } else if (length >= 8 && AllPrintable(pLine + length - 8)) {
            return nullptr;
        }
        const std::size_t stretchEnd = at + 8 < length ? at + 8 : length;
        for (; at < stretchEnd; ++at) {
            if (pStops[static_cast<unsigned char>(pLine[at])]) {
                return pLine + at;
            }
        }
    }
    return nullptr;
}

}  // namespace

char* StripNonPrintables(char* pLine, std::int16_t stripNonAscii, Boolean quotesToOctal) {
    if (pLine == nullptr || (stripNonAscii != 1 && stripNonAscii != 3)) {
        return pLine;
    }
    // Most lines hold no byte the filter takes out, and are left as they are.
    if (FirstStop(pLine, kFilterStops.of[stripNonAscii == 1 ? 0 : 1]) == nullptr) {
        return pLine;
    }

    // Conversion is ruled by the line's first double quote (its first single
    // quote when it has no double quote): a line comment that begins before
    // it means the quoted bytes stand in comment text, and they stay as they
    // are.
    const char* pTargetQuote = std::strchr(pLine, '"');
    if (pTargetQuote == nullptr) {
        pTargetQuote = std::strchr(pLine, '\'');
    }
    const bool mayConvert = quotesToOctal == True && pTargetQuote != nullptr &&
                            CheckCharsNotCppComments(pTargetQuote, pLine) == 0;

    if (mayConvert) {
        const WalkCounts counts = WalkForward(pLine, stripNonAscii, true, pTargetQuote, nullptr);
        if (counts.converted > 0) {
            const std::size_t length = std::strlen(pLine);
            // Each escape takes four bytes where the byte took one; the
            // result is never longer than five times the line.
            if (length > (SIZE_MAX - 1) / 5) {
                delete[] pLine;
                return nullptr;
            }
            const std::size_t newLength = length - counts.deleted + 3 * counts.converted;
            char* pNewLine = new (std::nothrow) char[newLength + 1];
            if (pNewLine == nullptr) {
                delete[] pLine;
                return nullptr;
            }
            WalkForward(pLine, stripNonAscii, true, pTargetQuote, pNewLine);
            pNewLine[newLength] = '\0';
            delete[] pLine;
            return pNewLine;
        }
        if (counts.deleted == 0) {
            return pLine;
        }
    }
    DeleteUnquoted(pLine, stripNonAscii);
    return pLine;
}

char* ConvertCharToOctal(unsigned char value) {
    char* pEscape = new (std::nothrow) char[5];
    if (pEscape == nullptr) {
        return nullptr;
    }
    WriteOctalEscape(pEscape, value);
    pEscape[4] = '\0';
    return pEscape;
}
