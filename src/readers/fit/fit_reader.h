#pragma once

#include "model/activity.h"
#include "model/message_sink.h"

#include <string>

namespace drovik {

// Reads a FIT file and, when it decodes, assembles it into `file`. False:
// every message has been reported and `file` is untouched.
bool ReadFitFile(const std::string& path, MessageSink& sink, LoadedFile& file);

} // namespace drovik
