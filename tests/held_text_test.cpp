// HeldText: a text read from a file or written by a stream comes back whole
// and byte for byte, whether it stayed in memory or went to a scratch file,
// and a mapped text stays readable after its pages are let go.
#include "formatter/tree/held_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/test_support.h"

namespace {

// Bytes of every value, in lines, so that a lost or moved block shows.
std::string Sample(std::size_t length) {
    std::string text;
    for (std::size_t at = 0; text.size() < length; ++at) {
        text += static_cast<char>(at % 251);
        if (at % 97 == 0) {
            text += '\n';
        }
    }
    text.resize(length);
    return text;
}

std::string Whole(const HeldText& held) {
    return std::string(held.bytes(), held.length());
}

std::string ReadBack(HeldText& held) {
    std::FILE* pReader = held.openReader();
    EXPECT_NE(pReader, nullptr);
    std::string text;
    for (int byte = std::fgetc(pReader); byte != EOF; byte = std::fgetc(pReader)) {
        text += static_cast<char>(byte);
    }
    std::fclose(pReader);
    return text;
}

struct SizeRow {
    const char* name;
    std::size_t length;
    std::size_t bound;
    std::size_t sizeGuess;  // what the file's size looked like
    bool spilled;
};

const SizeRow kSizes[] = {
    {"an empty text", 0, 1000, 0, false},
    {"a text well within the bound", 300, 1000, 300, false},
    {"a text of exactly the bound", 1000, 1000, 1000, false},
    {"a text one byte over the bound", 1001, 1000, 1001, true},
    {"a text that grew past the bound after it was looked at", 5000, 1000, 10, true},
    {"a text far over the bound, larger than a read", 300000, 1000, 300000, true},
    {"a text sent straight to a scratch file", 10, 0, 10, true},
};

TEST(HeldText, AFileReadComesBackWholeInMemoryOrFromAScratchFile) {
    TempDir dir;
    for (const SizeRow& row : kSizes) {
        SCOPED_TRACE(row.name);
        const std::string text = Sample(row.length);
        dir.write("file", text);
        const int descriptor = open(dir.file("file").c_str(), O_RDONLY);
        ASSERT_GE(descriptor, 0);
        HeldText held(row.bound);
        ASSERT_TRUE(held.readFrom(descriptor, row.sizeGuess));
        close(descriptor);
        ASSERT_TRUE(held.finish());
        EXPECT_EQ(held.spilled(), row.spilled);
        EXPECT_EQ(Whole(held), text);
        EXPECT_EQ(ReadBack(held), text);
    }
}

TEST(HeldText, AWrittenTextComesBackWholeInMemoryOrFromAScratchFile) {
    for (const SizeRow& row : kSizes) {
        SCOPED_TRACE(row.name);
        const std::string text = Sample(row.length);
        HeldText held(row.bound, row.sizeGuess);
        std::FILE* pWriter = held.openWriter();
        ASSERT_NE(pWriter, nullptr);
        // In pieces of uneven sizes, as the writer's lines come.
        for (std::size_t at = 0; at < text.size(); at += 1 + at % 700) {
            const std::size_t count = std::min<std::size_t>(1 + at % 700, text.size() - at);
            ASSERT_EQ(std::fwrite(text.data() + at, 1, count, pWriter), count);
        }
        ASSERT_TRUE(held.closeWriter());
        ASSERT_TRUE(held.finish());
#if defined(__GLIBC__) && !defined(KEMPT_PORTABLE_STREAMS)
        EXPECT_EQ(held.spilled(), row.spilled);
#else
        EXPECT_TRUE(held.spilled()) << "the portable way always writes a scratch file";
#endif
        EXPECT_EQ(Whole(held), text);
    }
}

// The pages let go behind a reader are read from the scratch file again.
TEST(HeldText, AMappedTextStaysReadableAfterItsPagesAreLetGo) {
    const std::string text = Sample(3 * 1000 * 1000);
    HeldText held(0);
    std::FILE* pWriter = held.openWriter();
    ASSERT_NE(pWriter, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), pWriter), text.size());
    ASSERT_TRUE(held.closeWriter());
    ASSERT_TRUE(held.finish());
    ASSERT_TRUE(held.spilled());
    for (std::size_t at = 0; at <= text.size(); at += 100000) {
        HeldText::Passed(&held, at);
    }
    EXPECT_EQ(Whole(held), text) << "read again from the start";
    held.passed(text.size());
    EXPECT_EQ(Whole(held), text);
}

}  // namespace
