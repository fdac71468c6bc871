// Runs in place (-in): what is written, what is left alone, the messages and
// the exit status, as the user sees them.
#include "formatter/tree/tree_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "formatter/run_control.h"
#include "formatter/write/replace_file.h"
#include "tests/settings_texts.h"
#include "tests/test_support.h"

namespace {

const char kMessy[] = "void f() {\nif (a)\nx = 1;\n}\n";
// A text that every run leaves as it is: formatted already.
std::string settled() {
    static const std::string text = [] {
        std::string once = formatText(quietConfig(), kMessy);
        return formatText(quietConfig(), once) == once ? once : std::string();
    }();
    return text;
}

timespec modifiedAt(const std::string& path) {
    struct stat info;
    stat(path.c_str(), &info);
    return info.st_mtim;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Sets the file's time stamp into the past, where a write would move it.
void backDate(const std::string& path) {
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), past, 0);
}

ProgramRun runIn(const TempDir& dir, const std::vector<std::string>& args) {
    return runProgram(kemptcppPath(), args, "", dir.path());
}

TEST(TreeRun, ChangedFilesAreReplacedAndUnchangedOnesNotWritten) {
    ASSERT_NE(settled(), "") << "formatting the example twice settles";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("src").c_str(), 0755), 0);
    dir.write("src/a.cpp", kMessy);
    dir.write("src/b.h", settled());
    dir.write("src/notes.txt", kMessy);
    for (const char* name : {"src/a.cpp", "src/b.h"}) {
        backDate(dir.file(name));
    }
    const timespec before = modifiedAt(dir.file("src/b.h"));
    ProgramRun run = runIn(dir, {"-in", "src"});
    EXPECT_EQ(visible(run.output),
              visible("Formatted src/a.cpp\n2 files, 1 changed, 0 refused, 0 errors\n"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("src/a.cpp"), formatText(quietConfig(), kMessy));
    EXPECT_EQ(dir.read("src/b.h"), settled());
    EXPECT_TRUE(sameTime(modifiedAt(dir.file("src/b.h")), before)) << "not written at all";
    EXPECT_EQ(dir.read("src/notes.txt"), kMessy);
    EXPECT_EQ(filesIn(dir.file("src")), (std::vector<std::string>{"a.cpp", "b.h", "notes.txt"}));

    // The settings before -in apply; -no drops the closing count.
    dir.write("src/a.cpp", kMessy);
    Config wide = quietConfig();
    wide.indentSpacing = 8;
    ProgramRun eight = runIn(dir, {"-I", "8", "-no", "-in", "src/a.cpp"});
    EXPECT_EQ(visible(eight.output), visible("Formatted src/a.cpp\n"));
    EXPECT_EQ(dir.read("src/a.cpp"), formatText(wide, kMessy));
    EXPECT_NE(formatText(wide, kMessy), formatText(quietConfig(), kMessy));
}

