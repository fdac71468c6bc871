#include "formatter/layout/function_spacing.h"

#include "formatter/model/line_items.h"

namespace {

bool HasText(const OutputStruct& line) {
    return line.summary.kind != LineKind::Empty;
}

// spacingState from kOwing down: the spacing is due, kOwing - spacingState
// empty lines of it still to write, before the next line that is not frozen.
constexpr std::int16_t kOwing = -1;

}  // namespace

QueueList* FunctionSpacing(std::FILE* pOutFile, QueueList* pOutputQueue, const Config& config,
                           std::int16_t& spacingState) {
    auto* pHead = static_cast<OutputStruct*>(pOutputQueue->peek(1));
    if (pHead == nullptr) {
        return pOutputQueue;
    }
    // A line that begins with a closing brace and goes on with code («});»)
    // counts as that brace.
    const bool cuddled = pHead->cuddled == True;
    if (spacingState == 0) {
        // The closing brace of a block at indentation 0, "}" or "};".
        if (pHead->indentSpace <= 0 &&
            ((pHead->pBrace != nullptr && pHead->pBrace[0] == '}') || cuddled)) {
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
            return pOutputQueue;
        }
        // Frozen empty lines among the empty lines ahead are written as
        // read, and each stands for one of the empty lines of the spacing.
        std::int32_t owed = config.functionSpacing > 0 ? config.functionSpacing : 0;
        for (std::int32_t position = 1; position <= pOutputQueue->status() && owed > 0;
             ++position) {
            const auto* pLine = static_cast<const OutputStruct*>(pOutputQueue->peek(position));
            if (HasText(*pLine)) {
                break;
            }
            if (pLine->frozen()) {
                --owed;
            }
        }
        spacingState = static_cast<std::int16_t>(kOwing - owed);
    }
    if (spacingState <= kOwing) {
        if (pHead->frozen()) {
            // Nothing is written in among frozen lines; a frozen line with
            // text ends the spacing as it stands.
            if (HasText(*pHead)) {
                spacingState = 0;
            }
            return pOutputQueue;
        }
        for (std::int32_t i = kOwing - spacingState; i > 0; --i) {
            std::fputc('\n', pOutFile);
        }
        spacingState = 2;
    }
    if (spacingState == 2) {
        if (HasText(*pHead)) {
            spacingState = 0;
        } else if (!pHead->frozen()) {
            // The empty lines of the input give way to the ones written above.
            delete static_cast<OutputStruct*>(pOutputQueue->takeNext());
        }
    }
    return pOutputQueue;
}
