// MakeUnifiedDiff: the hunks of a unified diff between two texts, as git
// apply and patch take them. Lines are compared byte for byte, each with its
// line end: a line ends after a line feed, so a CR LF line keeps its carriage
// return, and a last line without a line feed is a line of its own.
#pragma once

#include <cstddef>

// Makes the hunks that turn pOld (oldLength bytes) into pNew (newLength
// bytes): each begins "@@ -start,count +start,count @@" and holds three lines
// of context before and after its changes; hunks whose context would touch
// are one hunk. A line without a line end (the last of its text) is followed
// by "\ No newline at end of file". No file header lines: the caller writes
// them. Either text may be empty; neither needs a NUL at its end, and NUL
// bytes are ordinary bytes.
//
// The changes are those of a shortest edit script (Myers' comparison, in
// linear space) wherever one stretch of the texts needs fewer than 256
// edits; beyond that a stretch is split where the search has got furthest,
// so the time stays bounded by the texts' length times that number, and the
// diff is still exact, though it may not be the shortest. Lines that occur
// in only one of the texts are changes before any search, so a text whose
// every line changes costs one pass.
//
// On success pDiff is a new[] text of diffLength bytes that the caller
// releases with delete[], or null with diffLength 0 when the texts are the
// same. False when memory ran out, or a text has more lines than 32 bits
// count; pDiff is then null.
bool MakeUnifiedDiff(const char* pOld, std::size_t oldLength, const char* pNew,
                     std::size_t newLength, char*& pDiff, std::size_t& diffLength);
