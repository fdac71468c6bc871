// -git REV: the lines of each file changed since a commit, read from git's
// diff (DiffRangeReader, UnquoteGitName), found per repository in a
// repository the test makes (FindGitRanges), and whole runs in place that
// format only what changed.
#include "formatter/tree/git_ranges.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

// Results are compared as text so that a failed expectation prints readably. The Lines case leaves
// the switch and is spelled out below it. With no ranges it would read "lines" alone, which still
// differs from "unchanged".
std::string describe(const GitFileChange& change) {
    switch (change.change) {
        case GitChange::Unchanged:
            return "unchanged";
        case GitChange::WholeFile:
            return "whole";
        case GitChange::Untracked:
            return "untracked";
        case GitChange::NoRepository:
            return "no repository";
        case GitChange::Lines:
            break;
    }
    std::string text = "lines";
    for (std::uint32_t index = 0; index < change.ranges.count(); ++index) {
        text += " " + std::to_string(change.ranges.first(index)) + "-" +
                std::to_string(change.ranges.last(index));
    }
    return text;
}

// The files a diff is read for, by name; every other file is not wanted.
class NamedFiles : public DiffRangeReader::Files {
  public:
    explicit NamedFiles(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            // Indexing the map makes a default entry, and that is what a wanted file keeps when no
            // diff names it. The tests expect such an entry to read "unchanged".
            changes[name];
        }
    }
    // The path comes with its length and is read by that length, not up to a terminator. Null
    // tells the reader that the file is not wanted. The pointer handed out stays good while the
    // reader fills it in, because a std::map does not move its entries and none are added after
    // construction.
    GitFileChange* find(const char* pPath, std::size_t length) override {
        auto found = changes.find(std::string(pPath, length));
        return found != changes.end() ? &found->second : nullptr;
    }
    std::map<std::string, std::string> described() const {
        std::map<std::string, std::string> result;
        for (const auto& [name, change] : changes) {
            result[name] = describe(change);
        }
        return result;
    }

  private:
    std::map<std::string, GitFileChange> changes;
};

using Described = std::map<std::string, std::string>;

// What a diff gives the files named, read in pieces of at most `piece`
// bytes (0: whole).
Described readDiff(const std::string& diff, const std::vector<std::string>& names,
                   std::size_t piece = 0) {
    NamedFiles files(names);
    DiffRangeReader reader(files);
    // For a piece of 0 the step is one more than the size, so the whole diff goes in one call and
    // the step can never be 0, which would keep the loop from ending.
    const std::size_t step = piece == 0 ? diff.size() + 1 : piece;
    for (std::size_t at = 0; at < diff.size(); at += step) {
        // The last piece may be shorter than the step. With 10 bytes and pieces of 7 the calls get
        // 7 bytes and then 3.
        EXPECT_TRUE(reader.take(diff.data() + at, std::min(step, diff.size() - at)));
    }
    // The end of the input has to be told to the reader before the results are read: a diff may
    // stop in the middle of a line, as the last row of the table below does.
    EXPECT_TRUE(reader.finish());
    return files.described();
}

// The expected map does two jobs: its keys are the files asked for, its values what each should
// get. A file of the diff that is missing from it is therefore one the reader must pass over.
struct DiffRow {
    const char* name;
    std::string diff;
    Described expected;  // every file named here is wanted
};

// Fits plain names alone. A name with a blank, a tab or a quote is written differently by git, so
// the rows with such names spell out their headers themselves.
std::string header(const std::string& name) {
    return "diff --git a/" + name + " b/" + name + "\nindex 1111111..2222222 100644\n--- a/" +
           name + "\n+++ b/" + name + "\n";
}

