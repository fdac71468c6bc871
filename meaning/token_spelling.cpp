/*
 * Turns the bytes of a token into its spelling, leaving out each backslash that stands right
 * before a line end, together with that line end. ShortSpelling does so into a small buffer, on
 * which SpelledAs builds its test for a word. SpellingReader goes byte by byte instead, so a token
 * of whatever length needs no buffer, and it alone keeps the body of a raw string unspliced.
 */
#include "meaning/token_spelling.h"

#include <cstring>

std::size_t ShortSpelling(const unsigned char* pFrom, const unsigned char* pTo, char* pWord,
                          std::size_t capacity) {
    std::size_t length = 0;
    while (pFrom < pTo) {
        if (*pFrom == '\\' && pFrom + 1 < pTo && (pFrom[1] == '\n' || pFrom[1] == '\r')) {
            pFrom += pFrom[1] == '\r' && pFrom + 2 < pTo && pFrom[2] == '\n' ? 3 : 2;
            continue;
        }
        // Tested only after splices are skipped, so a full buffer followed by nothing but a splice
        // still counts as fitting.
        if (length == capacity) {
            return capacity + 1;
        }
        pWord[length++] = static_cast<char>(*pFrom++);
    }
    return length;
}

// pWord may have at most 24 characters: a longer spelling gives length 25, which then equals no
// word's length, so memcmp never reads past the buffer.
bool SpelledAs(const unsigned char* pFrom, const unsigned char* pTo, const char* pWord) {
    char spelling[24];
    const std::size_t length = ShortSpelling(pFrom, pTo, spelling, sizeof spelling);
    return length == std::strlen(pWord) && std::memcmp(spelling, pWord, length) == 0;
}

SpellingReader::SpellingReader(const char* pText, std::size_t length, const StreamToken& token)
    : pAt(reinterpret_cast<const unsigned char*>(pText) + token.begin),
      pRawBegin(reinterpret_cast<const unsigned char*>(pText) + token.rawBegin),
      pRawEnd(reinterpret_cast<const unsigned char*>(pText) + token.rawEnd),
      pTokenEnd(reinterpret_cast<const unsigned char*>(pText) + token.end),
      pTextEnd(reinterpret_cast<const unsigned char*>(pText) + length) {
    if (token.kind == TokenKind::DirectiveEnd) {
        pAt = pTokenEnd;
    }
}

int SpellingReader::next() {
    for (;;) {
        if (pAt >= pTokenEnd) {
            return -1;
        }
        const unsigned char byte = *pAt;
        // For a token without a raw part both bounds equal its end, so this branch is never taken.
        // The prefix and suffix of a raw string lie outside the bounds and do lose their splices.
        if (pAt >= pRawBegin && pAt < pRawEnd) {
            // The body of a raw string: as written, with its line ends as
            // line feeds.
            if (byte == '\r') {
                // CR LF gives one line feed, so a raw string reads the same whichever line ends
                // its text uses.
                pAt += pAt + 1 < pTextEnd && pAt[1] == '\n' ? 2 : 1;
                return '\n';
            }
            ++pAt;
            return byte;
        }
        if (byte == '\\' && pAt + 1 < pTextEnd && (pAt[1] == '\n' || pAt[1] == '\r')) {
            pAt += pAt[1] == '\r' && pAt + 2 < pTextEnd && pAt[2] == '\n' ? 3 : 2;
            continue;
        }
        ++pAt;
        return byte;
    }
}
