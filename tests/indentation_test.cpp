#include "formatter/layout/indentation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formatter/model/line_items.h"
#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

// ---------------------------------------------------------------------------
// Whole runs of the formatter.

Config NoFunctionSpacing() {
    // The expected texts, some of which hold a whole function, contain no blank line that the
    // input lacks, so rows start from this setting.
    Config config = quietConfig();
    config.functionSpacing = 0;
    return config;
}

std::string Spaces(std::size_t count) {
    return std::string(count, ' ');
}

// Code text of exactly `length` characters, ending in `last`.
std::string CodeOf(std::size_t length, char last = ';') {
    // The prefix takes 4 characters and the last one 1, hence the 5: CodeOf(45) is 4 + 40 + 1. A
    // length below 5 would wrap around, since the type is unsigned.
    std::string code = "x = " + std::string(length - 5, 'a') + last;
    return code;
}

struct FormatRow {
    const char* name;
    std::string input;
    std::string expected;
    // Adjusts the configuration for one row; null keeps the common one. Being a plain function
    // pointer, it accepts only lambdas that capture nothing.
    void (*change)(Config&) = nullptr;
};

void RunFormatRows(const std::vector<FormatRow>& rows) {
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so a change made by one row cannot reach the next.
        Config config = NoFunctionSpacing();
        if (row.change != nullptr) {
            row.change(config);
        }
        EXPECT_FORMAT(config, row.input, row.expected);
    }
}

// Entries add up until a statement uses them. In the nested row «if (a)» stays at 0, «if (b)» goes
// to 4 and «c();» to 8; «c();» completes both statements, so «d();» is back at 0. Where a block
// follows the keyword line, its content is raised by the brace depth alone, and an entry on top
// would raise it twice.
TEST(Indentation, RaisesTheStatementsThatKeywordsGovernWithoutBraces) {
    RunFormatRows({
        {"if governs the next line only", "if (a)\nb();\nc();", "if (a)\n    b();\nc();\n"},
        {"nested ifs add up", "if (a)\nif (b)\nc();\nd();",
         "if (a)\n    if (b)\n        c();\nd();\n"},
        {"while, for and an else chain",
         "while (p)\nfor (;;)\nq();\nif (a)\nx();\nelse if (b)\ny();\nelse\nz();\nw();",
         "while (p)\n    for (;;)\n        q();\nif (a)\n    x();\nelse if (b)\n    y();\nelse\n"
         "    z();\nw();\n"},
        {"inside a block, on top of the brace depth", "void f()\n{\nif (a)\nb();\nc();\n}",
         "void f()\n{\n    if (a)\n        b();\n    c();\n}\n"},
        {"a block after the keyword line makes no entry", "if (a)\n{\nb();\n}\nc();",
         "if (a)\n{\n    b();\n}\nc();\n"},
        {"a brace pair after the keyword line makes no entry", "if (a)\n{ b(); }\nc();",
         "if (a)\n{ b(); }\nc();\n"},
        {"a keyword later in the line does not count", "x = 0; if (a)\nb();",
         "x = 0; if (a)\nb();\n"},
        {"the step is indentSpacing", "if (a)\nif (b)\nc();", "if (a)\n  if (b)\n    c();\n",
         [](Config& c) { c.indentSpacing = 2; }},
    });
}

