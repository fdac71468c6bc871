/*
 * Feeds source lines to the line decoder and compares the pieces it queues, and the state it hands
 * on to the next line, with expected text. The table tests go through DecodeLines, which keeps one
 * comment flag, one LineCarry and one queue over the lines of a row, so their order matters: a
 * line is decoded from what the one before left open. Pieces are turned into text before they are
 * freed. Later tests compare the shortcuts with the general route and with a plain reference
 * decoder on random lines, show lines to a watch, make allocations fail in turn, and measure
 * allocations on lines of up to millions of bytes.
 */
#include "formatter/decode/line_decoder.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formatter/decode/format_markers.h"
#include "formatter/model/line_items.h"
#include "tests/alloc_control.h"
#include "tests/random_texts.h"
#include "tests/reference_decoder.h"
#include "tests/test_support.h"

namespace {

// The full size is reserved first because HugeRows asks for strings of millions of bytes; growing
// them step by step would copy them many times. Zero times gives an empty string.
std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t index = 0; index < times; ++index) {
        text += piece;
    }
    return text;
}

// An input queue that discards the pieces still on it with their texts.
struct PieceQueue {
    PieceQueue() = default;
    // The queue holds bare pointers to pieces that the destructor frees, so a copy would free the
    // same pieces a second time.
    PieceQueue(const PieceQueue&) = delete;
    PieceQueue& operator=(const PieceQueue&) = delete;
    // Cleaning up here, and not at the end of a test, also covers a failed ASSERT, which returns
    // from the test at once with pieces still queued.
    ~PieceQueue() { clear(); }
    void clear() {
        while (queue.status() > 0) {
            // takeNext takes the piece off the queue and hands it over as an untyped pointer, so
            // from here on this loop has to free it.
            CleanInputStruct(static_cast<InputStruct*>(queue.takeNext()));
        }
    }
    QueueList queue;
};

// The pieces on the queue (DescribePieces), which are then discarded.
std::string TakePieces(QueueList& queue) {
    // The text has to be made first: the loop below frees the pieces it is made from. Afterwards
    // the queue is empty and can serve for the next line.
    std::string out = DescribePieces(queue);
    while (queue.status() > 0) {
        CleanInputStruct(static_cast<InputStruct*>(queue.takeNext()));
    }
    return out;
}

// What a line leaves open for the next, one "= ..." line for each thing.
std::string DescribeOpen(Boolean inBlockComment, const LineCarry& carry) {
    // Nothing open gives an empty string, which is why the expected texts of closed lines end with
    // their last piece, and why a test can compare with "" to ask that no state is left. Several
    // lines can come together, as for a directive that ends inside a comment: "= in comment", then
    // "= in directive".
    std::string out;
    if (inBlockComment == True) {
        out += "= in comment\n";
    }
    // A continued line gets one line of text that names at most one reason. The lexical states are
    // asked first, then the slash, then the raw string prefix, so if two of these were set at once
    // the text would show the earlier one alone.
    if (carry.continuesLine) {
        out += "= continues";
        if (carry.state == LexState::LineComment) {
            out += " in line comment";
        } else if (carry.state == LexState::Literal) {
            out += std::string(" in literal ") + carry.quote;
            if (carry.escaped) {
                out += " after an escape";
            }
        } else if (carry.state == LexState::BlockComment) {
            out += carry.afterStar ? " in block comment after a star" : " in block comment";
        } else if (carry.state == LexState::HeaderName) {
            out += " in header name";
        } else if (carry.afterSlash) {
            out += " after a slash";
        } else if (carry.afterRawPrefix) {
            out += " after a raw string prefix";
        } else if (carry.rawPrefixPart[0] != '\0') {
            // This part is text, not a flag, since what was read so far decides whether the next
            // line completes a prefix: after "s = u\" it is "u", and after a next line "8\" it is
            // "u8".
            out += " after «" + std::string(carry.rawPrefixPart) + "», a raw string prefix begun";
        }
        out += "\n";
    }
    // Asked apart from continuesLine, because a raw string runs on over a line end without a
    // splice. A backslash at the end of such a line is text, so "s = R"(a\" gives this line and no
    // "= continues".
    if (carry.state == LexState::RawString) {
        // The marks around the delimiter make an empty one visible: R"( gives «», R"end( gives
        // «end».
        out += "= in raw string «" + std::string(carry.rawDelimiter) + "»\n";
    }
    if (carry.inDirective) {
        out += "= in directive\n";
    }
    return out;
}

// The ways into the decoder: DecodeLine with a carry, which takes the
// shortcuts for lines of common shapes; DecodeLineFully, the general route
// alone; and DecodeLine without a carry (fresh), which forgets what a line
// leaves open but its block comment.
enum class Route { Shortcuts, Full, Fresh };

// Decodes the lines one after another as the processing loop does, carrying
// the block comment flag and (unless the route is Fresh) what else a line
// leaves open. Each line's pieces are followed by what it leaves open, and
// lines are separated by "--".
std::string DecodeLines(const std::vector<std::string>& lines, Route route = Route::Shortcuts) {
    std::string out;
    // Both variables live outside the loop and are passed by reference, so what one line changes
    // is what the next one starts from. Setting them anew for each line would make the rows of
    // several lines meaningless.
    Boolean inBlockComment = False;
    LineCarry carry;
    PieceQueue pieces;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            out += "--\n";
        }
        // The decoder takes the text over and frees it, so every line needs its own heap copy and
        // nothing is deleted here.
        char* pLine = HeapText(lines[index]);
        // On the Fresh route the carry is not passed, so it keeps its starting values and
        // DescribeOpen can report nothing but an open block comment.
        std::int16_t result =
            route == Route::Fresh  ? DecodeLine(pLine, inBlockComment, &pieces.queue)
            : route == Route::Full ? DecodeLineFully(pLine, inBlockComment, &pieces.queue, carry)
                                   : DecodeLine(pLine, inBlockComment, &pieces.queue, carry);
        // Success is 0 and stays out of the text. A failure adds a line that no expected text has,
        // so it shows up as a mismatch without a check of its own.
        if (result != 0) {
            out += "result " + std::to_string(result) + "\n";
        }
        out += TakePieces(pieces.queue);
        out += DescribeOpen(inBlockComment, carry);
    }
    return out;
}

// One row is one run of lines with shared state, not a set of separate cases. The expected text
// covers the whole run: for each line its pieces, then its "= ..." lines, with "--" between lines.
struct DecodeRow {
    const char* name;
    std::vector<std::string> lines;
    const char* expected;
};

// Every row runs both with the shortcuts and by the general route alone,
// which must give the same.
void ExpectRows(const std::vector<DecodeRow>& rows) {
    for (const DecodeRow& row : rows) {
        // The rows of a table share the two checks below, so the trace is what tells which row
        // failed. EXPECT lets the remaining rows run after a mismatch.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeLines(row.lines), row.expected);
        EXPECT_EQ(DecodeLines(row.lines, Route::Full), row.expected) << "by the general route";
    }
}

// The pieces of one line decoded with the given treatment of block comments
// that have code after them.
std::string DecodeWith(InlineComments inlineComments, const std::string& line) {
    // The state is made anew for each call, unlike in DecodeLines, so the three treatments of one
    // line cannot influence each other. This call also passes the length of the line, and an
    // explicit InlineComments value in place of the default.
    Boolean inBlockComment = False;
    LineCarry carry;
    PieceQueue pieces;
    std::int16_t result = DecodeLine(HeapText(line), line.size(), inBlockComment, &pieces.queue,
                                     carry, inlineComments);
    std::string out = result != 0 ? "result " + std::to_string(result) + "\n" : "";
    out += TakePieces(pieces.queue);
    return out + DescribeOpen(inBlockComment, carry);
}

