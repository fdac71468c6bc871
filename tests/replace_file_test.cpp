// ReplaceFile: the new text goes to a temporary file beside the target and
// takes the target's place only on commit.
#include "formatter/write/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using Names = std::vector<std::string>;

mode_t modeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool isLink(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Opens a replacement for `name` in `dir`, writes `text` and commits.
bool replaceWith(const TempDir& dir, const std::string& name, const std::string& text) {
    ReplaceFile replacement;
    if (replacement.open(dir.file(name).c_str()) != ReplaceFile::Temporary) {
        return false;
    }
    return replacement.write(text.data(), text.size()) && replacement.commit();
}

TEST(ReplaceFile, CommitPutsTheNewTextInPlaceWithTheTargetsPermissionBits) {
    for (mode_t mode : {0644, 0600, 0750, 0604, 0200}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        dir.write("a.cpp", "old text\n");
        ASSERT_EQ(chmod(dir.file("a.cpp").c_str(), mode), 0);
        ASSERT_TRUE(replaceWith(dir, "a.cpp", "new text\n"));
        EXPECT_EQ(dir.read("a.cpp"), "new text\n");
        EXPECT_EQ(modeOf(dir.file("a.cpp")), mode);
        EXPECT_EQ(filesIn(dir.path()), Names{"a.cpp"});
    }
}

// Where this process may set them (as root), the owner and group go over too.
TEST(ReplaceFile, CommitKeepsTheOwnerWhereItMaySetIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only a process run as root may give a file to another user";
    }
    TempDir dir;
    dir.write("a.cpp", "old text\n");
    ASSERT_EQ(chown(dir.file("a.cpp").c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(dir.file("a.cpp").c_str(), 06755), 0);
    ASSERT_TRUE(replaceWith(dir, "a.cpp", "new text\n"));
    struct stat info;
    ASSERT_EQ(stat(dir.file("a.cpp").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 8765u);
    EXPECT_EQ(info.st_mode & 07777, 06755u) << "set-ID bits survive the change of owner";
}

// Until commit the target is untouched and the new text sits in a file of
// its own in the same folder, named so that no walk takes it for a source.
TEST(ReplaceFile, TheTargetIsAsItWasUntilCommitAndAfterDiscard) {
    TempDir dir;
    dir.write("a.cpp", "old text\n");
    ReplaceFile replacement;
    ASSERT_EQ(replacement.open(dir.file("a.cpp").c_str()), ReplaceFile::Temporary);
    ASSERT_TRUE(replacement.write("new", 3));
    EXPECT_EQ(dir.read("a.cpp"), "old text\n");
    const Names during = filesIn(dir.path());
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[1].rfind("a.cpp." + std::to_string(getpid()) + "-", 0), 0u) << during[1];
    EXPECT_EQ(during[1].substr(during[1].size() - 10), ".kempt-tmp");
    replacement.discard();
    EXPECT_EQ(dir.read("a.cpp"), "old text\n");
    EXPECT_EQ(filesIn(dir.path()), Names{"a.cpp"});
    EXPECT_TRUE(replacement.commit()) << "nothing left to commit";
    EXPECT_EQ(dir.read("a.cpp"), "old text\n");

    {
        ReplaceFile dropped;  // going out of scope discards
        ASSERT_EQ(dropped.open(dir.file("a.cpp").c_str()), ReplaceFile::Temporary);
    }
    EXPECT_EQ(filesIn(dir.path()), Names{"a.cpp"});
}

// A close can report a write that failed late (as on some network file
// systems): the text is then not known to be whole, so it must not take the
// target's place. The descriptor closed behind the object's back makes its
// own close fail.
TEST(ReplaceFile, AFailedCloseLeavesTheTargetAsItWas) {
    TempDir dir;
    dir.write("a.cpp", "old text\n");
    ReplaceFile replacement;
    ASSERT_EQ(replacement.open(dir.file("a.cpp").c_str()), ReplaceFile::Temporary);
    ASSERT_TRUE(replacement.write("new text\n", 9));
    ASSERT_EQ(::close(replacement.descriptor()), 0);
    errno = 0;
    EXPECT_FALSE(replacement.commit());
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(dir.read("a.cpp"), "old text\n");
    EXPECT_EQ(filesIn(dir.path()), Names{"a.cpp"});
}

TEST(ReplaceFile, AnAbsentTargetIsMadeByCommitWithTheBitsOfANewFile) {
    TempDir dir;
    const mode_t saved = umask(027);
    {
        ReplaceFile replacement;
        ASSERT_EQ(replacement.open(dir.file("new.cpp").c_str()), ReplaceFile::Temporary);
        replacement.discard();
        EXPECT_FALSE(dir.exists("new.cpp"));
    }
    EXPECT_TRUE(replaceWith(dir, "new.cpp", "text\n"));
    umask(saved);
    EXPECT_EQ(dir.read("new.cpp"), "text\n");
    EXPECT_EQ(modeOf(dir.file("new.cpp")), 0640u);
}

// The link is followed: the file it names is replaced, from a temporary file
// in that file's folder, and the link itself stays a link to it.
TEST(ReplaceFile, ASymbolicLinkKeepsPointingAtTheFileItNames) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("links").c_str(), 0755), 0);
    dir.write("real/a.cpp", "old\n");
    ASSERT_EQ(chmod(dir.file("real/a.cpp").c_str(), 0640), 0);
    ASSERT_EQ(symlink("../real/a.cpp", dir.file("links/a.cpp").c_str()), 0);
    ReplaceFile replacement;
    ASSERT_EQ(replacement.open(dir.file("links/a.cpp").c_str()), ReplaceFile::Temporary);
    EXPECT_EQ(filesIn(dir.file("links")), Names{"a.cpp"});
    EXPECT_EQ(filesIn(dir.file("real")).size(), 2u) << "the temporary file is beside the target";
    ASSERT_TRUE(replacement.write("new\n", 4));
    ASSERT_TRUE(replacement.commit());
    EXPECT_TRUE(isLink(dir.file("links/a.cpp")));
    EXPECT_EQ(dir.read("links/a.cpp"), "new\n");
    EXPECT_EQ(modeOf(dir.file("real/a.cpp")), 0640u);
    EXPECT_EQ(filesIn(dir.file("real")), Names{"a.cpp"});
}

