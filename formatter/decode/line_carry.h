// The state the decoder carries from one line to the next (LineCarry, with
// the LexState of the scan), and the choice a run makes once for all its lines
// of what becomes of block comments that have code after them. The scanner,
// the cutter and the decoder's entry share them.
#pragma once

#include <cstdint>

// Where the reading of a line stands, as the compiler's first phases read it.
enum class LexState : std::uint8_t {
    Code,
    BlockComment,
    LineComment,
    Literal,     // a string or character literal
    RawString,   // a raw string literal
    HeaderName,  // a header name «<...>» of an include directive
};

// What becomes of a block comment that has code after it on its line; the
// caller chooses it once for the run, from the settings.
enum class InlineComments : std::uint8_t {
    // Only the first block comment of each pass over the line (up to a
    // brace) is cut out; later ones stay in the code.
    FirstOfPass,
    // Every block comment of the line is cut out, so that the comments of a
    // line laid out once come out the same when it is laid out again.
    EveryOne,
    // A block comment with code after it stays in the code, where it is; the
    // others are cut out.
    Kept,
};

// What a line leaves open for the line after it, besides a block comment
// (inBlockComment), and also where the scan of a line stands while it runs.
// The caller keeps one for the whole file, starting as constructed (nothing
// open), and passes it with every line, as it does inBlockComment. Between
// lines only these occur: nothing open (state Code, continuesLine false); a
// raw string literal that goes on (state RawString); or a splice, with
// continuesLine and what the backslash ended in state and the fields below.
struct LineCarry {
    LexState state = LexState::Code;
    // The line ended with a backslash (trailing blanks aside) that splices
    // the next line on: outside block comments and raw string literals, or
    // inside a block comment right after a '*'.
    bool continuesLine = false;
    // Literal: its quote, and whether its next byte is escaped (the backslash
    // before the splicing one began an escape, whose second byte is the first
    // byte of the next line: splices go before escapes).
    char quote = 0;
    bool escaped = false;
    // BlockComment: a '*' ends the text before, so a '/' first on the next
    // line closes the comment.
    bool afterStar = false;
    // Code: a '/' ends the text before, so a '*' or '/' first on the next
    // line opens a comment.
    bool afterSlash = false;
    // Code: a raw string prefix («R», «u8R», ...) ends the text before, so a
    // '"' first on the next line may open a raw string literal.
    bool afterRawPrefix = false;
    // Code: the text before ends in the beginning of a raw string prefix
    // («u», «u8», «L», «U»), which the next line may complete; NUL-terminated.
    char rawPrefixPart[3] = {};
    // RawString: the literal ends at ')' followed by this and '"';
    // NUL-terminated, at most 16 bytes.
    char rawDelimiter[17] = {};
    // What is left open belongs to a preprocessing directive. A block
    // comment opened in a directive carries the directive on to the line that
    // closes it, so that line is kept whole when code follows the comment.
    bool inDirective = false;
};
