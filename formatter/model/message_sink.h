// MessageSink: where the formatting of one input prints its error messages
// (a memory failure, a line that cannot be laid out, a failed read or write).
// That is standard output, except while a run in place formats a file on a
// job's thread: its messages are then gathered for that file, and printed
// with its report in the order of the files.
#pragma once

#include <cstdio>

// The calling thread's message stream: standard output unless set.
std::FILE* MessageSink();

// Sets the calling thread's message stream; null sets standard output again.
// The stream stays with the caller, who keeps it open while it is set.
void SetMessageSink(std::FILE* pSink);
