#include "formatter/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

const char kMemoryFailure[] = "\n\n#### ERROR ! Memory Allocation Failed\n";
const char kProgressHead[] = "\nFeed Me, Feed Me Code ...\nNumber Of Lines Processed : ";
const char kErase[] = "\b \b";  // one group per digit on screen

Config loudConfig() {
    Config config;
    SetCommandLineDefaults(config);
    return config;
}

// lineCount lines of simple code, the last one without a line end, so that
// the reader returns exactly lineCount lines.
std::string codeLines(int lineCount) {
    std::string text;
    for (int line = 1; line <= lineCount; ++line) {
        text += "x = " + std::to_string(line) + ";";
        if (line < lineCount) {
            text += "\n";
        }
    }
    return text;
}

struct FileRun {
    std::int16_t result = 0;
    std::string output;   // the output stream
    std::string printed;  // standard output
};

FileRun process(const Config& config, const std::string& input) {
    FileRun run;
    testing::internal::CaptureStdout();
    run.output = formatText(config, input, &run.result);
    run.printed = testing::internal::GetCapturedStdout();
    return run;
}

std::string erase(int digits) {
    std::string text;
    for (int digit = 0; digit < digits; ++digit) {
        text += kErase;
    }
    return text;
}

struct ProgressRow {
    const char* name;
    int lineCount;
    std::string progress;  // what follows "Number Of Lines Processed : "
};

TEST(ProcessFile, ShowsTheLineCountEveryTenLinesAndAtTheEnd) {
    const ProgressRow rows[] = {
        {"9 lines: only the total", 9, "9"},
        {"10 lines: 10, erased, 10 again", 10, "10" + erase(2) + "10"},
        {"15 lines: 10 erased by two groups, then 15", 15, "10" + erase(2) + "15"},
        {"105 lines", 105,
         "10" + erase(2) + "20" + erase(2) + "30" + erase(2) + "40" + erase(2) + "50" + erase(2) +
             "60" + erase(2) + "70" + erase(2) + "80" + erase(2) + "90" + erase(2) + "100" +
             erase(3) + "105"},
    };
    for (const ProgressRow& row : rows) {
        SCOPED_TRACE(row.name);
        FileRun run = process(loudConfig(), codeLines(row.lineCount));
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(visible(run.printed), visible(kProgressHead + row.progress));
    }
}

TEST(ProcessFile, EmptyInputCountsNoLineAndWritesNothing) {
    FileRun run = process(loudConfig(), "");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(visible(run.printed), visible(std::string(kProgressHead) + "0"));
    EXPECT_EQ(run.output, "");
}

// Nothing after the last line end is a line: ten lines end in ten line ends,
// and the count stays at ten.
TEST(ProcessFile, NothingAfterTheFinalLineEndIsCountedOrWritten) {
    FileRun run = process(loudConfig(), codeLines(10) + "\n");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(visible(run.printed), visible(std::string(kProgressHead) + "10" + erase(2) + "10"));
    EXPECT_EQ(run.output, codeLines(10) + "\n");
    FileRun ended = process(loudConfig(), codeLines(9) + "\n");
    EXPECT_EQ(visible(ended.printed), visible(std::string(kProgressHead) + "9"));
}

// Plays the progress text on a one-line screen: a backspace moves the cursor
// left, any other byte overwrites the cell under it. After every number the
// screen must show exactly that number, and the cursor never enters the
// heading.
TEST(ProcessFile, LargeCountsAreShownInFullAndErasedExactly) {
    const int lineCount = 40000;
    FileRun run = process(loudConfig(), codeLines(lineCount));
    ASSERT_EQ(run.result, 0);
    const std::string head = kProgressHead;
    ASSERT_EQ(run.printed.compare(0, head.size(), head), 0);
    const std::string prefix = "Number Of Lines Processed : ";
    std::string screen = prefix;
    std::size_t cursor = screen.size();
    std::vector<std::string> shown;
    auto screenNumber = [&]() {
        std::string text = screen.substr(prefix.size());
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    };
    bool inNumber = false;
    for (std::size_t index = head.size(); index < run.printed.size(); ++index) {
        char c = run.printed[index];
        if (c == '\b') {
            if (inNumber) {
                shown.push_back(screenNumber());
                inNumber = false;
            }
            ASSERT_GT(cursor, prefix.size()) << "backspace into the heading at byte " << index;
            --cursor;
            continue;
        }
        if (c >= '0' && c <= '9') {
            inNumber = true;
        }
        if (cursor == screen.size()) {
            screen += c;
        } else {
            screen[cursor] = c;
        }
        ++cursor;
    }
    shown.push_back(screenNumber());
    std::vector<std::string> expected;
    for (int count = 10; count <= lineCount; count += 10) {
        expected.push_back(std::to_string(count));
    }
    expected.push_back(std::to_string(lineCount));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(cursor, screen.size());
}

