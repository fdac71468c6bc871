// Format-off markers: a comment alone on its line that stops the layout after
// it («// kemptcpp off», «// clang-format off», «/* *INDENT-OFF* */») or
// starts it again («... on», «*INDENT-ON*»). The lines from an off marker to
// the next on marker, both included, are written as they were read.
#pragma once

#include <cstddef>
#include <cstdint>

enum class FormatMarker : std::uint8_t { None, Off, On };

// The marker that the line pLine[0, length) is, read as a line that begins
// outside any comment, literal or continued line (the caller knows that from
// the decoder's carry): blanks, then a line comment or a block comment closed
// on the line with only blanks after it, whose text is, between any blanks,
// one of the marker words and optionally a ':' and a reason after it. The
// words are «kemptcpp off» / «kemptcpp on», «clang-format off» / «clang-format
// on» (a blank or more between the two words), «*INDENT-OFF*» / «*INDENT-ON*»,
// with their case. Any other line is None: a comment with more text, one that
// shares its line with code, one left open.
FormatMarker FormatMarkerOf(const char* pLine, std::size_t length);

// The same, with the test that turns away nearly every line (the first byte
// that is not a blank is no '/') made in place.
inline FormatMarker FormatMarkerOfLine(const char* pLine, std::size_t length) {
    std::size_t at = 0;
    while (at < length && (pLine[at] == ' ' || pLine[at] == '\t')) {
        ++at;
    }
    if (at + 1 >= length || pLine[at] != '/') {
        return FormatMarker::None;
    }
    return FormatMarkerOf(pLine + at, length - at);
}