TEST(Indentation, RaisesTheLinesOfCaseGroups) {
    // A label closes the group before it and opens its own, so consecutive labels share one column
    // instead of forming a staircase. In the last row «z();» ends up at 12: the three if entries
    // give 4 each, and the ended group between them gives nothing. While that group was alive it
    // hid the entry below it, which is why «if (b)» stands at 4 and not at 8.
    RunFormatRows({
        {"case and default groups end at the next label and at the closing brace",
         "switch (x)\n{\ncase 1:\na();\nbreak;\ndefault:\nb();\n}\nc();",
         "switch (x)\n{\n    case 1:\n        a();\n        break;\n    default:\n        b();\n}\n"
         "c();\n"},
        {"consecutive labels", "void f()\n{\nswitch (x)\n{\ncase 1:\ncase 2:\nx();\n}\ny();\n}",
         "void f()\n{\n    switch (x)\n    {\n        case 1:\n        case 2:\n            x();\n"
         "    }\n    y();\n}\n"},
        {"a block inside a case group", "switch (x)\n{\ncase 1:\nif (y)\n{\nc();\n}\nbreak;\n}",
         "switch (x)\n{\n    case 1:\n        if (y)\n        {\n            c();\n        }\n"
         "        break;\n}\n"},
        {"a governed statement inside a case group adds to it",
         "switch (x)\n{\ncase 1:\nif (y)\nz();\nbreak;\n}",
         "switch (x)\n{\n    case 1:\n        if (y)\n            z();\n        break;\n}\n"},
        {"a comment line inside a case group waits, the group goes on after it",
         "switch (x)\n{\ncase 1:\na();\n// note\nb();\n}",
         "switch (x)\n{\n    case 1:\n        a();\n// note\n        b();\n}\n"},
        {"code containing the word case ends the group",
         "switch (x)\n{\ncase 1:\nf(); case 2:\nm();\n}",
         "switch (x)\n{\n    case 1:\n    f(); case 2:\n    m();\n}\n"},
        // The group made by «case 1:» lies between the entry of «if (a)» and
        // that of «if (b)»; once «if (y == default)» ends it, both count again.
        {"statement entries under an ended case group join the ones above",
         "if (a)\ncase 1:\nif (b)\nif (y == default)\nz();\nw();",
         "if (a)\n    case 1:\n    if (b)\n    if (y == default)\n            z();\nw();\n"},
    });
}

// «format(s);» is a call, not a for loop, and «n = getcase();» no label.
TEST(Indentation, KeywordsCountOnlyAsWholeWords) {
    RunFormatRows({
        {"words that begin with a keyword make no entry",
         "format(s);\nelsewhere();\nif_ready();\nwhile_x = 1;\ny = 0;",
         "format(s);\nelsewhere();\nif_ready();\nwhile_x = 1;\ny = 0;\n"},
        // A statement that goes on to the next line shows it: read as a
        // keyword, the word would govern that line and raise it.
        {"a word that begins with a keyword governs no line after it",
         "elsewhere = a +\nb;\nformat(s,\nt);\nif_ready(a,\nb);\nwhile_x = 1 +\n2;\ny = 0;",
         "elsewhere = a +\nb;\nformat(s,\nt);\nif_ready(a,\nb);\nwhile_x = 1 +\n2;\ny = 0;\n"},
        {"a keyword followed by a non-word byte still counts", "if(a)\nb();\nelse{}\nc();",
         "if(a)\n    b();\nelse{}\nc();\n"},
        {"words that contain case or default do not end a group",
         "switch (x)\n{\ncase 1:\nn = getcase();\ns << std::uppercase;\nlowercase(s);\n"
         "use_default();\nbreak;\n}",
         "switch (x)\n{\n    case 1:\n        n = getcase();\n        s << std::uppercase;\n"
         "        lowercase(s);\n        use_default();\n        break;\n}\n"},
        {"words that begin with case or default do not end a group",
         "switch (x)\n{\ncase 1:\na();\ndefaults = 1;\ncases(x);\ndefault_value();\nb();\n}",
         "switch (x)\n{\n    case 1:\n        a();\n        defaults = 1;\n        cases(x);\n"
         "        default_value();\n        b();\n}\n"},
        {"the word itself, anywhere in the line, ends it",
         "switch (x)\n{\ncase 1:\na();\nb(); default: c();\nd();\n}",
         "switch (x)\n{\n    case 1:\n        a();\n    b(); default: c();\n    d();\n}\n"},
    });
}

// The compiler's -Wmisleading-indentation warns about exactly the layout the
// first rows would give if a finished statement raised the line after it.
TEST(Indentation, AStatementFinishedOnItsKeywordLineGovernsNothing) {
    RunFormatRows({
        {"a return on the if line", "if (a) return false;\nc();", "if (a) return false;\nc();\n"},
        {"a brace pair on the if line", "if (a) { b(); }\nc();", "if (a) { b(); }\nc();\n"},
        {"an empty while loop", "while (x < 10);\ny = 0;", "while (x < 10);\ny = 0;\n"},
        {"the while of a do loop", "do\n{\nx();\n}\nwhile (x < 10);\ny = 0;",
         "do\n{\n    x();\n}\nwhile (x < 10);\ny = 0;\n"},
        {"else with its statement", "if (a)\nb();\nelse c();\nd();",
         "if (a)\n    b();\nelse c();\nd();\n"},
        {"a finished statement ends the entry that governs it", "if (a)\nif (b) c();\nd();",
         "if (a)\n    if (b) c();\nd();\n"},
        {"parentheses in literals do not count", "if (s == \")\") x();\ny();\nif (c == '(')\nz();",
         "if (s == \")\") x();\ny();\nif (c == '(')\n    z();\n"},
        {"a raw string's quote and parentheses do not count", "if (s == R\"(x\"(()\")\nx();\ny();",
         "if (s == R\"(x\"(()\")\n    x();\ny();\n"},
        {"a line that does not end the statement still governs", "if (a) x = 1 +\n2;\ny();",
         "if (a) x = 1 +\n    2;\ny();\n"},
    });
}

