#pragma once

#include "model/activity.h"

namespace drovik {

// Legs, segment and activity totals, starts and finishes of every activity;
// ends with SplitMovingStopped. Runs once per load, after CheckTimeSequence.
// `movingThreshold` is in km/h.
void ComputeLapMetrics(LoadedFile& file, double movingThreshold);

} // namespace drovik
