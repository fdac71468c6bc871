/*
 * Drives ReformatBraces, which joins an opening brace line onto the code line in front of it,
 * through tables of small queues, the writer's rhythm, failing allocations and the whole
 * formatter. Tables hold Line values: MakeRecord turns them into queue records, FromRecord turns
 * records back, and Describe makes text of both, so that a queue and a table are compared as
 * strings. A queue handed to ReformatBraces belongs to the call, and the test goes on with the
 * returned pointer, which is null after a failed allocation. The random test holds the pass
 * against ReferenceJoin, a plain version working on a vector. The shared counter linesAlive starts
 * at 0 in each test and shows records left behind.
 */
#include "formatter/layout/brace_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formatter/model/line_items.h"
#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

// A queued line as the tables give it; null texts are not set.
struct Line {
    std::int16_t indentSpace = 0;
    std::string code;
    std::string brace;
    // Behind code or a brace this counts the spaces from the end of that text to the comment: 8
    // characters of code at indentation 0 with filler 42 put the comment at column 50. The tables
    // also use zero and negative values, which a join replaces by a newly worked out distance.
    std::int16_t filler = 0;
    std::string comment;
    // The three flags are kept apart from the texts so that a null text and an empty one stay
    // different: MakeRecord hands over null when a flag is false, whatever the string holds.
    bool hasCode = false;
    bool hasBrace = false;
    bool hasComment = false;
    // Ends the search for a code line: a brace behind such a line is not joined, even when plain
    // code stands further up.
    bool opaque = false;
};

Line CodeAt(std::int16_t indent, const std::string& code) {
    Line line;
    line.indentSpace = indent;
    line.code = code;
    line.hasCode = true;
    return line;
}

Line CodeAt(std::int16_t indent, const std::string& code, std::int16_t filler,
            const std::string& comment) {
    Line line = CodeAt(indent, code);
    line.filler = filler;
    line.comment = comment;
    line.hasComment = true;
    return line;
}

Line BraceAt(std::int16_t indent, const std::string& brace = "{") {
    Line line;
    line.indentSpace = indent;
    line.brace = brace;
    line.hasBrace = true;
    return line;
}

Line BraceAt(std::int16_t indent, const std::string& brace, std::int16_t filler,
             const std::string& comment) {
    Line line = BraceAt(indent, brace);
    line.filler = filler;
    line.comment = comment;
    line.hasComment = true;
    return line;
}

// A comment on a line of its own: as line construction makes one (its column
// in indentSpace), or as a comment moved here (indentSpace 0, the column in
// filler).
Line CommentAt(std::int16_t indent, const std::string& comment, std::int16_t filler = 0) {
    Line line;
    line.indentSpace = indent;
    line.filler = filler;
    line.comment = comment;
    line.hasComment = true;
    return line;
}

Line Empty() {
    return Line{};
}

// A directive, continued or raw string line.
Line OpaqueAt(std::int16_t indent, const std::string& code) {
    Line line = CodeAt(indent, code);
    line.opaque = true;
    return line;
}

// Shows a filler only when it is not 0, and leaves out record fields that Line does not have, such
// as indentApplied and verbatim. A test that cares about one of those has to look at the record
// itself.
std::string Describe(const Line& line) {
    std::string out = "@" + std::to_string(line.indentSpace);
    if (line.hasCode) {
        out += " code[" + line.code + "]";
    }
    if (line.hasBrace) {
        out += " brace[" + line.brace + "]";
    }
    if (line.filler != 0) {
        out += " +" + std::to_string(line.filler);
    }
    if (line.hasComment) {
        out += " comment[" + line.comment + "]";
    }
    if (line.opaque) {
        out += " opaque";
    }
    return out + "\n";
}

std::string Describe(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& line : lines) {
        out += Describe(line);
    }
    return out;
}

// Copies the texts into strings, so the result stays valid after the record is deleted, which
// WriteFront relies on. An unset text becomes an empty string, with its flag false to tell the two
// apart.
Line FromRecord(const OutputStruct& record) {
    Line line;
    line.indentSpace = record.indentSpace;
    line.filler = record.filler;
    line.hasCode = record.pCode != nullptr;
    line.hasBrace = record.pBrace != nullptr;
    line.hasComment = record.pComment != nullptr;
    line.code = line.hasCode ? record.pCode : "";
    line.brace = line.hasBrace ? record.pBrace : "";
    line.comment = line.hasComment ? record.pComment : "";
    line.opaque = record.opaque == True;
    return line;
}

// Queue positions count from 1, so the loop runs up to and including status(). Peeking leaves the
// lines on the queue, and the result has the same form as that of a table, ready for a string
// comparison.
std::string Describe(const QueueList* pQueue) {
    std::string out;
    for (std::int32_t i = 1; i <= pQueue->status(); ++i) {
        out += Describe(FromRecord(*static_cast<const OutputStruct*>(pQueue->peek(i))));
    }
    return out;
}

// Records made by the tests count themselves, so that a test can tell that
// every line was destroyed, each once (a second time is the sanitizer's).
long linesAlive = 0;
// The base destructor is virtual, as the override shows, so deleting a line through an
// OutputStruct pointer, as the code under test does, still lowers the count.
struct CountedLine : OutputStruct {
    CountedLine() { ++linesAlive; }
    ~CountedLine() override { --linesAlive; }
};

