#pragma once

// What the profile pane draws for one stretch of an activity, worked out without Qt.

#include "analysis/stopped_legs.h"
#include "model/window_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// The stretch of the complete activity; stretches 0, 1, ... are the segments
// on display (the file's own, or the equal-distance windows).
constexpr int completeActivityStretch = -1;

// The stretch that a row of the statistics list shows: row 0 is the complete
// activity, row 1 the blank row (nothing), rows 2 on the segments. Nothing
// for a row that the list does not hold.
std::optional<int> ProfileStretchOfRow(const WindowState& state, int row);

// A stretch of a distance axis, in the distance unit on display.
struct DistanceBand {
    double from = 0;
    double to = 0;
};

// A stop of the stop list where it begins along the distance axis.
struct StopMark {
    double at = 0;          // in the distance unit on display
    double duration = 0;    // seconds
    std::int32_t number = 0; // its number in the stop list, from 1
    bool pause = false;     // a pause between segments, else a stop inside one
};

// What the profile of one stretch of the selected activity shows, in the
// units on display: distances in miles or km, speeds in mph or kph, paces in
// minutes per mile or km, elevations in feet with miles and metres with km
// (as the table's ascent), the track in planar metres.
struct ProfileSeries {
    std::string distanceTitle; // "Distance (miles)" or "Distance (km)"
    std::string valueTitle;    // "Speed (mph)", "Speed (kph)", "Pace (min/mile)" or "Pace (min/km)"
    bool showSpeed = false;    // the values are speeds, else paces
    double from = 0;           // where the stretch starts along the activity
    double to = 0;             // where it ends

    // The points of the stretch, from the last one at or before its start to
    // the first one at or after its end: activity points firstPoint on.
    std::int32_t firstPoint = 0;
    std::vector<double> distance;  // along the activity, jumps between segments included
    std::vector<double> elevation; // feet with miles, else metres
    std::string elevationTitle;    // "Elevation (ft)" or "Elevation (m)"
    bool elevationInFeet = false;
    std::vector<double> time;      // the points' time values, seconds
    // The points' times of day as the table shows them, seconds after midnight.
    std::vector<std::int32_t> clock;
    // Speed or pace of the leg that ends at the point, or, with smoothing,
    // over the legs of its segment within half the smoothing time of it on
    // either side. NaN where no leg ends (a segment's first point) and for
    // the pace of a leg without speed.
    std::vector<double> value;
    double smoothingSeconds = 0; // 0: every leg's own value
    // The moving split's verdict on the leg that ends at the point, as its
    // marks hold it: legStopped (1) or legMoving (0). A segment's first
    // point ends no leg and is never stopped.
    std::vector<LegMark> stopped;
    // Where the segments (or windows) on display begin and end within the
    // stretch, ascending, each once.
    std::vector<double> boundaries;
    // The stops of the stop list (the moving threshold and the minimum stop
    // time of the options) that begin within the stretch, in order.
    std::vector<StopMark> stops;

    // The heart rate at each point (beats per minute, NaN where the point has
    // none), and the channel chosen beside it (AddChannelLines), with its
    // title; each empty when the activity records no such channel.
    std::vector<double> heartRate;
    std::vector<double> extraChannel;
    std::string extraTitle; // the row's profile name and the unit shown: "Power (W)"
    std::string extraUnit;  // the unit of its values as shown: "W", "rpm", "spm"

    // The whole activity's track in planar metres from its first point, east
    // and north positive; the stretch is points firstPoint to
    // firstPoint + distance.size() - 1 of it.
    std::vector<double> trackX;
    std::vector<double> trackY;
    // Said in the track's place where there is none to draw, else empty.
    std::string trackNote;
};

// The track's note for an activity whose points have no positions.
inline constexpr char indoorTrackNote[] = "No track: indoors, the device measured the distances";

// The profile of `stretch` of the selected activity under the options of
// `state`, its values smoothed over `smoothingSeconds` (0: none). False when
// there is no such stretch or no memory for it; the series are then empty.
bool BuildProfileSeries(const WindowState& state, int stretch, ProfileSeries& series,
                        double smoothingSeconds = 0);

// Which channel the profile draws beside the heart rate (the one channel
// whose row has profilePlace 0): a channel, by its number, or None.
enum class ProfileExtra : std::int32_t { None = -1 };
constexpr ProfileExtra ProfileExtraOf(Channel channel) { return static_cast<ProfileExtra>(channel); }

// The channels the profile's list offers, in the order of their rows'
// profilePlace.
std::vector<Channel> ProfileExtraChoices();
// The name a choice is remembered by: its channel's key ("power"), "" for
// None; and the choice of a name, None for any other.
const char* ProfileExtraKey(ProfileExtra extra);
ProfileExtra ProfileExtraOfKey(std::string_view key);

