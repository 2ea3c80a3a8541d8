#pragma once

// Opening an activity file from start to finish, one road for the window and the report.

#include "model/load_progress.h"
#include "model/message_sink.h"
#include "model/window_state.h"
#include "presentation/statistics_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace drovik {

enum class LoadOutcome {
    Loaded,             // read, checked and measured; the table shows it
    ReaderFailed,       // the reader refused the file; nothing changed
    TimeSequenceFailed, // read, but a segment's times go both ways: no file is left
    NoReader,           // not a .gpx, .tcx or .fit name: the file on screen was processed again
    Cancelled,          // `progress` asked to stop before the file took its place: nothing changed
};

// Opening a chosen file, after its folder has been remembered: the reader of
// its extension (letter case ignored, the extension from the last dot), then
// selection 0, the activity list, the time-sequence check, the lap metrics (or
// freeing the file when the check fails) and the table rebuild. The window and
// the report command both open files through this one operation. `progress`
// hears of every step; until the new file takes the place of the one on
// screen it may stop the load, which then leaves everything as a refused
// file does and shows nothing (a file refused for its times has shown its
// message and goes to its end).
LoadOutcome LoadActivityFile(WindowState& state, TableView& view, const std::string& path,
                             MessageSink& sink, const LoadProgress& progress = {});

// The activity list's entries of a file: "1: NAME", the numbers padded to
// the widest.
std::vector<std::string> ActivityEntries(const LoadedFile& file);

// True when the path's extension is one of ActivityFormats() (letter case
// ignored, the extension from the last dot), the names that have a reader.
bool HasActivityFileExtension(std::string_view path);

} // namespace drovik
