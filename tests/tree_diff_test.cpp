// -diff: a check that prints what would change as a unified diff. The diff,
// applied with git apply or patch -p1 to a copy of the tree, must give
// exactly what -in writes, CR LF files and last lines without a line end
// included; everything but the diff goes to standard error.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "settings/styles.h"
#include "tests/settings_texts.h"
#include "tests/test_support.h"

namespace {

const char kMessy[] = "void f() {\nif (a)\nx = 1;\n}\n";

using Tree = std::vector<std::pair<std::string, std::string>>;

void makeTree(const std::string& top, const Tree& tree) {
    mkdir(top.c_str(), 0755);
    for (const auto& entry : tree) {
        const std::string& path = entry.first;
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            mkdir((top + "/" + path.substr(0, slash)).c_str(), 0755);
        }
        if (path.back() != '/') {
            writeFileBytes(top + "/" + path, entry.second);
        }
    }
}

// Every file below top by its path from there, with its bytes; the folder
// git keeps its repository in is no part of the tree.
std::map<std::string, std::string> filesBelow(const std::string& top,
                                              const std::string& below = "") {
    std::map<std::string, std::string> files;
    const std::string folder = below.empty() ? top : top + "/" + below;
    DIR* pFolder = opendir(folder.c_str());
    if (pFolder == nullptr) {
        ADD_FAILURE() << "cannot list " << folder;
        return files;
    }
    while (dirent* pEntry = readdir(pFolder)) {
        const std::string name = pEntry->d_name;
        if (name == "." || name == ".." || (below.empty() && name == ".git")) {
            continue;
        }
        const std::string path = below.empty() ? name : below + "/" + name;
        struct stat info;
        lstat((top + "/" + path).c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            for (auto& file : filesBelow(top, path)) {
                files.insert(std::move(file));
            }
        } else {
            files[path] = readFileBytes(top + "/" + path);
        }
    }
    closedir(pFolder);
    return files;
}

// The program name found on PATH, as a shell would run it; "" when missing.
std::string onPath(const std::string& name) {
    const char* pPath = std::getenv("PATH");
    std::string paths = pPath != nullptr ? pPath : "/usr/bin:/bin";
    for (std::size_t from = 0; from <= paths.size();) {
        std::size_t end = paths.find(':', from);
        end = end == std::string::npos ? paths.size() : end;
        const std::string candidate = paths.substr(from, end - from) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        from = end + 1;
    }
    return "";
}

std::string describe(const std::map<std::string, std::string>& files) {
    std::string text;
    for (const auto& file : files) {
        text += file.first + ": " + visible(file.second) + "\n";
    }
    return text;
}

// The tree a -diff run is checked on: a file in the classic layout, one
// below a project file in the google style, a last line without a line end,
// CR LF files with and without one at the end and with a lone carriage
// return, a name with a blank, and a file that is formatted already.
Tree sampleTree() {
    const std::string settled = formatText(quietConfig(), kMessy);
    return {
        {".git/", ""},
        {"src/a.cpp", kMessy},
        {"src/google/.kemptcpp", "STYLE = GOOGLE\n"},
        {"src/google/b.cc", "namespace n {\nint  f() {\nreturn 1;\n}\n}\n"},
        {"src/no_line_end.h", "int  x;\n  int y;"},
        {"src/crlf.cpp", "void f() {\r\nif (a)\r\nx = 1;\r\n}\r\n"},
        {"src/crlf_no_line_end.cpp", "int a;\r\n  int b;"},
        {"src/crlf_lone_cr.cpp", "int a;\r  int b;\r\n"},
        {"src/with blank.cpp", kMessy},
        {"src/settled.cpp", settled},
    };
}

