#pragma once

// How much of each segment and activity was spent moving and how much stopped.

#include "model/activity.h"

#include <vector>

namespace drovik {

// Stopped and moving figures of every segment and activity: a leg is stopped
// when its speed is strictly below movingThreshold (km/h) / 3.6 m/s.
void SplitMovingStopped(LoadedFile& file, double movingThreshold);

// The speed in metres per second below which a leg is stopped.
double StoppedBelow(double movingThreshold);

// The split of one activity whose stopped legs are marked already: `stopped`
// holds 1 for each point whose leg is stopped and 0 for the others, one per
// point of the activity; when it is empty, each leg is tested here. The
// figures are those of SplitMovingStopped.
void SplitActivity(Activity& activity, double stoppedBelow, const std::vector<unsigned char>& stopped);

} // namespace drovik
