#pragma once

#include "model/activity.h"

namespace drovik {

// Stopped and moving figures of every segment and activity: a leg is stopped
// when its speed is strictly below movingThreshold (km/h) / 3.6 m/s.
void SplitMovingStopped(LoadedFile& file, double movingThreshold);

} // namespace drovik
