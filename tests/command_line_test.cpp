/*
 * Checks how argument words become settings, file names and requests, and what is printed when
 * they are wrong or help is asked for. Most tests are tables: a row's words go through Args into
 * ProcessCommandLine, and the resulting record is compared as text with a copy of the defaults
 * that the row has changed. Standard input, standard output and the chosen configuration name
 * pConfig are shared by the whole process, so tests that depend on them redirect, capture or reset
 * them before the call. Later tests call the scan directly to pass the optional tree, project and
 * line-range records, and apply the settings a second time with ApplyCommandLineSettings.
 */
#include "settings/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "settings/styles.h"
#include "tests/settings_texts.h"
#include "tests/test_support.h"

namespace {

// The record that expected results start from. It is built by the same function the program offers
// for its defaults, so a changed default needs no change in the tables.
Config commandLineDefaults() {
    Config config;
    SetCommandLineDefaults(config);
    return config;
}

// A writable argument vector, as main receives it.
class Args {
  public:
    // The program name goes in first, so the first word given is argv[1]. The pointers are taken
    // only after that insertion, because inserting moves the strings and would leave earlier
    // pointers dangling. Pass an Args by reference: the pointers in a copy would still lead to the
    // strings of the original.
    Args(std::vector<std::string> words) : storage(std::move(words)) {
        storage.insert(storage.begin(), "kemptcpp");
        for (std::string& word : storage) {
            pointers.push_back(word.data());
        }
        // The closing null that main's argv has at argv[argc]. It is in pointers but not in
        // storage.
        pointers.push_back(nullptr);
    }
    // Counts storage rather than pointers, so the closing null is left out: two words give 3, with
    // the program name.
    int argc() const { return static_cast<int>(storage.size()); }
    // The characters behind these pointers can be written to, which the scan needs because it
    // upper-cases directives in place.
    char** argv() { return pointers.data(); }
    const std::string& at(int index) const { return storage[index]; }

  private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// Standard input for the help question, from a file holding `text`.
class FedStdin {
  public:
    // The text is written to the file before stdin is reopened on it. A failed reopening is
    // reported as a test failure but does not stop the test, since a constructor cannot use the
    // ASSERT forms that return.
    explicit FedStdin(const std::string& text) {
        dir.write("stdin", text);
        EXPECT_NE(std::freopen(dir.file("stdin").c_str(), "r", stdin), nullptr);
    }
    // Runs before the member dir is destroyed, so stdin has left the file by the time the folder
    // object goes. Standard input stays on /dev/null afterwards, where a later read meets the end
    // of input at once.
    ~FedStdin() { std::freopen("/dev/null", "r", stdin); }
    // What is still unread.
    std::string rest() {
        // Reads up to the end of input and so uses it up: a second call returns an empty text.
        // Call it after the code under test, to see what that code left.
        std::string text;
        // An int and not a char, so that EOF stays distinct from every byte value.
        int c;
        while ((c = std::getchar()) != EOF) {
            text += static_cast<char>(c);
        }
        return text;
    }