TEST(TreeRun, CheckModeListsTheFilesThatWouldChangeAndWritesNothing) {
    TempDir dir;
    dir.write("a.cpp", kMessy);
    dir.write("b.cpp", settled());
    dir.write("c.cpp", kMessy);
    backDate(dir.file("a.cpp"));
    const timespec before = modifiedAt(dir.file("a.cpp"));
    ProgramRun run = runIn(dir, {"-chk", "-in", "c.cpp", "a.cpp", "b.cpp"});
    EXPECT_EQ(visible(run.output),
              visible("c.cpp\na.cpp\n3 files, 2 changed, 0 refused, 0 errors\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("a.cpp"), kMessy);
    EXPECT_EQ(dir.read("c.cpp"), kMessy);
    EXPECT_TRUE(sameTime(modifiedAt(dir.file("a.cpp")), before));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.cpp", "b.cpp", "c.cpp"}));

    ProgramRun clean = runIn(dir, {"-chk", "-no", "-in", "b.cpp"});
    EXPECT_EQ(clean.output, "");
    EXPECT_EQ(clean.status, 0);
}

// With the character filter on, a byte it would delete or escape inside a
// literal changes the tokens: the file is refused and stays byte for byte.
// Without the filter the same file is formatted.
TEST(TreeRun, AFileWhoseTokensWouldChangeIsRefusedAndLeftAsItWas) {
    const std::string source = "char* s = \"caf\xE9\";\nint  a;\n  int b;\n";
    TempDir dir;
    dir.write("a.cpp", source);
    dir.write("b.cpp", kMessy);
    ProgramRun run = runIn(dir, {"-na", "-nq", "-in", "a.cpp", "b.cpp"});
    EXPECT_EQ(visible(run.output),
              visible("a.cpp:1: #### REFUSED ! Formatting Would Change The Code (line 1 vs line 1: "
                      "`\"caf\xE9\"` vs `\"caf\\351\"`, after `char * s =`)\n"
                      "Formatted b.cpp\n"
                      "2 files, 1 changed, 1 refused, 0 errors\n"));
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(visible(dir.read("a.cpp")), visible(source));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.cpp", "b.cpp"}));

    ProgramRun check = runIn(dir, {"-na", "-nq", "-chk", "-in", "a.cpp"});
    EXPECT_EQ(check.status, 255) << "a refusal is an error in a check too, not a change";
    EXPECT_EQ(visible(dir.read("a.cpp")), visible(source));

    ProgramRun unfiltered = runIn(dir, {"-in", "a.cpp"});
    EXPECT_EQ(unfiltered.status, 0);
    EXPECT_EQ(visible(dir.read("a.cpp")), visible(formatText(quietConfig(), source)));
    EXPECT_NE(formatText(quietConfig(), source), source);
}

// Each way the filter can change the tokens of a file, as the check that
// guards a run in place sees it: a token lost at the end of the text, two
// words joined into one, two punctuators glued into another. Each file is
// refused, named with the line of the first difference, and left byte for
// byte; the run's status says so.
TEST(TreeRun, EveryChangeOfTheTokensIsRefused) {
    struct RefusalRow {
        const char* name;
        std::string source;
        std::string message;  // after "a.cpp:"
    };
    const RefusalRow rows[] = {
        {"a stray byte after the last line, deleted", "int a;\n\x01",
         "2: #### REFUSED ! Formatting Would Change The Code (line 2 vs line 3: `\\x01` vs end "
         "of text, after `int a ;`)\n"},
        {"two words joined by a deleted byte",
         "int a\x01"
         "b;\n",
         "1: #### REFUSED ! Formatting Would Change The Code (line 1 vs line 1: `a` vs `ab`, "
         "after `int`)\n"},
        {"two minus signs glued into a decrement", "x = a\x01-\x02-b;\n",
         "1: #### REFUSED ! Formatting Would Change The Code (line 1 vs line 1: `\\x01` vs "
         "`--`, after `x = a`)\n"},
    };
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("a.cpp", row.source);
        ProgramRun run = runIn(dir, {"-na", "-in", "a.cpp"});
        EXPECT_EQ(visible(run.output),
                  visible("a.cpp:" + row.message + "1 files, 0 changed, 1 refused, 0 errors\n"));
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(visible(dir.read("a.cpp")), visible(row.source));
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"a.cpp"});
    }
}

// A file removed between its read and its replacement is reported, not made
// again, and fails the run; the other files are done. The removal happens
// where nothing but a test can reach: just before the file is looked at
// again.
TEST(TreeRun, AFileChangedDuringTheRunIsReportedAndLeftAsItNowIs) {
    TempDir dir;
    dir.write("a.cpp", kMessy);
    dir.write("b.cpp", kMessy);
    ReplaceFile::pBeforeTargetCheck = [](const char* pTarget) {
        const std::string target = pTarget;
        if (target.size() >= 5 && target.compare(target.size() - 5, 5, "a.cpp") == 0) {
            unlink(pTarget);
        }
    };
    std::vector<std::string> words = {"kemptcpp", "-in", dir.file("a.cpp"), dir.file("b.cpp")};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    const std::int16_t status = LoadnRun(static_cast<int>(words.size()), argv.data());
    const std::string printed = testing::internal::GetCapturedStdout();
    ReplaceFile::pBeforeTargetCheck = nullptr;
    EXPECT_EQ(visible(printed),
              visible(dir.file("a.cpp") +
                      ": #### ERROR ! Changed During The Run, Left As It Was\nFormatted " +
                      dir.file("b.cpp") + "\n2 files, 1 changed, 0 refused, 1 errors\n"));
    EXPECT_EQ(status, -1) << "exit status 255";
    EXPECT_FALSE(dir.exists("a.cpp"));
    EXPECT_EQ(dir.read("b.cpp"), formatText(quietConfig(), kMessy));
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"b.cpp"});
}

