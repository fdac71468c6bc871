// Formatting only chosen input lines (Config::pLineRanges, -ln): the
// guarantee held as a property over the repository's sample sources and
// random texts, for random ranges in several layouts, and the edge cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/line_ranges.h"
#include "settings/styles.h"
#include "tests/random_texts.h"
#include "tests/reference_meaning.h"
#include "tests/test_support.h"

namespace {

using random_texts::Random;

// The lines of a text as the formatter reads them (line feeds; none of the
// texts here holds a carriage return), without their line ends.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string WithRanges(Config config, const std::string& input, const LineRanges& ranges) {
    config.pLineRanges = &ranges;
    return formatText(config, input);
}

// Where the stretches of lines outside the ranges stand in the output: for
// each stretch in input order, the output line it begins at, found as the
// first place at or after the stretch before where all its lines stand in
// a row; false when a stretch is found nowhere (a line outside the ranges
// changed, was dropped, or a line came in among them). The lines between
// two stretches are those the range between them became.
struct Stretch {
    std::uint32_t first;  // input lines, from 1
    std::uint32_t last;
    std::size_t outputAt = 0;  // output line index, from 0
};

testing::AssertionResult StretchesKept(const std::vector<std::string>& input,
                                       const std::vector<std::string>& output,
                                       std::vector<Stretch>& stretches) {
    std::size_t from = 0;
    for (Stretch& stretch : stretches) {
        const std::size_t length = stretch.last - stretch.first + 1;
        bool found = false;
        for (std::size_t at = from; at + length <= output.size() && !found; ++at) {
            found = true;
            for (std::size_t line = 0; line < length && found; ++line) {
                found = output[at + line] == input[stretch.first - 1 + line];
            }
            if (found) {
                stretch.outputAt = at;
                from = at + length;
            }
        }
        if (!found) {
            return testing::AssertionFailure() << "the input lines " << stretch.first << " to "
                                               << stretch.last << " are not in the output as read";
        }
    }
    return testing::AssertionSuccess();
}

struct Layout {
    const char* name;
    void (*set)(Config&);
};

const Layout kLayouts[] = {
    {"defaults", [](Config&) {}},
    {"-bcl", [](Config& c) { c.braceOnNewLine = False; }},
    {"-st google", [](Config& c) { ApplyStyle("google", c); }},
    {"-nn -ncl -as 1 -p0 -cb -cp -ic -kg -ki",
     [](Config& c) {
         c.indentNamespaces = False;
         c.indentCaseLabels = False;
         c.accessLabelIndent = 1;
         c.directivesAtColumn0 = True;
         c.cuddleBraces = True;
         c.balanceConditionals = True;
         c.indentComments = True;
         c.keepCommentGap = True;
         c.keepInlineComments = True;
     }},
    {"-kc -cb -qb 2",
     [](Config& c) {
         c.keepContinuation = True;
         c.cuddleBraces = True;
         c.queueBuffer = 2;
     }},
};

// Edge cases by hand: block comments and raw strings across lines, a macro
// continued with backslashes, braces to join, comments beside code, a case
// group, function spacing, empty lines.
const char kEdges[] =
    "namespace n {\n"
    "/* a block comment\n"
    "      over three\n"
    "   lines */\n"
    "int f(int x)\n"
    "{\n"
    "auto s = R\"(raw\n"
    "   text\n"
    ")\";\n"
    "#define M(a) \\\n"
    "   do { a; } \\\n"
    "   while (0)\n"
    "if (x)\n"
    "{\n"
    "      y(); // beside\n"
    "}\n"
    "switch (x)\n"
    "{\n"
    "case 1:\n"
    "   z();   /* kept */ w();\n"
    "break;\n"
    "}\n"
    "\n"
    "\n"
    "return x;\n"
    "}\n"
    "}\n"
    "void g()\n"
    "{\n"
    "}\n"
    "int  h;\n";

std::vector<std::string> Inputs() {
    std::vector<std::string> inputs = {
        readFileBytes(std::string(FIXTURES_DIR) + "/every_stage.cpp"),
        readFileBytes(std::string(FIXTURES_DIR) + "/modern_layout.cpp"),
        readFileBytes(std::string(FIXTURES_DIR) + "/utf8/menu.cpp"),
        readFileBytes(std::string(SOURCE_DIR) + "/examples/messy.cpp"),
        kEdges,
    };
    // Random texts of the bits the counts read, a line each.
    Random random(2027);
    const std::vector<std::string> bits = random_texts::CodeBits();
    for (int text = 0; text < 4; ++text) {
        std::string input;
        for (int line = 0; line < 30; ++line) {
            input += random_texts::RandomText(random, bits, 6) + "\n";
        }
        inputs.push_back(input);
    }
    return inputs;
}

