#include "formatter/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formatter/process_file.h"
#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

const char kMemoryFailure[] = "\n\n#### ERROR ! Memory Allocation Failed\n";
const char kProgressHead[] = "\nFeed Me, Feed Me Code ...\nNumber Of Lines Processed : ";
// The first backspace steps onto the digit, the blank covers it, and the second backspace returns
// to the emptied cell, where the next number can start.
const char kErase[] = "\b \b";  // one group per digit on screen

// Relies on the command line defaults leaving program output on; quietConfig is the counterpart
// for runs that must not show progress.
Config loudConfig() {
    Config config;
    SetCommandLineDefaults(config);
    return config;
}

// lineCount lines of simple code, the last one without a line end, so that
// the reader returns exactly lineCount lines.
std::string codeLines(int lineCount) {
    // codeLines(2) gives "x = 1;", a line feed and "x = 2;". The statements hold nothing to indent
    // or split, so the formatter should hand them back as they are.
    std::string text;
    for (int line = 1; line <= lineCount; ++line) {
        text += "x = " + std::to_string(line) + ";";
        if (line < lineCount) {
            text += "\n";
        }
    }
    return text;
}

// Formatted text and progress are kept apart, so a test can tell when one leaks into the other.
struct FileRun {
    std::int16_t result = 0;
    std::string output;   // the output stream
    std::string printed;  // standard output
};

FileRun process(const Config& config, const std::string& input) {
    FileRun run;
    // Google Test allows one capture of standard output at a time, so a test must not call process
    // while it holds a capture of its own.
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
    // The number of erase groups follows the number on screen, not the one about to be printed:
    // going from 90 to 100 erases two cells, going from 100 to 105 erases three.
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
    // The total is printed even when no line was read, and no erase comes before it because no
    // earlier number is on screen.
    FileRun run = process(loudConfig(), "");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(visible(run.printed), visible(std::string(kProgressHead) + "0"));
    EXPECT_EQ(run.output, "");
}

// Nothing after the last line end is a line: ten lines end in ten line ends,
// and the count stays at ten.
TEST(ProcessFile, NothingAfterTheFinalLineEndIsCountedOrWritten) {
    // Taking the empty rest after the tenth line end for a line would make the total 11.
    FileRun run = process(loudConfig(), codeLines(10) + "\n");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(visible(run.printed), visible(std::string(kProgressHead) + "10" + erase(2) + "10"));
    EXPECT_EQ(run.output, codeLines(10) + "\n");
    // With nine lines a miscount shows differently: a false tenth line would also set off the
    // progress display, giving 10, an erase and 10.
    FileRun ended = process(loudConfig(), codeLines(9) + "\n");
    EXPECT_EQ(visible(ended.printed), visible(std::string(kProgressHead) + "9"));
}

// Plays the progress text on a one-line screen: a backspace moves the cursor
// left, any other byte overwrites the cell under it. After every number the
// screen must show exactly that number, and the cursor never enters the
// heading.
TEST(ProcessFile, LargeCountsAreShownInFullAndErasedExactly) {
    // Above 32767, so a count held in a signed 16-bit integer would go wrong here, and large
    // enough to pass through numbers of two to five digits.
    const int lineCount = 40000;
    FileRun run = process(loudConfig(), codeLines(lineCount));
    ASSERT_EQ(run.result, 0);
    const std::string head = kProgressHead;
    ASSERT_EQ(run.printed.compare(0, head.size(), head), 0);
    const std::string prefix = "Number Of Lines Processed : ";
    // The screen starts with the last line of the heading already on it and the cursor just
    // behind, which is why the loop below skips the bytes of the whole heading.
    std::string screen = prefix;
    std::size_t cursor = screen.size();
    std::vector<std::string> shown;
    // Erased cells hold blanks, so blanks at the end are not part of the number.
    auto screenNumber = [&]() {
        std::string text = screen.substr(prefix.size());
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    };
    // Set by a digit and cleared by the first backspace after it. The number is thus recorded
    // once, before any of its cells is blanked: after "10" the first backspace stores "10", and
    // the remaining bytes of the erase store nothing.
    bool inNumber = false;
    for (std::size_t index = head.size(); index < run.printed.size(); ++index) {
        char c = run.printed[index];
        if (c == '\b') {
            if (inNumber) {
                shown.push_back(screenNumber());
                inNumber = false;
            }
            // The cell at prefix.size() holds the first digit. With the cursor already there, one
            // more backspace would step onto the blank that ends the heading.
            ASSERT_GT(cursor, prefix.size()) << "backspace into the heading at byte " << index;
            --cursor;
            continue;
        }
        if (c >= '0' && c <= '9') {
            inNumber = true;
        }
        // At the right edge a byte makes the line longer; further left it replaces what an earlier
        // number or erase put there.
        if (cursor == screen.size()) {
            screen += c;
        } else {
            screen[cursor] = c;
        }
        ++cursor;
    }
    // No erase follows the final total, so the loop has not recorded it.
    shown.push_back(screenNumber());
    std::vector<std::string> expected;
    for (int count = 10; count <= lineCount; count += 10) {
        expected.push_back(std::to_string(count));
    }
    // 40000 is itself a multiple of ten, so it is expected twice: as the last progress number and
    // again as the total.
    expected.push_back(std::to_string(lineCount));
    EXPECT_EQ(shown, expected);
    // A cursor short of the end would mean that cells of an earlier number are still standing to
    // its right.
    EXPECT_EQ(cursor, screen.size());
}