// Fills the heart rate and the chosen channel of a series that
// BuildProfileSeries made of the selected activity of `state`: the points'
// own values, as the devices record them once a second or so.
void AddChannelLines(const WindowState& state, ProfileExtra extra, ProfileSeries& series);

// The speeds (metres per second) of the legs ending at points `first` to
// `last` of one segment (each point's legDistance and legTime), smoothed:
// the distance of the legs within `seconds` / 2 of the point's time on
// either side, always its own leg included, over their time; 0 for no time.
// Element 0, the segment's first point, ends no leg and stays NaN. One pass.
std::vector<double> SmoothedLegSpeeds(const std::vector<TrackPoint>& points, std::int32_t first,
                                      std::int32_t last, double seconds);

// A point of a picture, in the picture's own units.
struct ChartPoint {
    double x = 0;
    double y = 0;

    bool operator==(const ChartPoint&) const = default;
};

// What a picture `columns` pixels wide can show of the samples (x ascending)
// between `from` and `to`: of each column its first, lowest, highest and
// last sample, each once, in the order they come, plus the last sample
// before and the first after the range so that the line runs to the edges.
// Samples whose y is not a number are left out. One pass over the samples.
std::vector<ChartPoint> ReduceToColumns(const std::vector<double>& x, const std::vector<double>& y,
                                        double from, double to, int columns);

// The same for a path in the plane: a point is kept when it falls in another
// cell of `cellSize` than the last point kept; the first and the last point
// are always kept. Points `first` to `first + count - 1` of the arrays.
std::vector<ChartPoint> ReducePath(const std::vector<double>& x, const std::vector<double>& y,
                                   std::int32_t first, std::int32_t count, double cellSize);

// Where the stopped legs of the series lie between `from` and `to`, merged
// where they touch, each at least one of `columns` columns wide so that a
// stop that covered no distance still shows.
std::vector<DistanceBand> StoppedBands(const ProfileSeries& series, int columns);

// The boundaries of the series that a picture `columns` pixels wide shows
// apart: boundaries closer than `gapPixels` to the next form a cluster; a
// cluster of one or two (a segment's end and the next one's start) shows as
// its first boundary, a larger one (windows too short for the picture) not
// at all, so that they never fill the picture with lines.
std::vector<double> VisibleBoundaries(const ProfileSeries& series, int columns, double gapPixels = 4);

// What the profile says of the point nearest `distance` (in the distance
// unit) under the mouse, each as text in the units of the series.
struct ProfileReadout {
    std::int32_t point = 0;  // index into the series
    std::string distance;    // "12.34 km"
    std::string timeOfDay;   // as the table's times of day
    std::string value;       // "23.4 kph", "5:12 min/km" or "-" where the leg has none
    std::string elevation;   // "123 m" or "404 ft"
    std::string heartRate;   // "142 bpm"; empty when the series has no heart rate
    std::string extra;       // "230 W", "85 rpm" or "170 spm"; empty when it has no such line
};

// The heart rate and chosen channel of point `k` of the series, where it has them.
void AddChannelReadout(const ProfileSeries& series, std::size_t k, ProfileReadout& readout);

// Nothing when the series holds no point.
std::optional<ProfileReadout> ReadoutAt(const ProfileSeries& series, double distance, int decimalPlaces);

// The span of the values of a picture.
struct ValueRange {
    double low = 0;
    double high = 0;
};

// The span that the value axis shows: from the lowest to the highest value
// of the moving legs (of every leg when none is moving), for paces at most
// up to three times their median; nothing when no leg has a value. Stopped
// legs are shaded instead, and the paces of a near standstill, thousands of
// minutes, would squeeze the rest flat; the line itself keeps them.
std::optional<ValueRange> MovingValueRange(const ProfileSeries& series);

// The least spans of the profile's upright axes: a steady value (a flat
// road, a steady pace or heart rate) would otherwise fill the picture's
// whole height with the jitter of its rounding. Metres, beats or units of
// the channel, and a share of the middle pace or speed.
inline constexpr double leastElevationSpan = 10;
inline constexpr double leastChannelSpan = 10;
inline constexpr double leastValueShare = 0.1;

// `range`, widened about its middle to `leastSpan` where it spans less.
ValueRange AtLeastSpan(ValueRange range, double leastSpan);

// The step of round ticks (1, 2 or 5 times a power of ten), about `ticks`
// of them over `span`, never finer than `leastStep` (1 for labels in whole
// numbers, so that no two labels read alike); 0 for a span that is not
// positive.
double RoundTickStep(double span, int ticks, double leastStep);

} // namespace drovik