  private:
    TempDir dir;
};

// What one scan gave. The two names are pointers into the Args that was parsed, so that Args must
// outlive this record.
struct Parsed {
    std::int16_t result;
    Config config;
    char* pInName = nullptr;
    char* pOutName = nullptr;
    std::string printed;
};

// Runs the scan without the optional tree, project and range records, and gathers its result,
// names and output. The capture starts just before the call and ends just after it, so printed
// holds the scan's own output and nothing else.
Parsed parse(Args& args) {
    Parsed parsed;
    // Fills the record with a nonzero pattern first, so that a field the scan forgets to set keeps
    // an odd value instead of passing for a default by chance. This needs Config to stay a plain
    // record that may be written bytewise.
    std::memset(&parsed.config, 0x5A, sizeof parsed.config);
    testing::internal::CaptureStdout();
    parsed.result = ProcessCommandLine(args.argc(), args.argv(), parsed.config, parsed.pInName,
                                       parsed.pOutName);
    parsed.printed = testing::internal::GetCapturedStdout();
    return parsed;
}

// Makes a missing name comparable and printable, since building a std::string from a null pointer
// is undefined.
std::string text(const char* pText) {
    return pText == nullptr ? "(none)" : pText;
}

// One command line, without the program name, and the change it should make to the defaults.
struct SettingRow {
    const char* name;
    std::vector<std::string> args;
    std::function<void(Config&)> change;  // applied to the defaults; null: defaults
};

// Numbers are cut to 16 bits: 65539 is 65536 + 3 and gives 3, and 40000 - 65536 gives -25536. A
// queue buffer below 2 is raised to 2. -na and -lg write the same field, 1 and 3, so the later one
// wins. A successful scan returns 0 and prints nothing.
TEST(CommandLine, DirectivesSetTheirFieldsFromTheCommandLineDefaults) {
    const SettingRow rows[] = {
        {"no arguments", {}, nullptr},
        {"-no", {"-no"}, [](Config& c) { c.programOutput = False; }},
        {"-nc", {"-nc", "7"}, [](Config& c) { c.commentsWithNoCode = 7; }},
        {"-na", {"-na"}, [](Config& c) { c.stripNonAscii = 1; }},
        {"-nq", {"-nq"}, [](Config& c) { c.quotesToOctal = True; }},
        {"-lg", {"-lg"}, [](Config& c) { c.stripNonAscii = 3; }},
        {"-cc", {"-cc", "40"}, [](Config& c) { c.commentsWithCode = 40; }},
        {"-f", {"-f", "3"}, [](Config& c) { c.functionSpacing = 3; }},
        {"-t", {"-t"}, [](Config& c) { c.useTabs = True; }},
        {"-i", {"-i", "8"}, [](Config& c) { c.indentSpacing = 8; }},
        {"-bcl", {"-bcl"}, [](Config& c) { c.braceOnNewLine = False; }},
        {"-bcl then -bnl", {"-bcl", "-bnl"}, nullptr},
        {"-qb 20", {"-qb", "20"}, [](Config& c) { c.queueBuffer = 20; }},
        {"-qb 1 is raised to 2", {"-qb", "1"}, [](Config& c) { c.queueBuffer = 2; }},
        {"-qb 0 is raised to 2", {"-qb", "0"}, [](Config& c) { c.queueBuffer = 2; }},
        {"-qb -5 is raised to 2", {"-qb", "-5"}, [](Config& c) { c.queueBuffer = 2; }},
        {"-f keeps the low 16 bits", {"-f", "65539"}, [](Config& c) { c.functionSpacing = 3; }},
        {"-f 65536 wraps to 0", {"-f", "65536"}, [](Config& c) { c.functionSpacing = 0; }},
        {"-f 40000 wraps negative", {"-f", "40000"}, [](Config& c) { c.functionSpacing = -25536; }},
        {"-f with many digits keeps the low 16 bits",
         {"-f", "4294967299"},
         [](Config& c) { c.functionSpacing = 3; }},
        {"-i without digits gives 0", {"-i", "abc"}, [](Config& c) { c.indentSpacing = 0; }},
        {"-i reads leading blanks, sign and digits up to the first other character",
         {"-i", "  +12x5"},
         [](Config& c) { c.indentSpacing = 12; }},
        {"-cc takes a negative number", {"-cc", "-3"}, [](Config& c) { c.commentsWithCode = -3; }},
        {"-na then -lg leaves 3", {"-na", "-lg"}, [](Config& c) { c.stripNonAscii = 3; }},
        {"-lg then -na leaves 1", {"-lg", "-na"}, [](Config& c) { c.stripNonAscii = 1; }},
        {"the later of two directives wins",
         {"-i", "2", "-i", "6"},
         [](Config& c) { c.indentSpacing = 6; }},
        {"names in any case",
         {"-T", "-Bcl", "-nQ"},
         [](Config& c) {
             // Each of the three words is spelled in a different mixture of cases, and all three
             // must take effect.
             c.useTabs = True;
             c.braceOnNewLine = False;
             c.quotesToOctal = True;
         }},
        {"-fi takes -t as its file name; -t is not applied", {"-fi", "-t"}, nullptr},
        {"-ic", {"-ic"}, [](Config& c) { c.indentComments = True; }},
        {"-kg", {"-kg"}, [](Config& c) { c.keepCommentGap = True; }},
        {"-ki", {"-ki"}, [](Config& c) { c.keepInlineComments = True; }},
        {"-nn", {"-nn"}, [](Config& c) { c.indentNamespaces = False; }},
        {"-as", {"-as", "1"}, [](Config& c) { c.accessLabelIndent = 1; }},
        {"-as 0, the bottom of its range",
         {"-as", "0"},
         [](Config& c) { c.accessLabelIndent = 0; }},
        {"-as 500, the top of its range",
         {"-as", "500"},
         [](Config& c) { c.accessLabelIndent = 500; }},
        {"-as with leading zeros", {"-as", "007"}, [](Config& c) { c.accessLabelIndent = 7; }},
        {"-ncl", {"-ncl"}, [](Config& c) { c.indentCaseLabels = False; }},
        {"-p0", {"-p0"}, [](Config& c) { c.directivesAtColumn0 = True; }},
        {"-kc", {"-kc"}, [](Config& c) { c.keepContinuation = True; }},
        {"-cb", {"-cb"}, [](Config& c) { c.cuddleBraces = True; }},
        {"-cp", {"-cp"}, [](Config& c) { c.balanceConditionals = True; }},
        {"-fb", {"-fb"}, [](Config& c) { c.functionBraceOnNewLine = True; }},
        {"-st auto starts from the attach style, the rest is read from each file",
         {"-st", "Auto"},
         [](Config& c) {
             // The style mark is set after ApplyStyle, so whatever that call writes to the style
             // field does not stand in the expected record.
             ApplyStyle("attach", c);
             c.style = kStyleAuto;
         }},
        {"settings after -st auto are kept from the reading, those before it are not",
         {"-f", "3", "-st", "auto", "-i", "2", "-ncl", "-bnl", "-kc"},
         [](Config& c) {
             // The -f 3 given before the style leaves no trace in this expected record. The
             // settings after it stay, and three of them also raise a flag in autoKept, which
             // marks them as not to be replaced by what is read from a file. -kc raises no flag.
             ApplyStyle("auto", c);
             c.indentSpacing = 2;
             c.indentCaseLabels = False;
             c.braceOnNewLine = True;
             c.autoKept = kAutoIndent | kAutoCaseLabels | kAutoBraces;
         }},
        {"-gl", {"-GL"}, [](Config& c) { c.gotoLabelsAtColumn0 = True; }},
        {"-st google sets its fields and switches the filter off",
         {"-na", "-t", "-st", "google"},
         [](Config& c) {
             // Both -na and -t come before the style, but only -t survives it: the expected record
             // has tabs on, while the filter is what the style makes it.
             setGoogleStyle(c);
             c.useTabs = True;
         }},
        {"-st llvm: access labels at the class, case labels at the switch",
         {"-st", "LLVM"},
         [](Config& c) { setLlvmStyle(c); }},
        {"-st attach, then a later directive overrides one field",
         {"-st", "Attach", "-i", "3"},
         [](Config& c) {
             // The order matters here: the style first, then the one field the later directive
             // overrides.
             setAttachStyle(c);
             c.indentSpacing = 3;
         }},
        {"-st classic undoes an earlier style", {"-st", "google", "-st", "classic"}, nullptr},
    };
    // Made once and kept const, so no row can pass its changes on to the next.
    const Config defaults = commandLineDefaults();
    for (const SettingRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config expected = changedConfig(defaults, row.change);
        Args args(row.args);
        Parsed parsed = parse(args);
        EXPECT_EQ(parsed.result, 0);
        // Compared as descriptions, so a failure shows the two records in readable form.
        EXPECT_EQ(describeConfig(parsed.config), describeConfig(expected));
        EXPECT_EQ(parsed.printed, "");
    }
}

// The names expected after one command line; null stands for none. The third is checked against
// the global pConfig, not against an output parameter.
struct NameRow {
    const char* name;
    std::vector<std::string> args;
    const char* inName;
    const char* outName;
    const char* configName;
};

// The word after -fi, -fo or -fnc is taken as it stands, even when it looks like a directive: "-fi
// -t" names a file "-t". Between -fc and -fnc the later one decides, as it does between two -fo.
TEST(CommandLine, FileNamesAndConfigurationChoiceComeFromTheirDirectives) {
    const NameRow rows[] = {
        {"no arguments: no names, no configuration file", {}, nullptr, nullptr, nullptr},
        {"-fi and -fo", {"-fi", "In.Cpp", "-fo", "out.cpp"}, "In.Cpp", "out.cpp", nullptr},
        {"-FI in upper case keeps the name's case",
         {"-FI", "MyFile.cpp"},
         "MyFile.cpp",
         nullptr,
         nullptr},
        {"-fi takes an argument that begins with -", {"-fi", "-t"}, "-t", nullptr, nullptr},
        {"-fc names the built-in file", {"-fc"}, nullptr, nullptr, "KemptCPP.Cfg"},
        {"-fnc names its argument", {"-fnc", "my.cfg"}, nullptr, nullptr, "my.cfg"},
        {"-fnc then -fc reads the built-in file",
         {"-fnc", "my.cfg", "-fc"},
         nullptr,
         nullptr,
         "KemptCPP.Cfg"},
        {"-fc then -fnc reads the named file",
         {"-fc", "-fnc", "my.cfg"},
         nullptr,
         nullptr,
         "my.cfg"},
        {"the later -fo wins", {"-fo", "a.cpp", "-fo", "b.cpp"}, nullptr, "b.cpp", nullptr},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The scan leaves its choice in this global, so without the reset a row would begin with
        // the choice of the row before.
        pConfig = pDefaultConfigName;  // as at program start
        Args args(row.args);
        Parsed parsed = parse(args);
        EXPECT_EQ(parsed.result, 0);
        // Goes through text() because either side may be null; the names are compared by content
        // here and by address in the next test.
        EXPECT_EQ(text(parsed.pInName), text(row.inName));
        EXPECT_EQ(text(parsed.pOutName), text(row.outName));
        EXPECT_EQ(text(pConfig), text(row.configName));
    }
}

// The scan hands out argv's own pointers, not copies. Callers have nothing to free, but the names
// live no longer than the argument vector.
TEST(CommandLine, NamesPointAtTheArgumentsThemselves) {
    Args args({"-fi", "in.cpp", "-fo", "out.cpp", "-fnc", "c.cfg"});
    Parsed parsed = parse(args);
    ASSERT_EQ(parsed.result, 0);
    // Index 2 because argv[0] is the program name and argv[1] is -fi; the other two names follow
    // at 4 and 6 in the same way.
    EXPECT_EQ(parsed.pInName, args.argv()[2]);
    EXPECT_EQ(parsed.pOutName, args.argv()[4]);
    EXPECT_EQ(pConfig, args.argv()[6]);
}

// Fixes a side effect callers can see: after the scan argv holds "-FI" where "-fi" stood. Code
// that reads argv again must expect upper-case directives, while file names keep their case.
TEST(CommandLine, DirectivesAreUpperCasedInPlaceButTheirArgumentsAreNot) {
    Args args({"-fi", "lower.cpp", "-bcl"});
    Parsed parsed = parse(args);
    ASSERT_EQ(parsed.result, 0);
    EXPECT_EQ(std::string(args.argv()[1]), "-FI");
    EXPECT_EQ(std::string(args.argv()[2]), "lower.cpp");
    EXPECT_EQ(std::string(args.argv()[3]), "-BCL");
}

// Serves both the error table and the help table; in both, message is the text that comes before
// the help.
struct ErrorRow {
    const char* name;
    std::vector<std::string> args;
    std::string message;                  // printed before the help screen
    std::function<void(Config&)> change;  // settings made before the error
};

// A failed scan returns -1 but keeps the settings read before the failure. A missing integer even
// stores one: -i leaves -1 in its field, and for -qb that -1 is then raised to 2. -as and -j are
// stricter than the older number directives: they refuse signs, trailing letters and values out of
// range, where -i reads "abc" as 0. A word in the place of a directive is shown upper-cased, but a
// refused argument is shown as typed.
TEST(CommandLine, ErrorsPrintTheirMessageAndTheHelpScreenAndStopTheScan) {
    const ErrorRow rows[] = {
        {"a bare file name, shown in upper case",
         {"in.cpp"},
         "Command Line Error : Expected Command Directive For IN.CPP.\n",
         nullptr},
        {"an unknown directive", {"-x"}, "Unkown Command Directive X \n", nullptr},
        {"a lone -", {"-"}, "Unkown Command Directive  \n", nullptr},
        {"nothing may be attached to a name", {"-f20"}, "Unkown Command Directive F20 \n", nullptr},
        {"-fi as the last argument",
         {"-fi"},
         "Expected Another String Parameter For Command Directive -FI\n",
         nullptr},
        {"-fnc as the last argument",
         {"-fnc"},
         "Expected Another String Parameter For Command Directive -FNC\n",
         nullptr},
        {"-i as the last argument",
         {"-i"},
         "Expected Another Integer Parameter For Command Directive -I\n",
         [](Config& c) { c.indentSpacing = -1; }},
        {"-qb as the last argument",
         {"-qb"},
         "Expected Another Integer Parameter For Command Directive -QB\n",
         [](Config& c) { c.queueBuffer = 2; }},
        {"earlier settings stay, the scan stops at the first error",
         {"-t", "-x", "-y", "-i", "9"},
         "Unkown Command Directive X \n",
         [](Config& c) { c.useTabs = True; }},
        {"an unknown style", {"-st", "gnu"}, "Unknown Style Name gnu\n", nullptr},
        {"-st as the last argument",
         {"-st"},
         "Expected Another String Parameter For Command Directive -ST\n",
         nullptr},
        {"-as with letters",
         {"-as", "x"},
         "Command Line Error : -AS Takes A Whole Number From 0 To 500, Not \"x\".\n",
         nullptr},
        {"-as with something after the digits",
         {"-As", "2x"},
         "Command Line Error : -AS Takes A Whole Number From 0 To 500, Not \"2x\".\n",
         nullptr},
        {"-as with a sign",
         {"-as", "+2"},
         "Command Line Error : -AS Takes A Whole Number From 0 To 500, Not \"+2\".\n",
         nullptr},
        {"-as above its range",
         {"-as", "501"},
         "Command Line Error : -AS Takes A Whole Number From 0 To 500, Not \"501\".\n",
         nullptr},
        {"-as empty",
         {"-as", ""},
         "Command Line Error : -AS Takes A Whole Number From 0 To 500, Not \"\".\n",
         nullptr},
        {"-j negative, also before -in",
         {"-j", "-3", "-in", "a.cpp"},
         "Command Line Error : -J Takes A Whole Number From 0 To 256, Not \"-3\".\n",
         nullptr},
        {"-j above its range",
         {"-j", "257", "-in", "a.cpp"},
         "Command Line Error : -J Takes A Whole Number From 0 To 256, Not \"257\".\n",
         nullptr},
        {"-git without -in",
         {"-git", "HEAD"},
         "Command Line Error : -GIT Goes With -IN Only.\n",
         nullptr},
        {"-git with a commit that would reach git as an option",
         {"-git", "--output=x", "-in", "a.cpp"},
         "Command Line Error : -GIT Takes A Commit, Not \"--output=x\".\n",
         nullptr},
        {"-git with an empty commit",
         {"-git", "", "-in", "a.cpp"},
         "Command Line Error : -GIT Takes A Commit, Not \"\".\n",
         nullptr},
        {"-git as the last argument",
         {"-git"},
         "Expected Another String Parameter For Command Directive -GIT\n",
         nullptr},
        {"a refused number stops the scan; earlier settings stay",
         {"-t", "-j", "4k", "-i", "9", "-in", "a.cpp"},
         "Command Line Error : -J Takes A Whole Number From 0 To 256, Not \"4k\".\n",
         [](Config& c) { c.useTabs = True; }},
    };
    const Config defaults = commandLineDefaults();
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config expected = defaults;
        // A row without a change holds an empty std::function, and calling that would throw.
        if (row.change) {
            row.change(expected);
        }
        // The waiting "y" is bait: a help that asked its question would consume it and add the
        // detailed list.
        FedStdin input("y");
        Args args(row.args);
        Parsed parsed = parse(args);
        // The same -1 is returned for every kind of error; only the printed message tells them
        // apart.
        EXPECT_EQ(parsed.result, -1);
        EXPECT_EQ(visible(parsed.printed), visible(row.message + briefList("kemptcpp")));
        EXPECT_EQ(describeConfig(parsed.config), describeConfig(expected));
        EXPECT_EQ(input.rest(), "y") << "standard input is no terminal: the help asks nothing";
    }
}

// The help asked for is shown as it always was, whatever standard input is:
// the question, and one character read from a file as well.
TEST(CommandLine, HelpDirectivesAskForMoreDetailAndStopTheScan) {
    // Asking for help ends the scan with -1, just as an error does, so a caller cannot tell the
    // two apart by the result. The text differs: briefHelp is expected here, where the error table
    // expects briefList.
    const ErrorRow rows[] = {
        {"-h", {"-h"}, "*** Displaying Brief Help ***\n", nullptr},
        {"-?", {"-?"}, "*** Displaying Brief Help ***\n", nullptr},
        {"-H in upper case", {"-H"}, "*** Displaying Brief Help ***\n", nullptr},
        {"-h stops the scan", {"-h", "-t"}, "*** Displaying Brief Help ***\n", nullptr},
        {"settings before -h stay",
         {"-t", "-h", "-i", "9"},
         "*** Displaying Brief Help ***\n",
         [](Config& c) { c.useTabs = True; }},
    };
    const Config defaults = commandLineDefaults();
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.name);
        Config expected = defaults;
        if (row.change) {
            row.change(expected);
        }
        // Any answer other than Y or y declines the details, so the output ends with the brief
        // help.
        FedStdin input("n");
        Args args(row.args);
        Parsed parsed = parse(args);
        EXPECT_EQ(parsed.result, -1);
        EXPECT_EQ(visible(parsed.printed), visible(row.message + briefHelp("kemptcpp")));
        EXPECT_EQ(describeConfig(parsed.config), describeConfig(expected));
        EXPECT_EQ(input.rest(), "") << "the help reads one character";
    }
}

