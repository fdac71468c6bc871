// Test-only switch that makes chosen nothrow allocations fail, so that every
// failure path of the programs can be driven for real, and the count of what
// the programs hold of the heap, so that a leak shows in every build. It
// replaces the ordinary and nothrow forms of operator new and delete in the
// test programs, and it is asked before a released record is reused
// (RecordPool), so a reuse counts and fails like an allocation; the throwing
// forms, used by the tests themselves, are never failed. On top of both, one
// allocation sweep (Sweep) that every suite uses.
#pragma once

#include <functional>

namespace alloc_control {

// The nth nothrow allocation from now fails (1 = the very next one). With
// sticky, that one and every later one fail until disarm().
void arm(long n, bool sticky = false);
void disarm();
// Nothrow allocations made since the last resetCount().
long count();
void resetCount();
// True once an armed failure has happened.
bool fired();

// Bytes asked for by the nothrow allocations since the last resetCount().
long bytesCount();

// Blocks the nothrow forms of new, and the plain new[], have handed out and
// that are not released yet, on any thread: what the programs hold of the
// heap, since every object and text they make comes from the nothrow forms,
// with the texts the tests hand them, which the tests make with new[].
long heldBlocks();

// Disarms when it goes out of scope, so a failing assertion cannot leave the
// switch armed for the next test.
struct Guard {
    Guard() = default;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { disarm(); }
};

// Notes the blocks held (heldBlocks) when it is made; extraBlocks() is how
// many more are held later. The records this thread's stores keep for reuse
// are handed back to the heap first both times, since a kept record is no
// leak. Blocks the code under test releases that were made before the check
// began count against those it made: make the check before any of the
// objects the code is given.
class LeakCheck {
  public:
    LeakCheck();
    LeakCheck(const LeakCheck&) = delete;
    LeakCheck& operator=(const LeakCheck&) = delete;

    long extraBlocks() const;
    // No extra block is held, and in the sanitizer builds the leak checker
    // also finds nothing allocated that cannot be reached.
    bool nothingLeaked() const;

  private:
    long heldBefore;
};

// One run of the code under a sweep (see Sweep).
class SweepRun {
  public:
    explicit SweepRun(long failingAllocation) : failingAt(failingAllocation) {}

    // 0 on the first run, where every allocation is granted; else the number
    // of the allocation that fails, counted from begin().
    long failing() const { return failingAt; }
    bool clean() const { return failingAt == 0; }

    // The code under test runs between begin() and end(): only its
    // allocations are counted and failed. Before begin() is set-up, after
    // end() the checks.
    void begin();
    void end();

    bool begun() const { return hasBegun; }
    // After end(): the allocations made between begin() and end() (clean
    // run), or whether the armed failure happened (failing runs).
    long made() const { return allocations; }
    bool failed() const { return hasFailed; }

  private:
    long failingAt;
    bool hasBegun = false;
    bool hasEnded = false;
    bool hasFailed = false;
    long startCount = 0;
    long allocations = 0;
};

// Runs `run` once with every allocation granted, then once for each
// allocation the code under test made in that run (between begin() and
// end()), with just that one failing. For every run it checks what every
// failure must keep to: in a failing run the failure happened, and when
// `run` returns, every block taken from the heap during it has been given
// back (LeakCheck over the whole of `run`, set-up and clean-up included), in
// the clean run too. `run` itself checks what the code under test gave: in
// the clean run the full result, which it keeps, in each failing run what
// the failure promises against it. Failures are traced to the allocation.
// Returns the allocations of the clean run; a sweep over code that
// allocates nothing fails.
long Sweep(const std::function<void(SweepRun&)>& run);

}  // namespace alloc_control
