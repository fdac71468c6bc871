/*
 * Checks how ConstructLine turns a queue of decoded pieces into output lines, each with an
 * indentation, a code or brace text, a filler and a comment. Most tests are tables: a row's pieces
 * are queued, the call runs, and the lines made, the indentation left behind and the unread pieces
 * are turned into text and compared. Other tests send whole texts through formatText and also
 * check that the output still means the same as the input. One test drives two Front objects in
 * step, one by the shortcuts and one by the general routes, and compares their full state after
 * each line. The rest fail allocations in turn or count the bytes a long line asks for.
 */
#include "formatter/construct/line_construction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formatter/construct/conditional_depths.h"
#include "formatter/decode/comment_places.h"
#include "formatter/decode/line_as_read.h"
#include "formatter/decode/line_decoder.h"
#include "formatter/model/line_items.h"
#include "formatter/model/pass_list.h"
#include "settings/styles.h"
#include "tests/alloc_control.h"
#include "tests/random_texts.h"
#include "tests/reference_meaning.h"
#include "tests/test_support.h"

namespace {

// One decoded piece of a source line, written compactly for the tables. Pieces stand in queue
// order, which is not reading order: a comment that follows code in the source comes ahead of that
// code, so "x; // c" is the comment piece and then the code piece.
struct Piece {
    DataTypes dataType;
    // On a comment, True says that more of the same source line follows on the queue, either code
    // or another comment; False marks a comment with nothing after it to stand beside. The code,
    // brace and blank line pieces in the tables carry False.
    Boolean attrib;
    // Points at a string literal in the tables, so it is not freed; QueuePieces makes a heap copy
    // of it for the queued item.
    const char* text;
};

// The return type has to stay void, because ASSERT_EQ leaves the function with a plain return. A
// failed assertion ends only this helper, and the calling test goes on with the pieces queued so
// far.
void QueuePieces(QueueList& queue, const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
        auto* pItem = new InputStruct;
        pItem->dataType = piece.dataType;
        pItem->attrib = piece.attrib;
        // The text must come from the heap because CleanInputStruct later discards it together
        // with the item; a pointer to the literal itself could not be released.
        pItem->pData = HeapText(piece.text);
        ASSERT_EQ(queue.putLast(pItem), 0);
    }
}

// An input queue that, like the processing loop, discards the pieces still on
// it together with their texts.
struct PieceQueue {
    PieceQueue() = default;
    // The destructor discards the queued items, so a copy holding the same pointers would discard
    // them a second time.
    PieceQueue(const PieceQueue&) = delete;
    PieceQueue& operator=(const PieceQueue&) = delete;
    ~PieceQueue() {
        // What is left varies by test: nothing after a successful call, the refused piece after an
        // error, or the untaken tail after a failed allocation. The loop copes with each,
        // including an empty queue.
        while (queue.status() > 0) {
            CleanInputStruct(static_cast<InputStruct*>(queue.takeNext()));
        }
    }
    QueueList queue;
};

// Starts from the defaults the command line starts from, so a test has to set only the fields it
// is about.
Config DefaultConfig() {
    Config config;
    SetCommandLineDefaults(config);
    return config;
}

// Everything one call of ConstructLine changes or reports, with both queues already turned into
// text. The comparisons can therefore be made after the queues themselves are gone.
struct Outcome {
    std::int16_t result;
    std::int32_t currentIndent;
    std::string lines;
    std::string leftOnInput;
    std::string printed;
};

// Runs one call on fresh queues and gathers its effects. The indentation comes in by value and
// this local copy is what ConstructLine updates, so the caller's number stays as it was and the
// new one is read back into the outcome.
Outcome Construct(const Config& config, std::int32_t currentIndent,
                  const std::vector<Piece>& pieces) {
    PieceQueue input;
    QueueList output;
    QueuePieces(input.queue, pieces);
    // Capturing starts after the pieces are queued and ends right after the call, so the text
    // caught is what ConstructLine itself printed. Each CaptureStdout needs its GetCapturedStdout
    // before the next capture can begin.
    testing::internal::CaptureStdout();
    Outcome run;
    run.result = ConstructLine(currentIndent, &input.queue, &output, config);
    run.printed = testing::internal::GetCapturedStdout();
    run.currentIndent = currentIndent;
    run.lines = DescribeLines(output);
    run.leftOnInput = DescribePieces(input.queue);
    return run;
}

// One case of the layout table: three settings and the running indentation before the call, then
// the pieces, then the lines and the indentation expected after it.
struct Row {
    const char* name;
    std::int16_t indentSpacing;
    // The column at which a comment beside code should start. It may be 0 or negative, in which
    // case no code ends before it and a closed comment goes on a line ahead.
    std::int16_t commentsWithCode;
    // The column for a comment that has no code beside it; the running indentation plays no part
    // in it.
    std::int16_t commentsWithNoCode;
    std::int16_t indentBefore;
    std::vector<Piece> pieces;
    std::string lines;
    std::int16_t indentAfter;
};

