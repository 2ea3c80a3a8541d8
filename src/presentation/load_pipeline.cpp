#include "presentation/load_pipeline.h"

#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "model/text.h"
#include "presentation/unit_format.h"
#include "readers/formats.h"
#include "readers/xml_file.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drovik {

std::vector<std::string> ActivityEntries(const LoadedFile& file)
{
    const std::int32_t width = DigitCount(file.activityCount());
    std::vector<std::string> entries;
    entries.reserve(file.activities.size());
    std::int32_t number = 0;
    for (const Activity& activity : file.activities) {
        ++number;
        entries.push_back(CutText(PrintC("%0*d: %s", width, number, activity.name.c_str())));
    }
    return entries;
}

namespace {

// Tells that memory ran out; a message that cannot be shown either is lost,
// rather than the exception leaving the core.
void ShowMemoryMessage(MessageSink& sink)
{
    try {
        sink.ShowMessage(notEnoughMemoryMessage);
    } catch (const std::bad_alloc&) {
    }
}

// What the steps after the reading cost, roughly, as parts of the whole
// load of a large file.
constexpr double readShare = 0.8;
constexpr double checkedShare = 0.85;
constexpr double measuredShare = 0.95;

// The file is read, listed, checked and measured aside; only then does it
// take the place of the file on screen. Running out of memory at any step
// before that leaves the earlier file, its selection and its table exactly
// as they were. A table that does not fit is told by the view (see
// TableView::rowsOutOfMemory): the file is loaded, its rows are not shown.
// A stop asked by `progress` at any step before that leaves everything as
// a refused file does, with no message.
LoadOutcome LoadNewFile(const ActivityFormat& format, WindowState& state, TableView& view,
                        const std::string& path, MessageSink& sink, const LoadProgress& progress)
{
    bool stopped = false;
    LoadProgress told;
    if (progress) {
        told = [&](double done) {
            stopped = stopped || !progress(done);
            return !stopped;
        };
    }
    if (!TellProgress(told, 0)) {
        return LoadOutcome::Cancelled;
    }
    LoadedFile loaded;
    std::vector<std::string> entries;
    bool inOrder = false;
    try {
        // A reader's own message can be what runs out of memory.
        if (!format.read(path, sink, loaded, told, readShare)) {
            return stopped ? LoadOutcome::Cancelled : LoadOutcome::ReaderFailed;
        }
        if (loaded.activityCount() > 0) {
            entries = ActivityEntries(loaded);
        }
        inOrder = CheckTimeSequence(loaded, sink);
        if (inOrder && TellProgress(told, checkedShare)) {
            ApplyTimeZone(loaded, state.timeZone);
            ComputeLapMetrics(loaded, state.movingThreshold);
        }
    } catch (const std::bad_alloc&) {
        ShowMemoryMessage(sink);
        return LoadOutcome::ReaderFailed;
    }
    // A file refused for its times has said so: it goes to its end.
    if (inOrder && (stopped || !TellProgress(told, measuredShare))) {
        FreeLoadedFile(loaded);
        return LoadOutcome::Cancelled;
    }

    state.selectedActivity = 0;
    if (!entries.empty()) {
        view.activityEntries.swap(entries);
    }
    if (inOrder) {
        std::swap(state.loadedFile, loaded);
    } else {
        FreeLoadedFile(state.loadedFile);
    }
    // The earlier file goes only now, after the new one is in its place.
    FreeLoadedFile(loaded);
    RebuildStatisticsTable(state, view);
    // Told, not asked: the file on screen has been replaced.
    TellProgress(progress, 1);
    return inOrder ? LoadOutcome::Loaded : LoadOutcome::TimeSequenceFailed;
}

} // namespace

bool HasActivityFileExtension(std::string_view path)
{
    return FindActivityFormat(path) != nullptr;
}

LoadOutcome LoadActivityFile(WindowState& state, TableView& view, const std::string& path,
                             MessageSink& sink, const LoadProgress& progress)
{
    if (const ActivityFormat* format = FindActivityFormat(path)) {
        return LoadNewFile(*format, state, view, path, sink, progress);
    }
    // Another extension reads nothing: the file on screen is processed again.
    try {
        state.selectedActivity = 0;
        if (state.loadedFile.activityCount() > 0) {
            std::vector<std::string> entries = ActivityEntries(state.loadedFile);
            view.activityEntries.swap(entries);
        }
        if (CheckTimeSequence(state.loadedFile, sink)) {
            ComputeLapMetrics(state.loadedFile, state.movingThreshold);
        } else {
            FreeLoadedFile(state.loadedFile);
        }
    } catch (const std::bad_alloc&) {
        ShowMemoryMessage(sink);
    }
    RebuildStatisticsTable(state, view);
    return LoadOutcome::NoReader;
}

} // namespace drovik