// Each text is a fresh heap copy handed to the record, and nothing here releases it afterwards. A
// text that is not set goes in as null, and the opaque mark travels with the code text through
// setCode.
OutputStruct* MakeRecord(const Line& line) {
    auto* pRecord = new CountedLine;
    pRecord->indentSpace = line.indentSpace;
    pRecord->filler = line.filler;
    pRecord->setCode(line.hasCode ? HeapText(line.code) : nullptr, line.opaque ? True : False);
    pRecord->setBrace(line.hasBrace ? HeapText(line.brace) : nullptr);
    pRecord->setComment(line.hasComment ? HeapText(line.comment) : nullptr);
    pRecord->verbatim = False;
    return pRecord;
}

// The assertion leaves only this helper, not the test that called it. After a failed putLast the
// test is marked as failed but goes on with a shorter queue.
void Append(QueueList* pQueue, const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        ASSERT_EQ(pQueue->putLast(MakeRecord(line)), 0);
    }
}

// The caller owns the queue until it gives it to ReformatBraces. Records are made anew on each
// call, so one table can fill many queues, as the allocation sweep needs.
QueueList* MakeQueue(const std::vector<Line>& lines) {
    auto* pQueue = new QueueList;
    Append(pQueue, lines);
    return pQueue;
}

// The line the writer takes next: written and destroyed.
std::string WriteFront(QueueList* pQueue) {
    // Taking a line off the queue hands it to the caller, so it is described first and then
    // deleted here. An empty queue gives an empty string.
    auto* pLine = static_cast<OutputStruct*>(pQueue->takeNext());
    std::string out = pLine == nullptr ? "" : Describe(FromRecord(*pLine));
    delete pLine;
    return out;
}

// With braceOnNewLine off, the whole formatter joins braces as well. The argument is the column
// where comments beside code start, and where a comment moved to a line of its own is put.
Config BraceConfig(std::int16_t commentsWithCode = 50) {
    Config config = quietConfig();
    config.braceOnNewLine = False;
    config.commentsWithCode = commentsWithCode;
    return config;
}

class BracePlacement : public testing::Test {
  protected:
    // A failed assertion may leave records of an earlier test behind.
    void SetUp() override { linesAlive = 0; }
};

struct Row {
    const char* name;
    std::vector<Line> in;
    std::vector<Line> out;  // empty: the queue comes back as it was
    std::int16_t commentsWithCode = 50;
};

// A row without expected lines asks for more than equal content: the very same queue must come
// back. Deleting the result must bring linesAlive to 0, which also shows that the record of a
// joined brace line was destroyed and not just taken off the queue.
void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QueueList* pQueue = MakeQueue(row.in);
        QueueList* pResult = ReformatBraces(pQueue, BraceConfig(row.commentsWithCode));
        ASSERT_NE(pResult, nullptr);
        if (row.out.empty()) {
            EXPECT_EQ(pResult, pQueue);
            EXPECT_EQ(Describe(pResult), Describe(row.in));
        } else {
            EXPECT_EQ(Describe(pResult), Describe(row.out));
        }
        delete pResult;
        EXPECT_EQ(linesAlive, 0);
    }
}

TEST_F(BracePlacement, LeavesQueuesWithoutAJoinableBraceAsTheyAre) {
    // A brace needs a code line in front of it, with nothing but comment and empty lines between.
    // Code text holding two slashes is refused too, since a brace put behind a line comment would
    // become part of it. The last row shows that the first opening brace without a partner stops
    // the pass: the later pair of "if (a)" and its brace stays apart although it could be joined.
    RunRows({
        {"one line", {CodeAt(0, "void f()")}, {}},
        {"one brace line", {BraceAt(0)}, {}},
        {"no opening brace", {CodeAt(0, "x;"), BraceAt(0, "}"), CodeAt(0, "y;")}, {}},
        {"opening brace at the front", {BraceAt(0), CodeAt(4, "x;")}, {}},
        {"only comment and empty lines in front of the brace",
         {CommentAt(0, "// c"), Empty(), CommentAt(8, "/* d */"), BraceAt(0)},
         {}},
        {"closing brace line in front of the brace",
         {CodeAt(0, "a;"), BraceAt(0, "}"), BraceAt(0)},
         {}},
        {"closing brace with semicolon, then a comment and an empty line",
         {CodeAt(0, "struct S"), BraceAt(0, "};"), CommentAt(0, "// next"), Empty(), BraceAt(0)},
         {}},
        {"directive line in front of the brace",
         {CodeAt(0, "void f()"), OpaqueAt(0, "#endif"), BraceAt(0)},
         {}},
        {"continued line in front of the brace, across a comment",
         {OpaqueAt(0, "#define X \\"), CommentAt(0, "// c"), BraceAt(0)},
         {}},
        {"a line comment left in the code text where a quote hid it",
         {CodeAt(0, "if (c != ']') // skip ']'"), BraceAt(0)},
         {}},
        {"the first opening brace holds back a later joinable one",
         {BraceAt(0, "}"), BraceAt(0), CodeAt(4, "if (a)"), BraceAt(4)},
         {}},
    });
}