TEST(Indentation, AConditionOverSeveralLinesGovernsTheLineAfterIt) {
    RunFormatRows({
        {"the condition's lines stay, its statement is raised", "if (a &&\nb)\nc();\nd();",
         "if (a &&\nb)\n    c();\nd();\n"},
        {"a for header over three lines is no finished statement",
         "for (int i = 0;\ni < n;\n++i)\nx(i);\ny();",
         "for (int i = 0;\ni < n;\n++i)\n    x(i);\ny();\n"},
        {"a condition closed with a finished statement governs nothing",
         "if (a &&\nb) return;\nc();", "if (a &&\nb) return;\nc();\n"},
        {"a condition followed by a block", "while (a ||\nb)\n{\nc();\n}\nd();",
         "while (a ||\nb)\n{\n    c();\n}\nd();\n"},
        {"inside the statement of another keyword", "if (x)\nif (a &&\nb)\nc();\nd();",
         "if (x)\n    if (a &&\n    b)\n        c();\nd();\n"},
        {"a lambda inside the condition", "if (any(v, [](int x)\n{\nreturn x > 0;\n}))\nf();\ng();",
         "if (any(v, [](int x)\n{\n    return x > 0;\n}\n))\n    f();\ng();\n"},
        {"a block that closes with the condition open ends it", "void f()\n{\nif (a &&\n}\nx();",
         "void f()\n{\n    if (a &&\n}\nx();\n"},
        {"a digit separator opens no literal", "if (n > 1'000 && f(a,\nb)\n)\nx();\ny();",
         "if (n > 1'000 && f(a,\nb)\n)\n    x();\ny();\n"},
    });
}

// The test of the line after a keyword passes over what the compiler passes
// over.
TEST(Indentation, LooksPastCommentsAndEmptyLinesForTheGovernedStatement) {
    // Comment lines and empty lines leave the entry waiting and are not raised themselves. In the
    // first row «// why» remains at column 0 while «b();» still gets its 4 columns.
    RunFormatRows({
        {"a comment line after the keyword line", "if (a)\n// why\nb();\nc();",
         "if (a)\n// why\n    b();\nc();\n"},
        {"an empty line after the keyword line", "if (a)\n\nb();\nc();",
         "if (a)\n\n    b();\nc();\n"},
        {"a block comment over two lines", "else\n/* one\ntwo */\nb();\nc();",
         "else\n/* one\ntwo */\n    b();\nc();\n"},
        {"a comment line right after a label", "switch (x)\n{\ndefault:\n// note\na();\nb();\n}",
         "switch (x)\n{\n    default:\n// note\n        a();\n        b();\n}\n"},
        {"a comment and then a block", "if (a)\n// why\n{\nb();\n}\nc();",
         "if (a)\n// why\n{\n    b();\n}\nc();\n"},
    });
}

// Formatting the output again may move a comment that a run split off
// ahead of its code, but never a line of code: here the label's statement
// has had its comment put in front of it, and it stays in the label's group.
TEST(Indentation, ASecondRunMovesNoCode) {
    // The long statement has 45 characters and stands at column 8, so it reaches column 53, beyond
    // the comment column 50, and the comment has to go in front.
    const std::string input =
        "switch (x)\n{\ncase 1:\nbreak;\ndefault:\n"
        "check_that_this_line_is_never_reached(false);  // Should not get here.\n}\n";
    const std::string code = "switch (x)\n{\n    case 1:\n        break;\n    default:\n";
    const std::string statement = "        check_that_this_line_is_never_reached(false);\n}\n";
    const Config config = NoFunctionSpacing();
    const std::string first = formatText(config, input);
    EXPECT_EQ(first, code + Spaces(50) + "// Should not get here.\n" + statement);
    // The second run finds the comment on a line of its own and puts it at column 0, so the two
    // outputs differ in that line while the code lines are the same.
    EXPECT_EQ(formatText(config, first), code + "// Should not get here.\n" + statement);
}

