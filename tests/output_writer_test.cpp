/*
 * Sends hand-built queues of lines through OutputToOutFile and compares the bytes written, the
 * lines left in the queue and the spacing state with expected values. MakeQueue turns plain Line
 * values into a queue of heap objects, and Write runs that queue into an in-memory stream and
 * collects the outcome. The caller must go on with the queue pointer the writer returns, which is
 * null after a failed pass. Further tests call TabSpacing and FunctionSpacing directly, and the
 * last ones hold WriteLineInPlace to the bytes of WriteLineGathered.
 */
#include "formatter/write/output_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/stream_buffer.h"
#include "formatter/layout/function_spacing.h"
#include "formatter/model/line_items.h"
#include "tests/alloc_control.h"
#include "tests/random_texts.h"
#include "tests/test_support.h"

namespace {

// A line as line construction leaves it; null texts are not set.
struct Line {
    // Counted in columns, also when tabs are used: 8 with an indentSpacing of 4 comes out as two
    // tabs. A negative value writes no indentation.
    std::int16_t indentSpace;
    const char* pCode;
    const char* pBrace;
    // Columns of spaces between the code or brace and the comment. They stay spaces when tabs
    // indent, and they are written even if no comment follows.
    std::int16_t filler;
    const char* pComment;
};

// Comes out as a bare line end. After a closing brace at indentation 0 such lines are dropped and
// replaced by the configured number.
const Line kEmpty = {0, nullptr, nullptr, 0, nullptr};

// Keeps the caller's pointer, as BraceAt and CommentAt do, so the text must stay valid until
// MakeQueue has read it. String literals always meet this.
Line CodeAt(std::int16_t indent, const char* pCode) {
    return {indent, pCode, nullptr, 0, nullptr};
}
Line BraceAt(std::int16_t indent, const char* pBrace) {
    return {indent, nullptr, pBrace, 0, nullptr};
}
Line CommentAt(std::int16_t indent, const char* pComment) {
    return {indent, nullptr, nullptr, 0, pComment};
}

// Builds the queue in the order of the given lines, with a new OutputStruct for each. The caller
// owns the result and either deletes it or hands it to the writer. The given lines are not
// changed, so one table row can be run several times.
QueueList* MakeQueue(const std::vector<Line>& lines) {
    auto* pQueue = new QueueList;
    for (const Line& line : lines) {
        auto* pLine = new OutputStruct;
        pLine->indentSpace = line.indentSpace;
        pLine->setCode(HeapText(line.pCode));
        pLine->setBrace(HeapText(line.pBrace));
        pLine->filler = line.filler;
        pLine->setComment(HeapText(line.pComment));
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in
        // a function that returns one.
        EXPECT_EQ(pQueue->putLast(pLine), 0);
    }
    return pQueue;
}

// Expected texts below rest on these defaults wherever a test does not set a field itself, for
// example the two empty lines after a closing brace at indentation 0 in the look-ahead rows. A
// changed default shows up there.
Config DefaultConfig() {
    Config config;
    SetCommandLineDefaults(config);
    return config;
}

// An output stream in memory; text() closes it and hands back what was written.
class MemoryOut {
  public:
    // open_memstream keeps the addresses of pBuffer and size and stores the final values there
    // when the stream is flushed or closed.
    MemoryOut() : pFile(open_memstream(&pBuffer, &size)) {}
    // Closes the stream and frees its buffer when the test never asked for the text; after an
    // earlier call of text() it does nothing more.
    ~MemoryOut() { text(); }
    // A copy would share the stream and the buffer, and both objects would close and free them.
    // The stream also goes on writing to the members of the first object.
    MemoryOut(const MemoryOut&) = delete;
    MemoryOut& operator=(const MemoryOut&) = delete;
    std::FILE* file() const { return pFile; }
    // The first call ends the stream, and later calls return the same stored string. After that
    // file() gives null, so everything has to be written before the text is read.
    std::string text() {
        if (pFile != nullptr) {
            std::fclose(pFile);
            pFile = nullptr;
            // Must stand between the close, which makes pBuffer and size final, and the free.
            // Taking the size along keeps NUL bytes in the text.
            written.assign(pBuffer, size);
            std::free(pBuffer);
        }
        return written;
    }

