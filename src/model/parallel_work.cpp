#include "model/parallel_work.h"

#include "model/thread_start.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace drovik {

namespace {
// Past this the work is bound by memory anyway.
constexpr std::size_t maximumThreads = 16;
constexpr std::size_t slicesPerThread = maximumSlices / maximumThreads;

std::size_t SliceBegin(std::size_t count, std::size_t slices, std::size_t slice)
{
    return count * slice / slices;
}

// How long a thread of the pool keeps looking for more work before it goes
// to sleep: waking a sleeping thread takes up to a millisecond or two on a
// busy machine, and the steps of a load come one right after another. It
// yields as it looks, so that it takes no time from threads with work.
constexpr auto spinTime = std::chrono::microseconds(250);

// The policy of the sliced steps on this thread: the innermost
// ScopedSlicePolicy's, or while a thread of a pool runs a slice, that of
// the call it came from; none, the process's.
thread_local const SlicePolicy* threadPolicy = nullptr;

constexpr SlicePolicy processPolicy{};

const SlicePolicy& CurrentPolicy()
{
    return threadPolicy != nullptr ? *threadPolicy : processPolicy;
}

} // namespace

// Threads kept waiting for slices, started the first time they are needed:
// the analysis of a loaded file runs a dozen parallel steps of a few
// milliseconds each, and starting threads for each would cost a good part of
// that. One call uses the threads at a time; a call that finds them busy (or
// comes from one of them) works through its slices alone, which gives the
// same results.
class ParallelWork::Pool {
public:
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            ++posted_;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    // False when the threads are in use: the caller then does the work itself.
    bool Run(std::size_t count, std::size_t slices, std::size_t threads,
             const std::function<void(std::size_t, std::size_t)>& work)
    {
        bool expected = false;
        if (!busy_.compare_exchange_strong(expected, true)) {
            return false;
        }
        StartThreads(std::min(slices, threads) - 1);
        Job job{&work, &CurrentPolicy(), count, slices};
        bool sleepers = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            ++posted_;
            sleepers = sleeping_ > 0;
        }
        if (sleepers) {
            wake_.notify_all();
        }
        TakeSlices();
        // The last slices are mostly in hand already: waiting by looking is
        // quicker than being woken.
        while (job.finished.load(std::memory_order_acquire) < job.slices) {
            std::this_thread::yield();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = nullptr;
        }
        busy_ = false;
        return true;
    }

private:
    struct Job {
        const std::function<void(std::size_t, std::size_t)>* work;
        const SlicePolicy* policy; // the caller's, for every slice
        std::size_t count;
        std::size_t slices;
        std::size_t next = 0;                 // the next slice nobody has taken
        std::atomic<std::size_t> finished{0}; // slices done
    };

    // Works through the slices of the job on hand that nobody has taken.
    // The job stays alive while the lock is held: its caller clears job_
    // under the lock before it returns, and only once every slice is done.
    void TakeSlices()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (job_ != nullptr && job_->next < job_->slices) {
            Job& job = *job_;
            const std::size_t slice = job.next++;
            lock.unlock();
            const SlicePolicy* const had = threadPolicy;
            threadPolicy = job.policy;
            (*job.work)(SliceBegin(job.count, job.slices, slice),
                        SliceBegin(job.count, job.slices, slice + 1));
            threadPolicy = had;
            lock.lock();
            job.finished.fetch_add(1, std::memory_order_release);
        }
    }

    // Called with busy_ held, so by one thread at a time.
    void StartThreads(std::size_t wanted)
    {
        if (threads_.size() >= wanted || startFailed_) {
            return;
        }
        try {
            threads_.reserve(maximumThreads);
        } catch (const std::bad_alloc&) {
            startFailed_ = true;
            return;
        }
        while (threads_.size() < wanted) {
            std::thread thread;
            if (!StartThread(thread, [this] { Serve(); })) {
                startFailed_ = true; // the threads there are do the work
                return;
            }
            threads_.push_back(std::move(thread)); // within the room reserved
        }
    }

    void Serve()
    {
        std::uint64_t seen = 0;
        for (;;) {
            const auto giveUp = std::chrono::steady_clock::now() + spinTime;
            for (int look = 0; posted_.load(std::memory_order_acquire) == seen; ++look) {
                if (look % 64 == 63 && std::chrono::steady_clock::now() > giveUp) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    ++sleeping_;
                    wake_.wait(lock, [this, seen] { return posted_.load() != seen; });
                    --sleeping_;
                    break;
                }
                std::this_thread::yield();
            }
            seen = posted_.load(std::memory_order_acquire);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) {
                    return;
                }
            }
            TakeSlices();
        }
    }

    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<std::uint64_t> posted_{0}; // changed under mutex_, read anywhere
    Job* job_ = nullptr;                   // under mutex_
    int sleeping_ = 0;                     // under mutex_
    bool stopping_ = false;                // under mutex_
    bool startFailed_ = false;
    std::vector<std::thread> threads_;
};

ParallelWork::ParallelWork(std::size_t threads)
    : threads_(std::clamp<std::size_t>(threads, 1, maximumThreads)), pool_(std::make_unique<Pool>())
{
}

ParallelWork::~ParallelWork() = default;

ParallelWork& ParallelWork::Process()
{
    static ParallelWork work(std::thread::hardware_concurrency());
    return work;
}

void ParallelWork::Run(std::size_t count, std::size_t minimumSlice,
                       const std::function<void(std::size_t begin, std::size_t end)>& work)
{
    const std::size_t bySize = minimumSlice == 0 ? count : count / minimumSlice;
    const std::size_t slices = std::max<std::size_t>(1, std::min(threads_ * slicesPerThread, bySize));
    if (slices == 1) {
        if (count > 0) {
            work(0, count);
        }
        return;
    }
    if (!CurrentPolicy().usePool || !pool_->Run(count, slices, threads_, work)) {
        for (std::size_t slice = 0; slice < slices; ++slice) {
            work(SliceBegin(count, slices, slice), SliceBegin(count, slices, slice + 1));
        }
    }
}

ScopedSlicePolicy::ScopedSlicePolicy(const SlicePolicy& policy) : policy_(policy), had_(threadPolicy)
{
    threadPolicy = &policy_;
}

ScopedSlicePolicy::~ScopedSlicePolicy()
{
    threadPolicy = had_;
}

void RunInSlices(std::size_t count, std::size_t minimumSlice,
                 const std::function<void(std::size_t begin, std::size_t end)>& work)
{
    ParallelWork::Process().Run(count, minimumSlice, work);
}

std::size_t MinimumSlice(std::size_t usual)
{
    const std::size_t cap = CurrentPolicy().sliceCap;
    return cap > 0 && cap < usual ? cap : usual;
}

void PopulatePages(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // A smaller block is left to fault in as it is touched: the call takes
    // the lock of the whole address space, which faults need not, and
    // threads each loading a small file of their own would queue on it
    // behind every growth of their heaps for a few pages each.
    if (bytes < populateLeastBytes) {
        return;
    }
    static const std::uintptr_t pageBytes = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + pageBytes - 1) & ~(pageBytes - 1);
    const std::uintptr_t end = (begin + bytes) & ~(pageBytes - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace drovik
