#pragma once

// The step from what a reader grew to the file on screen, the same for every format.

#include "model/activity.h"
#include "model/message_sink.h"
#include "model/parse_list.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace drovik {

// The last step of every successful read: builds a new file from the list,
// dropping segments of fewer than two points and activities left without
// segments, ordering each activity's segments by earliest time, packing the
// points, copying the lap totals of the lap kinds and naming the file after
// the last component of `path`; then it replaces `file` and frees the
// previous one. The list is consumed and left zeroed.
// Returns false only when memory ran out; "Not enough memory to load the file"
// has then been shown and `file` is left exactly as it was.
bool AssembleLoadedFile(ParseList& list, std::string_view path, LoadedFile& file,
                        MessageSink& sink);

// The order a selection sort leaves `keys` in, when each pass takes the first
// smallest key of the remaining positions (a later key wins only when strictly
// smaller) and swaps it into place. Entry P of the result is the index in
// `keys` of the element that ends at position P. Costs O(n log n).
std::vector<std::size_t> SelectionSortOrder(const std::vector<double>& keys);

// The last component of a path: what follows its last "/" (and, on Windows,
// its last "\" or ":"), cut to 255 bytes.
std::string LastPathComponent(std::string_view path);

} // namespace drovik
