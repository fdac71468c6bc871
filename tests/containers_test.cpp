#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "tests/alloc_control.h"

namespace {

// Records its name in a shared log when destroyed, so tests can check that
// each object is destroyed once, by its own destructor, in the right order.
class Tracked : public ANYOBJECT {
  public:
    Tracked(std::string name, std::vector<std::string>* pLog) : name(std::move(name)), pLog(pLog) {}
    ~Tracked() override { pLog->push_back(name); }
    std::string name;

  private:
    std::vector<std::string>* pLog;
};

std::string nameOf(ANYOBJECT* pObject) {
    return pObject == nullptr ? "null" : static_cast<Tracked*>(pObject)->name;
}

TEST(QueueList, TakesInPutOrderThenNull) {
    std::vector<std::string> log;
    QueueList queue;
    for (const char* name : {"A1", "A2", "A3"}) {
        ASSERT_EQ(queue.putLast(new Tracked(name, &log)), 0);
    }
    std::vector<std::string> taken;
    for (int i = 0; i < 4; ++i) {
        ANYOBJECT* pObject = queue.takeNext();
        taken.push_back(nameOf(pObject));
        delete pObject;
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"A1", "A2", "A3", "null"}));
    EXPECT_EQ(queue.status(), 0);
}

TEST(QueueList, PeekCountsFromTheFrontAndClampsToTheNewest) {
    std::vector<std::string> log;
    QueueList queue;
    for (const char* name : {"A1", "A2", "A3"}) {
        queue.putLast(new Tracked(name, &log));
    }
    struct Row {
        int position;
        const char* expected;
    } rows[] = {{1, "A1"}, {2, "A2"}, {3, "A3"}, {4, "A3"}, {100, "A3"}, {0, "null"}, {-1, "null"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_EQ(nameOf(queue.peek(row.position)), row.expected);
    }
    EXPECT_EQ(queue.status(), 3);
    EXPECT_TRUE(log.empty());
}

TEST(QueueList, EmptyListGivesNullEverywhere) {
    QueueList queue;
    EXPECT_EQ(queue.peek(1), nullptr);
    EXPECT_EQ(queue.peek(0), nullptr);
    EXPECT_EQ(queue.takeNext(), nullptr);
    EXPECT_EQ(queue.status(), 0);
    EXPECT_EQ(queue.space(), 0);
}

TEST(QueueList, KeepsOrderAcrossWrapAroundAndGrowth) {
    // Interleaved puts and takes move the front around the ring while it grows.
    std::vector<std::string> log;
    QueueList queue;
    int nextPut = 0;
    int nextTake = 0;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 3; ++i) {
            queue.putLast(new Tracked(std::to_string(nextPut++), &log));
        }
        ANYOBJECT* pObject = queue.takeNext();
        ASSERT_EQ(nameOf(pObject), std::to_string(nextTake++));
        delete pObject;
        ASSERT_EQ(nameOf(queue.peek(1)), std::to_string(nextTake));
        ASSERT_EQ(nameOf(queue.peek(queue.status())), std::to_string(nextPut - 1));
    }
    EXPECT_EQ(queue.status(), 400);
}

TEST(QueueList, DestructorDestroysRemainingNewestFirstEachOnce) {
    std::vector<std::string> log;
    {
        QueueList queue(new Tracked("A1", &log));
        queue.putLast(new Tracked("A2", &log));
        queue.putLast(new Tracked("A3", &log));
        delete queue.takeNext();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"A1", "A3", "A2"}));
}

TEST(QueueList, TakingTheOnlyObjectLeavesAFreshList) {
    std::vector<std::string> log;
    QueueList queue(new Tracked("A1", &log));
    delete queue.takeNext();
    EXPECT_EQ(queue.status(), 0);
    EXPECT_EQ(queue.putLast(new Tracked("B1", &log)), 0);
    EXPECT_EQ(nameOf(queue.peek(1)), "B1");
    EXPECT_EQ(queue.status(), 1);
}

TEST(QueueList, FailedPutLeavesListAndObjectWithCaller) {
    alloc_control::Guard guard;
    std::vector<std::string> log;
    QueueList queue;
    // The first put needs storage; make it fail.
    Tracked* pFirst = new Tracked("A1", &log);
    alloc_control::arm(1);
    EXPECT_EQ(queue.putLast(pFirst), -1);
    EXPECT_TRUE(alloc_control::fired());
    EXPECT_EQ(queue.status(), 0);
    EXPECT_EQ(queue.space(), -1);
    EXPECT_TRUE(log.empty());
    // The object is still the caller's; a retry works and a take clears the flag.
    EXPECT_EQ(queue.putLast(pFirst), 0);
    EXPECT_EQ(queue.space(), -1);
    delete queue.takeNext();
    EXPECT_EQ(queue.space(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A1"}));
}

TEST(QueueList, FailedGrowthKeepsEveryObjectInOrder) {
    alloc_control::Guard guard;
    std::vector<std::string> log;
    QueueList queue;
    int put = 0;
    // Fill until a put needs to grow the storage, and fail that growth.
    while (put < 1000) {
        alloc_control::resetCount();
        Tracked* pObject = new (std::nothrow) Tracked(std::to_string(put), &log);
        alloc_control::resetCount();
        alloc_control::arm(1);
        std::int16_t result = queue.putLast(pObject);
        alloc_control::disarm();
        if (result == -1) {
            EXPECT_EQ(queue.status(), put);
            delete pObject;
            break;
        }
        ++put;
    }
    ASSERT_LT(put, 1000) << "no put ever needed new storage";
    for (int i = 0; i < put; ++i) {
        ANYOBJECT* pObject = queue.takeNext();
        ASSERT_EQ(nameOf(pObject), std::to_string(i));
        delete pObject;
    }
}

TEST(StackList, PopsNewestFirstThenNull) {
    std::vector<std::string> log;
    StackList stack;
    stack.push(new Tracked("A1", &log));
    stack.push(new Tracked("A2", &log));
    std::vector<std::string> popped;
    std::vector<int> counts;
    for (int i = 0; i < 3; ++i) {
        ANYOBJECT* pObject = stack.pop();
        popped.push_back(nameOf(pObject));
        counts.push_back(stack.status());
        delete pObject;
    }
    EXPECT_EQ(popped, (std::vector<std::string>{"A2", "A1", "null"}));
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 0}));
}

TEST(StackList, DestroyedThroughBasePointerDestroysHeldObjectsTopFirst) {
    std::vector<std::string> log;
    ANYOBJECT* pStack = new StackList(new Tracked("bottom", &log));
    static_cast<StackList*>(pStack)->push(new Tracked("top", &log));
    delete pStack;
    EXPECT_EQ(log, (std::vector<std::string>{"top", "bottom"}));
}

TEST(StackList, FailedPushReportsAndLeavesStackUnchanged) {
    alloc_control::Guard guard;
    std::vector<std::string> log;
    StackList stack(new Tracked("A1", &log));
    Tracked* pSecond = new Tracked("A2", &log);
    alloc_control::arm(1);
    EXPECT_EQ(stack.push(pSecond), -1);
    EXPECT_EQ(stack.status(), 1);
    EXPECT_EQ(stack.space(), -1);
    // The flag stays once set, as later pushes report it too.
    alloc_control::disarm();
    EXPECT_EQ(stack.push(pSecond), -1);
    EXPECT_EQ(stack.status(), 2);
    EXPECT_EQ(nameOf(stack.pop()), "A2");
    delete pSecond;
}

}  // namespace
