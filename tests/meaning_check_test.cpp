// CheckMeaningKept: the check a run in place makes before it replaces a file.
#include "meaning/meaning_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct CheckRow {
    const char* name;
    std::string before;
    std::string after;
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

}  // namespace