TEST(LineDecoder, CutsEveryBlockCommentOrKeepsTheInlineOnesAsAsked) {
    // The last three fields are the expected texts for FirstOfPass, EveryOne and Kept, in the
    // order in which the loop below checks them.
    struct Row {
        const char* name;
        const char* line;
        const char* firstOfPass;
        const char* everyOne;
        const char* kept;
    };
    const Row rows[] = {
        {"two comments inside code", "f(a /*x*/, b /*y*/);",
         "CComment attrib «/*x*/»\nCode «f(a , b /*y*/);»\n",
         "CComment attrib «/*x*/»\nCComment attrib «/*y*/»\nCode «f(a , b );»\n",
         "Code «f(a /*x*/, b /*y*/);»\n"},
        {"an inline comment and a trailing one", "h(/*verbose=*/true, 3); /* why */",
         "CComment attrib «/*verbose=*/»\nCode «h(true, 3); /* why */»\n",
         "CComment attrib «/*verbose=*/»\nCComment attrib «/* why */»\nCode «h(true, 3);»\n",
         "CComment attrib «/* why */»\nCode «h(/*verbose=*/true, 3);»\n"},
        {"comments and no code", "/* a */ /* b */", "CComment attrib «/* a */»\nCode «/* b */»\n",
         "CComment attrib «/* a */»\nCComment «/* b */»\n",
         "CComment attrib «/* a */»\nCComment «/* b */»\n"},
        {"a comment that stays open after an inline one", "int f(int /*unused*/, int b) /* a",
         "CComment attrib «/*unused*/»\nCComment attrib «/* a»\nCode «int f(int , int b)»\n"
         "= in comment\n",
         "CComment attrib «/*unused*/»\nCComment attrib «/* a»\nCode «int f(int , int b)»\n"
         "= in comment\n",
         "CComment attrib «/* a»\nCode «int f(int /*unused*/, int b)»\n= in comment\n"},
        {"one comment per pass, a pass ending at a brace", "{ g(/*a*/1, /*b*/2); }",
         "CComment attrib «/*a*/»\nOBrace «{»\nCComment attrib «/*b*/»\nCode «g(1, 2);»\n"
         "CBrace «}»\n",
         "CComment attrib «/*a*/»\nCComment attrib «/*b*/»\nOBrace «{»\nCode «g(1, 2);»\n"
         "CBrace «}»\n",
         "Code «{ g(/*a*/1, /*b*/2); }»\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeWith(InlineComments::FirstOfPass, row.line), row.firstOfPass);
        EXPECT_EQ(DecodeWith(InlineComments::EveryOne, row.line), row.everyOne);
        EXPECT_EQ(DecodeWith(InlineComments::Kept, row.line), row.kept);
    }
}

TEST(LineDecoder, CutsCommentsOutAheadOfTheirCode) {
    ExpectRows({
        {"empty line", {""}, "BlankLine «»\n"},
        {"blank line", {" \t \r"}, "BlankLine «»\n"},
        {"line comment beside code",
         {"x = 1; // note"},
         "CppComment attrib «// note»\nCode «x = 1;»\n"},
        {"line comment alone", {"   // note  "}, "CppComment «// note»\n"},
        {"block comment inside code keeps the blanks around it",
         {"a = b; /* c */ d = e;"},
         "CComment attrib «/* c */»\nCode «a = b;  d = e;»\n"},
        {"block comment alone", {"/* c */"}, "CComment «/* c */»\n"},
        {"a comment between two tokens leaves one blank between them",
         {"int/**/x = b+/* y */+c;"},
         "CComment attrib «/**/»\nCode «int x = b+/* y */+c;»\n"},
        {"the second pass keeps the blank too",
         {"{ a+/* y */+c; }"},
         "CComment attrib «/* y */»\nOBrace «{»\nCode «a+ +c;»\nCBrace «}»\n"},
        {"a prefix, a suffix and a number point keep their blank",
         {"s = u8/**/\"x\"; t = \"y\"/**/_k; n = 1/**/.5;"},
         "CComment attrib «/**/»\nCode «s = u8 \"x\"; t = \"y\"/**/_k; n = 1/**/.5;»\n"},
        {"a number's point or exponent keeps its blank before letters and signs",
         {"n = 1./**/e5;", "m = 1e/**/+5 - 0x1p/**/-3;", "k = s./**/x;", "j = 0p-/**/2;"},
         "CComment attrib «/**/»\nCode «n = 1. e5;»\n--\nCComment attrib «/**/»\n"
         "Code «m = 1e +5 - 0x1p/**/-3;»\n--\nCComment attrib «/**/»\nCode «k = s. x;»\n--\n"
         "CComment attrib «/**/»\nCode «j = 0p- 2;»\n"},
        {"bytes that cannot run together are joined as they are",
         {"f(/* a */ x)/**/;"},
         "CComment attrib «/* a */»\nCode «f( x)/**/;»\n"},
        {"a comment between a paren and a name leaves no blank",
         {"f(/**/x);"},
         "CComment attrib «/**/»\nCode «f(x);»\n"},
        {"the closer is not looked for in the opener: /*/ opens a comment",
         {"/*/ x", "y */ z;", "x; /*/ y */ z;"},
         "CComment «/*/ x»\n= in comment\n--\nCComment «y */»\nCode «z;»\n--\n"
         "CComment attrib «/*/ y */»\nCode «x;  z;»\n"},
        {"a comment the line leaves open is cut also behind a first one",
         {"a /* b */ c /* d", "e */ f;"},
         "CComment attrib «/* b */»\nCComment attrib «/* d»\nCode «a  c»\n= in comment\n--\n"
         "CComment «e */»\nCode «f;»\n"},
        {"and behind a quoted line comment mark",
         {"s = \"a//b\"; /* c", "d */"},
         "CComment attrib «/* c»\nCode «s = \"a//b\";»\n= in comment\n--\nCComment «d */»\n"},
        {"block then line comment beside code",
         {"x; /* a */ // b"},
         "CComment attrib «/* a */»\nCppComment attrib «// b»\nCode «x;»\n"},
        {"block comment counts the line comment still on the line",
         {"/* a */ // b"},
         "CComment attrib «/* a */»\nCppComment «// b»\n"},
        {"line comment holding a block opener",
         {"x = 1; // a /* b"},
         "CppComment attrib «// a /* b»\nCode «x = 1;»\n"},
        {"block opener after the first line comment is not taken",
         {"x; // a /* b */"},
         "CppComment attrib «// a /* b */»\nCode «x;»\n"},
        {"stray closer is code", {"x */ y"}, "Code «x */ y»\n"},
        {"a brace in a comment behind the first one of the pass stays in it",
         {"a /* b */ c /* { */ d;", "'/*'/*}/**/f"},
         "CComment attrib «/* b */»\nCode «a  c /* { */ d;»\n--\nCode «'/*'/*}/**/f»\n"},
        {"a comment whose opener the quote test keeps in the code still opens",
         {"''/*'", "*/*", "x {"},
         "Code opaque «''/*'»\n= in comment\n--\nCComment «*/»\nCode «*»\n--\nCode «x»\n"
         "OBrace «{»\n"},
        {"and keeps the line's other comments in the code with it",
         {"x /* a */ ''/*'", "*/ {"},
         "Code opaque «x /* a */ ''/*'»\n= in comment\n--\nCComment «*/»\nOBrace «{»\n"},
        {"behind the last brace the open comment is cut last, after the comments before it",
         {"{/**//**//*", "*/"},
         "CComment attrib «/**/»\nOBrace «{»\nCComment attrib «/**/»\nCComment attrib «/*»\n= in "
         "comment\n"
         "--\nCComment «*/»\n"},
        {"a cut that lets the quote test keep the open comment in the code cuts nothing",
         {"\"\"/*'*//*\"", "*/"},
         "Code opaque «\"\"/*'*//*\"»\n= in comment\n--\nCComment «*/»\n"},
        {"a line comment mark that the compiler reads otherwise stays in the code",
         {"''/*'*//", "/**//**//", "'a' /* it's // x */ y;"},
         "Code «''/*'*//»\n--\nCComment attrib «/**/»\nCode «/**//»\n--\n"
         "Code «'a' /* it's // x */ y;»\n"},
    });
}

// Most lines hold no slash, quote, backslash or brace; they take a quick way
// through the decoder, which must give what the full rules give, and leave
// to those rules every line that begins inside something or is a directive.
TEST(LineDecoder, DecodesPlainLinesAsTheFullRulesDo) {
    ExpectRows({
        {"indented code with tabs and a CR", {" \t x = y + 1;\r"}, "Code «x = y + 1;»\n"},
        {"a blank line is the empty piece", {" \t \r"}, "BlankLine «»\n"},
        {"bytes above the printable range are code", {"  caf\xc3\xa9  "}, "Code «caf\xc3\xa9»\n"},
        {"a directive stays whole", {"  #  define N 3  "}, "Code opaque «#  define N 3»\n"},
        {"so does one spelt with the digraph", {"%:include <x>"}, "Code opaque «%:include <x>»\n"},
        {"inside a block comment",
         {"a; /* open", "  x = 1;  "},
         "CComment attrib «/* open»\nCode «a;»\n= in comment\n--\nCComment «x = 1;»\n= in "
         "comment\n"},
        {"after a splice",
         {"#define A \\", "  x = 1;  "},
         "Code opaque «#define A \\»\n= continues\n= in directive\n--\nCode opaque verbatim «  x = "
         "1;  »\n"},
        {"inside a raw string",
         {"s = R\"(", "  x  ", ")\";"},
         "Code opaque «s = R\"(»\n= in raw string «»\n--\nCode opaque verbatim «  x  »\n= in raw "
         "string «»\n--\nCode opaque verbatim «)\";»\n"},
    });
}

TEST(LineDecoder, CarriesBlockCommentsFromLineToLine) {
    ExpectRows({
        {"comment opened and closed later with code after it",
         {"/* start", "end */ x = 1;"},
         "CComment «/* start»\n= in comment\n--\nCComment «end */»\nCode «x = 1;»\n"},
        {"lines inside a comment are comment whatever they hold",
         {"x = 1; /* a // b", "  b { c } // d ", "", "e */ f { g;"},
         "CComment attrib «/* a // b»\nCode «x = 1;»\n= in comment\n--\n"
         "CComment «b { c } // d»\n= in comment\n--\nCComment «»\n= in comment\n--\n"
         "CComment «e */»\nCode «f»\nOBrace «{»\nCode «g;»\n"},
        {"closing line with nothing after the closer",
         {"/* a", "b */"},
         "CComment «/* a»\n= in comment\n--\nCComment «b */»\n"},
        {"closing line that opens the next comment",
         {"/* a", "b */ c; /* d"},
         "CComment «/* a»\n= in comment\n--\nCComment «b */»\nCComment attrib «/* d»\n"
         "Code «c;»\n= in comment\n"},
        {"code after a brace is code although the line opens a comment",
         {"{ x = 1; /* note", "still */ y;"},
         "CComment attrib «/* note»\nOBrace «{»\nCode «x = 1;»\n= in comment\n--\n"
         "CComment «still */»\nCode «y;»\n"},
        {"comment cut before the braces ahead of it",
         {"a { b /* c", "d */"},
         "CComment attrib «/* c»\nCode «a»\nOBrace «{»\nCode «b»\n= in comment\n--\n"
         "CComment «d */»\n"},
    });
}

// Braces become pieces of their own unless the first group on the line opens and closes with no
// group nested in it and no comment has been queued: then it stays whole with what stands before
// it. "if (a) { b(); }" is one piece, but with "// c" behind it the comment is queued first and
// the same block falls into four pieces.
TEST(LineDecoder, CutsBracesIntoPieces) {
    ExpectRows({
        {"one-line block stays whole", {"if (a) { b(); }"}, "Code «if (a) { b(); }»\n"},
        {"one-line block with its semicolon",
         {"struct s { int i; };"},
         "Code «struct s { int i; };»\n"},
        {"one-line block with code after it",
         {"f() { g(); } h();"},
         "Code «f() { g(); }»\nCode «h();»\n"},
        {"a queued comment stops the one-line block",
         {"if (a) { b(); } // c"},
         "CppComment attrib «// c»\nCode «if (a)»\nOBrace «{»\nCode «b();»\nCBrace «}»\n"},
        {"only the first group can be a one-line block",
         {"{ a; } { b; }"},
         "Code «{ a; }»\nOBrace «{»\nCode «b;»\nCBrace «}»\n"},
        {"closing brace first", {"} else {"}, "CBrace «}»\nCode «else»\nOBrace «{»\n"},
        {"closing brace with semicolon", {"};"}, "CBrace «};»\n"},
        {"semicolon after a blank is code", {"} ;"}, "CBrace «}»\nCode «;»\n"},
        {"nested initialiser",
         {"int m[2][2] = { {1, 2}, {3, 4} };"},
         "Code «int m[2][2] =»\nOBrace «{»\nOBrace «{»\nCode «1, 2»\nCBrace «}»\nCode «,»\n"
         "OBrace «{»\nCode «3, 4»\nCBrace «}»\nCBrace «};»\n"},
        {"opening brace alone", {"  {  "}, "OBrace «{»\n"},
        {"brace after code", {"int main() {"}, "Code «int main()»\nOBrace «{»\n"},
        {"block comment glued between brace and semicolon",
         {"}/* c */;"},
         "CComment attrib «/* c */»\nCBrace «};»\n"},
        {"no one-line block once a comment is queued; brace and semicolon meet over a cut",
         {"/* a */ s { x; }/* b */;"},
         "CComment attrib «/* a */»\nCode «s»\nOBrace «{»\nCComment attrib «/* b */»\n"
         "Code «x;»\nCBrace «};»\n"},
    });
}

// The Part's own quote test: the nearest quote character on each side.
TEST(LineDecoder, KeepsQuotedMarksInTheCode) {
    ExpectRows({
        {"brace in a character literal", {"c = '{';"}, "Code «c = '{';»\n"},
        {"comment marks and brace in a string",
         {"s = \"/* x */ {\";"},
         "Code «s = \"/* x */ {\";»\n"},
        {"brace between two strings counts as quoted",
         {"f(\"a\") { g(\"b\");"},
         "Code «f(\"a\") { g(\"b\");»\n"},
        {"quoted first line comment hides the block comment",
         {"s = \"a//b\"; /* c */"},
         "Code «s = \"a//b\"; /* c */»\n"},
        {"quoted first line comment hides the real one",
         {"f(\"a//b\"); // c"},
         "Code «f(\"a//b\"); // c»\n"},
        {"quoted first block opener hides a later one",
         {"s = \"/*\"; /* c */"},
         "Code «s = \"/*\"; /* c */»\n"},
        {"unterminated string does not quote the brace",
         {"s = \"abc {"},
         "Code «s = \"abc»\nOBrace «{»\n"},
        {"a cut comment takes its quotes with it",
         {"{ x /*'*/ } y '"},
         "CComment attrib «/*'*/»\nOBrace «{»\nCode «x»\nCBrace «}»\nCode «y '»\n"},
        {"a cut comment's quote no longer stands between like quotes",
         {"'a' { /* \" */ '"},
         "CComment attrib «/* \" */»\nCode «'a' {  '»\n"},
        {"like quotes around both braces",
         {"'a' { b } 'c' {"},
         "Code «'a' { b } 'c'»\nOBrace «{»\n"},
    });
}

// A mark inside a literal is quoted even where the nearest quotes on its two
// sides differ.
TEST(LineDecoder, KeepsMarksInsideLiteralsInTheCode) {
    // Here the line is read as literals, and a mark inside one stays even where the nearest quotes
    // differ, as in s = "it's {"; with ' on the left and " on the right. The reading must get
    // digit separators right: if the apostrophe of 1'000 opened a literal, it would run to the
    // quote before d and hide the brace. The nearest-quote test still counts beside this one, as
    // the last row shows: either of them is enough to keep a mark.
    ExpectRows({
        {"apostrophe in a string", {"s = \"it's {\";"}, "Code «s = \"it's {\";»\n"},
        {"line comment mark in a string with an apostrophe",
         {"p(\"don't // stop\");"},
         "Code «p(\"don't // stop\");»\n"},
        {"block comment mark in a string with an apostrophe",
         {"p(\"don't /* stop\"); x;"},
         "Code «p(\"don't /* stop\"); x;»\n"},
        {"double quote in a character literal",
         {"if (c == '\"') { // quote"},
         "CppComment attrib «// quote»\nCode «if (c == '\"')»\nOBrace «{»\n"},
        {"escaped quote inside a string", {"s = \"a\\\"' {\";"}, "Code «s = \"a\\\"' {\";»\n"},
        {"escaped backslash ends before the quote",
         {"s = \"\\\\\"; { f('x'); // y"},
         "CppComment attrib «// y»\nCode «s = \"\\\\\";»\nOBrace «{»\nCode «f('x');»\n"},
        {"raw string with an apostrophe",
         {"s = R\"(don't // stop {)\"; f();"},
         "Code «s = R\"(don't // stop {)\"; f();»\n"},
        {"raw string with a delimiter holds quotes",
         {"s = R\"d(a\" ' {)d\";"},
         "Code «s = R\"d(a\" ' {)d\";»\n"},
        {"raw string closes only at its own delimiter",
         {"s = R\"d(x)\" ' {)d\";"},
         "Code «s = R\"d(x)\" ' {)d\";»\n"},
        {"raw string prefixes",
         {"a = u8R\"(' {)\"; b = LR\"(' {)\"; c = uR\"(' {)\"; d = UR\"(' {)\";"},
         "Code «a = u8R\"(' {)\"; b = LR\"(' {)\"; c = uR\"(' {)\"; d = UR\"(' {)\";»\n"},
        {"R ending a longer name is no prefix",
         {"s = xR\"d(a\" ' {)d\";"},
         "Code «s = xR\"d(a\" '»\nOBrace «{»\nCode «)d\";»\n"},
        {"sixteen-byte delimiter",
         {"s = R\"0123456789abcdef(a\" ' {)0123456789abcdef\";"},
         "Code «s = R\"0123456789abcdef(a\" ' {)0123456789abcdef\";»\n"},
        {"seventeen bytes are too many for a delimiter",
         {"s = R\"0123456789abcdefg(a\" ' {)0123456789abcdefg\";"},
         "Code «s = R\"0123456789abcdefg(a\" '»\nOBrace «{»\nCode «)0123456789abcdefg\";»\n"},
        {"digit separator opens no literal",
         {"if (n > 1'000 && s == \"a\") { c = 'd'; // e"},
         "CppComment attrib «// e»\nCode «if (n > 1'000 && s == \"a\")»\nOBrace «{»\n"
         "Code «c = 'd';»\n"},
        {"digit separators in hexadecimal, binary and floating numbers",
         {"m = 0x1'F + 0b1'0 + 1'0.5e+1'0 + .5'0; \"s\" { t = 'u'; // v"},
         "CppComment attrib «// v»\nCode «m = 0x1'F + 0b1'0 + 1'0.5e+1'0 + .5'0; \"s\"»\n"
         "OBrace «{»\nCode «t = 'u';»\n"},
        {"character literal after a name", {"x = L'{' + u8'}';"}, "Code «x = L'{' + u8'}';»\n"},
        {"apostrophe in a block comment opens nothing",
         {"/* it's */ if (a) { b = 'c'; // d"},
         "CComment attrib «/* it's */»\nCppComment attrib «// d»\nCode «if (a)»\nOBrace «{»\n"
         "Code «b = 'c';»\n"},
        {"apostrophe in a comment continued from the line before",
         {"/* a", "it's */ if (b) { c = 'd'; // e"},
         "CComment «/* a»\n= in comment\n--\nCComment «it's */»\nCppComment attrib «// e»\n"
         "Code «if (b)»\nOBrace «{»\nCode «c = 'd';»\n"},
        {"unclosed character literal quotes nothing after it",
         {"c = 'x; s = \"{\"; {"},
         "Code «c = 'x; s = \"{\";»\nOBrace «{»\n"},
        {"a brace in a line comment that a quoted first mark hides",
         {"f(\"a//b\"); x; // c {", "\"\" // ( \"{", "'a' // 'b { */"},
         "Code «f(\"a//b\"); x; // c {»\n--\nCode «\"\" // ( \"{»\n--\nCode «'a' // 'b { */»\n"},
        {"a name right after a literal is its suffix, no raw string prefix",
         {"s = \"\"R\"(\" {", "t = R\"(a)\"R\"(\" {", "u = \"\"1'0\"'{\" {"},
         "Code «s = \"\"R\"(\"»\nOBrace «{»\n--\nCode «t = R\"(a)\"R\"(\"»\nOBrace «{»\n--\n"
         "Code «u = \"\"1'0\"'{\"»\nOBrace «{»\n"},
        {"every case the plain test calls quoted stays quoted",
         {"f(\"a\") { g(\"b\");"},
         "Code «f(\"a\") { g(\"b\");»\n"},
    });
}

// Lines whose line ends the compiler depends on stay whole.
TEST(LineDecoder, KeepsDirectivesWhole) {
    ExpectRows({
        {"include", {"#include <vector>"}, "Code opaque «#include <vector>»\n"},
        {"braces in a directive stay",
         {"  #  define X { 1 }  "},
         "Code opaque «#  define X { 1 }»\n"},
        {"trailing line comment is cut off",
         {"#define X 1 // one"},
         "CppComment attrib «// one»\nCode opaque «#define X 1»\n"},
        {"block comment stays in",
         {"#include <a> /* why */"},
         "Code opaque «#include <a> /* why */»\n"},
        {"the line comment cut is the real one",
         {"#define URL \"http://x\" // c"},
         "CppComment attrib «// c»\nCode opaque «#define URL \"http://x\"»\n"},
        {"block opener inside the line comment opens nothing",
         {"#define X 1 // a /* b", "y {"},
         "CppComment attrib «// a /* b»\nCode opaque «#define X 1»\n--\nCode «y»\nOBrace «{»\n"},
        {"directive after a comment on its line",
         {"/* c */ #define X {"},
         "Code opaque «/* c */ #define X {»\n"},
        {"directive after the end of a comment from earlier lines",
         {"/* a", " */ #define X { // d"},
         "CComment «/* a»\n= in comment\n--\nCComment «*/»\nCppComment attrib «// d»\n"
         "Code opaque «#define X {»\n"},
        {"a directive spelt with the digraph %:",
         {"  %: define X { 1 } // c", "%:if A", "{"},
         "CppComment attrib «// c»\nCode opaque «%: define X { 1 }»\n--\nCode opaque «%:if A»\n"
         "--\nOBrace «{»\n"},
        {"comment marks in a header name are its text",
         {"#include <a//b.h> // c", "# import </*x>", "#if __has_include ( <e//f>)", "x {"},
         "CppComment attrib «// c»\nCode opaque «#include <a//b.h>»\n--\n"
         "Code opaque «# import </*x>»\n--\nCode opaque «#if __has_include ( <e//f>)»\n"
         "--\nCode «x»\nOBrace «{»\n"},
        {"a header name continued on the next lines",
         {"#include </*\\", "'//\\", "> // x", "y {"},
         "Code opaque «#include </*\\»\n= continues in header name\n= in directive\n--\n"
         "Code opaque verbatim «'//\\»\n= continues in header name\n= in directive\n--\n"
         "Code opaque verbatim «> // x»\n--\nCode «y»\nOBrace «{»\n"},
        {"angle brackets name a header only after include",
         {"#if a < b // c > d"},
         "CppComment attrib «// c > d»\nCode opaque «#if a < b»\n"},
        {"'#' after code is no directive",
         {"s = \"#\"; x # y {"},
         "Code «s = \"#\"; x # y»\nOBrace «{»\n"},
        {"'#' inside a block comment is no directive",
         {"/* a", "#define X {", "*/"},
         "CComment «/* a»\n= in comment\n--\nCComment «#define X {»\n= in comment\n--\n"
         "CComment «*/»\n"},
        {"comment opened in a directive is still open on the next line",
         {"#if A /* open", "{ still }", "*/"},
         "Code opaque «#if A /* open»\n= in comment\n= in directive\n--\n"
         "CComment «{ still }»\n= in comment\n= in directive\n--\nCComment «*/»\n"},
        {"code after the comment of a directive stays on the comment's last line",
         {"#define X /* a", " b */ 1 + { 2 }", "y;"},
         "Code opaque «#define X /* a»\n= in comment\n= in directive\n--\n"
         "Code opaque «b */ 1 + { 2 }»\n--\nCode «y;»\n"},
        {"the comment of an ordinary line ends as usual",
         {"x; /* a", " b */ 1 + { 2 }"},
         "CComment attrib «/* a»\nCode «x;»\n= in comment\n--\nCComment «b */»\nCode «1 +»\n"
         "OBrace «{»\nCode «2»\nCBrace «}»\n"},
    });
}

// A line that ends in a splice is kept whole and marked opaque. The line after it is marked
// verbatim as well and keeps its leading and trailing blanks, since it may begin in the middle of
// a literal. Blanks between the backslash and the line end do not stop the splice, and a CR at the
// end is dropped. Inside a block comment a backslash at the end changes nothing, unless a star
// stands right before it.
TEST(LineDecoder, KeepsContinuedLinesWhole) {
    ExpectRows({
        {"macro over three lines",
         {"#define MAX(a, b) \\", "    ((a) > (b) ? \\", "     (a) : (b))  ", "int x;"},
         "Code opaque «#define MAX(a, b) \\»\n= continues\n= in directive\n--\n"
         "Code opaque verbatim «    ((a) > (b) ? \\»\n= continues\n= in directive\n--\n"
         "Code opaque verbatim «     (a) : (b))  »\n--\nCode «int x;»\n"},
        {"a line with no name before its splice",
         {"1 + \\", "  2; {"},
         "Code opaque «1 + \\»\n= continues\n--\nCode opaque verbatim «  2; {»\n"},
        {"blanks after the backslash are kept, a CR goes",
         {"x = a + { \\  \r", "  b; }\r"},
         "Code opaque «x = a + { \\  »\n= continues\n--\nCode opaque verbatim «  b; }»\n"},
        {"a line comment whose backslash has blanks after it",
         {"x; // c \\ \t", "y {"},
         "Code opaque «x; // c \\ \t»\n= continues in line comment\n--\n"
         "Code opaque verbatim «y {»\n"},
        {"directive with its line comment continued",
         {"#define X 1 // c \\", "   d { ", "e"},
         "Code opaque «#define X 1 // c \\»\n= continues in line comment\n= in directive\n--\n"
         "Code opaque verbatim «   d { »\n--\nCode «e»\n"},
        {"line comment continued",
         {"x; // note \\", "  still comment { }", "y;"},
         "Code opaque «x; // note \\»\n= continues in line comment\n--\n"
         "Code opaque verbatim «  still comment { }»\n--\nCode «y;»\n"},
        {"string continued",
         {"s = \"abc\\", "def {\"; t = '{';", "z {"},
         "Code opaque «s = \"abc\\»\n= continues in literal \"\n--\n"
         "Code opaque verbatim «def {\"; t = '{';»\n--\nCode «z»\nOBrace «{»\n"},
        {"escaped backslash before the splicing one",
         {"s = \"a\\\\\\", "b\"; {"},
         "Code opaque «s = \"a\\\\\\»\n= continues in literal \"\n--\n"
         "Code opaque verbatim «b\"; {»\n"},
        {"an escape whose second byte is the first of the next line",
         {"s = \"\\\\", "\"/* x \"; {", "y {"},
         "Code opaque «s = \"\\\\»\n= continues in literal \" after an escape\n--\n"
         "Code opaque verbatim «\"/* x \"; {»\n--\nCode «y»\nOBrace «{»\n"},
        {"an escape whose second byte is a lone splicing backslash",
         {"c = '\\\\", "\\", "'/*'; {", "y {"},
         "Code opaque «c = '\\\\»\n= continues in literal ' after an escape\n--\n"
         "Code opaque verbatim «\\»\n= continues in literal ' after an escape\n--\n"
         "Code opaque verbatim «'/*'; {»\n--\nCode «y»\nOBrace «{»\n"},
        {"character literal continued",
         {"c = '\\", "'; {"},
         "Code opaque «c = '\\»\n= continues in literal '\n--\nCode opaque verbatim «'; {»\n"},
        {"continued line that opens a block comment",
         {"#define X \\", "  1 /* a", "b */", "c {"},
         "Code opaque «#define X \\»\n= continues\n= in directive\n--\n"
         "Code opaque verbatim «  1 /* a»\n= in comment\n= in directive\n--\nCComment «b */»\n"
         "--\nCode «c»\nOBrace «{»\n"},
        {"continued line ending in a string closed on it",
         {"s = \"a\\", "b\"; /* c", "d */"},
         "Code opaque «s = \"a\\»\n= continues in literal \"\n--\nCode opaque verbatim «b\"; /* "
         "c»\n"
         "= in comment\n--\nCComment «d */»\n"},
        {"empty continued line",
         {"#define A \\", ""},
         "Code opaque «#define A \\»\n= continues\n= in directive\n--\nCode opaque verbatim «»\n"},
        {"a lone backslash",
         {"\\", "x { y;"},
         "Code opaque «\\»\n= continues\n--\nCode opaque verbatim «x { y;»\n"},
        {"backslash inside a block comment opened on the line",
         {"x; /* a \\", "b */ y;"},
         "CComment attrib «/* a \\»\nCode «x;»\n= in comment\n--\nCComment «b */»\nCode «y;»\n"},
        {"backslash on a line inside a block comment",
         {"/* a", "b \\", "c */"},
         "CComment «/* a»\n= in comment\n--\nCComment «b \\»\n= in comment\n--\nCComment «c */»\n"},
        {"backslash after the end of a comment from earlier lines",
         {"/* a", "*/ x = 1 + \\", "  2;"},
         "CComment «/* a»\n= in comment\n--\nCComment «*/»\nCode opaque «x = 1 + \\»\n"
         "= continues\n--\nCode opaque verbatim «  2;»\n"},
        {"a comment opener made by a splice after a slash",
         {"x = a /\\", "* b", "c */ d {"},
         "Code opaque «x = a /\\»\n= continues after a slash\n--\nCode opaque verbatim «* b»\n"
         "= in comment\n--\nCComment «c */»\nCode «d»\nOBrace «{»\n"},
        {"a line comment made by a splice after a slash",
         {"x = a /\\", "\\", "/ b {", "c {"},
         "Code opaque «x = a /\\»\n= continues after a slash\n--\nCode opaque verbatim «\\»\n"
         "= continues after a slash\n--\nCode opaque verbatim «/ b {»\n--\nCode «c»\n"
         "OBrace «{»\n"},
        {"a division before a splice opens nothing",
         {"x = a /\\", " * b {", "c {"},
         "Code opaque «x = a /\\»\n= continues after a slash\n--\n"
         "Code opaque verbatim « * b {»\n--\nCode «c»\nOBrace «{»\n"},
        {"a directive that begins on a continued line",
         {"\\", "#if A /* x", "*/ y {"},
         "Code opaque «\\»\n= continues\n--\nCode opaque verbatim «#if A /* x»\n= in comment\n"
         "= in directive\n--\nCode opaque «*/ y {»\n"},
        {"a comment closed over a splice",
         {"/* a *\\", "/ x {", "y {"},
         "Code opaque «/* a *\\»\n= continues in block comment after a star\n--\n"
         "Code opaque verbatim «/ x {»\n--\nCode «y»\nOBrace «{»\n"},
        {"a comment line closed over splices",
         {"/* a", " b *\\ ", "\\", "/ x {"},
         "CComment «/* a»\n= in comment\n--\nCComment «b *\\ »\n= in comment\n"
         "= continues in block comment after a star\n--\nCode opaque verbatim «\\»\n"
         "= continues in block comment after a star\n--\nCode opaque verbatim «/ x {»\n"},
        {"the star of the opener closes nothing",
         {"x; /*\\", "/ y {", "*/ z {"},
         "CComment attrib «/*\\»\nCode «x;»\n= in comment\n--\nCComment «/ y {»\n= in comment\n"
         "--\nCComment «*/»\nCode «z»\nOBrace «{»\n"},
        {"backslash inside a literal is no splice",
         {"x = '\\\\'; {"},
         "Code «x = '\\\\';»\nOBrace «{»\n"},
        {"backslash in a one-line block comment before the end",
         {"x { /* \\ */ \\"},
         "Code opaque «x { /* \\ */ \\»\n= continues\n"},
    });
}

// Lines inside a raw string pass through unchanged, and only ")", the same delimiter and a quote
// end it: after R"end(a the line )" still inside { is text. The rest of the closing line is not
// cut into pieces either, but it is read, so a comment, a splice or another raw string begun there
// is carried on to the next line.
TEST(LineDecoder, KeepsRawStringsOverLinesVerbatim) {
    ExpectRows({
        {"raw string over three lines",
         {"s = R\"(first {  ", "  second // x", ")\"; t = 1; }"},
         "Code opaque «s = R\"(first {  »\n= in raw string «»\n--\n"
         "Code opaque verbatim «  second // x»\n= in raw string «»\n--\n"
         "Code opaque verbatim «)\"; t = 1; }»\n"},
        {"only its own delimiter closes it",
         {"s = R\"end(a", ")\" still inside {", ")end\" { x; /* c", "d */"},
         "Code opaque «s = R\"end(a»\n= in raw string «end»\n--\n"
         "Code opaque verbatim «)\" still inside {»\n= in raw string «end»\n--\n"
         "Code opaque verbatim «)end\" { x; /* c»\n= in comment\n--\nCComment «d */»\n"},
        {"closing line opens the next raw string",
         {"a = R\"(x", ")\"; b = R\"y(z", ")y\";"},
         "Code opaque «a = R\"(x»\n= in raw string «»\n--\n"
         "Code opaque verbatim «)\"; b = R\"y(z»\n= in raw string «y»\n--\n"
         "Code opaque verbatim «)y\";»\n"},
        {"closing line ends with a backslash",
         {"a = R\"(x", ")\" \\", "  ;"},
         "Code opaque «a = R\"(x»\n= in raw string «»\n--\nCode opaque verbatim «)\" \\»\n"
         "= continues\n--\nCode opaque verbatim «  ;»\n"},
        {"backslash at the end inside the literal is text",
         {"s = R\"(a\\", "b)\";"},
         "Code opaque «s = R\"(a\\»\n= in raw string «»\n--\nCode opaque verbatim «b)\";»\n"},
        {"a CR before the one of the line end is text, and keeps that one",
         {"s = R\"(a\r\r", "b\r\r", ")\";"},
         "Code opaque «s = R\"(a\r\r»\n= in raw string «»\n--\nCode opaque verbatim «b\r\r»\n"
         "= in raw string «»\n--\nCode opaque verbatim «)\";»\n"},
        {"a raw string whose prefix a splice cuts off",
         {"s = R\\", "\"-(a", "\t)-\";"},
         "Code opaque «s = R\\»\n= continues after a raw string prefix\n--\n"
         "Code opaque verbatim «\"-(a»\n= in raw string «-»\n--\nCode opaque verbatim «\t)-\";»\n"},
        {"a line of nothing but the splice hands the prefix on",
         {"s = R\\", "\\", "\"-(a", ")-\";"},
         "Code opaque «s = R\\»\n= continues after a raw string prefix\n--\n"
         "Code opaque verbatim «\\»\n= continues after a raw string prefix\n--\n"
         "Code opaque verbatim «\"-(a»\n= in raw string «-»\n--\nCode opaque verbatim «)-\";»\n"},
        {"a prefix that a splice cuts in two",
         {"s = u\\", "8\\", "R\"(/* a", ")\";"},
         "Code opaque «s = u\\»\n= continues after «u», a raw string prefix begun\n--\n"
         "Code opaque verbatim «8\\»\n= continues after «u8», a raw string prefix begun\n--\n"
         "Code opaque verbatim «R\"(/* a»\n= in raw string «»\n--\nCode opaque verbatim «)\";»\n"},
        {"a name that only begins like a prefix makes no raw string",
         {"s = xu\\", "8R\"(a\";", "/* b */"},
         "Code opaque «s = xu\\»\n= continues\n--\nCode opaque verbatim «8R\"(a\";»\n--\n"
         "CComment «/* b */»\n"},
        {"nor does one completed into something else",
         {"s = u8\\", "uR\"(a\";", "/* b */"},
         "Code opaque «s = u8\\»\n= continues after «u8», a raw string prefix begun\n--\n"
         "Code opaque verbatim «uR\"(a\";»\n--\nCComment «/* b */»\n"},
        {"line end bytes go, blanks stay",
         {"s = R\"(a  \r", "  \r"},
         "Code opaque «s = R\"(a  »\n= in raw string «»\n--\nCode opaque verbatim «  »\n"
         "= in raw string «»\n"},
        {"raw string opened after the end of a comment from earlier lines",
         {"/* a", "*/ s = R\"(b { ", ")\";"},
         "CComment «/* a»\n= in comment\n--\nCComment «*/»\nCode opaque «s = R\"(b { »\n"
         "= in raw string «»\n--\nCode opaque verbatim «)\";»\n"},
        {"raw string in a directive",
         {"#define S R\"(a", "b)\" /* c", "*/ x"},
         "Code opaque «#define S R\"(a»\n= in raw string «»\n= in directive\n--\n"
         "Code opaque verbatim «b)\" /* c»\n= in comment\n= in directive\n--\nCode opaque «*/ "
         "x»\n"},
        {"raw string closed on its line is cut as usual",
         {"s = R\"(a)\"; {"},
         "Code «s = R\"(a)\";»\nOBrace «{»\n"},
    });
}

// Without a carry a line is decoded as if nothing were open before it, but
// what it knows of itself still counts.
TEST(LineDecoder, CallWithoutCarryForgetsWhatALineLeavesOpen) {
    // The second and fourth lines show the difference. Without a carry "  x { y; }" is trimmed and
    // cut as code; with it the line belongs to the directive and keeps its blanks. The fourth line
    // has its brace cut out without a carry, and is raw string text with one. The opening lines
    // are opaque on both routes, because the splice and the unclosed raw string can be seen on the
    // line itself.
    const std::vector<std::string> lines = {"#define A \\", "  x { y; }", "s = R\"(a {", "b { c"};
    EXPECT_EQ(DecodeLines(lines, Route::Fresh),
              "Code opaque «#define A \\»\n--\nCode «x { y; }»\n--\nCode opaque «s = R\"(a {»\n"
              "--\nCode «b»\nOBrace «{»\nCode «c»\n");
    EXPECT_EQ(DecodeLines(lines),
              "Code opaque «#define A \\»\n= continues\n= in directive\n--\n"
              "Code opaque verbatim «  x { y; }»\n--\nCode opaque «s = R\"(a {»\n"
              "= in raw string «»\n--\nCode opaque verbatim «b { c»\n= in raw string «»\n");
}

// State that cannot arise from decoding, read in a fixed order.
TEST(LineDecoder, ReadsContradictingStateInAFixedOrder) {
    // The flags of a row are set by hand, in combinations that the decoder would not leave behind,
    // to pin down which one it asks first.
    struct StateRow {
        const char* name;
        Boolean inBlockComment;
        bool continues;
        bool inRawString;
        const char* expected;
    };
    // All rows decode the same line, which can end both a raw string with the delimiter d and a
    // block comment. Which reading won shows in the pieces: one verbatim piece if the raw string
    // or the continuation was asked first, a comment followed by code if the comment was.
    const StateRow rows[] = {
        {"raw string before continuation and comment", True, true, true,
         "Code opaque verbatim «)d\" */ x {»\n"},
        {"continuation before comment", True, true, false, "Code opaque verbatim «)d\" */ x {»\n"},
        {"comment alone", True, false, false, "CComment «)d\" */»\nCode «x»\nOBrace «{»\n"},
    };
    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy is needed because the decoder changes the flag by reference, and the rows are
        // constant.
        Boolean inBlockComment = row.inBlockComment;
        LineCarry carry;
        carry.continuesLine = row.continues;
        carry.state = row.inRawString ? LexState::RawString : LexState::Code;
        // Set in every row, though it matters just for the one that starts in a raw string. The
        // array must be large enough for the text and its final zero byte.
        std::strcpy(carry.rawDelimiter, "d");
        PieceQueue pieces;
        ASSERT_EQ(DecodeLine(HeapText(")d\" */ x {"), inBlockComment, &pieces.queue, carry), 0);
        EXPECT_EQ(TakePieces(pieces.queue), row.expected);
        // Whichever state was read first, the others must be gone after the line too. A comment
        // flag left at True would turn the next line into a comment.
        EXPECT_EQ(DescribeOpen(inBlockComment, carry), "");
    }
}

