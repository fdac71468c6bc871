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

// The C library keeps the bytes it has read ahead of the stream's position in
// the stream's buffer (stream_buffer::ReadAhead); getc_unlocked takes its
// byte from there and moves the position on. Searching those bytes for the
// line end and moving the position past the line is what a loop of
// getc_unlocked does, a span at a time instead of a byte at a time. Where the
// buffer cannot be reached it shows no bytes, and every byte comes through
// getc_unlocked.
//
// Sets *pEnded to the byte that ended the line (EOF for the end of the stream
// or a read error) and returns the line, or null when memory ran out.
// The general case: the line goes on past the bytes in the buffer, and is
// gathered over refills.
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

char* ReadBuffered(std::FILE* pInFile, int* pEnded, std::size_t* pLength) {
    char* pStart = stream_buffer::ReadAhead(pInFile);
    const std::size_t available = stream_buffer::ReadAheadSize(pInFile);
    const std::size_t span = FirstOf<'\n', '\0'>(pStart, available);
    if (span == available) {
        return ReadSpanning(pInFile, pEnded, pLength);
    }
    // The whole line lies in the buffer, as nearly every line does: copied
    // once, straight into the result.
    *pEnded = static_cast<unsigned char>(pStart[span]);
    stream_buffer::ConsumeReadAheadTo(pInFile, pStart + span + 1);
    *pLength = span;
    char* pLine = new (std::nothrow) char[span + 1];
    if (pLine != nullptr) {
        std::memcpy(pLine, pStart, span);
        pLine[span] = '\0';
    }
    return pLine;
}
}  // namespace

char* ReadLine(std::FILE* pInFile, std::int16_t& EndOfFile) {
    std::size_t length = 0;
    return ReadLine(pInFile, EndOfFile, length);
}

char* ReadLine(std::FILE* pInFile, std::int16_t& EndOfFile, std::size_t& length) {
    // One pass over the stream's own buffer. Reading each line twice with a
    // seek in between would cost two system calls per line and would not work
    // on pipes at all; the result is the same string, flag and position.
    int ended = 0;
    char* pLineBuffer = nullptr;
    if (stream_buffer::LocksItself(pInFile)) {
        flockfile(pInFile);
        pLineBuffer = ReadBuffered(pInFile, &ended, &length);
        funlockfile(pInFile);
    } else {
        pLineBuffer = ReadBuffered(pInFile, &ended, &length);
    }
    if (ended == EOF) {
        EndOfFile = -1;
    }
    return pLineBuffer;
}
