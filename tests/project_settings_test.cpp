// A project's settings found beside its code: the search for .kemptcpp from
// each file upward to the top of the repository, the command line on top of
// it, -np, -fc and -fnc, errors before anything is touched, standard input
// formatted as a file (-af) and the settings shown for a file (-sc), as the
// user sees them in whole runs; and ProjectSettings itself, which reads each
// project file once and keeps what each folder leads to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/command_line.h"
#include "settings/project_settings.h"
#include "settings/styles.h"
#include "tests/alloc_control.h"
#include "tests/settings_texts.h"
#include "tests/test_support.h"

namespace {

// Builds small folder trees in a temporary folder, runs the built program in them and compares
// both output streams, the exit status and the files left behind with what is expected. The first
// three tests are tables of RunRow that check() works through, each row in its own TempDir. Most
// expected texts come from formatText or styled() in this process, so a row proves which settings
// the run chose and not how a style looks. The last two tests call ProjectSettings directly,
// through TakenCommandLine, to see what it keeps between lookups and what it does when memory runs
// out.
const char kMessy[] = "void f() {\nif (a)\nx = 1;\n}\n";

// "path/" makes a folder; anything else a file with the bytes given, its
// folders made first.
using Tree = std::vector<std::pair<std::string, std::string>>;
using Expected = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Walks the slashes of each path and makes one folder per slash, so "repo/src/a.cpp" makes repo,
// then repo/src, then writes a.cpp. "repo/.git/" ends in a slash and so leaves only folders; its
// second string is ignored. Paths must not be empty, since back() is called on them.
void makeTree(const TempDir& dir, const Tree& tree) {
    for (const auto& entry : tree) {
        const std::string& path = entry.first;
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            // The result is ignored on purpose: entries share parent folders, and mkdir fails for
            // those that an earlier entry already made.
            mkdir(dir.file(path.substr(0, slash)).c_str(), 0755);
        }
        if (path.back() != '/') {
            dir.write(path, entry.second);
        }
    }
}

// The temporary folder as the program resolves it, for the absolute names
// it prints.
std::string resolved(const TempDir& dir) {
    char buffer[PATH_MAX];
    // The conditional yields a std::string, so the characters are copied out of the local buffer
    // before it goes away. If realpath fails, the path is used unresolved.
    return realpath(dir.path().c_str(), buffer) != nullptr ? buffer : dir.path();
}

// text with every "{top}" replaced by top.
std::string withTop(std::string text, const std::string& top) {
    // The search goes on behind the text just put in, so a top that itself contained "{top}" would
    // not be replaced again without end.
    for (std::size_t at = text.find("{top}"); at != std::string::npos;
         at = text.find("{top}", at + top.size())) {
        // 5 is the length of "{top}".
        text.replace(at, 5, top);
    }
    return text;
}

// Gives the settings a run should end up with: quiet defaults, then the style, then pChange. The
// change must come last, as the style sets fields of its own: google gives an indentation of 2,
// and a pChange that sets 3 stands for "-i 3" laid over it. A lambda passed here must capture
// nothing, or it does not convert to the function pointer.
Config styled(const char* pStyle, void (*pChange)(Config&) = nullptr) {
    Config config = quietConfig();
    ApplyStyle(pStyle, config);
    if (pChange != nullptr) {
        pChange(config);
    }
    return config;
}

// One whole run of the program. The tables fill the fields by position, so a field added or moved
// here means changing every row.
struct RunRow {
    const char* name;
    Tree tree;
    // The folder must be made by tree, which is why some trees list an otherwise empty
    // "elsewhere/" or "x/".
    std::string cwd;  // where the run starts, below the temporary folder
    std::vector<std::string> args;
    std::string input;    // standard input
    std::string printed;  // standard output; {top} is the temporary folder
    std::string errors;   // standard error; {top} likewise
    // The rows expect 0 for a run that succeeded, 1 when -chk finds a file that formatting would
    // change, and 255 for errors in the command line or in a settings file.
    int status;
    // Only the files listed are looked at, so a row that means to show that a source was left
    // alone has to list it with its old text.
    Expected afterwards;  // files afterwards; nullopt: must not exist
};

