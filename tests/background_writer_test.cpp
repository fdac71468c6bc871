#include "formatter/background_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace {

// A file name of its own for each test, removed at the end.
class ScratchFile {
  public:
    ScratchFile() {
        char name[] = "/tmp/background_writer_testXXXXXX";
        int descriptor = mkstemp(name);
        EXPECT_GE(descriptor, 0);
        close(descriptor);
        path = name;
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    std::string read() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string path;
};

TEST(BackgroundWriter, WritesEverythingInOrderAcrossManyBlocks) {
    ScratchFile file;
    std::FILE* pTarget = std::fopen(file.path.c_str(), "w");
    ASSERT_NE(pTarget, nullptr);
    std::FILE* pStream = OpenBackgroundOutput(pTarget);
    ASSERT_NE(pStream, pTarget) << "no background stream was made";
    static char buffer[1 << 16];
    std::setvbuf(pStream, buffer, _IOFBF, sizeof buffer);

    // Short lines through the buffer, and writes larger than a block, which
    // go past it, interleaved: the order must survive both ways.
    std::string expected;
    for (int round = 0; round < 40; ++round) {
        for (int line = 0; line < 500; ++line) {
            std::string text = "line " + std::to_string(round) + "." + std::to_string(line) + "\n";
            std::fputs(text.c_str(), pStream);
            expected += text;
        }
        std::string big(100000 + round, static_cast<char>('a' + round % 26));
        std::fwrite(big.data(), 1, big.size(), pStream);
        expected += big;
    }
    ASSERT_EQ(std::fflush(pStream), 0);
    EXPECT_TRUE(OutputSettled(pStream));
    // Once settled, everything flushed is in the file, before the close.
    EXPECT_EQ(file.read(), expected);
    EXPECT_EQ(std::fclose(pStream), 0);
    EXPECT_EQ(file.read(), expected);
}

TEST(BackgroundWriter, AFailedWriteShowsWhenSettledOnLaterWritesAndOnClose) {
    ScratchFile file;
    std::FILE* pTarget = std::fopen(file.path.c_str(), "w");
    ASSERT_NE(pTarget, nullptr);
    std::FILE* pStream = OpenBackgroundOutput(pTarget);
    ASSERT_NE(pStream, pTarget);
    FileSizeLimit limit(50000);
    std::string block(70000, 'x');
    std::fwrite(block.data(), 1, block.size(), pStream);
    std::fflush(pStream);
    EXPECT_FALSE(OutputSettled(pStream));
    std::fwrite(block.data(), 1, block.size(), pStream);
    std::fflush(pStream);
    EXPECT_NE(std::ferror(pStream), 0);
    EXPECT_EQ(std::fclose(pStream), EOF);
}

TEST(BackgroundWriter, OnlyOneStreamAtATimeAndOthersAreSettledAlready) {
    ScratchFile first;
    ScratchFile second;
    std::FILE* pFirstTarget = std::fopen(first.path.c_str(), "w");
    std::FILE* pSecondTarget = std::fopen(second.path.c_str(), "w");
    ASSERT_NE(pFirstTarget, nullptr);
    ASSERT_NE(pSecondTarget, nullptr);
    std::FILE* pFirst = OpenBackgroundOutput(pFirstTarget);
    ASSERT_NE(pFirst, pFirstTarget);
    // While one is open, a second target is handed back to be written
    // directly, and it counts as settled.
    EXPECT_EQ(OpenBackgroundOutput(pSecondTarget), pSecondTarget);
    std::fputs("direct\n", pSecondTarget);
    EXPECT_TRUE(OutputSettled(pSecondTarget));
    std::fputs("through\n", pFirst);
    EXPECT_EQ(std::fclose(pFirst), 0);
    EXPECT_EQ(std::fclose(pSecondTarget), 0);
    EXPECT_EQ(first.read(), "through\n");
    EXPECT_EQ(second.read(), "direct\n");
    EXPECT_EQ(OpenBackgroundOutput(nullptr), nullptr);
}

// Only a regular file of its own is written from the second thread: a device
// or pipe, and the file standard output goes to, are written directly, so
// that what reaches standard output keeps its order.
TEST(BackgroundWriter, NoSecondThreadForDevicesOrTheFileStandardOutputGoesTo) {
    std::FILE* pDevice = std::fopen("/dev/null", "w");
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(OpenBackgroundOutput(pDevice), pDevice);
    std::fclose(pDevice);

    ScratchFile file;
    std::fflush(stdout);
    const int savedOutput = dup(1);
    ASSERT_GE(savedOutput, 0);
    const int redirected = open(file.path.c_str(), O_WRONLY);
    ASSERT_GE(redirected, 0);
    dup2(redirected, 1);
    close(redirected);
    std::FILE* pTarget = std::fopen(file.path.c_str(), "w");
    std::FILE* pStream = pTarget != nullptr ? OpenBackgroundOutput(pTarget) : nullptr;
    dup2(savedOutput, 1);
    close(savedOutput);
    ASSERT_NE(pTarget, nullptr);
    EXPECT_EQ(pStream, pTarget);
    std::fclose(pStream);
}

}  // namespace