// The filler is the comment column less the column where the code ends. With the column at 50, 13
// characters at indentation 4 end at 17 and leave a filler of 33. The comment stays beside the
// code while that filler is at least 1: 40 characters at indentation 9 end at 49 and fit, while at
// 10 they end at 50 and the comment gets its own line ahead, with the whole column as its filler.
TEST(LineConstruction, LaysOutPiecesOfOneLine) {
    // Braces change the running indentation around their own line: an opening brace is placed
    // first and raises it afterwards, a closing brace lowers it first, and it stops at 0. The fit
    // of a comment beside a closing brace is judged before the lowering: at 49 the brace would end
    // at 50, so the comment moves ahead although the brace then stands at 45. A comment that does
    // fit gets its filler from the lowered position, as with 50 - 4 - 1 = 45.
    const Row rows[] = {
        {"empty input queue changes nothing", 4, 50, 0, 8, {}, "", 8},
        {"code at the running indentation",
         4,
         50,
         0,
         8,
         {{Code, False, "x = 1;"}},
         "indent 8 code «x = 1;» filler 0\n",
         8},
        {"comment beside code starts at the comment column",
         4,
         50,
         0,
         4,
         {{CppComment, True, "// set"}, {Code, False, "if (a) x = 1;"}},
         "indent 4 code «if (a) x = 1;» filler 33 comment «// set»\n",
         4},
        {"six characters at indentation 8 leave filler 36",
         4,
         50,
         0,
         8,
         {{CComment, True, "/* c */"}, {Code, False, "abcdef"}},
         "indent 8 code «abcdef» filler 36 comment «/* c */»\n",
         8},
        {"code reaching column 49 keeps its comment beside it",
         4,
         50,
         0,
         9,
         {{CppComment, True, "// c"}, {Code, False, "0123456789012345678901234567890123456789"}},
         "indent 9 code «0123456789012345678901234567890123456789» filler 1 comment «// c»\n",
         9},
        {"code reaching column 50 puts its comment on a line ahead",
         4,
         50,
         0,
         10,
         {{CppComment, True, "// c"}, {Code, False, "0123456789012345678901234567890123456789"}},
         "indent 0 filler 50 comment «// c»\n"
         "indent 10 code «0123456789012345678901234567890123456789» filler 0\n",
         10},
        {"comment column 0 always moves the comment ahead",
         4,
         0,
         0,
         4,
         {{CppComment, True, "// c"}, {Code, False, "x;"}},
         "indent 0 filler 0 comment «// c»\nindent 4 code «x;» filler 0\n",
         4},
        {"negative comment column: the comment would touch the code, so it goes ahead",
         4,
         -1,
         0,
         4,
         {{CppComment, True, "// c"}, {Code, False, "x;"}},
         "indent 0 filler -1 comment «// c»\nindent 4 code «x;» filler 0\n",
         4},
        {"negative comment column beside an opening brace",
         4,
         -3,
         0,
         4,
         {{CppComment, True, "// open"}, {OBrace, False, "{"}},
         "indent 0 filler -3 comment «// open»\nindent 4 brace «{» filler 0\n",
         8},
        {"negative comment column beside a closing brace at the outer level",
         4,
         -3,
         0,
         4,
         {{CppComment, True, "// shut"}, {CBrace, False, "}"}},
         "indent 0 filler -3 comment «// shut»\nindent 0 brace «}» filler 0\n",
         0},
        {"a block comment left open goes beside the last piece of its line",
         4,
         50,
         0,
         4,
         {{CComment, True, "/* note"}, {OBrace, False, "{"}, {Code, False, "x = 1;"}},
         "indent 4 brace «{» filler 0\nindent 8 code «x = 1;» filler 36 comment «/* note»\n",
         8},
        {"a block comment left open that does not fit stays one space after its code",
         4,
         50,
         0,
         13,
         {{CComment, True, "/* open"}, {Code, False, "0123456789012345678901234567890123456"}},
         "indent 13 code «0123456789012345678901234567890123456» filler 1 comment «/* open»\n",
         13},
        {"a negative comment column leaves a block comment left open one space after its code",
         4,
         -1,
         0,
         4,
         {{CComment, True, "/* open"}, {CBrace, False, "}"}},
         "indent 0 brace «}» filler 1 comment «/* open»\n",
         0},
        {"/*/ opens a comment, so it stays behind its code",
         4,
         0,
         0,
         0,
         {{CComment, True, "/*/"}, {Code, False, "x;"}},
         "indent 0 code «x;» filler 1 comment «/*/»\n",
         0},
        {"of joined comments the last one left open keeps them behind the code",
         4,
         0,
         0,
         0,
         {{CComment, True, "/* a */"}, {CComment, True, "/* b"}, {Code, False, "x;"}},
         "indent 0 code «x;» filler 1 comment «/* a */ /* b»\n",
         0},
        {"opening brace stands at the outer indentation and raises it",
         4,
         50,
         0,
         0,
         {{OBrace, False, "{"}},
         "indent 0 brace «{» filler 0\n",
         4},
        {"closing brace lowers the indentation first",
         4,
         50,
         0,
         4,
         {{CBrace, False, "}"}},
         "indent 0 brace «}» filler 0\n",
         0},
        {"closing brace at 0 stays at 0, the next opening brace raises",
         4,
         50,
         0,
         0,
         {{CBrace, False, "}"}, {OBrace, False, "{"}},
         "indent 0 brace «}» filler 0\nindent 0 brace «{» filler 0\n",
         4},
        {"}; is placed like }",
         4,
         50,
         0,
         8,
         {{CBrace, False, "};"}},
         "indent 4 brace «};» filler 0\n",
         4},
        {"comment beside opening brace uses the indentation before raising",
         4,
         50,
         0,
         4,
         {{CppComment, True, "// open"}, {OBrace, False, "{"}},
         "indent 4 brace «{» filler 45 comment «// open»\n",
         8},
        {"comment beside closing brace uses the indentation after lowering",
         4,
         50,
         0,
         8,
         {{CppComment, True, "// shut"}, {CBrace, False, "}"}},
         "indent 4 brace «}» filler 45 comment «// shut»\n",
         4},
        {"closing brace is checked against the column before lowering",
         4,
         50,
         0,
         49,
         {{CppComment, True, "// shut"}, {CBrace, False, "}"}},
         "indent 0 filler 50 comment «// shut»\nindent 45 brace «}» filler 0\n",
         45},
        {"comment-only line goes at commentsWithNoCode whatever the depth",
         4,
         50,
         6,
         40,
         {{CComment, False, "/* alone */"}},
         "indent 6 filler 0 comment «/* alone */»\n",
         40},
        {"continued block comment, then code with its own comment",
         4,
         50,
         0,
         4,
         {{CComment, False, "end */"}, {CppComment, True, "// c"}, {Code, False, "x;"}},
         "indent 0 filler 0 comment «end */»\nindent 4 code «x;» filler 44 comment «// c»\n",
         4},
        {"blank line gives a line with no texts",
         4,
         50,
         0,
         8,
         {{BlankLine, False, ""}},
         "indent 0 filler 0\n",
         8},
        {"code, block comment and line comment: one comment beside the code",
         4,
         50,
         0,
         4,
         {{CComment, True, "/* a */"}, {CppComment, True, "// b"}, {Code, False, "int x;"}},
         "indent 4 code «int x;» filler 40 comment «/* a */ // b»\n",
         4},
        {"joined comments that do not fit go on a line ahead",
         4,
         10,
         0,
         4,
         {{CComment, True, "/* a */"}, {CppComment, True, "// b"}, {Code, False, "int x;"}},
         "indent 0 filler 10 comment «/* a */ // b»\nindent 4 code «int x;» filler 0\n",
         4},
        {"block and line comment alone: one comment on a line of its own",
         4,
         50,
         2,
         12,
         {{CComment, True, "/* a */"}, {CppComment, False, "// b"}},
         "indent 2 filler 0 comment «/* a */ // b»\n",
         12},
        {"code and a brace group behind a comment",
         4,
         50,
         0,
         0,
         {{CppComment, True, "// c"},
          {Code, False, "if (a)"},
          {OBrace, False, "{"},
          {Code, False, "b();"},
          {CBrace, False, "}"}},
         "indent 0 code «if (a)» filler 44 comment «// c»\n"
         "indent 0 brace «{» filler 0\n"
         "indent 4 code «b();» filler 0\n"
         "indent 0 brace «}» filler 0\n",
         0},
        {"indentation step 3",
         3,
         50,
         0,
         0,
         {{OBrace, False, "{"}, {Code, False, "a;"}, {OBrace, False, "{"}, {Code, False, "b;"}},
         "indent 0 brace «{» filler 0\nindent 3 code «a;» filler 0\n"
         "indent 3 brace «{» filler 0\nindent 6 code «b;» filler 0\n",
         6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = DefaultConfig();
        // The three layout settings come from the row, so the expected columns do not depend on
        // what the defaults happen to be.
        config.indentSpacing = row.indentSpacing;
        config.commentsWithCode = row.commentsWithCode;
        config.commentsWithNoCode = row.commentsWithNoCode;
        Outcome run = Construct(config, row.indentBefore, row.pieces);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.lines, row.lines);
        EXPECT_EQ(run.currentIndent, row.indentAfter);
        // One call works through the whole queue, however many lines that makes; the row with a
        // brace group behind a comment gives four lines from five pieces.
        EXPECT_EQ(run.leftOnInput, "");
        // A successful call prints nothing, not even for a closing brace that finds the
        // indentation already at 0.
        EXPECT_EQ(run.printed, "");
    }
}

