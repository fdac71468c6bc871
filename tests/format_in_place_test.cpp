// FormatInPlace: one file of a run in place, and what it makes of each kind
// of path.
#include "formatter/tree/format_in_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

const char kSource[] =
    "int main() { // entry\nif (a)\nx = 1;\n/* one\n   two */\nswitch (b) {\ncase 1:\n"
    "y();\nbreak;\n}\nreturn 0; }\n";

struct PathRow {
    const char* name;
    std::string path;  // below the test's folder
    bool followLink;
    bool checkOnly;
    InPlaceOutcome outcome;
    InPlaceStep step;  // for Failed
    int errorNumber;   // for Failed
    bool rewritten;    // the file holds the formatted text afterwards
};

TEST(FormatInPlace, EachKindOfPathEndsAsItShould) {
    TempDir dir;
    const std::string formatted = formatText(quietConfig(), kSource);
    dir.write("messy.cpp", kSource);
    dir.write("tidy.cpp", formatText(quietConfig(), formatted));
    ASSERT_EQ(formatText(quietConfig(), dir.read("tidy.cpp")), dir.read("tidy.cpp"));
    ASSERT_EQ(mkfifo(dir.file("fifo.cpp").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder.cpp").c_str(), 0755), 0);
    ASSERT_EQ(symlink("messy.cpp", dir.file("link.cpp").c_str()), 0);
    const PathRow rows[] = {
        {"a file that changes", "messy.cpp", false, true, Changed, OpenStep, 0, false},
        {"a file formatted already", "tidy.cpp", false, false, Unchanged, OpenStep, 0, false},
        {"a FIFO, not waited on", "fifo.cpp", true, false, Failed, NotRegularStep, 0, false},
        {"a folder", "folder.cpp", true, false, Failed, NotRegularStep, 0, false},
        {"a link found in a walk", "link.cpp", false, false, Failed, NotRegularStep, 0, false},
        {"a missing file", "gone.cpp", true, false, Failed, OpenStep, ENOENT, false},
        {"a link named by the user", "link.cpp", true, false, Changed, OpenStep, 0, true},
    };
    for (const PathRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Only a regular file is read here: reading the FIFO would wait for a writer.
        struct stat info;
        const bool regular = stat(dir.file(row.path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const std::string before = regular ? dir.read(row.path) : "";
        InPlaceResult result =
            FormatInPlace(dir.file(row.path).c_str(), row.followLink, quietConfig(), row.checkOnly);
        EXPECT_EQ(result.outcome, row.outcome);
        if (row.outcome == Failed) {
            EXPECT_EQ(result.failedStep, row.step);
            EXPECT_EQ(result.errorNumber, row.errorNumber);
        }
        EXPECT_EQ(result.pDetail, nullptr);
        if (row.rewritten) {
            EXPECT_EQ(dir.read(row.path), formatted);
        } else if (regular) {
            EXPECT_EQ(dir.read(row.path), before);
        }
        delete[] result.pDetail;
    }
    struct stat link;
    ASSERT_EQ(lstat(dir.file("link.cpp").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// The source with CR LF line ends, which is written back with them.
std::string withCrLf(const std::string& text) {
    std::string made;
    for (char value : text) {
        made += value == '\n' ? std::string("\r\n") : std::string(1, value);
    }
    return made;
}

// Whichever allocation fails, the file is left exactly as it was, the
// failure is a memory failure, and nothing is left beside the file; so too
// for a file whose CR LF line ends are put back into the formatted text.
TEST(FormatInPlace, EveryAllocationFailureLeavesTheFileAsItWas) {
    const std::string formatted = formatText(quietConfig(), kSource);
    const std::pair<std::string, std::string> cases[] = {
        {kSource, formatted}, {withCrLf(kSource), withCrLf(formatted)}};
    for (const auto& [source, expected] : cases) {
        SCOPED_TRACE(visible(source.substr(0, 24)));
        TempDir dir;
        const long allocations = alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            dir.write("a.cpp", source);
            run.begin();
            InPlaceResult result =
                FormatInPlace(dir.file("a.cpp").c_str(), false, quietConfig(), false);
            run.end();
            delete[] result.pDetail;
            EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"a.cpp"});
            if (run.clean()) {
                EXPECT_EQ(result.outcome, Changed);
                EXPECT_EQ(dir.read("a.cpp"), expected);
                return;
            }
            EXPECT_EQ(result.outcome, Failed);
            EXPECT_EQ(result.failedStep, MemoryStep);
            EXPECT_EQ(dir.read("a.cpp"), source);
        });
        EXPECT_GT(allocations, 10);
    }
}

}  // namespace
