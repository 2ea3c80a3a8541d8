// The profile's figures built off the window's thread, and their reduction to the pixels.
#include "shell/profile_builder.h"

#include "model/thread_start.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace drovik {
namespace {

constexpr int stoppedBandPixels = 3;
// A point every two pixels or so: the track is a small picture, and its
// line's outline costs in proportion to its points.
constexpr double trackCellPixels = 2;

// The lowest and highest of the values that are numbers.
std::optional<ValueRange> FiniteRange(const std::vector<double>& values)
{
    std::optional<ValueRange> range;
    for (const double v : values) {
        if (std::isfinite(v)) {
            range = range ? ValueRange{std::min(range->low, v), std::max(range->high, v)} : ValueRange{v, v};
        }
    }
    return range;
}

std::vector<ChartPoint> ReducedLine(const ProfileSeries& series, const std::vector<double>& values, int columns)
{
    return values.empty() ? std::vector<ChartPoint>{}
                          : ReduceToColumns(series.distance, values, series.from, series.to, columns);
}

} // namespace

TrackBounds TrackBoundsOf(const std::vector<double>& trackX, const std::vector<double>& trackY)
{
    TrackBounds bounds;
    const auto n = static_cast<std::int32_t>(trackX.size());
    for (std::int32_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (std::isnan(trackX[k]) || std::isnan(trackY[k])) {
            continue;
        }
        bounds.west = std::min(bounds.west, trackX[k]);
        bounds.east = std::max(bounds.east, trackX[k]);
        bounds.south = std::min(bounds.south, trackY[k]);
        bounds.north = std::max(bounds.north, trackY[k]);
    }
    return bounds;
}

void ReduceProfileLines(const ProfileSeries& series, int columns, ProfileLines& lines)
{
    lines.columns = columns;
    // A stop shows at least three pixels wide, so that a short one is seen.
    lines.bands = StoppedBands(series, std::max(1, columns / stoppedBandPixels));
    lines.boundaries = VisibleBoundaries(series, columns);
    lines.values = ReducedLine(series, series.value, columns);
    lines.elevations = ReducedLine(series, series.elevation, columns);
    lines.heartRates = ReducedLine(series, series.heartRate, columns);
    lines.extras = ReducedLine(series, series.extraChannel, columns);
    lines.valueRange = MovingValueRange(series);
    lines.elevationRange.reset();
    if (!series.elevation.empty()) {
        const auto [lowest, highest] = std::minmax_element(series.elevation.begin(), series.elevation.end());
        lines.elevationRange = ValueRange{*lowest, *highest};
    }
    lines.heartRateRange = FiniteRange(series.heartRate);
    lines.extraRange = FiniteRange(series.extraChannel);
}

void ReduceTrackLines(const ProfileSeries& series, double pixels, TrackLines& lines)
{
    lines.pixels = pixels;
    lines.bounds = TrackBoundsOf(series.trackX, series.trackY);
    const TrackBounds& bounds = lines.bounds;
    const double cell = trackCellPixels * std::max(bounds.east - bounds.west, bounds.north - bounds.south) / pixels;
    const auto n = static_cast<std::int32_t>(series.trackX.size());
    lines.track = ReducePath(series.trackX, series.trackY, 0, n, cell);
    lines.stretch = ReducePath(series.trackX, series.trackY, series.firstPoint,
                               static_cast<std::int32_t>(series.distance.size()), cell);
}

namespace {

// The whole build of one request, on the builder's thread. A superseded
// build stops between its steps: its result is never shown.
std::shared_ptr<ProfilePicture> BuildPicture(const WindowState& state, const ProfileRequest& request,
                                             const std::atomic<bool>& superseded)
{
    auto picture = std::make_shared<ProfilePicture>();
    picture->stretch = request.stretch;
    try {
        if (!BuildProfileSeries(state, request.stretch, picture->series, request.smoothingSeconds) ||
            superseded.load()) {
            return picture;
        }
        AddChannelLines(state, request.extra, picture->series);
        if (superseded.load()) {
            return picture;
        }
        ReduceProfileLines(picture->series, request.columns, picture->lines);
        if (superseded.load()) {
            return picture;
        }
        ReduceTrackLines(picture->series, request.trackPixels, picture->track);
        picture->built = true;
    } catch (const std::bad_alloc&) {
        picture->series = ProfileSeries{};
        picture->lines = ProfileLines{};
        picture->track = TrackLines{};
    }
    return picture;
}

} // namespace

