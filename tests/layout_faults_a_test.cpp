// Layout faults found on real code, each a per-line fact read wrongly by the
// pass that owns it: a row per input, run through the whole pipeline in the
// style or with the settings the fault shows in. Code already laid out the
// way the row's settings lay it out comes out as it went in, and a second run
// over the output changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/styles.h"
#include "tests/test_support.h"

namespace {

using ConfigChange = void (*)(Config&);

// Rows are brace-initialized by position, so the order of these fields is part of every table
// below. Inserting or swapping a field means rewriting the rows.
struct FaultRow {
    // Goes into the failure trace together with the style. It need not be unique: several tables
    // repeat one name and change only the style.
    const char* name;
    // A named style, or null for the classic layout.
    const char* style;
    // Settings on top of the style, or null.
    ConfigChange change;
    std::string input;
    // The output; empty when it is the input itself.
    std::string expected;
};

// Builds the settings for one row in layers: the quiet base, then the named style, then the row's
// own change. The change comes last so that it wins over whatever the style has set.
Config RowConfig(const FaultRow& row) {
    Config config = quietConfig();
    if (row.style != nullptr) {
        // A style name that is not recognised fails the row and prints the name, so a misspelling
        // cannot pass unnoticed. The check does not stop the function, which still has to return a
        // Config.
        EXPECT_TRUE(ApplyStyle(row.style, config)) << row.style;
    }
    if (row.change != nullptr) {
        row.change(config);
    }
    return config;
}

// Shared by all the tests here. It takes each row through two checks, and a failing row is
// identified by its trace.
void RunFaultRows(const std::vector<FaultRow>& rows) {
    for (const FaultRow& row : rows) {
        // The null style is replaced before it reaches the string, because appending a null char
        // pointer is undefined. A trace reads, for example, "string table at column 0 [google]".
        // It lasts until the end of this pass through the loop.
        SCOPED_TRACE(std::string(row.name) + " [" + (row.style != nullptr ? row.style : "classic") +
                     "]");
        const Config config = RowConfig(row);
        // Empty means "same as the input", so a row cannot ask for empty output from input that
        // has text.
        const std::string expected = row.expected.empty() ? row.input : row.expected;
        EXPECT_FORMAT(config, row.input, expected);
        // The second run.
        EXPECT_FORMAT(config, expected, expected);
    }
}

// Inputs end with a line end, so that a row whose output is its input says so
// byte for byte.
TEST(LayoutFaultsA, AContinuationLineLeftOfItsStatementKeepsItsOffset) {
    // The second literal stands at column 0, left of its statement. This text and the next differ
    // only in the statement's indentation, two columns against four, so each serves as the other's
    // expected output when the style changes the indentation.
    const std::string twoSpaces = "void f() {\n  p(\"a\\n\"\n\"b\\n\");\n}\n";
    const std::string fourSpaces = "void f() {\n    p(\"a\\n\"\n\"b\\n\");\n}\n";
    RunFaultRows({
        {"string table at column 0", "google", nullptr, twoSpaces, ""},
        {"string table at column 0", "llvm", nullptr, twoSpaces, ""},
        {"string table at column 0", "attach", nullptr, fourSpaces, ""},
        {"the statement moves right, the line stays at column 0", "attach", nullptr, twoSpaces,
         fourSpaces},
        {"the statement moves left, the line stays at column 0", "google", nullptr, fourSpaces,
         twoSpaces},
        {"with -kc alone", nullptr, [](Config& c) { c.keepContinuation = True; },
         "void f()\n{\n    p(\"a\\n\"\n\"b\\n\");\n}\n", ""},
        {"a line further in than column 0 stands at the statement's indentation", "google", nullptr,
         "void f() {\n    p(\"a\\n\"\n \"b\\n\");\n}\n",
         "void f() {\n  p(\"a\\n\"\n  \"b\\n\");\n}\n"},
    });
}

// The return completes the unbraced if, so the brace after it belongs to the function body and
// stands at the if's own column. The last row is the opposite case: the for is governed by the if,
// so its block closes at column 4, and h() falls back to column 2.
TEST(LayoutFaultsA, ABareBlockAfterAGovernedStatementStaysAtItsDepth) {
    RunFaultRows({
        {"bare block after return", "google", nullptr,
         "int f() {\n  if (!a)\n    return 1;\n  {\n    int b = 2;\n  }\n}\n", ""},
        {"bare block after return", "llvm", nullptr,
         "int f() {\n  if (!a)\n    return 1;\n  {\n    int b = 2;\n  }\n}\n", ""},
        {"bare block after return", "attach", nullptr,
         "int f() {\n    if (!a)\n        return 1;\n    {\n        int b = 2;\n    }\n}\n", ""},
        {"a governed statement's own block still moves with it", "google", nullptr,
         "int f() {\n  if (!a)\n    for (;;) {\n      g();\n    }\n  h();\n}\n", ""},
    });
}

// The first function's closing brace is followed directly by #else or #elif, and the second branch
// starts directly below that. The one empty line comes after #endif, before the next declaration.
TEST(LayoutFaultsA, NoEmptyLineGoesAfterAnElseDirective) {
    RunFaultRows({
        {"function in both branches", "google", nullptr,
         "#ifdef A\nint f() {\n}\n#else\nint f() {\n}\n#endif\n\nint g();\n", ""},
        {"function in both branches", "llvm", nullptr,
         "#ifdef A\nint f() {\n}\n#elif B\nint f() {\n}\n#endif\n\nint g();\n", ""},
        {"function in both branches", "attach", nullptr,
         "#ifdef A\nint f() {\n}\n#else\nint f() {\n}\n#endif\n\nint g();\n", ""},
    });
}

// An if under a while is not finished at its first semicolon, as an else may follow. In the first
// row the else stands at column 2 with its if, and only d() returns to column 0. Ending the while
// at b() would put the else at column 0.
TEST(LayoutFaultsA, AnElseStandsWithItsIfUnderAnotherStatement) {
    // The rows pair each else with the nearest if still open. In the nested row the first else
    // stands at column 4 with the inner if and the second at column 2 with the outer one.
    RunFaultRows({
        {"if and else under while", "google", nullptr,
         "while (p)\n  if (a)\n    b();\n  else\n    c();\nd();\n", ""},
        {"if and else under while", "llvm", nullptr,
         "while (p)\n  if (a)\n    b();\n  else\n    c();\nd();\n", ""},
        {"if and else under while", "attach", nullptr,
         "while (p)\n    if (a)\n        b();\n    else\n        c();\nd();\n", ""},
        {"the if complete on its line", "google", nullptr,
         "while (p)\n  if (a) b();\n  else c();\nd();\n", ""},
        {"nested if and else, each else with its own if", "google", nullptr,
         "for (;;)\n  if (a)\n    if (b)\n      x();\n    else\n      y();\n  else\n    "
         "z();\nw();\n",
         ""},
        {"an else after a while goes with the if outside it", "google", nullptr,
         "if (a)\n  while (b)\n    x();\nelse\n  y();\nw();\n", ""},
        {"closing brace, then else", "google", nullptr,
         "void f() {\n  while (p)\n    if (a) {\n      b();\n    }\n    else\n      c();\n  "
         "d();\n}\n",
         ""},
        {"closing brace and else on one line", "google", nullptr,
         "void f() {\n  while (p)\n    if (a) {\n      b();\n    } else {\n      c();\n    }\n"
         "  d();\n}\n",
         ""},
        {"else if, then else", "google", nullptr,
         "while (p)\n  if (a)\n    x();\n  else if (b)\n    y();\n  else\n    z();\nw();\n", ""},
        {"an else after a governed loop's block goes with the if outside it", "google", nullptr,
         "void f() {\n  if (x)\n    for (;;) {\n      g();\n    }\n  else\n    h();\n  d();\n}\n",
         ""},
        {"with -cb alone", nullptr, [](Config& c) { c.cuddleBraces = True; },
         "while (p)\n    if (a)\n        b();\n    else\n        c();\nd();\n", ""},
    });
}

// Outside a directive or line comment, a backslash at a line end leaves the next line ordinary
// code. Its brace must still count, or everything after it would be laid out at the wrong depth.
TEST(LayoutFaultsA, AStrayBackslashAtALineEndHidesNoBrace) {
    // The last two rows guard the other side: two braces opened in a macro body and one closed in
    // a continued comment leave int h at column 0.
    RunFaultRows({
        {"closing brace on the continued line", "google", nullptr,
         "void f() {\n  g(); \\\n}\nvoid h() {}\n", ""},
        {"closing brace on the continued line", "llvm", nullptr,
         "void f() {\n  g(); \\\n}\nvoid h() {}\n", ""},
        {"closing brace on the continued line", "attach", nullptr,
         "void f() {\n    g(); \\\n}\nvoid h() {}\n", ""},
        {"in the classic layout", nullptr, nullptr, "void f()\n{\n    g(); \\\n}\nint h;\n", ""},
        {"an opening brace on the continued line", nullptr, nullptr,
         "void f() \\\n{\n    g();\n}\n\n\nint h;\n", ""},
        {"a macro's braces still do not count", nullptr, nullptr,
         "#define M { \\\n  a; \\\n  {\nint h;\n", ""},
        {"nor a continued line comment's", nullptr, nullptr, "int g; // a \\\n}\nint h;\n", ""},
    });
}

// A blank inside the brace also decides where later lines align. In the first row the 1 stands at
// column 12 and so does the 2 below it; dropping the blank would shift one and not the other.
TEST(LayoutFaultsA, TheBlanksBesideTheBracesOfABraceListAreTheAuthors) {
    RunFaultRows({
        {"blank after the opening brace", "google", nullptr, "int a[] = { 1,\n            2 };\n",
         ""},
        {"blanks around nested lists", "llvm", nullptr, "S s = { {1}, {2} };\n", ""},
        {"no blanks at all", "attach", nullptr, "D d = {{0},{0},k};\n", ""},
        {"a tab before the list counts to its tab stop", "llvm", nullptr,
         "struct S {\n  P\tm{ e{}.p() };\n};\n", ""},
        {"with -kc alone", nullptr, [](Config& c) { c.keepContinuation = True; },
         "S s = { {1},{2} };\n", ""},
    });
}

TEST(LayoutFaultsA, ACommentOpenedInADirectiveKeepsItsLaterLinesInPlace) {
    // Three blanks separate the value from the comment, which opens at column 14. Both that gap
    // and the second line's position must survive, since changing one alone would break their
    // alignment.
    const std::string input = "#define A 4   /* first line,\n                 second line */\n";
    RunFaultRows({
        {"define with a two-line comment", "google", nullptr, input, ""},
        {"define with a two-line comment", "llvm", nullptr, input, ""},
        {"define with a two-line comment", "attach", nullptr, input, ""},
        {"the comment goes on over several lines", "google", nullptr,
         "#define B 5 /* one\n              two\n              three */\nint x;\n", ""},
        {"the directive moves in, the comment with it", nullptr,
         [](Config& c) {
             // The directive moves from column 0 to column 4, and the comment's second line moves
             // by the same four columns. The single blank before the comment stays, so nothing
             // else adds to the shift.
             c.indentComments = True;
             c.keepCommentGap = True;
             c.functionSpacing = 0;
         },
         "void f()\n{\n#define A 4 /* a\n              b */\n}\n",
         "void f()\n{\n    #define A 4 /* a\n                  b */\n}\n"},
        {"a tab before the comment counts to its tab stop", "llvm", nullptr,
         "#define A\t4 /* a\n                 b */\n", ""},
    });
}

// The first branch closes the bracket and ends the statement, yet the next branch begins with the
// bracket still open, as it was before the #if. Carrying the first branch's end over would make
// the second argument look like a new statement.
TEST(LayoutFaultsA, TheLineAfterAnElseDirectiveGoesOnFromTheLineBeforeTheIf) {
    const std::string input =
        "fopen(path,\n#ifdef W\n                   \"w\");\n#else\n"
        "                   \"wb\");\n#endif\n";
    // Each of the three branches ends the same call, so both #elif and #else have to go back to
    // the open bracket. After #endif, g() stands at the function's two columns again.
    const std::string inFunction =
        "void f() {\n  fopen(path,\n#ifdef W\n        \"w\");\n#elif V\n        \"v\");\n#else\n"
        "        \"wb\");\n#endif\n  g();\n}\n";
    // In the last row both branches open a brace but only one closes it at the end. Counting both
    // would leave c() and the final brace one level too deep. That row also joins each brace to
    // its function head.
    RunFaultRows({
        {"argument in two branches", "google", nullptr, input, ""},
        {"argument in two branches", "llvm", nullptr, input, ""},
        {"argument in two branches", "attach", nullptr, input, ""},
        {"three branches in a function", "google", nullptr, inFunction, ""},
        {"with -kc alone", nullptr, [](Config& c) { c.keepContinuation = True; }, input, ""},
        {"a statement that ends inside the first branch goes on in the next", "google", nullptr,
         "template <typename T>\n#if X\n  template <typename... A>\n    int\n    f(A&&... a)\n    "
         "{\n"
         "  a();\n#else\n  int\n    f(const T& x)\n    {\n  b();\n#endif\n  c();\n}\n",
         "template <typename T>\n#if X\n  template <typename... A>\n    int\n    f(A&&... a) {\n"
         "  a();\n#else\n  int\n    f(const T& x) {\n  b();\n#endif\n  c();\n}\n"},
    });
}

}  // namespace
