#pragma once

// A hint to the system for the large buffers a load fills.

#include <cstddef>

namespace drovik {

// Tells the system that a large buffer about to be filled is best backed by
// large pages, where it offers them: a million points fill some 200 MB, and
// faulting that in 4 kB pages costs more than reading the file. A hint only;
// nothing changes where the system has no such pages.
void AdviseLargePages(const void* data, std::size_t bytes);

} // namespace drovik