// A comment beside raised code stays at the comment column while one space
// is left; closer than that it moves onto a line of its own in front of the
// code, and the code line is raised once per entry all the same.
TEST(Indentation, KeepsTheCommentColumnOfRaisedLines) {
    // The filler is the gap between code and comment: 50 minus the indentation and the code
    // length. Raising takes its columns from that gap, so 45 characters leave 5 - 4 = 1 space, 46
    // leave 0 and 47 would leave -1. With 42 characters the filler is 8, which two entries use up;
    // in the case group the line already stands at 4, so its filler is 4 and one level is enough.
    const std::string c45 = CodeOf(45);
    const std::string c46 = CodeOf(46, '/');
    const std::string c47 = CodeOf(47);
    const std::string c42 = CodeOf(42);
    const std::string c26 = CodeOf(26);
    RunFormatRows({
        {"one level", "if (a)\nb(); // c", "if (a)\n    b();" + Spaces(42) + "// c\n"},
        {"two levels", "if (a)\nif (b)\nc(); // c",
         "if (a)\n    if (b)\n        c();" + Spaces(38) + "// c\n"},
        {"filler 5 keeps one space", "if (a)\n" + c45 + " // c", "if (a)\n    " + c45 + " // c\n"},
        {"filler 4 would leave none: the comment goes in front", "if (a)\n" + c46 + " // c\nd;",
         "if (a)\n" + Spaces(50) + "// c\n    " + c46 + "\nd;\n"},
        {"filler 3 would go below 0: the comment goes in front", "if (a)\n" + c47 + " // c",
         "if (a)\n" + Spaces(50) + "// c\n    " + c47 + "\n"},
        {"a block comment left open stays one space after the code, never in front",
         "if (a)\n" + c46 + " /* c\nd */\ne;", "if (a)\n    " + c46 + " /* c\nd */\ne;\n"},
        {"moved under two entries, the line is raised by two levels",
         "if (a)\nif (b)\n" + c42 + " // c\nd;",
         "if (a)\n    if (b)\n" + Spaces(50) + "// c\n        " + c42 + "\nd;\n"},
        {"moved in a case group, the line is raised by one level",
         "switch (x)\n{\ncase 1:\n" + c42 + " // c\nbreak;\n}",
         "switch (x)\n{\n    case 1:\n" + Spaces(50) + "// c\n        " + c42 +
             "\n        break;\n}\n"},
        {"the moved comment starts at commentsWithCode", "if (a)\n" + c26 + " // c",
         "if (a)\n" + Spaces(30) + "// c\n    " + c26 + "\n",
         [](Config& c) { c.commentsWithCode = 30; }},
        {"with the step 2 the comment still keeps its column", "if (a)\nif (b)\nc(); // c",
         "if (a)\n  if (b)\n    c();" + Spaces(42) + "// c\n",
         [](Config& c) { c.indentSpacing = 2; }},
    });
}

// Deep nesting: every level counts, and the output stays exact.
TEST(Indentation, CountsEveryLevelOfDeepNesting) {
    // The innermost statement is raised by 3000 entries at once, and «y;» at column 0 shows that
    // finishing it ended the whole chain.
    const int depth = 3000;
    std::string input;
    std::string expected;
    for (int level = 0; level < depth; ++level) {
        input += "if (a)\n";
        expected += Spaces(static_cast<std::size_t>(level)) + "if (a)\n";
    }
    input += "x;\ny;";
    expected += Spaces(depth) + "x;\ny;\n";
    Config config = NoFunctionSpacing();
    // With one column per level the line at level n has exactly n spaces in front, and the
    // expected text stays near 4.5 million spaces; a step of 4 would need four times as many.
    config.indentSpacing = 1;
    EXPECT_FORMAT(config, input, expected);
}

// ---------------------------------------------------------------------------
// The pass on queues built here, as the writer calls it.

