#pragma once

// The FIT reader: the file's sessions, laps and records as activities,
// segments and points.

#include "model/activity.h"
#include "model/load_progress.h"
#include "model/message_sink.h"
#include "model/parse_list.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace drovik {

// Reads a FIT file and, when it decodes, assembles it into `file`. A file cut
// after its first point loads what it holds before the cut, with the message
// "NAME ends early: showing what it holds up to HH:MM:SS" (the local time of
// its latest point). False:
// every message has been reported and `file` is untouched. `progress` hears
// once the file is read, at `readShare`, and may stop the load before `file`
// is touched; a stopped read shows no message.
bool ReadFitFile(const std::string& path, MessageSink& sink, LoadedFile& file);
bool ReadFitFileWithProgress(const std::string& path, MessageSink& sink, LoadedFile& file,
                              const LoadProgress& progress, double readShare);

// Reads a FIT file into `list` without assembling it: sessions separate
// activities, laps close segments, records with a time and a position become
// points. The line about each activity message goes to `sink` as information
// (without a line end). False: `failure` holds the text to show, and `list`
// may hold what was read before the fault; it is the caller's to free.
// When the system refused the file, `reason`, if given, gets its words.
// A file that ends after its header but before its CRC (the device stopped
// writing) is refused too, unless `endsEarly` is given: the list then holds
// the messages that were whole before the cut, and *endsEarly is set.
bool ParseFitFile(const std::string& path, ParseList& list, MessageSink& sink, std::string& failure,
                  std::string* reason = nullptr, bool* endsEarly = nullptr);

// The same for the bytes of a file in memory, given to the streaming decoder
// in one piece. ParseFitFile gives what this gives for the file's bytes,
// though it reads most files with the decoder's whole-file mode
// (fit_image_reader.h).
bool ParseFitBytes(const std::uint8_t* bytes, std::size_t size, ParseList& list, MessageSink& sink,
                   std::string& failure, bool* endsEarly = nullptr);

} // namespace drovik
