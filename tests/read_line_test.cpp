#include "common/read_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/alloc_control.h"
#include "tests/test_support.h"

namespace {

// Each line read, with the flag after the call, as "text|flag"; a length
// handed back that is not the text's shows after the text.
std::vector<std::string> readAll(std::FILE* pStream) {
    std::vector<std::string> lines;
    std::int16_t endOfFile = 0;
    while (endOfFile == 0) {
        std::size_t length = 12345;
        char* pLine = ReadLine(pStream, endOfFile, length);
        if (pLine == nullptr) {
            lines.push_back("null|" + std::to_string(endOfFile));
            continue;
        }
        std::string text = visible(pLine);
        if (length != std::strlen(pLine)) {
            text += " (length " + std::to_string(length) + ")";
        }
        lines.push_back(text + "|" + std::to_string(endOfFile));
        delete[] pLine;
    }
    return lines;
}

std::vector<std::string> readFromFile(std::string_view bytes) {
    std::FILE* pFile = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::rewind(pFile);
    std::vector<std::string> lines = readAll(pFile);
    std::fclose(pFile);
    return lines;
}

// The same bytes through a real pipe, written by another thread so that
// inputs larger than the pipe buffer work too.
std::vector<std::string> readFromPipe(std::string_view bytes) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t wrote = write(fds[1], bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        close(fds[1]);
    });
    std::FILE* pPipe = fdopen(fds[0], "rb");
    std::vector<std::string> lines = readAll(pPipe);
    std::fclose(pPipe);
    writer.join();
    return lines;
}

struct ReaderRow {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(ReadLine, SplitsLinesTheSameOnFilesAndPipes) {
    const ReaderRow rows[] = {
        {"line end then end of stream gives one more empty line", "abc\n", {"abc|0", "|-1"}},
        {"last line without line end sets the flag", "abc", {"abc|-1"}},
        {"empty stream gives one empty line", "", {"|-1"}},
        {"NUL ends a line like a newline", std::string("ab\0cd\n", 6), {"ab|0", "cd|0", "|-1"}},
        {"two newlines give an empty line between", "a\n\nb", {"a|0", "|0", "b|-1"}},
        {"carriage return stays in binary mode", "ab\r\n", {"ab\\r|0", "|-1"}},
        {"high bytes and 26 are ordinary", "\x80\xff\x1a\n", {"\\x80\\xFF\\x1A|0", "|-1"}},
        {"lone carriage returns do not end a line", "a\rb\rc", {"a\\rb\\rc|-1"}},
    };
    for (const ReaderRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readFromFile(row.bytes), row.lines);
        EXPECT_EQ(readFromPipe(row.bytes), row.lines);
    }
}

TEST(ReadLine, ReturnsAVeryLongLineWhole) {
    std::string longLine(1500000, 'x');
    for (std::size_t i = 0; i < longLine.size(); i += 997) {
        longLine[i] = static_cast<char>('a' + i % 26);
    }
    std::string bytes = longLine + "\nend";
    for (bool viaPipe : {false, true}) {
        SCOPED_TRACE(viaPipe ? "pipe" : "file");
        std::vector<std::string> lines = viaPipe ? readFromPipe(bytes) : readFromFile(bytes);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], longLine + "|0");
        EXPECT_EQ(lines[1], "end|-1");
    }
}

TEST(ReadLine, LeavesTheStreamJustPastTheLine) {
    std::FILE* pFile = std::tmpfile();
    std::fputs("first\nsecond\n", pFile);
    std::rewind(pFile);
    std::int16_t endOfFile = 0;
    delete[] ReadLine(pFile, endOfFile);
    EXPECT_EQ(std::ftell(pFile), 6);
    EXPECT_EQ(std::fgetc(pFile), 's');
    std::fclose(pFile);
}

TEST(ReadLine, LeavesANonZeroFlagAsItWasAndNeverClearsIt) {
    // The flag is only ever set to -1, by a line that the end of the stream
    // ended; any other line leaves it untouched.
    for (bool viaPipe : {false, true}) {
        SCOPED_TRACE(viaPipe ? "pipe" : "file");
        std::FILE* pFile = std::tmpfile();
        std::fputs("abc\n", pFile);
        std::rewind(pFile);
        int fds[2] = {-1, -1};
        if (viaPipe) {
            ASSERT_EQ(pipe(fds), 0);
            ASSERT_EQ(write(fds[1], "abc\n", 4), 4);
            close(fds[1]);
            std::fclose(pFile);
            pFile = fdopen(fds[0], "rb");
        }
        std::vector<std::string> seen;
        std::int16_t endOfFile = 7;
        for (int call = 0; call < 3; ++call) {
            char* pLine = ReadLine(pFile, endOfFile);
            seen.push_back(pLine == nullptr ? "null" : visible(pLine));
            seen.push_back(std::to_string(endOfFile));
            delete[] pLine;
        }
        std::fclose(pFile);
        EXPECT_EQ(seen, (std::vector<std::string>{"abc", "7", "", "-1", "", "-1"}));
    }
}

std::FILE* fileHolding(const std::string& bytes) {
    std::FILE* pFile = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::rewind(pFile);
    return pFile;
}

TEST(ReadLine, NoMemoryLosesOnlyThatLine) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;  // when any allocation of the first line fails
    } rows[] = {
        {"short line", "one\ntwo\n", {"null|0", "two|0", "|-1"}},
        {"last line keeps the flag", "one", {"null|-1"}},
        // A line longer than the reader's first buffer needs more storage
        // before the text itself is made.
        {"long line", std::string(10000, 'y') + "\ntwo", {"null|0", "two|-1"}},
        {"long last line", std::string(10000, 'y'), {"null|-1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every allocation the first line makes, failed in turn.
        alloc_control::Sweep([&](alloc_control::SweepRun& run) {
            std::FILE* pFile = fileHolding(row.bytes);
            if (run.clean()) {
                std::int16_t endOfFile = 0;
                run.begin();
                char* pLine = ReadLine(pFile, endOfFile);
                run.end();
                EXPECT_NE(pLine, nullptr);
                delete[] pLine;
            } else {
                run.begin();
                const std::vector<std::string> lines = readAll(pFile);
                run.end();
                EXPECT_EQ(lines, row.lines);
            }
            std::fclose(pFile);
        });
    }
}

// The first part of a long line fills the stream's whole buffer, more than the
// reader keeps on its stack: when the memory for it cannot be had, the rest of
// the line, read after the buffer is filled again, must not pass for the line.
TEST(ReadLine, NoMemoryForTheStartOfALineSpanningBuffersLosesTheWholeLine) {
    alloc_control::Guard guard;
    static char buffer[8192];
    std::FILE* pFile = std::tmpfile();
    ASSERT_EQ(std::setvbuf(pFile, buffer, _IOFBF, sizeof buffer), 0);
    const std::string bytes = std::string(10000, 'y') + "\ntwo";
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::rewind(pFile);
    // The buffer is filled before the reader starts, so that the line's first
    // part is the whole buffer.
    ASSERT_EQ(std::ungetc(std::getc(pFile), pFile), 'y');
    alloc_control::arm(1);
    std::vector<std::string> lines = readAll(pFile);
    std::fclose(pFile);
    EXPECT_TRUE(alloc_control::fired());
    EXPECT_EQ(lines, (std::vector<std::string>{"null|0", "two|-1"}));
}

}  // namespace