// Lays out the same two pieces under two columns. With the column at 20, "x;" ends at column 2 and
// the filler is 20 - 2 = 18.
TEST(LineConstruction, CommentColumnSettingMovesTheComment) {
    const std::vector<Piece> pieces = {{CppComment, True, "// c"}, {Code, False, "x;"}};
    Config config = DefaultConfig();
    // If the default were 20 as well, both layouts would be equal and the last comparison could
    // not show that the setting has an effect, so the test stops here in that case.
    ASSERT_NE(config.commentsWithCode, 20);
    std::string atDefault = Construct(config, 0, pieces).lines;
    config.commentsWithCode = 20;
    std::string atTwenty = Construct(config, 0, pieces).lines;
    EXPECT_EQ(atTwenty, "indent 0 code «x;» filler 18 comment «// c»\n");
    EXPECT_NE(atDefault, atTwenty);
}

// Whole runs: whatever the comment column, a comment beside code keeps at
// least one space before it, so that «x = a /» followed by «// c» never
// becomes «x = a /// c», which would turn the division into a comment.
TEST(LineConstruction, ACommentNeverTouchesTheCodeBeforeIt) {
    // One whole formatting run: the comment column, the source text and the exact text expected
    // from it.
    struct RunRow {
        const char* name;
        std::int16_t commentsWithCode;
        const char* input;
        const char* expected;
    };
    // In each row the code ends at or beyond the comment column, so the comment goes ahead. A
    // negative column puts it at the start of its line, even inside a block whose code is at 4.
    // With column 1 the comment gets one blank before it, and "x = a /", which ends at 7, follows
    // on the next line.
    const RunRow rows[] = {
        {"column -1: the comment goes on a line of its own ahead", -1, "x = a / // c\nb;",
         "// c\nx = a /\nb;\n"},
        {"column -100, in a block", -100, "{\nx = a / /* c */\n}", "{\n/* c */\n    x = a /\n}\n"},
        {"column 1 with code at column 0", 1, "x = a / // c\nb;", " // c\nx = a /\nb;\n"},
    };
    for (const RunRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = quietConfig();
        // No blank lines are wanted between functions here, so the expected texts hold only what
        // the comment rule produces.
        config.functionSpacing = 0;
        config.commentsWithCode = row.commentsWithCode;
        const std::string output = formatText(config, row.input);
        EXPECT_EQ(output, row.expected);
        // The expected texts already differ from the inputs in line breaks and order, so an empty
        // difference means that the code and comments still read the same, not that the layout is
        // equal.
        EXPECT_EQ(describeDifference(row.input, output), "");
    }
}

