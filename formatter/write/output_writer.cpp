#include "formatter/write/output_writer.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "common/copy_text.h"
#include "common/stream_buffer.h"
#include "formatter/layout/brace_placement.h"
#include "formatter/layout/continuation.h"
#include "formatter/layout/function_spacing.h"
#include "formatter/layout/goto_labels.h"
#include "formatter/layout/indentation.h"
#include "formatter/model/layout_text.h"
#include "formatter/model/line_items.h"

namespace {

constexpr std::int16_t kTabs = 1;
constexpr std::int16_t kSpaces = 2;

// A new text of `count` copies of `fill`; the empty text for 0 or less.
char* RunOf(char fill, std::int32_t count) {
    if (count < 0) {
        count = 0;
    }
    char* pText = new (std::nothrow) char[static_cast<std::size_t>(count) + 1];
    if (pText == nullptr) {
        return nullptr;
    }
    std::memset(pText, fill, static_cast<std::size_t>(count));
    pText[count] = '\0';
    return pText;
}

// Gathers the bytes of one line so that the line goes to the stream in one
// write instead of one call per piece. Bytes beyond the block go out as the
// block fills, so a line of any length is written in order.
class LineWriter {
  public:
    explicit LineWriter(std::FILE* pFile) : pOutFile(pFile) {
        // While the stream's buffer has room for a whole block, the bytes are
        // gathered straight into it, past its write position, and the
        // position is moved over them at the end, as putc_unlocked stores a
        // byte.
        const std::ptrdiff_t room = stream_buffer::WriteRoom(pOutFile);
        if (room >= static_cast<std::ptrdiff_t>(kBlock)) {
            pBlock = stream_buffer::WritePosition(pOutFile);
            capacity = static_cast<std::size_t>(room);
            inStream = true;
        }
    }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter() { flush(); }

    void text(const char* pText) {
        if (pText != nullptr) {
            bytes(pText, std::strlen(pText));
        }
    }

    void bytes(const char* pBytes, std::size_t count) {
        if (count > capacity - used) {
            flush();
            if (count > capacity) {
                std::fwrite(pBytes, 1, count, pOutFile);
                return;
            }
        }
        std::memcpy(pBlock + used, pBytes, count);
        used += count;
    }

    // `count` copies of `fill`; nothing for 0 or less.
    void run(char fill, std::int32_t count) {
        while (count > 0) {
            if (used == capacity) {
                flush();
            }
            std::size_t chunk = capacity - used;
            if (static_cast<std::size_t>(count) < chunk) {
                chunk = static_cast<std::size_t>(count);
            }
            std::memset(pBlock + used, fill, chunk);
            used += chunk;
            count -= static_cast<std::int32_t>(chunk);
        }
    }

  private:
    // Hands the gathered bytes to the stream; from then on they are gathered
    // in the block on the stack.
    void flush() {
        if (inStream) {
            stream_buffer::CommitWriteTo(pOutFile, pBlock + used);
            used = 0;
            pBlock = block;
            capacity = kBlock;
            inStream = false;
            return;
        }
        if (used > 0) {
            std::fwrite(block, 1, used, pOutFile);
            used = 0;
        }
    }

