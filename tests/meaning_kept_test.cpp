// Whole-pipeline checks that re-layout leaves what the compiler sees alone:
// directives and their continued lines, line comments that a backslash
// continues, marks inside literals and raw strings over several lines, in
// every main layout mode.
#include <gtest/gtest.h>

#include <string>

#include "tests/reference_meaning.h"
#include "tests/test_support.h"

namespace {

// A layout configuration with the label that SCOPED_TRACE prints, so that a failure inside the
// loops over modes tells which settings produced it.
struct Mode {
    const char* name;
    Config config;
};

// Builds the settings that the checks below run under. Every one starts from quietConfig() and
// changes a few fields, so a failure under a single label points at the fields that label changes.
// The configurations are returned by value, and a caller may alter its copy freely.
std::vector<Mode> Modes() {
    Config bcl = quietConfig();
    bcl.braceOnNewLine = False;
    Config tabs = quietConfig();
    tabs.useTabs = True;
    tabs.indentSpacing = 8;
    Config narrow = quietConfig();
    narrow.indentSpacing = 2;
    narrow.commentsWithCode = 40;
    narrow.commentsWithNoCode = 4;
    // Copied after braceOnNewLine was set to False, so this mode has both that setting and the
    // queueBuffer of 2. Copying before the change would test the short queue with braces on their
    // own lines instead.
    Config shortLook = bcl;
    shortLook.queueBuffer = 2;
    return {{"defaults", quietConfig()},
            {"-bcl", bcl},
            {"-t -i 8", tabs},
            {"-i 2 -cc 40 -nc 4", narrow},
            {"-bcl -qb 2", shortLook}};
}

// Inputs that a layout by braces and comment marks alone would break.
const char* const kInputs[] = {
    "#define SWAP(a, b) do { \\\n"
    "      int t = a; a = b; /* swap */ \\\n"
    "   b = t; } while (0)\n"
    "void f() { SWAP(x, y); }\n",

    "int g() {\n"
    "  x = 1; // a note that goes on \\\n"
    "  y = 2;\n"
    "}\n",

    "s = \"it's {\";\n"
    "p(\"don't // stop\"); q('\"'); r(\"{\", '}');\n"
    "int n = 1'000; char c = '{'; // brace\n",

    "const char* r = R\"xy(\n"
    "  { // not a comment\n"
    "   )\" still )xy\"; int z = 1;\n"
    "if (z)\n"
    "{\n"
    "  z = 2; }\n",

    "#if defined(A) // first\n"
    "int a()\n"
    "#else\n"
    "int b()\n"
    "#endif\n"
    "{\n"
    "    return 0;\n"
    "}\n",

    "int/**/x = b+/* plus */+c - -/**/1; auto s = u8/**/\"t\";\n"
    "{ y = 1/**/.5; }\n",

    "int/**/w = b+1; s = \"a//b\"; t = \"{\"; /* c\n"
    " d */ e;\n"
    "{/**//**//*\n"
    "*/ x;\n"
    "x /* a */ y; } /* f */ { /* g\n"
    "h */ }\n",

    "a /* b */ c /* d { e\n"
    "e */ f; // g\n"
    "int x; /*/ y */ z;\n"
    "s = \"a//b\"; /* c\n"
    " d */ e; } /* f */ { /* g\n"
    "h */ }\n",

    "#define TEXT \"multi \\\n"
    "   line { literal\"\n"
    "x = TEXT; /* a \\\n"
    " b */ y = 2;\n",

    "%:define BODY { { return 1; } }\n"
    "%:if A\n"
    "int f()\n"
    "%:else\n"
    "int g()\n"
    "%:endif\n"
    "{\n"
    "  BODY\n"
    "}\n",

    "#include <a//b.h> // c\n"
    "#include <d/*e.h>\n"
    "int g() { return 1; }\n",

    "s = \"\"; // ( \"{\n"
    "t = 'a'; // 'b } c\n",

    "s = \"\\\\\n"
    "\"/* x \";\n"
    "t = \" */\"; { u; }\n",

    "x = 1; // c \\  \n"
    "y = 2;\n",

    "e = 'x' /* it's *// 2; f = '1'/*'*//2;\n"
    "g = 3 /**//**// 4;\n",

    "x = 1; /* a *\\\n"
    "/ y = 2; {\n"
    "/* b\n"
    "c *\\\n"
    "/ z = 3; }\n",

    "int a = 1; /* one */ /* { */\n"
    "c = '/*'/*}*/;\n"
    "s = ''/*'\n"
    "*/*\n"
    "2;\n",

    "r = R\"(x\r\r\n"
    "y)\";\n",

    // A carriage return that no line feed follows ends the line.
    "void f() { return; } // done\rint g;\r",

    "#include <a>\r#include <b> /* c\r d */ int x; {\ry; } // z\r",

    "r = R\"(x\ry)\"; // c\rz; \\\r  w;\r\r\n",

    "if (a) { /* one */ b(); /* two */ } /* three\n"
    " goes on */\n"
    "f(\"x\"); /* see \"y\" */ g(); /* the \"z\"\n"
    "*/\n"
    "{\n"
    "}\n",

    "x = a /\\\n"
    "* b\n"
    "c */ + d;\n"
    "\\\n"
    "#if A /* x\n"
    "*/ || B\n"
    "#endif\n",

    "#include <a\\\n"
    "/*b'\\\n"
    "//c> // d\n"
    "x = 0p-/**/2;\n",

    "s = \"a\"; /* it's */ /* the \"b\n"
    "*/\n"
    "t = \"\"R\"--(\";\n"
    "u = R\"()--\"\n"
    " )\";\n",

    "v = \"\"1'0\"'{\";\n"
    "w = R\\\n"
    "\"-(\n"
    "\t)-\";\n",

    "n = 1./**/e5 + 1e/**/+5;\n"
    "#include </*\\\n"
    ">\n",

    "void f() {\n"
    "auto s = R\\\n"
    "\\\n"
    "\"x(\n"
    "  /* not a comment\n"
    "   { )x\";\n"
    "int a;\n"
    "}\n",

    "auto t = u\\\n"
    "8\\\n"
    "R\"x(\n"
    "  /* not a comment\n"
    " { )x\";\n"
    "int b;\n",
};

// Runs every input through every mode and compares tokens and directive ends, not layout: blanks
// and line breaks may move freely as long as describeDifference finds nothing to report. The
// inputs are plain C strings, so one with a NUL inside would be cut short there.
TEST(MeaningKept, EveryModeKeepsTheTokensAndDirectiveEnds) {
    for (const Mode& mode : Modes()) {
        SCOPED_TRACE(mode.name);
        for (const char* pInput : kInputs) {
            SCOPED_TRACE(visible(pInput));
            // Starts at 1 because 0 is the value expected afterwards: a formatText that left the
            // result unset would fail the check instead of passing by luck.
            std::int16_t result = 1;
            std::string output = formatText(mode.config, pInput, &result);
            EXPECT_EQ(result, 0);
            // An empty description means the two texts read the same. The formatted text is added
            // to the message, since the description alone names tokens and lines but does not show
            // the layout that led to them.
            EXPECT_EQ(describeDifference(pInput, output), "") << visible(output);
        }
    }
}

// The compilers read a lone carriage return as a line end: with CR-only line
// ends the shipped example comes out as it does with LF line ends.
TEST(MeaningKept, CarriageReturnsAloneEndLines) {
    // SOURCE_DIR has to be defined by the build as a string, the directory that holds examples.
    std::string withLf = readFileBytes(std::string(SOURCE_DIR) + "/examples/messy.cpp");
    std::string withCr = withLf;
    for (char& value : withCr) {
        value = value == '\n' ? '\r' : value;
    }
    // Guards the loop below: if the example came back empty or held no line feed, both strings
    // would be equal and the comparisons would prove nothing about carriage returns.
    ASSERT_NE(withCr, withLf);
    for (const Mode& mode : Modes()) {
        SCOPED_TRACE(mode.name);
        std::int16_t result = 1;
        std::string output = formatText(mode.config, withCr, &result);
        EXPECT_EQ(result, 0);
        // The LF text formatted in the same mode serves as the expected output, so no copy of the
        // result has to be kept here. Equality also means that the carriage returns of the input
        // do not reach the output as line ends. The next check then compares the output with the
        // CR text itself.
        EXPECT_EQ(output, formatText(mode.config, withLf));
        EXPECT_EQ(describeDifference(withCr, output), "");
    }
    // The carriage return after `done` must end the comment, or `int g;` would become part of it.
    // The comment stood behind the closing brace in the input and comes out beside the first line
    // of the function, and the output has line feeds only.
    EXPECT_FORMAT(quietConfig(), "void f() { return; } // done\rint g;\r",
                  "void f()                                          // done\n{\n    return;\n}\n"
                  "\n\nint g;\n");
}

// The exact texts: continued lines and the lines of a raw string go out as
// they came in, a directive keeps its braces, and a brace after a directive
// stays on its own line with -bcl.
TEST(MeaningKept, DirectivesContinuedLinesAndRawStringsKeepTheirText) {
    Config bcl = quietConfig();
    bcl.braceOnNewLine = False;
    struct Row {
        const char* name;
        Config config;
        const char* input;
        const char* expected;
    };
    // These rows compare whole texts, so blanks count. In the macro only the first line loses its
    // two leading blanks; the continued lines keep their 6 and 3. In the raw string the line `r =`
    // is indented by 4, while the following line keeps its blanks at both ends. Joining the brace
    // to `#if A` would make it part of the directive, which is why it stays apart even with
    // braceOnNewLine False.
    const Row rows[] = {
        {"a macro over three lines is written as read", quietConfig(),
         "  #define SWAP(a, b) do { \\\n"
         "      int t = a; \\\n"
         "   b = t; } while (0)\n",
         "#define SWAP(a, b) do { \\\n"
         "      int t = a; \\\n"
         "   b = t; } while (0)\n"},
        {"the lines inside a raw string keep their blanks", quietConfig(),
         "{\nr = R\"(\n  { // x  \n)\";\n}\n", "{\n    r = R\"(\n  { // x  \n)\";\n}\n"},
        {"a brace after a directive is not joined onto it", bcl, "#if A\n{\nx;\n}\n",
         "#if A\n{\n    x;\n}\n"},
        {"marks inside literals stay in the code", quietConfig(),
         "s = \"it's {\"; p(\"don't // stop\");\n", "s = \"it's {\"; p(\"don't // stop\");\n"},
        {"a comment on a directive is still aligned", quietConfig(), "#include <x> // why\n",
         "#include <x>                                      // why\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FORMAT(row.config, row.input, row.expected);
    }
}

}  // namespace
