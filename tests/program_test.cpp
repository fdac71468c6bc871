// Whole runs of the kemptcpp program: what the user sees on standard output,
// the files left behind, and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/settings_texts.h"
#include "tests/test_support.h"

namespace {

// The source has no final line end and the formatted text has one, so every comparison with
// kFormatted also checks that the program ends the last line itself. It also tells an untouched
// file from a formatted one: a file that must stay as it was is expected to hold kSource, without
// the line end.
const char kSource[] = "int x;";
const char kFormatted[] = "int x;\n";

// This starts with a line break and ends without one, because whatever is printed next brings its
// own break. The count 1 belongs to kSource, so rows with a longer source spell out this text with
// their own number.
const char kProgressOneLine[] = "\nFeed Me, Feed Me Code ...\nNumber Of Lines Processed : 1";
// There is no line end after the last word, so a run that closes this way leaves standard output
// without a final line break.
const char kClosing[] = "\nCleaning Up Dinner ... Done !";

// The settings report with the values as shown; unnamed values are those of
// the command-line defaults.
struct Shown {
    // The values are strings, not numbers or booleans, because they are the words the report
    // prints. A row changes the fields its settings affect and leaves the rest at these defaults.
    std::string functionSpacing = "2";
    std::string useTabs = "No";
    std::string indentSpacing = "4";
    std::string commentsWithCode = "50";
    std::string commentsWithNoCode = "0";
    // This takes more than Yes and No: with -lg the report says "Yes But Not Graphic Chars".
    std::string stripNonAscii = "No";
    std::string quotesToOctal = "No";
    std::string braceOnNewLine = "Yes";
    std::string programOutput = "Yes";
    // This holds the size as reported, which can differ from the number typed: -qb 1 is reported
    // as 2.
    std::string queueBuffer = "10";
};

// Builds the ten lines that each full report begins with. The labels are padded so that the colon
// stands in column 36, and the text is compared exactly, so a changed label or blank in the
// program has to be changed here too. Lines for a style or a layout setting are not built here:
// the rows that expect them append them as literal text.
std::string report(const Shown& shown) {
    return "Function Line Spacing              : " + shown.functionSpacing + "\n" +
           "Use Tabs In Indenting              : " + shown.useTabs + "\n" +
           "Indent Spacing Length              : " + shown.indentSpacing + "\n" +
           "Comments With Code                 : " + shown.commentsWithCode + "\n" +
           "Comments With No Code              : " + shown.commentsWithNoCode + "\n" +
           "Remove Non-ASCII Chars             : " + shown.stripNonAscii + "\n" +
           "Non-Ascii Chars In Quotes To Octal : " + shown.quotesToOctal + "\n" +
           "Open Braces On New Line            : " + shown.braceOnNewLine + "\n" +
           "Program Output                     : " + shown.programOutput + "\n" +
           "Internal Queue Buffer Size         : " + shown.queueBuffer + "\n";
}

// The report as a run with a configuration file without settings shows it:
// the command-line defaults, the character filter off included.
Shown fileDefaults() {
    // Both kinds of run start from the same values today. Rows with a configuration file go
    // through this function, so if the defaults of the two ever part, the difference can be put
    // here without touching the command-line rows.
    return Shown();
}

// No line end follows the question mark, because on standard output the progress text or the
// closing lines come next and start with their own break. The form for standard error,
// kQuestionOnErrors, does end its line.
std::string question(const std::string& name) {
    return "\nDo You Wish To Continue To Process " + name + " File [Y/N] ?";
}

using Files = std::vector<std::pair<std::string, std::string>>;
using Expected = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Rows fill this by position. Several neighbouring members are strings, such as input and printed,
// so a swapped pair still compiles and shows up only as a failing test. A new member belongs at
// the end with a default value, or the existing rows would shift.
struct ProgramRow {
    const char* name;
    std::vector<std::string> args;
    Files files;              // written into the run's directory first
    std::string input;        // standard input
    std::string printed;      // all of standard output
    // The shell sees the low eight bits of an exit status, so a program that exits with -1 is seen
    // here as 255.
    int status;               // as the shell sees it
    // Only the names listed are looked at: an empty list checks no file, and an additional file in
    // the directory goes unnoticed. The tests that care about leftover files compare the whole
    // directory through filesIn instead.
    Expected afterwards;      // file contents afterwards; nullopt: must not exist
    std::string errors = {};  // all of standard error
};

// A run whose standard error is compared too, with standard input of the
// kind given.
struct StreamsRow {
    // The name goes into the failure message through SCOPED_TRACE, which is how a failing row is
    // told from its neighbours in the table.
    const char* name;
    std::vector<std::string> args;
    Files files;          // written into the run's directory first
    StandardInput kind;   // what standard input is
    std::string input;    // the bytes of standard input, or what is typed at the terminal
    // This and errors are neighbouring strings, and many rows differ just in which of the two
    // holds the message, so their order decides what a row claims.
    std::string printed;  // all of standard output
    std::string errors;   // all of standard error
    int status;           // as the shell sees it
    Expected afterwards;  // file contents afterwards; nullopt: must not exist
};

// Runs one row from start to end: a directory of its own, the row's files, the program with that
// directory handed over to run in, then the comparisons. Relative names such as out.cpp therefore
// mean files of this row, and no row sees what another left behind.
void check(const StreamsRow& row) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    for (const auto& file : row.files) {
        dir.write(file.first, file.second);
    }
    // The input files have to exist before this point, and the files left behind are read only
    // after the program has ended. The kind decides whether the same bytes arrive as a file,
    // through a pipe or as typing at a terminal, which changes whether the program asks its
    // question.
    ProgramRun run = runProgram(kemptcppPath(), row.args, row.input, dir.path(), row.kind);
    // The three results use EXPECT, not ASSERT, so one wrong stream does not hide the other
    // stream, the status or the files: a failing row shows all its differences at once.
    EXPECT_EQ(visible(run.output), visible(row.printed));
    EXPECT_EQ(visible(run.errors), visible(row.errors));
    EXPECT_EQ(run.status, row.status);
    for (const auto& file : row.afterwards) {
        SCOPED_TRACE(file.first);
        // An absent value and an empty string mean different things: nullopt demands that the file
        // does not exist, while "" would demand a file that exists and is empty. The continue
        // keeps the read below away from a file that is not there.
        if (!file.second) {
            EXPECT_FALSE(dir.exists(file.first));
            continue;
        }
        // A failing ASSERT returns from this function, not from the test that called it. The row's
        // remaining files are skipped, but the caller's loop goes on with the next row.
        ASSERT_TRUE(dir.exists(file.first));
        EXPECT_EQ(visible(dir.read(file.first)), visible(*file.second));
    }
}

