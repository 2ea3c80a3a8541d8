#pragma once

// How many points make a slice worth a thread of its own, for every pass
// over an activity's points that shares its work among threads.

#include "model/parallel_work.h"

#include <cstddef>

namespace drovik {

// The least number of points a slice of such a pass gets: a run of fewer
// than twice as many is worked through on the calling thread alone.
inline std::size_t PointsPerThread()
{
    return MinimumSlice(16384);
}

} // namespace drovik
