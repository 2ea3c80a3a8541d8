#pragma once

#include "model/activity.h"
#include "model/message_sink.h"

#include <string>

namespace drovik {

// Reads a GPX file and, when the whole file is accepted, assembles it into
// `file`. False: every message has been reported and `file` is untouched.
bool ReadGpxFile(const std::string& path, MessageSink& sink, LoadedFile& file);

} // namespace drovik