struct Line {
    std::int16_t indentSpace;
    // A null pointer means that the record has no such text; a record with three null texts is an
    // empty line.
    const char* pCode;
    const char* pBrace;
    // Spaces between the code and its comment. Raising a line lowers this by the same amount,
    // which keeps the comment in its column.
    std::int16_t filler;
    const char* pComment;
    // Set for directives and continued lines, which the pass neither moves nor searches for
    // keywords.
    Boolean opaque;
    Boolean verbatim;
};

Line CodeAt(std::int16_t indent, const char* pCode) {
    // The values are matched to the members of Line by position, here and in the helpers below, so
    // a member inserted in the middle means changing these lists too.
    return {indent, pCode, nullptr, 0, nullptr, False, False};
}
Line CommentedAt(std::int16_t indent, const char* pCode, std::int16_t filler,
                 const char* pComment) {
    return {indent, pCode, nullptr, filler, pComment, False, False};
}
Line BraceAt(std::int16_t indent, const char* pBrace) {
    return {indent, nullptr, pBrace, 0, nullptr, False, False};
}
Line CommentAt(std::int16_t indent, const char* pComment) {
    return {indent, nullptr, nullptr, 0, pComment, False, False};
}
Line Empty() {
    return {0, nullptr, nullptr, 0, nullptr, False, False};
}
// A directive or a continued line.
Line OpaqueAt(std::int16_t indent, const char* pCode) {
    return {indent, pCode, nullptr, 0, nullptr, True, False};
}

OutputStruct* MakeLine(const Line& line) {
    auto* pLine = new OutputStruct;
    pLine->indentSpace = line.indentSpace;
    pLine->setCode(HeapText(line.pCode), line.opaque);
    pLine->setBrace(HeapText(line.pBrace));
    pLine->filler = line.filler;
    pLine->setComment(HeapText(line.pComment));
    pLine->verbatim = line.verbatim;
    return pLine;
}

QueueList* MakeQueue(const std::vector<Line>& lines) {
    auto* pQueue = new QueueList;
    for (const Line& line : lines) {
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns a pointer.
        EXPECT_EQ(pQueue->putLast(MakeLine(line)), 0);
    }
    return pQueue;
}

// One line per record: indentation, texts, and the filler when a comment
// follows it.
std::string Describe(const OutputStruct& line) {
    // A code line at 8 with a comment 6 spaces behind it reads «8 «a();» +6 «// c»». The filler of
    // a line without a comment is left out, so the queue tests do not notice a change to it.
    std::string text = std::to_string(line.indentSpace);
    if (line.pCode != nullptr) {
        text += std::string(" «") + line.pCode + "»";
    }
    if (line.pBrace != nullptr) {
        text += std::string(" «") + line.pBrace + "»";
    }
    if (line.pComment != nullptr) {
        text += " +" + std::to_string(line.filler) + " «" + line.pComment + "»";
    }
    return text + "\n";
}

std::string Describe(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& line : lines) {
        // Expected lines take the same way through MakeLine and the other Describe as the real
        // ones, so the two texts can differ only in the content of the records.
        OutputStruct* pLine = MakeLine(line);
        text += Describe(*pLine);
        delete pLine;
    }
    return text;
}

IndentStruct* MakeEntry(std::uint8_t indentType, std::int16_t braceIndent = 0) {
    auto* pEntry = new IndentStruct;
    // 1 stands for a statement waiting under a keyword, 2 for a case group.
    pEntry->indentType = indentType;
    // Matters for a case group: a closing brace at this indentation belongs to the switch and ends
    // the group, while one further in closes an inner block and is raised.
    pEntry->braceIndent = braceIndent;
    return pEntry;
}

struct Drive {
    std::string written;  // the lines in the order the writer takes them
    bool failed = false;  // a pass returned null
};

// Runs the pass and takes the front line, as the writer does with nothing
// held back, until the queue is empty or a pass fails. Takes pQueue over.
Drive RunPasses(QueueList* pQueue, StackList& stack, const Config& config) {
    Drive drive;
    while (pQueue->status() > 0) {
        // The result has to replace the old pointer, since it is the queue to go on with or null
        // on failure.
        pQueue = IndentNonBraces(&stack, pQueue, config);
        if (pQueue == nullptr) {
            // Nothing is deleted here: after a failure the pass has already disposed of the queue,
            // which the leak check in the allocation test relies on. The stack still belongs to
            // the caller.
            drive.failed = true;
            return drive;
        }
        // The record leaves the queue and has to be deleted here. Taking it before the next pass
        // brings the following line to the front.
        auto* pLine = static_cast<OutputStruct*>(pQueue->takeNext());
        drive.written += Describe(*pLine);
        delete pLine;
    }
    delete pQueue;
    return drive;
}

