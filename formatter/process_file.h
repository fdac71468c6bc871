// ProcessFile: the formatting of one input stream into one output stream, line
// by line through the whole pipeline (reader, filter, decoder, construction,
// the passes over waiting lines and the writer), with the progress count. The
// program entry (LoadnRun) and the run in place (-in) both format through it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "settings/config.h"

// Formats the whole of pInFile into pOutFile. Returns 0 when everything was
// written, -1 on a memory failure or a read or write error of the streams
// (each with its message), -2 on a line construction error. The streams stay
// open and with the caller.
std::int16_t ProcessFile(std::FILE* pInFile, std::FILE* pOutFile, const Config& config);

// Erases the progress number shown before: backspace, space, backspace once
// per decimal digit of number; nothing for 0.
void backSpaceIt(std::uint32_t number);

// The messages of a run that failed for lack of memory and of one whose output
// could not be written; LoadnRun prints them too.
extern const char kMemoryFailure[];
extern const char kWriteFailure[];