TEST(DiffRangeReader, HunksGiveTheLinesOfTheNewFile) {
    const DiffRow rows[] = {
        {"one line changed, counts left out",
         header("a.cpp") + "@@ -3 +3 @@ int f()\n-c\n+C\n",
         {{"a.cpp", "lines 3-3"}}},
        {"lines added, with counts",
         header("a.cpp") + "@@ -3,2 +3,4 @@\n-c\n-d\n+1\n+2\n+3\n+4\n",
         {{"a.cpp", "lines 3-6"}}},
        {"lines added alone",
         header("a.cpp") + "@@ -2,0 +3,2 @@\n+a\n+b\n",
         {{"a.cpp", "lines 3-4"}}},
        {"a removal takes the line that now follows it",
         header("a.cpp") + "@@ -4,2 +3,0 @@\n-x\n-y\n",
         {{"a.cpp", "lines 4-4"}}},
        {"a removal at the top takes the first line",
         header("a.cpp") + "@@ -1 +0,0 @@\n-x\n",
         {{"a.cpp", "lines 1-1"}}},
        {"hunks in order, touching ones merged",
         header("a.cpp") + "@@ -2 +2 @@\n-b\n+B\n@@ -3 +3 @@\n-c\n+C\n@@ -9,0 +10 @@\n+k\n",
         {{"a.cpp", "lines 2-3 10-10"}}},
        {"lines of a hunk that look like headers are counted off as lines",
         header("a.cpp") +
             "@@ -5 +5,3 @@\n--- a/b.cpp\n+++ b/b.cpp\n+@@ -1 +1 @@\n+diff --git a/b.cpp b/b.cpp\n"
             "@@ -20 +22 @@\n-x\n+y\n",
         {{"a.cpp", "lines 5-7 22-22"}, {"b.cpp", "unchanged"}}},
        {"the line of a missing line end belongs to no count",
         header("a.cpp") +
             "@@ -7 +7 @@\n-g\n\\ No newline at end of file\n+G\n"
             "\\ No newline at end of file\n" +
             header("b.cpp") + "@@ -1 +1 @@\n-a\n+A\n",
         {{"a.cpp", "lines 7-7"}, {"b.cpp", "lines 1-1"}}},
        {"a file new since the commit is whole",
         "diff --git a/n.cpp b/n.cpp\nnew file mode 100644\nindex 0000000..1111111\n"
         "--- /dev/null\n+++ b/n.cpp\n@@ -0,0 +1,3 @@\n+a\n+b\n+c\n" +
             header("a.cpp") + "@@ -2 +2 @@\n-b\n+B\n",
         {{"n.cpp", "whole"}, {"a.cpp", "lines 2-2"}}},
        {"a removed file names no file",
         "diff --git a/gone.cpp b/gone.cpp\ndeleted file mode 100644\nindex 1111111..0000000\n"
         "--- a/gone.cpp\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-a\n-b\n",
         {{"gone.cpp", "unchanged"}}},
        {"a renamed file gets its changed lines",
         "diff --git a/old.cpp b/new.cpp\nsimilarity index 90%\nrename from old.cpp\n"
         "rename to new.cpp\nindex 1111111..2222222 100644\n--- a/old.cpp\n+++ b/new.cpp\n"
         "@@ -4 +4 @@\n-d\n+D\n",
         {{"new.cpp", "lines 4-4"}, {"old.cpp", "unchanged"}}},
        {"a rename without a change, a mode change and a binary file give nothing",
         "diff --git a/p.cpp b/q.cpp\nsimilarity index 100%\nrename from p.cpp\nrename to q.cpp\n"
         "diff --git a/m.cpp b/m.cpp\nold mode 100644\nnew mode 100755\n"
         "diff --git a/bin.cpp b/bin.cpp\nindex 1111111..2222222 100644\n"
         "Binary files a/bin.cpp and b/bin.cpp differ\n",
         {{"q.cpp", "unchanged"}, {"m.cpp", "unchanged"}, {"bin.cpp", "unchanged"}}},
        {"a name with a blank ends at the tab after it",
         "diff --git a/s p/a b.cpp b/s p/a b.cpp\nindex 1..2 100644\n--- a/s p/a b.cpp\t\n"
         "+++ b/s p/a b.cpp\t\n@@ -2 +2 @@\n-b\n+B\n",
         {{"s p/a b.cpp", "lines 2-2"}}},
        {"a quoted name is read with its escapes",
         "diff --git \"a/t\\tq\\\"\\303\\251.cpp\" \"b/t\\tq\\\"\\303\\251.cpp\"\n"
         "index 1..2 100644\n--- \"a/t\\tq\\\"\\303\\251.cpp\"\n"
         "+++ \"b/t\\tq\\\"\\303\\251.cpp\"\n@@ -5 +5 @@\n-e\n+E\n",
         {{"t\tq\"\xC3\xA9.cpp", "lines 5-5"}}},
        {"a file not wanted is passed over",
         header("other.cpp") + "@@ -1 +1 @@\n-a\n+A\n" + header("a.cpp") + "@@ -8 +8 @@\n-h\n+H\n",
         {{"a.cpp", "lines 8-8"}}},
        {"a line longer than any header costs nothing",
         header("a.cpp") + "@@ -1 +1,2 @@\n-a\n+" + std::string(100000, '+') + "\n+b\n" +
             header("b.cpp") + "@@ -3 +3 @@\n-c\n+C",
         {{"a.cpp", "lines 1-2"}, {"b.cpp", "lines 3-3"}}},
    };
    // The seed is fixed, so a piece size that makes a row fail comes up again in the next run.
    std::mt19937 generator(25);
    for (const DiffRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The files asked for are the keys of the expected map, including those that should come
        // out "unchanged".
        std::vector<std::string> names;
        for (const auto& [name, change] : row.expected) {
            names.push_back(name);
        }
        EXPECT_EQ(readDiff(row.diff, names), row.expected);
        // Where the pipe cuts the output changes nothing.
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
            // Pieces of one byte put a cut between every two bytes, so names, numbers and escapes
            // are all split somewhere. Sizes 2 and 7 shift the cuts against the line starts.
            EXPECT_EQ(readDiff(row.diff, names, piece), row.expected) << "pieces of " << piece;
        }
        // The remainder is 0 to 63, so the piece is 1 to 64 bytes and never 0, which would mean
        // the whole diff.
        EXPECT_EQ(readDiff(row.diff, names, 1 + generator() % 64), row.expected);
    }
}