// Makes the row's tree in a new folder, runs the program there and compares the results. All
// checks are EXPECTs, so one failed row reports everything that differs and the rows after it
// still run.
void check(const RunRow& row) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    makeTree(dir, row.tree);
    // Taken in resolved form because the program prints absolute names that way; if the temporary
    // folder is reached through a link, dir.path() itself would not match.
    const std::string top = resolved(dir);
    ProgramRun run = runProgram(kemptcppPath(), row.args, row.input, dir.file(row.cwd));
    EXPECT_EQ(visible(run.output), visible(withTop(row.printed, top)));
    EXPECT_EQ(visible(run.errors), visible(withTop(row.errors, top)));
    EXPECT_EQ(run.status, row.status);
    for (const auto& file : row.afterwards) {
        SCOPED_TRACE(file.first);
        // An entry without text asks for the file's absence, so there is nothing to read or
        // compare.
        if (!file.second) {
            EXPECT_FALSE(dir.exists(file.first));
            continue;
        }
        EXPECT_EQ(visible(dir.read(file.first)), visible(*file.second));
    }
}

TEST(ProjectFiles, EachFileInPlaceTakesTheNearestProjectFileUpToTheRepositoryTop) {
    // The expected texts are all made from kMessy with one known set of settings each, and a row
    // names the one its project file should lead to.
    const std::string classic = formatText(quietConfig(), kMessy);
    const std::string google = formatText(styled("google"), kMessy);
    // Only the indentation differs from the defaults here. Where a nearer file with INDENT_SPACING
    // = 8 lies below one with STYLE = GOOGLE, this text is expected, and anything taken over from
    // the google style would show.
    Config eight = quietConfig();
    eight.indentSpacing = 8;
    const std::string indentedEight = formatText(eight, kMessy);
    Config two = quietConfig();
    two.indentSpacing = 2;
    const std::string indentedTwo = formatText(two, kMessy);
    const std::string googleThree =
        formatText(styled("google", [](Config& c) { c.indentSpacing = 3; }), kMessy);
    // If two of these settings formatted kMessy alike, rows that tell them apart would pass
    // whichever file was read, so the test stops here instead.
    ASSERT_NE(google, classic);
    ASSERT_NE(indentedEight, classic);
    ASSERT_NE(googleThree, google);
    // In the nested row b.cpp finds nothing in src and climbs to repo, which gives google, while
    // deeper/c.cpp climbs one folder to inner, finds 8 there and stops. In the row on repository
    // tops, b.cpp gets 8 from top/.kemptcpp, but repo and worktree each hold a .git and end the
    // search, so their files get the defaults. In the row with errors, c.cpp and d/d.cpp both lead
    // to c/.kemptcpp, yet its error is printed once, and b.cpp stays unformatted although its own
    // project file is good.
    const RunRow rows[] = {
        {"a project file in the source's own folder",
         {{"repo/.git/", ""},
          {"repo/src/.kemptcpp", "STYLE = GOOGLE\n"},
          {"repo/src/a.cpp", kMessy}},
         "repo",
         {"-no", "-in", "src"},
         "",
         "Formatted src/a.cpp\n",
         "",
         0,
         {{"repo/src/a.cpp", google}}},
        {"a project file two levels up, the run started from another folder",
         {{"repo/.git/", ""},
          {"repo/.kemptcpp", "STYLE = GOOGLE\n"},
          {"repo/src/sub/a.cpp", kMessy},
          {"elsewhere/", ""}},
         "elsewhere",
         {"-in", "../repo/src/sub/a.cpp"},
         "",
         "Formatted ../repo/src/sub/a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"repo/src/sub/a.cpp", google}}},
        {"nested folders: the nearest project file counts, alone",
         {{"repo/.git/", ""},
          {"repo/.kemptcpp", "STYLE = GOOGLE\n"},
          {"repo/src/b.cpp", kMessy},
          {"repo/src/inner/.kemptcpp", "INDENT_SPACING = 8\n"},
          {"repo/src/inner/a.cpp", kMessy},
          {"repo/src/inner/deeper/c.cpp", kMessy}},
         "repo",
         {"-no", "-in", "src"},
         "",
         "Formatted src/b.cpp\nFormatted src/inner/a.cpp\nFormatted src/inner/deeper/c.cpp\n",
         "",
         0,
         {{"repo/src/b.cpp", google},
          {"repo/src/inner/a.cpp", indentedEight},
          {"repo/src/inner/deeper/c.cpp", indentedEight}}},
        {"the top of a repository ends the search, a .git folder or a worktree's .git file",
         {{"top/.kemptcpp", "INDENT_SPACING = 8\n"},
          {"top/b.cpp", kMessy},
          {"top/repo/.git/", ""},
          {"top/repo/a.cpp", kMessy},
          {"top/worktree/.git", "gitdir: ../repo/.git/worktrees/w\n"},
          {"top/worktree/c.cpp", kMessy}},
         "top",
         {"-no", "-in", "b.cpp", "repo", "worktree"},
         "",
         "Formatted b.cpp\nFormatted repo/a.cpp\nFormatted worktree/c.cpp\n",
         "",
         0,
         {{"top/b.cpp", indentedEight},
          {"top/repo/a.cpp", classic},
          {"top/worktree/c.cpp", classic}}},
        {"a project file in the folder that holds .git counts",
         {{"repo/.git/", ""}, {"repo/.kemptcpp", "STYLE = GOOGLE\n"}, {"repo/a.cpp", kMessy}},
         "repo",
         {"-no", "-in", "a.cpp"},
         "",
         "Formatted a.cpp\n",
         "",
         0,
         {{"repo/a.cpp", google}}},
        {"-np: no project file, the command line alone",
         {{"repo/.git/", ""}, {"repo/.kemptcpp", "STYLE = GOOGLE\n"}, {"repo/a.cpp", kMessy}},
         "repo",
         {"-np", "-no", "-in", "a.cpp"},
         "",
         "Formatted a.cpp\n",
         "",
         0,
         {{"repo/a.cpp", classic}}},
        {"-fnc names one file for the whole run and no project file is read",
         {{"repo/.git/", ""},
          {"repo/.kemptcpp", "USE_TABS\n"},
          {"repo/two.cfg", "INDENT_SPACING = 2\n"},
          {"repo/a.cpp", kMessy}},
         "repo",
         {"-fnc", "two.cfg", "-in", "a.cpp"},
         "",
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"repo/a.cpp", indentedTwo}}},
        {"-fc reads KemptCPP.Cfg and no project file",
         {{"repo/.git/", ""},
          {"repo/.kemptcpp", "USE_TABS\n"},
          {"repo/KemptCPP.Cfg", "INDENT_SPACING = 8\n"},
          {"repo/a.cpp", kMessy}},
         "repo",
         {"-fc", "-in", "a.cpp"},
         "",
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"repo/a.cpp", indentedEight}}},
        {"the command line's settings go on top of the project file",
         {{"repo/.git/", ""}, {"repo/.kemptcpp", "STYLE = GOOGLE\n"}, {"repo/a.cpp", kMessy}},
         "repo",
         {"-i", "3", "-no", "-in", "a.cpp"},
         "",
         "Formatted a.cpp\n",
         "",
         0,
         {{"repo/a.cpp", googleThree}}},
        {"-chk checks with the project file's settings",
         {{"repo/.git/", ""},
          {"repo/.kemptcpp", "STYLE = GOOGLE\n"},
          {"repo/a.cpp", google},
          {"repo/b.cpp", classic}},
         "repo",
         {"-chk", "-in", "a.cpp", "b.cpp"},
         "",
         "b.cpp\n2 files, 1 changed, 0 refused, 0 errors\n",
         "",
         1,
         {{"repo/a.cpp", google}, {"repo/b.cpp", classic}}},
        {"errors in project files: each read once, every one that applies, no source touched",
         {{"repo/.git/", ""},
          {"repo/a/.kemptcpp", "STYLE = GOOGLE\nINDENT_SPACING = 2x\nUSE_TABS = MAYBE\n"},
          {"repo/a/a.cpp", kMessy},
          {"repo/b/.kemptcpp", "STYLE = GOOGLE\n"},
          {"repo/b/b.cpp", kMessy},
          {"repo/c/.kemptcpp", "USE_TABS\n"},
          {"repo/c/c.cpp", kMessy},
          {"repo/c/d/d.cpp", kMessy}},
         "repo",
         {"-in", "a", "b", "c"},
         "",
         "Syntax Error After Key Word = At Line 3\n\n1 Errors In a/.kemptcpp Config File.\n\n"
         "Syntax Error After Key Word USE_TABS At Line 1\n\n1 Errors In c/.kemptcpp Config "
         "File.\n\n",
         "",
         255,
         {{"repo/a/a.cpp", kMessy},
          {"repo/b/b.cpp", kMessy},
          {"repo/c/c.cpp", kMessy},
          {"repo/c/d/d.cpp", kMessy}}},
        {"a project file outside the current folder is named in full",
         {{"repo/.git/", ""}, {"repo/.kemptcpp", "USE_TABS\n"}, {"repo/a.cpp", kMessy}, {"x/", ""}},
         "x",
         {"-in", "../repo/a.cpp"},
         "",
         "Syntax Error After Key Word USE_TABS At Line 1\n\n1 Errors In {top}/repo/.kemptcpp "
         "Config "
         "File.\n\n",
         "",
         255,
         {{"repo/a.cpp", kMessy}}},
        {"a project file that cannot be read ends the run before anything is touched",
         {{"repo/.git/", ""}, {"repo/.kemptcpp/", ""}, {"repo/a.cpp", kMessy}},
         "repo",
         {"-in", "a.cpp"},
         "",
         "\nCouldn't Open Config File .kemptcpp\nRead Documents For Configuration Settings\n",
         "",
         255,
         {{"repo/a.cpp", kMessy}}},
        {"KemptCPP.Cfg beside the sources is no project file",
         {{"repo/.git/", ""},
          {"repo/KemptCPP.Cfg", "STYLE = GOOGLE\n"},
          {"repo/.kemptcpp", "INDENT_SPACING = 2\n"},
          {"repo/a.cpp", kMessy}},
         "repo",
         {"-no", "-in", "a.cpp"},
         "",
         "Formatted a.cpp\n",
         "",
         0,
         {{"repo/a.cpp", indentedTwo}}},
        {"a project file's PROGRAM_OUTPUT does not drop the run's closing count",
         {{"repo/.git/", ""},
          {"repo/.kemptcpp", "PROGRAM_OUTPUT = NO\nINDENT_SPACING = 8\n"},
          {"repo/a.cpp", kMessy}},
         "repo",
         {"-in", "a.cpp"},
         "",
         "Formatted a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         "",
         0,
         {{"repo/a.cpp", indentedEight}}},
    };
    for (const RunRow& row : rows) {
        check(row);
    }
}

