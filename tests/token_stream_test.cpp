// TokenStream: the tokens read straight from a text's bytes must be those of
// the reference comparer, kind, spelling and line, on every text.
#include "meaning/token_stream.h"
#include "meaning/token_spelling.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/reference_meaning.h"
#include "tests/test_support.h"

namespace {

// Two readers of preprocessing tokens are run on the same text and their results compared as plain
// listings, one line per token. StreamTokens builds its listing from the stream's byte offsets,
// ReferenceTokens from the tokens the reference comparer returns; both must use the same layout,
// since the tests compare whole strings. One test goes through a table of named rules, the other
// through generated texts. The names here are indexed by the numeric value of either side's token
// kind, so both enumerations must keep this order and stay within 0 to 8.
const char* KindText(int kind) {
    static const char* const kNames[] = {"Identifier",    "Number",     "CharLiteral",
                                         "StringLiteral", "HeaderName", "Punctuator",
                                         "MacroParams",   "Other",      "DirectiveEnd"};
    return kNames[kind];
}

// The line of offset: one more for each line end before it.
int LineAt(const std::string& text, std::size_t offset) {
    int line = 1;
    for (std::size_t at = 0; at < offset; ++at) {
        if (text[at] == '\n' ||
            (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

// One line per token: kind, line and spelling, as the stream reads them.
std::string StreamTokens(const std::string& text) {
    std::string listed;
    TokenStream stream(text.data(), text.size());
    StreamToken token;
    while (stream.next(token)) {
        std::string spelling;
        SpellingReader reader(text.data(), text.size(), token);
        // A negative value ends the spelling, so bytes above 0x7F have to arrive as non-negative
        // numbers; the cast then turns each back into a char.
        for (int byte = reader.next(); byte >= 0; byte = reader.next()) {
            spelling += static_cast<char>(byte);
        }
        // The line is worked out from where the token begins, so a token that spans several lines
        // is listed under its first.
        listed += std::string(KindText(static_cast<int>(token.kind))) + " " +
                  std::to_string(LineAt(text, token.begin)) + " «" + spelling + "»\n";
    }
    return listed;
}

// The same as the reference comparer reads them.
std::string ReferenceTokens(const std::string& text) {
    std::string listed;
    for (const PpToken& token : preprocessingTokens(text)) {
        // The line is the reference's own count, so comparing the listings also checks the offset
        // that the stream gives for a token's start.
        listed += std::string(KindText(static_cast<int>(token.kind))) + " " +
                  std::to_string(token.line) + " «" + token.text + "»\n";
    }
    return listed;
}

TEST(TokenStream, ReadsTheTokensOfEveryRuleAsTheReferenceDoes) {
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"numbers with separators, exponents and suffixes",
         "x1 = 0x1'FF + 1e+5 - 1.5E-3f + .5 + 1'000'000ull + 0x1p-3;"},
        {"longest punctuator first", "a+++b; c->*d <<= e...f; g.. .5; h...5; <=> %:%: ->* .*"},
        {"digraphs, and <:: before a name", "v<:1:> <%%> %:%: x<::y; z<::> a<:::"},
        {"literals keep prefixes, escapes and suffixes",
         "u8\"a\\\"b\" L'\\'' U\"x\" u'y' u8'z' \"s\"sv 'c'_ch L \"w\" R"},
        {"comment marks inside literals are text", "s = \"/* x */ // y\"; c = '/';"},
        {"comments are whitespace", "a/* x */b // c\nd /* e\nf */ g /*/ h */ i"},
        {"splices inside tokens, comments and between them",
         "in\\\nt x; // c \\\ny = 1;\n/\\\n* c *\\\n/ a+\\\r\n+ \"s\\\nt\" u\\\n8\"x\" "
         "R\\\n\"(y)\""},
        {"raw strings: splices and line ends kept, prefix and suffix",
         "R\"x(a\\\n)\" b)x\" c u8R\"(x)\"_s LR\"--(y)--\" R\"(\r\nz\r)\"w R\"(open"},
        {"raw string delimiters that are not",
         "R\"12345678901234567(y)\" R\"\xC3\xA9(y)\" R\"a b(\" R\"a\\b(\" R\"x"},
        {"directives end at the first line end not spliced",
         "#define A \\\n 1\nA\n  # if A /* over\ntwo lines */ == 1\n#endif\n%: x\n/**/ # y"},
        {"function-like and object-like macros",
         "#define F(x) x\n#define G (x) x\n#define H/**/(x)\n#def\\\nine I(x)\n#define (x)"},
        {"header names",
         "#include <a b/c.h>\n#if __has_include(<x y>)\n#endif\nx < y > z\n#include <open\n"
         "#import <i>\n#include_next <n>\n# if __has_include_next(<q>) || __has_include (<r>)\n"
         "#define __has_include(<s>)\n#include \"q\" <t>"},
        {"line ends of every kind", "#define X \\\r\n 1\r\na\rb\r\n#x\r#y\\\r z\r"},
        {"unterminated quotes stand alone", "#error don't\nx \"y\nz\" w u8\"open\nL'\\"},
        {"universal character names need all their hex digits",
         "\\u00C0x \\U0001F600y \\uR\"(a)\" \\u12 \\U0041 a\\u00\\\n41b \\"},
        {"bytes that start no token", "@ ` \x01 \x7F $x \xFF\xFE"},
        {"a text ending in a directive, a splice or a comment", "#if A\\\n"},
        {"an empty text", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A mismatch doesn't end the loop, so one run reports every row that differs, each under
        // its name.
        EXPECT_EQ(StreamTokens(row.text), ReferenceTokens(row.text)) << visible(row.text);
    }
}

TEST(TokenStream, ReadsRandomTextsAsTheReferenceDoes) {
    for (unsigned seed = 1; seed <= 20000; ++seed) {
        // The second argument cycles through 1 to 40: seed 39 gives 40, seed 40 gives 1 again.
        const std::string text = trickyText(seed, 1 + seed % 40);
        const std::string expected = ReferenceTokens(text);
        const std::string read = StreamTokens(text);
        if (read != expected) {
            // The seed in the message is enough to generate the same text again.
            ADD_FAILURE() << "seed " << seed << ": " << visible(text) << "\nstream:\n"
                          << read << "reference:\n"
                          << expected;
            // ADD_FAILURE lets the test go on, so this return is what limits the report to the
            // first differing text.
            return;
        }
    }
}

}  // namespace