TEST(ProcessFile, WithoutProgramOutputNothingIsPrinted) {
    // 25 lines would show 10, 20 and 25 with program output on, so the silence is not due to a
    // short input.
    FileRun run = process(quietConfig(), codeLines(25));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.printed, "");
    EXPECT_FALSE(run.output.empty());
}

TEST(ProcessFile, ProgressNeverReachesTheOutputStream) {
    FileRun loud = process(loudConfig(), codeLines(25));
    FileRun quiet = process(quietConfig(), codeLines(25));
    // Without this check the comparison below would prove nothing, since both runs might have been
    // silent.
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
        // The input has no line end after its last line, and the formatter adds one.
        std::string expected = codeLines(row.lineCount) + "\n";
        EXPECT_FORMAT(config, codeLines(row.lineCount), expected);
    }
}

TEST(ProcessFile, FilterRunsOnlyWhenStripNonAsciiIsSet) {
    // The control byte sits outside quotes. Unfiltered it must pass through unchanged; filtered it
    // must be gone, whatever is left in its place.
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
    // Zero is the exception to one group per digit: it erases nothing, although "0" takes up a
    // cell. The last row is the largest 32-bit value and has ten digits.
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
    // About 18,900 bytes, more than the usual stdio buffer holds, so the output is handed to the
    // system while lines are still being written and not just at the close.
    const std::string input = codeLines(2000);
    std::fwrite(input.data(), 1, input.size(), pIn);
    // The stream was just written to, and C requires a repositioning call before it may be read.
    std::rewind(pIn);
    // Linux refuses every write to this device as if the disk were full, but opening it succeeds.
    std::FILE* pFull = std::fopen("/dev/full", "w");
    ASSERT_NE(pFull, nullptr);
    testing::internal::CaptureStdout();
    // Called directly because the test has to choose the output stream. Both streams stay the
    // caller's to close. The configuration is a quiet one, so the error message must appear even
    // with program output off.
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

// Takes and returns a copy, so calls can be nested, as in
// withQueueBuffer(withFilter(quietConfig()), 2).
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
        FileRun clean;
        alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            run.begin();
            const FileRun failed = process(row.config, row.input);
            run.end();
            if (run.clean()) {
                clean = failed;
                EXPECT_EQ(clean.result, 0);
                return;
            }
            EXPECT_EQ(failed.result, -1);
            // The message comes last, after whatever progress was shown.
            const std::string message = kMemoryFailure;
            ASSERT_GE(failed.printed.size(), message.size()) << visible(failed.printed);
            EXPECT_EQ(visible(failed.printed.substr(failed.printed.size() - message.size())),
                      visible(message));
            EXPECT_TRUE(IsBeginningOf(clean.output, failed.output));
            if (row.config.programOutput == False) {
                EXPECT_EQ(visible(failed.printed), visible(message));
            }
        });
    }
}

