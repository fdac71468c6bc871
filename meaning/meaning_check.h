// The check made before a formatted text replaces a file: the new text must
// hold the same preprocessing tokens and directive ends as the old one, as
// the comparer of code_meaning.h reads them.
#pragma once

#include <cstddef>
#include <cstdint>

// Compares pBefore (beforeLength bytes, the file as read) with pAfter
// (afterLength bytes, the formatted text); neither needs a terminating NUL.
//
// Returns 1 when the two hold the same tokens; 0 when they differ, with
// firstLine set to the line of the old text where the first difference
// stands and pDetail to a new text (new[], owned by the caller; null when no
// memory was left for it) telling the difference in one line; -1 when memory
// ran out for the comparison itself. pDetail is null on 1 and -1.
std::int16_t CheckMeaningKept(const char* pBefore, std::size_t beforeLength, const char* pAfter,
                              std::size_t afterLength, std::int32_t& firstLine, char*& pDetail);
