#include "formatter/decode/source_lines.h"

#include <cstring>
#include <new>

#include "common/read_line.h"

SourceLines::SourceLines(std::FILE* pInFile) : pInFile(pInFile) {}

SourceLines::~SourceLines() {
    delete[] pRead;
}

std::int16_t SourceLines::next(char*& pLine, std::size_t& length) {
    pLine = nullptr;
    if (finished) {
        return 1;
    }
    if (pRead == nullptr) {
        pRead = ReadLine(pInFile, readEnded, readLength);
        if (pRead == nullptr) {
            return -1;
        }
        readStart = 0;
        if (readEnded != 0 && readLength == 0) {
            // Nothing follows the last line end, or the input is empty.
            delete[] pRead;
            pRead = nullptr;
            finished = true;
            return 1;
        }
    }
    // A carriage return that ends a line the reader ended at a line feed is
    // the first half of that line end and stays, as the reader keeps it; at
    // the end of the input it is a line end of its own.
    std::size_t searched = readLength;
    if (readEnded == 0 && searched > readStart) {
        --searched;
    }
    const char* pFrom = pRead + readStart;
    const void* pFound = std::memchr(pFrom, '\r', searched - readStart);
    if (pFound == nullptr) {
        // The rest is the last piece of the reader's line: moved to the front
        // of its text, which is handed over whole.
        length = readLength - readStart;
        if (readStart > 0) {
            std::memmove(pRead, pFrom, length + 1);
        }
        pLine = pRead;
        pRead = nullptr;
        finished = readEnded != 0;
        return 0;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(pFound) - pRead);
    length = end - readStart;
    pLine = new (std::nothrow) char[length + 1];
    if (pLine == nullptr) {
        return -1;
    }
    std::memcpy(pLine, pFrom, length);
    pLine[length] = '\0';
    readStart = end + 1;
    if (readStart == readLength && readEnded != 0) {
        // The input ends with this carriage return.
        delete[] pRead;
        pRead = nullptr;
        finished = true;
    }
    return 0;
}
