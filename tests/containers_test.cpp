/*
 * Exercises QueueList and StackList, which own the objects they hold, and RecordPool, which keeps
 * released records for reuse. The objects put in are Tracked, which write their names to a log
 * when destroyed, so the order and number of destructions can be compared as lists. What a take or
 * a pop returns belongs to the test again, which deletes it; the rest is destroyed with the
 * container. Failures are provoked through alloc_control, armed just before the call that is meant
 * to fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "containers/queue_list.h"
#include "containers/stack_list.h"
#include "memory/record_pool.h"
#include "tests/alloc_control.h"

namespace {

// Records its name in a shared log when destroyed, so tests can check that
// each object is destroyed once, by its own destructor, in the right order.
class Tracked : public ANYOBJECT {
  public:
    // The log is kept by pointer and must outlive the object, which is why the tests declare it
    // before the container: locals are destroyed in reverse order.
    Tracked(std::string name, std::vector<std::string>* pLog) : name(std::move(name)), pLog(pLog) {}
    ~Tracked() override { pLog->push_back(name); }
    std::string name;

  private:
    std::vector<std::string>* pLog;
};

// Gives a printable name without taking ownership. The cast is unchecked, so it suits only
// containers filled with Tracked objects. An empty container and a null pointer held in one both
// read as "null".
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
    // One take more than there are objects, to see the null at the end; deleting that null does
    // nothing.
    for (int i = 0; i < 4; ++i) {
        ANYOBJECT* pObject = queue.takeNext();
        taken.push_back(nameOf(pObject));
        delete pObject;
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"A1", "A2", "A3", "null"}));
    EXPECT_EQ(queue.status(), 0);
}

// Positions start at 1. A position past the end gives the newest object, while 0 and negative ones
// give null. The extreme values check that a position is limited before it enters any index
// arithmetic, where INT32_MAX could overflow.
TEST(QueueList, PeekCountsFromTheFrontAndClampsToTheNewest) {
    std::vector<std::string> log;
    QueueList queue;
    for (const char* name : {"A1", "A2", "A3"}) {
        queue.putLast(new Tracked(name, &log));
    }
    struct Row {
        int position;
        const char* expected;
    } rows[] = {{1, "A1"},   {2, "A2"},    {3, "A3"},         {4, "A3"},          {100, "A3"},
                {0, "null"}, {-1, "null"}, {INT32_MAX, "A3"}, {INT32_MIN, "null"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_EQ(nameOf(queue.peek(row.position)), row.expected);
    }
    EXPECT_EQ(queue.status(), 3);
    // An empty log shows that looking destroyed nothing, and the count above that nothing was
    // removed.
    EXPECT_TRUE(log.empty());
}

TEST(QueueList, EmptyListGivesNullEverywhere) {
    QueueList queue;
    EXPECT_EQ(queue.peek(1), nullptr);
    EXPECT_EQ(queue.peek(0), nullptr);
    EXPECT_EQ(queue.takeNext(), nullptr);
    EXPECT_EQ(queue.status(), 0);
    // space() is 0 as long as no allocation has failed and -1 after a failure, so it does not tell
    // how many objects fit.
    EXPECT_EQ(queue.space(), 0);
}

// Each round puts three objects and takes one, so the list grows by two: after 200 rounds 600 have
// gone in, 200 have come out and 400 are left for the destructor.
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
        // The names are running numbers, so the front must carry the next number to take and the
        // back the last number put.
        ASSERT_EQ(nameOf(queue.peek(1)), std::to_string(nextTake));
        ASSERT_EQ(nameOf(queue.peek(queue.status())), std::to_string(nextPut - 1));
    }
    EXPECT_EQ(queue.status(), 400);
}

TEST(QueueList, DestructorDestroysRemainingNewestFirstEachOnce) {
    std::vector<std::string> log;
    {
        // The inner block ends the life of the queue while the log is still there to be read. The
        // constructor puts in the first object.
        QueueList queue(new Tracked("A1", &log));
        queue.putLast(new Tracked("A2", &log));
        queue.putLast(new Tracked("A3", &log));
        delete queue.takeNext();
    }
    // A1 is logged first because the test deletes it after the take. The destructor then goes from
    // the back to the front: A3, A2.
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
    // Armed after the object was created, so that the failure hits the storage of the list and not
    // the object.
    alloc_control::arm(1);
    EXPECT_EQ(queue.putLast(pFirst), -1);
    EXPECT_TRUE(alloc_control::fired());
    EXPECT_EQ(queue.status(), 0);
    EXPECT_EQ(queue.space(), -1);
    EXPECT_TRUE(log.empty());
    // The object is still the caller's; a retry works and a take clears the flag.
    EXPECT_EQ(queue.putLast(pFirst), 0);
    // The flag outlasts a successful put, so a caller can make many puts and ask once afterwards
    // whether one failed. Taking an object out resets it.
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
        // The object exists already, so the failure can only hit an allocation made inside
        // putLast.
        alloc_control::arm(1);
        std::int16_t result = queue.putLast(pObject);
        alloc_control::disarm();
        if (result == -1) {
            EXPECT_EQ(queue.status(), put);
            // A refused object was not taken over by the list, so the test has to delete it.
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

// One step of a script run on a queue: put at the back or the front, or take
// from the front or the back.
enum class Op { PutLast, PutFirst, TakeNext, TakeLast };
struct Step {
    Op op;
    std::string name;  // the object put in ("null": a null pointer); unused for takes
};

// Runs the steps; returns what the takes gave, then the objects still held
// from front to back as peek sees them, and the destructor's order.
struct ScriptResult {
    std::vector<std::string> taken;
    std::vector<std::string> held;
    std::vector<std::string> destroyed;
};

// Runs a script on a fresh queue and records the three stages in turn. The steps themselves must
// succeed; what they did is judged by the caller from the lists returned.
ScriptResult runScript(const std::vector<Step>& steps) {
    ScriptResult result;
    // Declared outside the block, so that it still exists when the queue's destructor writes to
    // it.
    std::vector<std::string> log;
    {
        QueueList queue;
        for (const Step& step : steps) {
            bool put = step.op == Op::PutLast || step.op == Op::PutFirst;
            // A take, or a put named "null", creates no object; in the second case the null
            // pointer itself goes into the queue.
            ANYOBJECT* pObject =
                put && step.name != "null" ? new Tracked(step.name, &log) : nullptr;
            switch (step.op) {
                case Op::PutLast:
                    // EXPECT and not ASSERT, since a fatal check returns without a value and so
                    // does not compile in a function that returns a result.
                    EXPECT_EQ(queue.putLast(pObject), 0);
                    break;
                case Op::PutFirst:
                    EXPECT_EQ(queue.putFirst(pObject), 0);
                    break;
                case Op::TakeNext:
                case Op::TakeLast: {
                    ANYOBJECT* pTaken =
                        step.op == Op::TakeNext ? queue.takeNext() : queue.takeLast();
                    result.taken.push_back(nameOf(pTaken));
                    delete pTaken;
                    break;
                }
            }
        }
        // Must come before the block ends, while the queue still holds its objects.
        for (std::int32_t i = 1; i <= queue.status(); ++i) {
            result.held.push_back(nameOf(queue.peek(i)));
        }
        // Deleting the taken objects has filled the log as well. Without this, they would appear
        // among those destroyed by the queue.
        log.clear();
    }
    result.destroyed = log;
    return result;
}

// Makes n steps of one kind with numbered names: prefix "A" and n = 4 give A0 to A3.
std::vector<Step> repeat(Op op, const char* prefix, int n) {
    std::vector<Step> steps;
    for (int i = 0; i < n; ++i) {
        steps.push_back({op, prefix + std::to_string(i)});
    }
    return steps;
}

std::vector<Step> join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Both ends are included, and the direction follows from their order: 0 to 19 counts up, 19 to 0
// counts down.
std::vector<std::string> names(const char* prefix, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) {
        out.push_back(prefix + std::to_string(i));
    }
    return out;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The destructor goes from back to front, whatever the order in which objects came in. In the row
// with the wrapped front, A, B at the front, C at the back and D at the front give D B A C,
// destroyed as C, A, B, D: the last one put in goes last. In the growth row, F0 to F19 each go in
// front of the one before, so they are held as F19 down to F0, with L0 to L19 behind them.
TEST(QueueList, BothEndsKeepOneOrder) {
    using S = std::vector<std::string>;
    struct Row {
        const char* name;
        std::vector<Step> steps;
        ScriptResult expected;
    };
    const Row rows[] = {
        {"putFirst goes ahead of everything held",
         {{Op::PutLast, "A"}, {Op::PutLast, "B"}, {Op::PutFirst, "C"}, {Op::TakeNext, ""}},
         {S{"C"}, S{"A", "B"}, S{"B", "A"}}},
        {"takeLast takes the newest",
         {{Op::PutLast, "A"}, {Op::PutLast, "B"}, {Op::PutLast, "C"}, {Op::TakeLast, ""}},
         {S{"C"}, S{"A", "B"}, S{"B", "A"}}},
        {"takeLast on an empty list gives null",
         {{Op::PutFirst, "A"}, {Op::TakeLast, ""}, {Op::TakeLast, ""}, {Op::TakeNext, ""}},
         {S{"A", "null", "null"}, S{}, S{}}},
        {"the front wraps round below the start of the storage",
         {{Op::PutFirst, "A"}, {Op::PutFirst, "B"}, {Op::PutLast, "C"}, {Op::PutFirst, "D"}},
         {S{}, S{"D", "B", "A", "C"}, S{"C", "A", "B", "D"}}},
        {"growth with a wrapped front keeps the order",
         join(repeat(Op::PutFirst, "F", 20), repeat(Op::PutLast, "L", 20)),
         {S{}, concat(names("F", 19, 0), names("L", 0, 19)),
          concat(names("L", 19, 0), names("F", 0, 19))}},
        {"taking from both ends meets in the middle",
         join(repeat(Op::PutLast, "A", 4), {{Op::TakeLast, ""},
                                            {Op::TakeNext, ""},
                                            {Op::TakeLast, ""},
                                            {Op::TakeNext, ""},
                                            {Op::TakeNext, ""}}),
         {S{"A3", "A0", "A2", "A1", "null"}, S{}, S{}}},
        {"a held null is skipped by the destructor",
         {{Op::PutLast, "A"}, {Op::PutLast, "null"}, {Op::PutFirst, "B"}},
         {S{}, S{"B", "A", "null"}, S{"A", "B"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptResult result = runScript(row.steps);
        // The three lists are checked apart, so a failure tells whether the takes, the order held
        // or the destructor went wrong.
        EXPECT_EQ(result.taken, row.expected.taken);
        EXPECT_EQ(result.held, row.expected.held);
        EXPECT_EQ(result.destroyed, row.expected.destroyed);
    }
}

TEST(QueueList, FailedPutFirstLeavesListUnchangedUntilATakeFromTheBack) {
    alloc_control::Guard guard;
    std::vector<std::string> log;
    QueueList queue;
    Tracked* pObject = new Tracked("A1", &log);
    alloc_control::arm(1);
    EXPECT_EQ(queue.putFirst(pObject), -1);
    alloc_control::disarm();
    EXPECT_TRUE(alloc_control::fired());
    EXPECT_EQ(queue.status(), 0);
    EXPECT_EQ(queue.peek(1), nullptr);
    EXPECT_EQ(queue.space(), -1);
    EXPECT_TRUE(log.empty());
    // Retried, the object goes in; a take from the back clears the flag as a
    // take from the front does.
    EXPECT_EQ(queue.putFirst(pObject), 0);
    EXPECT_EQ(queue.space(), -1);
    delete queue.takeLast();
    EXPECT_EQ(queue.space(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A1"}));
}

TEST(QueueList, TakeFromAnEmptyListKeepsTheSpaceFlag) {
    alloc_control::Guard guard;
    std::vector<std::string> log;
    QueueList queue;
    Tracked* pObject = new Tracked("A1", &log);
    alloc_control::arm(1);
    ASSERT_EQ(queue.putLast(pObject), -1);
    alloc_control::disarm();
    // Nothing was taken out, so the failure is still reported.
    EXPECT_EQ(queue.takeNext(), nullptr);
    EXPECT_EQ(queue.takeLast(), nullptr);
    EXPECT_EQ(queue.space(), -1);
    // The list never took the object over, so it is still the test's to delete.
    delete pObject;
}

TEST(QueueList, CountsPastSixteenBits) {
    // One line of input can give this many pieces.
    const std::int32_t many = 70000;
    std::vector<std::string> log;
    QueueList queue;
    for (std::int32_t i = 0; i < many; ++i) {
        ASSERT_EQ(queue.putLast(new Tracked(std::to_string(i), &log)), 0);
    }
    EXPECT_EQ(queue.status(), many);
    // Position 40000 lies beyond the largest signed 16-bit value, 32767. Names start at 0 and
    // positions at 1, hence 39999.
    EXPECT_EQ(nameOf(queue.peek(40000)), "39999");
    EXPECT_EQ(nameOf(queue.peek(many)), std::to_string(many - 1));
    ANYOBJECT* pObject = queue.takeNext();
    EXPECT_EQ(nameOf(pObject), "0");
    delete pObject;
    EXPECT_EQ(queue.status(), many - 1);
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
        // Read after the pop, so the last 0 shows that popping an empty stack does not take the
        // count below zero.
        counts.push_back(stack.status());
        delete pObject;
    }
    EXPECT_EQ(popped, (std::vector<std::string>{"A2", "A1", "null"}));
    EXPECT_EQ(counts, (std::vector<int>{1, 0, 0}));
}

// top() looks without taking: the stack keeps the object, its count and
// its memory, also while no allocation can succeed.
TEST(StackList, TopShowsTheNewestObjectAndLeavesItThere) {
    std::vector<std::string> log;
    StackList stack;
    EXPECT_EQ(stack.top(), nullptr);
    stack.push(new Tracked("A1", &log));
    stack.push(new Tracked("A2", &log));
    alloc_control::Guard guard;
    // The second argument keeps the failure in force for every allocation that follows, not just
    // for the next one.
    alloc_control::arm(1, true);
    EXPECT_EQ(nameOf(stack.top()), "A2");
    EXPECT_EQ(nameOf(stack.top()), "A2");
    EXPECT_EQ(stack.status(), 2);
    // Still false after both calls of top(), so neither of them asked for memory.
    EXPECT_FALSE(alloc_control::fired());
    alloc_control::disarm();
    delete stack.pop();
    EXPECT_EQ(nameOf(stack.top()), "A1");
    EXPECT_EQ(log, (std::vector<std::string>{"A2"}));
}

TEST(StackList, DestroyedThroughBasePointerDestroysHeldObjectsTopFirst) {
    std::vector<std::string> log;
    ANYOBJECT* pStack = new StackList(new Tracked("bottom", &log));
    static_cast<StackList*>(pStack)->push(new Tracked("top", &log));
    // Works through the virtual destructor of the base class, which has to destroy the held
    // objects as well.
    delete pStack;
    EXPECT_EQ(log, (std::vector<std::string>{"top", "bottom"}));
}

TEST(StackList, CountsPastSixteenBits) {
    // Braces nested this deep keep this many entries on the indent stack.
    const std::int32_t many = 70000;
    std::vector<std::string> log;
    StackList stack;
    for (std::int32_t i = 0; i < many; ++i) {
        ASSERT_EQ(stack.push(new Tracked(std::to_string(i), &log)), 0);
    }
    EXPECT_EQ(stack.status(), many);
    ANYOBJECT* pObject = stack.pop();
    EXPECT_EQ(nameOf(pObject), std::to_string(many - 1));
    delete pObject;
    EXPECT_EQ(stack.status(), many - 1);
}

// From bottom to top the stack holds A1, null, A2, null, A3. A destructor that popped until it got
// null would stop below A3 and leak A1 and A2, so it has to go by the number of entries.
TEST(StackList, DestructorDestroysEverythingBelowAHeldNull) {
    // A held null makes pop() look empty; the objects below it are still
    // destroyed, top first.
    std::vector<std::string> log;
    {
        StackList stack(new Tracked("A1", &log));
        stack.push(nullptr);
        stack.push(new Tracked("A2", &log));
        stack.push(nullptr);
        stack.push(new Tracked("A3", &log));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"A3", "A2", "A1"}));
}

TEST(StackList, FailedPushReportsAndLeavesStackUnchanged) {
    alloc_control::Guard guard;
    std::vector<std::string> log;
    StackList stack(new Tracked("A1", &log));
    Tracked* pSecond = new Tracked("A2", &log);
    alloc_control::arm(1);
    // The failed push leaves pSecond with the test, which is why it can be pushed again below.
    EXPECT_EQ(stack.push(pSecond), -1);
    EXPECT_EQ(stack.status(), 1);
    EXPECT_EQ(stack.space(), -1);
    // The flag stays once set, as later pushes report it too.
    alloc_control::disarm();
    // Unlike the queue, the stack returns -1 here although the object goes in, as the count of 2
    // shows. After a failure the return value does not tell whether this push took its object; the
    // count does.
    EXPECT_EQ(stack.push(pSecond), -1);
    EXPECT_EQ(stack.status(), 2);
    EXPECT_EQ(nameOf(stack.pop()), "A2");
    // The pop handed the object back, and nameOf only looked at it, so pSecond is still valid and
    // has to be deleted here.
    delete pSecond;
}

}  // namespace

// The limit is 2, so of the three records released the store keeps the first two.
TEST(RecordPool, ReusesReleasedRecordsUpToItsLimit) {
    RecordPool pool(48, 2);
    if (!RecordPool::kKeepsRecords) {
        // Under the sanitizer every record goes straight back to the heap.
        pool.give(pool.take());
        EXPECT_EQ(pool.held(), 0);
        return;
    }
    void* pFirst = pool.take();
    void* pSecond = pool.take();
    void* pThird = pool.take();
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    ASSERT_NE(pThird, nullptr);
    pool.give(pFirst);
    pool.give(pSecond);
    pool.give(pThird);  // over the limit: back to the heap
    pool.give(nullptr);
    // The null given last neither counts nor takes up a place.
    EXPECT_EQ(pool.held(), 2);
    // The last one held comes back first, and the store then runs dry.
    EXPECT_EQ(pool.take(), pSecond);
    EXPECT_EQ(pool.take(), pFirst);
    EXPECT_EQ(pool.held(), 0);
    pool.give(pFirst);
    pool.give(pSecond);
    // Hands the two held records back to the heap, so neither pointer may be used from here on.
    pool.drain();
    EXPECT_EQ(pool.held(), 0);
}

// A reuse needs no memory from the heap, yet it must fail on demand like a fresh allocation. That
// way the tests that count and fail allocations see the same sequence whether or not a record was
// in store.
TEST(RecordPool, ReuseAndFreshRecordsFailWithTheAllocationSwitch) {
    alloc_control::Guard guard;
    RecordPool pool(32, 4);
    if (!RecordPool::kKeepsRecords) {
        alloc_control::arm(1);
        EXPECT_EQ(pool.take(), nullptr);  // a fresh record: the only kind here
        EXPECT_TRUE(alloc_control::fired());
        return;
    }
    // Puts one record in store, so that the next take would be a reuse.
    pool.give(pool.take());
    ASSERT_EQ(pool.held(), 1);
    alloc_control::arm(1);
    EXPECT_EQ(pool.take(), nullptr);  // a reuse
    EXPECT_TRUE(alloc_control::fired());
    // The failed reuse must leave the record in store, or it would be lost.
    EXPECT_EQ(pool.held(), 1);
    // The failure was used up by the take before, so this one succeeds and empties the store. The
    // next take therefore has to ask the heap.
    void* pReused = pool.take();
    ASSERT_NE(pReused, nullptr);
    alloc_control::arm(1);
    EXPECT_EQ(pool.take(), nullptr);  // a fresh record
    EXPECT_TRUE(alloc_control::fired());
    pool.give(pReused);
    pool.drain();
}
