/*
 * Supplies two things AddRows shows beside a row's main columns: its channel figures and its
 * wall-clock span. The RowFigures overloads return the figures worked out from the points, or pass
 * them with the device's to Merged, which chooses figure by figure. MeasureElapsedTimes takes one
 * Span per segment and folds these into the activity's. NaN stands for a missing value throughout,
 * so both the choice and the folding turn on how NaN compares.
 */
#include "presentation/row_figures.h"

#include "model/parallel_work.h"
#include "model/point_slices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace drovik {

namespace {

ChannelFigures Merged(const DeviceFigures& written, const ChannelFigures& points)
{
    const ChannelFigures device = written.Figures();
    ChannelFigures figures;
    // Each figure with the float mark of the one it is taken from.
    const auto pick = [&](double& figure, double fromWritten, double fromPoints, std::size_t bit) {
        // Only NaN counts as missing, so a written zero still wins; with both sides NaN the figure
        // stays NaN.
        const bool fromDevice = !std::isnan(fromWritten);
        figure = fromDevice ? fromWritten : fromPoints;
        // Place 3 gives mark 8, so just that bit is copied from the chosen source and the bits set
        // by earlier picks survive.
        const auto mark = static_cast<std::uint16_t>(1u << bit);
        figures.keptAsFloat = static_cast<std::uint16_t>(
            figures.keptAsFloat | ((fromDevice ? device.keptAsFloat : points.keptAsFloat) & mark));
    };
    for (std::size_t place = 0; place < channelFigureCount; ++place) {
        pick(figures[place], device[place], points[place], place);
    }
    pick(figures.ascent, device.ascent, points.ascent, ascentFigureBit);
    pick(figures.descent, device.descent, points.descent, descentFigureBit);
    return figures;
}

// The instants a row starts and finishes at; NaN until some time is seen.
struct Span {
    double begin = std::numeric_limits<double>::quiet_NaN();
    double end = std::numeric_limits<double>::quiet_NaN();

    // Written so that a NaN time never wins.
    void Take(double from, double to)
    {
        // A comparison with NaN is false, so the negated test also lets the first time in. From
        // NaN, taking 5, NaN, 3 leaves begin at 5, 5, 3.
        if (!(begin <= from)) {
            begin = std::isnan(from) ? begin : from;
        }
        if (!(end >= to)) {
            end = std::isnan(to) ? end : to;
        }
    }
};

Span SegmentSpan(const Activity& activity, const Segment& segment)
{
    Span span;
    if (std::isfinite(segment.lapStartTime) && std::isfinite(segment.lapFinishTime)) {
        span.Take(segment.lapStartTime, segment.lapFinishTime);
        return span;
    }
    // The earliest and the latest time are the same whichever way the
    // points are split, so a long segment is looked through in slices.
    const auto first = static_cast<std::size_t>(segment.firstPoint);
    const std::size_t last = std::min(first + static_cast<std::size_t>(segment.pointCount), activity.points.size());
    const TrackPoint* const points = activity.points.data() + first;
    const std::vector<Span> slices = CollectFromSlices<Span>(
        last > first ? last - first : 0, PointsPerThread(), [points](std::size_t begin, std::size_t end) {
            Span found;
            for (std::size_t k = begin; k < end; ++k) {
                found.Take(points[k].timeValue, points[k].timeValue);
            }
            return found;
        });
    // A slice that saw only NaN times changes nothing here; with no times at all the span stays
    // NaN.
    for (const Span& slice : slices) {
        span.Take(slice.begin, slice.end);
    }
    return span;
}

} // namespace

ChannelFigures RowFigures(const Activity& activity, std::size_t j, LapFigures choice)
{
    const Segment& segment = activity.segments[j];
    if (choice != LapFigures::Device || !segment.lapTotals) {
        return segment.channelFigures;
    }
    return Merged(activity.SegmentDeviceFigures(static_cast<std::int32_t>(j)), segment.channelFigures);
}

ChannelFigures RowFigures(const Activity& activity, LapFigures choice)
{
    if (choice != LapFigures::Device) {
        return activity.channelFigures;
    }
    return Merged(activity.deviceFigures, activity.channelFigures);
}

ElapsedTimes MeasureElapsedTimes(const Activity& activity)
{
    ElapsedTimes times;
    times.segments.reserve(activity.segments.size());
    Span whole;
    for (const Segment& segment : activity.segments) {
        const Span span = SegmentSpan(activity, segment);
        // Pushed even when NaN, since AddRows reads this list by segment index.
        times.segments.push_back(span.end - span.begin);
        whole.Take(span.begin, span.end);
    }
    // Gaps between segments count: 100 to 160 and 200 to 230 give 60 and 30, but 130 here.
    times.activity = whole.end - whole.begin;
    return times;
}

} // namespace drovik