// Standard input a file, and nothing on standard error.
void check(const ProgramRow& row) {
    // The values are given by position and have to follow the member order of StreamsRow. The
    // input kind is put in the middle, and the empty string after the printed text is the expected
    // standard error.
    check(StreamsRow{row.name, row.args, row.files, StandardInput::File, row.input, row.printed, "",
                     row.status, row.afterwards});
}

// Two choices decide what is printed. With -fo the text goes to the file, and standard output
// carries report, progress and closing lines unless -no is given. Without -fo standard output
// carries the text and nothing else, so a single additional character there fails the row.
TEST(Program, RunsWithoutConfigurationFile) {
    const ProgramRow rows[] = {
        {"no arguments: a filter from standard input to standard output that prints nothing else",
         {},
         {},
         kSource,
         kFormatted,
         0,
         {}},
        {"-fo only: report, progress, closing lines without a final line break",
         {"-fo", "out.cpp"},
         {},
         kSource,
         report(Shown()) + kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"-fi and -fo",
         {"-fi", "in.cpp", "-fo", "out.cpp"},
         {{"in.cpp", kSource}},
         "",
         report(Shown()) + kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}, {"in.cpp", kSource}}},
        {"-fi only: the text goes to standard output with nothing else",
         {"-fi", "in.cpp"},
         {{"in.cpp", kSource}},
         "",
         kFormatted,
         0,
         {}},
        {"-no with -fo prints nothing",
         {"-no", "-fo", "out.cpp"},
         {},
         kSource,
         "",
         0,
         {{"out.cpp", kFormatted}}},
        {"the report shows the directives",
         {"-f", "3", "-t", "-i", "8", "-cc", "40", "-nc", "2", "-na", "-nq", "-bcl", "-qb", "1",
          "-fo", "out.cpp"},
         {},
         kSource,
         report([] {
             // A table entry has to be an expression, so the changes to the defaults are made in a
             // lambda that is called on the spot. Fields not named here keep the default, which
             // means the row also checks that the directives do not disturb the rest of the
             // report.
             Shown shown;
             shown.functionSpacing = "3";
             shown.useTabs = "Yes";
             shown.indentSpacing = "8";
             shown.commentsWithCode = "40";
             shown.commentsWithNoCode = "2";
             shown.stripNonAscii = "Yes";
             shown.quotesToOctal = "Yes";
             // The report line is worded the other way round from the directive: -bcl keeps the
             // open brace on the line of its statement, so "Open Braces On New Line" turns to No.
             shown.braceOnNewLine = "No";
             // The one value of this row that is not reported as typed: -qb 1 is shown as 2, while
             // -f 3, -i 8, -cc 40 and -nc 2 appear with their own numbers.
             shown.queueBuffer = "2";
             return shown;
         }()) +
             kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"-lg is shown as keeping graphic characters",
         {"-lg", "-fo", "out.cpp"},
         {},
         kSource,
         report([] {
             Shown shown;
             shown.stripNonAscii = "Yes But Not Graphic Chars";
             return shown;
         }()) +
             kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"a style and a layout setting add their report lines after the classic ten",
         {"-st", "llvm", "-cb", "-as", "2", "-fo", "out.cpp"},
         {},
         kSource,
         report([] {
             Shown shown;
             // The llvm style reaches into the classic ten lines as well: function spacing goes
             // from 2 to 1, the indent from 4 to 2 and the brace from Yes to No. The value of -as
             // appears as the last of the added lines.
             shown.functionSpacing = "1";
             shown.indentSpacing = "2";
             shown.braceOnNewLine = "No";
             return shown;
         }()) +
             "Style                              : llvm\n"
             "Indent Comments                    : Yes\n"
             "Keep Comment Gap                   : Yes\n"
             "Keep Inline Comments               : Yes\n"
             "Indent Namespaces                  : No\n"
             "Indent Case Labels                 : No\n"
             "Directives At Column 0             : Yes\n"
             "Keep Continuation                  : Yes\n"
             "Cuddle Braces                      : Yes\n"
             "Balance Conditionals               : Yes\n"
             "Access Label Indent                : 2\n" +
             kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"one layout setting: one line more",
         {"-nn", "-fo", "out.cpp"},
         {},
         kSource,
         report(Shown()) + "Indent Namespaces                  : No\n" + kProgressOneLine +
             kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"the function brace and goto label settings add their lines after the others",
         {"-fb", "-gl", "-nn", "-fo", "out.cpp"},
         {},
         kSource,
         report(Shown()) + "Indent Namespaces                  : No\n" +
             "Function Brace On New Line         : Yes\n" +
             "Goto Labels At Column 0            : Yes\n" + kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"the style read from the file: the report shows what was read",
         {"-st", "auto", "-fo", "out.cpp"},
         {},
         "namespace n {\nvoid f() {\n  g();\n}\n}",
         report([] {
             Shown shown;
             shown.functionSpacing = "1";
             // Read from the source given as input: g() is indented by two blanks, so the indent
             // is 2, and the open braces end their lines, so the next value is No. The source
             // counts as five lines although the last has no line end, and the output equals the
             // source with that line end added.
             shown.indentSpacing = "2";
             shown.braceOnNewLine = "No";
             return shown;
         }()) +
             "Style                              : auto\n"
             "Indent Comments                    : Yes\n"
             "Keep Comment Gap                   : Yes\n"
             "Keep Inline Comments               : Yes\n"
             "Indent Namespaces                  : No\n"
             "Indent Case Labels                 : Yes\n"
             "Directives At Column 0             : Yes\n"
             "Keep Continuation                  : Yes\n"
             "Cuddle Braces                      : Yes\n"
             "Balance Conditionals               : Yes\n"
             "Function Brace On New Line         : No\n"
             "Goto Labels At Column 0            : No\n"
             "Access Label Indent                : 0\n"
             "\nFeed Me, Feed Me Code ...\nNumber Of Lines Processed : 5" +
             kClosing,
         0,
         {{"out.cpp", "namespace n {\nvoid f() {\n  g();\n}\n}\n"}}},
        {"an output file that is emptied first",
         {"-fo", "out.cpp", "-no"},
         {{"out.cpp", "old text that is much longer than the new one\n"}},
         kSource,
         "",
         0,
         {{"out.cpp", kFormatted}}},
    };
    for (const ProgramRow& row : rows) {
        check(row);
    }
}

