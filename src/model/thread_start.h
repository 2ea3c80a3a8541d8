#pragma once

#include <cstddef>
#include <new>
#include <thread>
#include <utility>

namespace drovik {

namespace detail {
// True when the calling thread's next thread start is to fail (a test's
// `ThreadStartFailures`); takes that failure.
bool TakeThreadStartFailure() noexcept;
} // namespace detail

// Starts `work` on a new thread in `thread` (which holds none). False, with
// no thread started and `thread` as it was, when the system refuses one:
// std::thread's constructor throws std::system_error when no thread is left
// and std::bad_alloc when its state does not fit, and either would end the
// program when a vector of running threads unwound past it. Every thread of
// the programs is started here, so that each caller does the work with fewer
// threads or on its own instead.
template <typename Work>
bool StartThread(std::thread& thread, Work&& work) noexcept
{
    try {
        if (detail::TakeThreadStartFailure()) {
            throw std::bad_alloc();
        }
        thread = std::thread(std::forward<Work>(work));
        return true;
    } catch (...) {
        return false;
    }
}

// For tests: while it lives, the thread starts the constructing thread asks
// for fail as a refused start does, from the one numbered `firstFailing`
// (0 the next one) on, `count` of them. Other threads' starts are not
// touched; objects of this kind do not nest.
class ThreadStartFailures {
public:
    explicit ThreadStartFailures(std::size_t count, std::size_t firstFailing = 0);
    ~ThreadStartFailures();
    ThreadStartFailures(const ThreadStartFailures&) = delete;
    ThreadStartFailures& operator=(const ThreadStartFailures&) = delete;

    // The starts refused so far.
    std::size_t refused() const;
};

} // namespace drovik
