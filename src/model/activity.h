#pragma once

// The records of a loaded file: activities, their segments and points, as the
// analysis measures them and the table shows them.

#include "model/calendar_time.h"
#include "model/channels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace drovik {

// The channels of a run of points, one column each (indexed by Channel), and
// which points have an elevation. A column holds the values of the run's
// first points, as many as its size; a point beyond it, or holding NaN, does
// not have the channel. A column stays empty until some point has the
// channel, so a file that records none costs nothing for them.
struct PointChannels {
    // In the units of the channel's row: beats per minute, revolutions per
    // minute, watts.
    std::array<std::vector<float>, channelCount> columns;
    // 1 for a point whose file gave an elevation; a point without one keeps
    // elevation 0, as it always has, and reads 0 here or lies beyond the end.
    std::vector<std::uint8_t> elevationKnown;

    std::vector<float>& column(Channel channel) { return columns[ChannelIndex(channel)]; }
    const std::vector<float>& column(Channel channel) const { return columns[ChannelIndex(channel)]; }
    // The value of point `index` of the run, or NaN when it has none.
    float value(Channel channel, std::size_t index) const
    {
        const std::vector<float>& values = column(channel);
        return index < values.size() ? values[index] : std::numeric_limits<float>::quiet_NaN();
    }
    bool hasElevation(std::size_t index) const
    {
        return index < elevationKnown.size() && elevationKnown[index] != 0;
    }
    // True when some point of the run has some channel.
    bool anyChannel() const;
    // True when no point of the run has any channel or an elevation.
    bool empty() const;
};

// A channel costs each point of a file that records it one float in the
// channel's column: four channels, 16 bytes a point.
static_assert(sizeof(PointChannels{}.value(Channel::HeartRate, 0)) == 4, "a channel keeps 4 bytes a point");

// The lowest and highest elevations a point on the ground can have, in
// metres: the shore of the Dead Sea lies some 430 m below the sea, the top
// of Everest 8,849 m above it.
inline constexpr double lowestElevationMetres = -500;
inline constexpr double highestElevationMetres = 9000;

// True when `metres` is an elevation a point can have: finite and within the
// bounds above. A file that writes another (1e308, nan, a FIT altitude left
// at its offset) has a fault there, not a climb; the point is kept without
// an elevation, as if the file gave none.
inline bool ElevationReading(double metres)
{
    // Written so that NaN fails the test too.
    return metres >= lowestElevationMetres && metres <= highestElevationMetres;
}

// A stretch of time in which the device's timer was stopped (a FIT file's
// timer events): from `begin` to `end`, in time values.
struct TimerPause {
    double begin = 0;
    double end = 0;
    friend bool operator==(const TimerPause&, const TimerPause&) = default;
};

// Where segment totals come from. Consumers only ask IsLapKind: the two lap
// kinds are never told apart.
enum SourceKind : std::int32_t {
    FromPoints = 0, // distance, duration, start and finish measured from the points
    TcxLaps = 1,    // the TCX file's own lap values
    FitLaps = 2,    // the FIT file's own lap values
};

// True for the kinds whose segment totals are the file's own lap values.
inline bool IsLapKind(std::int32_t kind) { return kind > 0 && kind <= 2; }

// What a row shows beside its times, worked out from its points' channels
// and elevations (analysis/channel_figures.h). NaN where the row has no value:
// no leg with the channel, or fewer than two elevations.
struct ChannelFigures {
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();
    // In the places of FigurePlace: each channel's average, weighted by the
    // legs' running seconds (legs at 0 left out where its row says so), and
    // its maximum, in the units of its row.
    std::array<double, channelFigureCount> values = FilledWith(none);
    double ascent = none;  // metres climbed
    double descent = none; // metres descended
    // Which figures are values kept as a float, by bit: the channel figures
    // in their places, then the ascent and the descent (KeptAsFloatBit). A
    // device's figure, or a maximum, which is one point's value; its
    // shortest text is the float's ("140.7"), not that of the double it
    // widens to ("140.6999969482422").
    std::uint16_t keptAsFloat = 0;

    double& operator[](std::size_t place) { return values[place]; }
    double operator[](std::size_t place) const { return values[place]; }
    double average(Channel channel) const { return Get(FigurePlace(channel, ChannelFigure::Average)); }
    double maximum(Channel channel) const { return Get(FigurePlace(channel, ChannelFigure::Maximum)); }

private:
    double Get(std::size_t place) const { return place < values.size() ? values[place] : none; }
    static constexpr std::array<double, channelFigureCount> FilledWith(double value)
    {
        std::array<double, channelFigureCount> filled{};
        filled.fill(value);
        return filled;
    }
};

