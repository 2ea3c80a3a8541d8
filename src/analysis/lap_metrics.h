#pragma once

// The totals of every leg, segment and activity, worked out once per load.

#include "model/activity.h"

namespace drovik {

// Legs, segment and activity totals, starts and finishes of every activity,
// and the cumulative distances of those whose resegmentLength is 0 (the
// points in time order), the paused seconds of the points' legs of those
// with timer pauses (Activity::pausedSeconds, left empty for the others),
// the channel figures of the segments and activities (ComputeChannelFigures);
// ends with SplitMovingStopped. Runs once per load, after CheckTimeSequence.
// `movingThreshold` is in km/h.
void ComputeLapMetrics(LoadedFile& file, double movingThreshold);

} // namespace drovik
