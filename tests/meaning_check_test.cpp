// CheckMeaningKept: the check a run in place makes before it replaces a file.
#include "meaning/meaning_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/reference_meaning.h"
#include "tests/test_support.h"

namespace {

struct CheckRow {
    const char* name;
    std::string before;
    std::string after;
    // 1 when both texts have the same tokens, 0 when they differ.
    std::int16_t result;
    std::int32_t line;   // of the first difference, in `before`
    std::string detail;  // the comparer's own line
};

TEST(MeaningCheck, SameTokensPassAndTheFirstDifferenceIsLocated) {
    const CheckRow rows[] = {
        {"layout only", "int  a;\n  int b; // c\n", "int a;\nint b;             // c\n", 1, 0, ""},
        {"a token glued to the next", "int a;\nint b;\nreturn x - -y;\n",
         "int a;\nint b;\nreturn x --y;\n", 0, 3,
         "line 3 vs line 3: `-` vs `--`, after `b ; return x`"},
        {"code swallowed by a comment at the end", "int a;\nint b;\n", "int a; // int b;\n", 0, 2,
         "line 2 vs line 2: `int` vs end of text, after `int a ;`"},
        {"code added at the end", "int a;\n", "int a;\nint b;\n", 0, 2,
         "line 2 vs line 2: end of text vs `int`, after `int a ;`"},
        {"a directive that loses its end", "#define A 1\nint b;\n", "#define A 1 int b;\n", 0, 1,
         "line 1 vs line 1: end of directive vs `int`, after `# define A 1`"},
    };
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::int32_t line = 0;
        char* pDetail = nullptr;
        const std::int16_t result =
            CheckMeaningKept(row.before.data(), row.before.size(), row.after.data(),
                             row.after.size(), line, pDetail);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(pDetail != nullptr ? std::string(pDetail) : std::string(), row.detail);
        if (row.result == 0) {
            EXPECT_EQ(line, row.line);
        }
        delete[] pDetail;
    }
}

// What the check says of two texts, in one line: its result, the line and
// the description, for comparing with the reference.
std::string Verdict(const std::string& before, const std::string& after, MeaningReading reading) {
    MeaningText old;
    old.pBytes = before.data();
    old.length = before.size();
    MeaningText made;
    made.pBytes = after.data();
    made.length = after.size();
    std::int32_t line = 0;
    char* pDetail = nullptr;
    const std::int16_t result = CheckMeaningKept(old, made, line, pDetail, reading);
    std::string verdict = result == 1 ? "same" : "line " + std::to_string(line) + ": ";
    if (pDetail != nullptr) {
        verdict += pDetail;
    }
    delete[] pDetail;
    return verdict;
}

// The reference's verdict in the same form. The line of the first
// difference is where its description begins.
std::string ReferenceVerdict(const std::string& before, const std::string& after) {
    // The check tells a difference in a text that ends at its first NUL, as
    // the report that prints it does; the tokens before it may hold NULs.
    std::string difference = describeDifference(before, after);
    difference.resize(std::min(difference.size(), difference.find('\0')));
    if (difference.empty()) {
        return "same";
    }
    const std::size_t number = std::strlen("line ");
    return difference.substr(0, difference.find(' ', number)) + ": " + difference;
}

// Both ways of reading, held to the reference on a pair of texts; false
// (with a failure added) when one disagrees.
bool AgreesWithTheReference(const std::string& before, const std::string& after,
                            const std::string& name) {
    const std::string expected = ReferenceVerdict(before, after);
    for (MeaningReading reading : {MeaningReading::LinesAtOnce, MeaningReading::TokenByToken}) {
        const std::string verdict = Verdict(before, after, reading);
        if (verdict != expected) {
            ADD_FAILURE() << name
                          << (reading == MeaningReading::LinesAtOnce ? ", lines at once"
                                                                     : ", token by token")
                          << "\nbefore: " << visible(before) << "\nafter:  " << visible(after)
                          << "\ncheck:     " << verdict << "\nreference: " << expected;
            return false;
        }
    }
    return true;
}

// Lines the same in both texts are stepped over only where nothing before
// them or on them can make them read otherwise.
TEST(MeaningCheck, StepsOverSameLinesOnlyWhereTheyReadTheSame) {
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } rows[] = {
        {"re-indented lines", "int f() {\nreturn 1;\n}\n", "int f() {\n    return 1;\n}\n"},
        {"a line continued by a splice", "#define A 1 \\\n2\nx;\n", "#define A 1 \\\n 2 3\nx;\n"},
        {"a splice before the same line", "#define A \\\nx;\ny;\n", "#define A\nx;\ny;\n"},
        {"a block comment opened on the same line", "a; /* b\nc; */ d;\n", "a; /* b\nc; d;\n"},
        {"a raw string opened on the same line", "s = R\"(\nx)\";\n", "s = R\"(\n  x)\";\n"},
        {"a raw string prefix split from its quote", "s = R\n\"(\nx)\";\n", "s = R\n\"(\n x)\";\n"},
        {"CR LF against LF", "a;\r\nb;\r\n", "a;\nb;\n"},
        {"a lone CR inside a line", "a;\rb  c;\n", "a;\rb c;\n"},
        {"a lone CR against CR LF", "a;\rb;\n", "a;\r\nb;\n"},
        {"a comment line moved behind code", "// c\nint a;\n", "int a; // c\n"},
        {"a comment line continued by a splice", "// c \\\nint a;\nb;\n",
         "// c \\\n\nint a;\nb;\n"},
        {"empty lines added and removed", "a;\n\n\nb;\n\nc;\n", "a;\nb;\n\n\n\nc;\n"},
        {"a directive line the same in both", "#define A 1\n#if A\nx;\n#endif\n",
         "#define A 1\n  #if A\nx y;\n#endif\n"},
        {"the same lines inside a block comment", "/* a\nx;\n*/ y;\n", "/* a\nx;\n*/ y z;\n"},
        {"a last line without a line end", "a;\nb;", "a;\n  b c;"},
        {"NUL bytes in the tokens before a difference", std::string("a\0b c;\n", 7),
         std::string("a\0b  d;\n", 8)},
        {"a line that ends in a backslash alone", "a \\\n\\\nb;\n", "a \\\n\\\n b;\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AgreesWithTheReference(row.before, row.after, row.name);
    }
}

// Random texts of every piece the rules look at, each against a few edits of
// itself and against its lines re-indented: both ways of reading agree with
// the reference on every verdict, line and description.
TEST(MeaningCheck, AgreesWithTheReferenceOnRandomTexts) {
    for (unsigned seed = 1; seed <= 6000; ++seed) {
        std::string before;
        for (unsigned line = 0; line < 1 + seed % 12; ++line) {
            before += trickyText(seed * 31 + line, 1 + (seed + line) % 9) + "\n";
        }
        std::string reindented;
        for (std::size_t at = 0; at < before.size(); ++at) {
            reindented += before[at];
            if (before[at] == '\n' && (seed + at) % 3 != 0) {
                reindented += (seed + at) % 2 == 0 ? "    " : "\t";
            }
        }
        const std::string name = "seed " + std::to_string(seed);
        if (!AgreesWithTheReference(before, editedText(before, seed), name + ", edited") ||
            !AgreesWithTheReference(before, reindented, name + ", re-indented") ||
            !AgreesWithTheReference(reindented, before, name + ", re-indented back")) {
            return;
        }
    }
}

}  // namespace
