// What the parts of continuation (Config::keepContinuation) read on the lines
// they share: which lines take part, a line's text and its length. The
// marks made during construction (continuation_marks.h), the brace lists
// (brace_lists.h) and the placement of the front line (layout/continuation.h)
// all go by these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formatter/model/line_items.h"

namespace continuation {

// A line that takes part: code or a brace, and not a directive or a line
// that continues one.
inline bool TakesPart(const OutputStruct& line) {
    return (line.pCode != nullptr || line.pBrace != nullptr) && line.opaque != True;
}

// A comment on a line of its own, not a later line of a block comment.
inline bool IsCommentLine(const OutputStruct& line) {
    return line.pCode == nullptr && line.pBrace == nullptr && line.pComment != nullptr &&
           line.continuesComment != True;
}

inline const char* CodeOrBraceText(const OutputStruct& line) {
    return line.pCode != nullptr ? line.pCode : line.pBrace;
}

// The length of a line's text, measured once (ContinuationMark::textLength).
inline std::size_t TextLength(const OutputStruct& line) {
    const std::int32_t known = line.continuation.textLength;
    return known >= 0 ? static_cast<std::size_t>(known) : std::strlen(CodeOrBraceText(line));
}

inline void KeepLength(OutputStruct* pLine, std::size_t length) {
    pLine->continuation.textLength =
        length <= INT32_MAX ? static_cast<std::int32_t>(length) : std::int32_t{-1};
}

}  // namespace continuation