TEST(FormattingRanges, LinesOutsideTheRangesAreWrittenAsReadAndASecondRunChangesNothing) {
    const std::vector<std::string> inputs = Inputs();
    Random random(7);
    for (const Layout& layout : kLayouts) {
        Config config = quietConfig();
        layout.set(config);
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            const std::string& input = inputs[index];
            const std::vector<std::string> inputLines = LinesOf(input);
            const auto lineCount = static_cast<std::uint32_t>(inputLines.size());
            ASSERT_GT(lineCount, 2u);
            const std::string whole = formatText(config, input);
            // A second run over the whole file changes nothing on nearly
            // every input; where it does (a comment moved ahead of its code
            // goes to another column on the next run), the second run with
            // ranges cannot be held to changing nothing, and the formatted
            // text is taken to the point where it stays.
            const bool settled = formatText(config, whole) == whole;
            std::string fixed = whole;
            for (int run = 0; run < 4; ++run) {
                std::string next = formatText(config, fixed);
                if (next == fixed) {
                    break;
                }
                fixed = next;
            }
            ASSERT_EQ(formatText(config, fixed), fixed);
            for (int trial = 0; trial < 25; ++trial) {
                // One to three ranges, which may overlap or pass the end.
                LineRanges ranges;
                std::string described;
                for (std::uint32_t count = 1 + random.below(3); count > 0; --count) {
                    const std::uint32_t first = 1 + random.below(lineCount + 2);
                    const std::uint32_t last = first + random.below(8);
                    ASSERT_TRUE(ranges.add(first, last));
                    described += " -ln " + std::to_string(first) + ":" + std::to_string(last);
                }
                SCOPED_TRACE(std::string(layout.name) + ", input " + std::to_string(index) +
                             described);
                std::vector<Stretch> stretches;
                for (std::uint32_t line = 1; line <= lineCount; ++line) {
                    if (ranges.contains(line)) {
                        continue;
                    }
                    if (!stretches.empty() && stretches.back().last == line - 1) {
                        stretches.back().last = line;
                    } else {
                        stretches.push_back({line, line});
                    }
                }
                const std::string output = WithRanges(config, input, ranges);
                const std::vector<std::string> outputLines = LinesOf(output);
                ASSERT_TRUE(StretchesKept(inputLines, outputLines, stretches)) << output;
                EXPECT_EQ(describeDifference(input, output), "");
                // Formatted text stays as it is, whatever the ranges.
                EXPECT_EQ(WithRanges(config, fixed, ranges), fixed);
                if (!settled) {
                    continue;
                }

                // The second run: the ranges are where the first run put the
                // lines of its ranges, and nothing changes.
                LineRanges again;
                std::size_t previousEnd = 0;
                for (std::size_t at = 0; at <= stretches.size(); ++at) {
                    const std::size_t end =
                        at < stretches.size() ? stretches[at].outputAt : outputLines.size();
                    if (end > previousEnd) {
                        ASSERT_TRUE(again.add(static_cast<std::uint32_t>(previousEnd + 1),
                                              static_cast<std::uint32_t>(end)));
                    }
                    if (at < stretches.size()) {
                        previousEnd =
                            stretches[at].outputAt + stretches[at].last - stretches[at].first + 1;
                    }
                }
                EXPECT_EQ(WithRanges(config, output, again), output);
            }
            // A range over the whole file, or past its end, is the whole-file run.
            LineRanges all;
            ASSERT_TRUE(all.add(1, lineCount));
            EXPECT_EQ(WithRanges(config, input, all), whole);
            LineRanges beyond;
            ASSERT_TRUE(beyond.add(1, UINT32_MAX));
            EXPECT_EQ(WithRanges(config, input, beyond), whole);
        }
    }
}

struct RangeRow {
    const char* name;
    std::string input;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    std::string output;
    bool braceOnCodeLine = false;  // -bcl
};

