// Every allocation of a run fails once, in turn: the formatter, crlfix and
// the configuration reader must end cleanly each time (no crash, no leak), say
// so where they have a way to say it, and leave only a correct beginning of
// the output behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crlfix/line_end_converter.h"
#include "settings/config.h"
#include "settings/config_file.h"
#include "settings/line_ranges.h"
#include "settings/styles.h"
#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

const char kMemoryMessage[] = "\n\n#### ERROR ! Memory Allocation Failed\n";

// Collects what is printed on standard output while it lives.
class CapturedStdout {
  public:
    CapturedStdout() {
        std::fflush(stdout);
        pFile = std::tmpfile();
        savedDescriptor = dup(1);
        dup2(fileno(pFile), 1);
    }
    ~CapturedStdout() {
        if (savedDescriptor >= 0) {
            release();
        }
        std::fclose(pFile);
    }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    // Restores standard output and returns what was printed.
    std::string release() {
        std::fflush(stdout);
        dup2(savedDescriptor, 1);
        close(savedDescriptor);
        savedDescriptor = -1;
        std::string text;
        std::rewind(pFile);
        int value;
        while ((value = std::fgetc(pFile)) != EOF) {
            text.push_back(static_cast<char>(value));
        }
        return text;
    }

  private:
    std::FILE* pFile = nullptr;
    int savedDescriptor = -1;
};

struct FormatRow {
    const char* name;
    Config config;
    const char* mustContain;  // shows that the run reached the stage the row is for
};

Config WithCodeLineBracesAndOctal() {
    Config config = quietConfig();
    config.braceOnNewLine = False;
    config.stripNonAscii = 1;
    config.quotesToOctal = True;
    return config;
}

Config WithTabsAndGraphicFilter() {
    Config config = quietConfig();
    config.useTabs = True;
    config.stripNonAscii = 3;
    config.functionSpacing = 1;
    config.queueBuffer = 2;
    return config;
}

// The settings that keep comments in place, which keep a copy of each line.
Config WithCommentsKeptInPlace() {
    Config config = WithCodeLineBracesAndOctal();
    config.indentComments = True;
    config.keepCommentGap = True;
    return config;
}

// Runs every row on input once cleanly, then once for each allocation of that
// run with just that allocation failing: the message alone is printed, the
// result is -1 and the output is a beginning of the clean one.
void SweepFormatter(const std::string& input, const std::vector<FormatRow>& rows) {
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string clean;
        const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            CapturedStdout captured;
            std::int16_t result = 1;
            run.begin();
            const std::string output = formatText(row.config, input, &result);
            run.end();
            const std::string printed = captured.release();
            if (run.clean()) {
                clean = output;
                ASSERT_EQ(result, 0);
                EXPECT_EQ(printed, "");
                // The fixture has to reach the stages it is meant for.
                EXPECT_NE(clean.find(row.mustContain), std::string::npos) << visible(clean);
                return;
            }
            EXPECT_EQ(result, -1);
            EXPECT_EQ(visible(printed), visible(kMemoryMessage));
            EXPECT_TRUE(IsBeginningOf(clean, output));
        });
        EXPECT_GT(allocations, 50);
    }
}

// Only some lines to change: the others are kept as read until written.
Config WithSomeLinesToChange() {
    static LineRanges ranges;
    if (ranges.empty() && (!ranges.add(14, 20) || !ranges.add(29, 30))) {
        std::abort();
    }
    Config config = quietConfig();
    config.braceOnNewLine = False;
    config.pLineRanges = &ranges;
    return config;
}

TEST(AllocSweep, FormatterStopsWithTheMessageAndACleanPrefixAtEveryAllocation) {
    const std::string input = readFileBytes(std::string(FIXTURES_DIR) + "/every_stage.cpp");
    ASSERT_FALSE(input.empty());
    SweepFormatter(input, {
                              {"braces on the code line, ASCII only, octal in quotes",
                               WithCodeLineBracesAndOctal(), "\\351"},
                              {"tabs, graphic characters kept, short look-ahead",
                               WithTabsAndGraphicFilter(), "\t"},
                              {"comments indented and beside code with their gaps",
                               WithCommentsKeptInPlace(), "  //"},
                              {"only some lines to change, the others written as read",
                               WithSomeLinesToChange(), "\n  Twice(argc);\n"},
                          });
}

// A named style switches on every layout setting: namespaces and case
// labels placed by block records, cuddled braces, continuation lines, brace
// lists and the blocks that move with them.
Config WithGoogleStyle(std::int16_t queueBuffer) {
    Config config = quietConfig();
    ApplyStyle("google", config);
    config.queueBuffer = queueBuffer;
    return config;
}