// A FIFO with a source's name in a walked folder is reported as a named one
// is, and is not waited on.
TEST(TreeRun, AFifoFoundInAWalkIsReportedLikeANamedOne) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("src").c_str(), 0755), 0);
    dir.write("src/a.cpp", kMessy);
    ASSERT_EQ(mkfifo(dir.file("src/b.cpp").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("named.cpp").c_str(), 0644), 0);
    ProgramRun run = runIn(dir, {"-in", "src", "named.cpp"});
    EXPECT_EQ(
        visible(run.output),
        visible("Formatted src/a.cpp\nsrc/b.cpp: #### ERROR ! Not A Regular File, Left Alone\n"
                "named.cpp: #### ERROR ! Not A Regular File, Left Alone\n"
                "3 files, 1 changed, 0 refused, 2 errors\n"));
    EXPECT_EQ(run.status, 255);
}

struct StatusRow {
    const char* name;
    std::vector<std::string> args;
    std::string printed;
    int status;
};

// The paths that are fine are still done; the worst finding sets the status.
TEST(TreeRun, ErrorsAreReportedPerPathAndSetTheStatus) {
    const StatusRow rows[] = {
        {"a path that does not exist",
         {"-in", "gone.cpp", "a.cpp"},
         "gone.cpp: #### ERROR ! Couldn't Open, or Read (No such file or directory)\n"
         "Formatted a.cpp\n2 files, 1 changed, 0 refused, 1 errors\n",
         255},
        {"an error wins over files that would change",
         {"-chk", "-in", "a.cpp", "gone.cpp"},
         "a.cpp\ngone.cpp: #### ERROR ! Couldn't Open, or Read (No such file or directory)\n"
         "2 files, 1 changed, 0 refused, 1 errors\n",
         255},
        {"a named device is no regular file",
         {"-in", "/dev/null"},
         "/dev/null: #### ERROR ! Not A Regular File, Left Alone\n"
         "1 files, 0 changed, 0 refused, 1 errors\n",
         255},
        {"a name like no directive after -in is a path",
         {"-in", "-x"},
         "-x: #### ERROR ! Couldn't Open, or Read (No such file or directory)\n"
         "1 files, 0 changed, 0 refused, 1 errors\n",
         255},
        {"-in without a path",
         {"-in"},
         "Expected Another String Parameter For Command Directive -IN\n" +
             briefList(kemptcppPath()),
         255},
        {"-chk without -in",
         {"-chk"},
         "Command Line Error : -CHK And -J Go With -IN Only.\n" + briefList(kemptcppPath()),
         255},
        {"-fo with -in",
         {"-fo", "out.cpp", "-in", "a.cpp"},
         "Command Line Error : -FI And -FO Do Not Go With -IN.\n" + briefList(kemptcppPath()),
         255},
        {"a configuration file with errors: nothing touched, no question",
         {"-fnc", "bad.cfg", "-in", "a.cpp"},
         "Syntax Error After Key Word USE_TABS At Line 1\n\n1 Errors In bad.cfg Config File.\n\n",
         255},
        {"a configuration file that cannot be opened: nothing touched",
         {"-fnc", "none.cfg", "-in", "a.cpp"},
         "\nCouldn't Open Config File none.cfg\nRead Documents For Configuration Settings\n",
         255},
    };
    for (const StatusRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("a.cpp", kMessy);
        dir.write("bad.cfg", "USE_TABS\n");
        ProgramRun run = runIn(dir, row.args);
        EXPECT_EQ(visible(run.output), visible(row.printed));
        EXPECT_EQ(run.status, row.status);
        if (row.printed.find("Formatted a.cpp") == std::string::npos) {
            EXPECT_EQ(dir.read("a.cpp"), kMessy);
        }
    }
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A whole run in place: the files it starts from and what it leaves.
struct InPlaceRow {
    const char* name;
    std::vector<std::string> args;
    Files files;  // written into the run's folder first
    std::string printed;
    std::string errors;  // standard error
    int status;
    Files afterwards;  // the files' bytes after the run
};

void check(const InPlaceRow& row) {
    TempDir dir;
    for (const auto& file : row.files) {
        dir.write(file.first, file.second);
    }
    ProgramRun run = runIn(dir, row.args);
    EXPECT_EQ(visible(run.output), visible(row.printed));
    EXPECT_EQ(visible(run.errors), visible(row.errors));
    EXPECT_EQ(run.status, row.status);
    for (const auto& file : row.afterwards) {
        SCOPED_TRACE(file.first);
        EXPECT_EQ(visible(dir.read(file.first)), visible(file.second));
    }
    const bool inPlace = std::find(row.args.begin(), row.args.end(), "-in") != row.args.end();
    if (row.status != 0 || !inPlace) {
        return;
    }
    // A second run finds nothing to change.
    std::vector<std::string> again = row.args;
    again.insert(again.begin(), "-chk");
    ProgramRun second = runIn(dir, again);
    EXPECT_EQ(second.status, 0) << second.output;
    for (const auto& file : row.afterwards) {
        EXPECT_EQ(visible(dir.read(file.first)), visible(file.second));
    }
}

// A file whose lines end in CR LF is written back with CR LF, and its last
// line keeps having no line end when it had none. The token check and the
// test whether the file changes look at the text as it would be written.
TEST(TreeRun, AFileWithCrLfLineEndsKeepsThem) {
    const std::string messy = "void f() {\r\nif (a)\r\nx = 1;\r\n}\r\n";
    const std::string tidy = "void f()\r\n{\r\n    if (a)\r\n        x = 1;\r\n}\r\n";
    const InPlaceRow rows[] = {
        {"a CR LF file is formatted with CR LF",
         {"-in", "a.cpp"},
         {{"a.cpp", messy}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", tidy}}},
        {"a CR LF file formatted already is not written",
         {"-in", "a.cpp"},
         {{"a.cpp", tidy}},
         "1 files, 0 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", tidy}}},
        {"a check counts a CR LF file formatted already as formatted",
         {"-chk", "-in", "a.cpp"},
         {{"a.cpp", tidy}},
         "1 files, 0 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", tidy}}},
        {"a last line without a line end stays without",
         {"-in", "a.cpp"},
         {{"a.cpp", "int  a;\r\n  int b;"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "int  a;\r\nint b;"}}},
        {"a last line without a line end after a closing brace",
         {"-in", "a.cpp"},
         {{"a.cpp", "void f() {\r\n}"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "void f()\r\n{\r\n}"}}},
        {"a lone CR, a line end to the formatter, becomes a CR LF",
         {"-in", "a.cpp"},
         {{"a.cpp", "  a;\rb;\r\n"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "a;\r\nb;\r\n"}}},
        {"a last line ended by a lone CR keeps it and gets the LF",
         {"-in", "a.cpp"},
         {{"a.cpp", "  a;\r\nb;\r"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "a;\r\nb;\r\n"}}},
        {"a raw string keeps the CR LF inside it",
         {"-in", "a.cpp"},
         {{"a.cpp", "  x = R\"(a\r\n  b)\";\r\n"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "x = R\"(a\r\n  b)\";\r\n"}}},
        {"each file of a folder keeps its own line ends",
         {"-in", "."},
         {{"crlf.cpp", messy}, {"lf.cpp", "void f() {\nif (a)\nx = 1;\n}\n"}},
         "Formatted ./crlf.cpp\nFormatted ./lf.cpp\n2 files, 2 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"crlf.cpp", tidy}, {"lf.cpp", "void f()\n{\n    if (a)\n        x = 1;\n}\n"}}},
    };
    for (const InPlaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        check(row);
    }
}