// Every directive the whole help names is known as one, in any case, and
// nothing else is: the test a path after -in goes through.
TEST(CommandLine, DirectiveNamesAreKnownInAnyCase) {
    // An array and not a literal, because argv holds pointers to characters that may be written
    // to.
    char name[] = "kemptcpp";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    // The directives are collected from the printed help itself, so one that is added to the help
    // but not to IsDirectiveName makes this test fail.
    PrintFullHelp(argv);
    const std::string help = testing::internal::GetCapturedStdout();
    std::vector<std::string> named;
    for (std::size_t start = 0; start < help.size();) {
        std::size_t end = help.find('\n', start);
        // A last line without a line end runs to the end of the text; start then becomes size + 1
        // and the loop stops.
        end = end == std::string::npos ? help.size() : end;
        const std::string line = help.substr(start, end - start);
        // A line of the detailed list: "-name <arg> : example : what it does".
        if (line.rfind('-', 0) == 0 && line.find(" : ") != std::string::npos) {
            // Keeps the part before the first blank: a line starting "-name <arg> : " gives
            // "-name".
            named.push_back(line.substr(0, line.find(' ')));
        }
        start = end + 1;
    }
    // Added by hand, so it is checked whether or not the detailed list has a line for it.
    named.push_back("-?");
    // Guards against an empty check: if the layout of the help changed and the loop above found
    // few lines or none, the rows below would pass without testing much.
    ASSERT_GT(named.size(), 30u) << help;
    for (const std::string& directive : named) {
        SCOPED_TRACE(directive);
        std::string upper = directive;
        UpperCaseLetters(upper.data());
        std::string mixed = directive;
        // Only the letter after the dash is raised: "-bcl" gives "-Bcl". For a name of one letter
        // this is the same as the upper-case spelling.
        mixed[1] = upper[1];
        for (const std::string& spelling : {directive, upper, mixed}) {
            EXPECT_TRUE(IsDirectiveName(spelling.c_str())) << spelling;
        }
    }
    // Near misses: a value attached to a name, a known name without its dash or with a blank
    // before it, a mere beginning of longer names, and a byte outside ASCII. The whole word must
    // match.
    for (const char* other : {"-", "-x", "-f20", "-st=google", "-stx", "--", "---help", "src", "st",
                              " -st", "-s", "-\xE9"}) {
        EXPECT_FALSE(IsDirectiveName(other)) << other;
    }
}

