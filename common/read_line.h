// ReadLine: the line reader both programs use. It returns each line of a
// stdio stream as a heap text of exactly the line's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/first_of.h"
#include "common/stream_buffer.h"

// Reads the next line from pInFile: the bytes up to, not including, the first
// newline (10), NUL byte or the end of the stream. The byte that ended the
// line is consumed but not stored; a carriage return before a newline is kept.
//
// Returns a new NUL-terminated text made with new (std::nothrow) char[],
// owned by the caller, who releases it with delete[]. Returns null when no
// memory was available for it; that line has then been consumed and is lost.
//
// EndOfFile belongs to the caller, who sets it to 0 before the first call.
// It is set to -1 when the line was ended by the end of the stream (or a read
// error) and is never cleared. A stream that ends with a newline therefore
// yields one more, empty, line. Works the same on files, pipes and terminals,
// and lines have no length limit.
char* ReadLine(std::FILE* pInFile, std::int16_t& EndOfFile);

// The same, and length receives the length of the text returned (strlen of
// it); when null is returned, its value means nothing.
inline char* ReadLine(std::FILE* pInFile, std::int16_t& EndOfFile, std::size_t& length);

// The parts of ReadLine.
namespace reading {

// The C library keeps the bytes it has read ahead of the stream's position in
// the stream's buffer (stream_buffer::ReadAhead); getc_unlocked takes its
// byte from there and moves the position on. When those bytes hold the end of
// the next line, as they do for nearly every line, the line is taken from
// there: copied once, straight into the result (null when memory ran out),
// and the position moved past its end, as a loop of getc_unlocked would.
// False, with nothing consumed, when the line goes on past the buffered
// bytes; where the buffer cannot be reached it shows none.
inline bool TakeWholeBufferedLine(std::FILE* pInFile, char*& pLine, std::size_t& length) {
    char* pStart = stream_buffer::ReadAhead(pInFile);
    const std::size_t available = stream_buffer::ReadAheadSize(pInFile);
    const std::size_t span = FirstOf<'\n', '\0'>(pStart, available);
    if (span == available) {
        return false;
    }
    stream_buffer::ConsumeReadAheadTo(pInFile, pStart + span + 1);
    length = span;
    // The text is made a whole number of blocks long (no more than the heap
    // gives anyway), so that, while the buffer holds that many bytes, the line
    // is copied a block at a time: a line's length varies from one line to the
    // next, and a copy of any length costs more in its branches than the
    // bytes of the last block do.
    constexpr std::size_t kBlock = 16;
    const std::size_t size = (span / kBlock + 1) * kBlock;
    pLine = new (std::nothrow) char[size];
    if (pLine != nullptr) {
        if (size <= available) {
            for (std::size_t done = 0; done < size; done += kBlock) {
                std::memcpy(pLine + done, pStart + done, kBlock);
            }
        } else {
            std::memcpy(pLine, pStart, span);
        }
        pLine[span] = '\0';
    }
    return true;
}

// ReadLine for a stream that takes its lock or a line that is not all in the
// stream's buffer.
char* ReadLineSlowly(std::FILE* pInFile, std::int16_t& EndOfFile, std::size_t& length);

}  // namespace reading

// A line of a stream whose locking the caller has taken over, all in the
// stream's buffer, is read in the caller; the rest out of line.
inline char* ReadLine(std::FILE* pInFile, std::int16_t& EndOfFile, std::size_t& length) {
    char* pLine = nullptr;
    if (!stream_buffer::LocksItself(pInFile) &&
        reading::TakeWholeBufferedLine(pInFile, pLine, length)) {
        return pLine;
    }
    return reading::ReadLineSlowly(pInFile, EndOfFile, length);
}
