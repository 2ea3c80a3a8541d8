#include "model/page_advice.h"

#include "model/parallel_work.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif
// A sanitizer's allocator takes the place of the C library's, whose heap
// then is not there to trim.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DROVIK_FOREIGN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DROVIK_FOREIGN_ALLOCATOR 1
#endif
#endif
#if defined(__GLIBC__) && !defined(DROVIK_FOREIGN_ALLOCATOR)
#define DROVIK_TRIM_HEAP 1
#include <malloc.h>
#endif

namespace drovik {

namespace {
constexpr std::uintptr_t largePageBytes = std::uintptr_t{2} << 20; // 2 MB
}

void AdviseLargePages(const void* data, std::size_t bytes)
{
#ifdef __linux__
    // Only whole large pages inside the buffer are advised: the bytes around
    // it may belong to other allocations.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + largePageBytes - 1) & ~(largePageBytes - 1);
    const std::uintptr_t end = (begin + bytes) & ~(largePageBytes - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

void FaultInBySlices(void* data, std::size_t bytes, std::size_t sliceBytes)
{
    auto* const begin = static_cast<unsigned char*>(data);
    RunInSlices(bytes, sliceBytes, [begin](std::size_t from, std::size_t to) {
        PopulatePages(begin + from, to - from);
    });
}

void PrepareFreshPages(void* data, std::size_t capacityBytes, std::size_t faultBytes,
                       std::size_t sliceBytes)
{
    AdviseLargePages(data, capacityBytes);
    FaultInBySlices(data, faultBytes, sliceBytes);
}

void ReturnFreePages()
{
#ifdef DROVIK_TRIM_HEAP
    malloc_trim(0);
#endif
}

} // namespace drovik
