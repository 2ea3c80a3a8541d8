/*
 * Refuses a planned number of the calling thread's starts: TakeThreadStartFailure uses up the plan
 * that the constructor of ThreadStartFailures writes and its destructor clears.
 */
#include "model/thread_start.h"

namespace drovik {

namespace {
// The calling thread's planned failures; nothing is planned outside tests.
struct PlannedFailures {
    std::size_t skip = 0;
    std::size_t count = 0;
    std::size_t refused = 0;
};
thread_local PlannedFailures planned;
} // namespace

namespace detail {
bool TakeThreadStartFailure() noexcept
{
    if (planned.count == 0) {
        return false;
    }
    // With a skip of 1 and a count of 2, the first start passes and the next two are refused.
    if (planned.skip > 0) {
        --planned.skip;
        return false;
    }
    --planned.count;
    ++planned.refused;
    return true;
}
} // namespace detail

ThreadStartFailures::ThreadStartFailures(std::size_t count, std::size_t firstFailing)
{
    planned = {firstFailing, count, 0};
}

ThreadStartFailures::~ThreadStartFailures()
{
    planned = {};
}

std::size_t ThreadStartFailures::refused() const
{
    return planned.refused;
}

} // namespace drovik