// Blank means the space and the control bytes below it; 0x7F is code although it is a control
// character. Bytes from 0x80 up are negative where plain char is signed, so a comparison with ' '
// has to be made on unsigned values, or those bytes would be trimmed away as blanks.
TEST(LineDecoder, TreatsBytesAboveTheSpaceAsCode) {
    ExpectRows({
        {"byte 0x7F is not blank", {"\x7f"}, "Code «\x7f»\n"},
        {"bytes from 0x80 up are code",
         {"\xe9 // \xff"},
         "CppComment attrib «// \xff»\nCode «\xe9»\n"},
        {"control bytes are blanks", {"\x01\x1f{\x02"}, "OBrace «{»\n"},
    });
}

TEST(LineDecoder, HelpersFollowTheirContracts) {
    // Made before anything is allocated, so that whatever the helpers fail to free is still
    // counted when it is asked at the end of the test.
    const alloc_control::LeakCheck leaks;
    // The two lowest bits of sides choose the ends to strip: 1 the leading one, 2 the trailing
    // one, 3 both and 0 neither.
    struct StripRow {
        const char* name;
        const char* text;
        std::int16_t sides;
        const char* expected;
    };
    const StripRow strips[] = {
        {"both sides", " \t a b \r\n", 3, "a b"}, {"leading only", "  a  ", 1, "a  "},
        {"trailing only", "  a  ", 2, "  a"},     {"neither", "  a  ", 0, "  a  "},
        {"only blanks", " \x01\x20 ", 3, ""},     {"0x7F is kept", "\x7f ", 3, "\x7f"},
    };
    for (const StripRow& row : strips) {
        SCOPED_TRACE(row.name);
        char* pText = HeapText(row.text);
        // The pointers are compared here, not the texts: the helper works in place and returns the
        // start of the buffer. Were it to return a pointer past the leading blanks, a caller could
        // not pass the result to delete[].
        EXPECT_EQ(StripSpacingLeftRight(pText, row.sides), pText);
        EXPECT_STREQ(pText, row.expected);
        delete[] pText;
    }

    EXPECT_EQ(TestLineHasCode(""), False);
    EXPECT_EQ(TestLineHasCode(" \t\x01\x20"), False);
    // These two rows mark the edges: 0x80 is the first byte that is negative as a signed char, and
    // '!' is the first one above the space.
    EXPECT_EQ(TestLineHasCode("  \x80"), True);
    EXPECT_EQ(TestLineHasCode(" !"), True);

    struct QuoteRow {
        const char* name;
        const char* line;
        std::size_t left;
        std::size_t right;
        Boolean expected;
    };
    const QuoteRow quoteRows[] = {
        {"between double quotes", "x\"{\"", 2, 2, True},
        {"between single quotes", "'{'", 1, 1, True},
        {"different quotes", "'{\"", 1, 1, False},
        {"no quote to the right", "\"{", 1, 1, False},
        {"no quote to the left", "{\"", 0, 0, False},
        {"quote at the line start counts", "\"/*\"", 1, 2, True},
        {"between two strings", "\"a\"{\"b\"", 3, 3, True},
        {"both walks meet a quote at the mark itself", "\"", 0, 0, True},
    };
    for (const QuoteRow& row : quoteRows) {
        SCOPED_TRACE(row.name);
        // The third argument is the line start, beyond which the walk to the left must not go. The
        // walk to the right needs no such limit, since it ends at the final zero byte.
        EXPECT_EQ(CheckCharsWithinQuotes(row.line + row.left, row.line + row.right, row.line),
                  row.expected);
    }
    // The walk to the left stops at the line start given.
    const char* pLine = "\"a{\"";
    EXPECT_EQ(CheckCharsWithinQuotes(pLine + 2, pLine + 2, pLine + 1), False);

    // The two marks stand at offsets 2 to 3 and 7 to 8. The result is True when a whole "//" lies
    // between the start given second and the byte given first, that byte included. Offset 2 is
    // therefore False and 3 True; from a start at 4, past the first mark, offset 7 is False and 8
    // True.
    const char* pComment = "a // b // c";
    EXPECT_EQ(CheckCharsNotCppComments(pComment + 2, pComment), False);
    EXPECT_EQ(CheckCharsNotCppComments(pComment + 3, pComment), True);
    EXPECT_EQ(CheckCharsNotCppComments(pComment + 7, pComment + 4), False);
    EXPECT_EQ(CheckCharsNotCppComments(pComment + 8, pComment + 4), True);
    // With both pointers on the second slash the range holds one byte, and the slash before the
    // start must not be used to make a pair.
    EXPECT_EQ(CheckCharsNotCppComments(pComment + 3, pComment + 3), False);
    EXPECT_EQ(CheckCharsNotCppComments("x", "x"), False);

    // ExtractCode must leave its source as it is and trim a copy of its own. The flags start out
    // False, so a caller that wants an attrib, opaque or verbatim piece has to set them itself.
    const char* pSource = "  int x;  ";
    InputStruct* pItem = ExtractCode(pSource, Code);
    ASSERT_NE(pItem, nullptr);
    EXPECT_STREQ(pSource, "  int x;  ");
    EXPECT_STREQ(pItem->pData, "int x;");
    EXPECT_EQ(pItem->dataType, Code);
    EXPECT_EQ(pItem->attrib, False);
    EXPECT_EQ(pItem->opaque, False);
    EXPECT_EQ(pItem->verbatim, False);
    CleanInputStruct(pItem);

    {
        // A plain QueueList, not a PieceQueue, whose destructor would free pieces that
        // DecodeLineCleanUp had missed and so hide them from the leak check. The inner block ends
        // the life of the queue before the check, so its own storage is not counted either.
        QueueList queue;
        ASSERT_EQ(queue.putLast(ExtractCode("a", Code)), 0);
        ASSERT_EQ(queue.putLast(ExtractCode("b", OBrace)), 0);
        DecodeLineCleanUp(&queue, HeapText("line"));
        EXPECT_EQ(queue.status(), 0);
        // Both parts may be missing: the queue is already empty here and there is no line to free.
        DecodeLineCleanUp(&queue, nullptr);
    }
    EXPECT_TRUE(leaks.nothingLeaked()) << leaks.extraBlocks() << " blocks held";
}