TEST(TreeDiff, TheDiffAppliedWithGitApplyOrPatchGivesWhatInPlaceWrites) {
    const std::string git = onPath("git");
    const std::string patch = onPath("patch");
    ASSERT_NE(git, "") << "git is needed here (.ci/deps installs it)";
    ASSERT_NE(patch, "") << "patch is needed here (.ci/deps installs it)";
    // The user's own git settings must not decide the result.
    setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);

    TempDir dir;
    const Tree tree = sampleTree();
    for (const char* copy : {"checked", "in_place", "by_git", "by_patch"}) {
        makeTree(dir.file(copy), tree);
    }
    const auto before = filesBelow(dir.file("checked"));

    ProgramRun check = runProgram(kemptcppPath(), {"-diff", "-in", "src"}, "", dir.file("checked"));
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(visible(check.errors),
              visible("src/a.cpp\nsrc/crlf.cpp\nsrc/crlf_lone_cr.cpp\nsrc/crlf_no_line_end.cpp\n"
                      "src/google/b.cc\nsrc/no_line_end.h\nsrc/with blank.cpp\n"
                      "8 files, 7 changed, 0 refused, 0 errors\n"));
    EXPECT_EQ(describe(filesBelow(dir.file("checked"))), describe(before)) << "nothing written";
    // Each name once in each header, followed by a tab.
    EXPECT_NE(check.output.find("--- a/src/with blank.cpp\t\n+++ b/src/with blank.cpp\t\n"),
              std::string::npos);
    EXPECT_NE(check.output.find("\\ No newline at end of file\n"), std::string::npos);
    EXPECT_EQ(check.output.find("settled"), std::string::npos);

    ProgramRun inPlace = runProgram(kemptcppPath(), {"-in", "src"}, "", dir.file("in_place"));
    EXPECT_EQ(inPlace.status, 0);
    const auto written = filesBelow(dir.file("in_place"));
    ASSERT_NE(describe(written), describe(before));
    EXPECT_EQ(visible(written.at("src/crlf_no_line_end.cpp")), visible("int a;\r\nint b;"));

    ProgramRun init = runProgram(git, {"init", "-q"}, "", dir.file("by_git"));
    ASSERT_EQ(init.status, 0) << init.errors;
    ProgramRun applied = runProgram(git, {"apply", "-"}, check.output, dir.file("by_git"));
    EXPECT_EQ(applied.status, 0) << applied.errors;
    EXPECT_EQ(describe(filesBelow(dir.file("by_git"))), describe(written));

    ProgramRun patched =
        runProgram(patch, {"-p1", "--batch", "--quiet"}, check.output, dir.file("by_patch"));
    EXPECT_EQ(patched.status, 0) << patched.output << patched.errors;
    EXPECT_EQ(describe(filesBelow(dir.file("by_patch"))), describe(written));

    // Formatted, the tree has nothing left to show.
    ProgramRun again =
        runProgram(kemptcppPath(), {"-diff", "-in", "src"}, "", dir.file("in_place"));
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(again.errors, "8 files, 0 changed, 0 refused, 0 errors\n");
    EXPECT_EQ(again.status, 0);
}

struct DiffRow {
    const char* name;
    Tree tree;
    std::string cwd;
    std::vector<std::string> args;
    std::string printed;  // standard output
    std::string errors;   // standard error
    int status;
};

TEST(TreeDiff, EveryMessageGoesToStandardErrorAndErrorsSetTheStatus) {
    const std::string header = "--- a/src/a.cpp\t\n+++ b/src/a.cpp\t\n";
    const std::string hunk =
        "@@ -1,4 +1,5 @@\n-void f() {\n-if (a)\n-x = 1;\n+void f()\n+{\n+    if (a)\n+        x "
        "= 1;\n }\n";
    const DiffRow rows[] = {
        {"a file that would change: its diff, named from the current folder",
         {{"src/a.cpp", kMessy}},
         "",
         {"-diff", "-in", "src"},
         header + hunk,
         "src/a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n",
         1},
        {"a path through . and .. is named as it lies below the current folder",
         {{"src/a.cpp", kMessy}, {"other/", ""}},
         "",
         {"-diff", "-no", "-in", "./other/../src/a.cpp"},
         header + hunk,
         "./other/../src/a.cpp\n",
         1},
        {"a file outside the current folder is an error; the others get their diff",
         {{"src/a.cpp", kMessy}, {"outside.cpp", kMessy}},
         "src",
         {"-diff", "-in", "../outside.cpp", "a.cpp"},
         "--- a/a.cpp\t\n+++ b/a.cpp\t\n" + hunk,
         "../outside.cpp: #### ERROR ! Outside The Current Folder, Not In The Diff\na.cpp\n"
         "2 files, 1 changed, 0 refused, 1 errors\n",
         255},
        {"a file whose tokens would change is refused on standard error",
         {{"src/a.cpp", "char* s = \"caf\xE9\";\n  int b;\n"}},
         "",
         {"-na", "-nq", "-diff", "-in", "src"},
         "",
         "src/a.cpp:1: #### REFUSED ! Formatting Would Change The Code (line 1 vs line 1: "
         "`\"caf\xE9\"` vs `\"caf\\351\"`, after `char * s =`)\n"
         "1 files, 0 changed, 1 refused, 0 errors\n",
         255},
        {"a project file with errors: its errors on standard error, no diff",
         {{".git/", ""}, {".kemptcpp", "USE_TABS\n"}, {"src/a.cpp", kMessy}},
         "",
         {"-diff", "-in", "src"},
         "",
         "Syntax Error After Key Word USE_TABS At Line 1\n\n1 Errors In .kemptcpp Config File.\n\n",
         255},
        {"a setting after -in is reported on standard error",
         {{"src/a.cpp", kMessy}},
         "",
         {"-diff", "-in", "src", "-st"},
         "",
         "-st: a directive after -in; settings go before -in\n",
         255},
        {"-diff without -in is a command-line error",
         {},
         "",
         {"-diff"},
         "Command Line Error : -DIFF Goes With -IN Only.\n" + briefList(kemptcppPath()),
         "",
         255},
    };
    for (const DiffRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        makeTree(dir.path(), row.tree);
        const auto before = filesBelow(dir.path());
        ProgramRun run = runProgram(kemptcppPath(), row.args, "",
                                    row.cwd.empty() ? dir.path() : dir.file(row.cwd));
        EXPECT_EQ(visible(run.output), visible(row.printed));
        EXPECT_EQ(visible(run.errors), visible(row.errors));
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(describe(filesBelow(dir.path())), describe(before)) << "nothing written";
    }
}

}  // namespace