// Whole runs: the code after the "/*" of a block comment that goes on past its
// line is inside that comment, so the comment is never laid out ahead of any
// code of its line, by construction, by the raise of a governed statement or
// by a brace joined to its code line.
TEST(LineConstruction, ABlockCommentLeftOpenStaysBehindTheCodeOfItsLine) {
    // The variant that keeps an opening brace on the line of the code before it. Joining the brace
    // lengthens that line after it was constructed, so the room for a comment has to be judged
    // again.
    Config braces = quietConfig();
    braces.braceOnNewLine = False;
    // Each row carries a whole Config, because the cases differ in brace placement and not just in
    // one number.
    struct RunRow {
        const char* name;
        Config config;
        const char* input;
        const char* expected;
    };
    // The open comment starts at column 50 if the code leaves room and one space after the code if
    // it does not. The governed statement is 47 characters long and would fit at indentation 0,
    // but raised by 4 it ends at 51 and the filler becomes 1. The function head of 48 characters
    // also fits alone; with " {" joined it ends at 50, and the comment again follows after one
    // space.
    const RunRow rows[] = {
        {"after a closing brace, else and an opening brace", quietConfig(),
         "if (a) {\nx;\n} else { /* a long note\n   that wraps */\ny;\n}",
         "if (a)\n{\n    x;\n}\nelse\n{                                                 /* a long "
         "note\nthat wraps */\n    y;\n}\n"},
        {"the same with braces on the code line", braces,
         "if (a) {\nx;\n} else { /* a long note\n   that wraps */\ny;\n}",
         "if (a) {\n    x;\n}\nelse {\n                                                  /* a long "
         "note\nthat wraps */\n    y;\n}\n"},
        {"code that reaches the comment column", quietConfig(),
         "x = a_long_expression + another_long_expression_here; /* starts\n ends */\ny;",
         "x = a_long_expression + another_long_expression_here; /* starts\nends */\ny;\n"},
        {"a governed statement raised to the comment column", quietConfig(),
         "if (q)\nx = a_long_expression + another_long_expressio; /* starts\n ends */\ny;",
         "if (q)\n    x = a_long_expression + another_long_expressio; /* starts\nends */\ny;\n"},
        {"a brace with a comment joined to a code line whose comment stays open", braces,
         "f() /* a\na */\n{ /* b */\nx;\n}",
         "f() {                                             /* a\na */\n"
         "                                                  /* b */\n    x;\n}\n"},
        {"a brace joined to a code line whose comment no longer fits", braces,
         "void a_long_function_name_here(int argument_one) /* starts\n ends */\n{\nx;\n}",
         "void a_long_function_name_here(int argument_one) { /* starts\nends */\n    x;\n}\n"},
    };
    for (const RunRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A copy, since the rows are const and the function spacing still has to be set to 0.
        Config config = row.config;
        config.functionSpacing = 0;
        const std::string output = formatText(config, row.input);
        EXPECT_EQ(output, row.expected);
        // This is the check that matters most for an open comment: were it laid out ahead of its
        // code, that code would end up inside the comment and the meaning would change even where
        // the layout looks plausible.
        EXPECT_EQ(describeDifference(row.input, output), "");
    }
}

// A comment marked as standing beside code needs a code or brace piece after it. When the queue
// ends or a blank line piece comes instead, the call returns -2, prints a message and makes no
// line.
TEST(LineConstruction, CommentBesideCodeWithoutCodeIsAnError) {
    struct ErrorRow {
        const char* name;
        std::vector<Piece> pieces;
        // The message names what was found in place of code: NULL for an empty queue, otherwise
        // the number of the data type, which is 6 for a blank line.
        std::string printed;
        // The comments are already taken off the queue when the error is noticed, but the piece
        // that did not fit is only looked at and stays there.
        std::string leftOnInput;
    };
    const ErrorRow rows[] = {
        {"comment is the last piece",
         {{CppComment, True, "// c"}},
         "\n#### ERROR ! Error In Line Construction !"
         "\nExpected Some Sort Of Code ! Data Type Found = NULL",
         ""},
        {"comment followed by a blank line piece",
         {{CComment, True, "/* c */"}, {BlankLine, False, ""}},
         "\n#### ERROR ! Error In Line Construction !"
         "\nExpected Some Sort Of Code ! Data Type Found = 6",
         "BlankLine «»\n"},
        {"joined comments followed by a blank line piece",
         {{CComment, True, "/* a */"}, {CppComment, True, "// b"}, {BlankLine, False, ""}},
         "\n#### ERROR ! Error In Line Construction !"
         "\nExpected Some Sort Of Code ! Data Type Found = 6",
         "BlankLine «»\n"},
    };
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.name);
        Outcome run = Construct(DefaultConfig(), 4, row.pieces);
        EXPECT_EQ(run.result, -2);
        EXPECT_EQ(run.printed, row.printed);
        EXPECT_EQ(run.lines, "");
        EXPECT_EQ(run.leftOnInput, row.leftOnInput);
        // An error leaves the running indentation as it was passed in.
        EXPECT_EQ(run.currentIndent, 4);
    }
}

