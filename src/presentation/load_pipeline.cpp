#include "presentation/load_pipeline.h"

#include "analysis/lap_metrics.h"
#include "analysis/time_sequence.h"
#include "model/text.h"
#include "presentation/unit_format.h"
#include "readers/fit/fit_reader.h"
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"

#include <string_view>

namespace drovik {

namespace {

enum class Reader { None, Gpx, Tcx, Fit };

// The extension runs from the last dot of the file's name (tour.2012.gpx is
// a GPX file); a dot in a folder's name does not count.
std::string_view ExtensionOf(std::string_view path)
{
    const std::size_t separator = path.find_last_of('/');
    const std::string_view name = separator == std::string_view::npos ? path
                                                                       : path.substr(separator + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

Reader ReaderFor(std::string_view path)
{
    const std::string_view extension = ExtensionOf(path);
    if (EqualsIgnoringCase(extension, ".gpx")) {
        return Reader::Gpx;
    }
    if (EqualsIgnoringCase(extension, ".tcx")) {
        return Reader::Tcx;
    }
    if (EqualsIgnoringCase(extension, ".fit")) {
        return Reader::Fit;
    }
    return Reader::None;
}

void FillActivityList(const LoadedFile& file, TableView& view)
{
    const std::int32_t width = DigitCount(file.activityCount());
    view.activityEntries.clear();
    std::int32_t number = 0;
    for (const Activity& activity : file.activities) {
        ++number;
        view.activityEntries.push_back(
            CutText(PrintC("%0*d: %s", width, number, activity.name.c_str())));
    }
}

} // namespace

bool HasActivityFileExtension(std::string_view path)
{
    return ReaderFor(path) != Reader::None;
}

LoadOutcome LoadActivityFile(WindowState& state, TableView& view, const std::string& path,
                             MessageSink& sink)
{
    LoadOutcome outcome = LoadOutcome::Loaded;
    bool read = true;
    switch (ReaderFor(path)) {
    case Reader::Gpx:
        read = ReadGpxFile(path, sink, state.loadedFile);
        break;
    case Reader::Tcx:
        read = ReadTcxFile(path, sink, state.loadedFile);
        break;
    case Reader::Fit:
        read = ReadFitFile(path, sink, state.loadedFile);
        break;
    case Reader::None:
        // Another extension reads nothing: the file on screen is processed again.
        outcome = LoadOutcome::NoReader;
        break;
    }
    if (!read) {
        return LoadOutcome::ReaderFailed;
    }

    state.selectedActivity = 0;
    if (state.loadedFile.activityCount() > 0) {
        FillActivityList(state.loadedFile, view);
    }
    if (CheckTimeSequence(state.loadedFile, sink)) {
        ComputeLapMetrics(state.loadedFile, state.movingThreshold);
    } else {
        FreeLoadedFile(state.loadedFile);
        outcome = LoadOutcome::TimeSequenceFailed;
    }
    RebuildStatisticsTable(state, view);
    return outcome;
}

} // namespace drovik