TEST_F(BracePlacement, JoinsOpeningBraceOntoPreviousCodeLine) {
    // After each join the search starts again at the first opening brace left, so "void f()"
    // followed by two brace lines becomes "void f() { {". The joined line stands where the code
    // line stood and keeps its indentation, whatever that of the brace was; lines from between the
    // two follow it in their old order.
    RunRows({
        {"brace at the code's indentation",
         {CodeAt(4, "if (a)"), BraceAt(4)},
         {CodeAt(4, "if (a) {")}},
        {"the code line's indentation wins",
         {CodeAt(8, "else"), BraceAt(4)},
         {CodeAt(8, "else {")}},
        {"lines in front of the code line and behind the brace stay where they are",
         {CommentAt(0, "// head"), CodeAt(0, "int a;"), CodeAt(0, "void f()"), BraceAt(0),
          CodeAt(4, "x;"), BraceAt(0, "}")},
         {CommentAt(0, "// head"), CodeAt(0, "int a;"), CodeAt(0, "void f() {"), CodeAt(4, "x;"),
          BraceAt(0, "}")}},
        {"two opening braces go onto one code line",
         {CodeAt(0, "void f()"), BraceAt(0), BraceAt(4)},
         {CodeAt(0, "void f() { {")}},
        {"empty and comment lines between code and brace follow the joined line",
         {CodeAt(0, "void f()"), Empty(), CommentAt(0, "// between"), BraceAt(0), CodeAt(4, "x;")},
         {CodeAt(0, "void f() {"), Empty(), CommentAt(0, "// between"), CodeAt(4, "x;")}},
        {"a later brace joins the joined line across the lines that followed it",
         {CodeAt(0, "f()"), BraceAt(0), CommentAt(0, "// c"), BraceAt(4)},
         {CodeAt(0, "f() { {"), CommentAt(0, "// c")}},
        {"a brace pair in the code text does not matter",
         {CodeAt(0, "int a[] = {1};"), BraceAt(0)},
         {CodeAt(0, "int a[] = {1}; {")}},
        {"every brace behind a closing brace that has code in front of it",
         {CodeAt(0, "if (a)"), BraceAt(0), CodeAt(4, "b;"), BraceAt(0, "}"), CodeAt(0, "else"),
          BraceAt(0), CodeAt(4, "c;"), BraceAt(0, "}")},
         {CodeAt(0, "if (a) {"), CodeAt(4, "b;"), BraceAt(0, "}"), CodeAt(0, "else {"),
          CodeAt(4, "c;"), BraceAt(0, "}")}},
        {"joining stops at the first brace behind a closing brace",
         {CodeAt(0, "if (a)"), BraceAt(0), BraceAt(0, "}"), BraceAt(0), CodeAt(0, "x"), BraceAt(0)},
         {CodeAt(0, "if (a) {"), BraceAt(0, "}"), BraceAt(0), CodeAt(0, "x"), BraceAt(0)}},
        {"code in front of a directive line takes no brace behind it",
         {CodeAt(0, "if (a)"), BraceAt(0), OpaqueAt(0, "#endif"), BraceAt(0)},
         {CodeAt(0, "if (a) {"), OpaqueAt(0, "#endif"), BraceAt(0)}},
    });
}