// Every other file is written with line feeds, as the formatter writes them;
// so is the text of a run to a named file or standard output.
TEST(TreeRun, OtherFilesAndTheOtherOutputsGetLineFeeds) {
    const InPlaceRow rows[] = {
        {"mixed line ends",
         {"-in", "a.cpp"},
         {{"a.cpp", "a;\r\n  b;\n"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "a;\nb;\n"}}},
        {"a CR LF file whose first line ends in a line feed alone",
         {"-in", "a.cpp"},
         {{"a.cpp", "\n  b;\r\n"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "\nb;\n"}}},
        {"one line without a line end",
         {"-in", "a.cpp"},
         {{"a.cpp", "  int x;"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "int x;\n"}}},
        {"carriage returns alone",
         {"-in", "a.cpp"},
         {{"a.cpp", "  a;\rb;\r"}},
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", "a;\nb;\n"}}},
        {"an empty file",
         {"-in", "a.cpp"},
         {{"a.cpp", ""}},
         "1 files, 0 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", ""}}},
        {"-fo writes line feeds",
         {"-no", "-fi", "a.cpp", "-fo", "b.cpp"},
         {{"a.cpp", "  a;\r\nb;\r\n"}},
         "",
         "",
         0,
         {{"b.cpp", "a;\nb;\n"}}},
        {"the filter writes line feeds",
         {"-fi", "a.cpp"},
         {{"a.cpp", "  a;\r\nb;\r\n"}},
         "a;\nb;\n",
         "",
         0,
         {}},
    };
    for (const InPlaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        check(row);
    }
}