// The output queue collects lines over many calls, so ConstructLine has to append. A line queued
// by hand before the call must still come first afterwards.
TEST(LineConstruction, LinesOfEarlierInputLinesStayAhead) {
    PieceQueue input;
    QueueList output;
    auto* pEarlier = new OutputStruct;
    // The line takes a heap copy rather than the literal, in the same way as the texts of the
    // input pieces.
    pEarlier->setCode(HeapText("earlier;"));
    ASSERT_EQ(output.putLast(pEarlier), 0);
    QueuePieces(input.queue, {{Code, False, "later;"}});
    std::int32_t currentIndent = 0;
    EXPECT_EQ(ConstructLine(currentIndent, &input.queue, &output, DefaultConfig()), 0);
    EXPECT_EQ(DescribeLines(output),
              "indent 0 code «earlier;» filler 0\nindent 0 code «later;» filler 0\n");
}

// Every allocation of a run is failed in turn: the result is -1, the lines made
// before stay queued in order, and nothing leaks.
TEST(LineConstruction, AllocationFailureReturnsMinusOneAndKeepsWhatWasDone) {
    // No expected lines are stored: the run without a failure supplies them for the runs that
    // fail.
    struct FailRow {
        const char* name;
        std::vector<Piece> pieces;
    };
    // The rows cover the different ways a line is made, since each allocates at other points. The
    // last one queues 40 pieces so that the output queue has to grow during the call and that
    // allocation is failed too.
    const FailRow rows[] = {
        {"code, braces and a blank line",
         {{Code, False, "if (a)"},
          {OBrace, False, "{"},
          {BlankLine, False, ""},
          {CBrace, False, "}"}}},
        {"comment that fits beside code", {{CppComment, True, "// c"}, {Code, False, "x;"}}},
        {"comment moved ahead of its code",
         {{CppComment, True, "// c"},
          {Code, False, "0123456789012345678901234567890123456789012345678901"}}},
        {"joined comments beside code",
         {{CComment, True, "/* a */"}, {CppComment, True, "// b"}, {Code, False, "x;"}}},
        {"joined comments alone", {{CComment, True, "/* a */"}, {CppComment, False, "// b"}}},
        {"comment alone", {{CppComment, False, "// c"}}},
        {"block comment left open behind a brace and code",
         {{CComment, True, "/* n"},
          {OBrace, False, "{"},
          {Code, False, "x;"},
          {CBrace, False, "}"}}},
        {"many lines, so the output queue grows", std::vector<Piece>(40, Piece{Code, False, "x;"})},
    };
    for (const FailRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Config config = DefaultConfig();
        // A second queue with the same pieces that is never constructed. Its description is the
        // complete list against which the leftovers of each failed run are matched.
        PieceQueue all;
        QueuePieces(all.queue, row.pieces);
        const std::string allPieces = DescribePieces(all.queue);
        // Lives outside the lambda because it is filled by the run in which nothing fails and read
        // by the others. That run has to come first; with an empty text here the length check
        // below could not hold.
        std::string whole;
        alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            // Fresh queues for each run, because a failed call leaves lines on the output and
            // pieces on the input that would spoil the next one.
            PieceQueue input;
            QueueList output;
            QueuePieces(input.queue, row.pieces);
            std::int32_t currentIndent = 0;
            // Only the call under test stands between begin and end, so queueing the pieces and
            // describing the results stay outside the sweep.
            run.begin();
            const std::int16_t result = ConstructLine(currentIndent, &input.queue, &output, config);
            run.end();
            const std::string done = DescribeLines(output);
            if (run.clean()) {
                EXPECT_EQ(result, 0);
                // Compares with an ordinary call outside the sweep, which shows that the sweep
                // itself does not alter the result.
                EXPECT_EQ(done, Construct(config, 0, row.pieces).lines);
                whole = done;
                return;
            }
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(IsBeginningOf(whole, done));
            // Being a beginning of the whole text would also hold for the whole text itself. The
            // strict comparison makes sure that a call which returned -1 is really missing at
            // least one line.
            EXPECT_LT(done.size(), whole.size());
            // Pieces are taken from the front only, so what is left is the tail.
            const std::string left = DescribePieces(input.queue);
            // Has to stop the run when it fails: the start position below is an unsigned
            // subtraction, which would wrap to a huge number if the leftovers were longer than the
            // full list.
            ASSERT_LE(left.size(), allPieces.size());
            EXPECT_EQ(allPieces.compare(allPieces.size() - left.size(), left.size(), left), 0)
                << left;
        });
    }
}

}  // namespace

