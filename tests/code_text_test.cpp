#include "formatter/model/code_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formatter/decode/decoder_bytes.h"
#include "formatter/decode/line_carry.h"
#include "formatter/decode/line_scanner.h"
#include "tests/random_texts.h"

namespace {

using code_text::BraceBalance;
using code_text::BracketBalance;
using code_text::ForEachInCode;
using code_text::ForEachInCodeByTokens;
using code_text::ParenBalance;
using code_text::ScannedBracketBalance;
using code_text::ScannedParenBalance;
using random_texts::CodeBits;
using random_texts::CountRows;
using random_texts::kQuotelessBits;
using random_texts::Random;
using random_texts::RandomText;
using random_texts::TextRow;

// The positions ForEachInCode, or with byTokens ForEachInCodeByTokens, hands
// on for Bytes, up to and with the first at which stopAt returns true.
template <char... Bytes, typename StopAt>
std::vector<std::size_t> Visited(const std::string& text, bool byTokens, StopAt stopAt) {
    std::vector<std::size_t> visited;
    auto onByte = [&](std::size_t at) {
        visited.push_back(at);
        return !stopAt(at);
    };
    if (byTokens) {
        ForEachInCodeByTokens<Bytes...>(text.data(), text.size(), onByte);
    } else {
        ForEachInCode<Bytes...>(text.data(), text.size(), onByte);
    }
    return visited;
}

template <char... Bytes>
std::vector<std::size_t> Visited(const std::string& text, bool byTokens) {
    return Visited<Bytes...>(text, byTokens, [](std::size_t) { return false; });
}

// The three counts of a code text, as the counts' callers see them.
struct Counts {
    std::int32_t parens;
    std::int32_t brackets;
    std::int32_t braces;
};

std::string Describe(const Counts& counts) {
    return "parentheses " + std::to_string(counts.parens) + ", brackets " +
           std::to_string(counts.brackets) + ", braces " + std::to_string(counts.braces);
}

Counts CountsOf(const std::string& text) {
    return {ParenBalance(text.data(), text.size()), BracketBalance(text.data(), text.size()),
            BraceBalance(text.data(), text.size())};
}

// What the reading passes over: each row counts the brackets of a text whose
// literals or numbers hold brackets or quotes. The counts are made the fast
// way, and the byte-by-byte reading must hand on the same brackets.
TEST(CodeText, CountsPassOverLiteralsAsTheCompilerReadsThem) {
    struct Row {
        const char* name;
        std::string text;
        Counts expected;
    };
    const std::vector<Row> rows = {
        {"a digit separator after a dot", "f(.5'0, g('('));", {0, 0, 0}},
        {"a digit separator after a whole number", "f(0.5'0, g('('));", {0, 0, 0}},
        {"digit separators in thousands", "g(1'000, '(', [1'0]", {1, 1, 0}},
        {"a digit separator in a hexadecimal number", "f(0x1'F, '{'", {1, 1, 0}},
        {"a digit separator after an exponent's sign", "f(1e+1'0, '(')", {0, 0, 0}},
        {"a character literal right after a number", "f(1'(')", {0, 0, 0}},
        // «1e+'a» is one number, as «1e+1'0» is; the quote after it opens a literal.
        {"a digit separator right after an exponent's sign", "f(1e+'a'(", {1, 1, 0}},
        {"an escaped quote", "f('\\'', \"\\\")\", (", {2, 2, 0}},
        {"an escaped backslash before the closing quote", "f(\"\\\\\", (x)", {1, 1, 0}},
        {"a raw string holding quotes", "s = R\"(say \"(\")\" + f(", {1, 1, 0}},
        {"a raw string with a delimiter", "s = R\"x()\")x\" + f({", {1, 2, 1}},
        {"a raw string with the prefix u8R", "f(u8R\"(\")\", g(", {2, 2, 0}},
        {"a raw string with the prefix LR", "f(LR\"(\")\", g(", {2, 2, 0}},
        {"a raw string with the prefix uR", "f(uR\"(\")\", g(", {2, 2, 0}},
        {"a raw string with the prefix UR", "f(UR\"(\")\", g(", {2, 2, 0}},
        {"a raw string left open", "f(R\"(abc)(", {1, 1, 0}},
        {"a name ending in R is no raw prefix", "f(xR\"(\", g(", {2, 2, 0}},
        {"a literal's suffix R is no raw prefix", "f(\"\"R\"(\", g(", {2, 2, 0}},
        {"a delimiter of 17 bytes opens no raw string",
         "f(R\"12345678901234567(\")12345678901234567\", (",
         {0, 0, 0}},
        {"a string left open", "f(\"abc((", {1, 1, 0}},
        {"braces in literals", "x = {'{', \"}\", u8'{'}", {0, 0, 0}},
        {"literals with suffixes", "f(\"a\"_s, '('_c, \")\"sv", {1, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Describe(CountsOf(row.text)), Describe(row.expected))
            << "on «" << row.text << "»";
        EXPECT_EQ((Visited<'(', ')', '[', ']', '{', '}'>(row.text, true)),
                  (Visited<'(', ')', '[', ']', '{', '}'>(row.text, false)));
    }
}

// ForEachInCode leaps from one byte it looks for or quote to the next and
// reads the tokens around a quote; ForEachInCodeByTokens reads every byte
// in turn. Both hand on the same bytes, also when the caller stops early.
TEST(CodeText, SearchWithLeapsHandsOnTheBytesTheReadingByTokensHandsOn) {
    for (const TextRow& row : CountRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((Visited<'(', ')', '[', ']', '{', '}'>(row.text, true)),
                  (Visited<'(', ')', '[', ']', '{', '}'>(row.text, false)));
    }
    Random random(2103);
    // With the bytes that make the tokens around a quote: exponents and their
    // signs, raw prefixes and delimiters, names and suffixes.
    std::vector<std::string> codeBits = CodeBits();
    for (const char* pBit : {"1e", "0x1p", "e", "E", "+", "-", "1.", "R", "u8R", "LR", "uR", "x",
                             "\"", "\"(", ")\"", "\"x(", ")x\"", "_s", "$"}) {
        codeBits.emplace_back(pBit);
    }
    for (int round = 0; round < 40000; ++round) {
        const std::string text = RandomText(random, codeBits, round % 2 == 0 ? 12 : 40);
        SCOPED_TRACE("on «" + text + "»");
        ASSERT_EQ((Visited<'(', ')'>(text, true)), (Visited<'(', ')'>(text, false)));
        ASSERT_EQ((Visited<'(', ')', '[', ']', '{', '}'>(text, true)),
                  (Visited<'(', ')', '[', ']', '{', '}'>(text, false)));
        // As HoldsStatement asks: up to the first ";".
        auto atSemicolon = [&](std::size_t at) { return text[at] == ';'; };
        ASSERT_EQ((Visited<';', '{', '}'>(text, true, atSemicolon)),
                  (Visited<';', '{', '}'>(text, false, atSemicolon)));
    }
}

// BracketBalance and ParenBalance count a text without a quote sixteen bytes
// at a time; ScannedBracketBalance and ScannedParenBalance read it with
// ForEachInCode.
TEST(CodeText, CountsSixteenBytesAtATimeAgreeWithTheReading) {
    for (const TextRow& row : CountRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BracketBalance(row.text.data(), row.text.size()),
                  ScannedBracketBalance(row.text.data(), row.text.size()));
        EXPECT_EQ(ParenBalance(row.text.data(), row.text.size()),
                  ScannedParenBalance(row.text.data(), row.text.size()));
    }
    Random random(2101);
    const std::vector<std::string> codeBits = CodeBits();
    for (int round = 0; round < 40000; ++round) {
        const std::string text = round % 2 == 0 ? RandomText(random, kQuotelessBits, 60)
                                                : RandomText(random, codeBits, 40);
        SCOPED_TRACE("on «" + text + "»");
        ASSERT_EQ(BracketBalance(text.data(), text.size()),
                  ScannedBracketBalance(text.data(), text.size()));
        ASSERT_EQ(ParenBalance(text.data(), text.size()),
                  ScannedParenBalance(text.data(), text.size()));
    }
}

// A text that grows at its end, asked for its brace balance after each
// byte or bit added, as the piece that the pieces of a long line are joined
// onto is: the count that keeps the tokens no byte after them can change
// gives what BraceBalance gives for the whole text every time, whatever the
// bytes added (a number's separator or exponent, a raw prefix's delimiter,
// a literal's suffix, a literal left open and closed later).
TEST(CodeText, GrowingBraceCountAgreesWithTheCountOfTheWholeTextAtEveryLength) {
    std::vector<std::string> codeBits = CodeBits();
    for (const char* pBit : {"1e",
                             "0x1p",
                             "e",
                             "+",
                             "1",
                             "'",
                             "1.",
                             "R",
                             "u8R",
                             "LR",
                             "\"",
                             "\"(",
                             ")\"",
                             "\"x(",
                             ")x\"",
                             "_s",
                             "12345678901234567",
                             "x(",
                             "{",
                             "}"}) {
        codeBits.emplace_back(pBit);
    }
    const std::vector<std::string> rows = {"s = R\"x()\")x\" + f({",
                                           "f(R\"12345678901234567(\")12345678901234567\", {",
                                           "R\"abcdefgh+++({)abcdefgh+++\" {",
                                           "x = 1'{'",
                                           "x = 1e+'{'",
                                           "f(\"\"R\"({\", {"};
    Random random(2107);
    for (int round = 0; round < 20000 + static_cast<int>(rows.size()); ++round) {
        const std::string text =
            round < static_cast<int>(rows.size()) ? rows[round] : RandomText(random, codeBits, 40);
        SCOPED_TRACE("on «" + text + "»");
        code_text::GrowingBraceCount count;
        // Byte by byte in half the rounds, else a few bytes at a time.
        for (std::size_t length = 0; length <= text.size();
             length += round % 2 == 0 ? 1 : 1 + random.below(5)) {
            ASSERT_EQ(BraceBalance(text.data(), length, count), BraceBalance(text.data(), length))
                << "at length " << length;
        }
        ASSERT_EQ(BraceBalance(text.data(), text.size(), count),
                  BraceBalance(text.data(), text.size()));
    }
}

// The decoder cuts the lines by the same literals: on lines whose literals
// all close, with no comment or splice, the brackets the reading hands on
// are the ones the decoder's scan left unmarked. (A literal left open is
// read apart: the decoder passes over its quote, the counts take the rest
// of the text for the literal.) A "." would make a name the tail of a number
// before it («1.R"(")"»), so none stands between the words.
TEST(CodeText, ReadsTheLiteralsTheDecoderReads) {
    const std::vector<std::string> words = {"1'000",
                                            ".5'0",
                                            "0x1'F",
                                            "1e+1'0",
                                            "0b1'0'1",
                                            "x1",
                                            "'('",
                                            "')'",
                                            "'\\''",
                                            "u8'{'",
                                            "L'}'",
                                            "\"(\"",
                                            "\"a)\"_s",
                                            "\"\\\")\\\\\"",
                                            "R\"(\")\"",
                                            "R\"x()\")x\"",
                                            "u8R\"(]\")\"",
                                            "LR\"(\"(\")\"",
                                            "uR\"-(}\"-)\"-)-\"",
                                            "UR\"({)\"",
                                            "xR",
                                            "\"\"R",
                                            "a",
                                            "b1",
                                            "R",
                                            "u8",
                                            "$x",
                                            "\xC3\xA9"};
    const std::vector<std::string> between = {" ", "(", ")", "[", "]",  "{", "}",
                                              ";", ",", "+", "-", "= ", "<"};
    Random random(2104);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::uint32_t count = random.below(10); count > 0; --count) {
            text += random.pick(words);
            text += random.pick(between);
        }
        SCOPED_TRACE("on «" + text + "»");
        std::vector<unsigned char> marks(text.size() + 1, 0);
        LineCarry carry;
        decoding::LineFacts facts;
        decoding::ScanLine(text.c_str(), text.size(), carry, facts, marks.data());
        std::vector<std::size_t> unmarked;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if ((marks[at] & decoding::kInLiteral) == 0 &&
                std::string("()[]{};").find(text[at]) != std::string::npos) {
                unmarked.push_back(at);
            }
        }
        ASSERT_EQ((Visited<'(', ')', '[', ']', '{', '}', ';'>(text, false)), unmarked);
    }
}

}  // namespace
