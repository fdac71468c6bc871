/*
 * Tests the character filter by the text it returns and by which buffer that text is in. Most
 * tests are tables: a row's line goes through filter, which records the outcome as a Filtered, and
 * describe turns the actual and the expected outcome into strings to compare. Further tests make
 * allocations fail through alloc_control, push ten-megabyte lines through, and run the whole
 * formatter with the settings that command line words produce.
 */
#include "formatter/decode/char_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/command_line.h"
#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

// What the filter handed back for one line: null, the caller's own buffer,
// or a new one, with the text it holds.
struct Filtered {
    bool isNull = false;
    // False for a null result too, so isNull has to be looked at first.
    bool sameBuffer = false;
    std::string text;
};

// Comparing these strings checks nullness, buffer identity and text at once, and a failure prints
// all three. For null the text is left out, as there is none.
std::string describe(const Filtered& filtered) {
    if (filtered.isNull) {
        return "null";
    }
    return std::string(filtered.sameBuffer ? "same buffer" : "new buffer") + " «" +
           visible(filtered.text) + "»";
}

// Expected outcome for a line that needed no conversion: deletions shorten the text within the
// caller's buffer.
Filtered inPlace(const std::string& text) {
    return {false, true, text};
}

// Expected outcome once at least one byte became an escape, which takes four bytes where there was
// one.
Filtered newBuffer(const std::string& text) {
    return {false, false, text};
}

// Runs the filter on a heap copy of line, as the processing loop does, and
// releases whatever it returns.
Filtered filter(const std::string& line, std::int16_t stripNonAscii, Boolean quotesToOctal) {
    // Must come from new[], because ownership passes to the filter: it may hand this buffer back,
    // or release it and return another one or null.
    char* pLine = new char[line.size() + 1];
    std::memcpy(pLine, line.c_str(), line.size() + 1);
    char* pResult = StripNonPrintables(pLine, stripNonAscii, quotesToOctal);
    Filtered filtered;
    filtered.isNull = pResult == nullptr;
    // Compares addresses only. After the call pLine must not be read through, since the filter may
    // already have released it.
    filtered.sameBuffer = pResult == pLine;
    if (pResult != nullptr) {
        // Copies up to the first NUL, and has to do so before the buffer is released.
        filtered.text = pResult;
        delete[] pResult;
    }
    return filtered;
}