TEST(ProcessFile, WithoutProgramOutputNothingIsPrinted) {
    FileRun run = process(quietConfig(), codeLines(25));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.printed, "");
    EXPECT_FALSE(run.output.empty());
}

TEST(ProcessFile, ProgressNeverReachesTheOutputStream) {
    FileRun loud = process(loudConfig(), codeLines(25));
    FileRun quiet = process(quietConfig(), codeLines(25));
    EXPECT_NE(loud.printed, quiet.printed);
    EXPECT_EQ(visible(loud.output), visible(quiet.output));
}

struct WholeRow {
    const char* name;
    std::int16_t queueBuffer;
    int lineCount;
};

TEST(ProcessFile, EveryLineHeldBackIsWrittenAtTheEnd) {
    const WholeRow rows[] = {
        {"fewer lines than the look-ahead", 10, 3},
        {"more lines than the look-ahead", 10, 25},
        {"the smallest look-ahead", 2, 7},
        {"a look-ahead larger than the input", 500, 40},
    };
    for (const WholeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = quietConfig();
        config.queueBuffer = row.queueBuffer;
        std::string expected = codeLines(row.lineCount) + "\n";
        EXPECT_FORMAT(config, codeLines(row.lineCount), expected);
    }
}

TEST(ProcessFile, FilterRunsOnlyWhenStripNonAsciiIsSet) {
    const std::string input = "int\x01 x;";
    Config filtered = quietConfig();
    filtered.stripNonAscii = 1;
    FileRun with = process(filtered, input);
    FileRun without = process(quietConfig(), input);
    EXPECT_EQ(with.result, 0);
    EXPECT_EQ(without.result, 0);
    EXPECT_EQ(visible(without.output), visible(input + "\n"));
    EXPECT_EQ(with.output.find('\x01'), std::string::npos) << visible(with.output);
    EXPECT_NE(with.output, without.output);
}

struct BackSpaceRow {
    const char* name;
    std::uint32_t number;
    int groups;
};

TEST(ProcessFile, BackSpaceItErasesOneCellPerDigit) {
    const BackSpaceRow rows[] = {
        {"0 erases nothing", 0, 0},   {"one digit", 7, 1},
        {"two digits", 10, 2},        {"five digits", 40000, 5},
        {"beyond 16 bits", 65536, 5}, {"the largest count", 4294967295u, 10},
    };
    for (const BackSpaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        testing::internal::CaptureStdout();
        backSpaceIt(row.number);
        EXPECT_EQ(visible(testing::internal::GetCapturedStdout()), visible(erase(row.groups)));
    }
}

// The lines written to a stream, as they come and without their indentation,
// which is only measured: deep nesting writes hundreds of MB of it.
struct IndentedLines {
    std::vector<std::size_t> indents;  // the leading spaces of each line
    std::vector<std::string> texts;    // the rest of each line
    std::size_t bytes = 0;
    bool atLineStart = true;

    static ssize_t Write(void* pCookie, const char* pBytes, std::size_t count) {
        auto& lines = *static_cast<IndentedLines*>(pCookie);
        lines.bytes += count;
        for (std::size_t at = 0; at < count; ++at) {
            if (lines.atLineStart) {
                lines.indents.push_back(0);
                lines.texts.emplace_back();
                lines.atLineStart = false;
            }
            if (pBytes[at] == '\n') {
                lines.atLineStart = true;
            } else if (pBytes[at] == ' ' && lines.texts.back().empty()) {
                ++lines.indents.back();
            } else {
                lines.texts.back() += pBytes[at];
            }
        }
        return static_cast<ssize_t>(count);
    }
};