TEST(DiffRangeReader, AFileNamedAgainStartsAfresh) {
    // The reader is asked again about a file the first diff called new: the
    // second diff's answer replaces the first.
    NamedFiles files({"n.cpp"});
    // One reader and one set of files serve both diffs, so whatever the first leaves behind is
    // there when the second begins.
    DiffRangeReader reader(files);
    // The hunk announces nine added lines but the diff ends right there. A reader that kept this
    // count past finish() could take the headers of the next diff for lines of the hunk.
    const std::string asNew =
        "diff --git a/n.cpp b/n.cpp\nnew file mode 100644\n--- /dev/null\n+++ b/n.cpp\n"
        "@@ -0,0 +1,9 @@\n";
    const std::string asRenamed =
        "diff --git a/o.cpp b/n.cpp\nsimilarity index 80%\n"
        "rename from o.cpp\nrename to n.cpp\n--- a/o.cpp\n+++ b/n.cpp\n"
        "@@ -2 +2 @@\n-b\n+B\n";
    ASSERT_TRUE(reader.take(asNew.data(), asNew.size()));
    ASSERT_TRUE(reader.finish());
    EXPECT_EQ(files.described(), (Described{{"n.cpp", "whole"}}));
    // This take() follows a finish(), so the reader must be ready for a new diff then. The entry
    // for n.cpp still holds "whole" at this point, and the ranges must replace it, not join it.
    ASSERT_TRUE(reader.take(asRenamed.data(), asRenamed.size()));
    ASSERT_TRUE(reader.finish());
    EXPECT_EQ(files.described(), (Described{{"n.cpp", "lines 2-2"}}));
}