std::string repeat(const std::string& unit, std::size_t times) {
    std::string text;
    // Reserving the full size first spares the ten-megabyte texts repeated regrowth.
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

// The boundary bytes of both modes, with the escape each one gets.
struct ByteRow {
    const char* name;
    unsigned char value;
    // Mode 1 takes out every 0x80 to 0xFF byte listed in kBytes, while mode 3 leaves those from
    // 0xB0 up alone. The control character rows are the same in both modes.
    bool removableInMode1;
    bool removableInMode3;
    // A backslash and three octal digits, as in 0xE9 = 3*64 + 5*8 + 1, giving \351. Empty for
    // bytes that neither mode removes, where it is never used.
    const char* escape;
};

// The rows sit on both sides of each limit, so a range that is off by one fails: 0x08, 0x09 and
// 0x0A around the tab, 0x1F and 0x20, 0x7E and 0x7F, 0xAF and 0xB0.
const ByteRow kBytes[] = {
    {"0x01, the first control character", 0x01, true, true, "\\001"},
    {"0x08, backspace", 0x08, true, true, "\\010"},
    {"0x09, tab", 0x09, false, false, ""},
    {"0x0A, line feed", 0x0A, true, true, "\\012"},
    {"0x0C, form feed", 0x0C, true, true, "\\014"},
    {"0x0D, carriage return", 0x0D, true, true, "\\015"},
    {"0x1F, the last control character", 0x1F, true, true, "\\037"},
    {"0x20, space", 0x20, false, false, ""},
    {"0x7E, tilde", 0x7E, false, false, ""},
    {"0x7F, delete", 0x7F, true, true, "\\177"},
    {"0x80", 0x80, true, true, "\\200"},
    {"0xAF, the last byte below the graphic characters", 0xAF, true, true, "\\257"},
    {"0xB0, the first graphic character", 0xB0, true, false, "\\260"},
    {"0xE9", 0xE9, true, false, "\\351"},
    {"0xFF", 0xFF, true, false, "\\377"},
};

// Applies to removable bytes only; others stay whatever the place. Deleted and Kept leave the text
// in the caller's buffer, Converted moves it to a new one.
enum class Fate { Deleted, Kept, Converted };

// Where the byte stands in the line, and what happens to it there when the
// mode removes it.
struct PlaceRow {
    const char* name;
    const char* before;
    const char* after;
    Boolean quotesToOctal;
    Fate fate;
};

// The last row has its byte inside quotes, yet with -nq it is neither converted nor deleted: a
// "//" ahead of the first quote turns conversion off, and being quoted still protects the byte
// from deletion.
const PlaceRow kPlaces[] = {
    {"outside quotes", "x = a", "b;", False, Fate::Deleted},
    {"outside quotes, -nq", "x = a", "b;", True, Fate::Deleted},
    {"in a string", "s = \"a", "b\";", False, Fate::Kept},
    {"in a string, -nq", "s = \"a", "b\";", True, Fate::Converted},
    {"in a character constant", "c = '", "';", False, Fate::Kept},
    {"in a character constant, -nq", "c = '", "';", True, Fate::Converted},
    {"in a string behind a line comment, -nq", "// s = \"a", "b\";", True, Fate::Kept},
};

TEST(CharFilter, EveryBoundaryByteInEveryPlaceInBothModes) {
    for (const ByteRow& byte : kBytes) {
        for (std::int16_t mode : {std::int16_t{1}, std::int16_t{3}}) {
            for (const PlaceRow& place : kPlaces) {
                SCOPED_TRACE(std::string(byte.name) + ", mode " + std::to_string(mode) + ", " +
                             place.name);
                const std::string line =
                    std::string(place.before) + static_cast<char>(byte.value) + place.after;
                const bool removable = mode == 1 ? byte.removableInMode1 : byte.removableInMode3;
                // The unchanged line is the default and covers both bytes that are not removable
                // and places with Fate::Kept. For 0xE9 in a string with -nq, mode 1 expects a\351b
                // in a new buffer, while mode 3 keeps this default.
                Filtered expected = inPlace(line);
                if (removable && place.fate == Fate::Deleted) {
                    expected = inPlace(std::string(place.before) + place.after);
                } else if (removable && place.fate == Fate::Converted) {
                    expected = newBuffer(std::string(place.before) + byte.escape + place.after);
                }
                EXPECT_EQ(describe(filter(line, mode, place.quotesToOctal)), describe(expected));
            }
        }
    }
}

// The filter passes over long stretches of printable text several bytes at a
// time; a byte it must take out is found wherever it stands in the line, at
// every offset of lines short and long, in both modes.
TEST(CharFilter, FindsTheByteAtEveryOffsetOfTheLine) {
    for (const ByteRow& byte : kBytes) {
        for (std::int16_t mode : {std::int16_t{1}, std::int16_t{3}}) {
            const bool removable = mode == 1 ? byte.removableInMode1 : byte.removableInMode3;
            // Gives 1 + 2 + ... + 26 = 351 pairs of length and offset for each byte and mode,
            // including the first and last position and a line that is nothing but the byte.
            for (std::size_t length = 1; length <= 26; ++length) {
                for (std::size_t at = 0; at < length; ++at) {
                    SCOPED_TRACE(std::string(byte.name) + ", mode " + std::to_string(mode) +
                                 ", byte " + std::to_string(at) + " of " + std::to_string(length));
                    // The line has no quotes, so a removable byte can only be deleted here, and
                    // the result stays in the caller's buffer.
                    std::string line(length, 'x');
                    line[at] = static_cast<char>(byte.value);
                    std::string kept = line;
                    if (removable) {
                        kept.erase(at, 1);
                    }
                    EXPECT_EQ(describe(filter(line, mode, False)), describe(inPlace(kept)));
                }
            }
        }
    }
}

// One line with its settings and outcome, shared by the tables of several tests below. Lines go to
// the filter as C strings, so a NUL inside one would end it early.
struct LineRow {
    const char* name;
    std::string line;
    std::int16_t stripNonAscii;
    Boolean quotesToOctal;
    Filtered expected;
};

// In these rows a byte counts as quoted when the nearest quote before it and the nearest one after
// it are of the same kind, which is why the byte between f("a") and g("b") is converted.
// Conversion is off when "//" stands before the first double quote or, without double quotes,
// before the first single quote. That test sees deletions already made to the left: in '\x82'
// /\x01/ "\x83" the first byte is converted while the slashes are still apart, then removing \x01
// joins them and \x83 is kept.
TEST(CharFilter, DeletesKeepsAndConvertsByWhereTheBytesStand) {
    // The first row splits its literal before the b, because b is a hex digit and would otherwise
    // be read as part of the \x01 escape.
    const LineRow rows[] = {
        {"a run of removable bytes is deleted whole",
         "a\x80\x81\x01"
         "b",
         1, False, inPlace("ab")},
        {"a line of removable bytes only becomes empty in place", "\x01\x80\xff", 1, False,
         inPlace("")},
        {"a line with nothing to remove comes back untouched", "int x = 1; // \"ok\"\t", 1, True,
         inPlace("int x = 1; // \"ok\"\t")},
        {"two bytes in one string become two escapes", "s = \"\x82\x83\";", 1, True,
         newBuffer("s = \"\\202\\203\";")},
        {"a byte between two strings counts as quoted", "f(\"a\") \x82 g(\"b\");", 1, True,
         newBuffer("f(\"a\") \\202 g(\"b\");")},
        {"a byte between two strings is kept without -nq", "f(\"a\") \x82 g(\"b\");", 1, False,
         inPlace("f(\"a\") \x82 g(\"b\");")},
        {"a byte after the last quote is deleted", "s = \"a\"; \x82", 1, True,
         inPlace("s = \"a\"; ")},
        {"a comment before the first quote: quoted byte kept, unquoted one deleted",
         "// n\x83ote \"\x82\"", 1, True, inPlace("// note \"\x82\"")},
        {"a comment after the first quote does not stop conversion", "s = \"\x82\"; // c", 1, True,
         newBuffer("s = \"\\202\"; // c")},
        {"\"//\" inside the string after the first quote does not stop conversion",
         "s = \"a//b\x82\";", 1, True, newBuffer("s = \"a//b\\202\";")},
        {"the first double quote rules even after an earlier single quote",
         "c = '\x82'; // say \"hi\"", 1, True, inPlace("c = '\x82'; // say \"hi\"")},
        {"without double quotes the first single quote rules", "c = '\x82'; // x", 1, True,
         newBuffer("c = '\\202'; // x")},
        {"a \"//\" that deletion joins before the first quote stops conversion",
         "/\x01/ s = \"\x82\";", 1, True, inPlace("// s = \"\x82\";")},
        {"a joined \"//\" stops only the bytes that come after it", "'\x82' /\x01/ \"\x83\"", 1,
         True, newBuffer("'\\202' // \"\x83\"")},
        {"a \"//\" joined after the first quote changes nothing",
         "s = \"\x82\"; /\x01/ t = '\x83';", 1, True, newBuffer("s = \"\\202\"; // t = '\\203';")},
        {"block comments play no part", "/* \"\x82\" */ x\x82;", 1, True,
         newBuffer("/* \"\\202\" */ x;")},
        {"quotesToOctal other than True exactly is off", "s = \"\x82\";", 1,
         static_cast<Boolean>(1), inPlace("s = \"\x82\";")},
        {"-lg keeps the graphic bytes everywhere", "\xc4\xcd x\x7f\xaf = \"\xb0\xff\x80\";", 3,
         True, newBuffer("\xc4\xcd x = \"\xb0\xff\\200\";")},
        {"mode 0 filters nothing", "x\x01 = \"\x82\";", 0, True, inPlace("x\x01 = \"\x82\";")},
        {"mode 2 filters nothing", "x\x01 = \"\x82\";", 2, True, inPlace("x\x01 = \"\x82\";")},
        {"mode -1 filters nothing", "x\x01 = \"\x82\";", -1, True, inPlace("x\x01 = \"\x82\";")},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(describe(filter(row.line, row.stripNonAscii, row.quotesToOctal)),
                  describe(row.expected));
    }
}

TEST(CharFilter, TheTextEndsAtItsFirstNul) {
    // The explicit length of 6 takes in the bytes behind the inner NUL and the literal's own
    // terminator, so the buffer below needs no extra byte.
    const std::string bytes("a\x01\0\x01\x80", 6);
    char* pLine = new char[bytes.size()];
    std::memcpy(pLine, bytes.data(), bytes.size());
    char* pResult = StripNonPrintables(pLine, 1, True);
    // Has to stop the test on failure, because the lines below read and release pLine, which is
    // valid only if the filter returned it.
    ASSERT_EQ(pResult, pLine);
    // Deleting \x01 moves the terminator from index 2 to index 1, and the old NUL stays at index
    // 2. The \x01 and \x80 behind it are removable bytes, but they lie past the end of the text
    // and must be untouched.
    EXPECT_EQ(visible(std::string(pLine, bytes.size())),
              visible(std::string("a\0\0\x01\x80\0", 6)));
    delete[] pLine;
}

TEST(CharFilter, ConvertCharToOctalGivesThreeOctalDigits) {
    struct Row {
        unsigned char value;
        const char* escape;
    };
    const Row rows[] = {{0x00, "\\000"}, {0x01, "\\001"}, {0x07, "\\007"},
                        {0x08, "\\010"}, {0x3F, "\\077"}, {0x40, "\\100"},
                        {0x82, "\\202"}, {0xE9, "\\351"}, {0xFF, "\\377"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.escape);
        char* pEscape = ConvertCharToOctal(row.value);
        ASSERT_NE(pEscape, nullptr);
        // Five characters take in the terminating NUL as well: 0x82 is 2*64 + 0*8 + 2, so the
        // buffer holds a backslash, 2, 0, 2 and NUL. Small values keep their leading zeros.
        EXPECT_EQ(std::string(pEscape, 5), std::string(row.escape, 5));
        // The escape belongs to the caller, who releases it with delete[].
        delete[] pEscape;
    }
}

TEST(CharFilter, ConvertCharToOctalGivesNullWithoutMemory) {
    alloc_control::Guard guard;
    alloc_control::arm(1);
    EXPECT_EQ(ConvertCharToOctal(0xE9), nullptr);
    // Shows that an allocation was really refused, so the null above comes from the lack of
    // memory.
    EXPECT_TRUE(alloc_control::fired());
}

TEST(CharFilter, ALineWithoutConversionsNeedsNoMemory) {
    const LineRow rows[] = {
        {"deletions only", "x\x01 = \x80\x81;", 1, True, inPlace("x = ;")},
        {"quoted bytes kept without -nq", "s = \"\x82\"; \x83", 1, False,
         inPlace("s = \"\x82\"; ")},
        {"quoted bytes kept behind a comment", "// \"\x82\" \x83", 1, True,
         inPlace("// \"\x82\" ")},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        alloc_control::Guard guard;
        // The helpers filter and describe allocate as well while this is armed, and fired() must
        // still be false, so the check relies on the second argument leaving their allocations
        // out.
        alloc_control::arm(1, true);
        EXPECT_EQ(describe(filter(row.line, row.stripNonAscii, row.quotesToOctal)),
                  describe(row.expected));
        EXPECT_FALSE(alloc_control::fired());
    }
}

// Each allocation the filter makes for a line is failed in turn: the result
// is null and the line is gone, with nothing leaked.
TEST(CharFilter, EveryAllocationFailureGivesNullAndReleasesTheLine) {
    // Each line has at least one quoted byte to convert; with deletions alone the filter would ask
    // for no memory and there would be nothing to fail. The second and third lines mix several
    // conversions with deletions.
    const std::string lines[] = {
        "s = \"caf\xe9\";",
        "s = \"\x82\x83\x84\"; t = '\x85'; \x01\x02",
        "x\x01 = \"\x82\" \x83 \"\x84\";",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(visible(line));
        alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            // Only the filter call stands between begin and end, which keeps the strings that
            // describe builds for the comparison out of the sweep.
            run.begin();
            const Filtered filtered = filter(line, 1, True);
            run.end();
            // A run without a refused allocation must give a result; otherwise the filter must
            // return null, not a partly converted line.
            if (run.clean()) {
                EXPECT_FALSE(filtered.isNull);
            } else {
                EXPECT_EQ(describe(filtered), "null");
            }
        });
    }
}

