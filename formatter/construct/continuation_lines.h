// What the parts of continuation (Config::keepContinuation) read on the lines
// they share: which lines take part, a line's text and its length. The
// marks made during construction (continuation_marks.h), the brace lists
// (brace_lists.h) and the placement of the front line (layout/continuation.h)
// all go by these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formatter/construct/conditional_depths.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace continuation {

// A line that takes part: code or a brace, and not a directive or a line
// that continues one.
inline bool TakesPart(const OutputStruct& line) {
    return layout::Takes(line, layout::TakesPart::Statement);
}

using layout::IsCommentLine;

inline const char* CodeOrBraceText(const OutputStruct& line) {
    return line.pCode != nullptr ? line.pCode : line.pBrace;
}

// The part of a preprocessor conditional the line is when it is a
// directive, Conditional::None for any other line. The first line after an
// «#else» or «#elif» goes on from the line before its «#if» (brace_lists),
// not from the branch before it.
inline Conditional ConditionalPart(const OutputStruct& line) {
    if (line.summary.kind != LineKind::Opaque || line.pCode[0] != '#') {
        return Conditional::None;
    }
    return ConditionalOf(line.pCode);
}

// The length of CodeOrBraceText, kept on the line.
inline std::size_t TextLength(const OutputStruct& line) {
    return line.textLength();
}

}  // namespace continuation