  private:
    // The buffer and its size are declared ahead of pFile because members are initialised in that
    // order. Declared after it, their own initialisers would run once open_memstream had already
    // been given their addresses and would overwrite what it stored.
    char* pBuffer = nullptr;
    std::size_t size = 0;
    std::FILE* pFile;
    std::string written;
};

struct Written {
    std::string text;
    std::string left;  // lines still queued, or "null" when the writer gave null
    std::int16_t spacingState;
};

// Runs one call of the writer on a fresh queue, stack and stream. spacingState is a copy that the
// writer updates, and its final value goes into the result, so a test can pass it on to the next
// call.
Written Write(const Config& config, const std::vector<Line>& lines, std::int32_t linesToKeep,
              std::int16_t spacingState = 0) {
    MemoryOut out;
    StackList stack;
    QueueList* pQueue = MakeQueue(lines);
    // The returned pointer replaces the old one because a failed pass has already destroyed the
    // queue and gives null. Deleting the old pointer would then free it twice, whereas deleting
    // null does nothing.
    pQueue = OutputToOutFile(out.file(), pQueue, &stack, spacingState, config, linesToKeep);
    Written written;
    // Described before the queue is deleted, as the remaining lines go with it.
    written.left = pQueue == nullptr ? "null" : DescribeLines(*pQueue);
    delete pQueue;
    written.text = out.text();
    written.spacingState = spacingState;
    return written;
}

struct Row {
    const char* name;
    Boolean useTabs;
    std::int16_t indentSpacing;
    std::vector<Line> lines;
    std::string text;
};

TEST(OutputWriter, WritesIndentationTextsFillerAndComment) {
    // With tabs the columns are divided by the width and the remainder is lost: 8 columns at width
    // 3 give 2 tabs, and the last 2 columns are not filled. In the row with the filler, 4 columns
    // of indentation, 13 of code and 33 of filler put the comment at column 50.
    const Row rows[] = {
        {"indentation 8 with spaces", False, 4, {CodeAt(8, "x = 1;")}, "        x = 1;\n"},
        {"indentation 8 with tabs of 4", True, 4, {CodeAt(8, "x = 1;")}, "\t\tx = 1;\n"},
        {"indentation 8 with tabs of 3 drops the remainder",
         True,
         3,
         {CodeAt(8, "x = 1;")},
         "\t\tx = 1;\n"},
        {"tabs of width 0 give no indentation",
         True,
         0,
         {CodeAt(8, "a;"), CodeAt(0, "b;"), CodeAt(3, "c;")},
         "a;\nb;\nc;\n"},
        {"negative indentation writes none", False, 4, {CodeAt(-4, "x;")}, "x;\n"},
        {"code without comment has no trailing spaces", False, 4, {CodeAt(4, "x;")}, "    x;\n"},
        {"comment beside code after the filler",
         False,
         4,
         {{4, "if (a) x = 1;", nullptr, 33, "// set"}},
         "    if (a) x = 1;" + std::string(33, ' ') + "// set\n"},
        {"filler stays spaces when tabs indent",
         True,
         4,
         {{4, "if (a) x = 1;", nullptr, 33, "// set"}},
         "\tif (a) x = 1;" + std::string(33, ' ') + "// set\n"},
        {"comment moved ahead starts after the filler",
         False,
         4,
         {{0, nullptr, nullptr, 50, "// c"}},
         std::string(50, ' ') + "// c\n"},
        {"comment moved ahead with tabs",
         True,
         4,
         {{0, nullptr, nullptr, 50, "// c"}},
         std::string(50, ' ') + "// c\n"},
        {"comment-only line is indented like code", True, 4, {CommentAt(8, "// c")}, "\t\t// c\n"},
        {"brace line", False, 4, {BraceAt(4, "}")}, "    }\n"},
        {"code and brace both written, code first",
         False,
         4,
         {{2, "x", "{", 1, "// c"}},
         "  x{ // c\n"},
        {"line with no texts is an empty line", False, 4, {kEmpty, kEmpty}, "\n\n"},
        {"texts with percent signs go out unchanged",
         False,
         4,
         {{0, "printf(\"%s %d\\n\", s, n);", nullptr, 1, "// 100% %n"}},
         "printf(\"%s %d\\n\", s, n); // 100% %n\n"},
        {"long indentation", False, 4, {CodeAt(200, "x;")}, std::string(200, ' ') + "x;\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = DefaultConfig();
        config.useTabs = row.useTabs;
        config.indentSpacing = row.indentSpacing;
        Written written = Write(config, row.lines, 0);
        EXPECT_EQ(visible(written.text), visible(row.text));
        // An empty string means the queue came back without lines; a null queue would read
        // \"null\" here and fail.
        EXPECT_EQ(written.left, "");
    }
}

TEST(OutputWriter, TabSettingSwitchesIndentation) {
    Config config = DefaultConfig();
    // If tabs were the default, both runs would use them and the comparison at the end would say
    // nothing about the switch.
    ASSERT_NE(config.useTabs, True);
    std::string withSpaces = Write(config, {CodeAt(8, "x;")}, 0).text;
    config.useTabs = True;
    std::string withTabs = Write(config, {CodeAt(8, "x;")}, 0).text;
    // The expected text is spelled in the form visible() gives, with a backslash and a letter for
    // each tab and line end, so only the written text passes through it.
    EXPECT_EQ(visible(withTabs), "\\t\\tx;\\n");
    EXPECT_NE(withSpaces, withTabs);
}

// The writer makes the spacing itself; it must give the bytes TabSpacing gives.
TEST(OutputWriter, SpacingMatchesTabSpacing) {
    // Takes every pairing of these widths and column counts, among them negative values, zero,
    // exact multiples and remainders. With tabs, width 4 and 7 columns, the expected line is one
    // tab, `x`, seven spaces and the comment.
    for (Boolean useTabs : {False, True}) {
        for (std::int16_t width : {-1, 0, 1, 3, 4, 8}) {
            for (std::int16_t columns : {-2, 0, 1, 3, 4, 7, 8, 65, 130}) {
                SCOPED_TRACE("tabs " + std::to_string(useTabs) + " width " + std::to_string(width) +
                             " columns " + std::to_string(columns));
                Config config = DefaultConfig();
                config.useTabs = useTabs;
                config.indentSpacing = width;
                // Mode 1 makes tabs and mode 2 spaces. The filler below takes mode 2 in both
                // cases, since tabs are used for indentation alone.
                char* pIndent = TabSpacing(useTabs == True ? 1 : 2, columns, width);
                char* pFiller = TabSpacing(2, columns, width);
                // Both pointers have to be checked before they go into a std::string, which must
                // not be built from null.
                ASSERT_NE(pIndent, nullptr);
                ASSERT_NE(pFiller, nullptr);
                std::string expected = std::string(pIndent) + "x" + pFiller + "// c\n";
                delete[] pIndent;
                delete[] pFiller;
                Written written = Write(config, {{columns, "x", nullptr, columns, "// c"}}, 0);
                EXPECT_EQ(visible(written.text), visible(expected));
            }
        }
    }
}

// The writer takes lines from the front while more than linesToKeep are queued. With 4 lines and 1
// to keep, three are written and `d;` stays.
TEST(OutputWriter, HoldsBackTheLookAhead) {
    struct KeepRow {
        const char* name;
        std::vector<Line> lines;
        std::int32_t linesToKeep;
        std::string text;
        std::string left;
        // State after the call, which starts from 0. In the last row 5 lines are queued and 2 must
        // stay: the brace is written, both empty lines are dropped, and the two configured ones go
        // out. The 2 left behind records that this spacing is done while the line it precedes is
        // still waiting.
        std::int16_t spacingState;
    };
    const KeepRow rows[] = {
        {"nothing written while the queue holds linesToKeep",
         {BraceAt(0, "}"), CodeAt(0, "a;"), CodeAt(0, "b;")},
         3,
         "",
         "indent 0 brace «}» filler 0\nindent 0 code «a;» filler 0\nindent 0 code «b;» filler 0\n",
         0},
        {"nothing written while the queue holds fewer",
         {BraceAt(0, "}"), CodeAt(0, "a;")},
         10,
         "",
         "indent 0 brace «}» filler 0\nindent 0 code «a;» filler 0\n",
         0},
        {"writes until linesToKeep are left",
         {CodeAt(0, "a;"), CodeAt(0, "b;"), CodeAt(0, "c;"), CodeAt(0, "d;")},
         1,
         "a;\nb;\nc;\n",
         "indent 0 code «d;» filler 0\n",
         0},
        {"linesToKeep 0 writes every line",
         {CodeAt(0, "a;"), BraceAt(0, "}"), CodeAt(0, "b;")},
         0,
         "a;\n}\n\n\nb;\n",
         "",
         0},
        {"dropped empty lines count towards the look-ahead",
         {BraceAt(0, "}"), kEmpty, kEmpty, CodeAt(0, "a;"), CodeAt(0, "b;")},
         2,
         "}\n\n\n",
         "indent 0 code «a;» filler 0\nindent 0 code «b;» filler 0\n",
         2},
    };
    for (const KeepRow& row : rows) {
        SCOPED_TRACE(row.name);
        Written written = Write(DefaultConfig(), row.lines, row.linesToKeep);
        EXPECT_EQ(visible(written.text), visible(row.text));
        EXPECT_EQ(written.left, row.left);
        EXPECT_EQ(written.spacingState, row.spacingState);
    }
}

// The rule starts at `}` or `};` at indentation 0. Empty lines that follow are dropped, and
// functionSpacing new ones go out in their place, also when the input had none.
TEST(FunctionSpacing, PutsEmptyLinesAfterClosingBraceAtIndentationZero) {
    struct SpacingRow {
        const char* name;
        std::int16_t functionSpacing;
        std::vector<Line> lines;
        std::string text;
    };
    // With spacing 3 and one empty line in the input, that line is dropped and three are written,
    // not four. A brace that ends the input gets no empty lines, because no further line arrives
    // to bring them about; if empty lines do follow it, the spacing is written even though nothing
    // comes after.
    const SpacingRow rows[] = {
        {"two empty lines in the input become two",
         2,
         {BraceAt(0, "}"), kEmpty, kEmpty, CodeAt(0, "x;")},
         "}\n\n\nx;\n"},
        {"no empty lines in the input still get two",
         2,
         {BraceAt(0, "}"), CodeAt(0, "x;")},
         "}\n\n\nx;\n"},
        {"five empty lines in the input become two",
         2,
         {BraceAt(0, "}"), kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, CodeAt(0, "x;")},
         "}\n\n\nx;\n"},
        {"spacing 0 drops the empty lines",
         0,
         {BraceAt(0, "}"), kEmpty, kEmpty, CodeAt(0, "x;")},
         "}\nx;\n"},
        {"spacing 3 after one empty line",
         3,
         {BraceAt(0, "}"), kEmpty, CodeAt(0, "x;")},
         "}\n\n\n\nx;\n"},
        {"}; starts the rule", 2, {BraceAt(0, "};"), CodeAt(0, "x;")}, "};\n\n\nx;\n"},
        {"closing brace above indentation 0 does not",
         2,
         {BraceAt(4, "}"), kEmpty, CodeAt(4, "x;")},
         "    }\n\n    x;\n"},
        {"opening brace at 0 does not", 2, {BraceAt(0, "{"), CodeAt(4, "x;")}, "{\n    x;\n"},
        {"comment line after the brace gets the empty lines ahead",
         2,
         {BraceAt(0, "}"), CommentAt(0, "// next")},
         "}\n\n\n// next\n"},
        {"empty lines away from a closing brace are kept",
         2,
         {CodeAt(0, "a;"), kEmpty, kEmpty, kEmpty, CodeAt(0, "b;")},
         "a;\n\n\n\nb;\n"},
        {"empty lines later on are kept again",
         2,
         {BraceAt(0, "}"), CodeAt(0, "a;"), kEmpty, CodeAt(0, "b;")},
         "}\n\n\na;\n\nb;\n"},
        {"input ending in brace and empty lines ends with the spacing",
         2,
         {BraceAt(0, "}"), kEmpty, kEmpty, kEmpty},
         "}\n\n\n"},
        {"input ending in the brace line ends there", 2, {BraceAt(0, "}")}, "}\n"},
    };
    for (const SpacingRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = DefaultConfig();
        config.functionSpacing = row.functionSpacing;
        Written written = Write(config, row.lines, 0);
        EXPECT_EQ(visible(written.text), visible(row.text));
    }
}

// The formatter may be called with the brace in one batch and the next line in another. State 1
// says that a closing brace was the last line written, so the second call drops its one empty line
// and writes two. Each call has its own stream, hence the second text holds only its own lines.
TEST(FunctionSpacing, StateCarriesFromCallToCall) {
    Config config = DefaultConfig();
    Written first = Write(config, {CodeAt(0, "a;"), BraceAt(0, "}")}, 0);
    EXPECT_EQ(visible(first.text), "a;\\n}\\n");
    EXPECT_EQ(first.spacingState, 1);
    Written second = Write(config, {kEmpty, CodeAt(0, "b;")}, 0, first.spacingState);
    EXPECT_EQ(visible(second.text), "\\n\\nb;\\n");
    EXPECT_EQ(second.spacingState, 0);
    // Without the carried state the same lines are written as they stand.
    Written fresh = Write(config, {kEmpty, CodeAt(0, "b;")}, 0, 0);
    EXPECT_EQ(visible(fresh.text), "\\nb;\\n");
}

// With nothing queued there is no line to put spacing in front of, so the pending state 1 must
// survive for the next call and nothing may be written yet.
TEST(FunctionSpacing, EmptyQueueIsLeftAlone) {
    MemoryOut out;
    QueueList queue;
    std::int16_t spacingState = 1;
    EXPECT_EQ(FunctionSpacing(out.file(), &queue, DefaultConfig(), spacingState), &queue);
    EXPECT_EQ(spacingState, 1);
    EXPECT_EQ(out.text(), "");
}

// All three lines arrive at indentation 0, so the 4 columns before `b();` can come only from the
// pass inside the writer. `c();` is back at 0, because an `if` without braces covers a single
// statement.
TEST(OutputWriter, RunsTheIndentationPass) {
    Written written =
        Write(DefaultConfig(), {CodeAt(0, "if (a)"), CodeAt(0, "b();"), CodeAt(0, "c();")}, 0);
    EXPECT_EQ(visible(written.text), visible("if (a)\n    b();\nc();\n"));
}

TEST(OutputWriter, JoinsOpeningBracesOnlyWhenBracesGoOnTheCodeLine) {
    const std::vector<Line> lines = {CodeAt(0, "void f()"), BraceAt(0, "{"), CodeAt(4, "x;"),
                                     BraceAt(0, "}")};
    Config config = DefaultConfig();
    // The first run relies on this default; the second changes just this field, so the difference
    // between both texts comes from it.
    ASSERT_EQ(config.braceOnNewLine, True);
    Written ownLine = Write(config, lines, 0);
    EXPECT_EQ(visible(ownLine.text), visible("void f()\n{\n    x;\n}\n"));
    config.braceOnNewLine = False;
    Written joined = Write(config, lines, 0);
    EXPECT_EQ(visible(joined.text), visible("void f() {\n    x;\n}\n"));
}

// A pass that runs out of memory ends the call with null; the lines written
// before stay written, and the queue is gone without leaks.
TEST(OutputWriter, NullFromAPassEndsTheCall) {
    struct FailRow {
        const char* name;
        Boolean braceOnNewLine;
        std::vector<Line> lines;
    };
    // Each row needs a different pass: the `if` without braces gives the indentation pass work,
    // and braceOnNewLine False turns on the joining of braces. The leading `a;` is a line that may
    // already be written when the pass fails.
    const FailRow rows[] = {
        {"indentation pass",
         True,
         {CodeAt(0, "a;"), CodeAt(0, "if (a)"), CodeAt(0, "b();"), CodeAt(0, "c();")}},
        {"brace pass",
         False,
         {CodeAt(0, "a;"), CodeAt(0, "void f()"), BraceAt(0, "{"), CodeAt(4, "x;"),
          BraceAt(0, "}")}},
    };
    for (const FailRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = DefaultConfig();
        config.braceOnNewLine = row.braceOnNewLine;
        // Made outside the sweep, so that the full text to compare with comes from an undisturbed
        // run.
        const std::string whole = Write(config, row.lines, 0).text;
        alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            MemoryOut out;
            StackList stack;
            std::int16_t spacingState = 0;
            QueueList* pQueue = MakeQueue(row.lines);
            // The stream and the queue are set up before begin() and the text is read after end(),
            // so just the writer's own work lies between the two. A queue is built anew for each
            // run, since a failed one is gone.
            run.begin();
            pQueue = OutputToOutFile(out.file(), pQueue, &stack, spacingState, config, 0);
            run.end();
            const std::string text = out.text();
            if (run.clean()) {
                EXPECT_NE(pQueue, nullptr);
                EXPECT_EQ(visible(text), visible(whole));
            } else {
                EXPECT_EQ(pQueue, nullptr);
                EXPECT_TRUE(IsBeginningOf(whole, text));
                // Strictly shorter: a failed run may leave the first lines in the output, but it
                // must not have written everything and still report null.
                EXPECT_LT(text.size(), whole.size());
            }
            delete pQueue;
        });
    }
}

