#include "formatter/decode/source_lines.h"

#include <cstring>
#include <new>

#include "common/read_line.h"

SourceLines::SourceLines(std::FILE* pInFile) : pInFile(pInFile) {}

SourceLines::~SourceLines() {
    delete[] pRead;
    releaseHeld();
}

void SourceLines::releaseHeld() {
    for (std::size_t index = nextHeld; index < heldLines; ++index) {
        delete[] ppHeld[index];
    }
    delete[] ppHeld;
    delete[] pHeldLengths;
    ppHeld = nullptr;
    pHeldLengths = nullptr;
    heldLines = 0;
    nextHeld = 0;
    heldRoom = 0;
}

std::int16_t SourceLines::lookAhead(std::size_t windowBytes) {
    if (lookAheadDone || started) {
        return 0;
    }
    lookAheadDone = true;
    std::size_t bytes = 0;
    while (bytes < windowBytes) {
        char* pLine = nullptr;
        std::size_t length = 0;
        const std::int16_t got = read(pLine, length);
        if (got > 0) {
            return 0;
        }
        if (got < 0) {
            return -1;
        }
        if (heldLines == heldRoom) {
            // The arrays grow by half as much again, so that the lines of
            // the window are copied a few times at most.
            const std::size_t room = heldRoom < 64 ? 64 : heldRoom + heldRoom / 2;
            char** ppLines = new (std::nothrow) char*[room];
            std::size_t* pLengths = new (std::nothrow) std::size_t[room];
            if (ppLines == nullptr || pLengths == nullptr) {
                delete[] ppLines;
                delete[] pLengths;
                delete[] pLine;
                return -1;
            }
            for (std::size_t index = 0; index < heldLines; ++index) {
                ppLines[index] = ppHeld[index];
                pLengths[index] = pHeldLengths[index];
            }
            delete[] ppHeld;
            delete[] pHeldLengths;
            ppHeld = ppLines;
            pHeldLengths = pLengths;
            heldRoom = room;
        }
        ppHeld[heldLines] = pLine;
        pHeldLengths[heldLines] = length;
        ++heldLines;
        bytes += length + 1;
    }
    return 0;
}

std::int16_t SourceLines::next(char*& pLine, std::size_t& length) {
    started = true;
    if (nextHeld < heldLines) {
        pLine = ppHeld[nextHeld];
        length = pHeldLengths[nextHeld];
        ppHeld[nextHeld] = nullptr;
        ++nextHeld;
        if (nextHeld == heldLines) {
            releaseHeld();
        }
        return 0;
    }
    started = true;
    return read(pLine, length);
}

std::int16_t SourceLines::read(char*& pLine, std::size_t& length) {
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