// With -af the name only says where the search starts; the text comes from standard input and the
// result goes to standard output. The named file and even its folders may be missing, as
// src/new/a.cpp is in the first row.
TEST(ProjectFiles, StandardInputAsFileTakesThatFilesProjectFile) {
    const std::string classic = formatText(quietConfig(), kMessy);
    const std::string google = formatText(styled("google"), kMessy);
    const std::string googleThree =
        formatText(styled("google", [](Config& c) { c.indentSpacing = 3; }), kMessy);
    Config two = quietConfig();
    two.indentSpacing = 2;
    const std::string indentedTwo = formatText(two, kMessy);
    // Shared by several rows, each of which gets its own copy on disk. elsewhere lies beside repo
    // and not below it, so a search that starts there does not pass repo/.kemptcpp on its way up.
    const Tree project = {{"repo/.git/", ""},
                          {"repo/.kemptcpp", "STYLE = GOOGLE\n"},
                          {"repo/two.cfg", "INDENT_SPACING = 2\n"},
                          {"repo/out.cpp", "old\n"},
                          {"elsewhere/", ""}};
    // Standard output carries the formatted text here, so errors in a project file are expected on
    // standard error with no text at all, unlike the -in runs, which print them on standard
    // output. Errors in the command line itself still go to standard output, followed by the brief
    // list. The -fo row checks that out.cpp still holds "old" after a failed run, so it must not
    // be emptied before the settings are known to be good.
    const RunRow rows[] = {
        {"a file that does not exist, in a folder that does not exist",
         project,
         "repo",
         {"-af", "src/new/a.cpp"},
         kMessy,
         google,
         "",
         0,
         {}},
        {"from another folder, as an editor runs it",
         project,
         "elsewhere",
         {"-af", "../repo/a.cpp"},
         kMessy,
         google,
         "",
         0,
         {}},
        {"the command line's settings on top",
         project,
         "repo",
         {"-i", "3", "-af", "a.cpp"},
         kMessy,
         googleThree,
         "",
         0,
         {}},
        {"no project file above it: the command line alone",
         project,
         "elsewhere",
         {"-af", "a.cpp"},
         kMessy,
         classic,
         "",
         0,
         {}},
        {"-np: the command line alone",
         project,
         "repo",
         {"-np", "-af", "a.cpp"},
         kMessy,
         classic,
         "",
         0,
         {}},
        {"-fnc wins and nothing is searched",
         project,
         "repo",
         {"-fnc", "two.cfg", "-af", "a.cpp"},
         kMessy,
         indentedTwo,
         "",
         0,
         {}},
        {"a project file with errors: its errors on standard error, no text, 255",
         {{"repo/.git/", ""}, {"repo/.kemptcpp", "STYLE = GOOGLE\nUSE_TABS YES\n"}},
         "repo",
         {"-af", "a.cpp"},
         kMessy,
         "",
         "Syntax Error After Key Word USE_TABS At Line 2\n\n1 Errors In .kemptcpp Config File.\n\n",
         255,
         {}},
        {"a project file with errors and -fo: the output file as it was",
         {{"repo/.git/", ""}, {"repo/.kemptcpp", "USE_TABS YES\n"}, {"repo/out.cpp", "old\n"}},
         "repo",
         {"-af", "a.cpp", "-fo", "out.cpp"},
         kMessy,
         "",
         "Syntax Error After Key Word USE_TABS At Line 1\n\n1 Errors In .kemptcpp Config File.\n\n",
         255,
         {{"repo/out.cpp", "old\n"}}},
        {"-af with -fi is a command-line error",
         project,
         "repo",
         {"-af", "a.cpp", "-fi", "a.cpp"},
         kMessy,
         "Command Line Error : -AF Does Not Go With -FI Or -IN.\n" + briefList(kemptcppPath()),
         "",
         255,
         {}},
        {"-af with -in is a command-line error",
         {{"repo/a.cpp", kMessy}},
         "repo",
         {"-af", "a.cpp", "-in", "a.cpp"},
         "",
         "Command Line Error : -AF Does Not Go With -FI Or -IN.\n" + briefList(kemptcppPath()),
         "",
         255,
         {{"repo/a.cpp", kMessy}}},
    };
    for (const RunRow& row : rows) {
        check(row);
    }
}