// intAssign and strAssign are called directly here, so nothing has upper-cased argv and the
// message shows "-f" as typed. The index is what signals failure: intAssign also returns -1, but
// -1 can be a valid argument too, so callers must look at the index.
TEST(CommandLine, MissingArgumentMovesTheIndexToMinusOne) {
    Args args({"-f"});
    // Points at the directive itself, not at the argument expected after it.
    int argIndex = 1;
    testing::internal::CaptureStdout();
    {
        // The inner block ends this redirection before the second half of the test sets up its
        // own.
        FedStdin input("");
        EXPECT_EQ(intAssign(argIndex, args.argc(), args.argv()), -1);
    }
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(argIndex, -1);
    EXPECT_EQ(visible(printed),
              visible(std::string("Expected Another Integer Parameter For Command Directive -f\n") +
                      briefList("kemptcpp")));

    // The failed call left the index at -1, so it has to be set back to the directive.
    argIndex = 1;
    testing::internal::CaptureStdout();
    {
        FedStdin input("");
        EXPECT_EQ(strAssign(argIndex, args.argc(), args.argv()), nullptr);
    }
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(argIndex, -1);
    EXPECT_EQ(visible(printed),
              visible(std::string("Expected Another String Parameter For Command Directive -f\n") +
                      briefList("kemptcpp")));
}

