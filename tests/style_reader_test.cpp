// The style read from a file: each rule on a text that shows it, on one that
// shows the other way, and its fallback on a text that shows nothing.
#include "formatter/infer/style_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/styles.h"
#include "tests/settings_texts.h"
#include "tests/test_support.h"

namespace {

// Quiet defaults with the "auto" style laid over them. The check is an EXPECT because the fatal
// ASSERT macros cannot stand in a function that returns a value.
Config AutoBase() {
    Config config = quietConfig();
    EXPECT_TRUE(ApplyStyle("auto", config));
    return config;
}

// The config is taken by value and its default is built anew on each call, so neither a caller's
// config nor an earlier text affects the result.
Config Read(const std::string& text, Config config = AutoBase()) {
    ReadStyleOfText(text.data(), text.size(), config);
    return config;
}

// A rule's reading of a text: the field it sets, as a number.
using Field = long (*)(const Config&);

// The expected value is a long so that flags, widths and counts share one table. Flag rules
// compare their field with True, so their rows expect 1 or 0.
struct RuleRow {
    const char* name;
    std::string text;
    long expected;
};

// A failed row is reported under its name and the later rows still run. The lambdas passed as
// field must capture nothing, or they would not convert to the plain function pointer.
void RunRule(Field field, const std::vector<RuleRow>& rows) {
    for (const RuleRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(field(Read(row.text)), row.expected);
    }
}

TEST(StyleReader, TheAutoStyleStartsFromTheAttachStyle) {
    Config attach = quietConfig();
    ApplyStyle("attach", attach);
    Config base = AutoBase();
    EXPECT_EQ(base.style, kStyleAuto);
    // The style number is meant to differ, so it is levelled first. After that, a described
    // setting that differs between the two styles fails the comparison.
    base.style = attach.style;
    EXPECT_EQ(describeConfig(base), describeConfig(attach));
    // Nothing to read: every setting stays the attach style's.
    Config read = Read("int x;\n// a comment\n\n#include <a.h>\n");
    read.style = attach.style;
    EXPECT_EQ(describeConfig(read), describeConfig(attach));
}

// In the third row two lines stand 2 columns in and one stands 4 in, hence 2. In the continuation
// row one line stands 6 in and the namespace body stands at 0. Neither may count, so the attach
// style's 4 remains.
TEST(StyleReader, IndentWidthIsTheMostCommonStep) {
    RunRule([](const Config& c) -> long { return c.indentSpacing; },
            {
                {"two columns after a block and a governing line",
                 "void f() {\n  if (a)\n    b();\n  c();\n}\n", 2},
                {"three columns", "void f() {\n   g();\n   h();\n}\n", 3},
                {"the most common step wins over a rarer one",
                 "void f() {\n  a();\n  b();\n}\nvoid g() {\n    c();\n}\n", 2},
                {"a class body without a block below its label",
                 "class C {\npublic:\n  int x;\n  int y;\n};\n", 2},
                {"continuation lines and namespace bodies are no steps",
                 "namespace n {\nint f(int a,\n      int b);\n}\n", 4},
                {"no evidence: the attach style's 4", "int x;\nint y;\n", 4},
            });
}

// In the last check one tab before g() reaches column 8, so the width read is 8 although the base
// holds 4.
TEST(StyleReader, TabsOrBlanksByTheIndentedLines) {
    RunRule([](const Config& c) -> long { return c.useTabs == True; },
            {
                {"tabs", "void f() {\n\tg();\n\tif (a)\n\t\th();\n}\n", 1},
                {"blanks", "void f() {\n  g();\n}\n", 0},
                {"no indented line: blanks", "int x;\n", 0},
            });
    // A tab counts to the next multiple of 8 columns.
    EXPECT_EQ(Read("void f() {\n\tg();\n}\n").indentSpacing, 8);
}

// The braces of the if and the struct decide the first row, since function braces alone leave this
// flag off, as the next test shows. In the third row only the joined brace of f() may count.
TEST(StyleReader, BracesOnTheCodeLineOrTheirOwn) {
    RunRule([](const Config& c) -> long { return c.braceOnNewLine == True; },
            {
                {"own lines", "void f()\n{\n  if (a)\n  {\n    b();\n  }\n}\nstruct S\n{\n};\n", 1},
                {"joined", "void f() {\n  if (a) {\n    b();\n  }\n}\n", 0},
                {"brace lists and bare blocks tell nothing",
                 "int a[] =\n{\n  1, 2};\nvoid f() {\n  g();\n  {\n    h();\n  }\n}\n", 0},
                {"no evidence: joined", "int x;\n", 0},
            });
}

// The flag marks a difference between function braces and the others, so it stays off when all
// stand alone. In the third row the members g and h outnumber f two to one, and counting them as
// functions could turn the result.
TEST(StyleReader, FunctionBracesApartFromTheOthers) {
    RunRule([](const Config& c) -> long { return c.functionBraceOnNewLine == True; },
            {
                {"a function's brace alone, the others joined",
                 "int f(int a)\n{\n  if (a) {\n    return 1;\n  }\n  return 0;\n}\n", 1},
                {"in a namespace, with qualifiers",
                 "namespace n {\nint A::f() const\n{\n  return 1;\n}\n}\n", 1},
                {"a member function inside a class is no function at namespace depth",
                 "struct S {\n  void g()\n  {\n  }\n  void h()\n  {\n  }\n};\nint f() {\n}\n", 0},
                {"every brace on its own line: nothing apart",
                 "int f()\n{\n  if (a)\n  {\n  }\n}\n", 0},
                {"no function: off", "struct S {\n  int x;\n};\n", 0},
            });
    // Only function braces: joined braces, the functions' apart.
    const Config onlyFunctions = Read("int f()\n{\n  return 1;\n}\n");
    // Both flags are checked, because function braces on their own lines must not be taken as
    // evidence for the general flag.
    EXPECT_EQ(onlyFunctions.braceOnNewLine, False);
    EXPECT_EQ(onlyFunctions.functionBraceOnNewLine, True);
}

// The base already indents case labels, as the last row shows, so the first row is the one that
// proves a text can change the flag.
TEST(StyleReader, CaseLabelsAtTheirSwitchOrIndented) {
    RunRule(
        [](const Config& c) -> long { return c.indentCaseLabels == True; },
        {
            {"at the switch",
             "void f() {\n  switch (a) {\n  case 1:\n    b();\n  default:\n    c();\n  }\n}\n", 0},
            {"indented", "void f() {\n  switch (a) {\n    case 1:\n      b();\n  }\n}\n", 1},
            {"no switch: indented", "void f() {\n  g();\n}\n", 1},
        });
}

// In the third row x, y and z all stand 2 columns in, but y and z owe that to the class. Judged by
// column alone they would speak for an indented namespace, yet 0 is expected.
TEST(StyleReader, NamespaceBodiesIndentedOrNot) {
    RunRule([](const Config& c) -> long { return c.indentNamespaces == True; },
            {
                {"not indented", "namespace a {\nint x;\nclass C {\n  int y;\n};\n}\n", 0},
                {"indented", "namespace a {\n  int x;\n  int y;\n}\n", 1},
                {"a class at the namespace's column takes its lines with it",
                 "namespace a {\n  int x;\nclass C {\n  int y;\n  int z;\n};\n}\n", 0},
                {"no namespace: indented", "int x;\n", 1},
            });
}

// The field is a number of columns, not a flag. Each class here starts at column 0, so the label's
// column is also its offset.
TEST(StyleReader, AccessLabelOffsetFromTheClass) {
    RunRule([](const Config& c) -> long { return c.accessLabelIndent; },
            {
                {"one column in", "class C {\n public:\n  int x;\n private:\n  int y;\n};\n", 1},
                {"at the class", "class C {\npublic:\n  int x;\n};\n", 0},
                {"with the members", "class C {\n    public:\n    int x;\n};\n", 4},
                {"no label: at the class", "class C {\n  int x;\n};\n", 0},
            });
}

// At depth 0 both placements give the same column, so the #include cannot tell them apart and the
// fallback of 1 stays.
TEST(StyleReader, DirectivesAtColumn0OrAtTheDepth) {
    RunRule([](const Config& c) -> long { return c.directivesAtColumn0 == True; },
            {
                {"at column 0", "void f() {\n  g();\n#ifdef A\n  h();\n#endif\n}\n", 1},
                {"at the depth", "void f() {\n  g();\n  #ifdef A\n  h();\n  #endif\n}\n", 0},
                {"directives at depth 0 tell nothing: column 0", "#include <a.h>\nint x;\n", 1},
            });
}

TEST(StyleReader, GotoLabelsAtColumn0OrAtTheDepth) {
    RunRule([](const Config& c) -> long { return c.gotoLabelsAtColumn0 == True; },
            {
                {"at column 0", "int f() {\n  g();\nout:\n  return 1;\n}\n", 1},
                {"at the depth", "int f() {\n  g();\n  out:\n  return 1;\n}\n", 0},
                {"no label: at the depth", "int f() {\n  return 1;\n}\n", 0},
            });
}

// The first of three newlines ends the brace's own line, so three make two empty lines. In the
// third row both functions are followed by no empty line, and counting either would give 0 instead
// of the fallback 1.
TEST(StyleReader, FunctionSpacingIsTheMostCommonCount) {
    RunRule([](const Config& c) -> long { return c.functionSpacing; },
            {
                {"two empty lines", "void f() {\n}\n\n\nvoid g() {\n}\n\n\nint x;\n", 2},
                {"none", "void f() {\n}\nvoid g() {\n}\nint x;\n", 0},
                {"a directive or the end after the brace tells nothing",
                 "void f() {\n}\n#endif\nvoid g() {\n}\n", 1},
                {"no function: the attach style's 1", "int x;\n", 1},
            });
}

// The comment and the raw string hold lone braces and text 8 columns in. The bare parenthesis
// inside the raw string does not end it; only the one followed by x and a quote does.
TEST(StyleReader, CommentsAndLiteralsHoldNoEvidence) {
    const Config read = Read(
        "/*\nvoid f()\n{\n        g();\n}\n*/\n"
        "const char* s = \"{\\n\";\n"
        "const char* r = R\"x(\n{\n        )\n)x\";\n"
        "// void h()\n// {\n");
    // Whole descriptions are compared, so evidence that leaks into any described setting fails the
    // test.
    const Config base = AutoBase();
    EXPECT_EQ(describeConfig(read), describeConfig(base));
}

TEST(StyleReader, SettingsGivenAfterTheStyleAreNotRead) {
    Config config = AutoBase();
    // Eight is neither the base's 4 nor the 2 the text shows, so a kept value cannot be mistaken
    // for a fallback or a reading.
    config.indentSpacing = 8;
    // Each bit in autoKept shields its setting from the reader.
    config.autoKept = kAutoIndent | kAutoBraces;
    const Config read = Read("void f()\n{\n  if (a)\n  {\n  }\n}\n", config);
    EXPECT_EQ(read.indentSpacing, 8);
    EXPECT_EQ(read.braceOnNewLine, False);
    // Without the mark both are read.
    const Config free = Read("void f()\n{\n  if (a)\n  {\n  }\n}\n");
    EXPECT_EQ(free.indentSpacing, 2);
    EXPECT_EQ(free.braceOnNewLine, True);
}

}  // namespace