TEST(TabSpacing, MakesTabsSpacesOrBoth) {
    struct TabRow {
        const char* name;
        // Read as bits: 1 asks for tabs and 2 for spaces, so 3 asks for both. Other bits are
        // ignored, which makes 6 act like 2, and with neither bit set the result is null.
        std::int16_t tabMode;
        std::int16_t columns;
        std::int16_t tabWidth;
        std::optional<std::string> text;  // nullopt: null result
    };
    // In mode 3, 10 columns of width 4 give 10 / 4 = 2 tabs and then 2 spaces for the remainder. A
    // width of 0 gives an empty text even in mode 3, while mode 2 does not look at the width at
    // all.
    const TabRow rows[] = {
        {"tabs for 8 columns of 4", 1, 8, 4, "\t\t"},
        {"tabs for 8 columns of 3, remainder not filled", 1, 8, 3, "\t\t"},
        {"tabs for 3 columns of 4", 1, 3, 4, ""},
        {"tabs of width 0", 1, 8, 0, ""},
        {"tabs of negative width", 1, 8, -2, ""},
        {"spaces", 2, 5, 4, "     "},
        {"spaces ignore the width", 2, 5, 0, "     "},
        {"tabs and spaces", 3, 10, 4, "\t\t  "},
        {"tabs and spaces, exact", 3, 8, 4, "\t\t"},
        {"tabs and spaces of width 0", 3, 10, 0, ""},
        {"no columns, tabs", 1, 0, 4, ""},
        {"no columns, spaces", 2, 0, 4, ""},
        {"negative columns", 3, -3, 4, ""},
        {"neither bit", 0, 8, 4, std::nullopt},
        {"only other bits", 4, 8, 4, std::nullopt},
        {"other bits ignored", 6, 3, 4, "   "},
    };
    for (const TabRow& row : rows) {
        SCOPED_TRACE(row.name);
        char* pText = TabSpacing(row.tabMode, row.columns, row.tabWidth);
        // An optional keeps a null result apart from an empty text, which are different answers
        // here.
        std::optional<std::string> text;
        if (pText != nullptr) {
            text = pText;
        }
        delete[] pText;
        EXPECT_EQ(text, row.text);
    }
}

