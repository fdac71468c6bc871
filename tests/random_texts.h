// Repeatable random texts for the tests that hold a shortcut to the general
// route it stands in for: both run on the same texts, which must come out the
// same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace random_texts {

// A repeatable stream of random numbers.
class Random {
  public:
    explicit Random(std::uint32_t seed) : state(seed) {}
    // 0 to bound - 1.
    std::uint32_t below(std::uint32_t bound) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t high = (state >> 16) & 0x7FFF;
        state = state * 1103515245u + 12345u;
        return ((high << 15) | ((state >> 16) & 0x7FFF)) % bound;
    }
    bool oneIn(std::uint32_t count) { return below(count) == 0; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(static_cast<std::uint32_t>(items.size()))];
    }

  private:
    std::uint32_t state;
};

// Bits of code text without a quote: brackets of every kind, the bytes of
// numbers and names around them, blanks, comment marks and runs long enough
// to fill a sixteen-byte block.
inline const std::vector<std::string> kQuotelessBits = {"(",        ")",        "[",
                                                        "]",        "{",        "}",
                                                        "(",        ")",        "(",
                                                        "[",        "{",        " ",
                                                        " ",        "\t",       "a",
                                                        "b1",       "_x",       "if",
                                                        "f(",       "x = ",     ";",
                                                        ",",        ".",        "0",
                                                        "9",        "//",       "/*",
                                                        "*/",       "#",        "\\",
                                                        ":",        "->",       "0123456789abcdef",
                                                        "{{{{{{{{", "))))))))", "<[(",
                                                        "})]",      "\x7F",     "\xC3\xA9",
                                                        "\x01"};

// The same with the literals the counts must read as the compiler does:
// string and character literals, escapes, digit separators, raw strings.
inline std::vector<std::string> CodeBits() {
    std::vector<std::string> bits = kQuotelessBits;
    for (const char* pBit :
         {"\"",    "'",       "\"",         "'",    "\\\"", "\\'", "\\\\",   "1'000",      ".5'0",
          "0x1'F", "0b1'0'1", "'('",        "')'",  "'['",  "'}'", "\"(\"",  "\")\\\"(\"", "'\\''",
          "R\"(",  ")\"",     "R\"x(a)x\"", "u8\"", "L'",   "a'b", "'\\\\'", "\"{\\\"}\""}) {
        bits.emplace_back(pBit);
    }
    return bits;
}

inline std::string RandomText(Random& random, const std::vector<std::string>& bits,
                              std::uint32_t mostBits) {
    std::string text;
    for (std::uint32_t count = random.below(mostBits + 1); count > 0; --count) {
        text += random.pick(bits);
    }
    return text;
}

// Hand-picked code texts for the counts: every length around a block of
// sixteen bytes, quotes where a block begins, ends or overlaps the one
// before, literals that hold brackets, and the longest text the sixteen-byte
// count takes.
struct TextRow {
    std::string name;
    std::string text;
};

inline std::vector<TextRow> CountRows() {
    std::vector<TextRow> rows = {
        {"empty", ""},
        {"digit separators", "f(1'000, g[2]) + h({0x1'F})"},
        {"a digit separator after a dot", "f(.5'0, g('('));"},
        {"a digit separator after a whole number", "f(0.5'0, g('('));"},
        {"an escaped quote in a string", "f(\"\\\")\", (x)) + g(["},
        {"an escaped backslash before the closing quote", "f(\"\\\\\", (x)) + g(["},
        {"character literals of brackets", "if (c == '(' || c == ']' || c == '{') {"},
        {"a raw string", "s = R\"x(a(b]c)x\" + f(("},
        {"a string left open", "f(\"abc(((( and more (((("},
        {"a character literal left open", "f(g(h[i{'((((((((((((((("},
        {"comment marks in the code", "x = a // (b [c {d /* (e */ (f"},
        {"tabs", "\tf(\t[\t{\t}\t]\t)\t(\t(\t(\t(\t(\t("},
        {"bytes above 0x7F", "f(\xC3\xA9, \xFF[\x80{\xC3\xA9}]) + (("},
        {"a long line of one statement",
         "result = compute(first[index], second(index + 1), {third, fourth}, "
         "fifth[(a + b) * c]) + more(a, (b), [c], {d}, (((e))));"},
    };
    for (std::size_t length : {15, 16, 17, 31, 32, 33, 47, 48, 49}) {
        std::string mixed;
        for (std::size_t at = 0; at < length; ++at) {
            mixed += "([{a}])("[at % 8];
        }
        rows.push_back({"mixed brackets, " + std::to_string(length) + " bytes", mixed});
        for (std::size_t quote : {std::size_t{0}, length / 2, length - 1}) {
            std::string quoted = std::string(length, '(');
            quoted[quote] = quote % 2 == 0 ? '"' : '\'';
            rows.push_back(
                {std::to_string(length) + " bytes, a quote at byte " + std::to_string(quote),
                 quoted});
        }
    }
    for (std::size_t length : {2031, 2032, 2033, 4000}) {
        rows.push_back({std::to_string(length) + " opening parentheses", std::string(length, '(')});
        rows.push_back({std::to_string(length) + " closing brackets", std::string(length, ']')});
    }
    rows.push_back({"a quote in the last, overlapping block", std::string(20, '(') + "\")\""});
    rows.push_back({"a quote at the end of a long line", std::string(100, '{') + "'"});
    return rows;
}

}  // namespace random_texts
