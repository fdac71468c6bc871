// The reference comparer: two C++ texts compared by what the compiler's
// preprocessor sees of them, the sequence of preprocessing tokens and the
// places where preprocessing directives end. A re-layout of source text must
// leave both unchanged. This is the plain way to read them: each text is
// copied without its splices and cut into a list of tokens with their own
// strings. The tests and the corpus runs check formatted text with it, and
// hold the comparer a run in place uses (meaning/meaning_check.h, which reads
// the two texts side by side and keeps nothing) to the same verdicts, lines
// and descriptions.
//
// The texts are read as the first three translation phases read them:
// - a carriage return right before a line feed is dropped, and one that no
//   line feed follows is a line end, as both compilers read it;
// - a backslash immediately followed by a line feed is deleted (line splice),
//   except inside raw string literals, whose text counts as written;
// - comments become whitespace, so code glued into a comment or swallowed by
//   one shows up as missing tokens.
// Whitespace only separates tokens ("a b" is not "ab", "+ +" is not "++"),
// with one exception: in "#define NAME(" the absence of a space before the
// parenthesis makes a function-like macro, so it is part of the comparison.
// Line ends count only where they end a directive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class PpKind {
    Identifier,
    Number,
    CharLiteral,    // with its prefix and any suffix: u8'a', L'\'', 'x'_c
    StringLiteral,  // with its prefix and any suffix, raw strings included
    HeaderName,     // <...> after #include, #include_next, #import, __has_include(
    Punctuator,     // longest match, digraphs included
    MacroParams,    // the "(" right after the name in "#define NAME(", no space before it
    Other,          // a character that starts no other token: a lone quote, @, a stray backslash
    DirectiveEnd,   // the line end that ends a preprocessing directive
};

struct PpToken {
    PpKind kind;
    std::string text;  // spelling with splices removed; raw string literals exactly as written
    int line;          // 1-based line of the token's first character in the text
};

// The preprocessing tokens of `text`, in order. An unterminated block comment
// runs to the end of the text; an unterminated quote is a lone Other token.
std::vector<PpToken> preprocessingTokens(std::string_view text);

// How many "#", "##" and their digraphs "%:", "%:%:" of `text` stand outside
// preprocessing directives. They are no tokens of the language there: they
// can only be the argument of a macro that makes a string of it, or lie in a
// group that conditional inclusion skips.
std::size_t hashesOutsideDirectives(std::string_view text);

// The tokens of `text` in one printable line: tokens separated by one space,
// a directive end shown as "<eod>", and a MacroParams "(" written right after
// the macro name with no space, as in the source.
std::string printableTokens(std::string_view text);

// Empty when `before` and `after` have the same preprocessing tokens and
// directive ends. Otherwise one line telling the first difference: the lines
// in each text, the two differing tokens and the tokens before them, e.g.
// «line 3 vs line 4: `b` vs end of directive, after `x = a +`».
std::string describeDifference(std::string_view before, std::string_view after);

// A text of `pieces` pieces drawn from seed among those the reading rules
// look at: line ends of each kind, splices, blanks, comment marks, quotes,
// raw string openings and closings, literal prefixes, directive words,
// digraphs, universal character names, digits and separators, bytes that
// start no token. For holding two comparers to each other on texts that no
// one would write.
std::string trickyText(unsigned seed, std::size_t pieces);

// text with a few edits drawn from seed: pieces of the same kind inserted,
// bytes deleted, blanks and line ends added, removed or changed. Some edits
// keep the tokens and some do not.
std::string editedText(const std::string& text, unsigned seed);
