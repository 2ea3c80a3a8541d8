#pragma once

// The TCX reader: the activities, laps and trackpoints of a TCX file as
// activities, segments and points.

#include "model/activity.h"
#include "model/load_progress.h"
#include "model/message_sink.h"
#include "model/parse_list.h"
#include "readers/chunked_reading.h"

#include <string>

namespace drovik {

// Reads a TCX file and, when the whole file is accepted, assembles it into
// `file`. False: every message has been reported and `file` is untouched.
// `progress` hears of the reading, up to `readShare`, and may stop it before
// `file` is touched; a stopped read shows no message.
bool ReadTcxFile(const std::string& path, MessageSink& sink, LoadedFile& file);
bool ReadTcxFileWithProgress(const std::string& path, MessageSink& sink, LoadedFile& file,
                              const LoadProgress& progress, double readShare);

// Reads a TCX file into `list` without assembling it, a large file in chunks
// as `options` say, with the same list and messages as a read line by line.
// False: every message has been reported and `list` is empty. ReadTcxFile
// reads with the default options; tests set small chunks. A read stopped by
// options.progress shows no message.
bool ReadTcxParseList(const std::string& path, MessageSink& sink, ParseList& list,
                      const ChunkingOptions& options);

} // namespace drovik