TEST(UnquoteGitName, ReadsTheEscapesGitWritesAndRefusesOthers) {
    struct Row {
        std::string quoted;
        long length;  // -1: refused
        std::string name;
    };
    // Lengths count the decoded bytes, with the b/ in front still there: b, / and nine escapes
    // make 11. A tab after the closing quote is allowed, since git may put one after a name.
    // Refused are a missing closing quote, an escape git does not write such as \x41, an octal one
    // with fewer than three digits such as \30, and \400, which is 256 and too large for a byte.
    const Row rows[] = {
        {"\"b/plain\"", 7, "b/plain"},
        {"\"b/\\a\\b\\t\\n\\v\\f\\r\\\"\\\\\"", 11, "b/\a\b\t\n\v\f\r\"\\"},
        {"\"b/\\303\\251\\001\\377\"", 6, "b/\xC3\xA9\x01\xFF"},
        {"\"b/a b\"\t", 5, "b/a b"},
        {"\"b/open", -1, ""},
        {"\"b/\\x41\"", -1, ""},
        {"\"b/\\400\"", -1, ""},
        {"\"b/\\30\"", -1, ""},
        {"\"b/x\" tail", -1, ""},
        {"b/unquoted", -1, ""},
        {"\"b/\\", -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(visible(row.quoted));
        // The name is decoded in place, so each row works on a copy. The result is the first
        // length bytes of that buffer; what lies after them is left over from the quoted form.
        std::string text = row.quoted;
        const long length = UnquoteGitName(text.data(), text.size());
        EXPECT_EQ(length, row.length);
        // For a refused name there is nothing to compare, and the length of -1 must not be turned
        // into a size.
        if (length >= 0) {
            EXPECT_EQ(visible(text.substr(0, static_cast<std::size_t>(length))), visible(row.name));
        }
    }
}

// ---- a repository made by the test -------------------------------------------

// The path of git on PATH, or "" without one.
std::string gitPath() {
    const char* pPath = std::getenv("PATH");
    std::string folders = pPath != nullptr ? pPath : "";
    // The loop also runs with start equal to the size, to reach an empty entry at the end. For
    // "/usr/bin:" the first entry ends at 8, start becomes 9, and the entry found there is empty.
    // An unset PATH is handled as one empty entry.
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        end = end == std::string::npos ? folders.size() : end;
        // An empty entry in PATH stands for the current folder.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/git";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so in a helper it
// would leave the helper and the test would go on. It comes first in a test, before a repository
// is made, because making one already runs git.
#define SKIP_WITHOUT_GIT()                                                      \
    do {                                                                        \
        if (gitPath().empty()) {                                                \
            GTEST_SKIP() << "git is not on this machine (PATH): -git needs it"; \
        }                                                                       \
    } while (false)

// Runs git in folder with args; the test fails when git does.
std::string git(const std::string& folder, std::vector<std::string> args) {
    // Git takes -c settings only before the command word, hence the insertion at the front. They
    // let a commit succeed on a machine with no user name set up, and without asking for a signing
    // key.
    args.insert(args.begin(), {"-c", "user.name=t", "-c", "user.email=t@t", "-c",
                               "commit.gpgsign=false", "-c", "init.defaultBranch=main"});
    ProgramRun run = runProgram(gitPath(), args, "", folder);
    // This is an expectation, not an assertion, so the caller goes on after a failed command and
    // later checks may fail because of it.
    EXPECT_EQ(run.status, 0) << "git " << args.back() << ": " << run.errors;
    return run.output;
}

std::string numbered(int lines, const std::string& tag) {
    std::string text;
    for (int line = 1; line <= lines; ++line) {
        // The number makes each line of a file different, so a diff can match old and new lines in
        // just one way and the expected ranges are certain.
        text += tag + std::to_string(line) + ";\n";
    }
    return text;
}

// numbered(lines, tag) with the lines of `changed` (line number -> text)
// put in place, "" removing a line.
std::string edited(int lines, const std::string& tag, const std::map<int, std::string>& changed) {
    std::string text;
    for (int line = 1; line <= lines; ++line) {
        auto found = changed.find(line);
        if (found == changed.end()) {
            text += tag + std::to_string(line) + ";\n";
        } else {
            text += found->second;
        }
    }
    return text;
}

// The tab makes git write this name in quotes with escapes, so a whole run also goes through the
// decoding of quoted names.
const char kTabName[] = "tab\tand \xC3\xA9.cpp";

// A repository with one commit, then every kind of change in its working
// tree; expected holds what -git HEAD makes of each file.
class Repository {
  public:
    Repository() {
        top = dir.path();
        git(top, {"init", "-q"});
        mkdir(dir.file("with space").c_str(), 0755);
        mkdir(dir.file("sub").c_str(), 0755);
        for (const char* name : {"changed.cpp", "same.cpp", "old.cpp", "before.cpp",
                                 "with space/a b.cpp", "shrunk.cpp", "grown.cpp", "sub/deep.cpp"}) {
            // The texts are alike except for before.cpp, which gets its own tag. Two files are
            // renamed in the same diff, and with equal texts git could pair either old name with
            // either new one.
            dir.write(name, numbered(10, name[0] == 'b' ? "b" : "x"));
        }
        dir.write(kTabName, numbered(10, "t"));
        git(top, {"add", "-A"});
        // Everything up to here is what HEAD holds. The changes below stay uncommitted, so a diff
        // against HEAD shows them all at once.
        git(top, {"commit", "-q", "-m", "start"});

        dir.write("changed.cpp", edited(10, "x", {{3, "X3;\n"}, {7, "X7;\n"}, {8, "X8;\n"}}));
        dir.write("added.cpp", numbered(4, "n"));
        // Staging is what sets added.cpp apart from untracked.cpp below: git knows the first,
        // though HEAD lacks it, so it counts as whole. The second is never added.
        git(top, {"add", "added.cpp"});
        git(top, {"mv", "old.cpp", "moved.cpp"});
        // The rename is staged and this edit is not, so the result needs a diff that reaches from
        // the commit to the working tree. One line of ten differs, which leaves the file similar
        // enough for git to see a rename.
        dir.write("moved.cpp", edited(10, "x", {{4, "X4;\n"}}));
        git(top, {"mv", "before.cpp", "after.cpp"});
        dir.write("untracked.cpp", numbered(3, "u"));
        dir.write("with space/a b.cpp", edited(10, "x", {{2, "X2;\n"}}));
        dir.write(kTabName, edited(10, "t", {{5, "T5;\n"}}));
        dir.write("shrunk.cpp", edited(10, "x", {{5, ""}, {6, ""}}));
        dir.write("grown.cpp", edited(10, "x", {{2, "x2;\nnew;\nnew;\n"}}));
        dir.write("sub/deep.cpp", edited(10, "x", {{1, "X1;\n"}}));
        expected = {
            {"changed.cpp", "lines 3-3 7-8"},
            {"same.cpp", "unchanged"},
            {"added.cpp", "whole"},
            {"moved.cpp", "lines 4-4"},
            {"after.cpp", "unchanged"},
            {"untracked.cpp", "untracked"},
            {"with space/a b.cpp", "lines 2-2"},
            {kTabName, "lines 5-5"},
            {"shrunk.cpp", "lines 5-5"},
            {"grown.cpp", "lines 3-4"},
            {"sub/deep.cpp", "lines 1-1"},
        };
    }

    TempDir dir;
    std::string top;
    Described expected;  // by path from the top
};

struct Found {
    GitRangesFound result;
    Described changes;  // by the path as given
    std::string messages;
};

// With named, git is given up to that many paths of files of a repository,
// and beyond, their folders.
Found findRanges(const char* pRevision, const std::vector<std::string>& paths,
                 std::size_t named = kMostNamedFiles) {
    // The pointers borrow the text of the strings in paths, which must stay unchanged until the
    // search has returned.
    std::vector<const char*> pointers;
    for (const std::string& path : paths) {
        pointers.push_back(path.c_str());
    }
    // Results come back by position: the entry at an index belongs to the path at the same index.
    std::vector<GitFileChange> changes(paths.size());
    std::FILE* pMessages = std::tmpfile();
    EXPECT_NE(pMessages, nullptr);
    Found found;
    found.result =
        FindGitRanges(pRevision, pointers.data(), paths.size(), changes.data(), pMessages, named);
    std::rewind(pMessages);
    // The character is held in an int so that a byte of value 255 is not mistaken for the end of
    // the file.
    for (int c; (c = std::fgetc(pMessages)) != EOF;) {
        found.messages += static_cast<char>(c);
    }
    std::fclose(pMessages);
    for (std::size_t index = 0; index < paths.size(); ++index) {
        found.changes[paths[index]] = describe(changes[index]);
    }
    return found;
}

// The repository's files by their full paths, and what is expected of each.
std::pair<std::vector<std::string>, Described> everyFile(const Repository& repository) {
    std::vector<std::string> paths;
    Described expected;
    // The repository lists its files from the top, while the search is given full paths, so both
    // the list and the keys of the expectations are put under the test's folder.
    for (const auto& [name, change] : repository.expected) {
        paths.push_back(repository.dir.file(name));
        expected[repository.dir.file(name)] = change;
    }
    return {paths, expected};
}

TEST(FindGitRanges, EachKindOfChangeInARepository) {
    SKIP_WITHOUT_GIT();
    Repository repository;
    Repository second;
    TempDir outside;
    outside.write("loose.cpp", "int x;\n");
    auto [paths, expected] = everyFile(repository);
    // A second repository in the same run, and a path in none.
    paths.push_back(second.dir.file("changed.cpp"));
    // The second repository is made by the same constructor, so its changed.cpp must get the same
    // lines as the first one's.
    expected[second.dir.file("changed.cpp")] = "lines 3-3 7-8";
    paths.push_back(outside.file("loose.cpp"));
    expected[outside.file("loose.cpp")] = "no repository";
    // git given each file's path, and given the folders that hold them.
    for (std::size_t named : {kMostNamedFiles, std::size_t{0}}) {
        SCOPED_TRACE("files named up to " + std::to_string(named));
        const Found found = findRanges("HEAD", paths, named);
        EXPECT_EQ(found.result, GitRangesFound::Found);
        EXPECT_EQ(found.changes, expected);
        EXPECT_EQ(found.messages, "");
    }
    // A folder's other files, changed or not, are passed over, and a folder
    // below another one asked about is not asked about again.
    const std::vector<std::string> some = {repository.dir.file("same.cpp"),
                                           repository.dir.file("sub/deep.cpp"),
                                           repository.dir.file("with space/a b.cpp")};
    const Described someExpected = {
        {some[0], "unchanged"}, {some[1], "lines 1-1"}, {some[2], "lines 2-2"}};
    // The file same.cpp lies at the top, so the top folder is among those asked about and takes in
    // both folders below it.
    EXPECT_EQ(findRanges("HEAD", some, 0).changes, someExpected);
    // With no file at the top, the two subfolders are asked about themselves, one of them with a
    // blank in its name.
    const std::vector<std::string> below = {repository.dir.file("sub/deep.cpp"),
                                            repository.dir.file("with space/a b.cpp")};
    EXPECT_EQ(findRanges("HEAD", below, 0).changes,
              (Described{{below[0], "lines 1-1"}, {below[1], "lines 2-2"}}));

    // Against the commit before a new one, a committed change still counts.
    git(repository.top, {"commit", "-q", "-m", "some", "changed.cpp"});
    const Found sinceHead = findRanges("HEAD", {repository.dir.file("changed.cpp")});
    // One path was given, so the first entry is the only one.
    EXPECT_EQ(sinceHead.changes.begin()->second, "unchanged");
    const Found sinceParent = findRanges("HEAD~1", {repository.dir.file("changed.cpp")});
    EXPECT_EQ(sinceParent.changes.begin()->second, "lines 3-3 7-8");
}

// Settings of the repository and of the environment that would change what
// git writes, or which repository it reads, change nothing.
TEST(FindGitRanges, UserSettingsChangeNothing) {
    SKIP_WITHOUT_GIT();
    Repository repository;
    const auto [paths, expected] = everyFile(repository);
    // A plain run comes first and stops the test if it is already wrong, so a later failure can be
    // put down to the setting named in the trace.
    ASSERT_EQ(findRanges("HEAD", paths).changes, expected);
    const std::pair<const char*, const char*> configured[] = {
        {"color.diff", "always"},        {"color.ui", "always"},     {"diff.noprefix", "true"},
        {"diff.mnemonicPrefix", "true"}, {"core.quotePath", "true"}, {"diff.interHunkContext", "5"},
        {"diff.context", "4"},           {"diff.external", "false"}, {"diff.renames", "false"},
        {"diff.algorithm", "patience"},  {"diff.relative", "true"},  {"core.pager", "false"},
    };
    for (const auto& [key, value] : configured) {
        SCOPED_TRACE(std::string(key) + "=" + value);
        git(repository.top, {"config", key, value});
        for (std::size_t named : {kMostNamedFiles, std::size_t{0}}) {
            const Found found = findRanges("HEAD", paths, named);
            EXPECT_EQ(found.result, GitRangesFound::Found);
            EXPECT_EQ(found.changes, expected) << "files named up to " << named;
            EXPECT_EQ(found.messages, "");
        }
        // The setting is taken out again so that the next one is tried alone.
        git(repository.top, {"config", "--unset", key});
    }
    // An empty folder: if git followed a variable pointing here, it would find no repository or no
    // index.
    TempDir elsewhere;
    const std::pair<const char*, std::string> environment[] = {
        {"GIT_DIR", elsewhere.path()},
        {"GIT_WORK_TREE", elsewhere.path()},
        {"GIT_INDEX_FILE", elsewhere.file("index")},
        {"GIT_CONFIG_PARAMETERS", "'diff.noprefix'='true'"},
        {"GIT_DIFF_OPTS", "--unified=5"},
        {"GIT_EXTERNAL_DIFF", "false"},
        {"GIT_NOGLOB_PATHSPECS", "1"},
        {"GIT_ICASE_PATHSPECS", "1"},
    };
    for (const auto& [name, value] : environment) {
        SCOPED_TRACE(std::string(name) + "=" + value);
        ASSERT_EQ(setenv(name, value.c_str(), 1), 0);
        const Found found = findRanges("HEAD", paths);
        const Found byFolder = findRanges("HEAD", paths, 0);
        // The variable holds for the whole process and would reach later git commands too. It is
        // therefore cleared as soon as both searches are done and before any expectation.
        unsetenv(name);
        EXPECT_EQ(byFolder.changes, expected) << "files named up to 0";
        EXPECT_EQ(found.result, GitRangesFound::Found);
        EXPECT_EQ(found.changes, expected);
        EXPECT_EQ(found.messages, "");
    }
}

TEST(FindGitRanges, AnUnknownCommitOrNoGitIsSaidAndFindsNothing) {
    SKIP_WITHOUT_GIT();
    Repository repository;
    const auto [paths, expected] = everyFile(repository);
    const Found unknown = findRanges("no-such-commit", paths);
    EXPECT_EQ(unknown.result, GitRangesFound::Failed);
    EXPECT_EQ(unknown.messages, repository.top +
                                    ": #### ERROR ! git Knows No Commit no-such-commit Here, "
                                    "Nothing Formatted\n");
    // A name that is a file but no commit is no commit either.
    EXPECT_EQ(findRanges("changed.cpp", paths).result, GitRangesFound::Failed);

    // A repository git cannot read: git's own message, not a commit unknown.
    TempDir broken;
    // A .git file that points to a folder that does not exist makes git stop with a fatal error,
    // status 128, before it can look at any commit.
    broken.write(".git", "gitdir: " + broken.file("nowhere") + "\n");
    broken.write("a.cpp", "int a;\n");
    const Found unread = findRanges("HEAD", {broken.file("a.cpp")});
    EXPECT_EQ(unread.result, GitRangesFound::Failed);
    const std::string said =
        broken.path() + ": #### ERROR ! git diff Failed (128), Nothing Formatted\n";
    // Just the start is compared in full, because git's own words follow and differ between
    // versions. The next check looks for the "fatal:" they carry.
    EXPECT_EQ(unread.messages.substr(0, said.size()), said);
    EXPECT_NE(unread.messages.find("fatal:"), std::string::npos) << unread.messages;

    TempDir empty;
    const char* pPath = std::getenv("PATH");
    // The value is copied before setenv, which may make the pointer from getenv useless.
    const std::string saved = pPath != nullptr ? pPath : "";
    ASSERT_EQ(setenv("PATH", empty.path().c_str(), 1), 0);
    const Found missing = findRanges("HEAD", paths);
    // PATH is put back before the expectations, since later tests look for git through it.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(missing.result, GitRangesFound::Failed);
    // No repository is named in front of this message, unlike the two above: the failure lies in
    // starting git, not in a repository.
    EXPECT_EQ(missing.messages,
              "#### ERROR ! Couldn't Run git (No such file or directory), Nothing Formatted\n");
}

// Every allocation fails once, in turn: the search ends with NoMemory, says
// nothing, and gives back all it took, in a run that finds every kind of
// change, renames included, with git given files and given folders.
TEST(FindGitRanges, EveryAllocationFailureEndsWithNoMemory) {
    SKIP_WITHOUT_GIT();
    Repository repository;
    const auto [paths, expected] = everyFile(repository);
    // The pointers are built once, outside the sweep, so their allocations are not among those
    // made to fail.
    std::vector<const char*> pointers;
    for (const std::string& path : paths) {
        pointers.push_back(path.c_str());
    }
    for (std::size_t named : {kMostNamedFiles, std::size_t{0}}) {
        SCOPED_TRACE("files named up to " + std::to_string(named));
        const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            std::FILE* pMessages = std::tmpfile();
            ASSERT_NE(pMessages, nullptr);
            GitRangesFound found;
            Described changes;
            {
                // The results are made before begin() and turned into text after end(), which
                // keeps the test's own allocations out of the stretch under trial. The inner block
                // frees them, with the ranges they hold, before the run is over.
                std::vector<GitFileChange> results(paths.size());
                run.begin();
                found = FindGitRanges("HEAD", pointers.data(), paths.size(), results.data(),
                                      pMessages, named);
                run.end();
                for (std::size_t index = 0; index < paths.size(); ++index) {
                    changes[paths[index]] = describe(results[index]);
                }
            }
            // The position in the file is the number of bytes written to it, so 0 means that no
            // message was printed.
            const long printed = std::ftell(pMessages);
            std::fclose(pMessages);
            EXPECT_EQ(printed, 0L);
            // A run in which no allocation failed must give the full result. In the others
            // NoMemory is the one outcome accepted, so a failure that is swallowed shows up as a
            // wrong result.
            if (run.clean()) {
                EXPECT_EQ(found, GitRangesFound::Found);
                EXPECT_EQ(changes, expected);
                return;
            }
            EXPECT_EQ(found, GitRangesFound::NoMemory);
        });
        // A lower bound shows that the sweep reached the real work; a search that gave up early
        // would otherwise pass with next to nothing tried.
        EXPECT_GT(allocations, 20L);
    }
}