    static constexpr std::size_t kBlock = 1024;
    std::FILE* pOutFile;
    char block[kBlock];
    char* pBlock = block;
    std::size_t capacity = kBlock;
    std::size_t used = 0;
    bool inStream = false;
};

// The indentation of a line, as TabSpacing(tabMode, columns, tabWidth) with
// tabMode 1 or 2 would give it: count copies of fill, none for 0 or less,
// then `spaces` spaces.
struct Indentation {
    char fill;
    std::int32_t count;
    std::int32_t spaces;
};

// Always inlined where a line is written: a call for every line costs more
// than the few tests.
__attribute__((always_inline)) inline Indentation IndentationOf(std::int16_t tabMode,
                                                                const OutputStruct& line,
                                                                std::int16_t tabWidth) {
    const std::int16_t columns = line.indentSpace;
    if (line.continuesComment == True) {
        // Placed at a column of its own: an empty line of the comment gets no
        // blanks, and with tabs the columns short of a whole tab are spaces.
        if (line.pComment == nullptr || line.pComment[0] == '\0' || columns <= 0) {
            return {' ', 0, 0};
        }
        if (tabMode == kTabs && tabWidth > 0) {
            return {'\t', columns / tabWidth, columns % tabWidth};
        }
    }
    if (tabMode == kTabs) {
        return {'\t', tabWidth > 0 ? columns / tabWidth : 0, 0};
    }
    return {' ', columns, 0};
}

// The column at which the comment of a line written with tabMode starts,
// counted as the line is read again: a tab in the code goes on to the next
// multiple of readTab (layout::TabWidthAsRead).
std::int32_t CommentColumnOf(std::int16_t tabMode, const OutputStruct& line, std::int16_t tabWidth,
                             std::int16_t readTab) {
    const Indentation indent = IndentationOf(tabMode, line, tabWidth);
    std::int32_t column = indent.count > 0 ? indent.count : 0;
    if (indent.fill == '\t') {
        column *= tabWidth;
    }
    column += indent.spaces;
    // The kept length is the code's, or the brace's when there is no code;
    // construction never makes a line with both.
    const std::size_t length = line.textLength();
    const char* pText = line.pCode != nullptr ? line.pCode : line.pBrace;
    if (pText != nullptr && std::memchr(pText, '\t', length) != nullptr && readTab > 0) {
        for (std::size_t at = 0; at < length; ++at) {
            column = pText[at] == '\t' ? (column / readTab + 1) * readTab : column + 1;
        }
    } else {
        column += static_cast<std::int32_t>(length);
    }
    if (line.pCode != nullptr && line.pBrace != nullptr) {
        column += static_cast<std::int32_t>(std::strlen(line.pBrace));
    }
    return column + (line.filler > 0 ? line.filler : 0);
}

// The column at which the "/*" of the block comment that the opaque line
// (a directive) leaves open is written (OutputStruct::openCommentAt). The
// tabs in the code before it count to the next multiple of the width the
// next run reads them with (CommentPlaces), so that a comment placed from
// here is read back at the offset it was given.
std::int32_t OpenerColumnOf(std::int16_t tabMode, const OutputStruct& line, const Config& config) {
    const Indentation indent = IndentationOf(tabMode, line, config.indentSpacing);
    std::int32_t column = indent.count > 0 ? indent.count : 0;
    if (indent.fill == '\t') {
        column *= config.indentSpacing;
    }
    column += indent.spaces;
    const std::int32_t tabWidth = layout::TabWidthAsRead(config);
    for (std::int16_t at = 0; at < line.openCommentAt && line.pCode[at] != '\0'; ++at) {
        column = line.pCode[at] == '\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
    }
    return column;
}

// A later line of a block comment at the front of the queue, after line was
// written: it goes where the two stood apart in the input, from where line's
// comment was written.
void PlaceCommentLine(QueueList* pOutputQueue, const OutputStruct& line, std::int16_t tabMode,
                      const Config& config) {
    if (line.pComment == nullptr && line.openCommentAt < 0) {
        return;  // most lines: nothing to place from
    }
    auto* pNext = static_cast<OutputStruct*>(pOutputQueue->peek(1));
    if (pNext == nullptr || pNext->continuesComment != True) {
        return;
    }
    std::int32_t column =
        line.pComment != nullptr
            ? CommentColumnOf(tabMode, line, config.indentSpacing, layout::TabWidthAsRead(config))
            : OpenerColumnOf(tabMode, line, config);
    if (line.continuesComment == True && line.pComment[0] == '\0') {
        // An empty line of the comment: the place it would have had.
        column = line.indentSpace;
    }
    column += pNext->commentOffset;
    pNext->indentSpace = static_cast<std::int16_t>(column < 0        ? 0
                                                   : column > 0x7FFF ? 0x7FFF
                                                                     : column);
}

// A run of indentation or filler is written a block at a time: most are
// short, and a store of a fixed size costs less than a call for each.
constexpr std::size_t kFillBlock = 16;

struct FillBlocks {
    char spaces[kFillBlock];
    char tabs[kFillBlock];
    constexpr FillBlocks() : spaces(), tabs() {
        for (std::size_t index = 0; index < kFillBlock; ++index) {
            spaces[index] = ' ';
            tabs[index] = '\t';
        }
    }
};
constexpr FillBlocks kFillBlocks;

// count copies of fill (a space or a tab) at pTo; returns the byte after
// them. Up to kFillBlock - 1 bytes after them are written as well, so the
// room there must be free.
char* Fill(char* pTo, char fill, std::size_t count) {
    const char* pBlock = fill == '\t' ? kFillBlocks.tabs : kFillBlocks.spaces;
    for (std::size_t done = 0; done < count; done += kFillBlock) {
        std::memcpy(pTo + done, pBlock, kFillBlock);
    }
    return pTo + count;
}

}  // namespace

