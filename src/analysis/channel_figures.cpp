#include "analysis/channel_figures.h"

#include "model/point_slices.h"

#include <algorithm>
#include <cmath>

namespace drovik {

namespace {

// A reading of channel c for the maximum, where the channel has one.
[[gnu::always_inline]] inline void CountMaximum(std::size_t c, float value, double& maximum)
{
    if (channelTable[c].hasMaximum && !(value <= maximum)) {
        maximum = value;
    }
}

// A reading of channel c that ends a leg of `seconds`: for the maximum, and
// for the average but where the channel's row leaves its zeros out.
template <typename Weighted>
[[gnu::always_inline]] inline void CountReading(std::size_t c, float value, double seconds, Weighted& weighted,
                                                double& maximum)
{
    CountMaximum(c, value, maximum);
    if (channelTable[c].zero == ZeroRule::LeftOutOfAverage && value == 0) {
        return;
    }
    weighted.sum += seconds * static_cast<double>(value);
    weighted.seconds += seconds;
}

} // namespace

ChannelFigureSums::ChannelFigureSums(const PointChannels& channels)
{
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const std::vector<float>& column = channels.column(allChannels[c]);
        columns_[c] = column.empty() ? nullptr : column.data();
        sizes_[c] = column.size();
    }
}

void ChannelFigureSums::AddLeg(std::size_t index, double seconds)
{
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (columns_[c] == nullptr || index >= sizes_[c]) {
            continue;
        }
        const float value = columns_[c][index];
        if (!std::isnan(value)) {
            CountReading(c, value, seconds, averages_[c], maxima_[c]);
        }
    }
}

void ChannelFigureSums::AddPoint(std::size_t index)
{
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (!channelTable[c].hasMaximum || columns_[c] == nullptr || index >= sizes_[c]) {
            continue;
        }
        const float value = columns_[c][index];
        if (!std::isnan(value)) {
            CountMaximum(c, value, maxima_[c]);
        }
    }
}

void ChannelFigureSums::AddElevation(double metres)
{
    ++elevations_;
    if (elevations_ == 1) {
        reference_ = metres;
        return;
    }
    if (metres - reference_ >= climbDeadband) {
        ascent_ += metres - reference_;
        reference_ = metres;
    } else if (reference_ - metres >= climbDeadband) {
        descent_ += reference_ - metres;
        reference_ = metres;
    }
}

void ChannelFigureSums::AddRun(const TrackPoint* points, const PointChannels& channels,
                               const std::int32_t* paused, std::size_t first, std::size_t end)
{
    // Without pauses every leg runs for its whole time: that loop reads
    // nothing more than it always has.
    if (paused == nullptr) {
        AddRunOf<false>(points, channels, paused, first, end);
    } else {
        AddRunOf<true>(points, channels, paused, first, end);
    }
}

template <bool Paused>
void ChannelFigureSums::AddRunOf(const TrackPoint* points, const PointChannels& channels,
                                 const std::int32_t* paused, std::size_t first, std::size_t end)
{
    // One walk over the points, which are the bulk of what is read: each sum
    // still takes its legs in the order of the points, as leg by leg.
    std::array<std::size_t, channelCount> stops{};
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        stops[c] = columns_[c] == nullptr ? first : std::min(end, sizes_[c]);
    }
    const std::size_t knownStop = std::min(end, channels.elevationKnown.size());
    const std::uint8_t* const known = channels.elevationKnown.data();
    std::array<Weighted, channelCount> weighted = averages_;
    std::array<double, channelCount> maxima = maxima_;
    for (std::size_t k = first; k < end; ++k) {
        const TrackPoint& point = points[k];
        if (point.legTime > 0) {
            double seconds = point.legTime;
            if constexpr (Paused) {
                seconds = point.legTime - paused[k];
            }
            ForEachChannel([&](auto c) {
                if (k < stops[c]) {
                    const float value = columns_[c][k];
                    if (!std::isnan(value)) {
                        CountReading(c, value, seconds, weighted[c], maxima[c]);
                    }
                }
            });
        } else if (k == first || point.segmentNumber != points[k - 1].segmentNumber) {
            // A segment's first point ends no leg, but its readings are those
            // of the row as any other's for the maxima.
            ForEachChannel([&](auto c) {
                if (channelTable[c].hasMaximum && k < stops[c]) {
                    const float value = columns_[c][k];
                    if (!std::isnan(value)) {
                        CountMaximum(c, value, maxima[c]);
                    }
                }
            });
        }
        if (k < knownStop && known[k] != 0) {
            AddElevation(point.elevation);
        }
    }
    averages_ = weighted;
    maxima_ = maxima;
}

ChannelFigures ChannelFigureSums::Figures() const
{
    ChannelFigures figures;
    for (std::size_t place = 0; place < channelFigureCount; ++place) {
        const ChannelFigureOf figure = channelFigures[place];
        const std::size_t c = ChannelIndex(figure.channel);
        if (figure.figure == ChannelFigure::Maximum) {
            // A maximum is one point's value, kept as a float.
            figures[place] = maxima_[c];
            figures.keptAsFloat = static_cast<std::uint16_t>(figures.keptAsFloat | (1u << place));
        } else {
            const Weighted& weighted = averages_[c];
            figures[place] = weighted.seconds > 0 ? weighted.sum / weighted.seconds : ChannelFigures::none;
        }
    }
    if (elevations_ >= 2) {
        figures.ascent = ascent_;
        figures.descent = descent_;
    }
    return figures;
}