// ---- whole runs in place ------------------------------------------------------

// Misformatted code whose whole-file layout keeps its lines: line 5 is the
// one the tests change.
const char kCode[] = "int f()\n{\nif (a)\nx = 1;\nif (b)\ny = 2;\nreturn 0;\n}\n";
const char kCodeChanged[] = "int f()\n{\nif (a)\nx = 1;\nif (b)\ny = 3;\nreturn 0;\n}\n";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // Each piece keeps its line end, so joining the pieces gives the text back. A last line
        // without one is kept as it is: "a\nb" gives "a\n" and "b", and an empty text gives no
        // lines.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// A repository holding kCode in code.cpp, old.cpp and same.cpp, committed.
class CodeRepository {
  public:
    CodeRepository() {
        git(dir.path(), {"init", "-q"});
        for (const char* name : {"code.cpp", "old.cpp", "same.cpp"}) {
            dir.write(name, kCode);
        }
        git(dir.path(), {"add", "-A"});
        git(dir.path(), {"commit", "-q", "-m", "start"});
    }
    ProgramRun run(const std::vector<std::string>& args) const {
        // The program runs in the top folder of the repository, so "." and bare file names in the
        // arguments are looked up there.
        return runProgram(kemptcppPath(), args, "", dir.path());
    }
    TempDir dir;
};