// The two marks are set on the input item and have to arrive on the output line. The text is
// carried over as it is in each row; the marks decide only the indentation, where verbatim gives 0
// because the text brings its own leading blanks, and opaque alone keeps the running 8.
TEST(LineConstruction, OpaqueAndVerbatimMarksMoveToTheLine) {
    struct MarkRow {
        const char* name;
        Boolean opaque;
        Boolean verbatim;
        std::int16_t indent;
    };
    const MarkRow rows[] = {
        {"ordinary code keeps the running indentation", False, False, 8},
        {"an opaque directive line is indented like code", True, False, 8},
        {"a verbatim line keeps its own leading blanks", True, True, 0},
    };
    for (const MarkRow& row : rows) {
        SCOPED_TRACE(row.name);
        PieceQueue input;
        QueueList output;
        // Built by hand because Piece has no room for these two marks. The data type stays at the
        // item's default, and the text is expected back as code.
        auto* pItem = new InputStruct;
        pItem->pData = HeapText("  x \\");
        pItem->opaque = row.opaque;
        pItem->verbatim = row.verbatim;
        ASSERT_EQ(input.queue.putLast(pItem), 0);
        std::int32_t currentIndent = 8;
        ASSERT_EQ(ConstructLine(currentIndent, &input.queue, &output, DefaultConfig()), 0);
        ASSERT_EQ(output.status(), 1);
        // Positions on the queue count from 1, and peek leaves the line on the queue.
        const auto* pLine = static_cast<const OutputStruct*>(output.peek(1));
        EXPECT_EQ(pLine->indentSpace, row.indent);
        EXPECT_EQ(pLine->opaque, row.opaque);
        EXPECT_EQ(pLine->verbatim, row.verbatim);
        EXPECT_STREQ(pLine->pCode, "  x \\");
        // A verbatim line is placed at 0 for itself only; the running indentation for the lines
        // after it does not change.
        EXPECT_EQ(currentIndent, 8);
    }
}

// Shortcuts held to the general route they stand in for.
namespace {

using random_texts::Random;

// Every field of a made line, for comparing the lines of two routes.
std::string DescribeMadeLine(const OutputStruct& line) {
    // Keeps a missing text apart from an empty one, so a route that sets an empty string where the
    // other leaves a null pointer is told apart.
    auto text = [](const char* pText) {
        return pText == nullptr ? std::string("null") : "«" + visible(pText) + "»";
    };
    // These marks do not show in the laid out text, so two lines can look equal and still be
    // treated differently by later passes. Listing them here is what lets the comparison notice
    // that.
    const ContinuationMark& mark = line.continuation;
    return "indent " + std::to_string(line.indentSpace) + " code " + text(line.pCode) + " brace " +
           text(line.pBrace) + " filler " + std::to_string(line.filler) + " comment " +
           text(line.pComment) + " opaque " + std::to_string(line.opaque) + " verbatim " +
           std::to_string(line.verbatim) + " cuddled " + std::to_string(line.cuddled) +
           " continuesComment " + std::to_string(line.continuesComment) + " commentOffset " +
           std::to_string(line.commentOffset) + " | inputColumn " +
           std::to_string(mark.inputColumn) + " firstOnLine " + std::to_string(mark.firstOnLine) +
           " statementColumn " + std::to_string(mark.statementColumn) + " statementIndent " +
           std::to_string(mark.statementIndent) + " openDepth " + std::to_string(mark.openDepth) +
           " constructionIndent " + std::to_string(mark.constructionIndent) + " continues " +
           std::to_string(mark.continues) + " keywordStatement " +
           std::to_string(mark.keywordStatement) + " listDepth " + std::to_string(mark.listDepth) +
           " listIndent " + std::to_string(mark.listIndent) + " endsInList " +
           std::to_string(mark.endsInList) + " textLength " + std::to_string(line.textLength()) +
           " lines " + std::to_string(line.summary.firstInputLine) + "-" +
           std::to_string(line.summary.lastInputLine) + "\n";
}

// The front of the run's line loop, decoding and line construction, by the
// shortcuts for lines of one piece or by the general routes alone: the
// decoder's (DecodeLine, DecodeLineFully), the places of comments as read
// (keepLead or keepLine), and construction's (ConstructLine,
// ConstructLineFully). The lines made stay on the output queue.
class Front {
  public:
    // The configuration is held by reference and must outlive the object. The pass list and the
    // comment places are worked out from it here once, so later changes to it would not reach
    // them.
    Front(const Config& config, bool general)
        : config(config), passes(ListPasses(config)), general(general), places(config) {}
    Front(const Front&) = delete;
    Front& operator=(const Front&) = delete;
    ~Front() {
        // After a failed take, pieces can still be waiting on the input queue, and they are
        // discarded with their texts as in PieceQueue.
        while (input.status() > 0) {
            CleanInputStruct(static_cast<InputStruct*>(input.takeNext()));
        }
    }

    // Feeds one source line through decoding, the marking of comment places and construction, and
    // returns the first result that is not 0. The open block comment, the decoder's carry, the
    // indentation and the conditionals live in members, so lines have to be given in file order.
    std::int16_t take(const std::string& text) {
        // The order of the tests is a priority: keeping inline comments wins over the other two
        // settings, and either of those wins over the plain case.
        const InlineComments inlineComments =
            config.keepInlineComments == True ? InlineComments::Kept
            : config.indentComments == True || config.keepCommentGap == True
                ? InlineComments::EveryOne
                : InlineComments::FirstOfPass;
        // Null when the settings do not need the comment places. The same pointer then tells the
        // decoder to record nothing and skips the marking below.
        LineAsRead* const pAsRead = places.wanted() ? places.lineAsRead() : nullptr;
        // Read before decoding, because the decoder updates the member to the state at the end of
        // the line, while the marking needs the state at both ends.
        const Boolean beganInComment = inBlockComment;
        char* pLine = HeapText(text);
        const std::int16_t decoded = general
                                         ? DecodeLineFully(pLine, text.size(), inBlockComment,
                                                           &input, carry, inlineComments, pAsRead)
                                         : DecodeLine(pLine, text.size(), inBlockComment, &input,
                                                      carry, inlineComments, pAsRead);
        if (decoded != 0) {
            return decoded;
        }
        if (pAsRead != nullptr) {
            // Has to run between the two stages: the pieces exist only once the line is decoded,
            // and construction takes them off the queue.
            places.mark(&input, beganInComment, inBlockComment);
        }
        return general
                   ? ConstructLineFully(currentIndent, &input, &output, config, passes,
                                        &conditionals)
                   : ConstructLine(currentIndent, &input, &output, config, passes, &conditionals);
    }

