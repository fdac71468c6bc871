#include "formatter/layout/function_spacing.h"

#include <cstddef>
#include <cstring>

#include "formatter/construct/conditional_depths.h"
#include "formatter/model/code_text.h"
#include "formatter/model/line_items.h"

namespace {

// spacingState: watching for a closing brace at indentation 0, the brace
// passed, the spacing written, and (with directivesAtColumn0) inside a block
// comment that a directive passed over left open, or the brace and the
// directives after it passed.
constexpr std::int16_t kWatching = 0;
constexpr std::int16_t kBracePassed = 1;
constexpr std::int16_t kSpacingWritten = 2;
constexpr std::int16_t kInDirectiveComment = 3;
constexpr std::int16_t kDirectivesPassed = 4;

bool HasText(const OutputStruct& line) {
    return line.summary.kind != LineKind::Empty;
}

// spacingState from kOwing down: the spacing is due, kOwing - spacingState
// empty lines of it still to write, before the next line that is not frozen.
constexpr std::int16_t kOwing = -1;

// The directive text pText leaves a block comment open at its end («#define
// A 1 /* x»): the lines after it, up to the one that closes it, are that
// comment's. Comment openers are looked for outside literals.
bool LeavesCommentOpen(const char* pText) {
    if (std::strstr(pText, "/*") == nullptr) {
        return false;  // nearly every directive
    }
    for (const char* pAt = pText;;) {
        const std::size_t length = std::strlen(pAt);
        std::size_t opener = length;
        bool lineComment = false;
        code_text::ForEachInCode<'/'>(pAt, length, [&](std::size_t at) {
            if (pAt[at + 1] == '/' || pAt[at + 1] == '*') {
                lineComment = pAt[at + 1] == '/';
                opener = at;
                return false;
            }
            return true;
        });
        if (opener == length || lineComment) {
            return false;
        }
        const char* pCloser = std::strstr(pAt + opener + 2, "*/");
        if (pCloser == nullptr) {
            return true;
        }
        pAt = pCloser + 2;
    }
}

// A line of a block comment closes it, and opens no other after that.
bool ClosesComment(const OutputStruct& line) {
    const char* pCloser = std::strstr(line.pComment, "*/");
    return pCloser != nullptr && !CommentStaysOpen(pCloser + 2);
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
    if (spacingState == kInDirectiveComment) {
        if (pHead->summary.kind == LineKind::Comment) {
            if (ClosesComment(*pHead)) {
                spacingState = kBracePassed;
            }
            return pOutputQueue;
        }
        spacingState = kBracePassed;
    }
    if (spacingState == kWatching) {
        // The closing brace of a block at indentation 0.
        if (pHead->indentSpace <= 0 && ClosingLine(*pHead)) {
            spacingState = kBracePassed;
        }
        return pOutputQueue;
    }
    if (spacingState == kBracePassed || spacingState == kDirectivesPassed) {
        // With directives at column 0 the directives stand apart from the
        // layout: the spacing goes after the ones that follow the brace
        // («}» then «#endif»), never among the lines of one, nor inside a
        // block comment one of them leaves open («#define A 1 /* x»).
        if (pHead->pBrace != nullptr || cuddled) {
            return pOutputQueue;
        }
        // A comment line that goes on from the comment beside the line
        // before («#endif // a» then «       // b», or a later line of a
        // block comment) stays with that line: the spacing goes after it.
        if (pHead->continuesComment == True && pHead->summary.kind == LineKind::Comment) {
            return pOutputQueue;
        }
        if (config.directivesAtColumn0 == True && pHead->opaque == True) {
            // What follows an «#else» or «#elif» is the other version of
            // what came before it, the closing brace included: no spacing
            // goes into the conditional.
            if (pHead->summary.kind == LineKind::Opaque && pHead->pCode[0] == '#' &&
                ConditionalOf(pHead->pCode) == Conditional::Branch) {
                spacingState = kWatching;
                return pOutputQueue;
            }
            spacingState = pHead->pCode != nullptr && LeavesCommentOpen(pHead->pCode)
                               ? kInDirectiveComment
                               : kDirectivesPassed;
            return pOutputQueue;
        }
        // No spacing after such directives leaves the empty lines that part
        // them from what follows: taken away, they would join the next group
        // of directives to these, and the next run would take its empty lines
        // too («}», «#endif», «», «#else»).
        if (spacingState == kDirectivesPassed && config.functionSpacing <= 0 && !HasText(*pHead)) {
            spacingState = kWatching;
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
                spacingState = kWatching;
            }
            return pOutputQueue;
        }
        for (std::int32_t i = kOwing - spacingState; i > 0; --i) {
            std::fputc('\n', pOutFile);
        }
        spacingState = kSpacingWritten;
    }
    if (spacingState == kSpacingWritten) {
        if (HasText(*pHead)) {
            spacingState = kWatching;
        } else if (!pHead->frozen()) {
            // The empty lines of the input give way to the ones written above.
            delete static_cast<OutputStruct*>(pOutputQueue->takeNext());
        }
    }
    return pOutputQueue;
}

void KeepSpacingAtColumn0(const QueueList* pOutputQueue, std::int16_t& spacingState) {
    if (spacingState != kBracePassed) {
        return;
    }
    // The brace is the front line, or right behind a comment that
    // indentation split off in front of it.
    for (std::int32_t position = 1; position <= 2; ++position) {
        const auto* pLine = static_cast<const OutputStruct*>(pOutputQueue->peek(position));
        if (pLine != nullptr && pLine->indentApplied == True && ClosingLine(*pLine)) {
            if (pLine->indentSpace > 0) {
                spacingState = kWatching;
            }
            return;
        }
    }
}