TEST(GitRun, OnlyChangedAndNewFilesAreFormattedAndTheUntrackedNamed) {
    SKIP_WITHOUT_GIT();
    CodeRepository repository;
    TempDir& dir = repository.dir;
    dir.write("code.cpp", kCodeChanged);
    dir.write("added.cpp", kCode);
    git(dir.path(), {"add", "added.cpp"});
    dir.write("untracked.cpp", kCode);
    const std::string whole = formatText(quietConfig(), kCode);
    // If the formatter left kCode as it is, the comparisons below could not tell a formatted file
    // from one left alone.
    ASSERT_NE(whole, kCode);

    // The check runs first because it writes nothing and leaves the files for the real run. All
    // five files are counted, but the untracked one is neither changed nor an error, and the
    // status is 1 because two files would change.
    const ProgramRun check = repository.run({"-git", "HEAD", "-chk", "-in", "."});
    EXPECT_EQ(visible(check.output),
              visible("./added.cpp\n./code.cpp\n./untracked.cpp: Not Tracked By git, Left Alone\n"
                      "5 files, 2 changed, 0 refused, 0 errors\n"));
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(dir.read("code.cpp"), kCodeChanged) << "-chk writes nothing";

    const ProgramRun run = repository.run({"-git", "HEAD", "-in", "."});
    EXPECT_EQ(visible(run.output), visible("Formatted ./added.cpp\nFormatted ./code.cpp\n"
                                           "./untracked.cpp: Not Tracked By git, Left Alone\n"
                                           "5 files, 2 changed, 0 refused, 0 errors\n"));
    // Files were changed here as well, but outside -chk and -diff that gives status 0.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("added.cpp"), whole) << "a file new since the commit is formatted whole";
    EXPECT_EQ(dir.read("untracked.cpp"), kCode);
    EXPECT_EQ(dir.read("same.cpp"), kCode) << "a file without a change is left alone";
    EXPECT_EQ(dir.read("old.cpp"), kCode);
    // The changed line takes its whole-file layout.
    const std::vector<std::string> lines = linesOf(dir.read("code.cpp"));
    // The layout keeps the number of lines, which is what allows index 5 to mean the same line
    // before and after formatting.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], linesOf(formatText(quietConfig(), kCodeChanged))[5]);
    // The literal text guards the comparison above, which takes its expected value from the
    // formatter itself.
    EXPECT_EQ(lines[5], "        y = 3;\n");

    // A second run changes nothing.
    const ProgramRun again = repository.run({"-git", "HEAD", "-chk", "-in", "."});
    // The files still differ from HEAD, so their changed lines are looked at again, but they
    // already have their layout and the check ends with 0.
    EXPECT_EQ(again.status, 0) << again.output;

    // With -diff the diff goes to standard output, the messages elsewhere.
    dir.write("code.cpp", kCodeChanged);
    const ProgramRun diff =
        repository.run({"-git", "HEAD", "-diff", "-no", "-in", "code.cpp", "untracked.cpp"});
    EXPECT_EQ(diff.status, 1);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the two header lines.
    EXPECT_EQ(diff.output.rfind("--- a/code.cpp\t\n+++ b/code.cpp\t\n", 0), 0u) << diff.output;
    EXPECT_EQ(visible(diff.errors),
              visible("code.cpp\nuntracked.cpp: Not Tracked By git, Left Alone\n"));
}

