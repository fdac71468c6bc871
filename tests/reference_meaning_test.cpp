/*
 * Pins down the helpers that judge whether two C++ texts mean the same, by feeding them short
 * texts from tables and comparing the answers. The text is first cut into preprocessing tokens,
 * with comments and layout dropped but the end of each directive kept as a token. Two such token
 * sequences are then compared, and the first mismatch is described with its line in either text.
 * The early tests fix the cutting and the line numbers that the later comparisons rest on; a
 * separate count finds `#` tokens that belong to no directive. Rows share no state, so they can be
 * added or reordered freely.
 */
#include "tests/reference_meaning.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace {

// One text and its expected tokens in printed form: one blank between tokens, `<eod>` where a
// directive ends. A parenthesis that opens a macro's parameter list is printed against the name,
// so `F(x)` gives `F( x )` while `G (x)` gives `G ( x )`.
struct TokenRow {
    const char* name;
    const char* text;
    const char* tokens;
};

// Each punctuator takes as many characters as it can, so `a+++b` gives `a ++ + b`. The exception
// is `<::` not followed by `:` or `>`, which is cut as `<` and `::`: `x<::y` gives `x < :: y`, but
// `z<::>` gives `z <: :>`.
TEST(CodeMeaning, CutsTextIntoPreprocessingTokens) {
    // The texts are C++ literals themselves, so `\\\n` in a row is one backslash and a line end,
    // which is a splice. Malformed input still yields tokens: a raw string delimiter of 17
    // characters leaves `R` as a name followed by an ordinary string, and a quote without its
    // partner stands as a token of its own.
    const TokenRow rows[] = {
        {"numbers with separators, exponents and suffixes",
         "x1 = 0x1'FF + 1e+5 - 1.5E-3f + .5 + 1'000'000ull + 0x1p-3;",
         "x1 = 0x1'FF + 1e+5 - 1.5E-3f + .5 + 1'000'000ull + 0x1p-3 ;"},
        {"longest punctuator first", "a+++b; c->*d <<= e...f; g.. .5; h...5;",
         "a ++ + b ; c ->* d <<= e ... f ; g . . .5 ; h ... 5 ;"},
        {"digraphs, and <:: before a name", "v<:1:> <%%> %:%: x<::y; z<::>",
         "v <: 1 :> <% %> %:%: x < :: y ; z <: :>"},
        {"literals keep prefixes, escapes and suffixes",
         "u8\"a\\\"b\" L'\\'' U\"x\" u'y' u8'z' \"s\"sv 'c'_ch L \"w\" R",
         "u8\"a\\\"b\" L'\\'' U\"x\" u'y' u8'z' \"s\"sv 'c'_ch L \"w\" R"},
        {"comment marks inside literals are text", "s = \"/* x */ // y\"; c = '/';",
         "s = \"/* x */ // y\" ; c = '/' ;"},
        {"comments are whitespace", "a/* x */b // c\nd /* e\nf */ g", "a b d g"},
        {"splices join lines before comments are seen", "in\\\nt x; // c \\\ny = 1;\nz",
         "int x ; z"},
        {"raw string keeps splices and line ends", "R\"x(a\\\n)\" b)x\" c",
         "R\"x(a\\\n)\" b)x\" c"},
        {"raw string with prefix and suffix", "u8R\"(x)\"_s LR\"--(y)--\"",
         "u8R\"(x)\"_s LR\"--(y)--\""},
        {"raw string delimiter of at most 16 characters",
         "R\"1234567890123456(x)1234567890123456\" R\"12345678901234567(y)12345678901234567\"",
         "R\"1234567890123456(x)1234567890123456\" R \"12345678901234567(y)12345678901234567\""},
        {"raw string delimiter of printable ASCII, a quote included",
         "R\"\"(x)\"\" R\"\xC3\xA9(y)\xC3\xA9\"", "R\"\"(x)\"\" R \"\xC3\xA9(y)\xC3\xA9\""},
        {"directive ends at the first line end not spliced",
         "#define A \\\n 1\nA\n  # if A /* over\ntwo lines */ == 1\n#endif",
         "# define A 1 <eod> A # if A == 1 <eod> # endif <eod>"},
        {"function-like and object-like macros", "#define F(x) x\n#define G (x) x\n",
         "# define F( x ) x <eod> # define G ( x ) x <eod>"},
        {"header names", "#include <a b/c.h>\n#if __has_include(<x y>)\n#endif\nx < y > z",
         "# include <a b/c.h> <eod> # if __has_include ( <x y> ) <eod> # endif <eod> x < y > z"},
        {"hash inside a line starts no directive", "x # define\ny", "x # define y"},
        {"CR before LF dropped, a lone CR separates", "#define X \\\r\n 1\r\na\rb\r\n",
         "# define X 1 <eod> a b"},
        {"a lone CR ends a directive and a line comment, as a line end does",
         "#define A 1\rA // c\rint g;\r#define B \\\r 2\rB",
         "# define A 1 <eod> A int g ; # define B 2 <eod> B"},
        {"line comment ends before the line end", "#define A 1 // c\nA", "# define A 1 <eod> A"},
        {"unterminated quotes stand alone", "#error don't\nx \"y\nz\" w",
         "# error don ' t <eod> x \" y z \" w"},
        {"unterminated block comment runs to the end", "a /* b\nc", "a"},
        {"universal character names need all their hex digits",
         "\\u00C0x \\U0001F600y \\uR\"(a)\" \\u12 \\U0041",
         "\\u00C0x \\U0001F600y \\ uR\"(a)\" \\ u12 \\ U0041"},
    };
    // EXPECT_EQ does not stop the test, so one failing row leaves the later ones to run, and the
    // trace names the row that failed.
    for (const TokenRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(printableTokens(row.text), row.tokens);
    }
}

