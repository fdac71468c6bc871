// TreeWalk: which files a run in place takes from the paths it is given, and
// in what order.
#include "formatter/tree/tree_walk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <regex>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

TEST(TreeWalk, SourceNamesAreTheCAndCppSuffixesOnly) {
    struct Row {
        const char* name;
        bool source;
    };
    const Row rows[] = {
        {"a.c", true},
        {"a.cc", true},
        {"a.cpp", true},
        {"a.cxx", true},
        {"a.c++", true},
        {"a.h", true},
        {"a.hh", true},
        {"a.hpp", true},
        {"a.hxx", true},
        {"a.h++", true},
        {"a.inl", true},
        {"a.ipp", true},
        {"a.tcc", true},
        {"x.y.cpp", true},
        {"a.txt", false},
        {"Makefile", false},
        {"a.cpp~", false},
        {"a.C", false},
        {"a.cpp.12-0.kempt-tmp", false},
        {".kempt-12-0.tmp", false},
        {"cpp", false},
        {".h", false},
        {"a.hpp.orig", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsSourceName(row.name), row.source) << row.name;
    }
}

// The pre-commit hooks offered by the repository (every line, and the lines
// changed since HEAD) pick the files a walk takes for sources, and no others.
TEST(TreeWalk, ThePreCommitHooksTakeTheSameFiles) {
    const std::string hooks = readFileBytes(std::string(SOURCE_DIR) + "/.pre-commit-hooks.yaml");
    EXPECT_NE(hooks.find("\n  entry: kemptcpp\n  args: [-in]\n"), std::string::npos) << hooks;
    EXPECT_NE(hooks.find("\n  entry: kemptcpp\n  args: [-git, HEAD, -in]\n"), std::string::npos)
        << hooks;
    const std::string key = "\n  files: '";
    int patterns = 0;
    for (std::size_t at = hooks.find(key); at != std::string::npos; at = hooks.find(key, at + 1)) {
        ++patterns;
        const std::size_t begin = at + key.size();
        const std::string pattern = hooks.substr(begin, hooks.find('\'', begin) - begin);
        SCOPED_TRACE(pattern);
        const std::regex files(pattern, std::regex::extended);
        for (const char* name : {"a.c", "a.cc", "a.cpp", "a.cxx", "a.c++", "a.h", "a.hh", "a.hpp",
                                 "a.hxx", "a.h++", "a.inl", "a.ipp", "a.tcc", "a.txt", "a.cpp~",
                                 "a.cpp.12-0.kempt-tmp", "Makefile", "a.C", "a.hpp.orig"}) {
            EXPECT_EQ(std::regex_search(name, files), IsSourceName(name)) << name;
        }
    }
    EXPECT_EQ(patterns, 2) << hooks;
}

// The entries as one printable line each: path, finding, and "twice" for a
// duplicate.
std::vector<std::string> walked(const std::vector<std::string>& paths) {
    std::vector<char*> arguments;
    for (const std::string& path : paths) {
        arguments.push_back(const_cast<char*>(path.c_str()));
    }
    TreeList list;
    EXPECT_TRUE(WalkPaths(arguments.data(), static_cast<int>(arguments.size()), list));
    const char* const kinds[] = {"file", "not found", "folder unread", "not regular"};
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < list.count(); ++index) {
        const TreeEntry& entry = list.at(index);
        lines.push_back(std::string(entry.pPath) + " " + kinds[entry.finding] +
                        (entry.named ? " named" : "") + (entry.duplicate ? " twice" : ""));
    }
    return lines;
}

// Sorted by name in each folder, subfolders where their names fall; folders
// whose name begins with "." and symbolic links found in the walk are passed
// over, and only source suffixes are taken from a folder.
TEST(TreeWalk, FoldersAreWalkedInSortedOrderPastDotFoldersAndLinks) {
    TempDir dir;
    for (const char* folder : {"src", "src/sub", "src/.git", "src/B"}) {
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    }
    for (const char* file : {"src/b.cpp", "src/a.h", "src/sub/c.cc", "src/.git/d.cpp",
                             "src/notes.txt", "src/B/e.hpp", "src/.hidden.cpp"}) {
        dir.write(file, "int x;\n");
    }
    ASSERT_EQ(symlink("a.h", dir.file("src/link.cpp").c_str()), 0);
    ASSERT_EQ(symlink("sub", dir.file("src/linked").c_str()), 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::vector<std::string> expected = {
        "src/.hidden.cpp file", "src/B/e.hpp file",  "src/a.h file",
        "src/b.cpp file",       "src/sub/c.cc file",
    };
    EXPECT_EQ(walked({"src"}), expected);
    EXPECT_EQ(walked({"src/"})[0], "src/.hidden.cpp file") << "no doubled slash";
    ASSERT_EQ(chdir("/"), 0);
}

// A FIFO, socket or device with a source's name, found in a folder, is
// listed to be reported, as a named one is; with another name it is passed
// over like any file of another suffix.
TEST(TreeWalk, FifosSocketsAndDevicesWithASourceNameAreListedAsNotRegular) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("src").c_str(), 0755), 0);
    dir.write("src/a.cpp", "int x;\n");
    ASSERT_EQ(mkfifo(dir.file("src/pipe.cpp").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("src/pipe.fifo").c_str(), 0644), 0);
    const int socketFile = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFile, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("src/sock.h");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(socketFile, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> expected = {"src/a.cpp file", "src/pipe.cpp not regular",
                                         "src/sock.h not regular"};
    // A device can be made only with the right to; where it can, it is listed too.
    if (mknod(dir.file("src/null.hpp").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0) {
        expected.insert(expected.begin() + 1, "src/null.hpp not regular");
    }
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(walked({"src"}), expected);
    ASSERT_EQ(chdir("/"), 0);
    close(socketFile);
}

// A named path is taken whatever its name, a named link is followed, and a
// file named again or found again is formatted once, at its first place.
TEST(TreeWalk, NamedPathsAreTakenAsNamedAndDuplicatesMarked) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("src").c_str(), 0755), 0);
    dir.write("src/a.cpp", "int x;\n");
    dir.write("README", "text\n");
    ASSERT_EQ(symlink("src/a.cpp", dir.file("link").c_str()), 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::vector<std::string> expected = {
        "README file named",     "-in not found named",        "src/a.cpp file",
        "link file named twice", "src/a.cpp file named twice", "/dev/null not regular named",
    };
    EXPECT_EQ(walked({"README", "-in", "src", "link", "src/a.cpp", "/dev/null"}), expected);
    ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