// After a success the index stands on the argument just used, not behind it, so a scan that then
// steps on by one reaches the next directive.
TEST(CommandLine, AssignTakesTheNextArgumentAndMovesTheIndexOnToIt) {
    Args args({"-i", " 17", "-fi", "name.cpp", "-x"});
    int argIndex = 1;
    EXPECT_EQ(intAssign(argIndex, args.argc(), args.argv()), 17);
    EXPECT_EQ(argIndex, 2);
    // Moves on to "-fi": with the program name at 0, "-i" is at 1, " 17" at 2 and the file name at
    // 4.
    argIndex = 3;
    EXPECT_EQ(strAssign(argIndex, args.argc(), args.argv()), args.argv()[4]);
    EXPECT_EQ(argIndex, 4);
}

// What is typed, whether the detailed list should follow, and what must still be waiting on
// standard input afterwards.
struct HelpRow {
    const char* name;
    std::string typed;
    bool detailed;
    std::string unread;
};

// Exactly one character is read, so "yes" counts as Y and leaves "es" behind, while a line end
// before the "y" already counts as a no. The end of input is a no as well.
TEST(CommandLine, HelpShowsTheDetailedListOnlyForY) {
    const HelpRow rows[] = {
        {"Y", "Y", true, ""},
        {"y", "y\n", true, "\n"},
        {"n", "n", false, ""},
        {"any other character", "x", false, ""},
        {"a line end", "\ny", false, "y"},
        {"end of input", "", false, ""},
        {"only the first character is read", "yes\n", true, "es\n"},
    };
    for (const HelpRow& row : rows) {
        SCOPED_TRACE(row.name);
        FedStdin input(row.typed);
        Args args({});
        testing::internal::CaptureStdout();
        // Always makes the help ask although standard input is a file here; without it the
        // question would be left out, as the next test shows.
        PrintProgramHelp(args.argv(), HelpQuestion::Always);
        std::string printed = testing::internal::GetCapturedStdout();
        std::string expected = briefHelp("kemptcpp");
        if (row.detailed) {
            // The detailed list comes after the brief help and does not replace it.
            expected += kDetailedHelp;
        }
        EXPECT_EQ(visible(printed), visible(expected));
        EXPECT_EQ(input.rest(), row.unread);
    }
}

