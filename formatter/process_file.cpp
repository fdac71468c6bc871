#include "formatter/process_file.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/message_sink.h"
#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "formatter/construct/function_depth.h"
#include "formatter/construct/line_construction.h"
#include "formatter/decode/char_filter.h"
#include "formatter/decode/comment_places.h"
#include "formatter/decode/format_markers.h"
#include "formatter/decode/line_decoder.h"
#include "formatter/decode/source_lines.h"
#include "formatter/infer/style_reader.h"
#include "formatter/model/line_items.h"
#include "formatter/model/pass_list.h"
#include "formatter/write/background_writer.h"
#include "formatter/write/frozen_lines.h"
#include "formatter/write/output_writer.h"
#include "settings/line_ranges.h"
#include "settings/styles.h"

const char kMemoryFailure[] = "\n\n#### ERROR ! Memory Allocation Failed\n";
const char kWriteFailure[] = "\n#### ERROR ! Writing Output File Failed\n";

namespace {

const char kReadFailure[] = "\n#### ERROR ! Reading Input File Failed\n";

// Discards the pieces still on the input queue with their texts (the queue's
// own destructor would release the records only), then the queue.
void DestroyInputQueue(QueueList* pInputQueue) {
    if (pInputQueue == nullptr) {
        return;
    }
    ANYOBJECT* pItem;
    while ((pItem = pInputQueue->takeNext()) != nullptr) {
        CleanInputStruct(static_cast<InputStruct*>(pItem));
    }
    delete pInputQueue;
}

// Every way out of the loop releases the whole working state; the writer may
// already have destroyed the output queue, which is then null here.
std::int16_t Finish(QueueList* pInputQueue, QueueList* pOutputQueue, StackList* pIndentStack,
                    std::int16_t result) {
    delete pIndentStack;
    delete pOutputQueue;
    DestroyInputQueue(pInputQueue);
    ReleaseKeptRecords();
    return result;
}

std::int16_t FailForMemory(QueueList* pInputQueue, QueueList* pOutputQueue,
                           StackList* pIndentStack) {
    std::fprintf(MessageSink(), "%s", kMemoryFailure);
    return Finish(pInputQueue, pOutputQueue, pIndentStack, -1);
}

// The count is printed only every tenth line, so the number on screen is the
// last multiple of ten reached.
void ShowCount(std::uint32_t lineCount, std::uint32_t shownCount) {
    backSpaceIt(shownCount);
    std::printf("%lu", static_cast<unsigned long>(lineCount));
}

// Which input lines are written exactly as read: those outside the ranges
// the run may change (Config::pLineRanges), and those of the format-off
// regions, from an off marker to the next on marker, both included. A
// marker is a comment alone on a line that begins outside any comment,
// literal or continued line; inside a region an off marker is text. The
// later lines of a block comment that a frozen line of it began or went on
// are frozen too: a line of a comment is placed from the line before it, and
// that one stands where it was read. Each frozen line is kept in `kept`.
//
// The decoder shows the watch each line while ranges, an open region or a
// frozen comment going on may freeze any; else only an off marker can be
// frozen, and the decoder's look at the lines tells nearly all of them: it
// shows the watch only the few that may be one.
class FrozenInput final : public LineWatch {
  public:
    FrozenInput(const LineRanges* pRanges, FrozenLines& kept) : pRanges_(pRanges), kept_(kept) {
        everyLine_ = pRanges != nullptr;
    }

    // Input line `number` is the one the decoder is about to read.
    void startLine(std::uint32_t number) { number_ = number; }

    // Whether that line is frozen, once it is decoded. A line not shown is
    // not: the one told before it was not frozen either, or every line
    // would be shown.
    bool frozen() const { return frozen_; }

    // The kept lines, from the first frozen line on; null before.
    FrozenLines* keptLines() const { return pKeptLines_; }

    // Tells the line and keeps it when it is frozen; a line shown for
    // being perhaps one comment alone is told only when its first byte that
    // is not a blank is a '/'. False when keeping it found no memory.
    bool see(const char* pLine, std::size_t length, Boolean inBlockComment,
             const LineCarry& carry) override {
        if (!everyLine_ && !SlashFirst(pLine)) {
            return true;
        }
        frozen_ =
            decide(number_, pLine, length, inBlockComment == True,
                   inBlockComment != True && carry.state == LexState::Code && !carry.continuesLine);
        if (!frozen_) {
            return true;
        }
        pKeptLines_ = &kept_;
        return kept_.keep(number_, pLine, FrozenLines::WithoutLineEnd(pLine, length));
    }

