#pragma once

#include "model/activity.h"
#include "model/message_sink.h"

#include <string>

namespace drovik {

// Reads a TCX file and, when the whole file is accepted, assembles it into
// `file`. False: every message has been reported and `file` is untouched.
bool ReadTcxFile(const std::string& path, MessageSink& sink, LoadedFile& file);

} // namespace drovik
