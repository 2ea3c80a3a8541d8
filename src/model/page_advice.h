#pragma once

// Hints to the system for the large buffers a load fills: large pages, and
// fresh pages faulted in ahead by a few threads at once.

#include "model/parallel_work.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace drovik {

// Tells the system that a large buffer about to be filled is best backed by
// large pages, where it offers them: a million points fill some 90 MB, and
// faulting that in 4 kB pages costs more than reading the file. A hint only;
// nothing changes where the system has no such pages.
void AdviseLargePages(const void* data, std::size_t bytes);

// The pieces FaultInBySlices gives each thread at least, unless told otherwise.
inline constexpr std::size_t faultSliceBytes = std::size_t{4} << 20; // 4 MB

// Has a few threads at once fault in the pages of `bytes` from `data`
// (PopulatePages of slices of at least `sliceBytes` each), so that the
// system's zeroing of fresh pages, as long again as filling them, is not
// left to the one thread that fills them.
void FaultInBySlices(void* data, std::size_t bytes, std::size_t sliceBytes = faultSliceBytes);

// The start of a fresh buffer of `capacityBytes`: advised as large pages
// (AdviseLargePages), and its first `faultBytes` faulted in by slices
// (FaultInBySlices). The rest is left to be touched as it is filled.
void PrepareFreshPages(void* data, std::size_t capacityBytes, std::size_t faultBytes,
                       std::size_t sliceBytes = faultSliceBytes);

// Makes `column` `count` values of `none` in fresh room whose pages a few
// threads fault in first, in slices small enough that a column of a few
// megabytes takes several of them. It is not advised as large pages: for a
// few of them the system may stall on finding whole large pages longer than
// faulting in small ones takes.
template <typename T>
void FillFreshColumn(std::vector<T>& column, std::size_t count, T none)
{
    column.reserve(count);
    const std::size_t bytes = count * sizeof(T);
    FaultInBySlices(column.data(), bytes, std::max(populateLeastBytes, bytes / maximumSlices));
    column.assign(count, none);
}

// FillFreshColumn for `columnCount` columns of `count` values at once, each
// filled on a thread of its own, which faults in its pages as it goes: for
// a few columns of a few megabytes, a round of slices that faults them in
// first, one column after the other, takes longer than the filling. Each is
// given its room first, so that an allocation that fails does so here, not
// inside a slice.
template <typename T>
void FillFreshColumns(std::vector<T>* const* columns, std::size_t columnCount, std::size_t count, T none)
{
    for (std::size_t c = 0; c < columnCount; ++c) {
        columns[c]->reserve(count);
    }
    RunInSlices(columnCount, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            columns[c]->assign(count, none);
        }
    });
}

// Hands the system back the whole free pages the heap keeps, where the C
// library can (glibc's malloc_trim): freeing a large block in the middle of
// the heap leaves its pages with the process, and a load that frees each
// parse segment as it copies it would otherwise hold both copies of the
// points at once. Costs a walk of the heap's free blocks; call it after
// freeing many megabytes, not after every block. Does nothing where a
// sanitizer's allocator has replaced the C library's.
void ReturnFreePages();

} // namespace drovik