// After a command-line error nobody may be there to answer: from a file (or
// a pipe) the help ends with its brief list and reads nothing, whatever the
// file holds.
TEST(CommandLine, HelpAfterAnErrorAsksOnlyAtATerminal) {
    for (const char* typed : {"Y", "n", ""}) {
        SCOPED_TRACE(typed);
        FedStdin input(typed);
        Args args({});
        testing::internal::CaptureStdout();
        // Called without the second argument, which gives the behaviour used after errors: the
        // question depends on whether a terminal is there.
        PrintProgramHelp(args.argv());
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(visible(printed), visible(briefList("kemptcpp")));
        // Getting back the whole text proves that nothing was read, also for "Y", which would
        // otherwise have brought up the detailed list.
        EXPECT_EQ(input.rest(), typed);
    }
}

// The usage line shows argv[0] as it is, with its folders, and not a fixed program name.
TEST(CommandLine, HelpNamesTheProgramFromArgvZero) {
    FedStdin input("n");
    char name[] = "/usr/local/bin/kc";
    char* argv[] = {name, nullptr};
    testing::internal::CaptureStdout();
    PrintProgramHelp(argv, HelpQuestion::Always);
    std::string printed = testing::internal::GetCapturedStdout();
    // Searches for the one line that matters, so other changes to the help text do not disturb
    // this test.
    EXPECT_NE(printed.find("Usage : /usr/local/bin/kc [ parameters ]\n\n"), std::string::npos)
        << printed;
}

// A text and the 16-bit number it must be read as.
struct NumberRow {
    const char* name;
    const char* text;
    std::int16_t value;
};

// Reading never fails: a text without leading digits gives 0, even "- 4", where a blank parts the
// sign from its digit. Values beyond 16 bits wrap and are not clamped: 32768 - 65536 gives -32768,
// 65540 - 65536 gives 4, and -65537 + 65536 gives -1. The 30-digit row shows that the wrapping
// holds for numbers larger than any built-in integer type, too.
TEST(CommandLine, NumbersAreReadLikeAtolAndCutToSixteenBits) {
    const NumberRow rows[] = {
        {"plain", "42", 42},
        {"leading blanks", " \t\n 42", 42},
        {"plus sign", "+42", 42},
        {"minus sign", "-42", -42},
        {"stops at the first non-digit", "42abc7", 42},
        {"no digits", "abc", 0},
        {"sign without digits", "-", 0},
        {"blank between sign and digits", "- 4", 0},
        {"empty", "", 0},
        {"32767", "32767", 32767},
        {"32768 wraps", "32768", -32768},
        {"65535", "65535", -1},
        {"low 16 bits of 65540", "65540", 4},
        {"negative wraps too", "-65537", -1},
        {"a long run of digits keeps the low 16 bits of the whole number",
         "123456789012345678901234567890", 2770},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NumberFromText(row.text), row.value);
    }
}

}  // namespace