    // Writes out everything the two routes have to agree on: the indentation, the open
    // conditionals and each line made so far. Lines stay on the output queue, so a mark changed
    // later on an earlier line shows up as well.
    std::string state() const {
        std::string out = "currentIndent " + std::to_string(currentIndent) + " conditionals " +
                          std::to_string(conditionals.open);
        // The count of open conditionals can exceed the levels that are stored, so the loop stops
        // at whichever is smaller and does not read past the arrays.
        for (std::int16_t level = 0; level < conditionals.open && level < conditionals.kLevels;
             ++level) {
            out += " " + std::to_string(conditionals.atIf[level]) + "/" +
                   std::to_string(conditionals.firstEnd[level]) +
                   (conditionals.inFirst[level] ? "+" : "-");
        }
        out += "\n";
        for (std::int32_t position = 1; position <= output.status(); ++position) {
            out += DescribeMadeLine(*static_cast<const OutputStruct*>(output.peek(position)));
        }
        return out;
    }

  private:
    const Config& config;
    PassList passes;
    bool general;
    CommentPlaces places;
    // Carries an unclosed block comment from one line to the next; each file starts outside a
    // comment.
    Boolean inBlockComment = False;
    LineCarry carry;
    QueueList input;
    QueueList output;
    std::int32_t currentIndent = 0;
    // Construction gets a pointer to this on each call, so a conditional opened on one line is
    // still known when its else or end comes.
    ConditionalDepths conditionals;
};

// Bits of source lines: statements, conditions, brace lists and blocks on
// one line, cuddled braces, labels, directives, comments of both kinds left
// open and closed, literals with braces and digit separators.
const std::vector<std::string> kLineBits = {"{",
                                            "}",
                                            "{",
                                            "}",
                                            "};",
                                            "} else {",
                                            "if (a)",
                                            "else",
                                            "while (x)",
                                            "for (;;)",
                                            "do",
                                            "x = f(a,",
                                            "b);",
                                            "g(1'000, .5'0);",
                                            "return {",
                                            "1, 2",
                                            "= {",
                                            "{1, 2},",
                                            "int a[] = {",
                                            "[](int a) {",
                                            "}, b);",
                                            "});",
                                            "f({",
                                            "case 1:",
                                            "default:",
                                            "public:",
                                            "private slots:",
                                            "// c",
                                            "/* d",
                                            "*/",
                                            "/* e */",
                                            "#if X",
                                            "#ifdef Y",
                                            "#else",
                                            "#elif Z",
                                            "#endif",
                                            "#define M(x) \\",
                                            "\"s{\"",
                                            "'}'",
                                            "R\"(",
                                            ")\"",
                                            "(",
                                            ")",
                                            "[",
                                            "]",
                                            ";",
                                            ",",
                                            "x",
                                            "y;",
                                            "namespace n {",
                                            "class C {",
                                            "struct S{",
                                            "template <class T>",
                                            "try {",
                                            "switch (v) {"};

// Strings together one to four bits behind a random lead. Entries listed twice, such as the empty
// lead and the single blank, are simply picked more often. An empty gap glues two bits together,
// which gives tokens and comment marks that a tidy source would not have.
std::string RandomSourceLine(Random& random) {
    static const std::vector<std::string> kLeads = {"", "", "  ", "    ", "\t", "\t  ", "        "};
    static const std::vector<std::string> kGaps = {" ", " ", "", "   ", "\t"};
    std::string line = random.pick(kLeads);
    for (std::uint32_t count = 1 + random.below(4); count > 0; --count) {
        line += random.pick(kLineBits);
        // Gaps go between bits only, so no gap is added after the last one.
        if (count > 1) {
            line += random.pick(kGaps);
        }
    }
    return line;
}

// Hand-picked input lines of one piece and of several, in files that keep
// brace lists, statements and conditionals open from line to line.
const std::vector<std::vector<std::string>> kSourceFiles = {
    {"int f()", "{", "    if (a)", "        x = g(1,", "              2);", "    else {",
     "        y = {1,", "             2};", "    }", "}"},
    {"#if A", "void f() {", "#else", "void g() {", "#endif", "    x;", "}"},
    {"auto l = [](int a) {", "    return a;", "};", "f(x, [&] {", "      y();", "  });"},
    {"class C {", "  public:", "    int a; // one", "             // two", "    /* open",
     "       still */ int b;", "};"},
    {"x = f(.5'0, g('('));", "x = 1;", "y = f(0.5'0, g('('));", "y = 1;", "s = R\"(", "{ (", ")\";",
     "z = 1'000;"},
    {"\tif (a &&", "\t    b)", "\t{", "\t\tc();", "\t} else", "\t\td();"},
};

// Decoding and construction by their shortcuts for input lines of one piece
// and by the general routes alone must make the same lines, with the same
// marks for the passes after them, under the styles and the settings that
// take those shortcuts.
TEST(LineConstruction, ShortcutsForOnePieceLinesMakeTheLinesTheGeneralRoutesMake) {
    // A named change to the quiet configuration; the name appears in the trace when a comparison
    // fails. The lambdas capture nothing, which is why a plain function pointer can hold them.
    struct Setting {
        const char* name;
        void (*apply)(Config&);
    };
    const std::vector<Setting> settings = {
        {"classic", [](Config&) {}},
        {"google", [](Config& c) { ApplyStyle("google", c); }},
        {"llvm", [](Config& c) { ApplyStyle("llvm", c); }},
        {"attach", [](Config& c) { ApplyStyle("attach", c); }},
        {"-kc alone", [](Config& c) { c.keepContinuation = True; }},
        {"-kc -cp",
         [](Config& c) {
             c.keepContinuation = True;
             c.balanceConditionals = True;
         }},
        {"-kc -cb -ic, tabs",
         [](Config& c) {
             c.keepContinuation = True;
             c.cuddleBraces = True;
             c.indentComments = True;
             c.useTabs = True;
         }},
    };
    // The fixed seed gives the same random files on each run, so a failure can be repeated.
    Random random(2106);
    // Six hand-picked files and 400 random ones of 1 to 30 lines are put together once and used
    // under each of the seven settings, so a difference between settings is not due to different
    // input.
    std::vector<std::vector<std::string>> files = kSourceFiles;
    for (int file = 0; file < 400; ++file) {
        std::vector<std::string> lines;
        for (std::uint32_t count = 1 + random.below(30); count > 0; --count) {
            lines.push_back(RandomSourceLine(random));
        }
        files.push_back(lines);
    }
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        Config config = quietConfig();
        setting.apply(config);
        for (const std::vector<std::string>& lines : files) {
            // Both are new for each file, because an open comment, brace list or conditional at
            // the end of one file must not reach the next.
            Front shortcuts(config, false);
            Front general(config, true);
            // Collects the lines given so far for the failure message, since the state that led to
            // a difference may come from any earlier line of the file.
            std::string read;
            for (const std::string& line : lines) {
                read += "«" + visible(line) + "»\n";
                const std::int16_t made = shortcuts.take(line);
                ASSERT_EQ(made, general.take(line)) << "after the lines\n" << read;
                // Comparing after each line, rather than at the end of the file, stops at the
                // first line where the routes part, before later lines can hide the difference or
                // add to it.
                ASSERT_EQ(shortcuts.state(), general.state()) << "after the lines\n" << read;
                // Both routes refused the line with the same result, which counts as agreement.
                // The state after an error is not carried further, so the rest of the file is
                // skipped.
                if (made != 0) {
                    break;
                }
            }
        }
    }
}

}  // namespace

