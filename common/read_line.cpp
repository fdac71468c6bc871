#include "common/read_line.h"

#include <cstring>
#include <new>

namespace {
// Most lines fit here, so the common case costs one allocation: the result.
constexpr std::size_t kStackBytes = 4096;
}  // namespace

char* ReadLine(std::FILE* pInFile, std::int16_t& EndOfFile) {
    // One pass over the stream's own buffer. Reading each line twice with a
    // seek in between would cost two system calls per line and would not work
    // on pipes at all; the result is the same string, flag and position.
    char stackBuffer[kStackBytes];
    char* pBuffer = stackBuffer;
    std::size_t capacity = kStackBytes;
    std::size_t lineLen = 0;
    bool outOfMemory = false;

    flockfile(pInFile);
    int testChar;
    for (;;) {
        testChar = getc_unlocked(pInFile);
        if (testChar == EOF || testChar == '\n' || testChar == '\0') {
            break;
        }
        if (outOfMemory) {
            continue;  // the line is lost, but it is still consumed
        }
        if (lineLen == capacity) {
            std::size_t newCapacity = capacity * 2;
            char* pBigger = new (std::nothrow) char[newCapacity];
            if (pBigger == nullptr) {
                outOfMemory = true;
                continue;
            }
            std::memcpy(pBigger, pBuffer, lineLen);
            if (pBuffer != stackBuffer) {
                delete[] pBuffer;
            }
            pBuffer = pBigger;
            capacity = newCapacity;
        }
        pBuffer[lineLen++] = static_cast<char>(testChar);
    }
    funlockfile(pInFile);

    if (testChar == EOF) {
        EndOfFile = -1;
    }
    char* pLineBuffer = nullptr;
    if (!outOfMemory) {
        pLineBuffer = new (std::nothrow) char[lineLen + 1];
        if (pLineBuffer != nullptr) {
            std::memcpy(pLineBuffer, pBuffer, lineLen);
            pLineBuffer[lineLen] = '\0';
        }
    }
    if (pBuffer != stackBuffer) {
        delete[] pBuffer;
    }
    return pLineBuffer;
}