IndentedLines FormatIndented(const std::string& input, const Config& config) {
    IndentedLines lines;
    std::FILE* pIn = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    cookie_io_functions_t functions = {};
    functions.write = &IndentedLines::Write;
    std::FILE* pOut = fopencookie(&lines, "w", functions);
    EXPECT_EQ(ProcessFile(pIn, pOut, config), 0);
    std::fclose(pIn);
    std::fclose(pOut);
    return lines;
}

// A line whose indentation would pass column 32,767 starts at column 0,
// however deep, and the depth goes on counting: the lines after the deep
// block are indented as if it had not been there. So no line is ever
// indented by more than 32,767 columns.
TEST(ProcessFile, IndentationPastTheWidestColumnStartsAtColumnZeroHoweverDeep) {
    Config config = quietConfig();
    config.functionSpacing = 0;
    const std::string tail = "int x;\n{\ny;\n}\n";
    for (const int levels : {20000, 100000}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        std::string input;
        for (int level = 0; level < levels; ++level) {
            input += "{\n";
        }
        for (int level = 0; level < levels; ++level) {
            input += "}\n";
        }
        const IndentedLines lines = FormatIndented(input + tail, config);
        ASSERT_EQ(lines.texts.size(), 2u * levels + 4);
        std::size_t wrong = 0;
        std::size_t widest = 0;
        for (std::size_t line = 0; line < 2u * levels; ++line) {
            const std::size_t depth =
                line < static_cast<std::size_t>(levels) ? line : 2u * levels - 1 - line;
            const std::size_t expected = depth * 4 <= 32767 ? depth * 4 : 0;
            const char* pBrace = line < static_cast<std::size_t>(levels) ? "{" : "}";
            if (lines.indents[line] != expected || lines.texts[line] != pBrace) {
                ++wrong;
                if (wrong <= 3) {
                    ADD_FAILURE() << "line " << line + 1 << ": " << lines.indents[line]
                                  << " spaces and «" << lines.texts[line] << "», expected "
                                  << expected << " and «" << pBrace << "»";
                }
            }
            widest = std::max(widest, lines.indents[line]);
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(widest, 32764u);
        const std::size_t at = 2u * levels;
        EXPECT_EQ(lines.indents[at], 0u);
        EXPECT_EQ(lines.texts[at], "int x;");
        EXPECT_EQ(lines.indents[at + 1], 0u);
        EXPECT_EQ(lines.indents[at + 2], 4u) << "the depth came back to 0";
        EXPECT_EQ(lines.texts[at + 2], "y;");
        EXPECT_EQ(lines.indents[at + 3], 0u);
        // Only the 8,192 levels below column 32,767 add indentation.
        EXPECT_EQ(lines.bytes, 2u * (4u * 8191 * 8192 / 2) + 4u * levels + tail.size() + 4);
    }
}

// A line past the widest indentation stands at column 0 with tabs as well,
// and a comment beside it goes to the comment column as it would at column 0.
TEST(ProcessFile, ALinePastTheWidestColumnKeepsItsCommentAtTheCommentColumn) {
    std::string input;
    for (int level = 0; level < 9000; ++level) {
        input += "{\n";
    }
    input += "x; // c\n";
    for (int level = 0; level < 9000; ++level) {
        input += "}\n";
    }
    for (const Boolean tabs : {False, True}) {
        SCOPED_TRACE(tabs == True ? "tabs" : "spaces");
        Config config = quietConfig();
        config.useTabs = tabs;
        const IndentedLines lines = FormatIndented(input, config);
        ASSERT_GT(lines.texts.size(), 9000u);
        EXPECT_EQ(lines.indents[9000], 0u);
        EXPECT_EQ(lines.texts[9000], "x;" + std::string(48, ' ') + "// c");
        // The deepest line still below the widest column, in tabs or spaces.
        const std::string deepest = tabs == True ? std::string(8191, '\t') + "{" : "{";
        EXPECT_TRUE(lines.texts[8191] == deepest) << lines.texts[8191].size() << " bytes";
        EXPECT_EQ(lines.indents[8191], tabs == True ? 0u : 32764u);
    }
}

TEST(ProcessFile, WriteErrorIsReportedAsFailure) {
    std::FILE* pIn = std::tmpfile();
    const std::string input = codeLines(2000);
    std::fwrite(input.data(), 1, input.size(), pIn);
    std::rewind(pIn);
    std::FILE* pFull = std::fopen("/dev/full", "w");
    ASSERT_NE(pFull, nullptr);
    testing::internal::CaptureStdout();
    std::int16_t result = ProcessFile(pIn, pFull, quietConfig());
    std::string printed = testing::internal::GetCapturedStdout();
    std::fclose(pFull);
    std::fclose(pIn);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(visible(printed), visible("\n#### ERROR ! Writing Output File Failed\n"));
}

struct FailureRow {
    const char* name;
    Config config;
    std::string input;
};

Config withQueueBuffer(Config config, std::int16_t queueBuffer) {
    config.queueBuffer = queueBuffer;
    return config;
}

Config withFilter(Config config) {
    config.stripNonAscii = 1;
    config.quotesToOctal = True;
    return config;
}

// Every allocation of a small run is failed in turn: the run must stop with
// the message and -1, never crash or leak, and what was written must be the
// start of the full output.
TEST(ProcessFile, EveryAllocationFailureStopsTheRunWithTheMessage) {
    const std::string program =
        "int main() // entry\n"
        "{\n"
        "/* block\n"
        "   comment */ if (a)\n"
        "x = 1;   // set\n"
        "\n"
        "}\n"
        "int b;";
    const FailureRow rows[] = {
        {"default look-ahead", quietConfig(), program},
        {"smallest look-ahead, lines written during the run", withQueueBuffer(quietConfig(), 2),
         program},
        {"filter converting a byte in quotes", withQueueBuffer(withFilter(quietConfig()), 2),
         "s = \"a\xe9\";\n" + program},
        {"braces joined to the code line",
         [] {
             Config config = withQueueBuffer(quietConfig(), 2);
             config.braceOnNewLine = False;
             return config;
         }(),
         program},
        {"with progress output", withQueueBuffer(loudConfig(), 2), program},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        alloc_control::resetCount();
        FileRun clean = process(row.config, row.input);
        long allocations = alloc_control::count();
        ASSERT_EQ(clean.result, 0);
        ASSERT_GT(allocations, 0);
        for (long failAt = 1; failAt <= allocations; ++failAt) {
            SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " +
                         std::to_string(allocations));
            alloc_control::Guard guard;
            alloc_control::arm(failAt);
            FileRun failed = process(row.config, row.input);
            alloc_control::disarm();
            ASSERT_TRUE(alloc_control::fired());
            EXPECT_EQ(failed.result, -1);
            // The message comes last, after whatever progress was shown.
            const std::string message = kMemoryFailure;
            ASSERT_GE(failed.printed.size(), message.size()) << visible(failed.printed);
            EXPECT_EQ(visible(failed.printed.substr(failed.printed.size() - message.size())),
                      visible(message));
            EXPECT_EQ(clean.output.compare(0, failed.output.size(), failed.output), 0)
                << "written: " << visible(failed.output) << "\nfull:    " << visible(clean.output);
            if (row.config.programOutput == False) {
                EXPECT_EQ(visible(failed.printed), visible(message));
            }
        }
    }
}