namespace {

// The paused seconds of every point, or null for an activity without pauses.
const std::int32_t* PausedSecondsOf(const Activity& activity)
{
    const std::vector<std::int32_t>& paused = activity.pausedSeconds;
    return !paused.empty() && paused.size() == activity.points.size() ? paused.data() : nullptr;
}

// The figures of the points [first, end) in order, each leg by the point
// that ends it: a first point of a segment ends no leg, its legTime is 0.
ChannelFigures FiguresOfRun(const Activity& activity, std::size_t first, std::size_t end)
{
    ChannelFigureSums sums(activity.channels);
    sums.AddRun(activity.points.data(), activity.channels, PausedSecondsOf(activity), first, end);
    return sums.Figures();
}

} // namespace

void ComputeChannelFigures(Activity& activity)
{
    if (activity.channels.empty()) {
        activity.channelFigures = ChannelFigures();
        for (Segment& segment : activity.segments) {
            segment.channelFigures = ChannelFigures();
        }
        return;
    }
    // The whole activity's pass and each segment's are independent, each in
    // the order of its points, so they run side by side: task 0 is the whole
    // activity, task j + 1 segment j. A file of one segment takes two threads.
    const std::size_t count = activity.points.size();
    const std::size_t tasks = activity.segments.size() + 1;
    const std::size_t perTask = count < 2 * PointsPerThread() ? tasks : 1;
    RunInSlices(tasks, perTask, [&activity, count](std::size_t begin, std::size_t end) {
        for (std::size_t task = begin; task < end; ++task) {
            if (task == 0) {
                activity.channelFigures = FiguresOfRun(activity, 0, count);
                continue;
            }
            Segment& segment = activity.segments[task - 1];
            const auto first = static_cast<std::size_t>(segment.firstPoint);
            const std::size_t last = std::min(count, first + static_cast<std::size_t>(segment.pointCount));
            segment.channelFigures = FiguresOfRun(activity, first, last);
        }
    });
}

ChannelFigures WindowChannelFigures(const Activity& activity, const WindowCut& cut)
{
    const PointChannels& channels = activity.channels;
    if (channels.empty()) {
        return {};
    }
    const bool someChannel = channels.anyChannel();
    const bool someElevation = !channels.elevationKnown.empty();
    const TrackPoint* const points = activity.points.data();
    const std::int32_t* const paused = PausedSecondsOf(activity);
    ChannelFigureSums sums(channels);
    // The leg that ends at point k, whole, or the piece of it that lasts
    // `seconds`, weighing that share of the leg's running seconds. The step
    // from one segment to the next (legTime 0) is no leg, but the point it
    // reaches starts a segment and, where the window holds it, counts for
    // the maximum as in the rows of the segments.
    const auto leg = [&](std::size_t k) {
        if (!someChannel) {
            return;
        }
        const std::int32_t legTime = points[k].legTime;
        if (legTime > 0) {
            sums.AddLeg(k, paused == nullptr ? legTime : legTime - paused[k]);
        } else if (points[k].segmentNumber != points[k - 1].segmentNumber) {
            sums.AddPoint(k);
        }
    };
    const auto piece = [&](std::size_t k, double seconds) {
        if (!someChannel) {
            return;
        }
        const std::int32_t legTime = points[k].legTime;
        if (legTime > 0 && seconds > 0) {
            const double running = paused == nullptr ? seconds
                                                     : seconds * static_cast<double>(legTime - paused[k]) / legTime;
            sums.AddLeg(k, running);
        }
    };
    const auto elevation = [&](std::size_t k) {
        if (someElevation && channels.hasElevation(k)) {
            sums.AddElevation(points[k].elevation);
        }
    };
    // The elevation `fraction` of the way through the leg from k to k + 1.
    const auto between = [&](std::size_t k, double fraction) {
        if (someElevation && channels.hasElevation(k) && channels.hasElevation(k + 1)) {
            const double low = points[k].elevation;
            sums.AddElevation(low + (points[k + 1].elevation - low) * fraction);
        }
    };
    const auto p = static_cast<std::size_t>(cut.start);
    const auto q = static_cast<std::size_t>(cut.end);
    if (cut.startsOnPoint) {
        // The window holds the point it starts on.
        if (someChannel) {
            sums.AddPoint(p);
        }
        elevation(p);
    } else {
        between(p, cut.startFraction);
    }
    if (p == q) {
        // One piece of a single leg, or a window of no length at a point.
        if (!cut.endsOnPoint) {
            piece(p + 1, cut.endTime - cut.startTime);
            between(p, cut.endFraction);
        }
        return sums.Figures();
    }
    if (cut.startsOnPoint) {
        leg(p + 1);
    } else {
        // p + 1 is the first point the window holds.
        piece(p + 1, points[p + 1].timeValue - cut.startTime);
        if (points[p + 1].legTime <= 0) {
            leg(p + 1);
        }
    }
    elevation(p + 1);
    for (std::size_t k = p + 2; k <= q; ++k) {
        leg(k);
        elevation(k);
    }
    if (!cut.endsOnPoint) {
        piece(q + 1, cut.endTime - points[q].timeValue);
        between(q, cut.endFraction);
    }
    return sums.Figures();
}

} // namespace drovik
