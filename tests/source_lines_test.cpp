/*
 * Writes raw bytes to a temporary file, reads them back through SourceLines and renders the result
 * as one string, so each table row compares a whole reading at once. LinesOf does this for the
 * three tests: line ends, failing allocations and reading ahead. Lines read ahead are listed
 * first, then the same source is drained with next until it returns nonzero.
 */
#include "formatter/decode/source_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

// Every line handed out, in visible form, then "end" or "no memory"; with
// a window, the lines held after reading it ahead first, then "|".
std::string LinesOf(std::string_view bytes, std::size_t window = 0) {
    std::FILE* pFile = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::rewind(pFile);
    std::string lines;
    SourceLines source(pFile);
    if (window > 0) {
        EXPECT_FALSE(source.lookedAhead());
        EXPECT_EQ(source.lookAhead(window), 0);
        EXPECT_TRUE(source.lookedAhead());
        // Looking at held lines does not use them up: they stay with the source, are not freed
        // here, and come out of next again after the bar.
        for (std::size_t index = 0; index < source.heldCount(); ++index) {
            std::size_t length = 0;
            const char* pLine = source.heldLine(index, length);
            lines += "«" + visible(std::string(pLine, length)) + "» ";
        }
        lines += "| ";
    }
    for (;;) {
        char* pLine = nullptr;
        // A nonzero start, so a length that next left unset would fail the strlen comparison
        // below.
        std::size_t length = 12345;
        std::int16_t got = source.next(pLine, length);
        if (got != 0) {
            EXPECT_EQ(pLine, nullptr);
            // Positive means the input ended, negative that memory ran out; zero came with a line.
            lines += got > 0 ? "end" : "no memory";
            break;
        }
        lines += "«" + visible(std::string(pLine, length)) + "» ";
        EXPECT_EQ(length, std::strlen(pLine));
        // The caller owns each line that next hands out, as an array.
        delete[] pLine;
    }
    std::fclose(pFile);
    return lines;
}

TEST(SourceLines, EndsLinesWhereTheCompilerDoes) {
    struct Row {
        const char* name;
        // A std::string, since two rows contain a NUL and need an explicit length to keep the
        // bytes after it.
        std::string input;
        const char* lines;
    };
    // A CR is judged by the byte after it. In a, CR, CR, LF, b the first CR precedes another CR
    // and ends "a"; the second precedes LF and stays as that line's text.
    const Row rows[] = {
        {"an empty input holds no line", "", "end"},
        {"nothing after the last line feed", "a\nb\n", "«a» «b» end"},
        {"a last line without a line end", "a\nb", "«a» «b» end"},
        {"empty lines before the end are lines", "a\n\n", "«a» «» end"},
        {"CR LF keeps its CR, as the reader gives it", "a\r\nb\r\n", "«a\\r» «b\\r» end"},
        {"a lone CR ends a line", "a\rb\r", "«a» «b» end"},
        {"a lone CR at the very end ends the last line", "a\nb\r", "«a» «b» end"},
        {"two CRs at the end: an empty line", "a\r\r", "«a» «» end"},
        {"a lone CR before CR LF", "a\r\r\nb", "«a» «\\r» «b» end"},
        {"mixed line ends", "a\rb\r\nc\nd\re", "«a» «b\\r» «c» «d» «e» end"},
        {"a NUL still ends a line", std::string("a\rb\0c", 5), "«a» «b» «c» end"},
        {"a CR before a NUL stays, as before a line feed", std::string("a\r\0b", 4),
         "«a\\r» «b» end"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LinesOf(row.input), row.lines);
    }
}

TEST(SourceLines, RunningOutOfMemoryIsReportedAndLeaksNothing) {
    const std::string input = "one\rtwo\rthree\n";
    alloc_control::Sweep([&](alloc_control::SweepRun& run) {
        run.begin();
        const std::string lines = LinesOf(input);
        run.end();
        if (run.clean()) {
            EXPECT_EQ(lines, "«one» «two» «three» end");
            return;
        }
        // Whole lines before the one without memory, then the report.
        const std::string reports[] = {"no memory", "«one» no memory", "«one» «two» no memory",
                                       "«one» «two» «three» no memory"};
        // Which allocation fails varies, so any whole-line prefix passes, even all three lines
        // when the failure comes before the end is reported.
        EXPECT_NE(std::find(std::begin(reports), std::end(reports), lines), std::end(reports))
            << lines;
    });
}

TEST(SourceLines, LinesReadAheadAreHandedOutInTurn) {
    struct Row {
        const char* name;
        std::string input;
        // Must be above zero, or LinesOf skips the reading ahead and its bar.
        std::size_t window;
        const char* lines;
    };
    // Line ends count towards the window: with 5, "ab" brings 3 bytes and "cd" makes 6, so reading
    // stops before "ef".
    const Row rows[] = {
        {"the window ends with the line that reaches it", "ab\ncd\nef\ngh\n", 5,
         "«ab» «cd» | «ab» «cd» «ef» «gh» end"},
        {"a window larger than the input holds all of it", "ab\ncd", 100,
         "«ab» «cd» | «ab» «cd» end"},
        {"a first line longer than the window is all of it", "abcdefgh\nij\n", 3,
         "«abcdefgh» | «abcdefgh» «ij» end"},
        {"an empty input holds no line", "", 10, "| end"},
        {"lone CRs end the lines held too", "a\rb\rc\rd", 4, "«a» «b» | «a» «b» «c» «d» end"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LinesOf(row.input, row.window), row.lines);
    }
}

}  // namespace