ProfileBuilder::ProfileBuilder(QObject* parent) : QObject(parent)
{
}

ProfileBuilder::~ProfileBuilder()
{
    if (running_ != nullptr) {
        running_->superseded.store(true);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::shared_ptr<WindowState> ProfileBuilder::Copy(const WindowState& state)
{
    std::shared_ptr<WindowState> copy;
    if (!spareCopies_.empty()) {
        copy = std::move(spareCopies_.back());
        spareCopies_.pop_back();
    } else {
        copy = std::make_shared<WindowState>();
    }
    // The options whole, through the settings, as a load takes them; of the
    // file only the selected activity, which is all a profile reads.
    SavedSettings options;
    ReturnOptions(state, options);
    TakeOptions(*copy, options);
    copy->selectedActivity = 0;
    std::vector<Activity>& activities = copy->loadedFile.activities;
    if (state.selectedActivity >= 0 && state.selectedActivity < state.loadedFile.activityCount()) {
        activities.resize(1);
        // Assigned, not constructed: the arrays keep their room.
        activities[0] = state.loadedFile.activities[static_cast<std::size_t>(state.selectedActivity)];
    } else {
        activities.clear();
    }
    return copy;
}

void ProfileBuilder::Build(const WindowState& state, const ProfileRequest& request)
{
    auto job = std::make_shared<Job>();
    job->number = ++newest_;
    job->request = request;
    job->observer = observer_;
    try {
        job->state = Copy(state);
    } catch (const std::bad_alloc&) {
        // Nothing to build from: the build finds no activity and says so.
        spareCopies_.clear();
        job->state = std::make_shared<WindowState>();
    }
    if (running_ != nullptr) {
        running_->superseded.store(true);
        if (waiting_ != nullptr) {
            spareCopies_.push_back(std::move(waiting_->state));
        }
        waiting_ = std::move(job);
        return;
    }
    Start(std::move(job));
}

void ProfileBuilder::Cancel()
{
    ++newest_;
    if (running_ != nullptr) {
        running_->superseded.store(true);
    }
    waiting_.reset();
    spareCopies_.clear();
}

void ProfileBuilder::Start(std::shared_ptr<Job> job)
{
    running_ = job;
    const auto work = [this, job] {
        if (job->observer) {
            job->observer();
        }
        std::shared_ptr<ProfilePicture> picture = BuildPicture(*job->state, job->request, job->superseded);
        // Told on the window's thread; dropped with the builder if it is gone.
        QMetaObject::invokeMethod(
            this, [this, job, picture]() mutable { Finished(job, std::move(picture)); }, Qt::QueuedConnection);
    };
    if (!StartThread(thread_, work)) {
        // No thread: the window waits for this one, as for a load without one.
        Finished(job, BuildPicture(*job->state, job->request, job->superseded));
    }
}

void ProfileBuilder::Finished(const std::shared_ptr<Job>& job, std::shared_ptr<ProfilePicture> picture)
{
    if (thread_.joinable()) {
        thread_.join();
    }
    running_.reset();
    // The thread has ended: nothing reads the copy any more. A cancelled
    // build's is let go, the memory of a pane with nothing to show.
    if (spareCopies_.empty() && (job->number == newest_ || waiting_ != nullptr)) {
        spareCopies_.push_back(std::move(job->state));
    }
    job->state.reset();
    if (waiting_ != nullptr) {
        Start(std::move(waiting_));
        return;
    }
    if (job->number == newest_ && !job->superseded.load()) {
        emit Built(std::move(picture));
    }
}

} // namespace drovik