struct QueueRow {
    const char* name;
    std::vector<Line> lines;
    std::vector<Line> written;
};

void RunQueueRows(const std::vector<QueueRow>& rows) {
    for (const QueueRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh stack per row keeps an entry left over by one row from raising lines of the
        // next.
        StackList stack;
        Drive drive = RunPasses(MakeQueue(row.lines), stack, quietConfig());
        EXPECT_FALSE(drive.failed);
        EXPECT_EQ(drive.written, Describe(row.written));
    }
}

TEST(Indentation, OpaqueLinesAreNeitherRaisedNorReadForKeywords) {
    // An opaque line leaves the entries as they are, so the statement behind it is raised as if it
    // directly followed the keyword line. In the third row «z();» goes to 4 and not to 8, because
    // the continued «while» adds no entry, and «w();» at 0 shows that just one was there to be
    // ended.
    RunQueueRows({
        {"a directive between the keyword line and its statement",
         {CodeAt(0, "if (a)"), OpaqueAt(0, "#ifdef X"), CodeAt(0, "b();"), OpaqueAt(0, "#endif"),
          CodeAt(0, "c();")},
         {CodeAt(0, "if (a)"), OpaqueAt(0, "#ifdef X"), CodeAt(4, "b();"), OpaqueAt(0, "#endif"),
          CodeAt(0, "c();")}},
        {"a directive between the keyword line and a block",
         {CodeAt(0, "if (a)"), OpaqueAt(0, "#if X"), BraceAt(0, "{"), CodeAt(4, "b();"),
          BraceAt(0, "}")},
         {CodeAt(0, "if (a)"), OpaqueAt(0, "#if X"), BraceAt(0, "{"), CodeAt(4, "b();"),
          BraceAt(0, "}")}},
        {"a continued line that begins with a keyword makes no entry and ends none",
         {CodeAt(0, "if (x)"), OpaqueAt(0, "while (y) \\"), CodeAt(0, "z();"), CodeAt(0, "w();")},
         {CodeAt(0, "if (x)"), OpaqueAt(0, "while (y) \\"), CodeAt(4, "z();"), CodeAt(0, "w();")}},
        {"a directive holding default does not end the case group",
         {CodeAt(4, "case 1:"), OpaqueAt(0, "#define default_value 1"), CodeAt(4, "x();"),
          BraceAt(0, "}")},
         {CodeAt(4, "case 1:"), OpaqueAt(0, "#define default_value 1"), CodeAt(8, "x();"),
          BraceAt(0, "}")}},
        {"a verbatim line with a comment is left as it is",
         {CodeAt(4, "case 1:"),
          {0, "  raw text", nullptr, 1, "// c", True, True},
          CodeAt(4, "x();"),
          BraceAt(0, "}")},
         {CodeAt(4, "case 1:"),
          {0, "  raw text", nullptr, 1, "// c", True, True},
          CodeAt(8, "x();"),
          BraceAt(0, "}")}},
    });
}

TEST(Indentation, MakesNoEntryForAKeywordLineEndingInABrace) {
    // The line «b();» already has its 4 columns from the brace depth; an entry for the keyword
    // would push it to 8.
    RunQueueRows({
        {"brace already joined",
         {CodeAt(0, "if (a) {"), CodeAt(4, "b();"), BraceAt(0, "}")},
         {CodeAt(0, "if (a) {"), CodeAt(4, "b();"), BraceAt(0, "}")}},
    });
}

