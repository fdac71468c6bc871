#include "formatter/layout/function_spacing.h"

#include "formatter/construct/conditional_depths.h"
#include "formatter/model/line_items.h"

namespace {

bool HasText(const OutputStruct& line) {
    return line.summary.kind != LineKind::Empty;
}

// The closing brace of a block, "}" or "};", or a line that begins with one
// and goes on with code («});»), which counts as that brace.
bool ClosingLine(const OutputStruct& line) {
    return (line.pBrace != nullptr && line.pBrace[0] == '}') || line.cuddled == True;
}

}  // namespace

QueueList* FunctionSpacing(std::FILE* pOutFile, QueueList* pOutputQueue, const Config& config,
                           std::int16_t& spacingState) {
    auto* pHead = static_cast<OutputStruct*>(pOutputQueue->peek(1));
    if (pHead == nullptr) {
        return pOutputQueue;
    }
    const bool cuddled = pHead->cuddled == True;
    if (spacingState == 0) {
        // The closing brace of a block at indentation 0.
        if (pHead->indentSpace <= 0 && ClosingLine(*pHead)) {
            spacingState = 1;
        }
        return pOutputQueue;
    }
    if (spacingState == 1) {
        // With directives at column 0 the directives stand apart from the
        // layout: the spacing goes after the ones that follow the brace
        // («}» then «#endif»), never among the lines of one.
        if (pHead->pBrace != nullptr || cuddled ||
            (config.directivesAtColumn0 == True && pHead->opaque == True)) {
            // What follows an «#else» or «#elif» is the other version of
            // what came before it, the closing brace included: no spacing
            // goes into the conditional.
            if (config.directivesAtColumn0 == True && pHead->summary.kind == LineKind::Opaque &&
                pHead->pCode[0] == '#' && ConditionalOf(pHead->pCode) == Conditional::Branch) {
                spacingState = 0;
            }
            return pOutputQueue;
        }
        for (std::int16_t i = 0; i < config.functionSpacing; ++i) {
            std::fputc('\n', pOutFile);
        }
        spacingState = 2;
    }
    if (spacingState == 2) {
        if (HasText(*pHead)) {
            spacingState = 0;
        } else {
            // The empty lines of the input give way to the ones written above.
            delete static_cast<OutputStruct*>(pOutputQueue->takeNext());
        }
    }
    return pOutputQueue;
}

void KeepSpacingAtColumn0(const QueueList* pOutputQueue, std::int16_t& spacingState) {
    if (spacingState != 1) {
        return;
    }
    // The brace is the front line, or right behind a comment that
    // indentation split off in front of it.
    for (std::int32_t position = 1; position <= 2; ++position) {
        const auto* pLine = static_cast<const OutputStruct*>(pOutputQueue->peek(position));
        if (pLine != nullptr && pLine->indentApplied == True && ClosingLine(*pLine)) {
            if (pLine->indentSpace > 0) {
                spacingState = 0;
            }
            return;
        }
    }
}
