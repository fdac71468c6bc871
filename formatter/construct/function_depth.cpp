/*
 * Follows block nesting through the output lines and records on each code line whether only
 * namespace blocks enclose it. mark drives open and close; their state carries over between calls,
 * so lines must come in order, each once.
 */
#include "formatter/construct/function_depth.h"

#include "formatter/model/code_shapes.h"
#include "formatter/model/code_text.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace {
constexpr std::int32_t kBitsKept = 64;
}  // namespace

void FunctionDepth::open(bool isNamespace) {
    if (isNamespace && depth < kBitsKept) {
        namespaceBits |= std::uint64_t{1} << depth;
    } else {
        ++otherBlocks;
    }
    ++depth;
}

void FunctionDepth::close() {
    // A closing brace too many (a text that is no C++) leaves the depth at 0.
    if (depth == 0) {
        return;
    }
    // Lowered first, to test the bit open set: bit 2 for a block that took depth from 2 to 3.
    --depth;
    const std::uint64_t bit = depth < kBitsKept ? std::uint64_t{1} << depth : 0;
    if ((namespaceBits & bit) != 0) {
        // Left set, the bit would make a later ordinary block at this depth close as a namespace.
        namespaceBits &= ~bit;
    } else {
        --otherBlocks;
    }
}

void FunctionDepth::mark(const QueueList* pOutputQueue, std::int32_t firstNew) {
    for (std::int32_t position = firstNew; position <= pOutputQueue->status(); ++position) {
        OutputStruct* pLine = layout::LineAt(pOutputQueue, position);
        if (pLine->summary.kind == LineKind::Brace) {
            if (pLine->pBrace[0] == '{') {
                open(namespaceHeadBefore);
            } else {
                close();
            }
            namespaceHeadBefore = false;
        } else if (pLine->summary.kind == LineKind::Code) {
            // Set before the line's own braces count: «if (x) {» is judged by the blocks around
            // it.
            pLine->atNamespaceDepth = otherBlocks == 0 ? True : False;
            const std::int64_t balance = code_text::BraceBalance(pLine->pCode, pLine->textLength());
            for (std::int64_t count = balance; count < 0; ++count) {
                close();
            }
            for (std::int64_t count = 0; count < balance; ++count) {
                open(false);
            }
            // Lines of other kinds leave this standing until the brace.
            namespaceHeadBefore = balance == 0 && shapes::IsNamespaceLine(pLine->pCode);
        }
    }
}
