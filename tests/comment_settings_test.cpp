// Whole runs with the settings that keep comments where their authors put
// them: indentComments (-ic) and keepCommentGap (-kg).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// The base for every row. With functionSpacing at 0 the expected texts need no blank lines after a
// function's closing brace, so a row shows just what happens to its comments.
Config Quiet() {
    Config config = quietConfig();
    config.functionSpacing = 0;
    return config;
}

// Switches on one setting only. Comments beside code still go by the usual comment column here,
// and tests that need both settings add keepCommentGap themselves.
Config IndentComments() {
    Config config = Quiet();
    config.indentComments = True;
    return config;
}

// The counterpart with the gap kept and indentComments off, so a comment on a line of its own is
// still placed by -nc and not by the code's depth.
Config KeepGap() {
    Config config = Quiet();
    config.keepCommentGap = True;
    return config;
}

// The config is held by value, so one table can mix rows with different settings, and the name is
// what a failure message shows.
struct Row {
    const char* name;
    Config config;
    std::string input;
    std::string expected;
};

// Each row also runs with the settings off, where the output must differ,
// and once more over its own output, which must come out unchanged.
void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FORMAT(row.config, row.input, row.expected);
        // The comparison run uses plain Quiet(), so a row's further settings, such as tabs or a
        // joined brace, are off in it as well. A row whose output equals the plain layout fails
        // here, which keeps out rows that would prove nothing about their settings.
        EXPECT_NE(formatText(Quiet(), row.input), row.expected);
        EXPECT_EQ(formatText(row.config, row.expected), row.expected);
    }
}

// Both settings are opt-in: without them on the command line, comments are laid out by column.
TEST(CommentSettings, DefaultsLeaveTheSettingsOff) {
    Config config;
    SetCommandLineDefaults(config);
    EXPECT_EQ(config.indentComments, False);
    EXPECT_EQ(config.keepCommentGap, False);
}

TEST(CommentSettings, CommentLinesAreIndentedLikeTheCodeAroundThem) {
    Config tabs = IndentComments();
    tabs.useTabs = True;
    Config nc = IndentComments();
    // A column of 8 differs from the depth of 4 that the row expects, so a comment placed by -nc
    // would be noticed.
    nc.commentsWithNoCode = 8;
    RunRows({
        {"brace depth", IndentComments(),
         "// top\nvoid f()\n{\n// one\nif (a)\n{\n// two\nb();\n}\n}",
         "// top\nvoid f()\n{\n    // one\n    if (a)\n    {\n        // two\n        b();\n    "
         "}\n}\n"},
        {"between a keyword and its statement, raised like the statement", IndentComments(),
         "if (a)\n// why\nb();\nc();", "if (a)\n    // why\n    b();\nc();\n"},
        {"in a case group", IndentComments(),
         "switch (x)\n{\ncase 1:\n// one\na();\n// falls through\ncase 2:\nb();\n}",
         "switch (x)\n{\n    case 1:\n        // one\n        a();\n        // falls through\n"
         "    case 2:\n        b();\n}\n"},
        {"-nc plays no part", nc, "{\n// c\n}", "{\n    // c\n}\n"},
        {"with tabs", tabs, "{\n{\n// c\n}\n}", "{\n\t{\n\t\t// c\n\t}\n}\n"},
    });
}

// The offset is measured in the input and added to the new column of the first line. In the table
// row the comment opens at column 8 and `x` stands at 13, an offset of 5; the opening moves to 4,
// so `x` goes to 9. A negative offset is cut off at column 0: `c` at 0 is 8 left of the opening,
// and 4 - 8 becomes 0.
TEST(CommentSettings, LaterLinesOfABlockCommentKeepTheirOffsetFromTheFirst) {
    Config both = IndentComments();
    both.keepCommentGap = True;
    Config tabs = IndentComments();
    tabs.useTabs = True;
    RunRows({
        {"the star column", IndentComments(), "{\n/* a\n * b\n */\nx();\n}",
         "{\n    /* a\n     * b\n     */\n    x();\n}\n"},
        {"a table and an empty line inside", IndentComments(),
         "{\n        /* name   value\n             x      1\n\n           y      2 */\n}",
         "{\n    /* name   value\n         x      1\n\n       y      2 */\n}\n"},
        {"lines left of the first stay left of it, not past column 0", IndentComments(),
         "{\n        /* a\n    b\nc */\n}", "{\n    /* a\nb\nc */\n}\n"},
        {"a comment that opens beside code, without -ic at -nc", KeepGap(),
         "x = 1; /* a\n       b */", "x = 1; /* a\nb */\n"},
        {"a comment that opens beside code, with -ic under its first line", both,
         "{\nx = 1; /* a\n         b */\n}", "{\n    x = 1; /* a\n             b */\n}\n"},
        {"with tabs, the columns short of a whole tab are spaces", tabs,
         "{\n{\n/* a\n * b\n */\n}\n}", "{\n\t{\n\t\t/* a\n\t\t * b\n\t\t */\n\t}\n}\n"},
        {"a tab in the input counts to the next multiple of eight", IndentComments(),
         "{\n\t/* a\n\t * b\n\t */\n}", "{\n    /* a\n     * b\n     */\n}\n"},
    });
}