Config WithAutoStyle() {
    Config config = quietConfig();
    ApplyStyle("auto", config);
    return config;
}

TEST(AllocSweep, FormatterInANamedStyleStopsCleanlyAtEveryAllocation) {
    const std::string input = readFileBytes(std::string(FIXTURES_DIR) + "/modern_layout.cpp");
    ASSERT_FALSE(input.empty());
    SweepFormatter(input,
                   {
                       {"-st google", WithGoogleStyle(10), " public:"},
                       {"-st google with a short look-ahead", WithGoogleStyle(2), "} else {"},
                       // The window read ahead and replayed: the file's own style.
                       {"-st auto", WithAutoStyle(), " public:"},
                   });
}

std::string ConvertFile(const std::string& path, std::int16_t& result) {
    char* pBuffer = nullptr;
    std::size_t size = 0;
    std::FILE* pOut = open_memstream(&pBuffer, &size);
    std::string programName = "crlfix";
    std::vector<char*> argv = {&programName[0], const_cast<char*>(path.c_str()), nullptr};
    result = ConvertLineEnds(2, argv.data(), pOut);
    std::fclose(pOut);
    std::string output(pBuffer, size);
    std::free(pBuffer);
    return output;
}

TEST(AllocSweep, CrlfixStopsWithTheMessageAfterWholeLinesAtEveryAllocation) {
    // A line longer than the reader's first buffer, and than the 64 KB buffer
    // of the input stream, makes the reader grow its own buffer as well.
    const std::string input = "first\r\nsecond\n" + std::string(100000, 'x') + "\r\r\nthird" +
                              std::string(1, '\0') + "fourth\r\n";
    TempDir dir;
    dir.write("in.txt", input);
    std::string clean;
    const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
        std::int16_t result = 1;
        run.begin();
        const std::string output = ConvertFile(dir.file("in.txt"), result);
        run.end();
        if (run.clean()) {
            clean = output;
            ASSERT_EQ(result, 0);
            EXPECT_EQ(clean, "first\nsecond\n" + std::string(100000, 'x') + "\nthird\nfourth\n");
            return;
        }
        EXPECT_EQ(result, -1);
        const std::string message = kMemoryMessage;
        ASSERT_GE(output.size(), message.size()) << visible(output);
        EXPECT_EQ(visible(output.substr(output.size() - message.size())), visible(message));
        const std::string written = output.substr(0, output.size() - message.size());
        EXPECT_TRUE(IsBeginningOf(clean, written));
        EXPECT_TRUE(written.empty() || written.back() == '\n') << visible(written);
    });
    EXPECT_GT(allocations, 6);
}

struct ConfigRun {
    std::int16_t errors = 0;
    Config config{};
    std::string printed;
};

ConfigRun ReadConfig(const std::string& text) {
    ConfigRun run;
    std::FILE* pFile = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), pFile);
    std::rewind(pFile);
    CapturedStdout captured;
    run.errors = SetConfig(pFile, run.config);
    run.printed = captured.release();
    std::fclose(pFile);
    return run;
}

// A line the reader had no memory for ends the read with -1, so that no run
// goes on with settings that lack it: everything printed before is what the
// lines before it print, and nothing leaks.
TEST(AllocSweep, ConfigReaderStopsAtTheLineItHadNoMemoryFor) {
    const std::vector<std::string> lines = {
        "FUNCTION_SPACING = 3",     "USE_TABS = yes",
        "INDENT_SPACING = 8",       "QUEUE_BUFFER = 1",
        "COMMENTS_WITH_CODE = 501", "ASCII_CHARS_ONLY = on",
        "USE_TABS MAYBE",           "PLACE_BRACE_ON_NEW_LINE = no"};
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
        std::string before;
        for (long index = 0; index + 1 < run.failing(); ++index) {
            before += lines[static_cast<std::size_t>(index)] + "\n";
        }
        const ConfigRun expected = ReadConfig(before);
        run.begin();
        const ConfigRun actual = ReadConfig(text);
        run.end();
        if (run.clean()) {
            EXPECT_EQ(actual.errors, 2);
            return;
        }
        EXPECT_EQ(actual.errors, -1);
        EXPECT_EQ(visible(actual.printed), visible(expected.printed));
    });
    // One allocation per line read, the empty line after the last line end too.
    EXPECT_EQ(allocations, static_cast<long>(lines.size()) + 1);
}

}  // namespace
