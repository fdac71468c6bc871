/*
 * Checks how the text of a settings file becomes a Config, from whole files down to single words.
 * Whole-file tests go through readConfig, which hands a temporary stream to SetConfig and brings
 * back the settings, the error count and the printed messages. Other tests call ConfigAssignment,
 * FindConfigWords and ErrorMessage directly, with line numbers and counters of their own. Much
 * rests on one rule: a line is searched for words in the order of the keyword table, not of the
 * text, so the table's order and contents are tested too. The last tests cover a very long line
 * and failing allocations.
 */
#include "settings/config_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "settings/styles.h"
#include "tests/alloc_control.h"
#include "tests/settings_texts.h"
#include "tests/test_support.h"

namespace {

// The starting point for the expected settings of each file row, taken from the same function that
// the reading is expected to start from.
Config fileDefaults() {
    Config config;
    SetConfigFileDefaults(config);
    return config;
}

// What one reading leaves behind. The error count is SetConfig's return value, which is -1 when a
// line could not get its memory.
struct Read {
    std::int16_t errors;
    Config config;
    std::string printed;
};

// SetConfig on a stream holding `file`, starting from command-line settings
// that differ from the file defaults in every field.
Read readConfig(const std::string& file) {
    // A field that the reading failed to reset would keep its 9 or its flipped switch and show up
    // against the expected defaults. A new Config field needs a differing value here as well, or a
    // forgotten reset of it can pass unnoticed.
    Read read;
    read.config.functionSpacing = 9;
    read.config.indentSpacing = 9;
    read.config.useTabs = True;
    read.config.commentsWithCode = 9;
    read.config.commentsWithNoCode = 9;
    read.config.quotesToOctal = True;
    read.config.stripNonAscii = 1;
    read.config.braceOnNewLine = False;
    read.config.programOutput = False;
    read.config.queueBuffer = 9;
    read.config.indentComments = True;
    read.config.keepCommentGap = True;
    read.config.keepInlineComments = True;
    read.config.indentNamespaces = False;
    read.config.accessLabelIndent = 9;
    read.config.indentCaseLabels = False;
    read.config.directivesAtColumn0 = True;
    read.config.keepContinuation = True;
    read.config.cuddleBraces = True;
    read.config.balanceConditionals = True;
    read.config.style = kStyleAttach;
    // tmpfile opens a binary stream, so a carriage return in a row reaches the reader as written.
    // The file disappears when it is closed.
    std::FILE* pFile = std::tmpfile();
    std::fwrite(file.data(), 1, file.size(), pFile);
    // The stream has just been written, so its position is at the end, and C requires a
    // repositioning before reading from it.
    std::rewind(pFile);
    // The capture encloses SetConfig alone, so the printed text holds nothing but the messages of
    // the reading.
    testing::internal::CaptureStdout();
    read.errors = SetConfig(pFile, read.config);
    read.printed = testing::internal::GetCapturedStdout();
    std::fclose(pFile);
    return read;
}

// One file text with all that it should cause. The change lists only the fields that differ from
// the file defaults, so a row whose lines end up at the defaults has none.
struct FileRow {
    const char* name;
    std::string file;
    std::function<void(Config&)> change;  // applied to the file defaults; null: defaults
    std::string printed;
    std::int16_t errors;
};

// A file is applied line by line, and an error on one line does not stop the next. Lines without a
// known word are passed over but still numbered.
TEST(ConfigFile, LinesSetTheirFieldsFromTheFileDefaults) {
    // Values follow a few rules. A number is stored even when it is out of range, and only its low
    // 16 bits count: 65544 - 65536 gives 8. A value without a digit keeps the old number, which
    // then still goes through the range check; after 600, `EIGHT` therefore brings two messages,
    // and the file has three errors in all. Switch words are found inside longer ones, so `NONE`
    // means ON, which the table lists before NO.
    const FileRow rows[] = {
        {"empty file", "", nullptr, "", 0},
        {"only remarks and blank lines", "; settings\n\n   \n;USE_TABS = YES\n", nullptr, "", 0},
        {"lower case", "use_tabs = yes\n", [](Config& c) { c.useTabs = True; }, "", 0},
        {"no blanks and a remark after the value", "USE_TABS=ON ; tabs",
         [](Config& c) { c.useTabs = True; }, "", 0},
        {"a remarked-out line is ignored", "; USE_TABS = YES\n", nullptr, "", 0},
        {"a line without any word is ignored", "HELLO\n", nullptr, "", 0},
        {"OFF switches off", "PLACE_BRACE_ON_NEW_LINE = OFF\n",
         [](Config& c) { c.braceOnNewLine = False; }, "", 0},
        {"NO switches off", "PROGRAM_OUTPUT = NO\n", [](Config& c) { c.programOutput = False; }, "",
         0},
        {"NONASCII_QUOTES_TO_OCTAL", "NONASCII_QUOTES_TO_OCTAL = YES\n",
         [](Config& c) { c.quotesToOctal = True; }, "", 0},
        {"NONE holds ON, which comes before NO in the table", "USE_TABS = NONE\n",
         [](Config& c) { c.useTabs = True; }, "", 0},
        {"NOPE switches off", "USE_TABS = YES\nUSE_TABS = NOPE\n", nullptr, "", 0},
        {"YES before ON in the table", "PROGRAM_OUTPUT = ON YES NO\n", nullptr, "", 0},
        {"the table decides, not the place in the value", "USE_TABS = NO OFF YES\n",
         [](Config& c) { c.useTabs = True; }, "", 0},
        {"FUNCTION_SPACING", "FUNCTION_SPACING = 5\n", [](Config& c) { c.functionSpacing = 5; }, "",
         0},
        {"INDENT_SPACING", "INDENT_SPACING = 8\n", [](Config& c) { c.indentSpacing = 8; }, "", 0},
        {"a plus sign", "INDENT_SPACING=+8\n", [](Config& c) { c.indentSpacing = 8; }, "", 0},
        {"COMMENTS_WITH_CODE", "COMMENTS_WITH_CODE = 60\n",
         [](Config& c) { c.commentsWithCode = 60; }, "", 0},
        {"COMMENTS_WITH_NOCODE", "COMMENTS_WITH_NOCODE = 10\n",
         [](Config& c) { c.commentsWithNoCode = 10; }, "", 0},
        {"QUEUE_BUFFER", "QUEUE_BUFFER = 20\n", [](Config& c) { c.queueBuffer = 20; }, "", 0},
        {"INDENT_COMMENTS", "INDENT_COMMENTS = YES\n", [](Config& c) { c.indentComments = True; },
         "", 0},
        {"KEEP_COMMENT_GAP", "KEEP_COMMENT_GAP = ON\n", [](Config& c) { c.keepCommentGap = True; },
         "", 0},
        {"KEEP_INLINE_COMMENTS", "KEEP_INLINE_COMMENTS = YES\n",
         [](Config& c) { c.keepInlineComments = True; }, "", 0},
        {"INDENT_NAMESPACES", "INDENT_NAMESPACES = NO\n",
         [](Config& c) { c.indentNamespaces = False; }, "", 0},
        {"ACCESS_LABEL_INDENT", "ACCESS_LABEL_INDENT = 1\n",
         [](Config& c) { c.accessLabelIndent = 1; }, "", 0},
        {"INDENT_CASE_LABELS", "INDENT_CASE_LABELS = OFF\n",
         [](Config& c) { c.indentCaseLabels = False; }, "", 0},
        {"DIRECTIVES_AT_COLUMN_0", "DIRECTIVES_AT_COLUMN_0 = YES\n",
         [](Config& c) { c.directivesAtColumn0 = True; }, "", 0},
        {"KEEP_CONTINUATION = NO after YES: the O and N of its name do not count",
         "KEEP_CONTINUATION = YES\nKEEP_CONTINUATION = NO\n", nullptr, "", 0},
        {"KEEP_CONTINUATION", "KEEP_CONTINUATION = YES\n",
         [](Config& c) { c.keepContinuation = True; }, "", 0},
        {"CUDDLE_BRACES", "CUDDLE_BRACES = YES\n", [](Config& c) { c.cuddleBraces = True; }, "", 0},
        {"BALANCE_CONDITIONALS", "BALANCE_CONDITIONALS = YES\n",
         [](Config& c) { c.balanceConditionals = True; }, "", 0},
        {"FUNCTION_BRACE_ON_NEW_LINE", "FUNCTION_BRACE_ON_NEW_LINE = YES\n",
         [](Config& c) { c.functionBraceOnNewLine = True; }, "", 0},
        {"FUNCTION_BRACE_ON_NEW_LINE = NO after YES: the ON of its name does not count",
         "FUNCTION_BRACE_ON_NEW_LINE = YES\nFUNCTION_BRACE_ON_NEW_LINE = NO\n", nullptr, "", 0},
        {"GOTO_LABELS_AT_COLUMN_0", "goto_labels_at_column_0 = on\n",
         [](Config& c) { c.gotoLabelsAtColumn0 = True; }, "", 0},
        {"BALANCE_CONDITIONALS = NO after YES: the ON of its name does not count",
         "BALANCE_CONDITIONALS = YES\nBALANCE_CONDITIONALS = NO\n", nullptr, "", 0},
        {"STYLE = AUTO, then a line that keeps its setting from the reading",
         "STYLE = AUTO\nINDENT_SPACING = 3\nGOTO_LABELS_AT_COLUMN_0 = YES\nCUDDLE_BRACES = NO\n",
         [](Config& c) {
             // The style comes first, then the single lines on top of it, in the order of the
             // file.
             ApplyStyle("auto", c);
             c.indentSpacing = 3;
             c.gotoLabelsAtColumn0 = True;
             c.cuddleBraces = False;
             // The expected marks are those for the indentation and the goto labels. The
             // CUDDLE_BRACES line sets its field but adds no mark.
             c.autoKept = kAutoIndent | kAutoGotoLabels;
         },
         "", 0},
        {"STYLE, in any case, switches the filter off", "style = google\n",
         [](Config& c) { setGoogleStyle(c); }, "", 0},
        {"a project file starts from a style and switches one part off",
         "STYLE = LLVM ; the project's style\nCUDDLE_BRACES = NO\nINDENT_SPACING = 4\n",
         [](Config& c) {
             // Fields that the later lines do not name keep what the style gave them. The remark
             // behind the style's name is not part of the value.
             setLlvmStyle(c);
             c.cuddleBraces = False;
             c.indentSpacing = 4;
         },
         "", 0},
        {"an unknown style is a syntax error naming it", "STYLE = GNU\n", nullptr,
         "Syntax Error After Key Word GNU At Line 1\n", 1},
        {"STYLE without =", "STYLE GOOGLE\n", nullptr,
         "Syntax Error After Key Word STYLE At Line 1\n", 1},
        {"QUEUE_BUFFER 1 is raised to 2", "QUEUE_BUFFER = 1\n",
         [](Config& c) { c.queueBuffer = 2; }, "", 0},
        {"QUEUE_BUFFER 0 is raised to 2", "QUEUE_BUFFER = 0\n",
         [](Config& c) { c.queueBuffer = 2; }, "", 0},
        {"QUEUE_BUFFER -1 is raised to 2 after the range error", "QUEUE_BUFFER = -1\n",
         [](Config& c) { c.queueBuffer = 2; }, "Range Error  ! Valid Range = 0 - 500 At Line 1\n",
         1},
        {"QUEUE_BUFFER 501 stays stored", "QUEUE_BUFFER = 501\n",
         [](Config& c) { c.queueBuffer = 501; }, "Range Error  ! Valid Range = 0 - 500 At Line 1\n",
         1},
        {"ASCII_CHARS_ONLY YES", "ASCII_CHARS_ONLY = YES\n", [](Config& c) { c.stripNonAscii = 1; },
         "", 0},
        {"LEAVE_GRAPHIC_CHARS YES", "LEAVE_GRAPHIC_CHARS = YES\n",
         [](Config& c) { c.stripNonAscii = 3; }, "", 0},
        {"ASCII_CHARS_ONLY NO switches off the filter a line before switched on",
         "LEAVE_GRAPHIC_CHARS = YES\nASCII_CHARS_ONLY = NO\n", nullptr, "", 0},
        {"LEAVE_GRAPHIC_CHARS NO switches off the filter a line before switched on",
         "LEAVE_GRAPHIC_CHARS = YES\nLEAVE_GRAPHIC_CHARS = NO\n", nullptr, "", 0},
        {"LEAVE_GRAPHIC_CHARS YES after ASCII_CHARS_ONLY YES",
         "ASCII_CHARS_ONLY = YES\nLEAVE_GRAPHIC_CHARS = YES\n",
         [](Config& c) { c.stripNonAscii = 3; }, "", 0},
        {"ASCII_CHARS_ONLY YES, later LEAVE_GRAPHIC_CHARS NO",
         "ASCII_CHARS_ONLY = YES\n\nLEAVE_GRAPHIC_CHARS = NO\n", nullptr, "", 0},
        {"the later line wins", "INDENT_SPACING = 2\nINDENT_SPACING = 6\n",
         [](Config& c) { c.indentSpacing = 6; }, "", 0},
        {"text before the keyword and before the = is ignored", "MY INDENT_SPACING IS = 6\n",
         [](Config& c) { c.indentSpacing = 6; }, "", 0},
        {"the keyword may stand inside a word", "XUSE_TABSX = YES\n",
         [](Config& c) { c.useTabs = True; }, "", 0},
        {"a last line without a line end is applied", "USE_TABS = YES\nINDENT_SPACING = 3",
         [](Config& c) {
             c.useTabs = True;
             c.indentSpacing = 3;
         },
         "", 0},
        {"a carriage return before the line end is harmless", "INDENT_SPACING = 3\r\n",
         [](Config& c) { c.indentSpacing = 3; }, "", 0},
        {"X8 reads as 0 without an error", "INDENT_SPACING = X8\n",
         [](Config& c) { c.indentSpacing = 0; }, "", 0},
        {"65540 keeps its low 16 bits without an error", "INDENT_SPACING = 65540\n", nullptr, "",
         0},
        {"65544 keeps its low 16 bits, 8", "INDENT_SPACING = 65544\n",
         [](Config& c) { c.indentSpacing = 8; }, "", 0},
        {"501 is stored and reported", "INDENT_SPACING = 501\n",
         [](Config& c) { c.indentSpacing = 501; },
         "Range Error  ! Valid Range = 0 - 500 At Line 1\n", 1},
        {"-1 is stored and reported", "INDENT_SPACING = -1\n",
         [](Config& c) { c.indentSpacing = -1; },
         "Range Error  ! Valid Range = 0 - 500 At Line 1\n", 1},
        {"500 and 0 are in range", "INDENT_SPACING = 500\nFUNCTION_SPACING = 0\n",
         [](Config& c) {
             c.indentSpacing = 500;
             c.functionSpacing = 0;
         },
         "", 0},
        {"no digits: not numeric, the value kept", "INDENT_SPACING = EIGHT\n", nullptr,
         "Expected Numeric Data ! At Line 1\n", 1},
        {"no digits after an out-of-range value: two errors",
         "INDENT_SPACING = 600\nINDENT_SPACING = EIGHT\n", [](Config& c) { c.indentSpacing = 600; },
         "Range Error  ! Valid Range = 0 - 500 At Line 1\n"
         "Expected Numeric Data ! At Line 2\n"
         "Range Error  ! Valid Range = 0 - 500 At Line 2\n",
         3},
        {"a digit only after a remark does not count", "INDENT_SPACING = ; 8\n", nullptr,
         "Expected Numeric Data ! At Line 1\n", 1},
        {"YES alone", "\nYES\n", nullptr, "Can't Decipher At Line 2\n", 1},
        {"= alone", "=\n", nullptr, "Can't Decipher At Line 1\n", 1},
        {"no = after the keyword", "USE_TABS YES\n", nullptr,
         "Syntax Error After Key Word USE_TABS At Line 1\n", 1},
        {"no = after a number keyword", "QUEUE_BUFFER 20\n", nullptr,
         "Syntax Error After Key Word QUEUE_BUFFER At Line 1\n", 1},
        {"an = before the keyword does not count", "= LEAVE_GRAPHIC_CHARS NO\n", nullptr,
         "Syntax Error After Key Word LEAVE_GRAPHIC_CHARS At Line 1\n", 1},
        {"the keyword first in the table counts, wherever it stands",
         "INDENT_SPACING = 8 FUNCTION_SPACING\n", nullptr,
         "Syntax Error After Key Word FUNCTION_SPACING At Line 1\n", 1},
        {"an unknown switch value", "USE_TABS = MAYBE\n", nullptr,
         "Syntax Error After Key Word = At Line 1\n", 1},
        {"an unknown filter value switches the filter off",
         "ASCII_CHARS_ONLY = YES\nLEAVE_GRAPHIC_CHARS = MAYBE\n", nullptr,
         "Syntax Error After Key Word = At Line 2\n", 1},
        {"a switch value that is another keyword", "USE_TABS = INDENT_SPACING\n", nullptr,
         "Syntax Error After Key Word = At Line 1\n", 1},
        {"errors are counted over the whole file, ignored lines numbered too",
         "; remarks\nHELLO\n\nUSE_TABS\nINDENT_SPACING = 7\nOFF\nFUNCTION_SPACING = 1000\n",
         [](Config& c) {
             c.indentSpacing = 7;
             // 1000 is beyond the limit of 500 and is reported, yet it stays stored, so the
             // expected settings must contain it.
             c.functionSpacing = 1000;
         },
         "Syntax Error After Key Word USE_TABS At Line 4\n"
         "Can't Decipher At Line 6\n"
         "Range Error  ! Valid Range = 0 - 500 At Line 7\n",
         3},
        {"every field at once",
         "FUNCTION_SPACING = 1\nUSE_TABS = YES\nINDENT_SPACING = 3\n"
         "NONASCII_QUOTES_TO_OCTAL = ON\nCOMMENTS_WITH_CODE = 40\nCOMMENTS_WITH_NOCODE = 8\n"
         "ASCII_CHARS_ONLY = ON\nPLACE_BRACE_ON_NEW_LINE = NO\nPROGRAM_OUTPUT = OFF\n"
         "QUEUE_BUFFER = 5\n",
         [](Config& c) {
             c.functionSpacing = 1;
             c.useTabs = True;
             c.indentSpacing = 3;
             c.quotesToOctal = True;
             c.commentsWithCode = 40;
             c.commentsWithNoCode = 8;
             c.stripNonAscii = 1;
             c.braceOnNewLine = False;
             c.programOutput = False;
             c.queueBuffer = 5;
         },
         "", 0},
    };
    const Config defaults = fileDefaults();
    for (const FileRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts afresh from the same defaults, so rows can be added or reordered without
        // affecting one another.
        Config expected = changedConfig(defaults, row.change);
        Read read = readConfig(row.file);
        // Comparing the descriptions of both settings also catches a line that changes a field
        // other than its own, and a failure shows both texts.
        EXPECT_EQ(describeConfig(read.config), describeConfig(expected));
        EXPECT_EQ(read.printed, row.printed);
        EXPECT_EQ(read.errors, row.errors);
    }
}

// A file that does not name the filter leaves it off, whatever the command
// line said: on, it would delete the bytes of UTF-8 text outside quotes.
TEST(ConfigFile, ReadingStartsFromTheFileDefaultsWhereTheFilterIsOff) {
    // readConfig starts with the filter at 1 and this file does not mention it, so the 0 can only
    // come from the reset at the start of the reading.
    Read read = readConfig("USE_TABS = NO\n");
    EXPECT_EQ(read.config.stripNonAscii, 0);
    Config commandLine;
    SetCommandLineDefaults(commandLine);
    // The two sets of defaults have to describe the same settings, so a default changed in one
    // function must be changed in the other.
    EXPECT_EQ(describeConfig(fileDefaults()), describeConfig(commandLine));
}

TEST(ConfigFile, SwitchWritesOnlyItsOwnByte) {
    // The field is one byte of a larger record; the bytes around it stay.
    struct {
        // Neither neighbour is zero or a plain True, so a store wider than the field would
        // overwrite one of them with a different value.
        unsigned char before;
        Boolean setting;
        unsigned char after;
    } bytes = {0xA5, False, 0x5A};
    int lineNumber = 1;
    int errorCount = 0;
    // The text has to be a writable array, because the word search ends it at a remark by writing
    // a NUL into it.
    char value[] = " YES";
    ConfigAssignment(KeyComment, 1, lineNumber, errorCount, value, bytes.setting);
    EXPECT_EQ(bytes.setting, True);
    EXPECT_EQ(bytes.before, 0xA5);
    EXPECT_EQ(bytes.after, 0x5A);
    EXPECT_EQ(errorCount, 0);
}

// One direct call of ConfigAssignment. The start word is tried first and, if the value does not
// contain it, the search goes through the table: for `NONE`, KeyNo is found and gives False, while
// KeyOff is not, so ON is taken and gives True.
struct AssignRow {
    const char* name;
    bool switchField;  // a Boolean field starting False, else a number field starting 7
    ConfigWords start;
    int assignType;
    const char* value;
    // An int can hold the result of either kind of field, so both kinds share one table.
    int expected;  // the field afterwards
    std::string printed;
};

// A value is written only when the assign type fits the field: 1 for a switch, 2 for a number.
// With another pairing the field, the output and the error count all stay as they were.
TEST(ConfigFile, AssignmentReadsSwitchesAndNumbers) {
    const AssignRow rows[] = {
        {"switch on", true, KeyComment, 1, " ON", True, ""},
        {"switch, value not recognised", true, KeyComment, 1, " PERHAPS", False,
         "Syntax Error After Key Word = At Line 4\n"},
        {"a start word that occurs decides", true, KeyNo, 1, " NONE", False, ""},
        {"a start word that does not occur falls back to table order", true, KeyOff, 1, " NONE",
         True, ""},
        {"unknown assign type with a switch does nothing", true, KeyComment, 3, " YES", False, ""},
        {"a switch field given the number type does nothing", true, KeyComment, 2, " YES", False,
         ""},
        {"a number", false, KeyComment, 2, " 12", 12, ""},
        {"a number out of range", false, KeyComment, 2, " 999", 999,
         "Range Error  ! Valid Range = 0 - 500 At Line 4\n"},
        {"no digit", false, KeyComment, 2, " ABC", 7, "Expected Numeric Data ! At Line 4\n"},
        {"unknown assign type with a number does nothing", false, KeyComment, 0, " 12", 7, ""},
        {"a number field given the switch type does nothing", false, KeyComment, 1, " 12", 7, ""},
    };
    for (const AssignRow& row : rows) {
        SCOPED_TRACE(row.name);
        int lineNumber = 4;
        int errorCount = 0;
        // The extra 1 copies the terminating NUL, and the vector provides writable memory for a
        // value that comes from a literal.
        std::vector<char> value(row.value, row.value + std::strlen(row.value) + 1);
        testing::internal::CaptureStdout();
        int actual;
        // The type of the last argument selects how the value is treated, so each branch needs a
        // variable of its own type. The starting values, False and 7, are what the rows without an
        // assignment expect.
        if (row.switchField) {
            Boolean setting = False;
            ConfigAssignment(row.start, row.assignType, lineNumber, errorCount, value.data(),
                             setting);
            actual = setting;
        } else {
            std::int16_t setting = 7;
            ConfigAssignment(row.start, row.assignType, lineNumber, errorCount, value.data(),
                             setting);
            actual = setting;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(actual, row.expected);
        EXPECT_EQ(printed, row.printed);
        // No row here prints more than one message, so the count follows from whether there was a
        // message.
        EXPECT_EQ(errorCount, row.printed.empty() ? 0 : 1);
        EXPECT_EQ(lineNumber, 4);
    }
}

// The word goes in as the start word and comes back as the word found, through one variable.
// KeyComment going in means no preferred word; coming back with a null pointer, it means nothing
// was found.
struct FindRow {
    const char* name;
    std::string text;
    ConfigWords start;
    ConfigWords found;
    const char* rest;      // the text after the word, or null
    std::string searched;  // pSearch afterwards, up to its first NUL
};

// In `YES = USE_TABS X` the result is USE_TABS, although YES comes first in the text, because
// setting keywords precede the switch words in the table. A start word that occurs overrides this
// order. The comparison is case-sensitive, so a lower-case line has to be converted before it gets
// here.
TEST(ConfigFile, FindConfigWordsTakesTheFirstWordInTableOrder) {
    const FindRow rows[] = {
        {"nothing", "HELLO", KeyComment, KeyComment, nullptr, "HELLO"},
        {"empty", "", KeyComment, KeyComment, nullptr, ""},
        {"a keyword", "  USE_TABS = YES", KeyComment, KeyUseTabs, " = YES", "  USE_TABS = YES"},
        {"table order, not text order", "YES = USE_TABS X", KeyComment, KeyUseTabs, " X",
         "YES = USE_TABS X"},
        {"the remark is cut off", "X ; USE_TABS", KeyComment, KeyComment, nullptr, "X "},
        {"the word before the remark is found", "ON;OFF", KeyComment, KeyOn, "", "ON"},
        {"a start word that occurs is taken", "A = B = C", KeyEquals, KeyEquals, " B = C",
         "A = B = C"},
        {"a start word that does not occur: table order", "INDENT_SPACING 4", KeyEquals,
         KeyIndentSpacing, " 4", "INDENT_SPACING 4"},
        {"ON inside NONE before NO", "NONE", KeyComment, KeyOn, "E", "NONE"},
        {"the first occurrence", "ON ON", KeyComment, KeyOn, " ON", "ON ON"},
        {"case-sensitive", "use_tabs", KeyComment, KeyComment, nullptr, "use_tabs"},
        {"a remark at the very start", ";INDENT_SPACING = 4", KeyComment, KeyComment, nullptr, ""},
    };
    for (const FindRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<char> text(row.text.begin(), row.text.end());
        // The search works on a NUL-terminated text; the added byte also counts towards the size
        // used in the bounds check below.
        text.push_back('\0');
        ConfigWords word = row.start;
        char* pRest = FindConfigWords(text.data(), word);
        EXPECT_EQ(static_cast<int>(word), static_cast<int>(row.found));
        if (row.rest == nullptr) {
            EXPECT_EQ(pRest, nullptr);
        } else {
            // This has to end the test on a null pointer, since the lines after it read through
            // the pointer.
            ASSERT_NE(pRest, nullptr);
            EXPECT_GE(pRest, text.data());
            // The result may point at the terminating NUL but not behind it. For `ON;OFF` it
            // points to index 2, where the semicolon has become a NUL, and the rest is empty.
            EXPECT_LT(pRest, text.data() + text.size());
            EXPECT_EQ(std::string(pRest), row.rest);
        }
        // The string ends at the first NUL, so a remark that was cut off is missing from it: `X ;
        // USE_TABS` leaves `X ` with its blank.
        EXPECT_EQ(std::string(text.data()), row.searched);
    }
}

// The search takes the first word of the table found anywhere on a line, so a
// keyword that held another one earlier in the table could never be set.
TEST(ConfigFile, NoSettingKeywordIsFoundInsideAnother) {
    // Only the setting keywords are covered. Switch words do occur inside them, as ON does in
    // KEEP_CONTINUATION, which does no harm because they stand later in the table. A setting named
    // MY_USE_TABS placed after USE_TABS would fail here, because the shorter word would be found
    // first.
    for (int word = KeyFunctionSpacing; word < KeyEquals; ++word) {
        SCOPED_TRACE(pConfigKeyWords[word]);
        std::vector<char> line(pConfigKeyWords[word],
                               pConfigKeyWords[word] + std::strlen(pConfigKeyWords[word]) + 1);
        ConfigWords found = KeyComment;
        FindConfigWords(line.data(), found);
        EXPECT_EQ(found, static_cast<ConfigWords>(word));
    }
}

// Each word occupies a fixed field of 29 bytes, so a keyword can have at most 28 characters and
// its NUL.
TEST(ConfigFile, KeywordTableFieldsArePaddedWithNul) {
    ASSERT_EQ(sizeof pConfigKeyWords, static_cast<std::size_t>(kConfigWordCount) * 29u);
    for (int index = 0; index < kConfigWordCount; ++index) {
        SCOPED_TRACE(index);
        std::size_t length = std::strlen(pConfigKeyWords[index]);
        ASSERT_GT(length, 0u);
        // Without a NUL inside the field, strlen would run on into the next word, and the length
        // would come out as 29 or more.
        ASSERT_LT(length, 29u);
        // All the bytes behind the word are compared, not just the first: `ON` must be followed by
        // 27 NULs.
        EXPECT_EQ(std::string(pConfigKeyWords[index] + length, 29 - length),
                  std::string(29 - length, '\0'));
    }
    // The last enumerator has to index the last row. A word added to the enum without raising the
    // count, or the other way round, fails here.
    EXPECT_EQ(static_cast<int>(KeyOff), kConfigWordCount - 1);
    EXPECT_EQ(sizeof(ConfigWords), 1u);
}

// The detail is optional: a null pointer stands for a message that has none.
struct MessageRow {
    const char* name;
    int errorType;
    const char* detail;
    std::string printed;
};

// Types 1 to 4 each have a fixed text, which is followed by the detail, if there is one, and the
// line number. Other types have no text of their own but still print the rest and count as an
// error.
TEST(ConfigFile, ErrorMessagePrintsTextDetailAndLineAndCounts) {
    const MessageRow rows[] = {
        {"syntax", 1, "USE_TABS", "Syntax Error After Key Word USE_TABS At Line 12\n"},
        {"range", 2, " Valid Range = 0 - 500", "Range Error  ! Valid Range = 0 - 500 At Line 12\n"},
        {"numeric", 3, nullptr, "Expected Numeric Data ! At Line 12\n"},
        {"decipher", 4, nullptr, "Can't Decipher At Line 12\n"},
        {"another type prints detail and line only", 7, "odd", "odd At Line 12\n"},
        {"another type without detail", 0, nullptr, " At Line 12\n"},
    };
    for (const MessageRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting at 5 shows that the counter is increased and not set: a plain assignment of 1
        // would not give 6.
        int errorCount = 5;
        testing::internal::CaptureStdout();
        ErrorMessage(12, row.errorType, errorCount, row.detail);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.printed);
        EXPECT_EQ(errorCount, 6);
    }
}

TEST(ConfigFile, LongLinesAreReadWhole) {
    // The line has 100000 + 19 + 50000 = 150019 characters. The keyword lies far from the start,
    // so a reader with a fixed buffer would split the line or lose its end, and the number must
    // end at the first `x`.
    std::string line = std::string(100000, ' ') + "INDENT_SPACING = 12" + std::string(50000, 'x');
    Read read = readConfig(line + "\n");
    EXPECT_EQ(read.config.indentSpacing, 12);
    EXPECT_EQ(read.errors, 0);
}

TEST(ConfigFile, LineWithoutMemoryStopsTheReadWithMinusOne) {
    // Each allocation of a clean read fails in turn: the read stops at the
    // lost line with -1, after the messages of the lines before.
    const std::string file = "USE_TABS\nINDENT_SPACING = 7\nYES\n";
    // One entry per line of the file, with an empty text for a line that prints nothing. The
    // fourth entry stands for the empty text behind the last line end.
    const std::string messages[] = {"Syntax Error After Key Word USE_TABS At Line 1\n", "",
                                    "Can't Decipher At Line 3\n", ""};
    // Sweep calls the function again for each allocation, letting a different one fail, until a
    // run is clean. The expectations stay outside begin and end so that their own strings play no
    // part in the run.
    const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
        run.begin();
        const Read read = readConfig(file);
        run.end();
        if (run.clean()) {
            EXPECT_EQ(read.errors, 2);
            EXPECT_EQ(read.printed, messages[0] + messages[2]);
            return;
        }
        // The -1 replaces the count, even if earlier lines had errors that were already printed.
        EXPECT_EQ(read.errors, -1);
        std::string expected;
        for (long line = 1; line < run.failing(); ++line) {
            expected += messages[line - 1];
        }
        EXPECT_EQ(read.printed, expected);
    });
    // One text per line, the empty one after the last line end included.
    EXPECT_EQ(allocations, 4);
}

}  // namespace