bool WriteLineInPlace(std::FILE* pOutFile, const OutputStruct& line, std::int16_t tabMode,
                      const Config& config) {
    if (line.verbatim == True) {
        return false;
    }
    // A line-buffered or unbuffered stream never shows room, and one
    // holding part of a line even shows less than none.
    const std::ptrdiff_t room = stream_buffer::WriteRoom(pOutFile);
    if (room <= 0) {
        return false;
    }
    char* pTo = stream_buffer::WritePosition(pOutFile);
    char* const pEnd = pTo + room;
    // A run takes its count rounded up to whole blocks.
    auto run = [&](char fill, std::size_t count) {
        if (static_cast<std::size_t>(pEnd - pTo) < count + kFillBlock) {
            return false;
        }
        pTo = Fill(pTo, fill, count);
        return true;
    };
    auto text = [&](const char* pText) {
        if (pText == nullptr) {
            return true;
        }
        const std::size_t length = CopyText(pTo, pText, static_cast<std::size_t>(pEnd - pTo));
        if (length == kTextDidNotFit) {
            return false;
        }
        pTo += length;
        return true;
    };
    const Indentation indent = IndentationOf(tabMode, line, config.indentSpacing);
    const std::size_t indentCount = indent.count > 0 ? static_cast<std::size_t>(indent.count) : 0;
    const std::size_t alignCount = static_cast<std::size_t>(indent.spaces);
    const std::size_t fillerCount = line.filler > 0 ? static_cast<std::size_t>(line.filler) : 0;
    // Columns short of a whole tab come only with tabs, on a later line of a
    // block comment: for nearly every line there is no such run.
    if (!run(indent.fill, indentCount) || (alignCount != 0 && !run(' ', alignCount)) ||
        !text(line.pCode) || !text(line.pBrace) || !run(' ', fillerCount) || !text(line.pComment) ||
        pTo == pEnd) {
        return false;
    }
    *pTo++ = '\n';
    stream_buffer::CommitWriteTo(pOutFile, pTo);
    return true;
}

void WriteLineGathered(std::FILE* pOutFile, const OutputStruct& line, std::int16_t tabMode,
                       const Config& config) {
    LineWriter out(pOutFile);
    if (line.verbatim == True) {
        out.text(line.pCode);
        out.bytes("\n", 1);
        return;
    }
    const Indentation indent = IndentationOf(tabMode, line, config.indentSpacing);
    out.run(indent.fill, indent.count);
    out.run(' ', indent.spaces);
    out.text(line.pCode);
    out.text(line.pBrace);
    // The filler is always spaces, also when tabs indent the line, so that the
    // comment column does not depend on tab stops.
    out.run(' ', line.filler);
    out.text(line.pComment);
    out.bytes("\n", 1);
}

namespace {

// For a run with frozen lines: writes the kept input lines in place of a
// frozen line and returns true, or writes the kept ones that come before
// another line and returns false, the line itself still to be written.
__attribute__((noinline)) bool WriteFrozen(std::FILE* pOutFile, const OutputStruct& line,
                                           FrozenLines& frozen) {
    if (line.frozen()) {
        frozen.writeThrough(pOutFile, line.summary.lastInputLine);
        return true;
    }
    if (frozen.waiting() && line.summary.firstInputLine != 0) {
        frozen.writeBefore(pOutFile, line.summary.firstInputLine);
    }
    return false;
}

void WriteLine(std::FILE* pOutFile, const OutputStruct& line, std::int16_t tabMode,
               const Config& config) {
    if (!WriteLineInPlace(pOutFile, line, tabMode, config)) {
        WriteLineGathered(pOutFile, line, tabMode, config);
    }
}

}  // namespace

