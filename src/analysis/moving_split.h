#pragma once

// How much of each segment and activity was spent moving and how much stopped.

#include "analysis/stopped_legs.h"
#include "model/activity.h"

#include <vector>

namespace drovik {

// Stopped and moving figures of every segment and activity, the legs judged
// by StoppedInSplit (stopped_legs.h) against the threshold in km/h. A stopped
// leg adds its legTime to its segment's stopped time; in a segment with lap
// totals, whose duration is the device's timer time, it adds only the
// seconds outside the timer's pauses (legTime less its pausedSeconds).
void SplitMovingStopped(LoadedFile& file, double movingThreshold);

// The split of one activity whose legs are marked already: `marks` holds
// SplitMark of every point's leg (legStopped or legMoving), one per point of
// the activity; when it is empty, or the activity has paused seconds, each
// leg is tested here. The figures are those of SplitMovingStopped.
void SplitActivity(Activity& activity, double stoppedBelow, const std::vector<LegMark>& marks);

} // namespace drovik