// Each of these runs ends with 255, whether help was asked for or the command line was wrong.
// After -h or -? one answer is read from standard input, and y or Y adds the detailed list; n or
// the end of input does not. After an error the brief list alone follows, since standard input is
// a file here and no question is asked.
TEST(Program, HelpAndCommandLineErrorsEndTheRunWithStatus255) {
    // The messages show the directive in capitals and without its dash: -f20 becomes F20, and a
    // lone dash leaves an empty name, hence the two blanks before the line end. A bare file name
    // is put in capitals too. The two rows with -fo expect that out.cpp does not exist, which
    // shows that the whole command line is checked before a file is opened.
    const ProgramRow rows[] = {
        {"-h answered n",
         {"-h"},
         {},
         "n",
         "*** Displaying Brief Help ***\n" + briefHelp(kemptcppPath()),
         255,
         {}},
        {"-h answered Y",
         {"-h"},
         {},
         "Y",
         "*** Displaying Brief Help ***\n" + briefHelp(kemptcppPath()) + kDetailedHelp,
         255,
         {}},
        {"-? answered y",
         {"-?"},
         {},
         "y\n",
         "*** Displaying Brief Help ***\n" + briefHelp(kemptcppPath()) + kDetailedHelp,
         255,
         {}},
        {"-h at the end of input",
         {"-h"},
         {},
         "",
         "*** Displaying Brief Help ***\n" + briefHelp(kemptcppPath()),
         255,
         {}},
        {"a bare file name",
         {"in.cpp"},
         {{"in.cpp", kSource}},
         "",
         "Command Line Error : Expected Command Directive For IN.CPP.\n" +
             briefList(kemptcppPath()),
         255,
         {}},
        {"an unknown directive",
         {"-x"},
         {},
         "n",
         "Unkown Command Directive X \n" + briefList(kemptcppPath()),
         255,
         {}},
        {"a lone -",
         {"-"},
         {},
         "",
         "Unkown Command Directive  \n" + briefList(kemptcppPath()),
         255,
         {}},
        {"a name with something attached",
         {"-f20"},
         {},
         "",
         "Unkown Command Directive F20 \n" + briefList(kemptcppPath()),
         255,
         {}},
        {"-fi as the last argument",
         {"-fi"},
         {},
         "",
         "Expected Another String Parameter For Command Directive -FI\n" +
             briefList(kemptcppPath()),
         255,
         {}},
        {"-i as the last argument",
         {"-i"},
         {},
         "",
         "Expected Another Integer Parameter For Command Directive -I\n" +
             briefList(kemptcppPath()),
         255,
         {}},
        {"an error after -fo opens nothing",
         {"-fo", "out.cpp", "-x"},
         {},
         "",
         "Unkown Command Directive X \n" + briefList(kemptcppPath()),
         255,
         {{"out.cpp", std::nullopt}}},
        {"a missing argument after -fo opens nothing",
         {"-fo", "out.cpp", "-qb"},
         {},
         "",
         "Expected Another Integer Parameter For Command Directive -QB\n" +
             briefList(kemptcppPath()),
         255,
         {{"out.cpp", std::nullopt}}},
    };
    for (const ProgramRow& row : rows) {
        check(row);
    }
}

// -j and -as take a whole number in their range and nothing else; anything
// else ends the run as a command-line error, before a file is opened.
TEST(Program, TheNumbersOfTheNewDirectivesAreChecked) {
    // Builds the whole output of a refused number. The directive is passed in capitals because the
    // message prints it so even when it was typed small, and the value is repeated exactly as
    // typed: for 12x the line ends with Not "12x". and the brief list follows.
    auto refused = [](const std::string& directive, const std::string& range,
                      const std::string& value) {
        return "Command Line Error : " + directive + " Takes A Whole Number From " + range +
               ", Not \"" + value + "\".\n" + briefList(kemptcppPath());
    };
    // 257 and 501 lie one above their ranges. 4294967297 is 2 to the power 32 plus 1, which would
    // wrap to a valid 1 in 32 bits, so the row fails if the range is tested after such a wrap. "
    // 2" would pass a conversion that skips leading blanks. Where a run in place is refused, a.cpp
    // must still lack its final line end. In the last two rows the summary line goes away with
    // -no, while the line naming the changed file stays.
    const ProgramRow rows[] = {
        {"-j with letters",
         {"-j", "abc", "-in", "a.cpp"},
         {{"a.cpp", kSource}},
         "",
         refused("-J", "0 To 256", "abc"),
         255,
         {{"a.cpp", kSource}}},
        {"-j with a sign",
         {"-j", "-3", "-in", "a.cpp"},
         {{"a.cpp", kSource}},
         "",
         refused("-J", "0 To 256", "-3"),
         255,
         {{"a.cpp", kSource}}},
        {"-j with something after the digits",
         {"-J", "12x", "-in", "a.cpp"},
         {{"a.cpp", kSource}},
         "",
         refused("-J", "0 To 256", "12x"),
         255,
         {{"a.cpp", kSource}}},
        {"-j empty",
         {"-j", "", "-in", "a.cpp"},
         {{"a.cpp", kSource}},
         "",
         refused("-J", "0 To 256", ""),
         255,
         {{"a.cpp", kSource}}},
        {"-j above its range",
         {"-j", "257", "-in", "a.cpp"},
         {{"a.cpp", kSource}},
         "",
         refused("-J", "0 To 256", "257"),
         255,
         {{"a.cpp", kSource}}},
        {"-j with more digits than any number holds",
         {"-j", "4294967297", "-in", "a.cpp"},
         {{"a.cpp", kSource}},
         "",
         refused("-J", "0 To 256", "4294967297"),
         255,
         {{"a.cpp", kSource}}},
        {"-as with a letter",
         {"-as", "x", "-fo", "out.cpp"},
         {},
         kSource,
         refused("-AS", "0 To 500", "x"),
         255,
         {{"out.cpp", std::nullopt}}},
        {"-as negative",
         {"-as", "-1", "-fo", "out.cpp"},
         {},
         kSource,
         refused("-AS", "0 To 500", "-1"),
         255,
         {{"out.cpp", std::nullopt}}},
        {"-as with a leading blank",
         {"-as", " 2", "-fo", "out.cpp"},
         {},
         kSource,
         refused("-AS", "0 To 500", " 2"),
         255,
         {{"out.cpp", std::nullopt}}},
        {"-as above its range",
         {"-as", "501"},
         {},
         kSource,
         refused("-AS", "0 To 500", "501"),
         255,
         {}},
        {"-as at the top of its range", {"-as", "500"}, {}, kSource, kFormatted, 0, {}},
        {"-j 0 is one job per processor, and 256 the most",
         {"-j", "0", "-in", "a.cpp"},
         {{"a.cpp", "  int x;\n"}},
         "",
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         0,
         {{"a.cpp", kFormatted}}},
        {"-j 256",
         {"-j", "256", "-no", "-in", "a.cpp"},
         {{"a.cpp", "  int x;\n"}},
         "",
         "Formatted a.cpp\n",
         0,
         {{"a.cpp", kFormatted}}},
    };
    for (const ProgramRow& row : rows) {
        check(row);
    }
}

