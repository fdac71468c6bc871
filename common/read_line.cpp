#include "common/read_line.h"

#include <cstring>
#include <new>

#include "common/first_of.h"
#include "common/stream_buffer.h"

namespace {
// Most lines fit here, so the common case costs one allocation: the result.
constexpr std::size_t kStackBytes = 4096;

// The line being gathered: the bytes seen so far, in the stack block or, once
// that is full, in a heap block that doubles as needed. When memory runs out
// the line is still consumed to its end, but nothing more is kept.
class LineBuffer {
  public:
    LineBuffer() = default;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    ~LineBuffer() {
        if (pBuffer != stackBuffer) {
            delete[] pBuffer;
        }
    }

    void append(const char* pBytes, std::size_t count) {
        if (outOfMemory || count == 0) {
            return;
        }
        if (capacity - lineLen < count && !grow(count)) {
            outOfMemory = true;
            return;
        }
        std::memcpy(pBuffer + lineLen, pBytes, count);
        lineLen += count;
    }

    // The line as a new text of exactly its size, or null when memory ran out
    // now or before.
    char* take(std::size_t* pLength) const {
        *pLength = lineLen;
        if (outOfMemory) {
            return nullptr;
        }
        char* pLine = new (std::nothrow) char[lineLen + 1];
        if (pLine != nullptr) {
            std::memcpy(pLine, pBuffer, lineLen);
            pLine[lineLen] = '\0';
        }
        return pLine;
    }

  private:
    bool grow(std::size_t count) {
        std::size_t newCapacity = capacity;
        while (newCapacity - lineLen < count) {
            if (newCapacity > static_cast<std::size_t>(-1) / 2) {
                return false;
            }
            newCapacity *= 2;
        }
        char* pBigger = new (std::nothrow) char[newCapacity];
        if (pBigger == nullptr) {
            return false;
        }
        std::memcpy(pBigger, pBuffer, lineLen);
        if (pBuffer != stackBuffer) {
            delete[] pBuffer;
        }
        pBuffer = pBigger;
        capacity = newCapacity;
        return true;
    }

    char stackBuffer[kStackBytes];
    char* pBuffer = stackBuffer;
    std::size_t capacity = kStackBytes;
    std::size_t lineLen = 0;
    bool outOfMemory = false;
};

// The bytes that end a line: newline or NUL.
bool EndsLine(int value) {
    return value == '\n' || value == '\0';
}

// A line that goes on past the bytes in the stream's buffer
// (reading::TakeWholeBufferedLine), gathered a span at a time over refills.
// Where the buffer cannot be reached it shows no bytes, and every byte comes
// through getc_unlocked.
//
// Sets *pEnded to the byte that ended the line (EOF for the end of the stream
// or a read error) and returns the line, or null when memory ran out.
__attribute__((noinline)) char* ReadSpanning(std::FILE* pInFile, int* pEnded,
                                             std::size_t* pLength) {
    LineBuffer line;
    for (;;) {
        char* pStart = stream_buffer::ReadAhead(pInFile);
        const std::size_t available = stream_buffer::ReadAheadSize(pInFile);
        if (available == 0) {
            // Refills the buffer, or reports the end of the stream.
            int testChar = getc_unlocked(pInFile);
            if (testChar == EOF || EndsLine(testChar)) {
                *pEnded = testChar;
                return line.take(pLength);
            }
            char value = static_cast<char>(testChar);
            line.append(&value, 1);
            continue;
        }
        const std::size_t span = FirstOf<'\n', '\0'>(pStart, available);
        if (span == available) {
            line.append(pStart, span);
            stream_buffer::ConsumeReadAheadTo(pInFile, pStart + span);
            continue;
        }
        // The line ends inside the buffer.
        *pEnded = static_cast<unsigned char>(pStart[span]);
        stream_buffer::ConsumeReadAheadTo(pInFile, pStart + span + 1);
        line.append(pStart, span);
        return line.take(pLength);
    }
}

}  // namespace

namespace reading {

char* ReadLineSlowly(std::FILE* pInFile, std::int16_t& EndOfFile, std::size_t& length) {
    // One pass over the stream's own buffer. Reading each line twice with a
    // seek in between would cost two system calls per line and would not work
    // on pipes at all; the result is the same string, flag and position.
    const bool locks = stream_buffer::LocksItself(pInFile);
    if (locks) {
        flockfile(pInFile);
    }
    char* pLine = nullptr;
    if (!TakeWholeBufferedLine(pInFile, pLine, length)) {
        int ended = 0;
        pLine = ReadSpanning(pInFile, &ended, &length);
        if (ended == EOF) {
            EndOfFile = -1;
        }
    }
    if (locks) {
        funlockfile(pInFile);
    }
    return pLine;
}

}  // namespace reading

char* ReadLine(std::FILE* pInFile, std::int16_t& EndOfFile) {
    std::size_t length = 0;
    return ReadLine(pInFile, EndOfFile, length);
}