TEST(TabSpacing, NullWhenItCannotAllocate) {
    for (std::int16_t tabMode : {1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(tabMode));
        alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            run.begin();
            char* pText = TabSpacing(tabMode, 10, 4);
            run.end();
            // Has to hold both ways: null whenever the run was disturbed, and a text whenever it
            // was not.
            EXPECT_EQ(pText != nullptr, run.clean());
            delete[] pText;
        });
    }
}

}  // namespace

// The same line is written twice, with and without the flag. Indentation 8 and filler 3 show what
// a verbatim line leaves out: the ordinary one gets two tabs in front and three spaces behind, the
// verbatim one just its code and the line end.
TEST(OutputWriter, VerbatimLineIsWrittenExactlyAsItsCode) {
    Config config = DefaultConfig();
    config.useTabs = True;
    for (Boolean verbatim : {False, True}) {
        SCOPED_TRACE(verbatim == True ? "verbatim" : "ordinary");
        MemoryOut out;
        StackList stack;
        std::int16_t spacingState = 0;
        QueueList* pQueue = MakeQueue({{8, "  \"a b \\", nullptr, 3, nullptr}});
        auto* pFront = static_cast<OutputStruct*>(pQueue->peek(1));
        pFront->verbatim = verbatim;
        // MakeQueue set the code without the flag, so the same text is set once more with it.
        pFront->setCode(pFront->pCode, verbatim);
        pQueue = OutputToOutFile(out.file(), pQueue, &stack, spacingState, config, 0);
        delete pQueue;
        EXPECT_EQ(visible(out.text()),
                  verbatim == True ? "  \"a b \\\\\\n" : "\\t\\t  \"a b \\\\   \\n");
    }
}

