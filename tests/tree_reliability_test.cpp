// Runs in place under stress: killed part way, two at once on one tree, odd
// file names, read-only files and folders, a file named twice, a full disk.
// Every file must end either exactly as it was or as a complete formatted
// text.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// A source of about `lines` lines that formatting changes throughout.
std::string messySource(int seed, int lines) {
    std::string text;
    for (int line = 0; line < lines; ++line) {
        text += "int f" + std::to_string(seed) + "_" + std::to_string(line) +
                "(int a) { if (a) return a;   // note\nreturn 0; }\n";
    }
    return text;
}

// The files of a tree and their texts, by path below the tree's folder.
using Texts = std::map<std::string, std::string>;

void collect(const std::string& root, const std::string& below, Texts& texts) {
    DIR* pDir = opendir((root + below).c_str());
    ASSERT_NE(pDir, nullptr) << root + below;
    while (dirent* pEntry = readdir(pDir)) {
        const std::string name = pEntry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = below + "/" + name;
        struct stat info;
        lstat((root + path).c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            collect(root, path, texts);
        } else {
            texts[path] = readFileBytes(root + path);
        }
    }
    closedir(pDir);
}

Texts treeTexts(const std::string& root) {
    Texts texts;
    collect(root, "", texts);
    return texts;
}

// A tree of `files` sources in a few folders, written under root.
Texts writeTree(const std::string& root, int files, int lines) {
    Texts texts;
    for (int file = 0; file < files; ++file) {
        const std::string folder = "/d" + std::to_string(file % 7);
        mkdir((root + folder).c_str(), 0755);
        const std::string path = folder + "/f" + std::to_string(file) + ".cpp";
        texts[path] = messySource(file, lines);
        writeFileBytes(root + path, texts[path]);
    }
    return texts;
}

