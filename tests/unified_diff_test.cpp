// The hunks of a unified diff: exact text for the shapes that matter to git
// apply and patch, a strict applier that must turn the old text into the new
// one, a shortest diff on small texts, and texts large or contrived enough to
// pass the search's cost limit.
#include "common/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// The diff as a string; "FAILED" when MakeUnifiedDiff said no.
std::string diffOf(const std::string& before, const std::string& after) {
    char* pDiff = nullptr;
    std::size_t length = 0;
    if (!MakeUnifiedDiff(before.data(), before.size(), after.data(), after.size(), pDiff, length)) {
        return "FAILED";
    }
    std::string text = pDiff != nullptr ? std::string(pDiff, length) : std::string();
    delete[] pDiff;
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(from, end - from));
        from = end;
    }
    return lines;
}

// Applies the hunks to before as patch does without fuzz: every context and
// removed line must be there, at the place the header says, and the counts
// must be those of the header. Fails the test and returns "" otherwise.
std::string applyDiff(const std::string& before, const std::string& diff) {
    const std::vector<std::string> old = linesOf(before);
    const std::vector<std::string> hunk = linesOf(diff);
    std::string result;
    std::size_t oldAt = 0;  // old lines taken so far
    std::size_t at = 0;
    while (at < hunk.size()) {
        unsigned long oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
        if (std::sscanf(hunk[at].c_str(), "@@ -%lu,%lu +%lu,%lu @@\n", &oldStart, &oldCount,
                        &newStart, &newCount) != 4) {
            ADD_FAILURE() << "not a hunk header: " << visible(hunk[at]);
            return "";
        }
        ++at;
        const std::size_t first = oldCount == 0 ? oldStart : oldStart - 1;
        if (first < oldAt || first > old.size()) {
            ADD_FAILURE() << "hunk out of order or past the end: " << oldStart;
            return "";
        }
        for (; oldAt < first; ++oldAt) {
            result += old[oldAt];
        }
        unsigned long oldSeen = 0, newSeen = 0;
        while (at < hunk.size() && hunk[at].compare(0, 2, "@@") != 0) {
            const char mark = hunk[at][0];
            std::string line = hunk[at].substr(1);
            ++at;
            if (at < hunk.size() && hunk[at] == "\\ No newline at end of file\n") {
                line.pop_back();
                ++at;
            }
            if (mark == ' ' || mark == '-') {
                if (oldAt >= old.size() || old[oldAt] != line) {
                    ADD_FAILURE() << "line " << oldAt + 1 << " is not " << visible(line);
                    return "";
                }
                ++oldAt;
                ++oldSeen;
            }
            if (mark == ' ' || mark == '+') {
                result += line;
                ++newSeen;
            }
            if (mark != ' ' && mark != '-' && mark != '+') {
                ADD_FAILURE() << "not a hunk line: " << visible(line);
                return "";
            }
        }
        EXPECT_EQ(oldSeen, oldCount);
        EXPECT_EQ(newSeen, newCount);
    }
    for (; oldAt < old.size(); ++oldAt) {
        result += old[oldAt];
    }
    return result;
}

struct DiffRow {
    const char* name;
    std::string before;
    std::string after;
    std::string diff;
};

