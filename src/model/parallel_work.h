#pragma once

#include <cstddef>
#include <functional>

namespace drovik {

// Runs work(begin, end) over consecutive slices that cover [0, count), on up
// to a few threads at once when each gets at least `minimumSlice` items, and
// returns when all are done. Slices must be independent: each writes only
// its own items, so the results are those of one pass in order. Where a
// thread cannot be started its slice runs on the calling thread.
void RunInSlices(std::size_t count, std::size_t minimumSlice,
                 const std::function<void(std::size_t begin, std::size_t end)>& work);

// Has the system fault in the whole pages of a buffer about to be written
// (a hint: nothing happens where it cannot), so that the zeroing of fresh
// pages is done by the thread that asks.
void PopulatePages(void* data, std::size_t bytes);

} // namespace drovik
