// The style read from a file (-st auto): the settings a project's files
// differ in, each decided by a majority of what the lines at the start of the
// file show, with a fallback where they show nothing. The reader takes the
// lines one at a time, as read (before any filter), keeps counts only, and
// decides once: it holds no line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/config.h"

// The bytes at the start of an input that the style is read from: 256 KB,
// or the whole input when it is shorter. Lines are taken whole, so a window
// ends with the line that reaches this size (a longer first line is all of
// it).
constexpr std::size_t kStyleWindowBytes = std::size_t{256} * 1024;

// What the lines read showed, rule by rule; see StyleReader::decide for how
// each is decided.
struct StyleEvidence {
    static constexpr int kMostStep = 8;     // indentation steps counted, 1 to 8
    static constexpr int kMostSpacing = 8;  // empty lines after a function counted, 0 to 8
    static constexpr int kMostOffset = 16;  // access-label offsets counted, 0 to 16
    std::uint32_t steps[kMostStep + 1] = {};
    std::uint32_t tabLines = 0;
    std::uint32_t spaceLines = 0;
    std::uint32_t bracesOwnLine = 0;  // braces of blocks other than functions
    std::uint32_t bracesJoined = 0;
    std::uint32_t functionBracesOwnLine = 0;
    std::uint32_t functionBracesJoined = 0;
    std::uint32_t caseLabelsIndented = 0;
    std::uint32_t caseLabelsAtSwitch = 0;
    std::uint32_t namespacesIndented = 0;
    std::uint32_t namespacesNotIndented = 0;
    std::uint32_t accessOffsets[kMostOffset + 1] = {};
    std::uint32_t directivesAtColumn0 = 0;
    std::uint32_t directivesIndented = 0;
    std::uint32_t gotoLabelsAtColumn0 = 0;
    std::uint32_t gotoLabelsIndented = 0;
    std::uint32_t spacings[kMostSpacing + 1] = {};
};

class StyleReader {
  public:
    StyleReader() = default;
    StyleReader(const StyleReader&) = delete;
    StyleReader& operator=(const StyleReader&) = delete;

    // Reads one line of the file (pLine, length bytes, without its line end;
    // it stays the caller's), after the lines read before it.
    void readLine(const char* pLine, std::size_t length);

    // Sets the fields the style reads in config from the evidence, each
    // field named in config.autoKept excepted (a directive given after the
    // style). The rest of config is left as it is; a field without evidence
    // keeps the value config has (the base of -st auto is the attach style).
    void decide(Config& config) const;

    const StyleEvidence& evidence() const { return counts; }

  private:
    // What is open around the current line: one record a brace.
    enum class BlockKind : std::uint8_t { Namespace, Class, Function, Switch, Other };
    struct Block {
        BlockKind kind;
        std::int32_t headIndent;  // the column of the line that opened it
        // Inside a namespace: whether the line that opened the block, or the
        // block around it that stands directly in a namespace, is indented
        // from that namespace (1) or not (0); -1 outside namespaces.
        std::int8_t namespaceVote;
    };
    static constexpr int kMostBlocks = 256;
    static constexpr std::size_t kCodeBytes = 1024;

    // The code of the line just scanned: comments out, literals emptied,
    // leading and trailing blanks off; `complete` false when it was longer
    // than the buffer.
    struct LineCode {
        char text[kCodeBytes];
        std::size_t length = 0;
        bool complete = true;
    };

    void scan(const char* pLine, std::size_t length, LineCode& code);
    void takeCodeLine(const LineCode& code, std::int32_t indent, bool tabIndent,
                      std::int32_t parenAtStart);
    void openBlock(const char* pHead, std::int32_t headIndent);
    void closeBlock();
    bool allNamespaces() const;
    const Block* innermost() const;

    StyleEvidence counts;

    // Carried from line to line.
    bool inBlockComment = false;
    bool inLineComment = false;  // a line comment continued by a backslash
    bool inDirective = false;    // a directive continued by a backslash
    bool inRawString = false;
    char rawDelimiter[17] = {};
    std::size_t rawDelimiterLength = 0;
    std::int32_t parenDepth = 0;  // parentheses and brackets open

    Block blocks[kMostBlocks] = {};
    std::int32_t depth = 0;  // blocks open, also past kMostBlocks

    // The code line before the current one.
    LineCode previous;
    bool previousKnown = false;
    bool previousEnded = true;         // it ended its statement: the next line begins one
    std::int32_t statementIndent = 0;  // the column of the line that began the statement
    std::int32_t lastCodeIndent = 0;   // of the last code line that was no label or brace

    // A line that opens a block or governs a statement waits for the next
    // code line to count the step between them.
    bool stepPending = false;
    std::int32_t stepFrom = 0;
    // A closing brace at column 0 waits for the next line with text.
    bool spacingPending = false;
    std::uint32_t emptyLines = 0;
};

// The style reader's whole reading of a text (for the tests and -sc): every
// line of pText (length bytes, lines ended by "\n"), then decide.
void ReadStyleOfText(const char* pText, std::size_t length, Config& config);
