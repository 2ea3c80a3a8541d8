#pragma once

// The check that every segment's times run one way, before anything is measured.

#include "model/activity.h"
#include "model/message_sink.h"

namespace drovik {

// Makes the times of every segment run one way (reversing backward ones) and
// sets each activity's resegmentLength to 0 or -1; the cumulative distances
// are all 0 where it is -1, and ComputeLapMetrics adds them up where it is 0.
// False after the first segment whose times go both up and down; its message
// has then been reported.
bool CheckTimeSequence(LoadedFile& file, MessageSink& sink);

} // namespace drovik