// With comment column 50 unless a row says otherwise.
TEST_F(BracePlacement, MovesCommentsOfTheJoinedLines) {
    // The joined text ends at indentation plus length, and the comment stays if that is below the
    // column. "void f() {" ends at 10, which leaves 40 spaces up to 50. Ten characters at 38 end
    // at 50 with the brace, so the comment moves in front; at 37 they end at 49 and one space is
    // left. A block comment left open may not move in front, as the code line would then fall
    // inside it, and a closed comment put into an open one would end it early.
    RunRows({
        {"code comment stays at the comment column",
         {CodeAt(0, "void f()", 42, "// c"), BraceAt(0)},
         {CodeAt(0, "void f() {", 40, "// c")}},
        {"code comment that would start at the column goes on a line in front",
         {CodeAt(38, "0123456789", 2, "// c"), BraceAt(38)},
         {CommentAt(0, "// c", 50), CodeAt(38, "0123456789 {")}},
        {"a code comment left open stays on the joined line, one space after the brace",
         {CodeAt(38, "0123456789", 2, "/* c"), CommentAt(0, "c */"), BraceAt(38)},
         {CodeAt(38, "0123456789 {", 1, "/* c"), CommentAt(0, "c */")}},
        {"a negative comment column leaves it one space after the brace too",
         {CodeAt(0, "f()", -8, "/* c"), CommentAt(0, "c */"), BraceAt(0)},
         {CodeAt(0, "f() {", 1, "/* c"), CommentAt(0, "c */")},
         -5},
        {"a brace comment waits behind the lines inside a code comment left open",
         {CodeAt(0, "f()", 47, "/* a"), CommentAt(0, "a */"), BraceAt(0, "{", 49, "/* b */")},
         {CodeAt(0, "f() {", 45, "/* a"), CommentAt(0, "a */"), CommentAt(0, "/* b */", 50)}},
        {"a brace comment left open waits behind a closed comment between",
         {CodeAt(0, "f()"), CommentAt(0, "/* m */"), BraceAt(0, "{", 49, "/* b")},
         {CodeAt(0, "f() {"), CommentAt(0, "/* m */"), CommentAt(0, "/* b", 50)}},
        {"one column less and the comment stays, one space away",
         {CodeAt(37, "0123456789", 3, "// c"), BraceAt(37)},
         {CodeAt(37, "0123456789 {", 1, "// c")}},
        {"comment column 0 moves every code comment in front, at column 0",
         {CodeAt(0, "f()", -3, "// c"), BraceAt(0)},
         {CommentAt(0, "// c"), CodeAt(0, "f() {")},
         0},
        {"negative comment column",
         {CodeAt(0, "f()", -8, "// c"), BraceAt(0)},
         {CommentAt(0, "// c", -5), CodeAt(0, "f() {")},
         -5},
        {"brace comment goes on a line directly behind the joined line",
         {CodeAt(0, "f()"), Empty(), BraceAt(0, "{", 49, "// b")},
         {CodeAt(0, "f() {"), CommentAt(0, "// b", 50), Empty()}},
        {"both comments: code comment line, joined line, brace comment line, lines between",
         {CodeAt(34, "while (running)", 1, "// a"), CommentAt(0, "// between"),
          BraceAt(34, "{", 15, "// b"), CodeAt(38, "x;")},
         {CommentAt(0, "// a", 50), CodeAt(34, "while (running) {"), CommentAt(0, "// b", 50),
          CommentAt(0, "// between"), CodeAt(38, "x;")}},
        {"code comment that fits and brace comment",
         {CodeAt(0, "f()", 47, "// a"), BraceAt(0, "{", 49, "// b")},
         {CodeAt(0, "f() {", 45, "// a"), CommentAt(0, "// b", 50)}},
        {"a kept comment moves along with each brace joined",
         {CodeAt(0, "f()", 47, "// a"), BraceAt(0), BraceAt(4)},
         {CodeAt(0, "f() { {", 43, "// a")}},
        {"a kept comment is moved once a second brace leaves no room",
         {CodeAt(0, "f()", 3, "// a"), BraceAt(0), BraceAt(4)},
         {CommentAt(0, "// a", 7), CodeAt(0, "f() { {")},
         7},
        {"negative indentation keeps the comment at the column",
         {CodeAt(-8, "f()", 55, "// a"), BraceAt(-8)},
         {CodeAt(-8, "f() {", 53, "// a")}},
    });
}

// Columns are 16-bit. A code text so long that the column sum wraps can leave
// the comment with no room at all; it then goes on a line of its own, since a
// comment never runs into the code.
TEST_F(BracePlacement, CommentNeverTouchesCodeWhenColumnsWrap) {
    const std::string code(32766, 'a');  // code + " {" reaches column 32768
    // Read as a signed 16-bit value, column 32768 is -32768. That is below 50, so the comparison
    // with the column alone would keep the comment, but the distance 50 + 32768 = 32818 wraps as
    // well, to -32718. Only the further demand for at least one space sends the comment to its own
    // line.
    QueueList* pQueue = MakeQueue({CodeAt(0, code, 1, "// c"), BraceAt(0)});
    pQueue = ReformatBraces(pQueue, BraceConfig(50));
    ASSERT_NE(pQueue, nullptr);
    EXPECT_EQ(Describe(pQueue), Describe({CommentAt(0, "// c", 50), CodeAt(0, code + " {")}));
    delete pQueue;

    // Wrapped but with room left: the comment stays, with at least one space.
    const std::string shorter(40000, 'a');
    pQueue = MakeQueue({CodeAt(0, shorter, 1, "// c"), BraceAt(0)});
    pQueue = ReformatBraces(pQueue, BraceConfig(50));
    ASSERT_NE(pQueue, nullptr);
    ASSERT_EQ(pQueue->status(), 1);
    const auto* pLine = static_cast<const OutputStruct*>(pQueue->peek(1));
    EXPECT_STREQ(pLine->pComment, "// c");
    // Here the end of the code, 40002, wraps to -25534, and the distance to column 50 comes to
    // 25584, which still fits in 16 bits. The test asks only for a gap, not for that number.
    EXPECT_GE(pLine->filler, 1);
    delete pQueue;
    EXPECT_EQ(linesAlive, 0);
}