// A writable argument vector, as main receives it (the command line upper-cases
// directives in place).
class Arguments {
  public:
    explicit Arguments(std::vector<std::string> words) : storage(std::move(words)) {
        storage.insert(storage.begin(), "kemptcpp");
        for (std::string& word : storage) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() { return pointers.data(); }

  private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

struct WholeRun {
    std::int16_t result = 0;
    std::string printed;  // standard output
    std::string written;  // the output file
};

WholeRun loadAndRun(const TempDir& dir, const std::vector<std::string>& extra) {
    std::vector<std::string> words = {"-fi", dir.file("in.cpp"), "-fo", dir.file("out.cpp")};
    words.insert(words.end(), extra.begin(), extra.end());
    Arguments args(words);
    WholeRun run;
    testing::internal::CaptureStdout();
    run.result = LoadnRun(args.argc(), args.argv());
    run.printed = testing::internal::GetCapturedStdout();
    run.written = dir.read("out.cpp");
    return run;
}

struct LoadRow {
    const char* name;
    std::vector<std::string> extra;  // directives after -fi and -fo
    std::string before;              // printed before the loop starts
    std::string closing;             // printed after the memory message
};

// A memory failure in the loop ends the whole run like any other failure: the
// message, then the closing lines when they are shown, and -1 for the exit
// status. Whatever progress was shown before stays (none when the loop could
// not even start), and what reached the file is the start of the full output.
TEST(LoadnRun, MemoryFailureInTheLoopPrintsTheMessageThenTheClosingLines) {
    const std::string program =
        "int main() // entry\n{\nif (a)\nx = 1;\n/* one\n   two */\n}\n"
        "int b;\nint c;\nint d;\nint e; /* e */\n";
    const std::string report =
        "Function Line Spacing              : 2\n"
        "Use Tabs In Indenting              : No\n"
        "Indent Spacing Length              : 4\n"
        "Comments With Code                 : 50\n"
        "Comments With No Code              : 0\n"
        "Remove Non-ASCII Chars             : No\n"
        "Non-Ascii Chars In Quotes To Octal : No\n"
        "Open Braces On New Line            : Yes\n"
        "Program Output                     : Yes\n"
        "Internal Queue Buffer Size         : 2\n";
    const LoadRow rows[] = {
        {"program output on", {"-qb", "2"}, report, "\nCleaning Up Dinner ... Done !"},
        {"program output off: the message alone", {"-qb", "2", "-no"}, "", ""},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("in.cpp", program);
        alloc_control::resetCount();
        WholeRun clean = loadAndRun(dir, row.extra);
        const long allocations = alloc_control::count();
        ASSERT_EQ(clean.result, 0);
        ASSERT_EQ(clean.printed.compare(0, row.before.size(), row.before), 0)
            << visible(clean.printed);
        // The progress heading and count of the clean run, without its closing lines.
        const std::string fullProgress = clean.printed.substr(
            row.before.size(), clean.printed.size() - row.before.size() - row.closing.size());
        ASSERT_GT(allocations, 20);
        for (long failAt = 1; failAt <= allocations; ++failAt) {
            SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " +
                         std::to_string(allocations));
            alloc_control::Guard guard;
            alloc_control::arm(failAt);
            WholeRun failed = loadAndRun(dir, row.extra);
            alloc_control::disarm();
            ASSERT_TRUE(alloc_control::fired());
            EXPECT_EQ(failed.result, -1);
            const std::string tail = std::string(kMemoryFailure) + row.closing;
            ASSERT_GE(failed.printed.size(), row.before.size() + tail.size())
                << visible(failed.printed);
            EXPECT_EQ(visible(failed.printed.substr(0, row.before.size())), visible(row.before));
            EXPECT_EQ(visible(failed.printed.substr(failed.printed.size() - tail.size())),
                      visible(tail));
            const std::string shown = failed.printed.substr(
                row.before.size(), failed.printed.size() - row.before.size() - tail.size());
            EXPECT_EQ(fullProgress.compare(0, shown.size(), shown), 0)
                << "shown: " << visible(shown) << "\nfull:  " << visible(fullProgress);
            EXPECT_EQ(clean.written.compare(0, failed.written.size(), failed.written), 0)
                << "written: " << visible(failed.written)
                << "\nfull:    " << visible(clean.written);
        }
    }
}

// A configuration file that cannot be read whole for lack of memory stops the
// run before anything is formatted: formatting with some of its settings lost
// would pass for success. The output file of the clean run before stays as it
// was.
TEST(LoadnRun, MemoryFailureInTheConfigurationFileFormatsNothing) {
    TempDir dir;
    dir.write("in.cpp", "int main() { return 0; }\n");
    dir.write("style.cfg", "USE_TABS = YES\nINDENT_SPACING = 2\n");
    alloc_control::resetCount();
    WholeRun clean = loadAndRun(dir, {"-fnc", dir.file("style.cfg")});
    ASSERT_EQ(clean.result, 0);
    ASSERT_NE(clean.written, "");
    for (long failAt = 1; failAt <= 3; ++failAt) {  // the three lines of the file
        SCOPED_TRACE("allocation " + std::to_string(failAt));
        alloc_control::Guard guard;
        alloc_control::arm(failAt);
        WholeRun failed = loadAndRun(dir, {"-fnc", dir.file("style.cfg")});
        alloc_control::disarm();
        ASSERT_TRUE(alloc_control::fired());
        EXPECT_EQ(failed.result, -1);
        EXPECT_EQ(visible(failed.printed),
                  visible(std::string(kMemoryFailure) + "\nCleaning Up Dinner ... Done !"));
        EXPECT_EQ(failed.written, clean.written);
    }
}

}  // namespace
