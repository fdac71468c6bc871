#include "common/stream_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A temporary file holding text, open for reading from its start.
std::FILE* FileHolding(const std::string& text) {
    std::FILE* pFile = std::tmpfile();
    if (pFile != nullptr) {
        std::fwrite(text.data(), 1, text.size(), pFile);
        std::rewind(pFile);
    }
    return pFile;
}

// After one byte has been read, the rest of a small file is buffered ahead
// of the position where the buffer can be reached, and moving the position
// over it reads it; the fallback shows nothing, so every byte comes through
// getc. The portable preset runs this with the fallback forced.
TEST(StreamBuffer, ShowsTheBytesReadAheadOnlyWhereItCanReachThem) {
    std::FILE* pFile = FileHolding("abcdef");
    ASSERT_NE(pFile, nullptr);
    ASSERT_EQ(std::fgetc(pFile), 'a');
    if (stream_buffer::kReachable) {
        ASSERT_EQ(stream_buffer::ReadAheadSize(pFile), 5u);
        EXPECT_EQ(std::string(stream_buffer::ReadAhead(pFile), 5), "bcdef");
        stream_buffer::ConsumeReadAheadTo(pFile, stream_buffer::ReadAhead(pFile) + 3);
        EXPECT_EQ(std::fgetc(pFile), 'e');
    } else {
        EXPECT_EQ(stream_buffer::ReadAheadSize(pFile), 0u);
        EXPECT_EQ(stream_buffer::ReadAhead(pFile), nullptr);
        EXPECT_EQ(std::fgetc(pFile), 'b');
    }
    std::fclose(pFile);
}

// Bytes put into the room of a fully buffered stream are written when the
// position is moved over them; the fallback shows no room.
TEST(StreamBuffer, ShowsRoomToWriteOnlyWhereItCanReachIt) {
    std::FILE* pFile = std::tmpfile();
    ASSERT_NE(pFile, nullptr);
    static char buffer[4096];
    ASSERT_EQ(std::setvbuf(pFile, buffer, _IOFBF, sizeof buffer), 0);
    std::fputc('<', pFile);
    if (stream_buffer::kReachable) {
        ASSERT_GE(stream_buffer::WriteRoom(pFile), 3);
        char* pTo = stream_buffer::WritePosition(pFile);
        std::memcpy(pTo, "xyz", 3);
        stream_buffer::CommitWriteTo(pFile, pTo + 3);
    } else {
        EXPECT_EQ(stream_buffer::WriteRoom(pFile), 0);
        std::fputs("xyz", pFile);
    }
    std::fputc('>', pFile);
    std::rewind(pFile);
    char read[8] = {};
    EXPECT_EQ(std::fread(read, 1, sizeof read - 1, pFile), 5u);
    EXPECT_STREQ(read, "<xyz>");
    std::fclose(pFile);
}

// A stream whose locking was taken over no longer locks itself; the
// fallback leaves every stream locking itself.
TEST(StreamBuffer, TakingOverTheLockingIsSeenWhereItCanBeDone) {
    std::FILE* pFile = std::tmpfile();
    ASSERT_NE(pFile, nullptr);
    EXPECT_TRUE(stream_buffer::LocksItself(pFile));
    stream_buffer::TakeOverLocking(pFile);
    EXPECT_EQ(stream_buffer::LocksItself(pFile), !stream_buffer::kReachable);
    stream_buffer::TakeOverLocking(nullptr);  // nothing for null
    std::fclose(pFile);
}

}  // namespace