// The indentation pass marks a front line it has raised, so that the line is
// not raised again when a comment line is put in front of it. The joined line
// is that line's record and keeps the mark; a moved comment's line is new.
TEST_F(BracePlacement, JoinedLineKeepsTheCodeLinesBookkeeping) {
    QueueList* pQueue = MakeQueue({CodeAt(12, "if (abc)", 2, "// c"), BraceAt(8, "{", 3, "// d")});
    // Keeps the address of the code line's record to find it again after the pass. "if (abc) {" at
    // indentation 12 ends at 22, past column 20, so the code's comment takes the first place and
    // this record has to turn up as the second line, with its mark.
    auto* pCodeLine = static_cast<OutputStruct*>(pQueue->peek(1));
    pCodeLine->indentApplied = True;
    pQueue = ReformatBraces(pQueue, BraceConfig(20));
    ASSERT_NE(pQueue, nullptr);
    ASSERT_EQ(Describe(pQueue), Describe({CommentAt(0, "// c", 20), CodeAt(12, "if (abc) {"),
                                          CommentAt(0, "// d", 20)}));
    EXPECT_EQ(pQueue->peek(2), pCodeLine);
    EXPECT_EQ(static_cast<OutputStruct*>(pQueue->peek(1))->indentApplied, False);
    EXPECT_EQ(static_cast<OutputStruct*>(pQueue->peek(2))->indentApplied, True);
    EXPECT_EQ(static_cast<OutputStruct*>(pQueue->peek(3))->indentApplied, False);
    delete pQueue;
}

TEST_F(BracePlacement, NullQueueGivesNull) {
    // Null is also what a failed call returns, so a result passed on to the next call unchecked
    // stays null.
    EXPECT_EQ(ReformatBraces(nullptr, BraceConfig()), nullptr);
}

// The writer's rhythm: lines come in at the back, a call, the front line goes.
TEST_F(BracePlacement, BraceBehindAHeldBraceWaitsUntilThatOneIsWritten) {
    const Config config = BraceConfig();
    QueueList* pQueue = MakeQueue({CodeAt(0, "a;"), BraceAt(0, "}"), BraceAt(0),
                                   CodeAt(4, "if (b)", 40, "// b"), BraceAt(4)});
    // The first opening brace stands right behind a closing one and cannot be joined. The text
    // noted here shows that the pair behind it, which could be, is left alone for now.
    const std::string held = Describe(pQueue);
    pQueue = ReformatBraces(pQueue, config);
    ASSERT_NE(pQueue, nullptr);
    EXPECT_EQ(Describe(pQueue), held);

    // Lines queued while the brace is held are not looked at either, and a
    // comment line put in at the front changes nothing.
    Append(pQueue, {CodeAt(8, "while (c)"), BraceAt(8)});
    ASSERT_EQ(pQueue->putFirst(MakeRecord(CommentAt(0, "// split", 50))), 0);
    // One call before each line written, as in a real run. The description taken before the call
    // must match the one after it, so the held brace keeps blocking while its place in the queue
    // moves towards the front.
    for (const char* written : {"@0 +50 comment[// split]\n", "@0 code[a;]\n", "@0 brace[}]\n"}) {
        const std::string before = Describe(pQueue);
        pQueue = ReformatBraces(pQueue, config);
        ASSERT_NE(pQueue, nullptr);
        EXPECT_EQ(Describe(pQueue), before);
        EXPECT_EQ(WriteFront(pQueue), written);
    }
    // The held brace is at the front now and still finds nothing.
    pQueue = ReformatBraces(pQueue, config);
    ASSERT_NE(pQueue, nullptr);
    EXPECT_EQ(Describe(pQueue), Describe({BraceAt(0), CodeAt(4, "if (b)", 40, "// b"), BraceAt(4),
                                          CodeAt(8, "while (c)"), BraceAt(8)}));
    EXPECT_EQ(WriteFront(pQueue), "@0 brace[{]\n");
    // Both braces behind it join in the next call.
    pQueue = ReformatBraces(pQueue, config);
    ASSERT_NE(pQueue, nullptr);
    // Both joins happen in this one call, now that the held brace is gone. "if (b) {" at
    // indentation 4 ends at 12, so the filler drops from 40 to 38 and the comment stays at column
    // 50.
    EXPECT_EQ(Describe(pQueue),
              Describe({CodeAt(4, "if (b) {", 38, "// b"), CodeAt(8, "while (c) {")}));
    delete pQueue;
    EXPECT_EQ(linesAlive, 0);
}