// The settings report's lines for the classic defaults, with the indentation
// given, and the lines google adds.
std::string classicReport(const std::string& indent) {
    // Names are padded to 35 characters before the colon, one more than the longest of them. The
    // "Settings From" line is left out, because each row puts its own in front. No "Style" line
    // follows, since these rows have no style set.
    return "Function Line Spacing              : 2\n"
           "Use Tabs In Indenting              : No\n"
           "Indent Spacing Length              : " +
           indent +
           "\n"
           "Comments With Code                 : 50\n"
           "Comments With No Code              : 0\n"
           "Remove Non-ASCII Chars             : No\n"
           "Non-Ascii Chars In Quotes To Octal : No\n"
           "Open Braces On New Line            : Yes\n"
           "Program Output                     : Yes\n"
           "Internal Queue Buffer Size         : 10\n";
}

// The first ten lines bear the same names as in classicReport; function line spacing, indentation
// and the brace line have other values. The ten lines from "Style" on are printed only when a
// style is set.
const char kGoogleReport[] =
    "Function Line Spacing              : 1\n"
    "Use Tabs In Indenting              : No\n"
    "Indent Spacing Length              : 2\n"
    "Comments With Code                 : 50\n"
    "Comments With No Code              : 0\n"
    "Remove Non-ASCII Chars             : No\n"
    "Non-Ascii Chars In Quotes To Octal : No\n"
    "Open Braces On New Line            : No\n"
    "Program Output                     : Yes\n"
    "Internal Queue Buffer Size         : 10\n"
    "Style                              : google\n"
    "Indent Comments                    : Yes\n"
    "Keep Comment Gap                   : Yes\n"
    "Keep Inline Comments               : Yes\n"
    "Indent Namespaces                  : No\n"
    "Directives At Column 0             : Yes\n"
    "Keep Continuation                  : Yes\n"
    "Cuddle Braces                      : Yes\n"
    "Balance Conditionals               : Yes\n"
    "Access Label Indent                : 1\n";

