// Test-only switch that makes chosen nothrow allocations fail, so that every
// failure path of the programs can be driven for real. It replaces the nothrow
// operator new and operator new[] in the test programs, and it is asked before
// a released record is reused (RecordPool), so a reuse counts and fails like an
// allocation; the throwing forms, used by the tests themselves, are never failed.
#pragma once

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

// Disarms when it goes out of scope, so a failing assertion cannot leave the
// switch armed for the next test.
struct Guard {
    Guard() = default;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { disarm(); }
};

}  // namespace alloc_control