// A repeatable stream of random lines over the bytes of alphabet, each
// shorter than longest.
class RandomLines {
  public:
    // longest is used as a divisor and must not be 0. A byte that stood twice in the alphabet
    // would come up twice as often.
    RandomLines(const char* pAlphabet, std::uint32_t seed, std::size_t longest)
        : alphabet(pAlphabet), state(seed), longest(longest) {}
    // The generator runs on from call to call, so successive calls give different lines, while the
    // same seed gives the same sequence in every run and a reported failure can be repeated.
    std::vector<std::string> take(std::size_t count) {
        std::vector<std::string> lines(count);
        for (std::string& line : lines) {
            // The length is from 0 to longest - 1, so empty lines come up too: with 24 the longest
            // line has 23 bytes.
            const std::size_t size = next() % longest;
            for (std::size_t index = 0; index < size; ++index) {
                line.push_back(alphabet[next() % alphabet.size()]);
            }
        }
        return lines;
    }

  private:
    std::uint32_t next() {
        // The product overflows 32 bits on purpose; for an unsigned type that simply wraps around.
        // Generators of this form have low bits that repeat after a short cycle, so the next line
        // drops the lower sixteen and returns fifteen higher ones, a value from 0 to 32767.
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    }
    std::string alphabet;
    std::uint32_t state;
    std::size_t longest;
};