TEST(FormattingRanges, EdgeCasesAreSettledSoundly) {
    const std::vector<RangeRow> rows = {
        {"only the lines in the range move",
         "{\n  a;\n  b;\n  c;\n}",
         {{3, 3}},
         "{\n  a;\n    b;\n  c;\n}\n"},
        {"a line in a range takes its whole-file depth from the lines before it",
         "namespace n\n{\nvoid f()\n{\nx;\n}\n}",
         {{5, 5}},
         "namespace n\n{\nvoid f()\n{\n        x;\n}\n}\n"},
        {"overlapping and touching ranges are one",
         "{\na;\nb;\nc;\nd;\n}",
         {{2, 3}, {3, 3}, {4, 4}},
         "{\n    a;\n    b;\n    c;\nd;\n}\n"},
        {"a range past the end of the input is cut at the end",
         "{\na;\nb;\n}",
         {{3, 40}},
         "{\na;\n    b;\n}\n"},
        {"a range that ends inside a block comment leaves its later lines as read",
         "{\na;\n      /* one\n      two\n      three */\nb;\n}",
         {{2, 4}},
         "{\n    a;\n/* one\ntwo\n      three */\nb;\n}\n"},
        {"a range that ends inside a raw string: its lines are written as read anyway",
         "{\nauto s = R\"(\n  x\n)\";\nb;\n}",
         {{2, 3}},
         "{\n    auto s = R\"(\n  x\n)\";\nb;\n}\n"},
        {"a brace is not joined onto a line outside the range, and keeps its own line",
         "void f()\n{\nx;\n}",
         {{2, 4}},
         "void f()\n{\n    x;\n}\n",
         true},
        {"a brace outside the range is not joined to a line inside",
         "void f()\n{\nx;\n}",
         {{1, 1}},
         "void f()\n{\nx;\n}\n",
         true},
        {"inside a range braces are joined as ever",
         "void f()\n{\nif (x)\n{\ny;\n}\n}",
         {{3, 6}},
         "void f()\n{\n    if (x) {\n        y;\n    }\n}\n",
         true},
        {"a comment beside code outside the range stays beside it",
         "{\n  x = 1;                   // note\n  y = 2;\n}",
         {{3, 4}},
         "{\n  x = 1;                   // note\n    y = 2;\n}\n"},
    };
    for (const RangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = quietConfig();
        config.functionSpacing = 0;
        if (row.braceOnCodeLine) {
            config.braceOnNewLine = False;
        }
        LineRanges ranges;
        for (const auto& range : row.ranges) {
            ASSERT_TRUE(ranges.add(range.first, range.second));
        }
        config.pLineRanges = &ranges;
        EXPECT_FORMAT(config, row.input, row.output);
        EXPECT_EQ(describeDifference(row.input, formatText(config, row.input)), "");
    }
}

TEST(FormattingRanges, TheProgramChangesOnlyTheRangesInPlaceAndOnStandardOutput) {
    TempDir dir;
    const std::string input = "{\n  a;\n  b;\n  c;\n}\n";
    dir.write("f.cpp", input);
    ProgramRun check = runProgram(kemptcppPath(), {"-ln", "3:3", "-chk", "-in", dir.file("f.cpp")});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(dir.read("f.cpp"), input);
    ProgramRun inPlace =
        runProgram(kemptcppPath(), {"-ln", "3:3", "-LN", "2:2", "-in", dir.file("f.cpp")});
    EXPECT_EQ(inPlace.status, 0) << inPlace.output << inPlace.errors;
    EXPECT_EQ(dir.read("f.cpp"), "{\n    a;\n    b;\n  c;\n}\n");
    // A range whose lines are formatted already: nothing to change.
    ProgramRun again = runProgram(kemptcppPath(), {"-ln", "2:3", "-chk", "-in", dir.file("f.cpp")});
    EXPECT_EQ(again.status, 0);
    // The filter, with the settings of a configuration file read after -ln.
    dir.write("c.cfg", "INDENT_SPACING = 6\n");
    ProgramRun filter =
        runProgram(kemptcppPath(), {"-ln", "4:4", "-fnc", dir.file("c.cfg")}, input);
    EXPECT_EQ(filter.status, 0) << filter.errors;
    EXPECT_EQ(filter.output, "{\n  a;\n  b;\n      c;\n}\n");
}

}  // namespace
