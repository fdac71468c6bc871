#include "common/copy_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr char kUntouched = '#';

// Copies a text of each length from 0 to 40, made with new[] (aligned) and
// one byte into such a text (not aligned), into room of its exact length,
// of its length plus sixteen, and of one byte less than its length: the
// text must come out whole with its length, or the copy must say it did not
// fit, and nothing may be written from the end of the room on.
TEST(CopyText, CopiesEveryLengthOrSaysItDidNotFitAndStaysInItsRoom) {
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
            const std::string text(length, 'x');
            char* pBlock = new char[offset + length + 1];
            std::memcpy(pBlock + offset, text.c_str(), length + 1);
            const char* pText = pBlock + offset;
            for (std::size_t room : {length, length + 16, length == 0 ? 0 : length - 1}) {
                SCOPED_TRACE("length " + std::to_string(length) + ", offset " +
                             std::to_string(offset) + ", room " + std::to_string(room));
                std::string target(room + 32, kUntouched);
                const std::size_t copied = CopyText(&target[0], pText, room);
                EXPECT_EQ(target.find_first_not_of(kUntouched, room), std::string::npos);
                if (copied == kTextDidNotFit) {
                    // Only a text with less than sixteen bytes to spare may
                    // be refused.
                    EXPECT_LT(room, length + 16);
                    continue;
                }
                ASSERT_EQ(copied, length);
                EXPECT_EQ(target.substr(0, length), text);
            }
            delete[] pBlock;
        }
    }
}

// A text longer than its room is never copied, however long it is.
TEST(CopyText, RefusesATextLongerThanItsRoom) {
    const std::string text(100, 'y');
    std::string target(200, kUntouched);
    EXPECT_EQ(CopyText(&target[0], text.c_str(), 99), kTextDidNotFit);
    EXPECT_EQ(target.find_first_not_of(kUntouched, 99), std::string::npos);
}

}  // namespace