// Which lines an entry raises, and whether it then waits, goes on or ends:
// the second line shows what is left of the entry.
TEST(Indentation, AppliesEachKindOfEntryToTheRightLines) {
    struct EntryRow {
        const char* name;
        std::uint8_t indentType;
        Line line;
        std::string written;  // the line, then a code line «x;» at 0
    };
    // In the second line of each result, 4 means that the entry is still active and 0 that the
    // first line ended it. The entries are made with a brace indentation of 0, so a closing brace
    // at 0 ends a case group, while one at 4 is raised to 8 and the group goes on.
    const EntryRow rows[] = {
        {"statement entry, code line: raised, then ended", 1, CodeAt(0, "b();"),
         "4 «b();»\n0 «x;»\n"},
        {"statement entry, opening brace: waits", 1, BraceAt(0, "{"), "0 «{»\n4 «x;»\n"},
        {"statement entry, closing brace: waits", 1, BraceAt(0, "}"), "0 «}»\n4 «x;»\n"},
        {"statement entry, comment line: waits", 1, CommentAt(0, "// c"), "0 +0 «// c»\n4 «x;»\n"},
        {"statement entry, empty line: waits", 1, Empty(), "0\n4 «x;»\n"},
        {"case entry, code line: raised, goes on", 2, CodeAt(4, "b();"), "8 «b();»\n4 «x;»\n"},
        {"case entry, opening brace: raised", 2, BraceAt(4, "{"), "8 «{»\n4 «x;»\n"},
        {"case entry, closing brace of an inner block: raised", 2, BraceAt(4, "}"),
         "8 «}»\n4 «x;»\n"},
        {"case entry, closing brace of the switch: ends", 2, BraceAt(0, "}"), "0 «}»\n0 «x;»\n"},
        {"case entry, code containing a label: ends", 2, CodeAt(4, "f(); default:"),
         "4 «f(); default:»\n0 «x;»\n"},
        {"case entry, comment line: waits", 2, CommentAt(0, "// c"), "0 +0 «// c»\n4 «x;»\n"},
        {"case entry, empty line: waits", 2, Empty(), "0\n4 «x;»\n"},
    };
    for (const EntryRow& row : rows) {
        SCOPED_TRACE(row.name);
        StackList stack;
        stack.push(MakeEntry(row.indentType, 0));
        Drive drive = RunPasses(MakeQueue({row.line, CodeAt(0, "x;")}), stack, quietConfig());
        EXPECT_FALSE(drive.failed);
        EXPECT_EQ(drive.written, row.written);
    }
}

TEST(Indentation, ALastLineReceivesTheEntriesButMakesAndEndsNone) {
    const Config config = quietConfig();
    StackList stack;
    stack.push(MakeEntry(1));
    QueueList* pQueue = MakeQueue({CodeAt(0, "if (a)")});
    // Whether a keyword makes an entry depends on the line after it, since a block there means
    // none. With a single line in the queue that cannot be decided, so the line is raised by the
    // entry below and nothing else happens.
    pQueue = IndentNonBraces(&stack, pQueue, config);
    ASSERT_NE(pQueue, nullptr);
    // Looking at the front record leaves it in the queue, so it goes away with the queue in the
    // next step.
    EXPECT_EQ(Describe(*static_cast<OutputStruct*>(pQueue->peek(1))), "4 «if (a)»\n");
    delete pQueue;
    // The entry is still there, alone: the next line is raised once, by it.
    EXPECT_EQ(RunPasses(MakeQueue({CodeAt(0, "x;")}), stack, config).written, "4 «x;»\n");
    // The line «x;» was again the last one and therefore did not end the entry. Had «if (a)» made
    // an entry as well, «x;» would have been raised to 8.
    EXPECT_EQ(stack.status(), 1);
}

// A comment line can be put in front of a line the pass has already raised
// (brace placement does so when the comment no longer fits beside a joined
// brace). The line is then the front line again in the next pass, and must
// not be raised a second time.
TEST(Indentation, RaisesALineOnceWhenItStaysAtTheFront) {
    struct StayRow {
        const char* name;
        std::vector<Line> lines;
        std::uint8_t entryType;
        std::string written;
    };
    // In the first row the first pass takes «a();» from 4 to 8 and its filler from 10 to 6. A
    // second raise would show as 12 and +2. In the statement row «b();» must stay at 0, which
    // shows that the entry was still ended by «a();» although that line came to the front twice.
    const StayRow rows[] = {
        {"case group",
         {CommentedAt(4, "a();", 10, "// c"), CodeAt(4, "b();")},
         2,
         "0 +50 «// moved»\n8 «a();» +6 «// c»\n8 «b();»\n"},
        {"statement",
         {CommentedAt(0, "a();", 10, "// c"), CodeAt(0, "b();")},
         1,
         "0 +50 «// moved»\n4 «a();» +6 «// c»\n0 «b();»\n"},
    };
    const Config config = quietConfig();
    for (const StayRow& row : rows) {
        SCOPED_TRACE(row.name);
        StackList stack;
        stack.push(MakeEntry(row.entryType, 0));
        QueueList* pQueue = MakeQueue(row.lines);
        pQueue = IndentNonBraces(&stack, pQueue, config);
        ASSERT_NE(pQueue, nullptr);
        // Placed between two passes, this makes the comment the next front line, and the line
        // already raised has its turn again after it.
        ASSERT_EQ(pQueue->putFirst(MakeLine(CommentedAt(0, nullptr, 50, "// moved"))), 0);
        EXPECT_EQ(RunPasses(pQueue, stack, config).written, row.written);
    }
}

