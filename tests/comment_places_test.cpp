#include "formatter/decode/comment_places.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formatter/decode/line_as_read.h"
#include "formatter/decode/line_decoder.h"
#include "formatter/model/line_items.h"
#include "settings/config.h"
#include "tests/random_texts.h"
#include "tests/test_support.h"

namespace {

void DiscardPieces(QueueList& queue) {
    while (queue.status() > 0) {
        CleanInputStruct(static_cast<InputStruct*>(queue.takeNext()));
    }
}

// The decoder keeps the column of a line that becomes one piece at its first
// byte that is not blank, and a copy of any other line, as it was read.
TEST(LineAsRead, DecoderKeepsTheColumnOfALonePieceOrTheWholeLine) {
    struct Row {
        std::string line;
        Boolean inBlockComment;
        std::int16_t tabWidth;
        bool whole;
        std::int32_t column;
    };
    const Row rows[] = {
        {"x = 1;", False, 8, false, 0},
        {"   {", False, 8, false, 3},
        {"     \t};", False, 8, false, 8},
        {"  \t\tint a;", False, 8, false, 16},
        {"\t x;", False, 4, false, 5},
        {"\t\tx;", False, 8, false, 16},
        {"\t\t\t\t\tx;", False, 8, false, 40},
        {"\t\t\t\t\t\t\t\t\tx;", False, 4, false, 36},
        {"         x;", False, 8, false, 9},
        {"        \tx;", False, 8, false, 16},
        {"    \t   x;", False, 8, false, 11},
        {"\t  \t#include <a>", False, 8, false, 16},
        {"      // note", False, 8, false, 6},
        {"   /* opens", False, 8, false, 3},
        {"   still */", True, 8, false, 3},
        {"    ", False, 8, false, 4},
        {"", False, 8, false, 0},
        {"  if (a) {", False, 8, true, 0},
        {"  x = 1;  // note", False, 8, true, 0},
        {"  } else {", False, 8, true, 0},
        {"\t\"{\";", False, 8, true, 0},
        {"  done */ x;", True, 8, true, 0},
    };
    for (const Row& row : rows) {
        LineAsRead asRead(row.tabWidth);
        QueueList queue;
        Boolean inBlockComment = row.inBlockComment;
        LineCarry carry;
        ASSERT_EQ(DecodeLine(HeapText(row.line), row.line.size(), inBlockComment, &queue, carry,
                             InlineComments::FirstOfPass, &asRead),
                  0);
        DiscardPieces(queue);
        EXPECT_EQ(asRead.whole(), row.whole) << "«" << row.line << "»";
        if (row.whole) {
            EXPECT_EQ(std::string(asRead.text(), asRead.length()), row.line);
        } else {
            EXPECT_EQ(asRead.leadColumn(), row.column) << "«" << row.line << "»";
        }
    }
}

// The pieces of each line with every place mark puts on them.
std::string DescribeMarks(const QueueList& queue) {
    std::string out;
    for (std::int32_t position = 1; position <= queue.status(); ++position) {
        const auto& piece = *static_cast<const InputStruct*>(queue.peek(position));
        out +=
            DescribePiece(piece, piece.pData) + " at " + std::to_string(piece.inputColumn) +
            (piece.firstOnLine == True ? " first" : "") +
            (piece.gluedToName == True ? " glued" : "") + " column " +
            std::to_string(piece.column) + " gap " + std::to_string(piece.gap) +
            (piece.continuesComment == True ? " goes on by " + std::to_string(piece.commentOffset)
                                            : "") +
            "\n";
    }
    return out;
}

// Marks lines whose pieces came the shortcuts' way, told to the places by the
// decoder, or by the general route with every line copied whole first, which
// has every piece found in the line again.
std::string MarkLines(const Config& config, const std::vector<std::string>& lines,
                      bool copyEveryLine) {
    CommentPlaces places(config);
    QueueList queue;
    Boolean inBlockComment = False;
    LineCarry carry;
    std::string out;
    for (const std::string& line : lines) {
        const Boolean beganInComment = inBlockComment;
        char* pLine = HeapText(line);
        std::int16_t result;
        if (copyEveryLine) {
            places.lineAsRead()->keepLine(pLine, line.size());
            result = DecodeLineFully(pLine, inBlockComment, &queue, carry);
        } else {
            result = DecodeLine(pLine, line.size(), inBlockComment, &queue, carry,
                                InlineComments::FirstOfPass, places.lineAsRead());
        }
        if (result != 0) {
            return "decoding failed";
        }
        places.mark(&queue, beganInComment, inBlockComment);
        out += DescribeMarks(queue) + "--\n";
        DiscardPieces(queue);
    }
    return out;
}

// Random lines over the bytes the decoder and the marks look at, indented
// with spaces and tabs, five at a time so that comments go on from line to
// line: what the decoder keeps of a line must give the same marks as the line
// itself, for every setting that asks for them.
TEST(CommentPlaces, MarksTheSameFromWhatTheDecoderKeepsAsFromTheWholeLine) {
    Config comments{};
    SetCommandLineDefaults(comments);
    comments.indentComments = True;
    comments.keepCommentGap = True;
    Config code = comments;
    code.indentComments = False;
    code.keepCommentGap = False;
    code.keepContinuation = True;
    Config both = comments;
    both.keepContinuation = True;
    both.useTabs = True;
    both.indentSpacing = 4;
    const Config* configs[] = {&comments, &code, &both};

    const char alphabet[] = "{}/*\"';a #\\(x) \t\t  ";
    std::uint32_t state = 4711;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    };
    int differences = 0;
    for (int round = 0; round < 20000 && differences < 5; ++round) {
        std::vector<std::string> lines(5);
        for (std::string& line : lines) {
            line.assign(next() % 6, next() % 3 == 0 ? '\t' : ' ');
            const std::size_t size = next() % 16;
            for (std::size_t index = 0; index < size; ++index) {
                line.push_back(alphabet[next() % (sizeof alphabet - 1)]);
            }
        }
        for (const Config* pConfig : configs) {
            const std::string kept = MarkLines(*pConfig, lines, false);
            const std::string whole = MarkLines(*pConfig, lines, true);
            if (kept != whole) {
                ++differences;
                ADD_FAILURE() << "lines «" << lines[0] << "» «" << lines[1] << "» «" << lines[2]
                              << "» «" << lines[3] << "» «" << lines[4]
                              << "»\nfrom what the decoder kept:\n"
                              << kept << "from the whole lines:\n"
                              << whole;
            }
        }
    }
}

}  // namespace

