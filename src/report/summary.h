#pragma once

// drovik-report --summary: the numbers lines of many files at once.

#include "model/window_state.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// Where a summary's results go when they are not for stdout and stderr: the
// header and the files' lines in file order, and each refused file or path
// with its messages, word for word. Called on the thread that runs the
// summary only.
class SummaryReceiver {
public:
    virtual ~SummaryReceiver() = default;
    virtual void Lines(std::string_view text) = 0;
    virtual void Refused(const std::string& path, const std::vector<std::string>& messages) = 0;
};

// drovik-report --summary: the numbers lines of every activity of many
// files, for archives of a season, a club or a coach's athletes.
struct SummaryOptions {
    std::vector<std::string> paths; // files and folders as given
    bool recursive = false;         // folders with all their subfolders
    bool allRows = false;           // every row of every activity, not only the complete one
    bool showInformation = false;   // the FIT reader's lines about activity messages
    bool useMiles = true;           // the units that the threshold and segment-length texts are in
    bool showSpeed = false;
    std::optional<std::string> threshold;     // as typed into the window
    std::optional<std::string> segmentLength; // as typed into the window
    TimeZoneChoice timeZone;                  // the zone of the times of day
    // Takes the lines and refusals instead of stdout and stderr (no progress
    // line then) when set.
    SummaryReceiver* receiver = nullptr;
};

// Exit statuses of the summary, as of the report.
constexpr int summaryAllRead = 0;
constexpr int summarySomeRefused = 1;
constexpr int summaryUsageError = 2;

// Finds the .gpx, .tcx and .fit files (letter case ignored) of the paths,
// reads them in parallel on all cores, one file per thread at a time with
// the lines of up to four files per thread waiting to be written, and
// writes the header and their lines to stdout in byte order of their paths.
// Every message goes to stderr behind the path it concerns; a refused file
// never stops the run. With stderr on a terminal a progress line there says
// how many files are done and refused. Returns summaryAllRead,
// summarySomeRefused when any file or folder was refused or stdout could not
// be written, or summaryUsageError (after its message) for an entry that no
// activity could take.
int RunSummary(const SummaryOptions& options);

} // namespace drovik