// The joining done from scratch over the whole queue on every call, the
// simple way, for the bookkeeping of the real pass to be held against.
void ReferenceJoin(std::vector<Line>& lines, std::int16_t column) {
    const std::size_t none = lines.size() + 1;
    while (lines.size() >= 2) {
        std::size_t brace = none;
        // Takes the first line whose brace text starts with an opening brace; closing ones such as
        // "};" are passed over.
        for (std::size_t i = 0; i < lines.size() && brace == none; ++i) {
            if (lines[i].hasBrace && lines[i].brace[0] == '{') {
                brace = i;
            }
        }
        if (brace == none) {
            return;
        }
        std::size_t code = none;
        // Walks back from the line in front of the brace down to index 0. Brace lines and opaque
        // lines end the walk, comment and empty lines are stepped over, and the first code line
        // found decides alone: if its text holds two slashes there is no join, even where they
        // stand inside a string, as in one of the codes of RandomLine.
        for (std::size_t i = brace; i-- > 0;) {
            if (lines[i].opaque || lines[i].hasBrace) {
                break;
            }
            if (lines[i].hasCode) {
                code = lines[i].code.find("//") == std::string::npos ? i : none;
                break;
            }
        }
        // Returns instead of trying the next brace, since an opening brace that finds no code line
        // holds back those behind it.
        if (code == none) {
            return;
        }
        const Line codeLine = lines[code];
        const Line braceLine = lines[brace];
        std::vector<Line> result(lines.begin(), lines.begin() + static_cast<long>(code));
        Line joined = CodeAt(codeLine.indentSpace, codeLine.code + " " + braceLine.brace);
        if (codeLine.hasComment) {
            // The sums are made on unsigned 16-bit values and then read as signed, so a long text
            // wraps here in a fixed way instead of being cut off or widened. For usual lengths it
            // is plain arithmetic: 4 + 8 gives a start of 12, and column 50 a filler of 38.
            auto start = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(static_cast<std::uint16_t>(codeLine.indentSpace) +
                                           static_cast<std::uint16_t>(joined.code.size())));
            auto filler = static_cast<std::int16_t>(static_cast<std::uint16_t>(
                static_cast<std::uint16_t>(column) - static_cast<std::uint16_t>(start)));
            const bool open = codeLine.comment.rfind("/*", 0) == 0 &&
                              codeLine.comment.find("*/", 1) == std::string::npos;
            // Three outcomes: with room the comment stays at the column; without room an open
            // block comment stays one space behind the brace; any other goes on a line of its own,
            // pushed before the joined line so that it stands in front.
            if (start < column && filler >= 1) {
                joined = CodeAt(joined.indentSpace, joined.code, filler, codeLine.comment);
            } else if (open) {
                joined = CodeAt(joined.indentSpace, joined.code, 1, codeLine.comment);
            } else {
                result.push_back(CommentAt(0, codeLine.comment, column));
            }
        }
        // A code comment left open holds the lines between; the brace's
        // comment then follows them.
        auto staysOpen = [](const Line& line) {
            return line.hasComment && line.comment.rfind("/*", 0) == 0 &&
                   line.comment.find("*/", 1) == std::string::npos;
        };
        // Looks at the joined line, not the old code line, because a comment that was moved away
        // no longer holds the lines that follow. A brace comment left open waits too, or the lines
        // between would end up inside it.
        const bool braceCommentLast = staysOpen(joined) || staysOpen(braceLine);
        result.push_back(joined);
        if (braceLine.hasComment && !braceCommentLast) {
            result.push_back(CommentAt(0, braceLine.comment, column));
        }
        result.insert(result.end(), lines.begin() + static_cast<long>(code) + 1,
                      lines.begin() + static_cast<long>(brace));
        if (braceLine.hasComment && braceCommentLast) {
            result.push_back(CommentAt(0, braceLine.comment, column));
        }
        result.insert(result.end(), lines.begin() + static_cast<long>(brace) + 1, lines.end());
        // Every turn of the loop leaves one opening brace line fewer, because the joined line
        // carries its brace inside the code text. The loop therefore comes to an end.
        lines = result;
    }
}

