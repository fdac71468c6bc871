// BackgroundWriter: a named output file is written from a second thread.
// Copying the formatted text into the file costs the system nearly as much
// as formatting it; with the writes on their own thread, the formatter goes
// on with the next block of lines while the last one is being written.
#pragma once

#include <cstdio>

// A stream to write to in place of pTarget, a stream just opened for writing
// to which nothing has been written yet. Its buffer is handed to a
// background thread that writes it to pTarget, in order, while the caller
// goes on. The stream takes pTarget over: closing it waits for every byte to
// be written, closes pTarget, and fails (EOF) when any write, the last flush
// or the close of pTarget failed. Once a write to pTarget has failed, later
// writes to the stream fail too, so its error flag shows it.
//
// One such stream is open at a time in the process: a run on another thread
// that opens its output while one is open gets its target back, as below.
// Returns pTarget itself, unchanged, when it is not a regular file, when it
// is the file standard output writes to, when another stream from here is
// open, or when no second thread or stream can be had; writing then goes
// straight to it.
std::FILE* OpenBackgroundOutput(std::FILE* pTarget);

// Waits until everything written to pOutFile and flushed has reached its
// target, for a stream from OpenBackgroundOutput; false when a write to the
// target has failed. True at once for any other stream.
bool OutputSettled(std::FILE* pOutFile);