// Short random lines over the bytes the rules look at, three at a time so
// that block comments run from line to line. A backslash never ends a line.
TEST(LineDecoder, AgreesWithAPlainReadingOfTheRulesOnRandomLines) {
    // The alphabet has no '#', 'R' or parenthesis, so no directive and no raw string can come up
    // here. What is tested is the play of comments, quotes, escapes, braces and blanks.
    RandomLines random("{}/*\"';a \t\\", 2024, 24);
    int differences = 0;
    // The loop gives up after five mismatches, since a broken rule could otherwise print thousands
    // of them.
    for (int round = 0; round < 60000 && differences < 5; ++round) {
        std::vector<std::string> lines = random.take(3);
        for (std::string& line : lines) {
            std::string trimmed = ReferenceTrimmed(line);
            if (!trimmed.empty() && trimmed.back() == '\\') {
                line += ';';
            }
        }
        std::string expected = ReferenceDecode(lines);
        std::string actual = DecodeLines(lines);
        std::string full = DecodeLines(lines, Route::Full);
        if (full != actual) {
            // With this text added, actual can no longer equal expected, so a difference between
            // the two routes is reported even when the shortcuts agree with the reference.
            actual += "by the general route:\n" + full;
        }
        if (actual != expected) {
            ++differences;
            ADD_FAILURE() << "lines «" << lines[0] << "» «" << lines[1] << "» «" << lines[2]
                          << "»\nexpected:\n"
                          << expected << "actual:\n"
                          << actual;
        }
    }
}