Line RandomLine(std::mt19937& random) {
    static const char* const codes[] = {"x;",
                                        "if (a)",
                                        "else",
                                        "f()",
                                        "int n = 0;",
                                        "while (some_condition(with, arguments))",
                                        "if (s == \"//\")"};
    auto pick = [&random](int below) {
        return static_cast<int>(random() % static_cast<unsigned>(below));
    };
    // Indentations are multiples of 4 up to 36 and fillers run from -5 to 54. The longest code has
    // 39 characters, 41 with its brace: at indentation 0 it leaves room before column 50, from
    // indentation 12 on it does not, so comments both stay and move.
    const auto indent = static_cast<std::int16_t>(4 * pick(10));
    const std::string code = codes[pick(7)];
    const auto filler = static_cast<std::int16_t>(pick(60) - 5);
    // Twenty equal chances, shared out by the number of case labels: plain code and plain opening
    // braces come up most, so that joins are frequent, while closing braces and opaque lines come
    // often enough to hold some braces back.
    switch (pick(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            return CodeAt(indent, code);
        case 5:
            return CodeAt(indent, code, filler, "// c" + std::to_string(pick(100)));
        case 6:
            // A block comment that goes on past its line.
            return CodeAt(indent, code, filler, "/* o" + std::to_string(pick(100)));
        case 7:
        case 8:
        case 9:
        case 10:
            return BraceAt(indent);
        case 11:
            return BraceAt(indent, "{", filler,
                           (pick(2) == 0 ? "// b" : "/* b") + std::to_string(pick(100)));
        case 12:
        case 13:
            return BraceAt(indent, pick(4) == 0 ? "};" : "}");
        case 14:
        case 15:
            return CommentAt(indent, "/* m */");
        case 16:
        case 17:
            return Empty();
        default:
            return OpaqueAt(0, pick(2) == 0 ? "#endif" : "#define M \\");
    }
}

// Random runs in the writer's rhythm and out of it: lines in at the back, the
// pass, the front line written, a comment line put in at the front, the front
// line raised. After every call the queue must be what joining from scratch
// gives.
TEST_F(BracePlacement, BookkeepingGivesWhatAFreshLookAtTheWholeQueueGives) {
    // The seed is fixed, so the same runs come up each time and a failure can be repeated.
    std::mt19937 random(20261222);
    const std::int16_t columns[] = {50, 20, 8, 0};
    for (int run = 0; run < 400; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::int16_t column = columns[run % 4];
        const Config config = BraceConfig(column);
        // From 2 to 13 lines stay queued when lines are written, so code is sometimes still there
        // when its brace arrives and sometimes already gone.
        const std::int32_t keep = 2 + static_cast<std::int32_t>(random() % 12);
        // Mirrors the queue line by line. Any step that changes one must change the other in the
        // same way, or the next comparison fails for no fault of the pass.
        std::vector<Line> model;
        QueueList* pQueue = new QueueList;
        std::string trail;  // what happened, for a failure message
        // Runs the pass and the plain version on the same state and compares them. A null result
        // counts as a difference, and the check for null comes before the queue is described.
        auto call = [&]() {
            pQueue = ReformatBraces(pQueue, config);
            ReferenceJoin(model, column);
            trail += "call\n";
            return pQueue != nullptr && Describe(pQueue) == Describe(model);
        };
        bool same = true;
        for (int step = 0; step < 300 && same; ++step) {
            // Out of 100: 35 add one to three lines, 25 write down to the kept length, 20 only
            // call the pass, 8 raise the front line, 5 put a comment in front and 7 write a line
            // without a call before it. With an empty queue a draw meant for raising falls through
            // to the comment in front, and one meant for writing does nothing.
            const unsigned what = random() % 100;
            if (what < 35) {
                for (unsigned count = 1 + random() % 3; count > 0; --count) {
                    Line line = RandomLine(random);
                    Append(pQueue, {line});
                    model.push_back(line);
                    trail += "in " + Describe(line);
                }
            } else if (what < 60) {
                while (same && pQueue->status() > keep) {
                    same = call();
                    if (same) {
                        WriteFront(pQueue);
                        model.erase(model.begin());
                        trail += "written\n";
                    }
                }
            } else if (what < 80) {
                same = call();
            } else if (what < 88 && !model.empty()) {
                // Changes a line between two calls, so a pass that remembered where the code ended
                // would place the comment of a later join wrongly.
                auto* pFront = static_cast<OutputStruct*>(pQueue->peek(1));
                pFront->indentSpace = static_cast<std::int16_t>(pFront->indentSpace + 4);
                model.front().indentSpace =
                    static_cast<std::int16_t>(model.front().indentSpace + 4);
                trail += "front raised\n";
            } else if (what < 93) {
                Line comment = CommentAt(0, "// split", column);
                // Moves every queued line one place back without the pass being called, so a
                // position remembered from the last call no longer points at the same line.
                ASSERT_EQ(pQueue->putFirst(MakeRecord(comment)), 0);
                model.insert(model.begin(), comment);
                trail += "in front " + Describe(comment);
            } else if (!model.empty()) {
                WriteFront(pQueue);
                model.erase(model.begin());
                trail += "written\n";
            }
        }
        // Empties the queue with a call before each line. After a difference this loop is skipped,
        // and the checks below then fail on the state as it was, with the trail of steps in the
        // message.
        while (same && pQueue->status() > 0) {
            same = call();
            if (same) {
                WriteFront(pQueue);
                model.erase(model.begin());
            }
        }
        ASSERT_NE(pQueue, nullptr) << trail;
        EXPECT_EQ(Describe(pQueue), Describe(model)) << trail;
        delete pQueue;
        ASSERT_EQ(linesAlive, 0);
    }
}

// Each allocation of the pass fails in turn: the result is null, and the
// queue with every line on it is gone, each line once, with nothing leaked.
TEST_F(BracePlacement, RunningOutOfMemoryDestroysTheQueueAndItsLines) {
    struct SweepRow {
        const char* name;
        std::vector<Line> in;
        std::vector<Line> out;
        std::int16_t commentsWithCode;
        long allocations;  // the joined texts, comment lines and ring growth
    };
    // Sixteen lines go in. With comment column 0 both comments get lines of their own, so although
    // the brace line goes away seventeen come out, one more than the queue held at first.
    std::vector<Line> full(14, CodeAt(0, "s;"));
    full.push_back(CodeAt(0, "f()", 1, "// a"));
    full.push_back(BraceAt(0, "{", 1, "// b"));
    std::vector<Line> fullOut(14, CodeAt(0, "s;"));
    fullOut.insert(fullOut.end(), {CommentAt(0, "// a"), CodeAt(0, "f() {"), CommentAt(0, "// b")});
    const SweepRow rows[] = {
        {"a full ring grows for the comment lines", full, fullOut, 0, 3},
        {"a second join fails after a first one",
         {CodeAt(0, "f()", 47, "// a"), BraceAt(0), CommentAt(0, "// m"),
          CodeAt(42, "if (a)", 2, "// c"), BraceAt(42, "{", 7, "// d"), CodeAt(46, "x;")},
         {CodeAt(0, "f() {", 45, "// a"), CommentAt(0, "// m"), CommentAt(0, "// c", 50),
          CodeAt(42, "if (a) {"), CommentAt(0, "// d", 50), CodeAt(46, "x;")},
         50,
         3},
    };
    for (const SweepRow& row : rows) {
        SCOPED_TRACE(row.name);
        const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            // Built anew in every run, since the call uses up the queue, and before begin(), so
            // that no allocation made here is counted or failed.
            QueueList* pQueue = MakeQueue(row.in);
            run.begin();
            QueueList* pResult = ReformatBraces(pQueue, BraceConfig(row.commentsWithCode));
            run.end();
            if (run.clean()) {
                ASSERT_NE(pResult, nullptr);
                EXPECT_EQ(Describe(pResult), Describe(row.out));
            } else {
                EXPECT_EQ(pResult, nullptr);
            }
            // In a failing run this deletes null, which does nothing. The count below can then
            // reach 0 only if the pass itself destroyed the queue with its lines.
            delete pResult;
            EXPECT_EQ(linesAlive, 0);
        });
        EXPECT_EQ(allocations, row.allocations);
    }
}

