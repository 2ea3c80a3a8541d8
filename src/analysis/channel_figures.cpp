#include "analysis/channel_figures.h"

#include "model/point_slices.h"

#include <algorithm>
#include <cmath>

namespace drovik {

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
        if (std::isnan(value)) {
            continue;
        }
        averages_[c].sum += seconds * static_cast<double>(value);
        averages_[c].seconds += seconds;
        // Heart rate comes first.
        if (c == 0 && !(value <= maximumHeartRate_)) {
            maximumHeartRate_ = value;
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
                               std::size_t first, std::size_t end)
{
    // One walk over the points, which are the bulk of what is read: each sum
    // still takes its legs in the order of the points, as leg by leg.
    std::array<std::size_t, 3> stops{};
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        stops[c] = columns_[c] == nullptr ? first : std::min(end, sizes_[c]);
    }
    const std::size_t knownStop = std::min(end, channels.elevationKnown.size());
    const std::uint8_t* const known = channels.elevationKnown.data();
    std::array<Weighted, 3> weighted = averages_;
    double maximum = maximumHeartRate_;
    for (std::size_t k = first; k < end; ++k) {
        const TrackPoint& point = points[k];
        if (point.legTime > 0) {
            const double seconds = point.legTime;
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                if (k >= stops[c]) {
                    continue;
                }
                const float value = columns_[c][k];
                if (std::isnan(value)) {
                    continue;
                }
                weighted[c].sum += seconds * static_cast<double>(value);
                weighted[c].seconds += seconds;
                if (c == 0 && !(value <= maximum)) {
                    maximum = value;
                }
            }
        }
        if (k < knownStop && known[k] != 0) {
            AddElevation(point.elevation);
        }
    }
    averages_ = weighted;
    maximumHeartRate_ = maximum;
}

ChannelFigures ChannelFigureSums::Figures() const
{
    const auto average = [](const Weighted& weighted) {
        return weighted.seconds > 0 ? weighted.sum / weighted.seconds : ChannelFigures::none;
    };
    ChannelFigures figures;
    figures.averageHeartRate = average(averages_[0]);
    figures.averageCadence = average(averages_[1]);
    figures.averagePower = average(averages_[2]);
    figures.maximumHeartRate = maximumHeartRate_;
    if (elevations_ >= 2) {
        figures.ascent = ascent_;
        figures.descent = descent_;
    }
    return figures;
}

namespace {

// The figures of the points [first, end) in order, each leg by the point
// that ends it: a first point of a segment ends no leg, its legTime is 0.
ChannelFigures FiguresOfRun(const Activity& activity, std::size_t first, std::size_t end)
{
    ChannelFigureSums sums(activity.channels);
    sums.AddRun(activity.points.data(), activity.channels, first, end);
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
    const bool someChannel = !channels.heartRate.empty() || !channels.cadence.empty() || !channels.power.empty();
    const bool someElevation = !channels.elevationKnown.empty();
    const TrackPoint* const points = activity.points.data();
    ChannelFigureSums sums(channels);
    // The leg that ends at point k, or the piece of it that lasts `seconds`;
    // the step from one segment to the next (legTime 0) never counts.
    const auto leg = [&](std::size_t k, double seconds) {
        if (someChannel && points[k].legTime > 0 && seconds > 0) {
            sums.AddLeg(k, seconds);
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
        elevation(p);
    } else {
        between(p, cut.startFraction);
    }
    if (p == q) {
        // One piece of a single leg, or a window of no length at a point.
        if (!cut.endsOnPoint) {
            leg(p + 1, cut.endTime - cut.startTime);
            between(p, cut.endFraction);
        }
        return sums.Figures();
    }
    leg(p + 1, cut.startsOnPoint ? points[p + 1].legTime : points[p + 1].timeValue - cut.startTime);
    elevation(p + 1);
    for (std::size_t k = p + 2; k <= q; ++k) {
        leg(k, points[k].legTime);
        elevation(k);
    }
    if (!cut.endsOnPoint) {
        leg(q + 1, cut.endTime - points[q].timeValue);
        between(q, cut.endFraction);
    }
    return sums.Figures();
}

} // namespace drovik
