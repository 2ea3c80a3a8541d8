#pragma once

// The records of a loaded file: activities, their segments and points, as the
// analysis measures them and the table shows them.

#include "model/calendar_time.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace drovik {

// What a device may record at a point beside its position and time.
enum class Channel : std::int32_t { HeartRate, Cadence, Power };

// The channels of a run of points, one column each, and which points have an
// elevation. A column holds the values of the run's first points, as many as
// its size; a point beyond it, or holding NaN, does not have the channel. A
// column stays empty until some point has the channel, so a file that records
// none costs nothing for them.
struct PointChannels {
    std::vector<float> heartRate;   // beats per minute, 0 to 255
    std::vector<float> cadence;     // revolutions per minute, 0 to 255
    std::vector<float> power;       // watts, 0 to 4000
    // 1 for a point whose file gave an elevation; a point without one keeps
    // elevation 0, as it always has, and reads 0 here or lies beyond the end.
    std::vector<std::uint8_t> elevationKnown;

    std::vector<float>& column(Channel channel)
    {
        return channel == Channel::HeartRate ? heartRate : channel == Channel::Cadence ? cadence : power;
    }
    const std::vector<float>& column(Channel channel) const
    {
        return channel == Channel::HeartRate ? heartRate : channel == Channel::Cadence ? cadence : power;
    }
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
    // True when no point of the run has any channel or an elevation.
    bool empty() const;
};

// A channel costs each point of a file that records it one float in the
// channel's column: four channels, 16 bytes a point.
static_assert(sizeof(PointChannels{}.value(Channel::HeartRate, 0)) == 4, "a channel keeps 4 bytes a point");

// The channels every loop over them walks, in their column order.
inline constexpr Channel allChannels[] = {Channel::HeartRate, Channel::Cadence, Channel::Power};

// The value kept for a channel read as `value`: NaN (the point does not have
// the channel) for NaN, below 0 or above the channel's ceiling of 255 bpm,
// 255 rpm or 4000 W, and for a heart rate of 0, which a strap writes when it
// lost the skin. Files write such values for "no sensor"; they are never a
// reason to refuse a file. A cadence or a power of 0 is a value: the rider
// coasts.
inline float ChannelReading(Channel channel, double value)
{
    const double ceiling = channel == Channel::Power ? 4000 : 255;
    // Written so that NaN fails the test too.
    if (!(value >= 0 && value <= ceiling) || (channel == Channel::HeartRate && value == 0)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(value);
}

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

// The sports of the FIT profile that change what a figure means, by their
// FIT numbers; any other sport, and a file that names none, is counted in
// revolutions per minute.
inline constexpr std::int32_t sportUnknown = -1;
inline constexpr std::int32_t sportGeneric = 0;
inline constexpr std::int32_t sportRunning = 1;
inline constexpr std::int32_t sportCycling = 2;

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

// ChannelFigures::keptAsFloat's bit of the maximum heart rate.
inline constexpr std::uint8_t maximumHeartRateKeptAsFloat = 0x02;

// What a row shows beside its times, worked out from its points' channels
// and elevations (analysis/channel_figures.h). NaN where the row has no value:
// no leg with the channel, or fewer than two elevations.
struct ChannelFigures {
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();
    double averageHeartRate = none; // beats per minute, weighted by the legs' running seconds
    double maximumHeartRate = none; // beats per minute
    double averageCadence = none;   // revolutions per minute, weighted likewise, legs at 0 left out
    double averagePower = none;     // watts, weighted by the legs' running seconds
    double ascent = none;           // metres climbed
    double descent = none;          // metres descended
    // Which of the six, in the order above (bit 0 the average heart rate),
    // is a value kept as a float: a device's figure, or the maximum heart
    // rate, which is one point's value. Its shortest text is the float's
    // ("140.7"), not that of the double it widens to ("140.6999969482422").
    std::uint8_t keptAsFloat = 0;
};

// The figures a device wrote in a lap or session message, NaN for each it
// did not write. Held in floats, since a file of a million laps keeps a
// million of them, and the device's figures are whole numbers.
struct DeviceFigures {
    static constexpr float none = std::numeric_limits<float>::quiet_NaN();
    float averageHeartRate = none; // beats per minute
    float maximumHeartRate = none; // beats per minute
    float averageCadence = none;   // revolutions per minute
    float averagePower = none;     // watts
    float ascent = none;           // metres
    float descent = none;          // metres

    ChannelFigures Figures() const
    {
        return {averageHeartRate, maximumHeartRate, averageCadence, averagePower, ascent, descent,
                allFiguresKeptAsFloat};
    }
    static constexpr std::uint8_t allFiguresKeptAsFloat = 0x3F;
    // True when the device wrote none of them.
    bool empty() const;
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
