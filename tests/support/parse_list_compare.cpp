/*
 * Compares two parsed lists from the outside in: list, activity, lap, then point, stopping at the
 * first difference and naming its place. Counts are matched at each level before the level below
 * is indexed, so the two lists can be walked with one set of indexes. Floating-point values are
 * compared by their bits and not with ==. A second function writes a list out as text, with its
 * numbers in hexadecimal.
 */
#include "support/parse_list_compare.h"

#include <bit>
#include <cstdint>
#include <sstream>

namespace drovik::test {
namespace {

// Unlike ==, this takes a NaN as equal to a NaN of the same bits, and tells 0.0 from -0.0.
bool SameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Compares six figures: average and maximum heart rate, average cadence, average power, ascent and
// descent. FigurePlace turns a channel and a kind of figure into the index in `values`.
bool SameFigures(const DeviceFigures& device, const DeviceFigures& other)
{
    const ChannelFigures a = device.Figures();
    const ChannelFigures b = other.Figures();
    return SameBits(a.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)], b.values[FigurePlace(Channel::HeartRate, ChannelFigure::Average)]) && SameBits(a.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)], b.values[FigurePlace(Channel::HeartRate, ChannelFigure::Maximum)])
        && SameBits(a.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)], b.values[FigurePlace(Channel::Cadence, ChannelFigure::Average)]) && SameBits(a.values[FigurePlace(Channel::Power, ChannelFigure::Average)], b.values[FigurePlace(Channel::Power, ChannelFigure::Average)])
        && SameBits(a.ascent, b.ascent) && SameBits(a.descent, b.descent);
}

// The number of points is left to the caller, which must check it before it walks them.
bool SameLapValues(const ParseSegment& u, const ParseSegment& v)
{
    return SameBits(u.earliestTime, v.earliestTime) && SameBits(u.lapDuration, v.lapDuration)
        && SameBits(u.lapDistance, v.lapDistance) && SameBits(u.lapStartTime, v.lapStartTime)
        && SameBits(u.lapFinishTime, v.lapFinishTime) && u.lapDescribed == v.lapDescribed
        && SameFigures(u.deviceFigures, v.deviceFigures);
}

// The segment counts are part of this check, and the lap loop in ParseListDifference relies on it
// to index both activities alike.
bool SameActivityValues(const ParseActivity& x, const ParseActivity& y)
{
    return x.name == y.name && x.segmentCount() == y.segmentCount() && x.sport == y.sport
        && x.pauses == y.pauses && x.zoneOffset == y.zoneOffset && SameFigures(x.deviceFigures, y.deviceFigures);
}

// Covers only what the point itself holds; its channel values lie in the activity and go through
// SameChannels.
bool SamePoint(const ParsePoint& m, const ParsePoint& n)
{
    return SameBits(m.latitude, n.latitude) && SameBits(m.longitude, n.longitude)
        && SameBits(m.elevation, n.elevation) && SameBits(m.timeValue, n.timeValue);
}

// The channels of point p as a reader kept them: two readings agree when
// every point has the same values, however long each one's columns grew.
// The channels of point `p` of `m` against those of point `q` of `n`.
bool SameChannels(const PointChannels& m, std::size_t p, const PointChannels& n, std::size_t q)
{
    // Values are read through value() and not column by column, so the columns' lengths play no
    // part. The cast to 32 bits gives these narrower values the same bitwise rule as SameBits.
    for (Channel channel : allChannels) {
        if (std::bit_cast<std::uint32_t>(m.value(channel, p))
            != std::bit_cast<std::uint32_t>(n.value(channel, q))) {
            return false;
        }
    }
    // Whether a point has an elevation is recorded apart from the number, so two points with equal
    // elevation bits can still differ here.
    return m.hasElevation(p) == n.hasElevation(q);
}

} // namespace

std::string ParseListDifference(const ParseList& a, const ParseList& b)
{
    // The counts must agree before the loop, which indexes both lists up to a's count.
    if (a.kind != b.kind || a.count() != b.count()) {
        return "kind or activity count";
    }
    for (int i = 0; i < a.count(); ++i) {
        const ParseActivity& x = a.activities[i];
        const ParseActivity& y = b.activities[i];
        // A differing number of laps is reported here too, as the activity alone, with no lap
        // named.
        if (!SameActivityValues(x, y)) {
            return "activity " + std::to_string(i);
        }
        for (int s = 0; s < x.segmentCount(); ++s) {
            const ParseSegment& u = x.segments[s];
            const ParseSegment& v = y.segments[s];
            const std::string where = "activity " + std::to_string(i) + " lap " + std::to_string(s);
            // The point count is tested first and shares the lap's message, so the loop below
            // never runs past the shorter lap.
            if (u.pointCount() != v.pointCount() || !SameLapValues(u, v)) {
                return where;
            }
            for (int p = 0; p < u.pointCount(); ++p) {
                // Channels are stored per activity, and channelsFrom says where a lap's share
                // begins. Each side uses its own start, so the lists may be laid out differently:
                // with starts of 100 and 0, point 7 compares place 107 with place 7.
                if (!SamePoint(u.points[p], v.points[p])
                    || !SameChannels(x.channels, u.channelsFrom + static_cast<std::size_t>(p), y.channels,
                                     v.channelsFrom + static_cast<std::size_t>(p))) {
                    return where + " point " + std::to_string(p);
                }
            }
        }
    }
    return "";
}

std::string DescribeParseList(const ParseList& list)
{
    std::ostringstream out;
    // hexfloat stays set on the stream, so it holds for every floating-point number below. It
    // writes them without decimal rounding, 1.5 as 0x1.8p+0, so neighbouring values stay distinct;
    // integers are not affected.
    out << std::hexfloat << "kind " << list.kind << "\n";
    for (const ParseActivity& activity : list.activities) {
        out << "activity '" << activity.name << "'\n";
        for (const ParseSegment& segment : activity.segments) {
            out << " segment " << segment.points.size() << ' ' << segment.earliestTime << ' '
                << segment.lapDuration << ' ' << segment.lapDistance;
            out << ' ' << segment.lapStartTime << ' ' << segment.lapFinishTime;
            out << "\n";
            for (std::size_t p = 0; p < segment.points.size(); ++p) {
                const ParsePoint& point = segment.points[p];
                out << "  " << point.latitude << ' ' << point.longitude << ' ' << point.elevation << ' '
                    << point.timeValue;
                for (Channel channel : allChannels) {
                    // Offset by the lap's start, as in ParseListDifference, because p counts from
                    // 0 in each segment.
                    out << ' ' << activity.channels.value(channel, segment.channelsFrom + p);
                }
                out << (activity.channels.hasElevation(segment.channelsFrom + p) ? " ele" : "") << "\n";
            }
        }
    }
    return out.str();
}

} // namespace drovik::test