// The whole pipeline with braces on the code line. Each input also goes
// through with braces on lines of their own, which must come out differently.
TEST_F(BracePlacement, FormatsWholeInputsWithBracesOnTheCodeLine) {
    struct FormatRow {
        const char* name;
        std::int16_t commentsWithCode;
        std::int16_t queueBuffer;
        std::string input;
        std::string expected;
        // False marks rows where the brace stays on its own line. Their output is no sign of
        // joining, so the comparison with the other brace setting is left out for them.
        bool joins = true;
    };
    const std::string spaces38(38, ' ');
    const std::string spaces50(50, ' ');
    std::string comments;
    // With the code line these make twelve lines in front of the brace, so a look-ahead of 12
    // still holds the code line when the brace comes and one of 10 does not.
    for (int i = 1; i <= 11; ++i) {
        comments += "// " + std::to_string(i) + "\n";
    }
    const FormatRow rows[] = {
        {"function and if, the comment kept at its column", 50, 10,
         "void f()\n{\nif (a) // check\n{\nx = 1;\n}\n}",
         "void f() {\n    if (a) {" + spaces38 + "// check\n        x = 1;\n    }\n}\n"},
        {"empty and comment lines between code and brace stay behind the joined line", 50, 10,
         "void f()\n\n// note\n{\nx;\n}", "void f() {\n\n// note\n    x;\n}\n"},
        {"a brace behind a closing brace keeps its own line", 50, 10,
         "void f()\n{\n{\na;\n}\n{\nb;\n}\n}",
         "void f() { {\n        a;\n    }\n    {\n        b;\n    }\n}\n"},
        {"the brace's comment goes on a line of its own behind the joined line", 50, 10,
         "void f()\n{ // body\nx;\n}", "void f() {\n" + spaces50 + "// body\n    x;\n}\n"},
        {"a code comment without room goes in front, the brace's comment behind", 6, 10,
         "f(ab) // c\n{ // d\n}", "      // c\nf(ab) {\n      // d\n}\n"},
        {"a look-ahead that reaches the code line joins across eleven comment lines", 50, 12,
         "void f()\n" + comments + "{\nx;\n}", "void f() {\n" + comments + "    x;\n}\n"},
        {"a shorter look-ahead has written the code line before the brace comes", 50, 10,
         "void f()\n" + comments + "{\nx;\n}", "void f()\n" + comments + "{\n    x;\n}\n", false},
        {"a line comment that a quote kept in the code text takes no brace", 50, 10,
         "if (c != ']') // skip ']'\n{\nx;\n}", "if (c != ']') // skip ']'\n{\n    x;\n}\n", false},
    };
    for (const FormatRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config config = BraceConfig(row.commentsWithCode);
        config.queueBuffer = row.queueBuffer;
        EXPECT_FORMAT(config, row.input, row.expected);
        if (row.joins) {
            // A copy with only the brace setting changed, so a difference in the output can come
            // from nothing else.
            Config ownLines = config;
            ownLines.braceOnNewLine = True;
            EXPECT_NE(formatText(ownLines, row.input), row.expected);
        }
    }
    // The look-ahead rows differ only in queueBuffer.
    Config longer = BraceConfig();
    longer.queueBuffer = 12;
    Config shorter = BraceConfig();
    shorter.queueBuffer = 10;
    const std::string input = "void f()\n" + comments + "{\nx;\n}";
    EXPECT_NE(formatText(longer, input), formatText(shorter, input));
}

// Directive and continued lines never take a brace, and the
// search for a code line does not go past them.
TEST_F(BracePlacement, BraceBehindAnOpaqueLineKeepsItsOwnLine) {
    // A brace put behind "#endif" would become part of the directive, and one put on the last line
    // of a continued macro would become part of the macro's text. In both inputs the brace belongs
    // to the code that follows.
    EXPECT_FORMAT(BraceConfig(), "#if A\nvoid f(int a)\n#else\nvoid f()\n#endif\n{\nx;\n}",
                  "#if A\nvoid f(int a)\n#else\nvoid f()\n#endif\n{\n    x;\n}\n");
    EXPECT_FORMAT(BraceConfig(), "#define SUM 1 \\\n  + 2\n{\nx;\n}",
                  "#define SUM 1 \\\n  + 2\n{\n    x;\n}\n");
}

}  // namespace