// Needs ProcessFile to honour Config::pLineRanges.
TEST(GitRun, UntouchedLinesAreLeftAsRead) {
    SKIP_WITHOUT_GIT();
    CodeRepository repository;
    TempDir& dir = repository.dir;
    dir.write("code.cpp", kCodeChanged);
    git(dir.path(), {"mv", "old.cpp", "moved.cpp"});
    // One line of eight differs from the committed old.cpp, so git still reports a rename. Taken
    // for a new file, it would be formatted whole and the comparison below would fail.
    dir.write("moved.cpp", kCodeChanged);
    const ProgramRun run = repository.run({"-git", "HEAD", "-in", "code.cpp", "moved.cpp"});
    EXPECT_EQ(run.status, 0) << run.output;
    // Line 6 takes its whole-file layout; every other line is as read.
    std::vector<std::string> expected = linesOf(kCodeChanged);
    // The expected text is the input with a single line exchanged. Misformatted lines such as "x =
    // 1;" stay in it, so formatting anything beyond the changed line is noticed.
    expected[5] = linesOf(formatText(quietConfig(), kCodeChanged))[5];
    std::string text;
    for (const std::string& line : expected) {
        text += line;
    }
    EXPECT_EQ(visible(dir.read("code.cpp")), visible(text));
    EXPECT_EQ(visible(dir.read("moved.cpp")), visible(text)) << "a renamed file: its changed line";
    const ProgramRun check = repository.run({"-git", "HEAD", "-chk", "-in", "code.cpp"});
    // The file still has misformatted lines, yet the check ends with 0, since lines unchanged
    // since the commit are not judged.
    EXPECT_EQ(check.status, 0) << "the lines changed are formatted now: " << check.output;
}