// Random lines over every byte the decoder looks at, lines that end with a
// backslash and raw strings included, five at a time so that what a line
// leaves open reaches the next: the shortcuts and the general route must
// give the same pieces and the same state after every line.
TEST(LineDecoder, ShortcutsAgreeWithTheGeneralRouteOnRandomLines) {
    // Besides the bytes of the test above this alphabet has '#', 'R', both parentheses and a
    // letter that can stand in names and delimiters. Nothing stops a line from ending in a
    // backslash. With these, directives, raw strings and splices come up, none of which the
    // comparison with the reference covers.
    RandomLines random("{}/*\"';a #\\R()x\t", 77, 20);
    int differences = 0;
    for (int round = 0; round < 40000 && differences < 5; ++round) {
        const std::vector<std::string> lines = random.take(5);
        // The two texts hold the state after each line as well as the pieces, so a shortcut that
        // cuts a line properly but hands on a wrong carry is found even on the last of the five
        // lines.
        const std::string shortcuts = DecodeLines(lines);
        const std::string full = DecodeLines(lines, Route::Full);
        if (shortcuts != full) {
            ++differences;
            ADD_FAILURE() << "lines «" << lines[0] << "» «" << lines[1] << "» «" << lines[2]
                          << "» «" << lines[3] << "» «" << lines[4] << "»\nwith shortcuts:\n"
                          << shortcuts << "by the general route:\n"
                          << full;
        }
    }
}

// A watch that notes each line it is shown, and answers false for those
// while stop is set.
class NotingWatch final : public LineWatch {
  public:
    // The line is noted before the answer is given, so a refused line is on the list too. The
    // pointer and length are copied into a string because the decoder frees the line.
    bool see(const char* pLine, std::size_t length, Boolean, const LineCarry&) override {
        shown.emplace_back(pLine, length);
        return !stop;
    }
    std::vector<std::string> shown;
    bool stop = false;
};

