#pragma once

#include "model/activity.h"
#include "model/message_sink.h"

namespace drovik {

// Makes the times of every segment run one way (reversing backward ones),
// sets each activity's resegmentLength to 0 or -1 and fills its cumulative
// distances. False after the first segment whose times go both up and down;
// its message has then been reported.
bool CheckTimeSequence(LoadedFile& file, MessageSink& sink);

} // namespace drovik