// Shortcuts held to the general route they stand in for.
namespace {

using random_texts::Random;
using random_texts::RandomText;

// keepLead takes the column of an indentation of spaces alone or of tabs
// alone from its length, testing eight bytes at a time; as_read::ColumnOf
// counts any indentation byte by byte.
TEST(LineAsRead, LeadColumnOfSpacesOrTabsAloneIsTheColumnCountedByteByByte) {
    const std::vector<std::string> blanks = {" ", " ", "\t", "\t", "\f", "\v", "\r"};
    Random random(2104);
    for (std::int16_t tabWidth : {1, 2, 3, 4, 8}) {
        SCOPED_TRACE("tab width " + std::to_string(tabWidth));
        LineAsRead asRead(tabWidth);
        std::vector<std::string> leads;
        for (std::size_t length = 0; length <= 40; ++length) {
            leads.push_back(std::string(length, ' '));
            leads.push_back(std::string(length, '\t'));
            for (std::size_t at = 0; at < length; ++at) {
                std::string spaces(length, ' ');
                spaces[at] = '\t';
                leads.push_back(spaces);
                std::string tabs(length, '\t');
                tabs[at] = ' ';
                leads.push_back(tabs);
            }
        }
        for (int round = 0; round < 2000; ++round) {
            leads.push_back(RandomText(random, blanks, 30));
        }
        for (const std::string& lead : leads) {
            const std::string line = lead + "x = 1;";
            asRead.keepLead(line.c_str(), lead.size());
            ASSERT_EQ(asRead.leadColumn(), as_read::ColumnOf(line.c_str(), lead.size(), tabWidth))
                << "on «" << visible(lead) << "»";
        }
    }
}

}  // namespace
