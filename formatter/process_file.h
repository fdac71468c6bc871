// ProcessFile: the formatting of one input stream into one output stream, line
// by line through the whole pipeline (reader, filter, decoder, construction,
// the passes over waiting lines and the writer), with the progress count. The
// program entry (LoadnRun) and the run in place (-in) both format through it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "formatter/decode/source_lines.h"
#include "settings/config.h"

// Formats the whole of pInFile into pOutFile. Returns 0 when everything was
// written, -1 on a memory failure or a read or write error of the streams
// (each with its message), -2 on a line construction error. The streams stay
// open and with the caller.
// With the style read from each file (config.style kStyleAuto), the settings
// are read from the window at the start of the input (ReadStyleAhead) before
// the first line is laid out, and the rest of the file follows them.
std::int16_t ProcessFile(std::FILE* pInFile, std::FILE* pOutFile, const Config& config);

// The same over the lines of sourceLines, which reads pInFile (checked for a
// read error at the end); the lines may have been read ahead already.
std::int16_t ProcessFile(SourceLines& sourceLines, std::FILE* pInFile, std::FILE* pOutFile,
                         const Config& config);

// With config.style kStyleAuto, reads the window at the start of
// sourceLines ahead (kStyleWindowBytes, formatter/infer/style_reader.h) and
// sets in config the settings the style reads from it, except those
// config.autoKept names; the lines stay held for formatting. Does nothing for
// any other style, or when the window has been read before. Returns 0, or -1
// when memory ran out (no message).
std::int16_t ReadStyleAhead(SourceLines& sourceLines, Config& config);

// Erases the progress number shown before: backspace, space, backspace once
// per decimal digit of number; nothing for 0.
void backSpaceIt(std::uint32_t number);

// The messages of a run that failed for lack of memory and of one whose output
// could not be written; LoadnRun prints them too.
extern const char kMemoryFailure[];
extern const char kWriteFailure[];
