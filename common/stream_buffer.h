// StreamBuffer: the one place that reaches into a C stream's own buffer. The
// reader takes a line from the bytes the stream has read ahead, and the
// writer puts a line into the room left in the stream's buffer, each without
// a library call per byte; both programs also take over the locking of the
// streams they alone use. On glibc this reads and moves the FILE's buffer
// pointers. Everywhere else, and wherever KEMPT_PORTABLE_STREAMS is defined,
// the portable fallback shows no bytes read ahead and no room, so callers
// go through getc_unlocked and fwrite, with the same result.
#pragma once

#include <cstddef>
#include <cstdio>

#if defined(__GLIBC__) && !defined(KEMPT_PORTABLE_STREAMS)
#define KEMPT_STREAM_BUFFER_REACHABLE 1
#else
#define KEMPT_STREAM_BUFFER_REACHABLE 0
#endif

namespace stream_buffer {

// True where the stream's buffer is reached directly; false for the fallback.
constexpr bool kReachable = KEMPT_STREAM_BUFFER_REACHABLE != 0;

// The bytes a stream open for reading holds in its buffer ahead of its
// position, beginning at ReadAhead; getc_unlocked would return them in
// order. None in the fallback, and none before the first read.
inline char* ReadAhead(std::FILE* pFile) {
#if KEMPT_STREAM_BUFFER_REACHABLE
    return pFile->_IO_read_ptr;
#else
    (void)pFile;
    return nullptr;
#endif
}

inline std::size_t ReadAheadSize(std::FILE* pFile) {
#if KEMPT_STREAM_BUFFER_REACHABLE
    return static_cast<std::size_t>(pFile->_IO_read_end - pFile->_IO_read_ptr);
#else
    (void)pFile;
    return 0;
#endif
}

// Moves the stream's read position to pTo, which lies in the read-ahead
// bytes or just past them: the bytes before it count as read.
inline void ConsumeReadAheadTo(std::FILE* pFile, char* pTo) {
#if KEMPT_STREAM_BUFFER_REACHABLE
    pFile->_IO_read_ptr = pTo;
#else
    (void)pFile;
    (void)pTo;
#endif
}

// Where the next byte written to the stream goes in its buffer, and how many
// bytes fit there before the buffer must be flushed. The room is signed: a
// line-buffered stream holding part of a line has its position past the end.
// A line-buffered or unbuffered stream never shows room, nor does any stream
// in the fallback (zero).
inline char* WritePosition(std::FILE* pFile) {
#if KEMPT_STREAM_BUFFER_REACHABLE
    return pFile->_IO_write_ptr;
#else
    (void)pFile;
    return nullptr;
#endif
}

inline std::ptrdiff_t WriteRoom(std::FILE* pFile) {
#if KEMPT_STREAM_BUFFER_REACHABLE
    return pFile->_IO_write_end - pFile->_IO_write_ptr;
#else
    (void)pFile;
    return 0;
#endif
}

// Counts the bytes up to pTo, written into the room WriteRoom showed, as
// written to the stream, as putc_unlocked would have stored them.
inline void CommitWriteTo(std::FILE* pFile, char* pTo) {
#if KEMPT_STREAM_BUFFER_REACHABLE
    pFile->_IO_write_ptr = pTo;
#else
    (void)pFile;
    (void)pTo;
#endif
}

// Makes the stream leave its locking to the caller, for a stream that one
// thread at a time uses: it then no longer takes its lock for every call.
// Nothing for null, nor in the fallback.
void TakeOverLocking(std::FILE* pFile);

// False for a stream whose locking the caller has taken over
// (TakeOverLocking); true for every other stream, and always in the fallback.
inline bool LocksItself(std::FILE* pFile) {
#if KEMPT_STREAM_BUFFER_REACHABLE && defined(_IO_USER_LOCK)
    return (pFile->_flags & _IO_USER_LOCK) == 0;
#else
    (void)pFile;
    return true;
#endif
}

}  // namespace stream_buffer