// A writable argument vector, as main receives it (the command line upper-cases
// directives in place).
class Arguments {
  public:
    explicit Arguments(std::vector<std::string> words) : storage(std::move(words)) {
        // The program name has to go in before any pointer is taken: inserting at the front moves
        // the strings, and pointers to their characters would no longer be valid.
        storage.insert(storage.begin(), "kemptcpp");
        for (std::string& word : storage) {
            pointers.push_back(word.data());
        }
        // C and C++ promise main a null pointer at argv[argc]. argc counts storage, so this extra
        // entry is left out of it.
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() { return pointers.data(); }

  private:
    std::vector<std::string> storage;
    // Points into storage, so the object must stay alive for as long as argv is in use.
    std::vector<char*> pointers;
};

struct WholeRun {
    std::int16_t result = 0;
    std::string printed;                 // standard output
    std::optional<std::string> written;  // the output file, when there is one
    std::vector<std::string> files;      // the names in the folder afterwards
};

// What a named output file holds before a run that must leave it as it was.
const char kOutputBefore[] = "// the output file as it was\n";

// A run of in.cpp to out.cpp in dir; the run between the sweep's begin() and
// end() when one is given.
WholeRun loadAndRun(const TempDir& dir, const std::vector<std::string>& extra,
                    alloc_control::SweepRun* pSweep = nullptr) {
    std::vector<std::string> words = {"-fi", dir.file("in.cpp"), "-fo", dir.file("out.cpp")};
    words.insert(words.end(), extra.begin(), extra.end());
    Arguments args(words);
    WholeRun run;
    testing::internal::CaptureStdout();
    if (pSweep != nullptr) {
        pSweep->begin();
    }
    run.result = LoadnRun(args.argc(), args.argv());
    if (pSweep != nullptr) {
        pSweep->end();
    }
    run.printed = testing::internal::GetCapturedStdout();
    run.written = fileBytesIfAny(dir.file("out.cpp"));
    run.files = filesIn(dir.path());
    return run;
}

struct LoadRow {
    const char* name;
    std::vector<std::string> extra;  // directives after -fi and -fo
    std::string before;              // printed before the loop starts
    std::string closing;             // printed after the memory message
    bool outputExists;               // out.cpp is there before the run
};

// The folder of a run after a failure: in.cpp, and out.cpp when it was there.
std::vector<std::string> FilesLeft(const LoadRow& row, const std::string& extraFile = "") {
    std::vector<std::string> files = {"in.cpp"};
    if (row.outputExists) {
        files.push_back("out.cpp");
    }
    if (!extraFile.empty()) {
        files.push_back(extraFile);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A memory failure in the loop ends the whole run like any other failure: the
// message, then the closing lines when they are shown, and -1 for the exit
// status. Whatever progress was shown before stays (none when the loop could
// not even start), and the output file is exactly as it was, or still absent,
// with no temporary file beside it.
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
    Config quick = quietConfig();
    quick.queueBuffer = 2;
    const std::string formatted = formatText(quick, program);
    const LoadRow rows[] = {
        {"program output on", {"-qb", "2"}, report, "\nCleaning Up Dinner ... Done !", true},
        {"program output off: the message alone", {"-qb", "2", "-no"}, "", "", true},
        {"no output file before the run", {"-qb", "2", "-no"}, "", "", false},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("in.cpp", program);
        std::string fullProgress;
        const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            if (row.outputExists) {
                dir.write("out.cpp", kOutputBefore);
            } else {
                std::remove(dir.file("out.cpp").c_str());
            }
            const WholeRun whole = loadAndRun(dir, row.extra, &run);
            if (run.clean()) {
                ASSERT_EQ(whole.result, 0);
                EXPECT_EQ(whole.written, formatted);
                ASSERT_EQ(whole.printed.compare(0, row.before.size(), row.before), 0)
                    << visible(whole.printed);
                // The progress heading and count of the clean run, without its
                // closing lines.
                fullProgress = whole.printed.substr(
                    row.before.size(),
                    whole.printed.size() - row.before.size() - row.closing.size());
                return;
            }
            EXPECT_EQ(whole.result, -1);
            const std::string tail = std::string(kMemoryFailure) + row.closing;
            ASSERT_GE(whole.printed.size(), row.before.size() + tail.size())
                << visible(whole.printed);
            EXPECT_EQ(visible(whole.printed.substr(0, row.before.size())), visible(row.before));
            EXPECT_EQ(visible(whole.printed.substr(whole.printed.size() - tail.size())),
                      visible(tail));
            const std::string shown = whole.printed.substr(
                row.before.size(), whole.printed.size() - row.before.size() - tail.size());
            EXPECT_TRUE(IsBeginningOf(fullProgress, shown));
            EXPECT_EQ(whole.written,
                      row.outputExists ? std::optional<std::string>(kOutputBefore) : std::nullopt);
            EXPECT_EQ(whole.files, FilesLeft(row));
        });
        EXPECT_GT(allocations, 20);
    }
}

// A configuration file that cannot be read whole for lack of memory stops the
// run before anything is formatted: formatting with some of its settings lost
// would pass for success. The output file stays exactly as it was, and so it
// does when a later allocation fails.
TEST(LoadnRun, MemoryFailureInTheConfigurationFileFormatsNothing) {
    TempDir dir;
    dir.write("in.cpp", "int main() { return 0; }\n");
    dir.write("style.cfg", "USE_TABS = YES\nINDENT_SPACING = 2\n");
    const LoadRow row = {"", {"-fnc", dir.file("style.cfg")}, "", "", true};
    Config styled = quietConfig();
    styled.useTabs = True;
    styled.indentSpacing = 2;
    alloc_control::Sweep([&](alloc_control::SweepRun& run) {
        dir.write("out.cpp", kOutputBefore);
        const WholeRun whole = loadAndRun(dir, row.extra, &run);
        if (run.clean()) {
            EXPECT_EQ(whole.result, 0);
            EXPECT_EQ(whole.written, formatText(styled, "int main() { return 0; }\n"));
            return;
        }
        EXPECT_EQ(whole.result, -1);
        const std::string closing = std::string(kMemoryFailure) + "\nCleaning Up Dinner ... Done !";
        if (run.failing() <= 3) {  // the three lines of the file
            EXPECT_EQ(visible(whole.printed), visible(closing));
        } else {
            ASSERT_GE(whole.printed.size(), closing.size());
            EXPECT_EQ(visible(whole.printed.substr(whole.printed.size() - closing.size())),
                      visible(closing));
        }
        EXPECT_EQ(whole.written, std::optional<std::string>(kOutputBefore));
        EXPECT_EQ(whole.files, FilesLeft(row, "style.cfg"));
    });
}

}  // namespace
