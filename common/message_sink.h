// MessageSink: where the calling thread prints the error messages of a run
// (a configuration file's errors, a memory failure, a line that cannot be
// laid out, a failed read or write). That is standard output, except where a
// run sets it: a run whose formatted text goes to standard output prints
// them to standard error, and a run in place gathers the messages of each
// file formatted on a job's thread, to print them with its report in the
// order of the files.
#pragma once

#include <cstdio>

// The calling thread's message stream: standard output unless set.
std::FILE* MessageSink();

// Sets the calling thread's message stream; null sets standard output again.
// The stream stays with the caller, who keeps it open while it is set.
void SetMessageSink(std::FILE* pSink);