// A comment line continues the one above only if it starts in the same column in the input. `bool
// done;` and two blanks put the first comment at 12, where the next line starts too, so both move
// to 16 together. `// b` at column 3 under a comment at 8 does not match and takes the code's
// indentation.
TEST(CommentSettings, ACommentLineUnderTheCommentBesideCodeGoesOnFromIt) {
    Config both = IndentComments();
    both.keepCommentGap = True;
    Config atColumn = IndentComments();
    // `    int x;` ends at column 10, so ten blanks bring the comment to 20, and the lines under
    // it follow to 20.
    atColumn.commentsWithCode = 20;
    RunRows({
        {"it stays under it as the code moves", both,
         "{\nbool done;  // true once the thread\n            // has finished.\n// own line\nint "
         "y;\n}",
         "{\n    bool done;  // true once the thread\n                // has finished.\n"
         "    // own line\n    int y;\n}\n"},
        {"and goes with it to the comment column", atColumn,
         "{\nint x;  // a\n        // b\n        // c\nint y;\n}",
         "{\n    int x;          // a\n                    // b\n                    // c\n"
         "    int y;\n}\n"},
        {"a comment line elsewhere is indented", both, "{\nint x;  // a\n   // b\n}",
         "{\n    int x;  // a\n    // b\n}\n"},
        // The tabs inside the code are written as they were, one byte each,
        // so the comment after them stands elsewhere than it was read: a line
        // that stood under it as read is not under it any more.
        {"a comment line under a comment after tabs in the code is indented", both,
         "struct S\n{\n      char\t\tok;\t// a,\n\t\t\t\t// b\n};",
         "struct S\n{\n    char\t\tok;     // a,\n    // b\n};\n"},
    });
}

// With -bcl the brace joins the code line, and a comment between them goes
// into the block behind it.
TEST(CommentSettings, ACommentPassedOverByAJoinedBraceIsIndentedInsideTheBlock) {
    Config braces = IndentComments();
    braces.braceOnNewLine = False;
    RunRows({
        {"a comment line between the code and its brace", braces,
         "void f()\n{\nif (a)\n// why\n{\nb();\n}\n}",
         "void f() {\n    if (a) {\n        // why\n        b();\n    }\n}\n"},
    });
}

TEST(CommentSettings, ACommentSplitOffAheadOfItsCodeTakesTheCodesIndentation) {
    // The statement is 4 + 45 + 1 = 50 characters long, 54 with its indentation, which leaves no
    // room before the comment column.
    const std::string code = "x = " + std::string(45, 'a') + ";";
    RunRows({
        {"code that reaches the comment column", IndentComments(), "{\n" + code + " // c\n}",
         "{\n    // c\n    " + code + "\n}\n"},
    });
}

// The gap is counted in columns and written as blanks. In `int a;` the code ends at 6 and the tab
// leads to 8, giving two blanks; `ab;` ends at 3 and two tabs lead to 16, giving thirteen. A gap
// of zero becomes one blank.
TEST(CommentSettings, ACommentBesideCodeKeepsItsGap) {
    Config gapAndBraces = KeepGap();
    gapAndBraces.braceOnNewLine = False;
    const std::string code = "x = " + std::string(60, 'a') + ";";
    RunRows({
        {"gaps of one and five blanks", KeepGap(), "a = 1; // one\nb = 2;     // five",
         "a = 1; // one\nb = 2;     // five\n"},
        {"at least one blank", KeepGap(), "a = b;// c\nc = d;/* e */",
         "a = b; // c\nc = d; /* e */\n"},
        {"it moves with its code", KeepGap(), "{\nx = 1;  // c\n}", "{\n    x = 1;  // c\n}\n"},
        {"a raised line takes its comment along", KeepGap(), "if (a)\nb();  // c",
         "if (a)\n    b();  // c\n"},
        {"long code keeps its comment beside it", KeepGap(), code + "  // c", code + "  // c\n"},
        {"a tab counts to the next multiple of eight", KeepGap(), "int a;\t// c\nab;\t\t// d",
         "int a;  // c\nab;             // d\n"},
        {"beside a brace", KeepGap(), "{  // open\n}   // close", "{  // open\n}   // close\n"},
        {"a brace joined to the code line takes its comment along", gapAndBraces,
         "if (a)\n{   // c\nb();\n}", "if (a) {   // c\n    b();\n}\n"},
        {"the code line's comment stays beside the joined brace", gapAndBraces,
         "if (a)  // c\n{\nb();\n}", "if (a) {  // c\n    b();\n}\n"},
    });
}

TEST(CommentSettings, InlineBlockCommentsStayInTheCodeWithKeepInlineComments) {
    Config kept = Quiet();
    kept.keepInlineComments = True;
    // The trailing comment needs the gap setting to stay one blank behind the code;
    // keepInlineComments covers just the comments with code after them.
    Config keptAndGap = kept;
    keptAndGap.keepCommentGap = True;
    RunRows({
        {"an argument's name", kept, "h(/*verbose=*/true, 3);", "h(/*verbose=*/true, 3);\n"},
        {"an unused parameter", kept, "int f(int /*unused*/, int b)\n{\nreturn b;\n}",
         "int f(int /*unused*/, int b)\n{\n    return b;\n}\n"},
        {"a trailing comment is still laid out", keptAndGap, "g(/*a=*/1); /* b */",
         "g(/*a=*/1); /* b */\n"},
    });
}

// Every block comment of a line goes beside its code in one run, so that a
// second run finds them where the first put them.
TEST(CommentSettings, AllBlockCommentsOfALineGoBesideItsCodeAtOnce) {
    // keepInlineComments stays off here, so both comments leave the argument list. The blanks that
    // stood before them remain in the code, and the comments follow in their old order.
    Config both = IndentComments();
    both.keepCommentGap = True;
    RunRows({
        {"two inline comments", both, "f(a /*x*/, b /*y*/);", "f(a , b ); /*x*/ /*y*/\n"},
    });
}

}  // namespace