// An argument after -in that is spelled like a directive and names nothing
// is a setting put in the wrong place: the run ends before any file is
// touched, whatever comes before it. One that names a file is a path.
TEST(TreeRun, ADirectiveAfterInEndsTheRunBeforeAnythingIsWritten) {
    const std::string tidy = formatText(quietConfig(), kMessy);
    const InPlaceRow rows[] = {
        {"a style after the path",
         {"-in", "a.cpp", "-st", "google"},
         {{"a.cpp", kMessy}},
         "-st: a directive after -in; settings go before -in\n",
         "",
         255,
         {{"a.cpp", kMessy}}},
        {"in any case, each one named as typed",
         {"-in", "a.cpp", "b.cpp", "-I", "2", "-Bcl"},
         {{"a.cpp", kMessy}, {"b.cpp", kMessy}},
         "-I: a directive after -in; settings go before -in\n"
         "-Bcl: a directive after -in; settings go before -in\n",
         "",
         255,
         {{"a.cpp", kMessy}, {"b.cpp", kMessy}}},
        {"directives beyond the classic ones",
         {"-in", "a.cpp", "--Help", "-chk", "-j"},
         {{"a.cpp", kMessy}},
         "--Help: a directive after -in; settings go before -in\n"
         "-chk: a directive after -in; settings go before -in\n"
         "-j: a directive after -in; settings go before -in\n",
         "",
         255,
         {{"a.cpp", kMessy}}},
        {"before the configuration file is read",
         {"-fnc", "bad.cfg", "-in", "a.cpp", "-t"},
         {{"a.cpp", kMessy}, {"bad.cfg", "USE_TABS\n"}},
         "-t: a directive after -in; settings go before -in\n",
         "",
         255,
         {{"a.cpp", kMessy}}},
        {"a file named like a directive is a path",
         {"-in", "a.cpp", "-t"},
         {{"a.cpp", kMessy}, {"-t", kMessy}},
         "Formatted a.cpp\nFormatted -t\n2 files, 2 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"a.cpp", tidy}, {"-t", tidy}}},
        {"a missing path not spelled like a directive stays an error of its own",
         {"-in", "-x", "a.cpp"},
         {{"a.cpp", kMessy}},
         "-x: #### ERROR ! Couldn't Open, or Read (No such file or directory)\n"
         "Formatted a.cpp\n2 files, 1 changed, 0 refused, 1 errors\n",
         "",
         255,
         {{"a.cpp", tidy}}},
    };
    for (const InPlaceRow& row : rows) {
        SCOPED_TRACE(row.name);
        check(row);
    }
}

TEST(TreeRun, TheWorstFindingSetsTheStatus) {
    struct Row {
        const char* name;
        TreeTally tally;
        bool checkOnly;
        int status;
    };
    auto tally = [](unsigned long changed, unsigned long refused, unsigned long errors,
                    unsigned long notLaidOut) {
        TreeTally made;
        made.files = 10;
        made.changed = changed;
        made.refused = refused;
        made.errors = errors;
        made.notLaidOut = notLaidOut;
        return made;
    };
    const Row rows[] = {
        {"nothing to do", tally(0, 0, 0, 0), false, 0},
        {"changed files are a success", tally(3, 0, 0, 0), false, 0},
        {"a check finding changes", tally(3, 0, 0, 0), true, 1},
        {"a line not laid out wins over changes", tally(3, 0, 1, 1), true, -2},
        {"a refusal wins over a line not laid out", tally(3, 1, 1, 1), true, -1},
        {"another error wins over a line not laid out", tally(0, 0, 2, 1), false, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.tally.status(row.checkOnly), row.status) << row.name;
    }
}

// Files finish in any order when several are formatted at once (the large
// one first in the walk takes longest); the messages keep the walk's order.
TEST(TreeRun, MessagesComeInWalkOrderWhateverTheJobs) {
    TempDir dir;
    std::string large;
    for (int line = 0; line < 20000; ++line) {
        large += "int v" + std::to_string(line) + ";  // note\n";
    }
    dir.write("a000.cpp", large);
    for (int file = 1; file < 60; ++file) {
        const std::string name = "a" + std::string(file < 10 ? "00" : "0") + std::to_string(file);
        dir.write(name + ".cpp", file % 3 == 0 ? settled() : kMessy);
    }
    ProgramRun one = runIn(dir, {"-chk", "-j", "1", "-in", "."});
    ProgramRun many = runIn(dir, {"-chk", "-j", "8", "-in", "."});
    ASSERT_EQ(one.status, 1);
    EXPECT_EQ(one.output.rfind("./a000.cpp\n./a001.cpp\n./a002.cpp\n./a004.cpp\n", 0), 0u)
        << one.output;
    EXPECT_EQ(many.output, one.output);
    EXPECT_EQ(many.status, 1);
}

// --help is the whole help screen without its question, with a line for
// every directive; -h keeps its screen and its question.
TEST(TreeRun, VersionAndWholeHelpEndWithSuccessTheBriefHelpWith255) {
    ProgramRun version = runProgram(kemptcppPath(), {"--version"});
    EXPECT_EQ(version.output, "kemptcpp 1.5\n");
    EXPECT_EQ(version.status, 0);

    const std::string brief = briefHelp(kemptcppPath());
    const std::string question = "\n More Detail Y/N ? ";
    const std::string detailed = kDetailedHelp;
    const std::string note = "\n* Support For I/O Redirection Is Provided *\n";
    ASSERT_EQ(brief.substr(brief.size() - question.size()), question);
    ASSERT_EQ(detailed.substr(detailed.size() - note.size()), note);
    const std::string whole =
        brief.substr(0, brief.size() - question.size()) +
        detailed.substr(0, detailed.size() - note.size()) +
        "-ic           : -ic         : Indent Comment Lines Like The Code Around Them.\n"
        "-kg           : -kg         : Keep The Gap Before A Comment Beside Code.\n"
        "-ki           : -ki         : Keep Block Comments Inside The Code Line.\n"
        "-nn           : -nn         : Do Not Indent Namespace Bodies.\n"
        "-as  <num>    : -as 1       : Access Labels This Many Columns In From Their Class.\n"
        "-ncl          : -ncl        : Case Labels At The Column Of Their Switch.\n"
        "-p0           : -p0         : Preprocessor Directives At Column 0.\n"
        "-kc           : -kc         : Keep The Offset Of Continuation Lines.\n"
        "-cb           : -cb         : Keep Code After A Closing Brace On Its Line.\n"
        "-cp           : -cp         : Braces In #if Branches Count Once.\n"
        "-fb           : -fb         : With -bcl: A Function's Brace On A Line Of Its Own.\n"
        "-gl           : -gl         : Goto Labels At Column 0.\n"
        "-st  <string> : -st google  : Named Style: classic, google, llvm, attach, auto.\n"
        "-in  <path..> : -in src     : Format Files And Folders In Place (Paths Last).\n"
        "-chk          : -chk        : With -in: List Files That Would Change, Write None.\n"
        "-diff         : -diff       : With -in: As -chk, With A Diff Of Each File On Stdout.\n"
        "-j   <num>    : -j 4        : With -in: Files At Once (All Processors).\n"
        "-git <string> : -git HEAD   : With -in: Only The Lines Changed Since This Commit.\n"
        "-np           : -np         : No Project File (.kemptcpp) Looked For.\n"
        "-af  <string> : -af a.cpp   : Format Standard Input As If It Were This File.\n"
        "-sc  <string> : -sc a.cpp   : Show The Settings That Apply To This File.\n"
        "-ln  <N:M>    : -ln 10:20   : Change Only Input Lines N To M; The Rest As Read.\n"
        "--help        : --help      : This Whole Help.\n"
        "--version     : --version   : Program Name And Version.\n" +
        note;
    for (const char* spelling : {"--help", "--HELP", "--Help"}) {
        SCOPED_TRACE(spelling);
        ProgramRun help = runProgram(kemptcppPath(), {"-t", spelling}, "y");
        EXPECT_EQ(visible(help.output), visible(whole));
        EXPECT_EQ(help.status, 0);
    }
    ProgramRun shortHelp = runProgram(kemptcppPath(), {"-h"}, "n");
    EXPECT_EQ(visible(shortHelp.output), visible("*** Displaying Brief Help ***\n" + brief));
    EXPECT_EQ(shortHelp.status, 255);
}

}  // namespace

