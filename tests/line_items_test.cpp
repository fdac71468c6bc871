#include "formatter/model/line_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "memory/record_pool.h"

namespace {

// Records are kept for reuse per thread: one released on this thread comes
// back on this thread's next take, and a take on another thread, which may
// run at the same time, never sees it.
TEST(LineItems, RecordsAreKeptForReuseOnTheirOwnThread) {
    if (!RecordPool::kKeepsRecords) {
        GTEST_SKIP() << "records are not kept under the address sanitizer";
    }
    ReleaseKeptRecords();
    auto* pFirst = new (std::nothrow) InputStruct;
    ASSERT_NE(pFirst, nullptr);
    void* pReleased = pFirst;
    delete pFirst;

    void* pTakenThere = nullptr;
    std::thread other([&pTakenThere] {
        auto* pThere = new (std::nothrow) InputStruct;
        pTakenThere = pThere;
        delete pThere;
        // And that thread's store is its own: its record comes back there.
        auto* pAgain = new (std::nothrow) InputStruct;
        EXPECT_EQ(static_cast<void*>(pAgain), pTakenThere);
        delete pAgain;
        ReleaseKeptRecords();  // as a run on that thread would when it ends
    });
    other.join();
    EXPECT_NE(pTakenThere, nullptr);
    EXPECT_NE(pTakenThere, pReleased);

    auto* pHere = new (std::nothrow) InputStruct;
    EXPECT_EQ(static_cast<void*>(pHere), pReleased);
    delete pHere;
    ReleaseKeptRecords();
}

}  // namespace

namespace {

// The facts a line keeps, shown one per field, so that a row compares them
// all at once.
std::string DescribeFacts(const OutputStruct& line) {
    static const char* const kKinds[] = {"empty", "comment", "code", "brace", "opaque"};
    std::string text = kKinds[static_cast<int>(line.summary.kind)];
    text += " length " + std::to_string(line.textLength());
    const char last = line.lastByte();
    text += " last " + (last == '\0' ? std::string("NUL") : std::string(1, last));
    text += " word " + std::to_string(line.leadingWord());
    text += line.endsWithLabel() ? " label" : "";
    text += line.commentStaysOpen() ? " open" : "";
    if (line.lengthBeforeLineComment() != line.textLength()) {
        text += " code " + std::to_string(line.lengthBeforeLineComment());
    }
    return text;
}

char* Text(const char* pText) {
    if (pText == nullptr) {
        return nullptr;
    }
    char* pCopy = new char[std::strlen(pText) + 1];
    std::strcpy(pCopy, pText);
    return pCopy;
}

// Each fact follows the texts as they are set: the keyword read after the
// brace of a cuddled line, a label's colon only at the end of a label line,
// a block comment left open only when its last one is.
TEST(LineItems, FactsFollowTheTextsAsTheyAreSet) {
    struct Row {
        const char* name;
        const char* pCode;
        const char* pBrace;
        const char* pComment;
        Boolean opaque;
        Boolean cuddled;
        const char* expected;
    };
    const Row rows[] = {
        {"empty line", nullptr, nullptr, nullptr, False, False, "empty length 0 last NUL word -1"},
        {"comment alone", nullptr, nullptr, "// a", False, False,
         "comment length 0 last NUL word -1"},
        {"open block comment", nullptr, nullptr, "/* a */ /* b", False, False,
         "comment length 0 last NUL word -1 open"},
        {"closed block comment", "x;", nullptr, "/* a */", False, False,
         "code length 2 last ; word -1"},
        {"keyword as a whole word", "for (;;)", nullptr, nullptr, False, False,
         "code length 8 last ) word 2"},
        {"keyword as part of a word", "format(s);", nullptr, nullptr, False, False,
         "code length 10 last ; word -1"},
        {"cuddled brace reads the code after it", "} else", nullptr, nullptr, False, True,
         "code length 6 last e word 3"},
        {"same text not cuddled", "} else", nullptr, nullptr, False, False,
         "code length 6 last e word -1"},
        {"case label", "case 1:", nullptr, nullptr, False, False,
         "code length 7 last : word 4 label"},
        {"default label, blanks before its colon", "default :", nullptr, nullptr, False, False,
         "code length 9 last : word 5 label"},
        {"default of a defaulted function is no label", "default;", nullptr, nullptr, False, False,
         "code length 8 last ; word -1"},
        {"line comment left in the code", "b = 'x';  // don't", nullptr, nullptr, False, False,
         "code length 18 last t word -1 code 8"},
        {"slashes in a literal", "s = \"a//b\"; c = '/';", nullptr, nullptr, False, False,
         "code length 20 last ; word -1"},
        {"access label", "private slots:", nullptr, nullptr, False, False,
         "code length 14 last : word -1 label"},
        {"no label before a scope", "a::b:", nullptr, nullptr, False, False,
         "code length 5 last : word -1"},
        {"brace", nullptr, "};", nullptr, False, False, "brace length 2 last ; word -1"},
        {"directive", "#if A", nullptr, nullptr, True, False, "opaque length 5 last A word -1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OutputStruct line;
        line.setCode(Text(row.pCode), row.opaque, row.cuddled);
        line.setBrace(Text(row.pBrace));
        line.setComment(Text(row.pComment));
        EXPECT_EQ(DescribeFacts(line), row.expected);
    }
}

// Facts asked for once are worked out again when the text changes: a text
// handed out, or a new one set in place of the old.
TEST(LineItems, FactsAreWorkedOutAgainWhenATextChanges) {
    OutputStruct line;
    line.setCode(Text("if (a)"));
    line.setComment(Text("/* note"));
    EXPECT_EQ(DescribeFacts(line), "code length 6 last ) word 0 open");
    char* pOld = line.pCode;
    line.setCode(JoinedText(pOld, "{", true));
    delete[] pOld;
    delete[] line.takeComment();
    EXPECT_EQ(DescribeFacts(line), "code length 8 last { word 0");
    EXPECT_EQ(std::string(line.pCode), "if (a) {");
}

// A line that takes in a later line's text covers that line's input lines
// too; a line whose input lines are not known changes nothing.
TEST(LineItems, JoinedLinesCoverTheInputLinesOfBoth) {
    OutputStruct code;
    code.setInputLines(4, 4);
    OutputStruct brace;
    brace.setInputLines(6, 6);
    OutputStruct unknown;
    code.widenInputLines(brace);
    code.widenInputLines(unknown);
    EXPECT_EQ(code.summary.firstInputLine, 4u);
    EXPECT_EQ(code.summary.lastInputLine, 6u);
    unknown.widenInputLines(code);
    EXPECT_EQ(unknown.summary.firstInputLine, 4u);
    EXPECT_EQ(unknown.summary.lastInputLine, 6u);
}

}  // namespace
