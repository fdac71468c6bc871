// The folder that holds a path, as it is on disk, and a path relative to a
// folder above it.
#include "common/folder_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace {

// Runs in dir while it lives, then goes back.
class InFolder {
  public:
    // ASSERT_* returns from the enclosing function, which a constructor or destructor can't do, so
    // both use EXPECT_EQ.
    explicit InFolder(const std::string& dir) {
        char buffer[PATH_MAX];
        // The old folder has to be read before chdir replaces it; if that fails, the root is the
        // place to go back to.
        saved = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InFolder() { EXPECT_EQ(chdir(saved.c_str()), 0); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::string saved;
};

std::string folderOf(const std::string& path) {
    // Starts true, so the check below passes only if ResolvedFolderOf cleared it.
    bool noMemory = true;
    char* pFolder = ResolvedFolderOf(path.c_str(), noMemory);
    EXPECT_FALSE(noMemory);
    // A null result becomes text because a std::string can't be built from null. The copy is taken
    // before the array is freed.
    const std::string folder = pFolder != nullptr ? pFolder : "(null)";
    delete[] pFolder;
    return folder;
}

TEST(FolderPaths, TheFolderOfAPathIsResolvedOrTheNearestOneAboveThatExists) {
    TempDir dir;
    char buffer[PATH_MAX];
    // The temporary folder's own path may run through a link, so the expected folders are built on
    // its resolved form.
    ASSERT_NE(realpath(dir.path().c_str(), buffer), nullptr);
    const std::string top = buffer;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", dir.file("link").c_str()), 0);
    // Declared after dir, so it is destroyed first and the process has left the folder before dir
    // goes.
    InFolder inDir(dir.path());
    // No a.cpp is created in the temporary folder, so the last part of a path need not exist for
    // its folder to be found.
    const struct {
        const char* name;
        std::string path;
        std::string folder;
    } rows[] = {
        {"a bare name: the current folder", "a.cpp", top},
        {"a folder below", "sub/a.cpp", top + "/sub"},
        {"through . and ..", "./sub/../sub/a.cpp", top + "/sub"},
        {"through a link to a folder: the folder itself", "link/a.cpp", top + "/sub"},
        {"folders that do not exist: the nearest one that does", "missing/deeper/a.cpp", top},
        {"a missing folder below one that exists", "sub/missing/a.cpp", top + "/sub"},
        {"right under the root", "/a.cpp", "/"},
        {"an absolute path that does not exist", "/no-such-kempt-folder/x/a.cpp", "/"},
        {"an absolute path", top + "/sub/a.cpp", top + "/sub"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(folderOf(row.path), row.folder);
    }
    bool noMemory = true;
    char* pCurrent = ResolvedCurrentFolder(noMemory);
    ASSERT_NE(pCurrent, nullptr);
    EXPECT_EQ(std::string(pCurrent), top);
    delete[] pCurrent;
}

// The match is by whole path parts: /ab/c.cpp begins with the characters of /a but is not below
// it, so the result is null. A path equal to the folder gives an empty string, which is a
// different answer from null.
TEST(FolderPaths, APathBelowAFolderIsTheRestAfterIt) {
    const struct {
        const char* path;
        const char* folder;
        const char* below;  // null: not below
    } rows[] = {
        {"/a/b/c.cpp", "/a", "b/c.cpp"}, {"/a", "/a", ""},
        {"/ab/c.cpp", "/a", nullptr},    {"/a/c.cpp", "/", "a/c.cpp"},
        {"/a/c.cpp", "/b", nullptr},     {"/a", "/a/b", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " below " + row.folder);
        const char* pBelow = PathBelow(row.path, row.folder);
        if (row.below == nullptr) {
            EXPECT_EQ(pBelow, nullptr);
        } else {
            ASSERT_NE(pBelow, nullptr);
            EXPECT_STREQ(pBelow, row.below);
        }
    }
    EXPECT_STREQ(NamePart("src/a.cpp"), "a.cpp");
    EXPECT_STREQ(NamePart("a.cpp"), "a.cpp");
    EXPECT_STREQ(NamePart("/a.cpp"), "a.cpp");
}

}  // namespace
