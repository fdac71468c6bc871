// Run control: the whole run of the formatter from the command line to the
// exit status, and the per-line processing loop with its progress count.
#pragma once

#include <cstdint>
#include <cstdio>

#include "settings/config.h"

// One run of kemptcpp. Returns 0 on success, -1 on an error or after the
// help screen, -2 after a line construction error.
std::int16_t LoadnRun(int argc, char** argv);

// Formats the whole of pInFile into pOutFile. Returns 0 when everything was
// written, -1 on a memory failure or a read or write error of the streams
// (each with its message), -2 on a line construction error. The streams stay
// open and with the caller.
std::int16_t ProcessFile(std::FILE* pInFile, std::FILE* pOutFile, const Config& config);

// Erases the progress number shown before: backspace, space, backspace once
// per decimal digit of number; nothing for 0.
void backSpaceIt(std::uint32_t number);
