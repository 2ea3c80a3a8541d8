#pragma once

// Work on many points shared among a few threads, with the figures of one
// pass in order: the core's pool of threads and the policy of its slices.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace drovik {

// RunInSlices never cuts the work into more slices than this.
constexpr std::size_t maximumSlices = 64;

// How the sliced steps of the core cut and share their work.
struct SlicePolicy {
    // MinimumSlice gives at most this many items (0: no cap), so that tests
    // reach the sliced paths with small inputs.
    std::size_t sliceCap = 0;
    // False: RunInSlices works through its slices alone, in order, on the
    // calling thread, which gives the same results.
    bool usePool = true;
};

// A pool of threads kept waiting for slices. Process() is the core's one
// instance; it and the threads' ScopedSlicePolicy are the only state of the
// core that outlives a call: everything else is in the records a caller owns.
class ParallelWork {
public:
    // A pool of its own for up to `threads` threads, the calling one among
    // them, started the first time they are needed.
    explicit ParallelWork(std::size_t threads);
    ~ParallelWork();
    ParallelWork(const ParallelWork&) = delete;
    ParallelWork& operator=(const ParallelWork&) = delete;

    // The pool every sliced step of the core uses: as many threads as the
    // machine runs at once, up to 16, made on the first call and stopped
    // when the program exits.
    static ParallelWork& Process();

    // Runs work(begin, end) over consecutive slices that cover [0, count), on
    // the calling thread and the pool's threads, when each slice gets at
    // least `minimumSlice` items, and returns when all are done. There are
    // a few slices per thread, taken in turn, so that a thread the system
    // holds up delays little. Slices must be independent: each writes only
    // its own items, so the results are those of one pass in order. The
    // calling thread's policy holds for the slices on every thread. Where no
    // thread can be started, the policy says so, or the pool is serving
    // another call (a call from inside a slice among them), the slices run in
    // order on the calling thread.
    void Run(std::size_t count, std::size_t minimumSlice,
             const std::function<void(std::size_t begin, std::size_t end)>& work);

private:
    class Pool;
    std::size_t threads_;
    std::unique_ptr<Pool> pool_;
};

// While it lives, the sliced steps called on the thread that made it (and
// the slices they hand to the pool's threads) follow `policy`; other threads
// keep theirs. Tests cap the slices with it; the summary's threads, each
// loading files of its own, keep off the pool, whose threads would only take
// cores from the others. Scopes nest: the last one made holds. A scope ends
// on the thread that made it.
class ScopedSlicePolicy {
public:
    explicit ScopedSlicePolicy(const SlicePolicy& policy);
    ~ScopedSlicePolicy();
    ScopedSlicePolicy(const ScopedSlicePolicy&) = delete;
    ScopedSlicePolicy& operator=(const ScopedSlicePolicy&) = delete;

private:
    SlicePolicy policy_;
    const SlicePolicy* had_;
};

// ParallelWork::Process().Run: the sliced steps of the core.
void RunInSlices(std::size_t count, std::size_t minimumSlice,
                 const std::function<void(std::size_t begin, std::size_t end)>& work);

// The least number of items worth a slice of their own for work that usually
// takes `usual`: `usual` itself, or the cap of the calling thread's policy
// when that is less. Every sliced path takes its sizes from here.
std::size_t MinimumSlice(std::size_t usual);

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

// The least block PopulatePages faults in.
constexpr std::size_t populateLeastBytes = std::size_t{256} << 10;

// Has the system fault in the whole pages of a buffer about to be written
// (a hint: nothing happens where it cannot, nor for less than
// populateLeastBytes), so that the zeroing of fresh pages is done by the
// thread that asks.
void PopulatePages(void* data, std::size_t bytes);

} // namespace drovik
