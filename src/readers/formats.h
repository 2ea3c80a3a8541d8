// The activity file formats the program reads: one table that the load, the
// window's file dialog and drop rule, the report's texts and the checks of the
// desktop's file-type data are all built from.
#pragma once

#include "model/activity.h"
#include "model/load_progress.h"
#include "model/message_sink.h"

#include <span>
#include <string>
#include <string_view>

namespace drovik {

// A reader of one format: reads `path` and, when the whole file is accepted,
// assembles it into `file`. False: every message has been reported and
// `file` is untouched. `progress` hears of the reading up to `readShare`.
using ActivityFileReader = bool (*)(const std::string& path, MessageSink& sink, LoadedFile& file,
                                    const LoadProgress& progress, double readShare);

struct ActivityFormat {
    std::string_view extension; // with its dot, in lower case: ".gpx"
    std::string_view label;     // the name users know the format by: "GPX"
    std::string_view mimeType;  // the type the desktop files it under
    ActivityFileReader read;
};

// The formats in the order a file's extension is tried against them; the
// first is the file dialog's default.
std::span<const ActivityFormat> ActivityFormats();

// The format of the path's extension (the part of the file's name from its
// last dot, letter case ignored; a dot in a folder's name does not count),
// or null when no format has it.
const ActivityFormat* FindActivityFormat(std::string_view path);

// The extensions as a list in running text: ".gpx, .tcx or .fit" with
// `lastJoin` " or ".
std::string ExtensionsText(std::string_view lastJoin);

// The labels as a list in running text: "GPX, TCX & FIT" with `lastJoin` " & ".
std::string LabelsText(std::string_view lastJoin);

} // namespace drovik