// Opening comes before the report, so a failed open prints its message and the closing lines but
// no report and no progress. Every failing row expects 255 and, where a file of the user is
// involved, that it was neither made nor changed.
TEST(Program, UnopenableFilesEndTheRunWithStatus255) {
    // The std::string around the first literal is needed because two character arrays cannot be
    // joined with +. The input's message comes first even when -fo was typed first. bad.cfg holds
    // a syntax error on purpose: reading it would print a line the row does not expect. ./in.cpp
    // shows that the input file is recognised under another spelling, with the name repeated as
    // typed. /dev/full opens normally and fails on writing, so there the report and progress come
    // before the error.
    const ProgramRow rows[] = {
        {"input file missing: no output file is made, closing lines shown",
         {"-fi", "missing.cpp", "-fo", "out.cpp"},
         {},
         "",
         std::string("Couldn't Open, or Create File missing.cpp\n") + kClosing,
         255,
         {{"out.cpp", std::nullopt}}},
        {"input file missing: an output file there already is left as it was",
         {"-fi", "missing.cpp", "-fo", "out.cpp"},
         {{"out.cpp", "kept"}},
         "",
         std::string("Couldn't Open, or Create File missing.cpp\n") + kClosing,
         255,
         {{"out.cpp", "kept"}}},
        {"output file cannot be created",
         {"-fi", "in.cpp", "-fo", "nodir/out.cpp"},
         {{"in.cpp", kSource}},
         "",
         std::string("Couldn't Open, or Create File nodir/out.cpp\n") + kClosing,
         255,
         {}},
        {"both fail: the input's message first",
         {"-fo", "nodir/out.cpp", "-fi", "missing.cpp"},
         {},
         "",
         std::string("Couldn't Open, or Create File missing.cpp\n"
                     "Couldn't Open, or Create File nodir/out.cpp\n") +
             kClosing,
         255,
         {}},
        {"no configuration file is read after a failed open",
         {"-fi", "missing.cpp", "-fnc", "bad.cfg", "-fo", "out.cpp"},
         {{"bad.cfg", "USE_TABS\n"}},
         "",
         std::string("Couldn't Open, or Create File missing.cpp\n") + kClosing,
         255,
         {{"out.cpp", std::nullopt}}},
        {"output file is the input file: refused, the input left as it was",
         {"-fi", "in.cpp", "-fo", "in.cpp"},
         {{"in.cpp", kSource}},
         "",
         std::string("Couldn't Open, or Create File in.cpp\n") + kClosing,
         255,
         {{"in.cpp", kSource}}},
        {"a device is no file of its own: /dev/null in and out is a run like any other",
         {"-fi", "/dev/null", "-fo", "/dev/null", "-no"},
         {},
         "",
         "",
         0,
         {}},
        {"output file is the input file under another name",
         {"-fi", "in.cpp", "-fo", "./in.cpp"},
         {{"in.cpp", kSource}},
         "",
         std::string("Couldn't Open, or Create File ./in.cpp\n") + kClosing,
         255,
         {{"in.cpp", kSource}}},
        {"writing the output file fails",
         {"-fo", "/dev/full"},
         {},
         kSource,
         report(Shown()) + kProgressOneLine + "\n#### ERROR ! Writing Output File Failed\n" +
             kClosing,
         255,
         {}},
    };
    for (const ProgramRow& row : rows) {
        check(row);
    }
}

// The first line has a key word without a value and is the single error; the second line is sound
// and still takes effect. The report after the error therefore shows an indent of 8, which tells a
// file that was read to its end from one abandoned at the first error.
const char kBadConfig[] = "USE_TABS\nINDENT_SPACING = 8\n";
const char kBadConfigErrors[] = "Syntax Error After Key Word USE_TABS At Line 1\n";

Shown badConfigShown() {
    // Only the indent changes. USE_TABS had no value, so the tabs stay at their default of No.
    Shown shown = fileDefaults();
    shown.indentSpacing = "8";
    return shown;
}

// The order is fixed: error lines, their count, the report, the question, then progress and
// closing lines. The configuration file's name is written into the text, so rows using this helper
// have to call theirs c.cfg; the parameter is the source named in the question.
std::string askedAndProcessed(const std::string& name) {
    return kBadConfigErrors + std::string("\n1 Errors In c.cfg Config File.\n\n") +
           report(badConfigShown()) + question(name) + kProgressOneLine + kClosing;
}

// The same dialogue without the progress text, because after a refusal no line is processed. The
// closing lines are printed all the same.
std::string askedAndRefused(const std::string& name) {
    return kBadConfigErrors + std::string("\n1 Errors In c.cfg Config File.\n\n") +
           report(badConfigShown()) + question(name) + kClosing;
}

