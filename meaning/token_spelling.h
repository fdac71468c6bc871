// The spelling of a token, or of a few bytes of a text, read with the line
// splices removed as the reading rules of meaning/token_stream.h say.
#pragma once

#include <cstddef>

#include "meaning/token_stream.h"

// The spelling of the bytes [pFrom, pTo) with splices removed, into pWord
// (room for capacity bytes); returns its length, or capacity + 1 when it is
// longer. Used for the few words the reading rules look at.
std::size_t ShortSpelling(const unsigned char* pFrom, const unsigned char* pTo, char* pWord,
                          std::size_t capacity);

// Whether the bytes [pFrom, pTo), splices removed, spell pWord.
bool SpelledAs(const unsigned char* pFrom, const unsigned char* pTo, const char* pWord);

// Reads the spelling of a token one byte at a time.
class SpellingReader {
  public:
    // pText and length as given to the TokenStream that found token.
    SpellingReader(const char* pText, std::size_t length, const StreamToken& token);

    // The next byte of the spelling (0 to 255), or -1 after the last.
    int next();

  private:
    const unsigned char* pAt;
    const unsigned char* pRawBegin;
    const unsigned char* pRawEnd;
    const unsigned char* pTokenEnd;
    const unsigned char* pTextEnd;
};