// A line-buffered stream (standard output at a terminal) that holds part of a
// line has its write position past the end of its buffer; lines written after
// that must go through the stream, not past the end of its buffer.
TEST(OutputWriter, LinesAfterAPartLineOnALineBufferedStreamAreWrittenWhole) {
    std::FILE* pFile = std::tmpfile();
    ASSERT_NE(pFile, nullptr);
    // Has to come before any other operation on the stream, as setvbuf requires.
    ASSERT_EQ(std::setvbuf(pFile, nullptr, _IOLBF, 0), 0);
    std::fputs("no line end yet", pFile);
    // Each line comes to 4 + 1500 + 1 + 2 + 7 + 1 = 1515 bytes, so the twelve make 18180, enough
    // to fill a buffer of 4096 bytes several times over.
    const std::string code(1500, 'c');
    std::vector<Line> lines;
    std::string expected = "no line end yet";
    for (int line = 0; line < 12; ++line) {
        lines.push_back({4, code.c_str(), "{", 2, "// note"});
        expected += "    " + code + "{  // note\n";
    }
    StackList stack;
    std::int16_t spacingState = 0;
    Config config = DefaultConfig();
    QueueList* pQueue = MakeQueue(lines);
    pQueue = OutputToOutFile(pFile, pQueue, &stack, spacingState, config, 0);
    delete pQueue;
    ASSERT_EQ(std::fflush(pFile), 0);
    std::rewind(pFile);
    std::string written;
    // fgetc returns an int so that EOF stays distinct from a byte of value 255; stored in a char
    // the two could be confused.
    for (int byte = std::fgetc(pFile); byte != EOF; byte = std::fgetc(pFile)) {
        written += static_cast<char>(byte);
    }
    std::fclose(pFile);
    EXPECT_EQ(written, expected);
}

