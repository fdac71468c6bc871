#include "formatter/decode/line_as_read.h"

#include <new>

// Out of line: most lines take keepLead, and the copy costs more than the
// call.
__attribute__((noinline)) bool LineAsRead::keepLine(const char* pLine, std::size_t length) {
    if (length + 1 > capacity) {
        char* pBigger = new (std::nothrow) char[length + 1];
        if (pBigger == nullptr) {
            return false;
        }
        delete[] pCopy;
        pCopy = pBigger;
        capacity = length + 1;
    }
    std::memcpy(pCopy, pLine, length);
    pCopy[length] = '\0';
    copyLength = length;
    isWhole = true;
    return true;
}
