#pragma once

// The profile pane's figures, built on a thread of their own and reduced to the pictures' pixels.

#include "model/window_state.h"
#include "presentation/profile_series.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace drovik {

// What the pane asks to be built: a stretch of the selected activity, and
// the pictures' sizes the lines are reduced to.
struct ProfileRequest {
    int stretch = completeActivityStretch;
    double smoothingSeconds = 0;
    ProfileExtra extra = ProfileExtra::None;
    int columns = 100;      // of the profile picture
    double trackPixels = 100; // the track picture's longer side
};

// The box round the track's positions, in planar metres, the origin always
// inside it; a point without a position is passed over.
struct TrackBounds {
    double west = 0;
    double east = 0;
    double south = 0;
    double north = 0;
};

TrackBounds TrackBoundsOf(const std::vector<double>& trackX, const std::vector<double>& trackY);

// The lines of a series as a profile picture `columns` pixels wide draws
// them, with the spans of its upright axes (nothing where a line has no value).
struct ProfileLines {
    int columns = 0;
    std::vector<ChartPoint> values;
    std::vector<ChartPoint> elevations;
    std::vector<ChartPoint> heartRates;
    std::vector<ChartPoint> extras;
    std::vector<DistanceBand> bands;  // the stopped legs, at least a few pixels wide
    std::vector<double> boundaries;   // those the picture shows apart
    std::optional<ValueRange> valueRange; // MovingValueRange
    std::optional<ValueRange> elevationRange;
    std::optional<ValueRange> heartRateRange;
    std::optional<ValueRange> extraRange;
};

// The track and the stretch on it as a picture `pixels` across draws them.
struct TrackLines {
    double pixels = 0;
    std::vector<ChartPoint> track;
    std::vector<ChartPoint> stretch;
    TrackBounds bounds;
};

// One pass or so over the series for each line: the same on the builder's
// thread and on the window's after a resize.
void ReduceProfileLines(const ProfileSeries& series, int columns, ProfileLines& lines);
void ReduceTrackLines(const ProfileSeries& series, double pixels, TrackLines& lines);

// A profile built: false in `built` where the activity has no such stretch
// (or there was no memory for it), and the rest empty.
struct ProfilePicture {
    bool built = false;
    int stretch = completeActivityStretch;
    ProfileSeries series;
    ProfileLines lines;
    TrackLines track;
};

// Builds profiles on a thread of its own, one at a time, from a copy of the
// selected activity and the options: the window's state can change while it
// runs, and the window goes on drawing. A newer request supersedes the one
// running (its result is dropped, its work cut short where it can be) and
// any waiting; only the newest is built next. Without a thread the build
// runs on the caller's.
class ProfileBuilder : public QObject {
    Q_OBJECT

public:
    explicit ProfileBuilder(QObject* parent = nullptr);
    ~ProfileBuilder() override;

    // The profile of `request` of the selected activity of `state`, told
    // by Built once built, on the window's thread.
    void Build(const WindowState& state, const ProfileRequest& request);
    // No build asked for so far is told.
    void Cancel();
    // A build asked for is still to be told.
    bool Building() const { return waiting_ != nullptr || (running_ != nullptr && !running_->superseded.load()); }
signals:
    void Built(std::shared_ptr<ProfilePicture> picture);

private:
    friend class WindowProbe; // the window tests hold a build on its thread

    struct Job {
        std::uint64_t number = 0;
        ProfileRequest request;
        std::shared_ptr<WindowState> state; // the copy the build reads
        std::function<void()> observer;
        std::atomic<bool> superseded{false};
    };

    std::shared_ptr<WindowState> Copy(const WindowState& state);
    void Start(std::shared_ptr<Job> job);
    void Finished(const std::shared_ptr<Job>& job, std::shared_ptr<ProfilePicture> picture);

    std::uint64_t newest_ = 0;
    std::shared_ptr<Job> running_;
    std::shared_ptr<Job> waiting_;
    std::thread thread_;
    std::function<void()> observer_;
    // Copies no build reads any more, kept for the room of their arrays:
    // a million points copied into fresh memory cost several times more.
    std::vector<std::shared_ptr<WindowState>> spareCopies_;
};

} // namespace drovik