TEST(UnifiedDiff, WritesHunksAsGitApplyAndPatchReadThem) {
    const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
    const DiffRow rows[] = {
        {"equal texts: no diff", ten, ten, ""},
        {"both empty", "", "", ""},
        {"one line in the middle, three lines of context", ten,
         "1\n2\n3\n4\nfive\n6\n7\n8\n9\n10\n",
         "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"the first line: no context before it", ten, "one\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
         "@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n"},
        {"lines added at the end", "a\nb\n", "a\nb\nc\nd\n", "@@ -1,2 +1,4 @@\n a\n b\n+c\n+d\n"},
        {"an empty old text: the range before line 1 is 0,0", "", "a\nb\n",
         "@@ -0,0 +1,2 @@\n+a\n+b\n"},
        {"everything removed", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
        {"a last line without a line end gets one", "a\nb", "a\nb\n",
         "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
        {"a last line that loses its line end", "a\nb\n", "a\nc",
         "@@ -1,2 +1,2 @@\n a\n-b\n+c\n\\ No newline at end of file\n"},
        {"an unchanged last line without a line end, as context", "x\na\nb", "y\na\nb",
         "@@ -1,3 +1,3 @@\n-x\n+y\n a\n b\n\\ No newline at end of file\n"},
        {"CR LF lines keep their carriage returns", "a\r\nb\r\nc\r\n", "a\r\n  b\r\nc\r\n",
         "@@ -1,3 +1,3 @@\n a\r\n-b\r\n+  b\r\n c\r\n"},
        {"changes six lines apart share a hunk", "a\n1\n2\n3\n4\n5\n6\nb\n",
         "A\n1\n2\n3\n4\n5\n6\nB\n", "@@ -1,8 +1,8 @@\n-a\n+A\n 1\n 2\n 3\n 4\n 5\n 6\n-b\n+B\n"},
        {"changes seven lines apart make two hunks", "a\n1\n2\n3\n4\n5\n6\n7\nb\n",
         "A\n1\n2\n3\n4\n5\n6\n7\nB\n",
         "@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -6,4 +6,4 @@\n 5\n 6\n 7\n-b\n+B\n"},
        {"a NUL byte is an ordinary byte", "a\n\0b\n"s, "a\n\0c\n"s,
         "@@ -1,2 +1,2 @@\n a\n-\0b\n+\0c\n"s},
    };
    for (const DiffRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string diff = diffOf(row.before, row.after);
        EXPECT_EQ(visible(diff), visible(row.diff));
        EXPECT_EQ(visible(applyDiff(row.before, diff)), visible(row.after));
    }
    // The CR LF row must show a change: without its carriage returns it
    // would be another diff.
    EXPECT_NE(diffOf("a\r\nb\r\n", "a\r\n  b\r\n"), diffOf("a\nb\n", "a\n  b\n"));
}

// The number of lines a shortest edit script removes and adds.
std::size_t shortestEdits(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::vector<std::size_t>> common(a.size() + 1,
                                                 std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    return a.size() + b.size() - 2 * common[0][0];
}

std::size_t editsIn(const std::string& diff) {
    std::size_t edits = 0;
    for (const std::string& line : linesOf(diff)) {
        edits += (line[0] == '-' || line[0] == '+') ? 1 : 0;
    }
    return edits;
}

// Random texts of few distinct lines, so that lines repeat and many edit
// scripts of the same length compete: each diff applies, and is a shortest.
TEST(UnifiedDiff, SmallRandomTextsGetAShortestDiffThatApplies) {
    std::mt19937 random(20240611);
    const char* const kLines[] = {"a\n", "b\n", "c\n", "{\n", "}\n", "\n"};
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        std::string before;
        std::string after;
        const int oldCount = static_cast<int>(random() % 30);
        const int newCount = static_cast<int>(random() % 30);
        const unsigned kinds = 2 + random() % 5;
        for (int index = 0; index < oldCount; ++index) {
            before += kLines[random() % kinds];
        }
        for (int index = 0; index < newCount; ++index) {
            after += kLines[random() % kinds];
        }
        if (random() % 4 == 0 && !before.empty()) {
            before.pop_back();  // the last line without its line end
        }
        if (random() % 4 == 0 && !after.empty()) {
            after.pop_back();
        }
        const std::string diff = diffOf(before, after);
        ASSERT_NE(diff, "FAILED");
        ASSERT_EQ(visible(applyDiff(before, diff)), visible(after)) << visible(diff);
        EXPECT_EQ(editsIn(diff), shortestEdits(linesOf(before), linesOf(after))) << visible(diff);
        EXPECT_EQ(diff.empty(), before == after);
    }
}

// Past the cost limit of the search the diff is still exact: every line
// indented anew (each line in one text only), and two halves that trade
// places (every line in both texts, the shortest script half the lines).
TEST(UnifiedDiff, LargeTextsPastTheCostLimitStillGiveAnExactDiff) {
    std::string indented;
    std::string reindented;
    for (int index = 0; index < 100000; ++index) {
        indented += "    x" + std::to_string(index) + " = " + std::to_string(index % 7) + ";\n";
        reindented += "  x" + std::to_string(index) + " = " + std::to_string(index % 7) + ";\n";
    }
    std::string diff = diffOf(indented, reindented);
    EXPECT_EQ(editsIn(diff), 200000u);
    EXPECT_EQ(applyDiff(indented, diff), reindented);

    std::string swapped;
    std::string halves;
    for (int index = 0; index < 20000; ++index) {
        halves += index < 10000 ? "a\n" : "b\n";
        swapped += index < 10000 ? "b\n" : "a\n";
    }
    diff = diffOf(halves, swapped);
    EXPECT_EQ(applyDiff(halves, diff), swapped);
    EXPECT_GE(editsIn(diff), 20000u) << "the shortest script keeps one half";

    // A few lines added over a long text: the diff holds them and no more.
    std::string spread = reindented;
    std::size_t added = 0;
    for (std::size_t at = 1000; at < spread.size(); at += 100000) {
        at = spread.find('\n', at) + 1;
        spread.insert(at, "// new\n");
        ++added;
    }
    diff = diffOf(reindented, spread);
    EXPECT_EQ(applyDiff(reindented, diff), spread);
    EXPECT_EQ(editsIn(diff), added);
}

// Each allocation fails once in turn: the result is false with nothing
// handed out, and nothing leaks.
TEST(UnifiedDiff, AFailedAllocationGivesFalseAndLeaksNothing) {
    const std::string before = "a\nb\nc\nd\ne\nf\n";
    const std::string after = "a\nB\nc\nd\ne\nF\ng";
    const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
        char* pDiff = reinterpret_cast<char*>(1);
        std::size_t length = 7;
        run.begin();
        const bool made = MakeUnifiedDiff(before.data(), before.size(), after.data(), after.size(),
                                          pDiff, length);
        run.end();
        if (run.clean()) {
            ASSERT_TRUE(made);
            ASSERT_NE(pDiff, nullptr);
            EXPECT_EQ(applyDiff(before, std::string(pDiff, length)), after);
        } else {
            EXPECT_FALSE(made);
            EXPECT_EQ(pDiff, nullptr);
            EXPECT_EQ(length, 0u);
        }
        delete[] pDiff;
    });
    EXPECT_GT(allocations, 5);
}

}  // namespace
