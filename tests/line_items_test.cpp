#include "formatter/model/line_items.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "memory/record_pool.h"

namespace {

// Records are kept for reuse per thread: one released on this thread comes
// back on this thread's next take, and a take on another thread, which may
// run at the same time, never sees it.
TEST(LineItems, RecordsAreKeptForReuseOnTheirOwnThread) {
    if (!RecordPool::kKeepsRecords) {
        GTEST_SKIP() << "records are not kept under the address sanitizer";
    }
    ReleaseKeptRecords();
    auto* pFirst = new (std::nothrow) InputStruct;
    ASSERT_NE(pFirst, nullptr);
    void* pReleased = pFirst;
    delete pFirst;

    void* pTakenThere = nullptr;
    std::thread other([&pTakenThere] {
        auto* pThere = new (std::nothrow) InputStruct;
        pTakenThere = pThere;
        delete pThere;
        // And that thread's store is its own: its record comes back there.
        auto* pAgain = new (std::nothrow) InputStruct;
        EXPECT_EQ(static_cast<void*>(pAgain), pTakenThere);
        delete pAgain;
        ReleaseKeptRecords();  // as a run on that thread would when it ends
    });
    other.join();
    EXPECT_NE(pTakenThere, nullptr);
    EXPECT_NE(pTakenThere, pReleased);

    auto* pHere = new (std::nothrow) InputStruct;
    EXPECT_EQ(static_cast<void*>(pHere), pReleased);
    delete pHere;
    ReleaseKeptRecords();
}

}  // namespace