// The bits of ChannelFigures::keptAsFloat of the ascent and the descent,
// after those of the channel figures.
inline constexpr std::size_t ascentFigureBit = channelFigureCount;
inline constexpr std::size_t descentFigureBit = channelFigureCount + 1;
static_assert(descentFigureBit < 16);

// The figures a device wrote in a lap or session message, NaN for each it
// did not write, in the places of ChannelFigures. Held in floats, since a
// file of a million laps keeps a million of them, and the device's figures
// are whole numbers.
struct DeviceFigures {
    static constexpr float none = std::numeric_limits<float>::quiet_NaN();
    std::array<float, channelFigureCount> values = FilledWith(none);
    float ascent = none;  // metres
    float descent = none; // metres

    ChannelFigures Figures() const;
    // True when the device wrote none of them.
    bool empty() const;

private:
    static constexpr std::array<float, channelFigureCount> FilledWith(float value)
    {
        std::array<float, channelFigureCount> filled{};
        filled.fill(value);
        return filled;
    }
};

// One recorded point of a loaded activity. Metres, seconds, metres per second
// and degrees throughout. A million of them are held at once, so a point
// keeps only what the analysis reads: its local time of day follows from its
// time value (PointLocalTime), its speed from its leg.
struct TrackPoint {
    std::int32_t segmentNumber = 0; // 1-based number of the segment holding it (lap metrics)
    std::int32_t legTime = 0;       // whole seconds from the previous point of the segment
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;
    // MeridianArc of latitude; in an activity measured by the device, whose
    // latitude and longitude are NaN, the device's distance at the point.
    double y = 0;
    double legDistance = 0;         // from the previous point of the same segment; 0 for a first point
    double timeValue = 0;           // seconds; only differences and comparisons mean anything

    // legDistance / legTime, 0 when legTime is not positive.
    double legSpeed() const { return legTime > 0 ? legDistance / legTime : 0; }
};

// The memory of a million points is a point's size a million times: a field
// added here costs every file its bytes a point. What a device records
// beside the position lives in the activity's PointChannels instead.
static_assert(sizeof(TrackPoint) == 56, "a TrackPoint keeps 56 bytes");

// The length of a leg of an activity measured by the device: how far its
// distance grew from `from` to `to`. A distance that steps back (a sensor
// set again) adds nothing, rather than taking off what was run.
inline double DeviceLegLength(const TrackPoint& from, const TrackPoint& to)
{
    const double grown = to.y - from.y;
    return grown > 0 ? grown : 0;
}

// The local calendar time of a point in the converter's zone: the local
// time of the whole second of its time value (LocalTimeOfTimeValue). The
// converter keeps the hour it last looked up, so points taken in time order
// cost little; the form with a zone looks the time up afresh. An activity's
// points are shown in its shownZone.
CalendarTime PointLocalTime(const TrackPoint& point, LocalTimeConverter& converter);
CalendarTime PointLocalTime(const TrackPoint& point, const ZoneRule& zone);

// A segment of an activity: a GPX track segment, a TCX lap or a FIT lap, or
// nothing else. Its points are a run of the activity's points array.
struct Segment {
    std::int32_t pointCount = 0;    // 2 or more
    std::int32_t firstPoint = 0;    // index of its first point in the activity's points
    double distance = 0;            // lap kinds: the file's lap distance; else the sum of the legs
    double speed = 0;               // distance / duration, 0 when duration is not positive
    double duration = 0;            // lap kinds: the file's lap time; else latest minus earliest time
    double movingDistance = 0;
    double movingSpeed = 0;
    double movingTime = 0;
    double stoppedTime = 0;
    CalendarTime start;             // lap kinds: the lap's start; else its earliest point's time
    CalendarTime finish;            // lap kinds: the lap's finish; else its latest point's time
    // The instants (time values) of start and finish, from which they are
    // worked out again in another zone; NaN until the lap metrics.
    double startTime = std::numeric_limits<double>::quiet_NaN();
    double finishTime = std::numeric_limits<double>::quiet_NaN();
    ChannelFigures channelFigures;  // of its own points, also for lap kinds
    // True when a lap of the file describes the segment (in a file of a lap
    // kind): its distance, duration, start and finish are then the lap's. A
    // segment of such a file that no lap describes (points outside every
    // lap) is measured by its points, as in a file without lap totals.
    bool lapTotals = false;
    // The lap's own instants (time values) of its start and finish, NaN
    // where no lap describes the segment.
    double lapStartTime = std::numeric_limits<double>::quiet_NaN();
    double lapFinishTime = std::numeric_limits<double>::quiet_NaN();
    // The figures the device wrote in its lap are the activity's
    // (Activity::SegmentDeviceFigures): most files have none, and a file of
    // a million laps keeps a million segments.
};