// Starts kemptcpp with args, its standard output going to outputPath.
pid_t startProgram(const std::vector<std::string>& args,
                   const std::string& outputPath = "/dev/null") {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(quiet, 1);
        std::vector<char*> argv;
        const std::string path = kemptcppPath();
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

// How a file of the tree ended: as it was, formatted once or twice (a second
// run may format the first one's output again), or none of these.
enum class Ended { AsItWas, Formatted, Mixed };

Ended endedAs(const std::string& original, const std::string& now) {
    if (now == original) {
        return Ended::AsItWas;
    }
    const std::string once = formatText(quietConfig(), original);
    if (now == once || now == formatText(quietConfig(), once)) {
        return Ended::Formatted;
    }
    return Ended::Mixed;
}

bool isTemporaryName(const std::string& path) {
    return path.size() > 10 && path.compare(path.size() - 10, 10, ".kempt-tmp") == 0;
}

// Killed at random points of a large tree, a run leaves each source either as
// it was or completely formatted, never a mix; what a kill may leave besides
// is a temporary file, which the next run does not take for a source.
TEST(TreeReliability, AKilledRunLeavesNoFileHalfWritten) {
    std::mt19937 random(15);
    bool sawPartWay = false;
    for (int attempt = 0; attempt < 12 && !sawPartWay; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        TempDir dir;
        const Texts original = writeTree(dir.path(), 140, 600);
        std::map<std::string, ino_t> inodes;
        for (const auto& entry : original) {
            struct stat info;
            ASSERT_EQ(stat((dir.path() + entry.first).c_str(), &info), 0) << entry.first;
            inodes[entry.first] = info.st_ino;
        }
        const pid_t child = startProgram({"-j", "4", "-in", dir.path()});
        // The kill waits for the first source to be replaced (a new inode
        // under its name), so that it lands part way whatever the speed of
        // this build or the load of the machine; a short random delay after
        // that varies the point within the run.
        int status = 0;
        bool finished = false;
        for (bool replaced = false; !replaced && !finished;) {
            for (const auto& [path, inode] : inodes) {
                struct stat info;
                if (stat((dir.path() + path).c_str(), &info) == 0 && info.st_ino != inode) {
                    replaced = true;
                    break;
                }
            }
            finished = waitpid(child, &status, WNOHANG) == child;
        }
        std::uniform_int_distribution<int> delay(0, 2000 + attempt * 1000);
        usleep(static_cast<useconds_t>(delay(random)));
        if (!finished) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        int formatted = 0;
        int untouched = 0;
        for (const auto& [path, text] : treeTexts(dir.path())) {
            if (isTemporaryName(path)) {
                continue;
            }
            ASSERT_TRUE(original.count(path) == 1) << "a file that was not there: " << path;
            const Ended ended = endedAs(original.at(path), text);
            ASSERT_NE(ended, Ended::Mixed) << path << " is half written";
            (ended == Ended::Formatted ? formatted : untouched) += 1;
        }
        sawPartWay = formatted > 0 && untouched > 0;
        // The next run finishes the work and ignores what the kill left.
        ProgramRun rest = runProgram(kemptcppPath(), {"-no", "-in", dir.path()});
        EXPECT_EQ(rest.status, 0) << rest.output;
        for (const auto& [path, text] : treeTexts(dir.path())) {
            if (!isTemporaryName(path)) {
                EXPECT_NE(text, original.at(path)) << path;
            }
        }
    }
    EXPECT_TRUE(sawPartWay) << "no kill landed part way through a run";
}

// The first temporary file of a run found in the folders of the tree at
// root, as a path below root, or "" when there is none at this moment.
std::string temporaryIn(const std::string& root) {
    DIR* pRoot = opendir(root.c_str());
    if (pRoot == nullptr) {
        return {};
    }
    std::string found;
    while (dirent* pFolder = readdir(pRoot)) {
        const std::string folder = pFolder->d_name;
        if (folder == "." || folder == ".." || !found.empty()) {
            continue;
        }
        DIR* pDir = opendir((root + "/" + folder).c_str());
        if (pDir == nullptr) {
            continue;
        }
        while (dirent* pEntry = readdir(pDir)) {
            const std::string path = "/" + folder + "/" + pEntry->d_name;
            if (isTemporaryName(path)) {
                found = path;
                break;
            }
        }
        closedir(pDir);
    }
    closedir(pRoot);
    return found;
}

// The source a temporary file stands for: «/d3/f5.cpp.1234-7.kempt-tmp» is
// /d3/f5.cpp's.
std::string sourceOf(const std::string& temporary) {
    const std::string name = temporary.substr(0, temporary.size() - 10);
    return name.substr(0, name.rfind('.'));
}

// Stopped by SIGTERM or SIGINT while it writes a file, a run removes its
// temporary files first, then ends as the signal ends a program. The signal
// is sent once a temporary file is seen; an attempt counts only when the
// file it stands for is still as it was after the run, so that the temporary
// file was there when the signal came.
TEST(TreeReliability, AStoppedRunLeavesNoTemporaryFile) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        bool sawItWriting = false;
        for (int attempt = 0; attempt < 10 && !sawItWriting; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            TempDir dir;
            // Few large files, so that each is written for a while.
            const Texts original = writeTree(dir.path(), 8, 20000);
            const pid_t child = startProgram({"-j", "2", "-in", dir.path()});
            std::string temporary;
            int status = 0;
            bool ended = false;
            while (temporary.empty() && !ended) {
                temporary = temporaryIn(dir.path());
                ended = temporary.empty() && waitpid(child, &status, WNOHANG) == child;
            }
            if (ended) {
                continue;  // the run was done before a temporary file was seen
            }
            kill(child, signalNumber);
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
            const Texts now = treeTexts(dir.path());
            for (const auto& [path, text] : now) {
                if (isTemporaryName(path)) {
                    ADD_FAILURE() << "left behind: " << path;
                    continue;
                }
                ASSERT_EQ(original.count(path), 1u) << path;
                ASSERT_NE(endedAs(original.at(path), text), Ended::Mixed) << path;
            }
            const std::string source = sourceOf(temporary);
            ASSERT_EQ(now.count(source), 1u) << temporary;
            sawItWriting = now.at(source) == original.at(source);
        }
        EXPECT_TRUE(sawItWriting) << "no signal came while a file was being written";
    }
}

// Two runs at once on one tree: every file ends whole, formatted (once, or
// twice when one run read the other's output), never a mix of the two. A
// file that the other run replaced after this one read it is reported and
// left as the other made it; that is the only error either run reports.
TEST(TreeReliability, TwoRunsAtOnceLeaveEveryFileWhole) {
    TempDir dir;
    TempDir outputs;
    const Texts original = writeTree(dir.path(), 140, 200);
    const pid_t first = startProgram({"-in", dir.path()}, outputs.file("first"));
    const pid_t second = startProgram({"-j", "3", "-in", dir.path()}, outputs.file("second"));
    for (const pid_t run : {first, second}) {
        int status = 0;
        waitpid(run, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const std::string output = outputs.read(run == first ? "first" : "second");
        const std::string report = "#### ERROR ! Changed During The Run, Left As It Was\n";
        std::size_t changed = 0;
        for (std::size_t at = output.find("#### "); at != std::string::npos;
             at = output.find("#### ", at + 1)) {
            EXPECT_EQ(output.compare(at, report.size(), report), 0) << output;
            ++changed;
        }
        EXPECT_EQ(WEXITSTATUS(status), changed > 0 ? 255 : 0) << output;
    }
    const Texts now = treeTexts(dir.path());
    EXPECT_EQ(now.size(), original.size()) << "no temporary file left";
    for (const auto& [path, text] : now) {
        ASSERT_EQ(original.count(path), 1u) << path;
        EXPECT_EQ(endedAs(original.at(path), text), Ended::Formatted) << path;
    }
}

// Spaces, a newline and leading dashes in names, named and found in a walk.
TEST(TreeReliability, OddPathsAreFormattedLikeAnyOther) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("odd dir").c_str(), 0755), 0);
    const std::string source = "int f() { return 0; }";
    const std::vector<std::string> names = {"odd dir/a b.cpp", "odd dir/new\nline.h",
                                            "odd dir/-x.cpp", "-in", "--help"};
    for (const std::string& name : names) {
        dir.write(name, source);
    }
    ProgramRun run =
        runProgram(kemptcppPath(), {"-in", "odd dir", "-in", "--help"}, "", dir.path());
    EXPECT_EQ(visible(run.output), visible("Formatted odd dir/-x.cpp\n"
                                           "Formatted odd dir/a b.cpp\n"
                                           "Formatted odd dir/new\nline.h\n"
                                           "Formatted -in\n"
                                           "Formatted --help\n"
                                           "5 files, 5 changed, 0 refused, 0 errors\n"));
    EXPECT_EQ(run.status, 0);
    for (const std::string& name : names) {
        EXPECT_EQ(dir.read(name), formatText(quietConfig(), source)) << name;
    }
}