// A rename would not put the text where it is meant to go: over a device or
// a FIFO, or under the file standard output writes to, whose open descriptor
// would go on writing to the file renamed away.
TEST(ReplaceFile, DevicesFifosDanglingLinksAndStandardOutputAreWrittenDirectly) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere/x.cpp", dir.file("dangling").c_str()), 0);
    dir.write("out", "");
    const std::string names[] = {"/dev/null", dir.file("fifo"), dir.file("dangling")};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ReplaceFile replacement;
        EXPECT_EQ(replacement.open(name.c_str()), ReplaceFile::Direct);
        EXPECT_EQ(replacement.descriptor(), -1);
    }

    ReplaceFile toOutput;
    ReplaceFile::Outcome outcome = ReplaceFile::Failed;
    {
        StandardOutputTo redirected(dir.file("out"));
        outcome = toOutput.open(dir.file("out").c_str());
    }
    EXPECT_EQ(outcome, ReplaceFile::Direct);
    EXPECT_EQ(filesIn(dir.path()), (Names{"dangling", "fifo", "out"}));
}

// The write bits are kept to also where this process could write past them.
TEST(ReplaceFile, ReadOnlyTargetsAndFoldersAreRefused) {
    TempDir dir;
    dir.write("locked.cpp", "old\n");
    ASSERT_EQ(chmod(dir.file("locked.cpp").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(dir.file("sealed").c_str(), 0755), 0);
    dir.write("sealed/a.cpp", "old\n");
    ASSERT_EQ(chmod(dir.file("sealed").c_str(), 0555), 0);
    for (const char* name : {"locked.cpp", "sealed/a.cpp", "sealed/new.cpp"}) {
        SCOPED_TRACE(name);
        ReplaceFile replacement;
        errno = 0;
        EXPECT_EQ(replacement.open(dir.file(name).c_str()), ReplaceFile::Failed);
        EXPECT_EQ(errno, EACCES);
    }
    EXPECT_EQ(dir.read("locked.cpp"), "old\n");
    EXPECT_EQ(filesIn(dir.file("sealed")), Names{"a.cpp"});
    chmod(dir.file("sealed").c_str(), 0755);
}

// What a run stopped by a signal calls: the temporary files go, the targets
// stay as they were.
TEST(ReplaceFile, SignalCleanupRemovesEveryPendingTemporaryFile) {
    TempDir dir;
    dir.write("a.cpp", "a\n");
    dir.write("b.cpp", "b\n");
    ReplaceFile first;
    ReplaceFile second;
    ASSERT_EQ(first.open(dir.file("a.cpp").c_str()), ReplaceFile::Temporary);
    ASSERT_EQ(second.open(dir.file("b.cpp").c_str()), ReplaceFile::Temporary);
    ASSERT_EQ(filesIn(dir.path()).size(), 4u);
    ReplaceFile::DiscardAllFromSignal();
    EXPECT_EQ(filesIn(dir.path()), (Names{"a.cpp", "b.cpp"}));
    EXPECT_EQ(dir.read("a.cpp"), "a\n");
    EXPECT_FALSE(first.commit()) << "its temporary file is gone";
    EXPECT_EQ(dir.read("a.cpp"), "a\n");
}

}  // namespace