// Shortcuts held to the general route they stand in for.
namespace {

using random_texts::Random;
using random_texts::RandomText;

// The bytes a stream holds after everything written to it.
std::string ContentsOf(std::FILE* pFile) {
    // A stream open for both reading and writing needs a flush or a reposition between the two.
    // The file is read from its start, and the stream is left at the end, still open for the
    // caller to close.
    std::fflush(pFile);
    std::rewind(pFile);
    std::string contents;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pFile)) > 0;) {
        contents.append(block, got);
    }
    return contents;
}

// Where two outputs first differ, with the bytes around it.
std::string FirstDifference(const std::string& first, const std::string& second) {
    // If one text is the beginning of the other, this stops at the shorter length and reports that
    // as the place.
    std::size_t at = 0;
    while (at < first.size() && at < second.size() && first[at] == second[at]) {
        ++at;
    }
    // Shows up to 40 bytes ahead of the difference and 80 in all: a difference at byte 100 shows
    // bytes 60 to 139. The test against 40 keeps the unsigned subtraction from wrapping around
    // near the start.
    const std::size_t from = at > 40 ? at - 40 : 0;
    return "first difference at byte " + std::to_string(at) + ":\n«" +
           visible(first.substr(from, 80)) + "»\nagainst\n«" + visible(second.substr(from, 80)) +
           "»";
}