namespace {

// -in ends the scan: what follows is paths, as written; what comes before is
// read as usual, -chk and -j included.
TEST(CommandLine, InPlaceTakesEveryLaterArgumentAsAPathAsWritten) {
    // The words given, and what the scan should leave in the TreeRequest and in argv.
    struct Row {
        const char* name;
        std::vector<std::string> words;
        // An index into argv, with the program name counted: for "-in src" the first path is at 2.
        int firstPath;
        Boolean checkOnly;
        std::int16_t jobs;
        std::vector<std::string> after;  // the arguments from firstPath on, afterwards
    };
    const Row rows[] = {
        {"one path", {"-in", "src"}, 2, False, 0, {"src"}},
        {"paths like directives stay paths, in their case",
         {"-t", "-In", "-fi", "a.cpp", "-H"},
         3,
         False,
         0,
         {"-fi", "a.cpp", "-H"}},
        {"-chk and -j before -in", {"-chk", "-J", "3", "-in", "x.cpp"}, 5, True, 3, {"x.cpp"}},
        {"-j 0: one job per processor", {"-j", "0", "-in", "x.cpp"}, 4, False, 0, {"x.cpp"}},
        {"-j 256, the most", {"-j", "256", "-in", "x.cpp"}, 4, False, 256, {"x.cpp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Args args(row.words);
        Config config;
        char* pInName = nullptr;
        char* pOutName = nullptr;
        TreeRequest tree;
        // A leftover value that no row expects. The first row has no -j and still expects 0, so
        // the scan itself must reset the count.
        tree.jobs = 99;
        testing::internal::CaptureStdout();
        const std::int16_t result =
            ProcessCommandLine(args.argc(), args.argv(), config, pInName, pOutName, &tree);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(tree.firstPath, row.firstPath);
        EXPECT_EQ(tree.checkOnly, row.checkOnly);
        EXPECT_EQ(tree.jobs, row.jobs);
        std::vector<std::string> after;
        // Reads the paths back from argv after the scan, which shows that they were not
        // upper-cased as directives are.
        for (int index = tree.firstPath; index < args.argc(); ++index) {
            after.push_back(args.argv()[index]);
        }
        EXPECT_EQ(after, row.after);
        // One row has "-fi a.cpp" after -in; there the two words are paths, so no input name may
        // come of them.
        EXPECT_EQ(pInName, nullptr);
    }
    // Without -in, the same arguments are upper-cased and read as directives.
    Args plain({"-t", "-fi", "a.cpp"});
    Parsed parsed = parse(plain);
    EXPECT_EQ(parsed.result, 0);
    EXPECT_STREQ(parsed.pInName, "a.cpp");
}

// -git names the commit as written (never upper-cased), pointing into argv;
// its argument is never read as a directive, and a setting after it still
// applies.
TEST(CommandLine, GitTakesItsCommitAsWritten) {
    // The commit is at index 2, and the path after -in at 7. The -i and -chk between them check
    // that the scan goes on normally once -git has taken its argument.
    Args args({"-git", "origin/main", "-i", "8", "-chk", "-in", "src"});
    Config config;
    char* pInName = nullptr;
    char* pOutName = nullptr;
    TreeRequest tree;
    EXPECT_EQ(tree.pGitRevision, nullptr) << "no commit before the scan";
    testing::internal::CaptureStdout();
    const std::int16_t result =
        ProcessCommandLine(args.argc(), args.argv(), config, pInName, pOutName, &tree);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(result, 0);
    ASSERT_NE(tree.pGitRevision, nullptr);
    EXPECT_STREQ(tree.pGitRevision, "origin/main");
    // Compares addresses: the commit is argv's own string, so it lives as long as the arguments
    // do.
    EXPECT_EQ(tree.pGitRevision, args.argv()[2]);
    EXPECT_EQ(tree.checkOnly, True);
    EXPECT_EQ(tree.firstPath, 7);
    EXPECT_EQ(config.indentSpacing, 8);
    Config applied = commandLineDefaults();
    // The second pass runs over an argv whose directives the first has already upper-cased, and
    // must still come to the same settings.
    ApplyCommandLineSettings(args.argc(), args.argv(), applied);
    EXPECT_EQ(describeConfig(applied), describeConfig(config)) << "the commit is no setting";

    // A commit named like a setting is still the commit.
    EXPECT_TRUE(IsDirectiveName("-git"));
    Args named({"-git", "st", "-in", "a.cpp"});
    testing::internal::CaptureStdout();
    // Uses the same tree as before, so the new commit has to replace "origin/main" from the first
    // scan.
    EXPECT_EQ(ProcessCommandLine(named.argc(), named.argv(), config, pInName, pOutName, &tree), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(tree.pGitRevision, "st");
}

// The project directives fill ProjectRequest; their names point into argv.
// Applying the command line's settings again gives the record the scan gave:
// from the defaults the same record, and on top of a project file's settings
// exactly the fields the directives set, in their order. The argument of a
// directive is never read as one, however it looks.
TEST(CommandLine, ProjectDirectivesAndTheSettingsAppliedAgain) {
    // Settings as a project file might give them, chosen to differ from the defaults. A second
    // pass that reset a field no directive names would show up against them.
    Config project = commandLineDefaults();
    ApplyStyle("google", project);
    project.useTabs = True;
    project.commentsWithCode = 70;
    struct Row {
        const char* name;
        std::vector<std::string> words;
        Boolean noProject;
        const char* pAsFile;  // null: none
        const char* pShowFor;
        // The directives' effect as a function, so that it can be put on top of any record; null
        // when the words contain no setting.
        std::function<void(Config&)> onTop;  // what the directives do to a record
    };
    // Several rows put words that look like directives where an argument belongs: the -t after -af
    // or -fnc must not switch tabs on, and the -i after -sc must not ask for a number. After -in,
    // even -i and -st without arguments are no error, since they are paths there.
    const Row rows[] = {
        {"settings before and after -af",
         {"-i", "3", "-af", "src/a.cpp", "-bnl"},
         False,
         "src/a.cpp",
         nullptr,
         [](Config& c) {
             c.indentSpacing = 3;
             c.braceOnNewLine = True;
         }},
        {"the argument of -af is a name, not a directive",
         {"-af", "-t", "-np"},
         True,
         "-t",
         nullptr,
         nullptr},
        {"the arguments of -fnc and -sc are skipped, -j's below",
         {"-fnc", "-t", "-no", "-sc", "-i"},
         False,
         nullptr,
         "-i",
         [](Config& c) { c.programOutput = False; }},
        {"a style and a setting after it, in their order",
         {"-cc", "40", "-st", "llvm", "-i", "8", "-qb", "1", "-as", "3"},
         False,
         nullptr,
         nullptr,
         [](Config& c) {
             // The steps follow the order of the words, since the style may overwrite fields set
             // before it. The 2 is -qb's lower limit at work again: the words say 1.
             c.commentsWithCode = 40;
             ApplyStyle("llvm", c);
             c.indentSpacing = 8;
             c.queueBuffer = 2;
             c.accessLabelIndent = 3;
         }},
        {"nothing after -in is a setting",
         {"-t", "-diff", "-j", "2", "-in", "-i", "-st"},
         False,
         nullptr,
         nullptr,
         [](Config& c) { c.useTabs = True; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Args args(row.words);
        Config config;
        char* pInName = nullptr;
        char* pOutName = nullptr;
        TreeRequest tree;
        ProjectRequest request;
        // A leftover name that no row expects, so the rows without -af show that the scan clears
        // the field.
        request.pAsFile = args.argv()[0];
        testing::internal::CaptureStdout();
        const std::int16_t result = ProcessCommandLine(args.argc(), args.argv(), config, pInName,
                                                       pOutName, &tree, &request);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_EQ(result, 0);
        EXPECT_EQ(request.noProject, row.noProject);
        // Two null pointers count as equal in this comparison, so rows that expect no name need no
        // case of their own.
        EXPECT_STREQ(request.pAsFile, row.pAsFile);
        EXPECT_STREQ(request.pShowFor, row.pShowFor);
        for (char* pName : {request.pAsFile, request.pShowFor}) {
            if (pName != nullptr) {
                bool inArgv = false;
                for (int index = 0; index < args.argc(); ++index) {
                    // Looks for the same address, not the same text, among the arguments: a copied
                    // name would fail here.
                    inArgv = inArgv || args.argv()[index] == pName;
                }
                EXPECT_TRUE(inArgv);
            }
        }

        Config fromDefaults = commandLineDefaults();
        ApplyCommandLineSettings(args.argc(), args.argv(), fromDefaults);
        EXPECT_EQ(describeConfig(fromDefaults), describeConfig(config));
        // The case the second pass is for: the project's settings come first, and the command line
        // overrides only the fields it names.
        Config onProject = project;
        ApplyCommandLineSettings(args.argc(), args.argv(), onProject);
        Config expected = project;
        if (row.onTop) {
            // Works on a copy of the project's record, so the check covers the fields that must
            // stay as well as those that must change.
            row.onTop(expected);
        }
        EXPECT_EQ(describeConfig(onProject), describeConfig(expected));
    }
}

}  // namespace

namespace {

// The ranges a set holds, as "N:M N:M".
std::string describeRanges(const LineRanges& ranges) {
    // The ranges are written in the order the set holds them, so comparing this text also checks
    // sorting and merging. An empty set gives an empty text.
    std::string text;
    for (std::uint32_t index = 0; index < ranges.count(); ++index) {
        text += (index > 0 ? " " : "") + std::to_string(ranges.first(index)) + ":" +
                std::to_string(ranges.last(index));
    }
    return text;
}

}  // namespace

// In the row of four ranges, 10:12 and 11:20 overlap and become 10:20, while 1:1 and 2:3 only
// touch and become 1:3. 4294967296 is 2 to the power of 32, one more than 32 bits can hold, and is
// refused instead of wrapping to 0. Line numbers belong to a single input, so two paths, a folder
// and -sc are refused.
TEST(CommandLine, LineRangesAddUpAndGoWithOneFileOnly) {
    TempDir dir;
    // A real file, so that the rows with -in can tell one file from the folder that holds it.
    dir.write("a.cpp", "x;\n");
    struct Row {
        const char* name;
        std::vector<std::string> words;
        const char* ranges;  // the ranges taken; null: an error with this message
        const char* message;
    };
    const std::string file = dir.file("a.cpp");
    const Row rows[] = {
        {"one range", {"-ln", "3:7"}, "3:7", nullptr},
        {"ranges add up, overlapping and touching ones merge, settings around them apply",
         {"-ln", "10:12", "-t", "-LN", "1:1", "-ln", "11:20", "-ln", "2:3"},
         "1:3 10:20",
         nullptr},
        {"with -fi and -fo", {"-fi", "a", "-fo", "b", "-ln", "5:5"}, "5:5", nullptr},
        {"with -af", {"-ln", "5:6", "-af", "c"}, "5:6", nullptr},
        {"with -in on one file, -chk and -diff",
         {"-chk", "-ln", "1:2", "-in", file},
         "1:2",
         nullptr},
        {"the first line is 1", {"-ln", "0:3"}, nullptr, "Not \"0:3\"."},
        {"the last line is not before the first", {"-ln", "5:3"}, nullptr, "Not \"5:3\"."},
        {"a range needs both numbers", {"-ln", "3:"}, nullptr, "Not \"3:\"."},
        {"a range needs its first number", {"-ln", ":3"}, nullptr, "Not \":3\"."},
        {"one number is no range", {"-ln", "3"}, nullptr, "Not \"3\"."},
        {"digits only", {"-ln", "1:2x"}, nullptr, "Not \"1:2x\"."},
        {"no sign", {"-ln", "+1:2"}, nullptr, "Not \"+1:2\"."},
        {"no blank", {"-ln", "1: 2"}, nullptr, "Not \"1: 2\"."},
        {"beyond 32 bits", {"-ln", "1:4294967296"}, nullptr, "Not \"1:4294967296\"."},
        {"not with -sc", {"-ln", "1:2", "-sc", "a.cpp"}, nullptr, "-LN Does Not Go With -SC."},
        {"not with two paths",
         {"-ln", "1:2", "-in", file, file},
         nullptr,
         "-LN Goes With -IN On One File Only."},
        {"not with a folder",
         {"-ln", "1:2", "-in", dir.path()},
         nullptr,
         "-LN Goes With -IN On One File Only."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Args args(row.words);
        Config config;
        char* pInName = nullptr;
        char* pOutName = nullptr;
        TreeRequest tree;
        ProjectRequest project;
        LineRanges ranges;
        ASSERT_TRUE(ranges.add(100, 200));  // a set from before is emptied first
        testing::internal::CaptureStdout();
        const std::int16_t result = ProcessCommandLine(args.argc(), args.argv(), config, pInName,
                                                       pOutName, &tree, &project, &ranges);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (row.ranges != nullptr) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(printed, "");
            EXPECT_EQ(describeRanges(ranges), row.ranges);
            // The range is no setting: applied again, the words leave -ln's
            // argument alone.
            Config fromDefaults = commandLineDefaults();
            ApplyCommandLineSettings(args.argc(), args.argv(), fromDefaults);
            EXPECT_EQ(describeConfig(fromDefaults), describeConfig(config));
            // Rows that succeed must stop here: their message is null, and the code below builds a
            // std::string from it.
            continue;
        }
        EXPECT_EQ(result, -1);
        // The table gives only the end of each message. One that begins with "Not " is about the
        // form of the range and gets the long sentence in front; the others are about directives
        // that do not go together and get only the general opening.
        const std::string prefix = std::string(row.message).rfind("Not ", 0) == 0
                                       ? "Command Line Error : -LN Takes Input Lines N:M, Whole "
                                         "Numbers With 1 <= N <= M, "
                                       : "Command Line Error : ";
        EXPECT_EQ(visible(printed), visible(prefix + row.message + "\n" + briefList("kemptcpp")));
    }
}