TEST(ProjectFiles, ShowConfigurationNamesTheSettingsOfAFileAndWhereTheyCameFrom) {
    // Each place that settings can come from gives away its use: src/.kemptcpp by the google
    // report, two.cfg by an indentation of 2 in the classic report, and KemptCPP.Cfg by 7. The
    // project file lies in src, so repo/a.cpp has none above it and shows the command line's 3,
    // while src/a.cpp would find one unless -np, -fnc or -fc prevents the search.
    const Tree project = {{"repo/.git/", ""},
                          {"repo/src/.kemptcpp", "STYLE = GOOGLE\n"},
                          {"repo/two.cfg", "INDENT_SPACING = 2\n"},
                          {"repo/KemptCPP.Cfg", "INDENT_SPACING = 7\n"},
                          {"elsewhere/", ""}};
    // For most rows the file named after -sc need not exist, but STYLE = AUTO has to read it:
    // a.cpp is indented by 3 spaces and keeps its braces on the line, which gives the 3 and the
    // "No" in the report. There -as 2 sets the access label indent on top, and the first line
    // still names .kemptcpp, as a setting from the command line does not change where the rest
    // came from.
    const RunRow rows[] = {
        {"a file below a project file, which need not exist",
         project,
         "repo",
         {"-sc", "src/not/yet.cpp"},
         "",
         std::string("Settings From                      : src/.kemptcpp\n") + kGoogleReport,
         "",
         0,
         {}},
        {"from another folder: the project file named in full",
         project,
         "elsewhere",
         {"-sc", "../repo/src/a.cpp"},
         "",
         std::string("Settings From                      : {top}/repo/src/.kemptcpp\n") +
             kGoogleReport,
         "",
         0,
         {}},
        {"no project file above it: the command line",
         project,
         "repo",
         {"-i", "3", "-sc", "a.cpp"},
         "",
         "Settings From                      : command line\n" + classicReport("3"),
         "",
         0,
         {}},
        {"-np: the command line",
         project,
         "repo",
         {"-np", "-sc", "src/a.cpp"},
         "",
         "Settings From                      : command line\n" + classicReport("4"),
         "",
         0,
         {}},
        {"-fnc wins: the named file",
         project,
         "repo",
         {"-fnc", "two.cfg", "-sc", "src/a.cpp"},
         "",
         "Settings From                      : two.cfg\n" + classicReport("2"),
         "",
         0,
         {}},
        {"-fc wins: KemptCPP.Cfg",
         project,
         "repo",
         {"-fc", "-sc", "src/a.cpp"},
         "",
         "Settings From                      : KemptCPP.Cfg\n" + classicReport("7"),
         "",
         0,
         {}},
        {"STYLE = AUTO: what the file shows, and a command-line setting over it",
         {{"repo/.git/", ""},
          {"repo/.kemptcpp", "STYLE = AUTO\n"},
          {"repo/a.cpp", "namespace n {\nvoid f() {\n   g();\n}\n}\n"}},
         "repo",
         {"-as", "2", "-sc", "a.cpp"},
         "",
         "Settings From                      : .kemptcpp\n"
         "Function Line Spacing              : 1\n"
         "Use Tabs In Indenting              : No\n"
         "Indent Spacing Length              : 3\n"
         "Comments With Code                 : 50\n"
         "Comments With No Code              : 0\n"
         "Remove Non-ASCII Chars             : No\n"
         "Non-Ascii Chars In Quotes To Octal : No\n"
         "Open Braces On New Line            : No\n"
         "Program Output                     : Yes\n"
         "Internal Queue Buffer Size         : 10\n"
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
         "Access Label Indent                : 2\n",
         "",
         0,
         {}},
        {"a project file with errors: the errors on standard error, 255",
         {{"repo/.git/", ""}, {"repo/.kemptcpp", "INDENT_SPACING = EIGHT\n"}},
         "repo",
         {"-sc", "a.cpp"},
         "",
         "",
         "Expected Numeric Data ! At Line 1\n\n1 Errors In .kemptcpp Config File.\n\n",
         255,
         {}},
        {"-sc with -in is a command-line error",
         project,
         "repo",
         {"-sc", "a.cpp", "-in", "a.cpp"},
         "",
         "Command Line Error : -SC Does Not Go With -FI, -FO, -AF Or -IN.\n" +
             briefList(kemptcppPath()),
         "",
         255,
         {}},
    };
    for (const RunRow& row : rows) {
        check(row);
    }
}