// Pieces that mean something to a formatter, such as braces, comment marks and tabs, are mixed
// with bytes above 127, since the writer has to pass all of them on unchanged.
std::string Letters(Random& random, std::uint32_t most) {
    static const std::vector<std::string> kBits = {"a", "b", " ",  "\t",      "x = f(y);",
                                                   "{", "}", "//", "\xC3\xA9"};
    return RandomText(random, kBits, most);
}

// A random line as the passes leave it for the writer: any of its texts
// missing, long texts among them, indentation and filler of any sign, later
// lines of block comments, verbatim lines.
OutputStruct* RandomLine(Random& random) {
    auto* pLine = new OutputStruct;
    // The subtraction is done in int, so that a small draw gives a negative count, which must
    // write no columns.
    pLine->indentSpace = static_cast<std::int16_t>(static_cast<int>(random.below(45)) - 3);
    pLine->filler = static_cast<std::int16_t>(static_cast<int>(random.below(35)) - 3);
    if (!random.oneIn(4)) {
        // Now and then a code text of a thousand characters or more, which cannot fit a 100-byte
        // buffer and often exceeds what is left of a 4096-byte one.
        pLine->pCode = HeapText(random.oneIn(20) ? std::string(1000 + random.below(3000), 'c')
                                                 : Letters(random, 12));
    }
    if (random.oneIn(3)) {
        pLine->pBrace = HeapText(random.pick(std::vector<std::string>{"{", "}", "};"}));
    }
    if (random.oneIn(2)) {
        // An empty comment is tried as well as a missing one, because a pointer to an empty text
        // and a null pointer take different ways through a check for null.
        pLine->pComment = HeapText(random.oneIn(8) ? "" : "// " + Letters(random, 10));
    }
    pLine->continuesComment = random.oneIn(4) ? True : False;
    pLine->verbatim = random.oneIn(15) ? True : False;
    return pLine;
}

// WriteLineInPlace writes a line straight into the room of the stream's
// buffer, WriteLineGathered gathers it a block at a time: lines written as
// OutputToOutFile writes them (in place when they fit, else gathered) must
// make the same bytes as the same lines all gathered, whatever room the
// buffer leaves, with tabs and with spaces.
TEST(OutputWriter, LineWrittenInPlaceIsTheLineGathered) {
    // A fixed seed, so a failing line comes back in the next run.
    Random random(2105);
    for (std::size_t bufferSize : {std::size_t{1} << 16, std::size_t{4096}, std::size_t{100}}) {
        for (std::int16_t tabMode : {1, 2}) {
            for (std::int16_t indentSpacing : {0, 3, 4, 8}) {
                SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", tab mode " +
                             std::to_string(tabMode) + ", indent spacing " +
                             std::to_string(indentSpacing));
                Config config;
                SetCommandLineDefaults(config);
                config.indentSpacing = indentSpacing;
                std::FILE* pBoth = std::tmpfile();
                std::FILE* pGathered = std::tmpfile();
                ASSERT_NE(pBoth, nullptr);
                ASSERT_NE(pGathered, nullptr);
                std::vector<char> buffer(bufferSize);
                // The stream uses this memory until it is closed, so the vector must outlive it;
                // both streams are closed at the end of the same loop body.
                ASSERT_EQ(std::setvbuf(pBoth, buffer.data(), _IOFBF, bufferSize), 0);
                std::int32_t inPlace = 0;
                for (int count = 0; count < 300; ++count) {
                    OutputStruct* pLine = RandomLine(random);
                    // Texts that do not begin on a sixteen-byte boundary are
                    // copied by length, and may fill the room to its last byte.
                    std::string unaligned;
                    char* pKept = nullptr;
                    if (pLine->pComment != nullptr && random.oneIn(2)) {
                        unaligned = std::string(1, ' ') + pLine->pComment;
                        // The line owns its heap text, so the pointer is kept and put back before
                        // the delete. Otherwise the delete would be given an address inside a
                        // std::string.
                        pKept = pLine->pComment;
                        pLine->pComment = &unaligned[1];
                    }
                    // ftell counts bytes still in the buffer, so an unchanged position shows that
                    // a refused line left nothing behind for the gathered route to repeat.
                    const long before = std::ftell(pBoth);
                    if (WriteLineInPlace(pBoth, *pLine, tabMode, config)) {
                        ++inPlace;
                        // Negative room would mean that the write position has gone past the end
                        // of the buffer.
                        ASSERT_GE(stream_buffer::WriteRoom(pBoth), 0) << "past the room";
                    } else {
                        // Nothing counted as written when the line did not go in place.
                        ASSERT_EQ(std::ftell(pBoth), before);
                        WriteLineGathered(pBoth, *pLine, tabMode, config);
                    }
                    WriteLineGathered(pGathered, *pLine, tabMode, config);
                    if (pKept != nullptr) {
                        pLine->pComment = pKept;
                    }
                    delete pLine;
                }
                // Where the buffer cannot be reached, each line may take the gathered route. Where
                // it can, at least one line must have gone in place, or the comparison would set
                // the gathered route against itself.
                if (stream_buffer::kReachable) {
                    EXPECT_GT(inPlace, 0) << "no line went in place: the route was not tried";
                }
                const std::string both = ContentsOf(pBoth);
                const std::string gathered = ContentsOf(pGathered);
                std::fclose(pBoth);
                std::fclose(pGathered);
                ASSERT_EQ(both.size(), gathered.size()) << FirstDifference(both, gathered);
                // Compared as a bool so that a failure prints the bytes around the difference and
                // not both texts in full. The streams are closed before these checks because a
                // failed ASSERT leaves the function at once.
                ASSERT_TRUE(both == gathered) << FirstDifference(both, gathered);
            }
        }
    }
}

