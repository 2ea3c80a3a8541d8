#pragma once

// Work on many points shared among a few threads, with the figures of one pass in order.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace drovik {

// RunInSlices never cuts the work into more slices than this.
constexpr std::size_t maximumSlices = 64;

// Runs work(begin, end) over consecutive slices that cover [0, count), on the
// calling thread and the threads of a pool kept for the purpose, when each
// slice gets at least `minimumSlice` items, and returns when all are done.
// There are a few slices per thread, taken in turn, so that a thread the
// system holds up delays little. Slices must be independent: each writes
// only its own items, so the results are those of one pass in order. Where
// no thread can be started, or the pool is serving another call (a call from
// inside a slice among them), the slices run in order on the calling thread.
void RunInSlices(std::size_t count, std::size_t minimumSlice,
                 const std::function<void(std::size_t begin, std::size_t end)>& work);

// The least number of items worth a slice of their own for work that usually
// takes `usual`: `usual` itself, or less while a SmallSlicesForTests lives.
// Every sliced path takes its sizes from here.
std::size_t MinimumSlice(std::size_t usual);

// While it lives, MinimumSlice gives at most `items`, so that tests reach the
// sliced paths with small inputs. One at a time, from the test's own thread.
class SmallSlicesForTests {
public:
    explicit SmallSlicesForTests(std::size_t items);
    ~SmallSlicesForTests();
    SmallSlicesForTests(const SmallSlicesForTests&) = delete;
    SmallSlicesForTests& operator=(const SmallSlicesForTests&) = delete;
};

// While it lives, RunInSlices on the thread that made it works through its
// slices alone, in order, which gives the same results: for threads that
// each work on one of many files, where the pool's threads would only take
// cores from the others.
class SlicesOnThisThread {
public:
    SlicesOnThisThread();
    ~SlicesOnThisThread();
    SlicesOnThisThread(const SlicesOnThisThread&) = delete;
    SlicesOnThisThread& operator=(const SlicesOnThisThread&) = delete;

private:
    bool had_;
};

// RunInSlices for work that gives a result per slice: the results come back
// in the order of their slices, whichever thread made them, so that they can
// be combined exactly as one pass in order would have.
template <typename Result, typename Work>
std::vector<Result> CollectFromSlices(std::size_t count, std::size_t minimumSlice, Work work)
{
    std::mutex mutex;
    std::vector<std::pair<std::size_t, Result>> found;
    found.reserve(maximumSlices); // no allocation on the threads
    RunInSlices(count, minimumSlice, [&](std::size_t begin, std::size_t end) {
        Result result = work(begin, end);
        const std::lock_guard<std::mutex> lock(mutex);
        found.emplace_back(begin, std::move(result));
    });
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Result> results;
    results.reserve(found.size());
    for (auto& slice : found) {
        results.push_back(std::move(slice.second));
    }
    return results;
}

// Has the system fault in the whole pages of a buffer about to be written
// (a hint: nothing happens where it cannot, nor for less than 256 kB),
// so that the zeroing of fresh pages is done by the thread that asks.
void PopulatePages(void* data, std::size_t bytes);

} // namespace drovik