// Lines that are one comment alone or nearly (markers among them), after a
// line that leaves the next one in code, a comment, a literal or a raw string.
// The decoder's look at a line may pass over a line the watch is not to be
// shown only if the line is no comment alone: the watch is shown every line
// that begins in code and is a format marker (FormatMarkerOf, the rule that
// trims every blank), and the pieces and state come out as without a watch.
TEST(LineDecoder, ShowsTheWatchEveryLineThatIsOneCommentAlone) {
    // These lists are combined at random: lead, opener, body and closer make 6 * 8 * 10 * 7 = 3360
    // lines, and with the six lines before them 20160 cases. The 20000 rounds draw from these with
    // repeats, so they sample the cases and do not go through them all.
    const std::vector<std::string> leads = {"", " ", "\t", "    ", "\v", " \f"};
    const std::vector<std::string> openers = {"//", "/*", "///", "/", "x //", "{ /*", "#", "\""};
    const std::vector<std::string> bodies = {"kemptcpp off",
                                             " clang-format on",
                                             "*INDENT-OFF*",
                                             "  *INDENT-ON* : why",
                                             "clang-format off \\",
                                             "x",
                                             "{",
                                             "\"",
                                             "*/ /* kemptcpp off",
                                             ""};
    const std::vector<std::string> closers = {"", "*/", " */ ", "*/ x", "*/ /* */", " \\", "\r"};
    // What the six leave open is, in order: nothing, a block comment, a string literal, a raw
    // string, a spliced directive and spliced code. The same second line must be a marker after
    // the first of them and mere text inside the others.
    const std::vector<std::string> before = {"int x;", "/* open",      "s = \"a\\",
                                             "R\"(",   "#define A \\", "x = 1; \\"};
    random_texts::Random random(4242);
    int failures = 0;
    for (int round = 0; round < 20000 && failures < 5; ++round) {
        const std::string first = random.pick(before);
        const std::string line =
            random.pick(leads) + random.pick(openers) + random.pick(bodies) + random.pick(closers);
        std::string withWatch;
        std::string without;
        bool startsInCode = false;
        NotingWatch watch;
        // Pass 0 decodes both lines with the watch and pass 1 without, each from fresh state, so
        // that the two texts differ only if the watch changes the decoding.
        for (int pass = 0; pass < 2; ++pass) {
            Boolean inBlockComment = False;
            LineCarry carry;
            PieceQueue pieces;
            std::string out;
            for (const std::string* pText : {&first, &line}) {
                const std::string& text = *pText;
                // The addresses are compared, as it is the position that matters and not the text.
                // The state is read just before the second line is decoded, since the decoding
                // changes it.
                if (pText == &line) {
                    startsInCode = inBlockComment != True && carry.state == LexState::Code &&
                                   !carry.continuesLine;
                }
                const std::int16_t result =
                    DecodeLine(HeapText(text), text.size(), inBlockComment, &pieces.queue, carry,
                               InlineComments::FirstOfPass, nullptr, pass == 0 ? &watch : nullptr);
                out += "result " + std::to_string(result) + "\n" + TakePieces(pieces.queue) +
                       DescribeOpen(inBlockComment, carry);
            }
            (pass == 0 ? withWatch : without) = out;
        }
        const bool marker = FormatMarkerOf(line.data(), line.size()) != FormatMarker::None;
        // The watch may have noted the first line as well, so what counts is the last line it was
        // shown. Its text must be the whole line, blanks included.
        const bool shown = !watch.shown.empty() && watch.shown.back() == line;
        // Missing a marker is a failure, but showing a line that is none is not: the decoder may
        // show more lines than needed. A marker inside a comment, a literal or a raw string, or
        // after a splice, need not be shown.
        if (withWatch != without || (startsInCode && marker && !shown)) {
            ++failures;
            ADD_FAILURE() << "lines «" << first << "» «" << line << "»"
                          << (shown ? " shown" : " not shown") << "\nwith the watch:\n"
                          << withWatch << "without:\n"
                          << without;
        }
    }
}

// A watch that answers false (it found no memory) fails the decoding as an
// allocation failure does: -1, the queue emptied, the line freed; a piece
// queued before the line goes too.
TEST(LineDecoder, WatchThatFailsFailsTheDecoding) {
    // Two of the lines are a marker alone and two hold code beside a comment, with different
    // leading blanks, so the failure is met on lines of different shapes.
    const std::vector<std::string> lines = {"// kemptcpp off", "  /* *INDENT-OFF* */",
                                            "\tx = 1; // c", "/* a */ int y; \"s\""};
    const alloc_control::LeakCheck leaks;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        NotingWatch watch;
        watch.stop = true;
        Boolean inBlockComment = False;
        LineCarry carry;
        PieceQueue pieces;
        // This piece stands for what an earlier line left on the queue. It shows that a failure
        // empties the whole queue and does not just take back what the failing line added.
        ASSERT_EQ(pieces.queue.putLast(ExtractCode("before", Code)), 0);
        EXPECT_EQ(DecodeLine(HeapText(line), line.size(), inBlockComment, &pieces.queue, carry,
                             InlineComments::FirstOfPass, nullptr, &watch),
                  -1);
        EXPECT_EQ(pieces.queue.status(), 0);
        // Exactly one entry means that the line was shown once, whole, and that the decoder did
        // not ask again after the answer false.
        EXPECT_EQ(watch.shown, std::vector<std::string>{line});
    }
    EXPECT_TRUE(leaks.nothingLeaked()) << leaks.extraBlocks() << " blocks held";
}

// Every allocation a line's decoding makes fails once, in turn, on every way
// through the decoder.
TEST(LineDecoder, AllocationFailureEmptiesTheQueueAndFreesTheLine) {
    // What the line begins inside of. Comment and DirectiveComment both set the comment flag; the
    // second also sets inDirective, which changes how code behind the end of the comment is kept.
    enum class Before { Nothing, Comment, DirectiveComment, Continuation, RawString };
    struct AllocRow {
        const char* line;
        Before before;
    };
    // Longer than the marks and the quote positions of a line kept on the
    // stack: both then come from the heap as well.
    static const std::string kLongLine = "a = \"" + std::string(600, 'q') + "\"; /* c */ { b(); }";
    // Twenty character literals make forty quotes on one line. Both long strings are static and
    // constant, so the pointers that the rows take from c_str() stay valid while the table is
    // used.
    static const std::string kManyQuotes = [] {
        std::string line = "f(";
        for (int i = 0; i < 20; ++i) {
            line += "'x', ";
        }
        return line + "0); // d";
    }();
    const AllocRow rows[] = {
        {"", Before::Nothing},
        {"", Before::Comment},
        {"    return value + 1;", Before::Nothing},
        {"  }", Before::Nothing},
        {"namespace n {", Before::Nothing},
        {kLongLine.c_str(), Before::Nothing},
        {kManyQuotes.c_str(), Before::Nothing},
        {"x = 1; // note", Before::Nothing},
        {"a = b; /* c */ d = e; /* open", Before::Nothing},
        {"a = b; /* c */ d = e; /* open", Before::Comment},
        {"if (a) { b(); } else { c(); } // d", Before::Nothing},
        {"int m[2][2] = { {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12} };", Before::Nothing},
        {"s = \"{\"; { t = '}'; }", Before::Nothing},
        {"#define X 1 // c", Before::Nothing},
        {"/* a */ s = R\"(b", Before::Nothing},
        {"*/ x = 1 + \\", Before::Comment},
        {" b */ 1", Before::DirectiveComment},
        {"  more { text", Before::Continuation},
        {")d\" { x", Before::RawString},
    };
    for (const AllocRow& row : rows) {
        for (const bool full : {false, true}) {
            SCOPED_TRACE("«" + std::string(row.line) + "» after " +
                         std::to_string(static_cast<int>(row.before)) +
                         (full ? " by the general route" : ""));
            // This wraps the two entry points in one signature, so that the sweep below is written
            // once. full is captured by value, as it differs from one turn of the loop to the
            // next.
            auto decode = [full](char* pLine, Boolean& inBlockComment, QueueList* pQueue,
                                 LineCarry& carry) {
                return full ? DecodeLineFully(pLine, inBlockComment, pQueue, carry)
                            : DecodeLine(pLine, inBlockComment, pQueue, carry);
            };
            const Boolean startInComment =
                row.before == Before::Comment || row.before == Before::DirectiveComment ? True
                                                                                        : False;
            LineCarry startCarry;
            // The starting state is put together by hand instead of decoding an earlier line, so
            // the sweep counts the allocations of the line under test alone.
            startCarry.inDirective = row.before == Before::DirectiveComment;
            startCarry.continuesLine = row.before == Before::Continuation;
            startCarry.state =
                row.before == Before::RawString ? LexState::RawString : LexState::Code;
            std::strcpy(startCarry.rawDelimiter, "d");
            // Taken down before the sweep, to be compared with the carry after a failed run.
            const std::string startState = DescribeOpen(startInComment, startCarry);

            alloc_control::Sweep([&](alloc_control::SweepRun& run) {
                // A fresh queue each time, so that its own storage is made during
                // the decoding, as on the first line of a file.
                PieceQueue pieces;
                // Fresh copies for each run: a run that succeeds changes both, and the next one
                // has to begin from the same state.
                Boolean inBlockComment = startInComment;
                LineCarry carry = startCarry;
                char* pLine = HeapText(row.line);
                // begin and end enclose the decoding alone. The copy of the line is made before
                // and the checks come after, so neither can be the allocation that fails.
                run.begin();
                const std::int16_t result = decode(pLine, inBlockComment, &pieces.queue, carry);
                run.end();
                // A clean run is one in which no allocation failed. It has to succeed and queue at
                // least one piece, even for an empty line, which gives a BlankLine.
                if (run.clean()) {
                    EXPECT_EQ(result, 0);
                    EXPECT_GT(pieces.queue.status(), 0);
                    return;
                }
                EXPECT_EQ(result, -1);
                // A caller that sees -1 can rely on an empty queue and on the decoder having freed
                // the line. Pieces of half a line left here would be mistaken for whole ones.
                EXPECT_EQ(pieces.queue.status(), 0);
                EXPECT_EQ(DescribeOpen(startInComment, carry), startState);
            });
        }
    }
}

// A piece in the form DescribePieces gives, its text shortened to its first
// six bytes and its length when it is longer than 24 bytes.
std::string DescribeHugePiece(const InputStruct& piece) {
    // A text of 24 bytes is shown in full; one of 25 becomes its first six bytes and "(25 bytes)".
    // This keeps the failure messages readable when one piece holds millions of bytes, while the
    // length still shows a lost or added byte.
    const std::string text = piece.pData;
    return DescribePiece(piece, text.size() <= 24 ? text
                                                  : text.substr(0, 6) + "… (" +
                                                        std::to_string(text.size()) + " bytes)");
}

