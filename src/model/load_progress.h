#pragma once

// How a load tells whoever started it how far it has come, and hears whether to go on.

#include <functional>

namespace drovik {

// How far a load has come, as a part of the whole from 0 to 1, told to
// whoever started it at each of its steps; the answer false asks the load to
// stop. Called on the thread that runs the load, never on two threads at
// once, with parts that never go down. An empty one is never called: the
// report command loads without it.
using LoadProgress = std::function<bool(double done)>;

// Tells `progress`, when there is one, and passes on its answer; true without one.
inline bool TellProgress(const LoadProgress& progress, double done)
{
    return !progress || progress(done);
}

} // namespace drovik