// A command line as ProcessCommandLine has taken it, for ProjectSettings.
class TakenCommandLine {
  public:
    // Builds an argc and argv like those of main and runs ProcessCommandLine on them, so that
    // result and config are ready once the object exists. The object must stay where it is made:
    // pointers aims into its own strings, and a copy would still point at those of the first
    // object.
    explicit TakenCommandLine(std::vector<std::string> words) : storage(std::move(words)) {
        // The program name has to go in before any pointer is taken, because inserting at the
        // front moves the other strings, and the characters of a short string may move with it.
        storage.insert(storage.begin(), "kemptcpp");
        for (std::string& word : storage) {
            pointers.push_back(word.data());
        }
        // Ends the list as argv of main ends. argc() counts storage and not pointers, so this
        // entry is not counted as a word.
        pointers.push_back(nullptr);
        char* pInName = nullptr;
        char* pOutName = nullptr;
        // Anything ProcessCommandLine prints is caught and dropped, to keep it out of the test's
        // own output; callers judge by result instead.
        testing::internal::CaptureStdout();
        result = ProcessCommandLine(argc(), argv(), config, pInName, pOutName);
        testing::internal::GetCapturedStdout();
    }
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() { return pointers.data(); }

    // Stays nonzero until ProcessCommandLine has answered; the tests go on only when it is 0.
    std::int16_t result = -1;
    Config config{};

