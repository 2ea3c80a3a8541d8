#pragma once

// The channels' figures and the climbing of the rows: the averages weighted
// by the legs' running seconds (their time outside the timer's pauses), the
// highest readings, and the ascent and descent of the elevations with a
// deadband.

#include "model/activity.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace drovik {

// Changes of elevation smaller than this, up or down from the last one
// counted, are taken for the noise of the device's readings: metres.
inline constexpr double climbDeadband = 3.0;

// The figures of a stretch, added up in order: its legs and its elevations.
class ChannelFigureSums {
public:
    explicit ChannelFigureSums(const PointChannels& channels);

    // The leg, or the piece of one, that ends at point `index` of the run of
    // `channels` and runs for `seconds` (0 or more): it counts for each
    // channel the point has, weighing `seconds` x the point's value, and its
    // value for the channel's maximum, where the channel has one. A 0 is left
    // out of the average of a channel whose row says so (as devices leave
    // out the legs where the pedals stood); other zeros count. A caller
    // passes only legs whose legTime is above 0.
    void AddLeg(std::size_t index, double seconds);
    // A point of the stretch that ends no leg of it, such as its first: its
    // values count for the maxima, nothing for the averages.
    void AddPoint(std::size_t index);
    // The next elevation of the stretch, in metres.
    void AddElevation(double metres);
    // For every point of [first, end) in order: AddLeg weighing its legTime
    // less its paused seconds (`paused`, one per point of the activity, or
    // null for none) when its legTime is above 0, else AddPoint when it
    // starts a segment (the run's first point, or its segment number differs
    // from the one before), then AddElevation when it has an elevation: the
    // figures of a whole run, a column at a time.
    void AddRun(const TrackPoint* points, const PointChannels& channels, const std::int32_t* paused,
                std::size_t first, std::size_t end);

    ChannelFigures Figures() const;

private:
    template <bool Paused>
    void AddRunOf(const TrackPoint* points, const PointChannels& channels, const std::int32_t* paused,
                  std::size_t first, std::size_t end);

    struct Weighted {
        double sum = 0;     // seconds x value
        double seconds = 0; // of the legs counted
    };
    // The columns, in the order of allChannels: null for an empty one.
    std::array<const float*, channelCount> columns_{};
    std::array<std::size_t, channelCount> sizes_{};
    std::array<Weighted, channelCount> averages_{};
    // The highest reading of each channel with a maximum.
    std::array<double, channelCount> maxima_ = NoMaxima();

    static constexpr std::array<double, channelCount> NoMaxima()
    {
        std::array<double, channelCount> maxima{};
        maxima.fill(ChannelFigures::none);
        return maxima;
    }
    std::int64_t elevations_ = 0;
    double reference_ = 0; // the last elevation counted
    double ascent_ = 0;
    double descent_ = 0;
};

// The figures of every segment of the activity, over its own points, and of
// the whole activity, over all of them in order, from the legs the lap
// metrics measured: the whole activity's pass and the segments' side by side,
// none for an activity whose points have no channel and no elevation.
void ComputeChannelFigures(Activity& activity);

// An equal-distance window as its figures see it: the start point p (the
// last at or before its start) and the end point q (the last at or before
// its end), where between points it starts and ends, and its interpolated
// start and end times.
struct WindowCut {
    std::int32_t start = 0;     // p, below the last point
    std::int32_t end = 0;       // q, p or later
    bool startsOnPoint = false; // it starts at point p
    double startFraction = 0;   // else this far into the leg p to p + 1, by distance
    bool endsOnPoint = false;   // it ends at point q
    double endFraction = 0;     // else this far into the leg q to q + 1, by distance
    double startTime = 0;       // seconds, as the window's duration takes them
    double endTime = 0;
};

// The figures of the window: its whole legs as the rows of the segments count
// them, its first and last pieces of a leg weighing the share of the leg's
// time the window holds times the leg's running share (running seconds over
// legTime), and its elevations from the one interpolated at its start to the
// one interpolated at its end, each where both points of its leg have one.
// The maxima take the points whose time lies in the window and
// the ends of the pieces. Nothing is looked at for an activity without
// channels or elevations.
ChannelFigures WindowChannelFigures(const Activity& activity, const WindowCut& cut);

} // namespace drovik