  private:
    // The first byte of the line that is not a blank is a '/'. A line as
    // read ends with a NUL and holds none (a NUL ends a line).
    static bool SlashFirst(const char* pLine) {
        while (*pLine == ' ' || *pLine == '\t') {
            ++pLine;
        }
        return *pLine == '/';
    }

    // lineStartsInCode: the line begins outside comments, literals and
    // continued lines; inComment: inside a block comment.
    __attribute__((noinline)) bool decide(std::uint32_t number, const char* pLine,
                                          std::size_t length, bool inComment,
                                          bool lineStartsInCode) {
        bool frozen = inRegion_ || (pRanges_ != nullptr && !pRanges_->contains(number)) ||
                      (inComment && previousFrozen_);
        if (lineStartsInCode) {
            const FormatMarker marker = FormatMarkerOf(pLine, length);
            if (marker == FormatMarker::Off && !inRegion_) {
                inRegion_ = true;
                frozen = true;
            } else if (marker == FormatMarker::On && inRegion_) {
                inRegion_ = false;
            }
        }
        previousFrozen_ = frozen;
        everyLine_ = pRanges_ != nullptr || inRegion_ || frozen;
        return frozen;
    }

    const LineRanges* pRanges_;
    FrozenLines& kept_;
    FrozenLines* pKeptLines_ = nullptr;
    std::uint32_t number_ = 0;
    bool frozen_ = false;
    bool inRegion_ = false;
    bool previousFrozen_ = false;
};
}  // namespace

void backSpaceIt(std::uint32_t number) {
    for (; number != 0; number /= 10) {
        std::printf("%c %c", 8, 8);
    }
}

std::int16_t ReadStyleAhead(SourceLines& sourceLines, Config& config) {
    if (config.style != kStyleAuto || sourceLines.lookedAhead()) {
        return 0;
    }
    if (sourceLines.lookAhead(kStyleWindowBytes) != 0) {
        return -1;
    }
    StyleReader reader;
    for (std::size_t index = 0; index < sourceLines.heldCount(); ++index) {
        std::size_t length = 0;
        const char* pLine = sourceLines.heldLine(index, length);
        reader.readLine(pLine, length);
    }
    reader.decide(config);
    return 0;
}

std::int16_t ProcessFile(std::FILE* pInFile, std::FILE* pOutFile, const Config& config) {
    SourceLines sourceLines(pInFile);
    return ProcessFile(sourceLines, pInFile, pOutFile, config);
}

