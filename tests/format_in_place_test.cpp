// FormatInPlace: one file of a run in place, and what it makes of each kind
// of path.
#include "formatter/tree/format_in_place.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "formatter/write/replace_file.h"
#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

// Both tests rely on this text changing under quietConfig(): each expects Changed for it at least
// once.
const char kSource[] =
    "int main() { // entry\nif (a)\nx = 1;\n/* one\n   two */\nswitch (b) {\ncase 1:\n"
    "y();\nbreak;\n}\nreturn 0; }\n";

// Rows with another outcome than Failed still fill step and errorNumber, with OpenStep and 0, but
// the test doesn't compare them.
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

// The rows share one folder and run in order. The first only checks messy.cpp, so the last, which
// goes through link.cpp to the same file, still finds it unformatted and rewrites it.
TEST(FormatInPlace, EachKindOfPathEndsAsItShould) {
    TempDir dir;
    const std::string formatted = formatText(quietConfig(), kSource);
    dir.write("messy.cpp", kSource);
    // Formatted twice, since one pass may not settle the text; the assertion below proves that a
    // further pass changes nothing, which the Unchanged row needs.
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
        // stat follows links, so link.cpp counts as regular and is read through to messy.cpp. For
        // gone.cpp it fails, and the && keeps the unfilled info from being read.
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
    // lstat looks at the link itself: had the rewrite put a new file in its place, link.cpp would
    // now be a regular file.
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
    const std::pair<std::string, std::string> cases[] = {{kSource, formatted},
                                                         {withCrLf(kSource), withCrLf(formatted)}};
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

// A file larger than a job holds in memory goes through scratch files, and
// ends as a small one does: formatted, left as it is when formatted already,
// refused with the line of the difference, or only checked.
TEST(FormatInPlace, FilesLargerThanMemoryHoldsEndAsSmallOnesDo) {
    std::string large;
    while (large.size() < 3 * 1024 * 1024) {
        large += kSource;
    }
    const std::string formatted = formatText(quietConfig(), large);
    const std::string tidy = formatText(quietConfig(), formatted);
    ASSERT_EQ(formatText(quietConfig(), tidy), tidy);
    Config filter = quietConfig();
    filter.stripNonAscii = 1;
    filter.quotesToOctal = True;
    const std::string accented = large + "char* s = \"caf\xE9\";\n";
    const std::string lastLine = std::to_string(std::count(large.begin(), large.end(), '\n') + 1);
    const std::string made = formatText(filter, accented);
    const std::string madeLine = std::to_string(std::count(made.begin(), made.end(), '\n'));
    const struct {
        const char* name;
        std::string text;
        Config config;
        bool checkOnly;
        InPlaceOutcome outcome;
        std::string after;  // the file's text afterwards
        std::string detail;
    } rows[] = {
        {"a large file that changes", large, quietConfig(), false, Changed, formatted, ""},
        {"a large file formatted already", tidy, quietConfig(), false, Unchanged, tidy, ""},
        {"a large file checked only", large, quietConfig(), true, Changed, large, ""},
        {"a large file whose tokens would change", accented, filter, false, Refused, accented,
         "line " + lastLine + " vs line " + madeLine +
             ": `\"caf\xE9\"` vs `\"caf\\351\"`, after `char * s =`"},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dir.write("large.cpp", row.text);
        InPlaceResult result =
            FormatInPlace(dir.file("large.cpp").c_str(), false, row.config, row.checkOnly);
        EXPECT_EQ(result.outcome, row.outcome);
        EXPECT_EQ(result.pDetail != nullptr ? std::string(result.pDetail) : "", row.detail);
        if (row.outcome == Refused) {
            EXPECT_EQ(std::to_string(result.line), lastLine);
        }
        EXPECT_TRUE(dir.read("large.cpp") == row.after);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"large.cpp"});
        delete[] result.pDetail;
    }
}

