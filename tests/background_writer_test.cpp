#include "formatter/write/background_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

TEST(BackgroundWriter, WritesEverythingInOrderAcrossManyBlocks) {
    TempDir dir;
    std::FILE* pTarget = std::fopen(dir.file("out").c_str(), "w");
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
    EXPECT_EQ(dir.read("out"), expected);
    EXPECT_EQ(std::fclose(pStream), 0);
    EXPECT_EQ(dir.read("out"), expected);
}

// Runs on several threads open their outputs at once: one of them gets the
// background stream, the others their own files back to write straight to,
// and every file ends whole. Once that stream is closed the next open gets
// it again.
TEST(BackgroundWriter, RunsOnSeveralThreadsShareTheWriterOneAtATime) {
    TempDir dir;
    constexpr int kRuns = 4;
    std::FILE* pTargets[kRuns] = {};
    std::FILE* pStreams[kRuns] = {};
    for (int run = 0; run < kRuns; ++run) {
        pTargets[run] = std::fopen(dir.file("out" + std::to_string(run)).c_str(), "w");
        ASSERT_NE(pTargets[run], nullptr);
    }
    std::vector<std::thread> threads;
    for (int run = 0; run < kRuns; ++run) {
        threads.emplace_back([&, run] { pStreams[run] = OpenBackgroundOutput(pTargets[run]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int background = 0;
    for (int run = 0; run < kRuns; ++run) {
        background += pStreams[run] != pTargets[run] ? 1 : 0;
        EXPECT_TRUE(OutputSettled(pStreams[run]));
    }
    EXPECT_EQ(background, 1);
    threads.clear();
    for (int run = 0; run < kRuns; ++run) {
        threads.emplace_back([&, run] {
            const std::string text(200000 + run, static_cast<char>('a' + run));
            std::fwrite(text.data(), 1, text.size(), pStreams[run]);
            EXPECT_EQ(std::fclose(pStreams[run]), 0);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int run = 0; run < kRuns; ++run) {
        EXPECT_EQ(dir.read("out" + std::to_string(run)),
                  std::string(200000 + run, static_cast<char>('a' + run)));
    }
    std::FILE* pTarget = std::fopen(dir.file("again").c_str(), "w");
    ASSERT_NE(pTarget, nullptr);
    std::FILE* pStream = OpenBackgroundOutput(pTarget);
    EXPECT_NE(pStream, pTarget) << "the writer was not given up on close";
    EXPECT_EQ(std::fclose(pStream), 0);
}

TEST(BackgroundWriter, AFailedWriteShowsWhenSettledOnLaterWritesAndOnClose) {
    TempDir dir;
    std::FILE* pTarget = std::fopen(dir.file("out").c_str(), "w");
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
    TempDir dir;
    std::FILE* pFirstTarget = std::fopen(dir.file("first").c_str(), "w");
    std::FILE* pSecondTarget = std::fopen(dir.file("second").c_str(), "w");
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
    EXPECT_EQ(dir.read("first"), "through\n");
    EXPECT_EQ(dir.read("second"), "direct\n");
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

    TempDir dir;
    dir.write("out", "");
    std::FILE* pTarget = nullptr;
    std::FILE* pStream = nullptr;
    {
        StandardOutputTo redirected(dir.file("out"));
        pTarget = std::fopen(dir.file("out").c_str(), "w");
        pStream = pTarget != nullptr ? OpenBackgroundOutput(pTarget) : nullptr;
    }
    ASSERT_NE(pTarget, nullptr);
    EXPECT_EQ(pStream, pTarget);
    std::fclose(pStream);
}

}  // namespace
