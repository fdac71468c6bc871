// The formatter program's own new[] and delete[] (memory/array_new.cpp),
// linked here without the test allocator that the other suites replace the
// nothrow forms with.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

int handlerCalls = 0;

TEST(ArrayNew, TextsAreAlignedUsableAndTakenAgainOnceReleased) {
    char* pText = new (std::nothrow) char[100];
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pText) % alignof(std::max_align_t), 0u);
    std::memset(pText, 'x', 100);
    delete[] pText;
    // 97 bytes fall in the same step of sixteen as 100.
    char* pAgain = new char[97];
    EXPECT_EQ(pAgain, pText);
    delete[] pAgain;
}

TEST(ArrayNew, WithoutMemoryTheHandlerIsAskedThenThrowingFailsAndNothrowGivesNull) {
    volatile std::size_t impossible = static_cast<std::size_t>(-1) / 2;
    // A handler that gives up by throwing, as the standard one does.
    std::set_new_handler([] {
        ++handlerCalls;
        throw std::bad_alloc();
    });
    handlerCalls = 0;
    EXPECT_THROW(
        {
            char* volatile pText = new char[impossible];
            delete[] pText;
        },
        std::bad_alloc);
    EXPECT_EQ(handlerCalls, 1);
    char* volatile pNothing = new (std::nothrow) char[impossible];
    EXPECT_EQ(pNothing, nullptr);
    EXPECT_EQ(handlerCalls, 2);

    std::set_new_handler(nullptr);
    EXPECT_THROW(
        {
            char* volatile pText = new char[impossible];
            delete[] pText;
        },
        std::bad_alloc);
    pNothing = new (std::nothrow) char[impossible];
    EXPECT_EQ(pNothing, nullptr);
    EXPECT_EQ(handlerCalls, 2);
}

}  // namespace