TEST(GitRun, AnUnknownCommitTouchesNothingAndAPathOutsideIsAnError) {
    SKIP_WITHOUT_GIT();
    CodeRepository repository;
    TempDir& dir = repository.dir;
    dir.write("code.cpp", kCodeChanged);
    const ProgramRun unknown = repository.run({"-git", "nope", "-in", "."});
    EXPECT_EQ(unknown.status, 255);
    EXPECT_NE(unknown.output.find("#### ERROR ! git Knows No Commit nope Here, Nothing Formatted"),
              std::string::npos)
        << unknown.output;
    // The commit is unknown for the whole run, so even a file with a real change must stay as it
    // was.
    EXPECT_EQ(dir.read("code.cpp"), kCodeChanged);

    TempDir outside;
    outside.write("loose.cpp", kCode);
    // The outside file is named first, so the run has to go on after its error to reach code.cpp.
    const ProgramRun mixed =
        repository.run({"-git", "HEAD", "-in", outside.file("loose.cpp"), "code.cpp"});
    EXPECT_EQ(visible(mixed.output),
              visible(outside.file("loose.cpp") +
                      ": #### ERROR ! Not In A git Repository, Left Alone\n"
                      "Formatted code.cpp\n2 files, 1 changed, 0 refused, 1 errors\n"));
    // One file was formatted and one failed; the error decides the status.
    EXPECT_EQ(mixed.status, 255);
    EXPECT_EQ(outside.read("loose.cpp"), kCode);
}

}  // namespace
