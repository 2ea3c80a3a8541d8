#pragma once

// The GPX reader: tracks, segments and points of a GPX file as activities,
// segments and points.

#include "model/activity.h"
#include "model/load_progress.h"
#include "model/message_sink.h"
#include "model/parse_list.h"
#include "readers/chunked_reading.h"

#include <string>

namespace drovik {

// Reads a GPX file and, when the whole file is accepted, assembles it into
// `file`. False: every message has been reported and `file` is untouched.
// `progress` hears of the reading, up to `readShare`, and may stop it before
// `file` is touched; a stopped read shows no message.
bool ReadGpxFile(const std::string& path, MessageSink& sink, LoadedFile& file);
bool ReadGpxFileWithProgress(const std::string& path, MessageSink& sink, LoadedFile& file,
                              const LoadProgress& progress, double readShare);

// Reads a GPX file into `list` without assembling it, a large file in chunks
// as `options` say. False: every message has been reported and `list` is
// empty. ReadGpxFile reads with the default options; tests set small chunks.
// A read stopped by options.progress shows no message.
bool ReadGpxParseList(const std::string& path, MessageSink& sink, ParseList& list,
                      const ChunkingOptions& options);

} // namespace drovik