namespace {

TEST(TreeRun, TheStyleReadFromEachFileLeavesGeneratedFilesOfAWalkAlone) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("src").c_str(), 0755), 0);
    // The marks, in any case, in the first five lines; one on the sixth
    // line is no mark.
    const std::string generated = "// Generated by the protocol compiler.\n" + std::string(kMessy);
    const std::string noEdit = "/*\n *\n *\n * do not edit\n */\n" + std::string(kMessy);
    const std::string late = "\n\n\n\n\n// @generated\n" + std::string(kMessy);
    dir.write("src/a.cpp", generated);
    dir.write("src/b.cpp", noEdit);
    dir.write("src/c.cpp", late);
    ProgramRun run = runIn(dir, {"-st", "auto", "-in", "src"});
    EXPECT_EQ(
        visible(run.output),
        visible("Formatted src/c.cpp\n3 files, 1 changed, 0 refused, 0 errors, 2 generated\n"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("src/a.cpp"), generated);
    EXPECT_EQ(dir.read("src/b.cpp"), noEdit);
    EXPECT_NE(dir.read("src/c.cpp"), late);
    // A named file is formatted, and without -st auto nothing is skipped.
    ProgramRun named = runIn(dir, {"-st", "auto", "-in", "src/a.cpp"});
    EXPECT_EQ(visible(named.output),
              visible("Formatted src/a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n"));
    ProgramRun google = runIn(dir, {"-st", "google", "-chk", "-in", "src"});
    EXPECT_EQ(
        visible(google.output),
        visible("src/a.cpp\nsrc/b.cpp\nsrc/c.cpp\n3 files, 3 changed, 0 refused, 0 errors\n"));
}

}  // namespace
