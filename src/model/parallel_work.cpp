#include "model/parallel_work.h"

#include <algorithm>
#include <atomic>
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

std::size_t SliceBegin(std::size_t count, std::size_t slices, std::size_t slice)
{
    return count * slice / slices;
}

// Threads kept waiting for slices, started the first time they are needed:
// the analysis of a loaded file runs a dozen parallel steps of a few
// milliseconds each, and starting threads for each would cost a good part of
// that. One call uses the threads at a time; a call that finds them busy (or
// comes from one of them) works through its slices alone, which gives the
// same results.
class SlicePool {
public:
    ~SlicePool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    // False when the threads are in use: the caller then does the work itself.
    bool Run(std::size_t count, std::size_t slices,
             const std::function<void(std::size_t, std::size_t)>& work)
    {
        bool expected = false;
        if (!busy_.compare_exchange_strong(expected, true)) {
            return false;
        }
        StartThreads(slices - 1);
        Job job{&work, count, slices};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
        }
        if (!threads_.empty()) {
            wake_.notify_all();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        while (job.next < job.slices) {
            const std::size_t slice = job.next++;
            lock.unlock();
            work(SliceBegin(count, slices, slice), SliceBegin(count, slices, slice + 1));
            lock.lock();
            ++job.finished;
        }
        done_.wait(lock, [&job] { return job.finished == job.slices; });
        job_ = nullptr;
        lock.unlock();
        busy_ = false;
        return true;
    }

private:
    struct Job {
        const std::function<void(std::size_t, std::size_t)>* work;
        std::size_t count;
        std::size_t slices;
        std::size_t next = 0;     // the next slice nobody has taken
        std::size_t finished = 0; // slices done
    };

    // Called with busy_ held, so by one thread at a time.
    void StartThreads(std::size_t wanted)
    {
        if (threads_.size() >= wanted || startFailed_) {
            return;
        }
        try {
            threads_.reserve(maximumThreads);
            while (threads_.size() < wanted) {
                threads_.emplace_back([this] { Serve(); });
            }
        } catch (const std::system_error&) {
            startFailed_ = true; // the threads there are do the work
        } catch (const std::bad_alloc&) {
            startFailed_ = true;
        }
    }

    void Serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || (job_ != nullptr && job_->next < job_->slices); });
            if (stopping_) {
                return;
            }
            Job& job = *job_;
            const std::size_t slice = job.next++;
            lock.unlock();
            (*job.work)(SliceBegin(job.count, job.slices, slice),
                        SliceBegin(job.count, job.slices, slice + 1));
            lock.lock();
            if (++job.finished == job.slices) {
                done_.notify_all();
            }
        }
    }

    std::atomic<bool> busy_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Job* job_ = nullptr;
    bool stopping_ = false;
    bool startFailed_ = false;
    std::vector<std::thread> threads_;
};

SlicePool& Pool()
{
    static SlicePool pool;
    return pool;
}

} // namespace

void RunInSlices(std::size_t count, std::size_t minimumSlice,
                 const std::function<void(std::size_t begin, std::size_t end)>& work)
{
    static const std::size_t available = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t bySize = minimumSlice == 0 ? count : count / minimumSlice;
    const std::size_t slices = std::max<std::size_t>(1, std::min({available, maximumThreads, bySize}));
    if (slices == 1) {
        if (count > 0) {
            work(0, count);
        }
        return;
    }
    if (!Pool().Run(count, slices, work)) {
        for (std::size_t slice = 0; slice < slices; ++slice) {
            work(SliceBegin(count, slices, slice), SliceBegin(count, slices, slice + 1));
        }
    }
}

void PopulatePages(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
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