QueueList* OutputToOutFile(std::FILE* pOutFile, QueueList* pOutputQueue, StackList* pIndentStack,
                           std::int16_t& spacingState, const Config& config, const PassList& passes,
                           std::int32_t linesToKeep, FrozenLines* pFrozen) {
    const std::int16_t tabMode = config.useTabs == True ? kTabs : kSpaces;
    while (pOutputQueue->status() > linesToKeep) {
        bool lineDropped = false;
        pOutputQueue = RunLinePasses(pOutFile, pOutputQueue, pIndentStack, spacingState, config,
                                     passes, lineDropped);
        if (pOutputQueue == nullptr) {
            return nullptr;
        }
        if (lineDropped) {
            continue;  // the look-ahead is tested again
        }
        auto* pLine = static_cast<OutputStruct*>(pOutputQueue->takeNext());
        if (pLine == nullptr) {
            break;
        }
        if (pFrozen == nullptr || !WriteFrozen(pOutFile, *pLine, *pFrozen)) {
            WriteLine(pOutFile, *pLine, tabMode, config);
        }
        if (passes.runs(Pass::PlaceCommentLines)) {
            PlaceCommentLine(pOutputQueue, *pLine, tabMode, config);
        }
        delete pLine;
    }
    return pOutputQueue;
}

QueueList* OutputToOutFile(std::FILE* pOutFile, QueueList* pOutputQueue, StackList* pIndentStack,
                           std::int16_t& spacingState, const Config& config,
                           std::int32_t linesToKeep) {
    return OutputToOutFile(pOutFile, pOutputQueue, pIndentStack, spacingState, config,
                           ListPasses(config), linesToKeep);
}

QueueList* RunLinePasses(std::FILE* pOutFile, QueueList* pOutputQueue, StackList* pIndentStack,
                         std::int16_t& spacingState, const Config& config, const PassList& passes,
                         bool& lineDropped) {
    const std::int32_t before = pOutputQueue->status();
    pOutputQueue = FunctionSpacing(pOutFile, pOutputQueue, config, spacingState);
    if (pOutputQueue->status() < before) {
        lineDropped = true;  // an empty line gave way to the function spacing
        return pOutputQueue;
    }
    pOutputQueue = IndentNonBraces(pIndentStack, pOutputQueue, config);
    if (pOutputQueue != nullptr && passes.runs(Pass::GotoLabels) && pOutputQueue->status() > 0) {
        GotoLabelsToColumn0(*layout::LineAt(pOutputQueue, 1), config);
    }
    if (pOutputQueue != nullptr && passes.runs(Pass::JoinBraces)) {
        pOutputQueue = ReformatBraces(pOutputQueue, config);
    }
    if (pOutputQueue != nullptr && passes.runs(Pass::KeepContinuation) &&
        !KeepContinuation(pOutputQueue, pIndentStack, config)) {
        delete pOutputQueue;
        return nullptr;
    }
    if (pOutputQueue != nullptr) {
        KeepSpacingAtColumn0(pOutputQueue, spacingState);
    }
    return pOutputQueue;
}

char* TabSpacing(std::int16_t tabMode, std::int16_t columns, std::int16_t tabWidth) {
    bool tabs = (tabMode & kTabs) != 0;
    bool spaces = (tabMode & kSpaces) != 0;
    if (!tabs && !spaces) {
        return nullptr;
    }
    if (columns <= 0) {
        return RunOf(' ', 0);
    }
    if (!tabs) {
        return RunOf(' ', columns);
    }
    if (!spaces) {
        return RunOf('\t', tabWidth > 0 ? columns / tabWidth : 0);
    }
    if (tabWidth <= 0) {
        return RunOf(' ', 0);
    }
    // Both parts are made on their own and then joined into one new text.
    char* pTabs = RunOf('\t', columns / tabWidth);
    char* pSpaces = RunOf(' ', columns % tabWidth);
    char* pJoined = nullptr;
    if (pTabs != nullptr && pSpaces != nullptr) {
        std::size_t tabCount = std::strlen(pTabs);
        std::size_t spaceCount = std::strlen(pSpaces);
        pJoined = new (std::nothrow) char[tabCount + spaceCount + 1];
        if (pJoined != nullptr) {
            std::memcpy(pJoined, pTabs, tabCount);
            std::memcpy(pJoined + tabCount, pSpaces, spaceCount + 1);
        }
    }
    delete[] pTabs;
    delete[] pSpaces;
    return pJoined;
}
