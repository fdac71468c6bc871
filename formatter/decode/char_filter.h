// The optional character filter: takes control and non-ASCII bytes out of an
// input line before it is decoded, or turns them into octal escapes inside
// quoted literals.
#pragma once

#include <cstdint>

#include "settings/config.h"

// Filters pLine (a heap text, taken over) by mode stripNonAscii (1: ASCII
// only, 3: keep 0xB0..0xFF; any other value filters nothing). Returns the
// text to go on with: pLine itself, edited in place, when no byte was
// converted; a new heap text when a byte was converted (pLine freed); null
// when an allocation failed (pLine freed too). The caller uses only the result.
char* StripNonPrintables(char* pLine, std::int16_t stripNonAscii, Boolean quotesToOctal);

// A new five-byte heap text holding the octal escape of the byte ("\351");
// null when it cannot be allocated. Owned by the caller (delete[]).
char* ConvertCharToOctal(unsigned char value);
