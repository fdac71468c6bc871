#include "formatter/output_writer.h"

#include <cstring>
#include <new>

#include "formatter/brace_placement.h"
#include "formatter/indentation.h"
#include "formatter/line_items.h"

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

// Writes `count` copies of `fill` from a fixed block, so that writing a line
// needs no allocation. The bytes are those TabSpacing would make.
void WriteRun(std::FILE* pOutFile, char fill, std::int32_t count) {
    static constexpr std::size_t kBlock = 64;
    static const struct Blocks {
        char spaces[kBlock];
        char tabs[kBlock];
        Blocks() {
            std::memset(spaces, ' ', kBlock);
            std::memset(tabs, '\t', kBlock);
        }
    } blocks;
    const char* pBlock = fill == '\t' ? blocks.tabs : blocks.spaces;
    while (count > 0) {
        std::size_t chunk =
            static_cast<std::size_t>(count) < kBlock ? static_cast<std::size_t>(count) : kBlock;
        std::fwrite(pBlock, 1, chunk, pOutFile);
        count -= static_cast<std::int32_t>(chunk);
    }
}

// The indentation of a line, as TabSpacing(tabMode, columns, tabWidth) with
// tabMode 1 or 2 would give it.
void WriteIndentation(std::FILE* pOutFile, std::int16_t tabMode, std::int16_t columns,
                      std::int16_t tabWidth) {
    if (tabMode == kTabs) {
        if (tabWidth > 0) {
            WriteRun(pOutFile, '\t', columns / tabWidth);
        }
    } else {
        WriteRun(pOutFile, ' ', columns);
    }
}

void WriteLine(std::FILE* pOutFile, const OutputStruct& line, std::int16_t tabMode,
               const Config& config) {
    if (line.verbatim == True) {
        std::fputs(line.pCode, pOutFile);
        std::fputc('\n', pOutFile);
        return;
    }
    WriteIndentation(pOutFile, tabMode, line.indentSpace, config.indentSpacing);
    if (line.pCode != nullptr) {
        std::fputs(line.pCode, pOutFile);
    }
    if (line.pBrace != nullptr) {
        std::fputs(line.pBrace, pOutFile);
    }
    // The filler is always spaces, also when tabs indent the line, so that the
    // comment column does not depend on tab stops.
    WriteRun(pOutFile, ' ', line.filler);
    if (line.pComment != nullptr) {
        std::fputs(line.pComment, pOutFile);
    }
    std::fputc('\n', pOutFile);
}

bool HasText(const OutputStruct& line) {
    return line.pCode != nullptr || line.pBrace != nullptr || line.pComment != nullptr;
}

}  // namespace

QueueList* OutputToOutFile(std::FILE* pOutFile, QueueList* pOutputQueue, StackList* pIndentStack,
                           std::int16_t& spacingState, const Config& config,
                           std::int32_t linesToKeep) {
    const std::int16_t tabMode = config.useTabs == True ? kTabs : kSpaces;
    while (pOutputQueue->status() > linesToKeep) {
        std::int32_t before = pOutputQueue->status();
        pOutputQueue = FunctionSpacing(pOutFile, pOutputQueue, config, spacingState);
        if (pOutputQueue->status() < before) {
            // An empty line was dropped; the look-ahead is tested again.
            continue;
        }
        pOutputQueue = IndentNonBraces(pIndentStack, pOutputQueue, config);
        if (pOutputQueue == nullptr) {
            return nullptr;
        }
        if (config.braceOnNewLine == False) {
            pOutputQueue = ReformatBraces(pOutputQueue, config);
            if (pOutputQueue == nullptr) {
                return nullptr;
            }
        }
        auto* pLine = static_cast<OutputStruct*>(pOutputQueue->takeNext());
        if (pLine == nullptr) {
            break;
        }
        WriteLine(pOutFile, *pLine, tabMode, config);
        delete pLine;
    }
    return pOutputQueue;
}

QueueList* FunctionSpacing(std::FILE* pOutFile, QueueList* pOutputQueue, const Config& config,
                           std::int16_t& spacingState) {
    auto* pHead = static_cast<OutputStruct*>(pOutputQueue->peek(1));
    if (pHead == nullptr) {
        return pOutputQueue;
    }
    if (spacingState == 0) {
        // The closing brace of a block at indentation 0, "}" or "};".
        if (pHead->indentSpace <= 0 && pHead->pBrace != nullptr && pHead->pBrace[0] == '}') {
            spacingState = 1;
        }
        return pOutputQueue;
    }
    if (spacingState == 1) {
        if (pHead->pBrace != nullptr) {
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