struct Activity {
    std::string name;               // at most 255 bytes
    std::vector<Segment> segments;  // 1 or more, ascending by earliest point time
    double distance = 0;            // sum of the segments' distances
    double movingDistance = 0;
    double movingSpeed = 0;         // movingDistance / movingTime, 0 when movingTime is not positive
    double duration = 0;            // sum of the segments' durations (gaps not counted)
    double movingTime = 0;
    double stoppedTime = 0;
    CalendarTime start;             // start of the segment with the earliest point time
    CalendarTime finish;            // finish of the segment with the latest point time
    double startTime = std::numeric_limits<double>::quiet_NaN();  // the instant of start
    double finishTime = std::numeric_limits<double>::quiet_NaN(); // the instant of finish
    ChannelFigures channelFigures;  // of all its points, segment after segment
    // The figures of the file's one session of the activity (FIT), NaN for
    // each it did not write.
    DeviceFigures deviceFigures;
    // The figures the device wrote in the lap of each segment, in the
    // segments' order; empty when no lap of the activity wrote any.
    std::vector<DeviceFigures> lapFigures;
    std::int32_t sport = sportUnknown; // the FIT numbering; TCX Running 1, Biking 2, Other 0
    // When the device's timer was stopped, in time order, not overlapping;
    // empty for a file without timer events (never paused).
    std::vector<TimerPause> pauses;
    // Seconds of each point's leg during which the timer was stopped, one
    // per point (lap metrics); empty when the activity has no pauses.
    std::vector<std::int32_t> pausedSeconds;
    // Seconds east of universal time of the zone the device was in, where
    // the file says (a FIT activity's local_timestamp); none otherwise.
    std::optional<std::int32_t> zoneOffset;
    // The zone its starts, finishes and times of day are worked out in
    // (ApplyTimeZone): the computer's until a choice says otherwise.
    ZoneRule shownZone;
    // The points have no positions (a treadmill run, a ride on a trainer):
    // every leg's length is the growth of the device's distance
    // (DeviceLegLength), and there is no track to draw.
    bool measuredByDevice = false;
    std::vector<TrackPoint> points; // all segments' points, segment after segment
    // The channels of `points`, in the same order; each column is empty or as
    // long as `points`.
    PointChannels channels;
    // Running ground distance from the first point, steps between segments
    // included; added up by the lap metrics when the time-sequence check found
    // the points in order (resegmentLength 0), all 0 otherwise.
    std::vector<double> cumulativeDistance;
    // 0: the file's own segments; above 0: equal-distance segments of this many
    // metres; -1: equal-distance segments are not available for the activity.
    double resegmentLength = 0;

    std::int32_t segmentCount() const { return static_cast<std::int32_t>(segments.size()); }
    std::int32_t pointCount() const { return static_cast<std::int32_t>(points.size()); }
    // The figures the device wrote in the lap of segment `j`, all NaN where
    // it wrote none.
    DeviceFigures SegmentDeviceFigures(std::int32_t j) const
    {
        return j >= 0 && static_cast<std::size_t>(j) < lapFigures.size() ? lapFigures[static_cast<std::size_t>(j)]
                                                                         : DeviceFigures();
    }
};

// The length of the leg that ends at point `k` (above 0) of the activity's
// points, as its lap metrics measure it: on the globe, or by the device.
double LegLengthAt(const Activity& activity, std::size_t k);

// The file on screen. An empty LoadedFile has no activities, an empty name and
// kind 0.
struct LoadedFile {
    std::string name;               // base name and extension of the file, at most 255 bytes
    std::vector<Activity> activities; // in file order
    SourceKind kind = FromPoints;

    std::int32_t activityCount() const { return static_cast<std::int32_t>(activities.size()); }
};

// The zone an activity is shown in under a choice: the offset its device
// recorded when the choice follows the activity and it has one, else the
// choice's zone.
ZoneRule ShownZone(const TimeZoneChoice& choice, const Activity& activity);

// Gives every activity its shown zone under `choice`, and works out the
// starts and finishes of those whose zone changed again from their
// instants. Run before the lap metrics of a load, and for a new choice.
void ApplyTimeZone(LoadedFile& file, const TimeZoneChoice& choice);

// Frees every activity and leaves the file empty with kind 0. Freeing an empty
// file does nothing.
void FreeLoadedFile(LoadedFile& file);

} // namespace drovik
