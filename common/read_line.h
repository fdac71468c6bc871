// ReadLine: the line reader both programs use. It returns each line of a
// stdio stream as a heap text of exactly the line's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
char* ReadLine(std::FILE* pInFile, std::int16_t& EndOfFile, std::size_t& length);