// The pieces of a huge line in brief: the first four in order, how many of
// each kind and text there are, and the last one.
std::string SummarisePieces(const QueueList& queue) {
    std::string first;
    // A map sorts by the text of the piece, and the expected summaries must list the kinds in that
    // byte order, not in the order of the line. CBrace therefore comes before Code, and Code «"{"»
    // before Code «'{'», since the double quote has the lower byte value.
    std::map<std::string, long> counts;
    std::string last;
    // Positions on the queue begin at 1. peek leaves the piece where it is, so the queue still
    // owns all of them afterwards and the caller frees them.
    for (std::int32_t position = 1; position <= queue.status(); ++position) {
        last = DescribeHugePiece(*static_cast<const InputStruct*>(queue.peek(position)));
        if (position <= 4) {
            first += (position > 1 ? " | " : "") + last;
        }
        ++counts[last];
    }
    std::string out = "first: " + first + "\n";
    for (const auto& [piece, count] : counts) {
        out += std::to_string(count) + " × " + piece + "\n";
    }
    return out + "last: " + last + "\n";
}

// line is the text to decode and expected the summary that SummarisePieces must give for it, not
// the full list of pieces.
struct HugeRow {
    const char* name;
    std::string line;
    std::string expected;
    bool inRawString = false;  // the line begins inside a raw string literal
};

// Lines of about `size` bytes that take every way through the decoder, with
// the pieces each gives.
std::vector<HugeRow> HugeRows(long size) {
    // The expected counts are worked out from size with whole number division, so size should be a
    // multiple of 8. Otherwise the repeated patterns come out shorter than size, and rows that
    // count on a fixed share of it no longer add up.
    const auto count = [](long value) { return std::to_string(value); };
    const std::string bytes = " bytes)";
    // With a size of 80 this is 40 braces and then 10 comments. Each of the first ten passes cuts
    // one comment from the far end of the line and one brace from the front, so the two kinds
    // alternate until the comments run out and 30 braces remain.
    const std::string commentsBehindBraces = std::string(size / 2, '{') + Repeat(" /**/", size / 8);
    // Braces between like quotes count as quoted, between unlike ones not.
    const std::string quotedBraces = Repeat("'{'{\"{\"{", size / 8);
    // This line has size + 1 bytes: the quote in front and size / 2 pairs. Every brace but the
    // last has a single quote on both sides and stays in the code. The last has none to its right
    // and is cut, which leaves a Code piece of exactly size bytes.
    const std::string unclosedThenQuoted = "\"" + Repeat("'{", size / 2);
    // In "closing braces after one opening brace" the block "{}" uses up two of the size bytes, so
    // size - 2 closing braces follow. In "quotes that never close" the first quote opens a string
    // and every later one is escaped; the x at the end keeps the last backslash from being a
    // splice and makes the length size + 1.
    return {
        {"opening braces", std::string(size, '{'),
         "first: OBrace «{» | OBrace «{» | OBrace «{» | OBrace «{»\n" + count(size) +
             " × OBrace «{»\nlast: OBrace «{»\n"},
        {"x then opening braces", "x" + std::string(size - 1, '{'),
         "first: Code «x» | OBrace «{» | OBrace «{» | OBrace «{»\n1 × Code «x»\n" +
             count(size - 1) + " × OBrace «{»\nlast: OBrace «{»\n"},
        // The first brace group is a one-line block.
        {"closing braces after one opening brace", "{" + std::string(size - 1, '}'),
         "first: Code «{}» | CBrace «}» | CBrace «}» | CBrace «}»\n" + count(size - 2) +
             " × CBrace «}»\n1 × Code «{}»\nlast: CBrace «}»\n"},
        // Every pass cuts one comment that lies behind all the braces left.
        {"comments behind the braces", commentsBehindBraces,
         "first: CComment attrib «/**/» | OBrace «{» | CComment attrib «/**/» | OBrace «{»\n" +
             count(size / 8) + " × CComment attrib «/**/»\n" + count(size / 2) +
             " × OBrace «{»\nlast: OBrace «{»\n"},
        {"quoted and unquoted braces", quotedBraces,
         "first: Code «'{'» | OBrace «{» | Code «\"{\"» | OBrace «{»\n" + count(size / 8) +
             " × Code «\"{\"»\n" + count(size / 8) + " × Code «'{'»\n" + count(size / 4) +
             " × OBrace «{»\nlast: OBrace «{»\n"},
        {"code without marks", std::string(size, 'x'),
         "first: Code «xxxxxx… (" + count(size) + bytes + "»\n1 × Code «xxxxxx… (" + count(size) +
             bytes + "»\nlast: Code «xxxxxx… (" + count(size) + bytes + "»\n"},
        // The unclosed quote is read to the end once; the braces between
        // character literals count as quoted, all but the last.
        {"an unclosed quote, then braces between literals", unclosedThenQuoted,
         "first: Code «\"'{'{'… (" + count(size) + bytes + "» | OBrace «{»\n1 × Code «\"'{'{'… (" +
             count(size) + bytes + "»\n1 × OBrace «{»\nlast: OBrace «{»\n"},
        // Each quote would otherwise be read on to the end of the line.
        {"quotes that never close", Repeat("\"\\", size / 2) + "x",
         "first: Code «\"\\\"\\\"\\… (" + count(size + 1) + bytes + "»\n1 × Code «\"\\\"\\\"\\… (" +
             count(size + 1) + bytes + "»\nlast: Code «\"\\\"\\\"\\… (" + count(size + 1) + bytes +
             "»\n"},
        {"directive of braces", "#" + std::string(size - 1, '{'),
         "first: Code opaque «#{{{{{… (" + count(size) + bytes + "»\n1 × Code opaque «#{{{{{… (" +
             count(size) + bytes + "»\nlast: Code opaque «#{{{{{… (" + count(size) + bytes + "»\n"},
        {"braces ending with a backslash", std::string(size - 1, '{') + "\\",
         "first: Code opaque «{{{{{{… (" + count(size) + bytes + "»\n1 × Code opaque «{{{{{{… (" +
             count(size) + bytes + "»\nlast: Code opaque «{{{{{{… (" + count(size) + bytes + "»\n"},
        {"raw string opened ahead of braces", "R\"(" + std::string(size - 3, '{'),
         "first: Code opaque «R\"({{{… (" + count(size) + bytes + "»\n1 × Code opaque «R\"({{{… (" +
             count(size) + bytes + "»\nlast: Code opaque «R\"({{{… (" + count(size) + bytes +
             "»\n"},
        {"braces inside a raw string", std::string(size, '{'),
         "first: Code opaque verbatim «{{{{{{… (" + count(size) + bytes +
             "»\n1 × Code opaque verbatim «{{{{{{… (" + count(size) + bytes +
             "»\nlast: Code opaque verbatim «{{{{{{… (" + count(size) + bytes + "»\n",
         true},
        {"a literal as long as the line", "\"" + std::string(size - 2, '{') + "\"",
         "first: Code «\"{{{{{… (" + count(size) + bytes + "»\n1 × Code «\"{{{{{… (" + count(size) +
             bytes + "»\nlast: Code «\"{{{{{… (" + count(size) + bytes + "»\n"},
    };
}

// allocations and bytes cover the decoding alone, without the copy of the line or the making of
// the summary.
struct HugeRun {
    std::string summary;
    long allocations = 0;
    long bytes = 0;
};

HugeRun DecodeHuge(const HugeRow& row) {
    HugeRun run;
    PieceQueue pieces;
    Boolean inBlockComment = False;
    LineCarry carry;
    carry.state = row.inRawString ? LexState::RawString : LexState::Code;
    char* pLine = HeapText(row.line);
    // The counters are reset after HeapText, whose copy of the line would otherwise add the size
    // of the line to the bytes.
    alloc_control::resetCount();
    const std::int16_t result = DecodeLine(pLine, inBlockComment, &pieces.queue, carry);
    // Both counters must be read before SummarisePieces, which allocates strings and map entries
    // of its own.
    run.allocations = alloc_control::count();
    run.bytes = alloc_control::bytesCount();
    EXPECT_EQ(result, 0);
    // No row leaves a comment open, so a flag set here means that a mark inside a literal or a raw
    // string was taken for an opener.
    EXPECT_EQ(inBlockComment, False);
    run.summary = SummarisePieces(pieces.queue);
    return run;
}

// Lines far longer than any source holds decode in one go to the pieces the
// rules give, and the work grows with the line, not faster: a line twice as
// long makes at most about twice the allocations and asks for at most about
// twice the bytes (a decoder that copied what is left of the line for every
// piece it cuts would ask for four times the bytes).
TEST(LineDecoder, DecodesHugeLinesWithAllocationsInProportionToTheLine) {
#if defined(KEMPT_LEAK_CHECK)
    // Both this size and the one below are multiples of 16, so that the half size is still a
    // multiple of 8, as the patterns in HugeRows need.
    const long size = 1000 * 1000;  // the sanitizer's bookkeeping is slow and large
#else
    const long size = 10 * 1000 * 1000;
#endif
    const std::vector<HugeRow> halves = HugeRows(size / 2);
    const std::vector<HugeRow> wholes = HugeRows(size);
    // The loop pairs the rows of the two tables by index, so they must have the same number of
    // rows in the same order. HugeRows gives this, as size changes the texts and not the list.
    ASSERT_EQ(halves.size(), wholes.size());
    for (std::size_t index = 0; index < wholes.size(); ++index) {
        SCOPED_TRACE(wholes[index].name);
        const HugeRun half = DecodeHuge(halves[index]);
        const HugeRun whole = DecodeHuge(wholes[index]);
        EXPECT_EQ(half.summary, halves[index].expected);
        EXPECT_EQ(whole.summary, wholes[index].expected);
        // The queue's storage grows by doubling, so either size may have just
        // grown it: a quarter more, and a few blocks, are allowed for that.
        EXPECT_LE(whole.allocations, 2 * half.allocations + half.allocations / 4 + 8)
            << half.allocations << " allocations, then " << whole.allocations;
        // If the half line asks for 5000000 bytes, the limit is 10000000 + 1250000 + 4096 =
        // 11254096. Work that grows with the square of the length would ask for about 20000000 and
        // fail clearly.
        EXPECT_LE(whole.bytes, 2 * half.bytes + half.bytes / 4 + 4096)
            << half.bytes << " bytes, then " << whole.bytes;
    }
}

}  // namespace
