#include "model/parallel_work.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace drovik {

namespace {
// More threads than this gain little: the work is bound by memory soon after.
constexpr std::size_t maximumThreads = 8;
} // namespace

void RunInSlices(std::size_t count, std::size_t minimumSlice,
                 const std::function<void(std::size_t begin, std::size_t end)>& work)
{
    const std::size_t available = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t bySize = minimumSlice == 0 ? count : count / minimumSlice;
    const std::size_t slices = std::max<std::size_t>(1, std::min({available, maximumThreads, bySize}));
    if (slices == 1) {
        if (count > 0) {
            work(0, count);
        }
        return;
    }
    const auto begin = [&](std::size_t slice) { return count * slice / slices; };
    std::vector<std::thread> threads;
    threads.reserve(slices - 1);
    std::size_t started = 1;
    try {
        for (; started < slices; ++started) {
            const std::size_t from = begin(started);
            const std::size_t to = begin(started + 1);
            threads.emplace_back([&work, from, to] { work(from, to); });
        }
    } catch (const std::system_error&) {
        // The slices without a thread run here.
    }
    work(0, begin(1));
    for (std::size_t slice = started; slice < slices; ++slice) {
        work(begin(slice), begin(slice + 1));
    }
    for (std::thread& thread : threads) {
        thread.join();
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
