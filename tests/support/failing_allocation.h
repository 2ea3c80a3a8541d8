#pragma once

// Making one allocation fail on purpose, so tests can follow a load that runs out of memory.

#include <cstddef>

namespace drovik::test {

// While it lives, the calling thread's allocations through operator new are
// counted, and the one numbered `failAt` (from 0) fails as memory running out
// does: the throwing forms throw std::bad_alloc, the nothrow forms return
// null. Every allocation after it succeeds again. Other threads are never
// failed, so a run is the same each time. One at a time, per thread.
// Linked from drovik_failing_allocation, which replaces the global operator
// new and delete of the program.
class FailingAllocation {
public:
    static constexpr std::size_t never = static_cast<std::size_t>(-1);

    explicit FailingAllocation(std::size_t failAt = never);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Allocations counted so far, the failed one included.
    std::size_t Count() const;
    // True once the allocation numbered `failAt` has failed.
    bool Failed() const;
};

} // namespace drovik::test