// A line whose bytes end right at the end of the room left in the stream's
// buffer, or one byte before or after it: in place only when its newline
// fits as well, and the same bytes as gathered either way. The comment is
// copied by its length when it does not begin on a sixteen-byte boundary,
// which can fill the room to its last byte.
TEST(OutputWriter, LineAtTheEndOfTheRoomIsWrittenInPlaceOnlyWhenItsNewlineFits) {
    if (!stream_buffer::kReachable) {
        GTEST_SKIP() << "the stream's buffer is not reached here";
    }
    Config config;
    SetCommandLineDefaults(config);
    for (bool aligned : {false, true}) {
        for (int beyond = -3; beyond <= 3; ++beyond) {
            SCOPED_TRACE(std::string(aligned ? "aligned" : "unaligned") + " comment, " +
                         std::to_string(beyond) + " bytes beyond the room");
            std::FILE* pBoth = std::tmpfile();
            std::FILE* pGathered = std::tmpfile();
            ASSERT_NE(pBoth, nullptr);
            ASSERT_NE(pGathered, nullptr);
            std::vector<char> buffer(256);
            ASSERT_EQ(std::setvbuf(pBoth, buffer.data(), _IOFBF, buffer.size()), 0);
            OutputStruct first;
            first.pCode = HeapText("int first;");
            // Both streams get this line first, so that the room is measured in a buffer already
            // in use and the contents still match at the end.
            WriteLineGathered(pBoth, first, 2, config);
            WriteLineGathered(pGathered, first, 2, config);
            const std::ptrdiff_t room = stream_buffer::WriteRoom(pBoth);
            // Keeps the length computed below positive: with 41 bytes of room and beyond at -3
            // there are still 34 letters, so the cast to an unsigned type cannot wrap.
            ASSERT_GT(room, 40);
            // "x", one space of filler, then the comment: room + beyond bytes
            // before the newline.
            OutputStruct line;
            line.pCode = HeapText("x");
            line.filler = 1;
            // The 4 stands for `x`, the space and the two slashes. With a room of 200 and beyond
            // at -1 there are 195 letters, so 199 bytes precede the newline and the line fills the
            // room exactly. At beyond 0 the text alone takes all 200 and the newline no longer
            // fits.
            const std::string comment =
                "//" + std::string(static_cast<std::size_t>(room - 4 + beyond), 'c');
            char* const pOwn = HeapText(aligned ? comment : " " + comment);
            // For the unaligned case the heap text has one blank in front, and the comment starts
            // one byte behind it.
            line.pComment = aligned ? pOwn : pOwn + 1;
            const bool inPlace = WriteLineInPlace(pBoth, line, 2, config);
            EXPECT_GE(stream_buffer::WriteRoom(pBoth), 0) << "past the room";
            if (beyond >= 0) {
                EXPECT_FALSE(inPlace);
            }
            // Only the comment copied by length must go in place whenever it fits. An aligned one
            // may be refused close to the end of the room, so for it nothing is demanded except
            // equal bytes.
            if (!aligned && beyond < 0) {
                EXPECT_TRUE(inPlace);
            }
            if (!inPlace) {
                WriteLineGathered(pBoth, line, 2, config);
            }
            WriteLineGathered(pGathered, line, 2, config);
            // Put back before the line is destroyed at the end of the loop body, since its text
            // has to be freed from the address it was allocated at.
            line.pComment = pOwn;
            const std::string both = ContentsOf(pBoth);
            const std::string gathered = ContentsOf(pGathered);
            std::fclose(pBoth);
            std::fclose(pGathered);
            EXPECT_TRUE(both == gathered) << FirstDifference(both, gathered);
        }
    }
}

}  // namespace