std::int16_t ProcessFile(SourceLines& sourceLines, std::FILE* pInFile, std::FILE* pOutFile,
                         const Config& given) {
    // The settings of this input: those given, or with -st auto those read
    // from its window.
    Config config = given;
    if (ReadStyleAhead(sourceLines, config) != 0) {
        std::fprintf(MessageSink(), "%s", kMemoryFailure);
        return -1;
    }
    std::uint32_t lineCount = 0;
    Boolean inBlockComment = False;
    LineCarry lineCarry;  // continued lines and raw strings, carried like inBlockComment
    // Comments placed as read must come out the same when read again: every
    // block comment of a line is cut out at once, or left in the code.
    const InlineComments inlineComments =
        config.keepInlineComments == True ? InlineComments::Kept
        : config.indentComments == True || config.keepCommentGap == True
            ? InlineComments::EveryOne
            : InlineComments::FirstOfPass;
    std::int32_t currentIndent = 0;
    std::int16_t spacingState = 0;
    ConditionalDepths conditionals;
    FunctionDepth functionDepth;
    // Every pass of the layout that the settings call for (ListPasses).
    const PassList passes = ListPasses(config);

    QueueList* pOutputQueue = new (std::nothrow) QueueList;
    StackList* pIndentStack = new (std::nothrow) StackList;
    QueueList* pInputQueue = new (std::nothrow) QueueList;
    if (pOutputQueue == nullptr || pIndentStack == nullptr || pInputQueue == nullptr) {
        return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
    }

    if (config.programOutput == True) {
        std::printf("\nFeed Me, Feed Me Code ...\n");
        std::printf("Number Of Lines Processed : ");
    }

    // The text of the frozen lines until they are written; handed to the
    // writer from the first frozen line on (keptLines), so that a run
    // without any writes every line as it always has.
    FrozenLines frozenLines;
    FrozenInput frozenInput(config.pLineRanges, frozenLines);

    CommentPlaces commentPlaces(config);
    LineAsRead* const pAsRead =
        passes.runs(Pass::CommentPlaces) ? commentPlaces.lineAsRead() : nullptr;
    for (;;) {
        // A line lost for lack of memory would leave a hole in the output
        // while the run still reported success, so every allocation failure
        // ends the run instead.
        std::size_t length = 0;
        char* pLine = nullptr;
        const std::int16_t got = sourceLines.next(pLine, length);
        if (got > 0) {
            break;
        }
        if (got < 0) {
            return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
        }
        ++lineCount;
        if (lineCount % 10 == 0 && config.programOutput == True) {
            ShowCount(lineCount, lineCount - 10);
        }
        if (config.stripNonAscii != 0) {
            pLine = StripNonPrintables(pLine, config.stripNonAscii, config.quotesToOctal);
            if (pLine == nullptr) {
                return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
            }
            length = std::strlen(pLine);
        }
        const Boolean beganInComment = inBlockComment;
        frozenInput.startLine(lineCount);
        if (DecodeLine(pLine, length, inBlockComment, pInputQueue, lineCarry, inlineComments,
                       pAsRead, &frozenInput) != 0) {
            return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
        }
        // The decoder made no output line, so the lines made of this one
        // come after these.
        const std::int32_t linesBefore = pOutputQueue->status();
        if (pAsRead != nullptr) {
            commentPlaces.mark(pInputQueue, beganInComment, inBlockComment);
        }
        const std::int32_t firstNew = pOutputQueue->status() + 1;
        std::int16_t constructed = ConstructLine(currentIndent, pInputQueue, pOutputQueue, config,
                                                 passes, &conditionals, lineCount);
        if (constructed == -2) {
            // The lines still held back are dropped unwritten.
            std::fprintf(MessageSink(), "\nLast Line Read %lu",
                         static_cast<unsigned long>(lineCount));
            return Finish(pInputQueue, pOutputQueue, pIndentStack, -2);
        }
        if (constructed != 0) {
            return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
        }
        if (frozenInput.frozen()) {
            for (std::int32_t position = linesBefore + 1; position <= pOutputQueue->status();
                 ++position) {
                static_cast<OutputStruct*>(pOutputQueue->peek(position))->freeze();
            }
        }
        if (passes.runs(Pass::MarkFunctionDepth)) {
            functionDepth.mark(pOutputQueue, firstNew);
        }
        pOutputQueue = OutputToOutFile(pOutFile, pOutputQueue, pIndentStack, spacingState, config,
                                       passes, config.queueBuffer, frozenInput.keptLines());
        if (pOutputQueue == nullptr) {
            return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
        }
    }

    pOutputQueue = OutputToOutFile(pOutFile, pOutputQueue, pIndentStack, spacingState, config,
                                   passes, 0, frozenInput.keptLines());
    if (pOutputQueue == nullptr) {
        return FailForMemory(pInputQueue, pOutputQueue, pIndentStack);
    }
    frozenLines.writeAll(pOutFile);

    if (config.programOutput == True) {
        ShowCount(lineCount, lineCount / 10 * 10);
    }

    // A full disk or a closed pipe shows only here; success must not be
    // reported for an output that is incomplete.
    if (std::ferror(pOutFile) != 0 || std::fflush(pOutFile) != 0 || !OutputSettled(pOutFile)) {
        std::fprintf(MessageSink(), "%s", kWriteFailure);
        return Finish(pInputQueue, pOutputQueue, pIndentStack, -1);
    }
    // A read error looks like the end of the input to the reader, so the
    // text formatted may stop short of the file.
    if (std::ferror(pInFile) != 0) {
        std::fprintf(MessageSink(), "%s", kReadFailure);
        return Finish(pInputQueue, pOutputQueue, pIndentStack, -1);
    }
    return Finish(pInputQueue, pOutputQueue, pIndentStack, 0);
}