// Ten-megabyte lines come out whole and exact, whether their removable bytes
// are deleted, converted, or lie in many short stretches between quotes. (A
// filter whose cost grew with the square of the length would not finish these
// within the test's time limit; speed itself is measured by the benchmarks.)
TEST(CharFilter, TenMegabyteLinesComeOutWhole) {
    // Counts units of 8 bytes, 1310720 of them. The two-byte units below are repeated 4 * kUnits
    // times to reach the same ten megabytes.
    const std::size_t kUnits = 10u * 1024 * 1024 / 8;
    // In each unit \x82 and \x84 are quoted, while \x83 and \x85 stand between quotes of different
    // kinds, or at the end of the line, and are deleted. The 8 bytes become 6 without conversion
    // and 12 with it.
    const std::string stretches = repeat("\"\x82\"\x83'\x84'\x85", kUnits);
    const LineRow rows[] = {
        {"one long string of converted bytes", "s = \"" + repeat("a\xe9", 4 * kUnits) + "\";", 1,
         True, newBuffer("s = \"" + repeat("a\\351", 4 * kUnits) + "\";")},
        {"unquoted bytes deleted", repeat("x\x80", 4 * kUnits), 1, True,
         inPlace(repeat("x", 4 * kUnits))},
        {"many stretches, kept and deleted", stretches, 1, False,
         inPlace(repeat("\"\x82\"'\x84'", kUnits))},
        {"many stretches, converted and deleted", stretches, 1, True,
         newBuffer(repeat("\"\\202\"'\\204'", kUnits))},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Filtered filtered = filter(row.line, row.stripNonAscii, row.quotesToOctal);
        EXPECT_EQ(filtered.isNull, row.expected.isNull);
        EXPECT_EQ(filtered.sameBuffer, row.expected.sameBuffer);
        // Compared with == and reported by length, so that a mismatch does not print megabytes of
        // text.
        EXPECT_TRUE(filtered.text == row.expected.text)
            << "lengths " << filtered.text.size() << " and " << row.expected.text.size();
    }
}