  private:
    // Owns the characters that pointers refers to, so it must not change after the constructor.
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// Looks up files in one folder after another with a single ProjectSettings object and changes the
// tree in between, so that an answer kept from before can be told from a file read anew.
TEST(ProjectSettings, ReadsEachProjectFileOnceAndKeepsWhatEachFolderLeadsTo) {
    TempDir dir;
    makeTree(dir, {{"repo/.git/", ""},
                   {"repo/.kemptcpp", "INDENT_SPACING = 8\n"},
                   {"repo/a/b/", ""},
                   {"x/", ""}});
    TakenCommandLine commandLine({"-t"});
    ASSERT_EQ(commandLine.result, 0);
    // Besides the finished config, the words themselves are handed over, as they have to be
    // applied again on top of each project file's settings.
    ProjectSettings projects(commandLine.config, commandLine.argc(), commandLine.argv());

    const Config* pFirst = nullptr;
    const char* pName = nullptr;
    testing::internal::CaptureStdout();
    // x.cpp is never made; only its folder matters. The search passes repo/a/b and repo/a before
    // it finds the project file in repo, so all three folders now have an answer to keep.
    ASSERT_EQ(projects.settingsFor(dir.file("repo/a/b/x.cpp").c_str(), pFirst, pName),
              ProjectSettings::Project);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Config expected = quietConfig();
    // Neither -t nor the project file turns program output off, so it is on here, unlike in a run
    // that is told to be quiet.
    expected.programOutput = True;
    expected.indentSpacing = 8;
    expected.useTabs = True;  // the command line on top of the file
    EXPECT_EQ(describeConfig(*pFirst), describeConfig(expected));
    EXPECT_EQ(std::string(pName), resolved(dir) + "/repo/.kemptcpp");

    // Changed or added afterwards, project files are not read again: a file
    // in another folder below gets the same settings, and the folders looked
    // at on the way up keep what they led to.
    dir.write("repo/.kemptcpp", "INDENT_SPACING = 2\n");
    // Both writes would show if the disk were looked at again: the rewritten file would give an
    // indentation of 2, and USE_TABS without a value is an error that would make the files below
    // repo/a Unusable.
    dir.write("repo/a/.kemptcpp", "USE_TABS\n");
    ASSERT_TRUE(dir.exists("repo/a/.kemptcpp"));
    const Config* pAgain = nullptr;
    // One file in each of the three folders that the first search went through.
    for (const char* path : {"repo/c.cpp", "repo/a/y.cpp", "repo/a/b/z.cpp"}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        EXPECT_EQ(projects.settingsFor(dir.file(path).c_str(), pAgain, pName),
                  ProjectSettings::Project);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The same address, not merely equal settings, shows that the kept Config is handed out
        // again and that earlier pointers stay good across later lookups.
        EXPECT_EQ(pAgain, pFirst);
    }
    // A folder never looked at is looked at: one that holds a project file
    // finds it, and reads it.
    ASSERT_EQ(mkdir(dir.file("repo/a/new").c_str(), 0755), 0);
    dir.write("repo/a/new/.kemptcpp", "USE_TABS\n");
    testing::internal::CaptureStdout();
    // The folder's own file is nearer than any kept answer further up, so its error decides and
    // the good settings of repo do not step in for it.
    EXPECT_EQ(projects.settingsFor(dir.file("repo/a/new/w.cpp").c_str(), pAgain, pName),
              ProjectSettings::Unusable);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Syntax Error After Key Word USE_TABS At Line 1\n\n1 Errors In " + resolved(dir) +
                  "/repo/a/new/.kemptcpp Config File.\n\n");
    const Config* pOwn = nullptr;
    // x lies beside repo, so repo/.kemptcpp is not on the way up. With no project file found, the
    // settings are the command line's own and there is no file to name; pName was used by earlier
    // calls, so the null check also covers a name left over from them.
    EXPECT_EQ(projects.settingsFor(dir.file("x/v.cpp").c_str(), pOwn, pName),
              ProjectSettings::CommandLine);
    EXPECT_EQ(describeConfig(*pOwn), describeConfig(commandLine.config));
    EXPECT_EQ(pName, nullptr);
}