// A read-only file and a file in a read-only folder are reported and left as
// they were; the rest is done. The write bits are kept to also where the
// tests run as root, which could write past them.
TEST(TreeReliability, ReadOnlyFilesAndFoldersAreReportedAndTheRestDone) {
    TempDir dir;
    const std::string source = "int f() { return 0; }";
    ASSERT_EQ(mkdir(dir.file("sealed").c_str(), 0755), 0);
    dir.write("a.cpp", source);
    dir.write("locked.cpp", source);
    dir.write("sealed/b.cpp", source);
    ASSERT_EQ(chmod(dir.file("locked.cpp").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.file("sealed").c_str(), 0555), 0);
    ProgramRun run = runProgram(kemptcppPath(), {"-in", "."}, "", dir.path());
    chmod(dir.file("sealed").c_str(), 0755);
    EXPECT_EQ(visible(run.output),
              visible("Formatted ./a.cpp\n"
                      "./locked.cpp: #### ERROR ! Read-Only, Left As It Was\n"
                      "./sealed/b.cpp: #### ERROR ! Read-Only, Left As It Was\n"
                      "3 files, 1 changed, 0 refused, 2 errors\n"));
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(dir.read("a.cpp"), formatText(quietConfig(), source));
    EXPECT_EQ(dir.read("locked.cpp"), source);
    EXPECT_EQ(dir.read("sealed/b.cpp"), source);
    EXPECT_EQ(filesIn(dir.file("sealed")), std::vector<std::string>{"b.cpp"});

    ProgramRun check = runProgram(kemptcppPath(), {"-chk", "-in", "locked.cpp"}, "", dir.path());
    EXPECT_EQ(check.status, 1) << "a check writes nothing, so read-only is no error there";
}

// Named twice, by another name, and found again in a walk: formatted and
// reported once (two jobs on one file at once could each rename their text
// over it).
TEST(TreeReliability, TheSameFileNamedTwiceIsFormattedOnce) {
    TempDir dir;
    const std::string source = "int f() { return 0; }";
    ASSERT_EQ(mkdir(dir.file("src").c_str(), 0755), 0);
    dir.write("src/a.cpp", source);
    ASSERT_EQ(symlink("src/a.cpp", dir.file("link.cpp").c_str()), 0);
    const std::string once = formatText(quietConfig(), source);
    ProgramRun run =
        runProgram(kemptcppPath(),
                   {"-j", "4", "-in", "src/a.cpp", "src/a.cpp", "./src/a.cpp", "link.cpp", "src"},
                   "", dir.path());
    EXPECT_EQ(visible(run.output),
              visible("Formatted src/a.cpp\n1 files, 1 changed, 0 refused, 0 errors\n"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("src/a.cpp"), once);
}

// A disk that fills up: the file that cannot be written whole stays as it
// was, with the reason, and no temporary file is left.
TEST(TreeReliability, AFullDiskLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string large = messySource(1, 3000);
    const std::string small = "int f() { return 0; }";
    dir.write("large.cpp", large);
    dir.write("small.cpp", small);
    ProgramRun run;
    {
        FileSizeLimit limit(large.size() / 2);
        run = runProgram(kemptcppPath(), {"-in", "large.cpp", "small.cpp"}, "", dir.path());
    }
    EXPECT_EQ(visible(run.output),
              visible("large.cpp: #### ERROR ! Couldn't Replace The File, Left As It Was (File too "
                      "large)\nFormatted small.cpp\n2 files, 1 changed, 0 refused, 1 errors\n"));
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(dir.read("large.cpp"), large);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"large.cpp", "small.cpp"}));
}

}  // namespace