// When a configuration file is read, the settings given on the command line are dropped
// altogether, including those the file does not mention. If the file cannot be opened and the
// output file is named, the command-line settings stay in force: the message takes the place of
// the report, and the run still succeeds with 0.
TEST(Program, ConfigurationFileReplacesTheCommandLineSettings) {
    const ProgramRow rows[] = {
        {"-fc reads KemptCPP.Cfg; no errors, no question",
         {"-fo", "out.cpp", "-fc"},
         {{"KemptCPP.Cfg", "; no settings\n"}},
         kSource,
         "\n0 Errors In KemptCPP.Cfg Config File.\n\n" + report(fileDefaults()) + kProgressOneLine +
             kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"-t before -fc is discarded by the file",
         {"-t", "-i", "2", "-fc", "-fo", "out.cpp"},
         {{"KemptCPP.Cfg", "FUNCTION_SPACING = 1\n"}},
         kSource,
         "\n0 Errors In KemptCPP.Cfg Config File.\n\n" + report([] {
             // The command line asked for tabs and an indent of 2, and the file sets neither. The
             // report is back at No and 4, with just the function spacing of 1 taken from the
             // file.
             Shown shown = fileDefaults();
             shown.functionSpacing = "1";
             return shown;
         }()) +
             kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"-no before -fc is discarded too: the report and progress are shown",
         {"-no", "-fc", "-fo", "out.cpp"},
         {{"KemptCPP.Cfg", "INDENT_SPACING = 4\n"}},
         kSource,
         "\n0 Errors In KemptCPP.Cfg Config File.\n\n" + report(fileDefaults()) + kProgressOneLine +
             kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"without a configuration file a control byte goes through",
         {"-fo", "out.cpp"},
         {},
         "int\x01 x;",
         report(Shown()) + kProgressOneLine + kClosing,
         0,
         {{"out.cpp", "int\x01 x;\n"}}},
        {"-fnc names the file",
         {"-fnc", "my.cfg", "-fo", "out.cpp"},
         {{"my.cfg", "USE_TABS = YES\nASCII_CHARS_ONLY = YES\n"}},
         kSource,
         "\n0 Errors In my.cfg Config File.\n\n" + report([] {
             // Both changes come from my.cfg. The character filter is off by default, so the Yes
             // shows that the file switched it on; kSource holds plain ASCII, so the text written
             // is the same as without it.
             Shown shown = fileDefaults();
             shown.useTabs = "Yes";
             shown.stripNonAscii = "Yes";
             return shown;
         }()) +
             kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"a file without program output",
         {"-fc", "-fo", "out.cpp"},
         {{"KemptCPP.Cfg", "PROGRAM_OUTPUT = NO\n"}},
         kSource,
         "",
         0,
         {{"out.cpp", kFormatted}}},
        {"a configuration file that cannot be opened: processed with the command-line settings",
         {"-fc", "-fo", "out.cpp"},
         {},
         kSource,
         std::string("\nCouldn't Open Config File KemptCPP.Cfg\n"
                     "Read Documents For Configuration Settings") +
             kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
        {"output to standard output stays quiet whatever the file says",
         {"-fnc", "c.cfg"},
         {{"c.cfg", "PROGRAM_OUTPUT = YES\n"}},
         kSource,
         kFormatted,
         0,
         {}},
        {"-fnc then -fc reads the built-in file",
         {"-fnc", "my.cfg", "-fc", "-fo", "out.cpp"},
         {{"KemptCPP.Cfg", "QUEUE_BUFFER = 4\n"}, {"my.cfg", "QUEUE_BUFFER = 5\n"}},
         kSource,
         "\n0 Errors In KemptCPP.Cfg Config File.\n\n" + report([] {
             // Both files exist and hold different sizes, 4 and 5, so the report tells which one
             // was used: the later -fc wins over the earlier -fnc.
             Shown shown = fileDefaults();
             shown.queueBuffer = "4";
             return shown;
         }()) +
             kProgressOneLine + kClosing,
         0,
         {{"out.cpp", kFormatted}}},
    };
    for (const ProgramRow& row : rows) {
        check(row);
    }
}

// Declining, or a run nobody could answer: the report shown, then the closing
// lines.
std::string notAsked() {
    // This differs from askedAndRefused by the missing question alone. The rows that use it expect
    // 255, whereas an n typed at the terminal with a named output file ends with 0.
    return kBadConfigErrors + std::string("\n1 Errors In c.cfg Config File.\n\n") +
           report(badConfigShown()) + kClosing;
}

// The same words as question("in.cpp") plus a line end, because messages on standard error each
// finish their line. The source name is fixed, so rows using it need -fi in.cpp.
const char kQuestionOnErrors[] = "\nDo You Wish To Continue To Process in.cpp File [Y/N] ?\n";

// At a terminal, with the source named by -fi, the question decides: the
// dialogue of a named output file as it always was.
TEST(Program, AtATerminalTheQuestionAfterConfigurationErrorsDecides) {
    const Files files = {{"c.cfg", kBadConfig}, {"in.cpp", kSource}};
    // The existing out.cpp has a text that no run would produce, so a file that was emptied,
    // rewritten or replaced too early cannot pass for one left alone.
    const Files filesAndOutput = {
        {"c.cfg", kBadConfig}, {"in.cpp", kSource}, {"out.cpp", "the user's own text\n"}};
    const std::vector<std::string> args = {"-fnc", "c.cfg", "-fi", "in.cpp", "-fo", "out.cpp"};
    // The answer has to come from a terminal here: with a file or a pipe on standard input the
    // same arguments would end without a question and with 255.
    const StandardInput typed = StandardInput::Terminal;
    // The first y or n in either case decides and everything before it is skipped: in "abc\nny"
    // the n is met first, so the y after it has no effect. The end of input counts as n. Saying no
    // is an ordinary end with status 0, and the output file is not opened for it, which is why an
    // existing one keeps its text.
    const StreamsRow rows[] = {
        {"answered y",
         args,
         files,
         typed,
         "y",
         askedAndProcessed("in.cpp"),
         "",
         0,
         {{"out.cpp", kFormatted}}},
        {"answered Y",
         args,
         files,
         typed,
         "Y\n",
         askedAndProcessed("in.cpp"),
         "",
         0,
         {{"out.cpp", kFormatted}}},
        {"answered n: no output file is made",
         args,
         files,
         typed,
         "n",
         askedAndRefused("in.cpp"),
         "",
         0,
         {{"out.cpp", std::nullopt}}},
        {"answered n: an existing output file is left as it was",
         args,
         filesAndOutput,
         typed,
         "n",
         askedAndRefused("in.cpp"),
         "",
         0,
         {{"out.cpp", "the user's own text\n"}}},
        {"answered y: an existing output file is replaced",
         args,
         filesAndOutput,
         typed,
         "y",
         askedAndProcessed("in.cpp"),
         "",
         0,
         {{"out.cpp", kFormatted}}},
        {"answered N",
         args,
         files,
         typed,
         "N",
         askedAndRefused("in.cpp"),
         "",
         0,
         {{"out.cpp", std::nullopt}}},
        {"other characters are skipped until y",
         args,
         files,
         typed,
         "x\n?q y",
         askedAndProcessed("in.cpp"),
         "",
         0,
         {{"out.cpp", kFormatted}}},
        {"other characters are skipped until n",
         args,
         files,
         typed,
         "abc\nny",
         askedAndRefused("in.cpp"),
         "",
         0,
         {{"out.cpp", std::nullopt}}},
        {"the end of input counts as n",
         args,
         files,
         typed,
         "",
         askedAndRefused("in.cpp"),
         "",
         0,
         {{"out.cpp", std::nullopt}}},
        {"the end of input after other characters counts as n",
         args,
         files,
         typed,
         "what?\n",
         askedAndRefused("in.cpp"),
         "",
         0,
         {{"out.cpp", std::nullopt}}},
        {"several errors are counted",
         args,
         {{"c.cfg", "USE_TABS\n=\nINDENT_SPACING = 900\n"}, {"in.cpp", kSource}},
         typed,
         "n",
         "Syntax Error After Key Word USE_TABS At Line 1\nCan't Decipher At Line 2\n"
         "Range Error  ! Valid Range = 0 - 500 At Line 3\n"
         "\n3 Errors In c.cfg Config File.\n\n" +
             report([] {
                 Shown shown = fileDefaults();
                 shown.indentSpacing = "900";
                 return shown;
             }()) +
             question("in.cpp") + kClosing,
         "",
         0,
         {{"out.cpp", std::nullopt}}},
        {"the help after a command-line error asks, and y shows the detailed list",
         {"-fo", "out.cpp", "-y"},
         {},
         typed,
         "yes\n",
         "Unkown Command Directive Y \n" + briefHelp(kemptcppPath()) + kDetailedHelp,
         "",
         255,
         {{"out.cpp", std::nullopt}}},
    };
    for (const StreamsRow& row : rows) {
        check(row);
    }
}

// Whenever the formatted text goes to standard output, the messages go to
// standard error, each ending with a line end, and nothing but text reaches
// standard output; a text that cannot be formatted as asked is not written at
// all, and the status says so.
TEST(Program, TextOnStandardOutputLeavesTheMessagesToStandardError) {
    const StandardInput file = StandardInput::File;
    // In each row the printed text comes just before the errors. On standard error there is no
    // count of errors, no report and no closing line, just the messages. An n at the terminal ends
    // with 255 here, unlike the run with a named output file, because the caller would otherwise
    // take the empty standard output for the formatted text.
    const StreamsRow rows[] = {
        {"configuration errors: the error lines on standard error, no text, 255",
         {"-fnc", "c.cfg"},
         {{"c.cfg", kBadConfig}},
         file,
         kSource,
         "",
         kBadConfigErrors,
         255,
         {}},
        {"configuration errors with the source named by -fi",
         {"-fi", "in.cpp", "-fnc", "c.cfg"},
         {{"c.cfg", kBadConfig}, {"in.cpp", kSource}},
         file,
         "",
         "",
         kBadConfigErrors,
         255,
         {}},
        {"a configuration file that cannot be opened: both lines on standard error",
         {"-fnc", "none.cfg"},
         {},
         file,
         kSource,
         "",
         "\nCouldn't Open Config File none.cfg\nRead Documents For Configuration Settings\n",
         255,
         {}},
        {"an input file that cannot be opened",
         {"-fi", "missing.cpp"},
         {},
         file,
         "",
         "",
         "Couldn't Open, or Create File missing.cpp\n",
         255,
         {}},
        {"at a terminal the question goes to standard error too, and y formats",
         {"-fi", "in.cpp", "-fnc", "c.cfg"},
         {{"c.cfg", kBadConfig}, {"in.cpp", kSource}},
         StandardInput::Terminal,
         "y\n",
         kFormatted,
         kBadConfigErrors + std::string(kQuestionOnErrors),
         0,
         {}},
        {"at a terminal, n leaves standard output without text: 255",
         {"-fi", "in.cpp", "-fnc", "c.cfg"},
         {{"c.cfg", kBadConfig}, {"in.cpp", kSource}},
         StandardInput::Terminal,
         "n\n",
         "",
         kBadConfigErrors + std::string(kQuestionOnErrors),
         255,
         {}},
    };
    for (const StreamsRow& row : rows) {
        check(row);
    }
}

// Standard output that cannot be written: the message reaches the user on
// standard error instead of being lost with the text.
TEST(Program, AFailedWriteToStandardOutputIsReportedOnStandardError) {
    // The redirection needs a shell. The argument after the command string becomes $0, so the path
    // of the program is handed over without being pasted into the command, and the inner quotes
    // keep a path with blanks in one piece. The shell's own status is that of the program it ran.
    ProgramRun run =
        runProgram("/bin/sh", {"-c", "\"$0\" > /dev/full", kemptcppPath()}, "int x;\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(visible(run.errors), visible("\n#### ERROR ! Writing Output File Failed\n"));
}

// The question is asked only at a terminal that is not where the text comes
// from. Otherwise nobody can answer, or the answer would be read from the text
// itself: configuration errors end the run with 255, nothing is written, and
// a named output file stays as it was.
TEST(Program, AQuestionIsAskedOnlyWhenSomeoneCanAnswerIt) {
    const StreamsRow rows[] = {
        {"the source on standard input begins with y: not taken for the answer",
         {"-fnc", "c.cfg", "-fo", "out.cpp"},
         {{"c.cfg", kBadConfig}},
         StandardInput::File,
         std::string("y") + kSource,
         notAsked(),
         "",
         255,
         {{"out.cpp", std::nullopt}}},
        {"-fi and -fo with a pipe on standard input: an existing output file stays",
         {"-fnc", "c.cfg", "-fi", "in.cpp", "-fo", "out.cpp"},
         {{"c.cfg", kBadConfig}, {"in.cpp", kSource}, {"out.cpp", "the user's own text\n"}},
         StandardInput::Pipe,
         "y\n",
         notAsked(),
         "",
         255,
         {{"out.cpp", "the user's own text\n"}}},
        {"the source typed at the terminal: no question, nothing read",
         {"-fnc", "c.cfg", "-fo", "out.cpp"},
         {{"c.cfg", kBadConfig}},
         StandardInput::Terminal,
         std::string("y\n") + kSource,
         notAsked(),
         "",
         255,
         {{"out.cpp", std::nullopt}}},
        {"program output switched off by the file: no question, and the status says why",
         {"-fnc", "c.cfg", "-fi", "in.cpp", "-fo", "out.cpp"},
         {{"c.cfg", "PROGRAM_OUTPUT = NO\nUSE_TABS\nYES\n"}, {"in.cpp", kSource}},
         StandardInput::Terminal,
         "y\n",
         "Syntax Error After Key Word USE_TABS At Line 2\nCan't Decipher At Line 3\n",
         "",
         255,
         {{"out.cpp", std::nullopt}}},
        {"text to standard output, the source from a file, y on standard input: not read",
         {"-fnc", "c.cfg", "-fi", "in.cpp"},
         {{"c.cfg", kBadConfig}, {"in.cpp", kSource}},
         StandardInput::File,
         "y",
         "",
         kBadConfigErrors,
         255,
         {}},
        {"the help after a command-line error: the message and the brief list only",
         {"-fo", "out.cpp", "-y"},
         {},
         StandardInput::File,
         "yes",
         "Unkown Command Directive Y \n" + briefList(kemptcppPath()),
         "",
         255,
         {{"out.cpp", std::nullopt}}},
    };
    for (const StreamsRow& row : rows) {
        check(row);
    }
}

// A configuration file that was asked for and cannot be opened: a run to
// standard output ends without text; with a named output file the run goes on
// with the command-line settings and says so (ConfigurationFileReplaces...).
TEST(Program, AConfigurationFileThatCannotBeOpenedEndsARunToStandardOutput) {
    // The message begins and ends with a line break. On standard output, with a named output file,
    // the same words lack the last break because the progress text supplies it.
    const char kNone[] =
        "\nCouldn't Open Config File none.cfg\n"
        "Read Documents For Configuration Settings\n";
    // Falling back to the default settings would write kFormatted to standard output, so the empty
    // printed text shows that the source was not formatted. The -fc row has no files, so
    // KemptCPP.Cfg is missing from its directory, and the message gives that built-in name.
    const StreamsRow rows[] = {
        {"-fnc with a name that does not exist",
         {"-fnc", "none.cfg"},
         {},
         StandardInput::File,
         kSource,
         "",
         kNone,
         255,
         {}},
        {"-fc in a folder without KemptCPP.Cfg",
         {"-fc"},
         {},
         StandardInput::File,
         kSource,
         "",
         "\nCouldn't Open Config File KemptCPP.Cfg\nRead Documents For Configuration Settings\n",
         255,
         {}},
        {"the source named by -fi",
         {"-fi", "in.cpp", "-fnc", "none.cfg"},
         {{"in.cpp", kSource}},
         StandardInput::File,
         "",
         "",
         kNone,
         255,
         {}},
    };
    for (const StreamsRow& row : rows) {
        check(row);
    }
}

// UTF-8 in comments and literals, in a function body laid out with `indent`
// columns a level: its comment beside code stands at column 50, counted in
// bytes.
std::string utf8Text(std::size_t indent) {
    // A hex escape takes in every hex digit that follows it. \xAF may stand before "ve" because v
    // is not such a digit; a letter from a to f there would become part of the escape and change
    // the bytes.
    const std::string code = std::string(indent, ' ') + "puts(\"na\xC3\xAFve\");";
    // With an indent of 4 the code is 19 bytes, 4 blanks and 15 for the call, so 31 blanks bring
    // the comment to column 50; with an indent of 2 it is 17 bytes and 33 blanks. The accented
    // letter counts as two bytes. The indent must not exceed 35, since the subtraction is unsigned
    // and would wrap to a huge count.
    return "// caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve\nvoid f()\n{\n" + code +
           std::string(50 - code.size(), ' ') + "// \xE2\x80\x94 caf\xC3\xA9\n}\n";
}

std::string sampleConfig() {
    // The sample is used straight from the source tree, so changing one of its settings in a way
    // that moves the text of utf8Text(4) makes the row using it fail. The program runs in the
    // row's own directory, so the path has to hold from there.
    return std::string(SOURCE_DIR) + "/doc/KemptCPP.Cfg.sample";
}

// A configuration file keeps the character filter off unless it switches it
// on: every byte of UTF-8 text stays, also in comments, where the check of a
// run in place does not look.
TEST(Program, AConfigurationFileDoesNotDeleteUtf8) {
    // utf8Text(4) is already laid out as the defaults want it, so it must come back byte for byte,
    // and any dropped byte shows. With an indent of 2 only the blanks may change: the comment
    // beside the code stays at column 50. The run in place expects 0 changed, so the sample's
    // settings must agree with that layout too.
    const StreamsRow rows[] = {
        {"an empty configuration file, text to standard output",
         {"-fnc", "empty.cfg"},
         {{"empty.cfg", ""}},
         StandardInput::File,
         utf8Text(4),
         utf8Text(4),
         "",
         0,
         {}},
        {"a file that sets the layout only, to a named output file",
         {"-fnc", "layout.cfg", "-fi", "in.cpp", "-fo", "out.cpp"},
         {{"layout.cfg", "INDENT_SPACING = 2\n"}, {"in.cpp", utf8Text(4)}},
         StandardInput::File,
         "",
         "\n0 Errors In layout.cfg Config File.\n\n" + report([] {
             Shown shown = fileDefaults();
             shown.indentSpacing = "2";
             return shown;
         }()) +
             "\nFeed Me, Feed Me Code ...\nNumber Of Lines Processed : 5" + kClosing,
         "",
         0,
         {{"out.cpp", utf8Text(2)}}},
        {"the installed sample, used as it is, in place",
         {"-fnc", sampleConfig(), "-in", "in.cpp"},
         {{"in.cpp", utf8Text(4)}},
         StandardInput::File,
         "",
         "1 files, 0 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"in.cpp", utf8Text(4)}}},
        {"a control byte goes through as well",
         {"-fc"},
         {{"KemptCPP.Cfg", "; no settings\n"}},
         StandardInput::File,
         "int\x01 x;",
         "int\x01 x;\n",
         "",
         0,
         {}},
    };
    // These rows leave the filter off. The separate check after them switches it on and spells out
    // its result: the accented letters and the dash vanish from the comments, leaving two blanks
    // in "caf  nave" where the dash stood between two, while the literal keeps its bytes.
    for (const StreamsRow& row : rows) {
        check(row);
    }
    // Switched on by the file, the filter works as before: the bytes above
    // 126 outside quotes go, those of the literal stay.
    check(StreamsRow{"ASCII_CHARS_ONLY = YES filters",
                     {"-fnc", "ascii.cfg"},
                     {{"ascii.cfg", "ASCII_CHARS_ONLY = YES\n"}},
                     StandardInput::File,
                     utf8Text(4),
                     "// caf  nave\nvoid f()\n{\n    puts(\"na\xC3\xAFve\");" +
                         std::string(31, ' ') + "//  caf\n}\n",
                     "",
                     0,
                     {}});
}

// An editor filters its buffer through the program: the text through a pipe,
// standard output taken as the new buffer, standard error shown apart, and
// the buffer kept unless the status is 0.
TEST(Program, AnEditorFilteringItsBufferGetsTextOnlyOrAFailingStatus) {
    const StandardInput pipe = StandardInput::Pipe;
    // The source is valid in all three rows, so the configuration alone decides between text and
    // no text. An empty standard output always comes with 255 here, which is what keeps an editor
    // from replacing its buffer with nothing.
    const StreamsRow rows[] = {
        {"a sound configuration file: the formatted text, status 0",
         {"-fnc", "layout.cfg"},
         {{"layout.cfg", "INDENT_SPACING = 2\n"}},
         pipe,
         utf8Text(4),
         utf8Text(2),
         "",
         0,
         {}},
        {"a configuration file with errors: no text, the errors apart, 255",
         {"-fnc", "c.cfg"},
         {{"c.cfg", kBadConfig}},
         pipe,
         utf8Text(4),
         "",
         kBadConfigErrors,
         255,
         {}},
        {"a configuration file that is missing: no text, 255",
         {"-fnc", "none.cfg"},
         {},
         pipe,
         utf8Text(4),
         "",
         "\nCouldn't Open Config File none.cfg\nRead Documents For Configuration Settings\n",
         255,
         {}},
    };
    for (const StreamsRow& row : rows) {
        check(row);
    }
}

// The settings reach the formatting: the program's output equals the
// in-process pipeline run with the same settings, and differs from the
// default formatting.
struct SettingRow {
    const char* name;
    std::vector<std::string> args;
    Files files;
    // A plain function pointer, so the lambdas in the table must not capture anything. It has to
    // make the same change to the Config as the row's args and files make in the program, since
    // the expected text is computed from it.
    void (*change)(Config&);
};

TEST(Program, SettingsFromEitherSourceShapeTheOutput) {
    // The source has something for each setting to act on: a body to indent, a comment beside code
    // to move and an open brace to place. A row for another setting may need more text here, or
    // the check against the plain formatting will stop it.
    const std::string source = "void f()\n{\nif (a)\nx = 1; // set\n}\nint y;";
    const SettingRow rows[] = {
        {"-i from the command line", {"-i", "8"}, {}, [](Config& c) { c.indentSpacing = 8; }},
        {"-cc from the command line",
         {"-cc", "30"},
         {},
         [](Config& c) { c.commentsWithCode = 30; }},
        {"-bcl from the command line", {"-bcl"}, {}, [](Config& c) { c.braceOnNewLine = False; }},
        {"INDENT_SPACING from a file replacing -i",
         {"-i", "8", "-fc"},
         {{"KemptCPP.Cfg", "INDENT_SPACING = 2\nASCII_CHARS_ONLY = NO\n"}},
         [](Config& c) { c.indentSpacing = 2; }},
    };
    // The text formatted with no setting changed, kept to show that each row's setting has a
    // visible effect on this source.
    const std::string plain = formatText(quietConfig(), source);
    for (const SettingRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh Config, so the change of one row does not carry over into
        // the next.
        Config config = quietConfig();
        row.change(config);
        const std::string expected = formatText(config, source);
        // Without this guard a row could pass although the program ignored its setting, because
        // both texts would be the default formatting. The ASSERT stands in the test body itself,
        // so a failure here ends the whole test and not just the row.
        ASSERT_NE(visible(expected), visible(plain)) << "the setting shows in the output";
        TempDir dir;
        for (const auto& file : row.files) {
            dir.write(file.first, file.second);
        }
        // No -fo is given, so standard output holds the text alone and can be compared directly
        // with the result computed in the process. In the row with -i 8 and -fc the expected
        // indent is the 2 from the file.
        ProgramRun run = runProgram(kemptcppPath(), row.args, source, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(visible(run.output), visible(expected));
    }
}

// A named output file is written from a second thread; a write that fails
// there, on a disk that fills up part way, still fails the run, with the
// message, and the file named is left as it was, with no temporary file
// beside it.
TEST(Program, AFileThatCannotGrowFailsTheRunPartWay) {
    std::string source;
    // The lines add up to 457780 bytes, far more than the limit set below, so the write cannot fit
    // whatever the formatting does to the blanks.
    for (int line = 0; line < 20000; ++line) {
        source += "int value" + std::to_string(line) + " = " + std::to_string(line) + ";\n";
    }
    TempDir dir;
    dir.write("in.cpp", source);
    // First the same source without a limit: this shows that the run succeeds by itself, so the
    // later failure can be put down to the limit.
    ProgramRun whole =
        runProgram(kemptcppPath(), {"-fi", dir.file("in.cpp"), "-fo", dir.file("all.cpp"), "-no"});
    ASSERT_EQ(whole.status, 0);
    const std::string full = dir.read("all.cpp");
    // Makes sure that the limit of 50000 falls well inside the text. A smaller result might fit
    // under it, and the failing run would then test nothing.
    ASSERT_GT(full.size(), 100000u);
    dir.write("out.cpp", "the user's own text\n");
    ProgramRun cut;
    {
        // The inner block ends the life of the limit right after the run, before the comparisons
        // and the reading of the directory. The result is declared outside the block so that it
        // outlives it.
        FileSizeLimit limit(50000);
        cut = runProgram(kemptcppPath(),
                         {"-fi", dir.file("in.cpp"), "-fo", dir.file("out.cpp"), "-no"});
    }
    EXPECT_EQ(cut.status, 255);
    // The error is printed although -no silences the report and progress, and no closing lines
    // follow it.
    EXPECT_EQ(visible(cut.output), visible("\n#### ERROR ! Writing Output File Failed\n"));
    EXPECT_EQ(dir.read("out.cpp"), "the user's own text\n");
    // The complete list of names is compared, so a temporary file left beside out.cpp under any
    // name would show up as an additional entry.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"all.cpp", "in.cpp", "out.cpp"}));
}

// The named output file takes the new text whole: its permission bits stay,
// a symbolic link stays a link to the file it names, and no temporary file
// is left beside it.
TEST(Program, NamedOutputFileIsReplacedWholeKeepingItsBitsAndLinks) {
    TempDir dir;
    dir.write("in.cpp", kSource);
    dir.write("out.cpp", "the user's own text\n");
    // 0751 is not what a newly created file usually gets, so finding these bits afterwards shows
    // that they were carried over to the new text and did not come from the defaults.
    ASSERT_EQ(chmod(dir.file("out.cpp").c_str(), 0751), 0);
    // The link's target is a relative name, which is resolved from the directory of the link. The
    // program is given link.cpp, so it has to follow the link to reach the file to replace.
    ASSERT_EQ(symlink("out.cpp", dir.file("link.cpp").c_str()), 0);
    ProgramRun run =
        runProgram(kemptcppPath(), {"-fi", "in.cpp", "-fo", "link.cpp", "-no"}, "", dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    struct stat link;
    // lstat looks at the link itself, while stat would follow it and describe out.cpp. Replacing
    // link.cpp directly would leave an ordinary file here and the old text in out.cpp.
    ASSERT_EQ(lstat(dir.file("link.cpp").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(dir.read("out.cpp"), kFormatted);
    struct stat target;
    ASSERT_EQ(stat(dir.file("out.cpp").c_str(), &target), 0);
    // The mask drops the file type from st_mode and keeps the permission bits along with
    // set-user-ID, set-group-ID and the sticky bit, so those must not appear either.
    EXPECT_EQ(target.st_mode & 07777, 0751u);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"in.cpp", "link.cpp", "out.cpp"}));
}

// Standard output's own file is written directly, as before: renamed over, it
// would lose what the program prints to standard output (the two streams
// write over each other's bytes there, as they always did).
TEST(Program, TheFileStandardOutputGoesToIsWrittenDirectly) {
    TempDir dir;
    dir.write("in.cpp", kSource);
    // The shell creates out.txt and opens it as standard output before the program starts, so -fo
    // names the very file that is already being printed to. -no is left out on purpose: the
    // closing line is what the test looks for.
    ProgramRun run =
        runProgram("/bin/sh", {"-c", "\"$0\" -fi in.cpp -fo out.txt > out.txt", kemptcppPath()}, "",
                   dir.path());
    EXPECT_EQ(run.status, 0);
    const std::string written = dir.read("out.txt");
    // The two streams overwrite parts of each other, so the full content is not compared. Finding
    // "Done !" is enough: had the file been replaced by a rename, the closing line would have gone
    // to the old file, which no longer has a name.
    EXPECT_NE(written.find("Done !"), std::string::npos) << visible(written);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"in.cpp", "out.txt"}));
}

}  // namespace