// The passes that join the pieces of a line into one (cuddled braces, brace
// lists, the comments of a line) work in proportion to the line: a line of twice the blocks asks
// for at most about twice the bytes in the whole run. A pass that copied the
// joined text for each piece joined onto it would ask for four times the
// bytes.
namespace {

// One kind of long line: the settings that switch on a joining pass, and the piece of source that
// gives this pass one more join for each repetition.
struct LongLineRow {
    const char* name;
    void (*apply)(Config&);
    std::string unit;  // repeated to make the line
};

// Formats a single line made of the given number of units and returns the bytes requested
// meanwhile. All units are on one line on purpose, as the cost in question is that of joining
// pieces within a line.
long BytesToFormat(const LongLineRow& row, std::size_t units) {
    Config config = quietConfig();
    row.apply(config);
    std::string line;
    for (std::size_t count = 0; count < units; ++count) {
        line += row.unit;
    }
    line += "\n";
    // The count starts only after the configuration and the input line are built, so their own
    // allocations stay out of the measurement.
    alloc_control::resetCount();
    // Starts at a value other than 0, so the check for success below holds only if the run really
    // stored its result.
    std::int16_t result = 1;
    const std::string out = formatText(config, line, &result);
    // Read at once, before the assertions get a chance to allocate anything themselves.
    const long bytes = alloc_control::bytesCount();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(out.empty());
    return bytes;
}

// Measures each row at 2000 and at 4000 units. Comparing two sizes of the same line makes the test
// independent of how many bytes a unit costs and looks only at how the cost grows.
TEST(LineConstruction, JoiningThePiecesOfALongLineAsksForBytesInProportionToIt) {
    const std::vector<LongLineRow> rows = {
        {"-cb, blocks one after another", [](Config& c) { c.cuddleBraces = True; }, "{ z(); } "},
        {"-cb, code after each closing brace", [](Config& c) { c.cuddleBraces = True; },
         "} else { "},
        {"-kc, brace lists", [](Config& c) { c.keepContinuation = True; }, "x = {1, 2}; "},
        {"-kc, braced initializers glued to their names",
         [](Config& c) { c.keepContinuation = True; }, "T{1}, "},
        {"google, lists, blocks and comments", [](Config& c) { ApplyStyle("google", c); },
         "f({1, 2}); if (a) { b(); } else { c(); } /* x */ "},
        {"-ki, block comments one after another", [](Config& c) { c.keepInlineComments = True; },
         "/* c */ "},
        {"-ic, block comments one after another", [](Config& c) { c.indentComments = True; },
         "/* c */ "},
    };
    for (const LongLineRow& row : rows) {
        SCOPED_TRACE(row.name);
        const long half = BytesToFormat(row, 2000);
        const long whole = BytesToFormat(row, 4000);
        // The bound is 2.25 times the smaller run plus 65536 bytes, which leaves room for buffers
        // that grow in steps and for costs that do not depend on the line. If the half takes
        // 1,000,000 bytes, the whole may take 2,315,536; growth with the square of the length
        // would need about 4,000,000 and fail.
        EXPECT_LE(whole, 2 * half + half / 4 + 65536) << half << " bytes, then " << whole;
    }
}

}  // namespace