// ---------------------------------------------------------------------------
// Allocation failures.

struct FailRow {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::uint8_t> entries;  // pushed bottom first before the run
};

// Every allocation the pass makes fails once, in turn: the run then ends with
// null and no leak, the lines written before are a beginning of the clean
// result, and the stack is left whole with its owner, which destroys it.
TEST(Indentation, RunningOutOfMemoryGivesNullAndLeavesTheStackWithItsOwner) {
    std::vector<Line> fullRing;  // 16 lines fill the queue's first ring
    fullRing.push_back(CommentedAt(4, "a();", 2, "// c"));
    for (int i = 0; i < 15; ++i) {
        fullRing.push_back(CodeAt(4, "b();"));
    }
    const FailRow rows[] = {
        {"statement entry and a comment moved in front",
         {CodeAt(0, "x;"), CodeAt(0, "if (a)"), CommentedAt(0, "b();", 3, "// c"),
          CodeAt(0, "c();")},
         {}},
        {"nested statements", {CodeAt(0, "if (a)"), CodeAt(0, "if (b)"), CodeAt(0, "c();")}, {}},
        {"case group",
         {CodeAt(0, "switch (x)"), BraceAt(0, "{"), CodeAt(4, "case 1:"),
          CommentedAt(4, "a();", 2, "// c"), CodeAt(4, "break;"), BraceAt(0, "}")},
         {}},
        {"a case group ending under statement entries",
         {CodeAt(0, "if (a)"), CodeAt(0, "case 1:"), CodeAt(0, "if (b)"),
          CodeAt(0, "if (showcase)"), CodeAt(0, "z();"), CodeAt(0, "w();")},
         {}},
        {"a comment moved in front of a line in a full queue", fullRing, {2}},
    };
    const Config config = quietConfig();
    for (const FailRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto makeStack = [&row]() {
            auto* pStack = new StackList;
            for (std::uint8_t type : row.entries) {
                pStack->push(MakeEntry(type, 0));
            }
            return pStack;
        };
        std::string clean;
        alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            StackList* pStack = makeStack();
            QueueList* pQueue = MakeQueue(row.lines);
            run.begin();
            const Drive drive = RunPasses(pQueue, *pStack, config);
            run.end();
            delete pStack;
            if (run.clean()) {
                EXPECT_FALSE(drive.failed);
                clean = drive.written;
                return;
            }
            EXPECT_TRUE(drive.failed);
            EXPECT_TRUE(IsBeginningOf(clean, drive.written));
            EXPECT_LT(drive.written.size(), clean.size());
        });
    }
}

// The passes must not allocate more the deeper the nesting: the allocations
// of a run grow with the number of lines, not with the lines times the depth.
TEST(Indentation, TheAllocationsOfThePassesGrowWithTheLinesNotWithTheirDepth) {
    auto allocationsFor = [](int depth) {
        // Every pass has to reach the case entry below the statements.
        std::vector<Line> lines = {CodeAt(4, "case 1:")};
        for (int level = 0; level < depth; ++level) {
            lines.push_back(CodeAt(4, "if (a)"));
        }
        lines.push_back(CodeAt(4, "x;"));
        StackList stack;
        QueueList* pQueue = MakeQueue(lines);
        alloc_control::resetCount();
        Drive drive = RunPasses(pQueue, stack, quietConfig());
        EXPECT_FALSE(drive.failed);
        return alloc_control::count();
    };
    const long shallow = allocationsFor(1000);
    const long deep = allocationsFor(4000);
    EXPECT_LE(deep, 4 * shallow + 8) << shallow << " " << deep;
}

}  // namespace