TEST(CodeMeaning, TellsTheLineOfEachTokenInTheOriginalText) {
    std::string text = "a \\\n b\r\n/* c\n */ d R\"(\\\n)\" e\n#x\n";
    std::string lines;
    for (const PpToken& token : preprocessingTokens(text)) {
        // The parentheses matter, since `+` binds tighter than `?:`: without them a directive end
        // would be added without its line.
        lines += (token.kind == PpKind::DirectiveEnd ? "<eod>" : token.text) + "@" +
                 std::to_string(token.line) + " ";
    }
    // A token that spans lines carries the line it starts on, hence 4 for the raw string and 5 for
    // the `e` behind it. A directive end carries the line of the directive, not of the next one.
    EXPECT_EQ(lines, "a@1 b@2 d@4 R\"(\\\n)\"@4 e@5 #@6 x@6 <eod>@6 ");
}

TEST(CodeMeaning, CountsHashesOutsideDirectives) {
    struct Row {
        const char* name;
        const char* text;
        std::size_t count;
    };
    const Row rows[] = {
        {"directives, a stringizing and a pasting operator",
         "#define S(x) #x\n  %: define P(a, b) a ## b %:%: c\n# if 1\n", 0},
        {"a directive behind a comment on its line", "/* c */ # if A\n#endif\n", 0},
        {"hash after code", "{ # a\nx ## y %: z\n", 3},
        {"hash after a comment that began behind code", "x; /* a\n */ #if A\n", 1},
        {"hash in a literal or a comment", "s = \"#\"; c = '#'; // #\n/* # */\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hashesOutsideDirectives(row.text), row.count);
    }
}

// Used by both tests below: one expects a description in every row, the other an empty one.
struct DifferenceRow {
    const char* name;
    const char* before;
    const char* after;
    // Otherwise the first mismatch, as the line in either text, the two tokens, and up to four
    // tokens before them; the `after` part is left out when the mismatch comes first.
    const char* difference;  // empty: the two texts mean the same
};

TEST(CodeMeaning, CatchesChangesOfMeaning) {
    const DifferenceRow rows[] = {
        {"macro continuation broken by a blank after the backslash",
         "#define X do { \\\n    f(); \\\n} while (0)\nX;\n",
         "#define X do { \\ \n    f(); \\\n} while (0)\nX;\n",
         "line 2 vs line 1: `f` vs `\\`, after `define X do {`"},
        {"macro continuation broken by a blank line", "#define M \\\n  a\nint b;\n",
         "#define M \\\n\n  a\nint b;\n",
         "line 2 vs line 2: `a` vs end of directive, after `# define M`"},
        {"line pulled into a directive", "#define A 1\nint a;\n", "#define A 1 \\\nint a;\n",
         "line 1 vs line 2: end of directive vs `int`, after `# define A 1`"},
        {"changed string literal", "s = \"a  b\";\n", "s = \"a b\";\n",
         "line 1 vs line 1: `\"a  b\"` vs `\"a b\"`, after `s =`"},
        {"changed char literal", "c = ' ';\n", "c = '\t';\n",
         "line 1 vs line 1: `' '` vs `'\\t'`, after `c =`"},
        {"re-indented raw string", "s = R\"(\n  x\n)\";\n", "s = R\"(\n    x\n)\";\n",
         "line 1 vs line 1: `R\"(\\n  x\\n)\"` vs `R\"(\\n    x\\n)\"`, after `s =`"},
        {"splice removed inside a raw string", "s = R\"(a\\\nb)\";\n", "s = R\"(ab)\";\n",
         "line 1 vs line 1: `R\"(a\\\\nb)\"` vs `R\"(ab)\"`, after `s =`"},
        {"token glued into a comment", "b(); /* c */ d();\n", "b();// c d();\n",
         "line 1 vs line 2: `d` vs end of text, after `b ( ) ;`"},
        {"line swallowed by a comment ending in a backslash", "y = 2; // in C:\\\n\nz = 3;\n",
         "// in C:\\\ny = 2;\n\nz = 3;\n", "line 1 vs line 4: `y` vs `z`"},
        {"block comment left open", "a; /* b */\nc;\n", "a; /* b\nc;\n",
         "line 2 vs line 3: `c` vs end of text, after `a ;`"},
        {"identifiers joined", "int x;\n", "intx;\n", "line 1 vs line 1: `int` vs `intx`"},
        {"punctuators joined", "x = a+ +b;\n", "x = a++b;\n",
         "line 1 vs line 1: `+` vs `++`, after `x = a`"},
        {"function-like macro made object-like", "#define F(x) x\n", "#define F (x) x\n",
         "line 1 vs line 1: `(` opening a parameter list vs `(`, after `# define F`"},
        {"code moved into a directive", "#endif\nint a;\n", "#endif int a;\n",
         "line 1 vs line 1: end of directive vs `int`, after `# endif`"},
        {"code after a lone CR moved into a line comment", "f(); // done\rint g;\r",
         "f(); // done int g;\n", "line 2 vs line 2: `int` vs end of text, after `f ( ) ;`"},
    };
    for (const DifferenceRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Both texts are printed only on failure, through visible() because many rows differ in
        // nothing but blanks, tabs or line ends.
        EXPECT_EQ(describeDifference(row.before, row.after), row.difference)
            << visible(row.before) << "\n"
            << visible(row.after);
    }
}

TEST(CodeMeaning, IgnoresLayout) {
    const DifferenceRow rows[] = {
        {"re-indentation", "void f()\n{\nif (a)\nb();\n}\n",
         "void f()\n{\n    if (a)\n        b();\n}\n", ""},
        {"brace joined to the line before", "if (a)\n{\n  b();\n}\n", "if (a) {\n  b();\n}\n", ""},
        {"tabs for spaces", "\tx = 1;\n", "        x = 1;\n", ""},
        {"comments moved and realigned", "x = 1; // one\n/* two */ y = 2;\n",
         "x = 1;                 // one\n/* two */\ny = 2;\n", ""},
        {"comment after a directive realigned", "#endif // X\n",
         "#endif                                   // X\n", ""},
        {"comment becomes a blank", "a/**/b;\n", "a b;\n", ""},
        {"CRLF and LF", "#define A \\\r\n 1\r\nint a;\r\n", "#define A \\\n 1\nint a;\n", ""},
        {"lone CR and LF", "#define A 1\rint a; // b\r", "#define A 1\nint a; // b\n", ""},
        {"blank lines added and removed", "}\nint g;\n\n\nint h;", "}\n\n\nint g;\nint h;\n\n", ""},
        {"continuation lines re-indented", "#define M \\\n  a \\\n  b\n",
         "#define M \\\n        a \\\n        b\n", ""},
        {"directive indented", "#if A\n#define B\n#endif\n", "#if A\n    #define B\n#endif\n", ""},
    };
    for (const DifferenceRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(describeDifference(row.before, row.after), row.difference)
            << visible(row.before) << "\n"
            << visible(row.after);
    }
}

}  // namespace