// Each allocation of a lookup fails once in turn: the answer is the right
// one or NoMemory, never another file's settings, nothing is printed, and
// nothing leaks.
TEST(ProjectSettings, AFailedAllocationGivesNoMemoryAndLeaksNothing) {
    TempDir dir;
    makeTree(dir, {{"repo/.git/", ""}, {"repo/.kemptcpp", "STYLE = GOOGLE\nUSE_TABS = YES\n"}});
    TakenCommandLine commandLine({"-i", "3"});
    ASSERT_EQ(commandLine.result, 0);
    // Neither src nor deeper exists, so the search has to climb through missing folders before it
    // reaches repo.
    const std::string path = dir.file("repo/src/deeper/a.cpp");
    // Three layers in the order they are applied: the style, the tabs from the same project file,
    // then the 3 of "-i 3", which replaces google's 2.
    Config expected = styled("google", [](Config& c) {
        c.useTabs = True;
        c.indentSpacing = 3;
    });
    expected.programOutput = True;

    const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
        // Capturing starts before run.begin() and is read after run.end(), which keeps the
        // capture's own allocations out of the stretch under test.
        testing::internal::CaptureStdout();
        run.begin();
        ProjectSettings::Found found = ProjectSettings::NoMemory;
        std::string settings;
        {
            // Lives in a block of its own, so that it is destroyed and has given back its memory
            // before run.end().
            ProjectSettings projects(commandLine.config, commandLine.argc(), commandLine.argv());
            const Config* pSettings = nullptr;
            const char* pName = nullptr;
            found = projects.settingsFor(path.c_str(), pSettings, pName);
            // A lookup that ran out of memory may leave no settings to describe. They are turned
            // into text here because the comparison below comes after projects is gone.
            if (pSettings != nullptr) {
                settings = describeConfig(*pSettings);
            }
        }
        run.end();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // NoMemory is accepted only from a run that was not clean. Any other answer must be fully
        // right, so a lookup may not fall back on the command line or on half-read settings when
        // an allocation fails.
        if (run.clean() || found != ProjectSettings::NoMemory) {
            EXPECT_EQ(found, ProjectSettings::Project);
            EXPECT_EQ(settings, describeConfig(expected));
        }
    });
    // Guards against a sweep that met hardly any allocations, in which case the checks above would
    // have proved next to nothing.
    EXPECT_GT(allocations, 3);
}

}  // namespace