// A CR LF file larger than a job holds in memory keeps its CR LF line ends
// through the scratch files: formatted with them (a last line without a line
// end stays without), then left as it is by a second run and by a check.
TEST(FormatInPlace, ALargeCrLfFileKeepsItsLineEnds) {
    std::string large;
    while (large.size() < 3 * 1024 * 1024) {
        large += kSource;
    }
    const std::string formatted = formatText(quietConfig(), large);
    ASSERT_EQ(formatText(quietConfig(), formatted), formatted);
    const std::string unended = withCrLf(formatted).substr(0, withCrLf(formatted).size() - 2);
    const struct {
        const char* name;
        std::string text;
        std::string after;  // the file's text after the first run
    } rows[] = {
        {"every line ended", withCrLf(large), withCrLf(formatted)},
        {"the last line without a line end", withCrLf(large).substr(0, withCrLf(large).size() - 2),
         unended},
    };
    TempDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_GT(row.text.size(), 2u * 1024 * 1024);
        dir.write("large.cpp", row.text);
        InPlaceResult first =
            FormatInPlace(dir.file("large.cpp").c_str(), false, quietConfig(), false);
        EXPECT_EQ(first.outcome, Changed);
        EXPECT_EQ(first.pDetail, nullptr);
        delete[] first.pDetail;
        const std::string after = dir.read("large.cpp");
        EXPECT_TRUE(after == row.after) << "the first bytes: " << visible(after.substr(0, 80));
        for (const bool checkOnly : {false, true}) {
            SCOPED_TRACE(checkOnly ? "checked" : "run again");
            InPlaceResult again =
                FormatInPlace(dir.file("large.cpp").c_str(), false, quietConfig(), checkOnly);
            EXPECT_EQ(again.outcome, Unchanged);
            delete[] again.pDetail;
            EXPECT_TRUE(dir.read("large.cpp") == row.after);
        }
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"large.cpp"});
    }
}

// Removes the file the replacement is about to take the place of.
void RemoveTarget(const char* pTarget) {
    unlink(pTarget);
}

// Puts another file in the place of the target.
void ReplaceTarget(const char* pTarget) {
    const std::string other = std::string(pTarget) + ".other";
    writeFileBytes(other, "int other;\n");
    rename(other.c_str(), pTarget);
}

// Writes to the target where it is, as an editor saving in place would.
void WriteToTarget(const char* pTarget) {
    std::FILE* pFile = std::fopen(pTarget, "a");
    std::fputs("int added;\n", pFile);
    std::fclose(pFile);
}

// Just before its rename, the file is looked at again: one removed, replaced
// or written since it was read is left as it now is, with no temporary file
// left beside it.
TEST(FormatInPlace, AFileChangedBeforeItsReplacementIsLeftAsItNowIs) {
    const struct {
        const char* name;
        void (*pChange)(const char*);
        bool present;       // the file exists afterwards
        std::string after;  // and holds this
    } rows[] = {
        {"removed", RemoveTarget, false, ""},
        {"replaced by another file", ReplaceTarget, true, "int other;\n"},
        {"written where it is", WriteToTarget, true, std::string(kSource) + "int added;\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        dir.write("a.cpp", kSource);
        ReplaceFile::pBeforeTargetCheck = row.pChange;
        InPlaceResult result =
            FormatInPlace(dir.file("a.cpp").c_str(), false, quietConfig(), false);
        ReplaceFile::pBeforeTargetCheck = nullptr;
        EXPECT_EQ(result.outcome, Failed);
        EXPECT_EQ(result.failedStep, ChangedStep);
        EXPECT_EQ(dir.exists("a.cpp"), row.present);
        if (row.present) {
            EXPECT_EQ(dir.read("a.cpp"), row.after);
        }
        EXPECT_EQ(filesIn(dir.path()),
                  row.present ? std::vector<std::string>{"a.cpp"} : std::vector<std::string>{});
        delete[] result.pDetail;
    }
    // Without a change the same file is replaced, so the hook was what made it fail.
    TempDir dir;
    dir.write("a.cpp", kSource);
    InPlaceResult result = FormatInPlace(dir.file("a.cpp").c_str(), false, quietConfig(), false);
    EXPECT_EQ(result.outcome, Changed);
    EXPECT_EQ(dir.read("a.cpp"), formatText(quietConfig(), kSource));
}

}  // namespace