// The settings the directives give, for a run that writes to standard output.
Config fromDirectives(std::vector<std::string> words) {
    // The first word stands in for the program name. It must go in before argv is filled, because
    // inserting later could move the strings that argv points into.
    words.insert(words.begin(), "kemptcpp");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // Ends argv with a null pointer as for main; the count passed below is words.size() and leaves
    // it out.
    argv.push_back(nullptr);
    Config config;
    char* pInName = nullptr;
    char* pOutName = nullptr;
    EXPECT_EQ(
        ProcessCommandLine(static_cast<int>(words.size()), argv.data(), config, pInName, pOutName),
        0);
    // Set after the words are processed, so that it holds whatever they did to the settings.
    config.programOutput = False;
    return config;
}

// Puts a byte of each sort in a telling place: 0xE9 and 0x82 in a string, 0x7F and 0xC4 in code, a
// carriage return at a line end, and a \x01 whose removal makes the last line a comment.
const char kProgram[] =
    "const char* s = \"caf\xe9\x82\";\n"
    "int n\x7f = 1; int box\xc4 = 2;\x0d\n"
    "/\x01/ note \"\x83\"";

// The -lg rows differ from the -na rows by the bytes from 0xB0 up: 0xC4 survives in the code, and
// with -nq 0x82 becomes \202 while 0xE9 stays. \x83 is kept in all four rows, since the joined
// "//" comes before its quote.
TEST(CharFilter, WholeRunsWithTheFilterDirectives) {
    struct Row {
        const char* name;
        std::vector<std::string> directives;
        const char* expected;
    };
    const Row rows[] = {
        {"-na",
         {"-na"},
         "const char* s = \"caf\xe9\x82\";\n"
         "int n = 1; int box = 2;\n"
         "// note \"\x83\"\n"},
        {"-na -nq",
         {"-na", "-nq"},
         "const char* s = \"caf\\351\\202\";\n"
         "int n = 1; int box = 2;\n"
         "// note \"\x83\"\n"},
        {"-lg",
         {"-lg"},
         "const char* s = \"caf\xe9\x82\";\n"
         "int n = 1; int box\xc4 = 2;\n"
         "// note \"\x83\"\n"},
        {"-lg -nq",
         {"-lg", "-nq"},
         "const char* s = \"caf\xe9\\202\";\n"
         "int n = 1; int box\xc4 = 2;\n"
         "// note \"\x83\"\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FORMAT(fromDirectives(row.directives), kProgram, row.expected);
    }
}

TEST(CharFilter, WithoutTheDirectivesTheBytesGoThrough) {
    const Config off = fromDirectives({});
    const Config on = fromDirectives({"-na", "-nq"});
    ASSERT_EQ(off.stripNonAscii, 0);
    const std::string unfiltered = formatText(off, kProgram);
    // Shows that this program does come out differently with the filter on, so the searches below
    // mean something.
    EXPECT_NE(unfiltered, formatText(on, kProgram));
    EXPECT_NE(unfiltered.find("caf\xe9\x82"), std::string::npos) << visible(unfiltered);
    // This byte is outside quotes, where the filter would delete it; the search above covers the
    // quoted bytes.
    EXPECT_NE(unfiltered.find("n\x7f"), std::string::npos) << visible(unfiltered);
}

}  // namespace
