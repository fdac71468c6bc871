/*
 * Joins texts onto the end of one piece's text: keep measures it once, and append trusts that
 * length, so nothing else may change the text between calls.
 */
#include "formatter/construct/kept_text.h"

#include <cstring>
#include <new>

namespace construction {

void KeptText::keep(InputStruct* pNew) {
    pPiece = pNew;
    textLength = pNew != nullptr ? std::strlen(pNew->pData) : 0;
    room = textLength + 1;
}

bool KeptText::append(const char* pText, bool blank) {
    const std::size_t textAdded = std::strlen(pText);
    const std::size_t added = textAdded + (blank ? 1 : 0);
    if (textLength + added + 1 > room) {
        // Doubling keeps the copies of a growing text to twice its length.
        const std::size_t needed = textLength + added + 1;
        // Ten bytes have room 11: three more need 14, and 22 are taken.
        const std::size_t grown = needed > 2 * room ? needed : 2 * room;
        char* pGrown = new (std::nothrow) char[grown];
        if (pGrown == nullptr) {
            return false;
        }
        std::memcpy(pGrown, pPiece->pData, textLength);
        // pText is read after this, so it must not point into the piece's own text.
        delete[] pPiece->pData;
        pPiece->pData = pGrown;
        room = grown;
    }
    char* pTo = pPiece->pData + textLength;
    if (blank) {
        *pTo++ = ' ';
    }
    std::memcpy(pTo, pText, textAdded + 1);
    textLength += added;
    return true;
}

}  // namespace construction
