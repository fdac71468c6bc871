// ReferenceDecode: a second, deliberately plain implementation of the line
// decoder's cutting rules, for the tests to hold the decoder to.
#pragma once

#include <string>
#include <vector>

// A straightforward rendering of the cutting rules: the line is a string that
// is trimmed, cut and shortened from the front after every brace, exactly as
// the rules read, with the plain quote test widened by a literal scan that
// starts over after every quote that does not close. The decoder must give
// the same pieces for every line.
// The lines are decoded one after another, a block comment carried from line
// to line. Each piece is one line: its kind, " attrib" and " opaque" when
// set, and its text in «»; a line that leaves a block comment open is
// followed by "= in comment", and lines are separated by "--".
std::string ReferenceDecode(const std::vector<std::string>& lines);

// text without the blanks (bytes 0x01 to 0x20) at either end.
std::string ReferenceTrimmed(const std::string& text);
