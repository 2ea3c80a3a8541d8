#include "presentation/profile_series.h"

#include "analysis/distance_segments.h"
#include "analysis/stopped_legs.h"
#include "analysis/stops.h"

#include "model/parallel_work.h"
#include "model/planar_position.h"
#include "model/text.h"
#include "model/units.h"
#include "presentation/unit_format.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

namespace drovik {
namespace {

constexpr double slowestPaceOverMedian = 3.0;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t trackSlicePoints = 65536;

// Seconds after midnight of a point's time of day. Worked out in the
// fields' own width, for every point of the track.
std::int32_t SecondsOfDay(const CalendarTime& at)
{
    constexpr auto perMinute = static_cast<std::int32_t>(secondsPerMinute);
    constexpr auto perHour = static_cast<std::int32_t>(minutesPerHour);
    return (at.hour * perHour + at.minute) * perMinute + at.second;
}

const Activity* SelectedActivity(const WindowState& state)
{
    const LoadedFile& file = state.loadedFile;
    if (state.selectedActivity < 0 || state.selectedActivity >= file.activityCount()) {
        return nullptr;
    }
    const Activity& activity = file.activities[static_cast<std::size_t>(state.selectedActivity)];
    return activity.points.empty() ? nullptr : &activity;
}

// The equal-distance windows in metres, exactly as the table steps through
// them: each start the previous end by repeated addition, the last cut at the
// last point. The stepper decides where the stepping ends, so the profile
// never knows of a window that the list does not show.
std::vector<DistanceBand> DistanceWindows(const Activity& activity)
{
    std::vector<DistanceBand> windows;
    const double length = activity.resegmentLength;
    const double last = activity.cumulativeDistance.empty() ? 0 : activity.cumulativeDistance.back();
    DistanceWindowStepper stepper(activity, length, 0);
    double from = 0;
    while (stepper.Next()) {
        const double to = from + length;
        windows.push_back({from, std::min(to, last)});
        from = to;
    }
    return windows;
}

// Running distance from the first point, the steps between segments
// included: the same sum, in the same order, as the cumulative distances the
// lap metrics leave, which stay 0 for activities whose points are out of order.
std::vector<double> RunningDistance(const Activity& activity)
{
    std::vector<double> cum(activity.points.size(), 0.0);
    for (std::size_t k = 1; k < activity.points.size(); ++k) {
        cum[k] = cum[k - 1] + LegLengthAt(activity, k);
    }
    return cum;
}

struct Stretch {
    double from = 0; // metres
    double to = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The points from the last one at or before `from` to the first one at or
// after `to`.
Stretch StretchBetween(const std::vector<double>& cum, double from, double to)
{
    const auto n = static_cast<std::int32_t>(cum.size());
    Stretch stretch{from, to, 0, n - 1};
    const auto after = static_cast<std::int32_t>(std::upper_bound(cum.begin(), cum.end(), from) - cum.begin());
    stretch.first = std::max(0, after - 1);
    const auto atOrAfter = static_cast<std::int32_t>(std::lower_bound(cum.begin(), cum.end(), to) - cum.begin());
    stretch.last = std::max(stretch.first, std::min(n - 1, atOrAfter));
    return stretch;
}

void AddBoundary(std::vector<double>& boundaries, double metres, const Stretch& stretch, double metresPerUnit)
{
    if (metres < stretch.from || metres > stretch.to) {
        return;
    }
    const double at = metres / metresPerUnit;
    if (boundaries.empty() || boundaries.back() < at) {
        boundaries.push_back(at);
    }
}

// The points around [from, to] of one segment whose legs a smoothing of
// `seconds` reads: the segment's own points only, the last one ending no leg
// inside the stretch and the ones within half the time beyond its ends.
std::pair<std::int32_t, std::int32_t> SmoothingRange(const std::vector<TrackPoint>& points,
                                                      std::int32_t segmentFirst, std::int32_t segmentLast,
                                                      std::int32_t from, std::int32_t to, double seconds)
{
    const double half = seconds / 2;
    std::int32_t low = std::max(segmentFirst, from - 1);
    const double start = points[static_cast<std::size_t>(std::max(segmentFirst, from))].timeValue;
    while (low > segmentFirst && points[static_cast<std::size_t>(low - 1)].timeValue >= start - half) {
        --low;
    }
    std::int32_t high = std::min(segmentLast, to);
    const double end = points[static_cast<std::size_t>(high)].timeValue;
    while (high < segmentLast && points[static_cast<std::size_t>(high + 1)].timeValue <= end + half) {
        ++high;
    }
    return {low, high};
}

// The stretch the profile shows: the whole activity, one equal-distance
// window or one segment; nothing for a stretch the list has no row for.
std::optional<Stretch> ChosenStretch(const Activity& activity, const std::vector<double>& cum,
                                     const std::vector<DistanceBand>& windows, bool windowsShown,
                                     int stretchNumber)
{
    if (stretchNumber == completeActivityStretch) {
        return Stretch{0, cum.back(), 0, activity.pointCount() - 1};
    }
    if (stretchNumber < 0) {
        return std::nullopt;
    }
    const auto k = static_cast<std::size_t>(stretchNumber);
    if (windowsShown) {
        if (k >= windows.size()) {
            return std::nullopt;
        }
        return StretchBetween(cum, windows[k].from, windows[k].to);
    }
    // An activity of one segment lists no segment rows.
    if (activity.segmentCount() < 2 || k >= activity.segments.size()) {
        return std::nullopt;
    }
    const Segment& segment = activity.segments[k];
    const std::int32_t last = segment.firstPoint + segment.pointCount - 1;
    return Stretch{cum[static_cast<std::size_t>(segment.firstPoint)], cum[static_cast<std::size_t>(last)],
                   segment.firstPoint, last};
}

void SetTitles(const WindowState& state, ProfileSeries& series)
{
    series.showSpeed = state.showSpeed;
    series.distanceTitle = state.useMiles ? "Distance (miles)" : "Distance (km)";
    series.elevationInFeet = state.useMiles;
    series.elevationTitle = state.useMiles ? "Elevation (ft)" : "Elevation (m)";
    if (state.showSpeed) {
        series.valueTitle = state.useMiles ? "Speed (mph)" : "Speed (kph)";
    } else {
        series.valueTitle = state.useMiles ? "Pace (min/mile)" : "Pace (min/km)";
    }
}

// What each point of the stretch has of its own: distance, elevation, time
// and time of day in the activity's shown zone.
void FillPointFigures(const Activity& activity, const std::vector<double>& cum, const Stretch& stretch,
                      double metresPerUnit, bool feet, ProfileSeries& series)
{
    const double metresPerElevationUnit = feet ? metresPerFoot : 1.0;
    const std::vector<TrackPoint>& points = activity.points;
    const auto count = static_cast<std::size_t>(stretch.last - stretch.first + 1);
    LocalTimeConverter localTimes(activity.shownZone);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = static_cast<std::size_t>(stretch.first) + k;
        series.distance[k] = cum[i] / metresPerUnit;
        series.elevation[k] = points[i].elevation / metresPerElevationUnit;
        series.time[k] = points[i].timeValue;
        series.clock[k] = SecondsOfDay(PointLocalTime(points[i], localTimes));
    }
}

// The speed or pace of the legs the stretch's points end, smoothed where
// asked, and whether each leg is stopped. Only the segments' own points carry
// legs; a segment's first point ends none, the jump from the previous segment
// being no leg.
void FillLegFigures(const WindowState& state, const Activity& activity, const Stretch& stretch,
                    double metresPerUnit, ProfileSeries& series)
{
    const std::vector<TrackPoint>& points = activity.points;
    const double thresholdSpeed = StoppedBelow(state.movingThreshold);
    std::vector<double> smoothed;
    for (const Segment& segment : activity.segments) {
        const std::int32_t segmentLast = segment.firstPoint + segment.pointCount - 1;
        const std::int32_t begin = std::max(segment.firstPoint + 1, stretch.first);
        const std::int32_t end = std::min(segmentLast, stretch.last);
        if (begin > end) {
            continue;
        }
        std::int32_t smoothedFirst = 0;
        if (series.smoothingSeconds > 0) {
            const auto [low, high] = SmoothingRange(points, segment.firstPoint, segmentLast, begin, end,
                                                    series.smoothingSeconds);
            smoothed = SmoothedLegSpeeds(points, low, high, series.smoothingSeconds);
            smoothedFirst = low;
        }
        for (std::int32_t i = begin; i <= end; ++i) {
            const TrackPoint& point = points[static_cast<std::size_t>(i)];
            const auto k = static_cast<std::size_t>(i - stretch.first);
            const double speed = series.smoothingSeconds > 0
                                     ? smoothed[static_cast<std::size_t>(i - smoothedFirst)]
                                     : point.legSpeed();
            if (state.showSpeed) {
                series.value[k] = speed * secondsPerHour / metresPerUnit;
            } else if (speed > 0) {
                series.value[k] = metresPerUnit / speed / secondsPerMinute;
            }
            series.stopped[k] = SplitMark(point.legSpeed(), thresholdSpeed);
        }
    }
}

// The ends of the windows, or of the segments, that lie in the stretch.
void AddBoundaries(const Activity& activity, const std::vector<double>& cum,
                   const std::vector<DistanceBand>& windows, bool windowsShown, const Stretch& stretch,
                   double metresPerUnit, ProfileSeries& series)
{
    if (windowsShown) {
        for (const DistanceBand& window : windows) {
            AddBoundary(series.boundaries, window.from, stretch, metresPerUnit);
            AddBoundary(series.boundaries, window.to, stretch, metresPerUnit);
        }
        return;
    }
    for (const Segment& segment : activity.segments) {
        const std::int32_t last = segment.firstPoint + segment.pointCount - 1;
        if (segment.firstPoint >= stretch.first && last <= stretch.last) {
            AddBoundary(series.boundaries, cum[static_cast<std::size_t>(segment.firstPoint)], stretch,
                        metresPerUnit);
            AddBoundary(series.boundaries, cum[static_cast<std::size_t>(last)], stretch, metresPerUnit);
        }
    }
}

// The stops that start in the stretch, numbered as the list of stops numbers
// them.
void AddStops(const WindowState& state, const Activity& activity, const Stretch& stretch,
              double metresPerUnit, ProfileSeries& series)
{
    std::int32_t number = 0;
    for (const Stop& stop : FindStops(activity, state.movingThreshold, state.minimumStopTime)) {
        ++number;
        if (stop.startDistance >= stretch.from && stop.startDistance <= stretch.to) {
            series.stops.push_back(
                {stop.startDistance / metresPerUnit, stop.duration, number, stop.kind == StopKind::Pause});
        }
    }
}

// A local projection from the first point that keeps the track's shape:
// the east offset on the first point's parallel, the north offset along
// the meridian, both in metres.
void FillTrack(const std::vector<TrackPoint>& points, ProfileSeries& series)
{
    series.trackX.resize(points.size());
    series.trackY.resize(points.size());
    const TrackPoint& origin = points.front();
    // Each point on its own: in slices on the pool's threads.
    RunInSlices(points.size(), MinimumSlice(trackSlicePoints), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            series.trackX[i] =
                ParallelArc(origin.latitude, WrappedLongitudeDifference(points[i].longitude, origin.longitude));
            series.trackY[i] = points[i].y - origin.y;
        }
    });
}

bool Build(const WindowState& state, int stretchNumber, ProfileSeries& series, double smoothingSeconds)
{
    const Activity* found = SelectedActivity(state);
    if (found == nullptr) {
        return false;
    }
    const Activity& activity = *found;
    const std::vector<TrackPoint>& points = activity.points;
    // The lap metrics leave the running distance of every activity whose
    // points are in order; any other is measured here.
    std::vector<double> measured;
    if (activity.resegmentLength < 0 || activity.cumulativeDistance.size() != points.size()) {
        measured = RunningDistance(activity);
    }
    const std::vector<double>& cum = measured.empty() ? activity.cumulativeDistance : measured;
    const bool windowsShown = activity.resegmentLength > 0;
    const std::vector<DistanceBand> windows = windowsShown ? DistanceWindows(activity) : std::vector<DistanceBand>{};
    const std::optional<Stretch> chosen = ChosenStretch(activity, cum, windows, windowsShown, stretchNumber);
    if (!chosen) {
        return false;
    }
    const Stretch& stretch = *chosen;

    const double metresPerUnit = state.useMiles ? metresPerMile : metresPerKilometre;
    SetTitles(state, series);
    series.from = stretch.from / metresPerUnit;
    series.to = stretch.to / metresPerUnit;
    series.firstPoint = stretch.first;

    const auto count = static_cast<std::size_t>(stretch.last - stretch.first + 1);
    series.distance.resize(count);
    series.elevation.resize(count);
    series.time.resize(count);
    series.clock.resize(count);
    series.value.assign(count, notANumber);
    series.stopped.assign(count, legMoving);
    series.smoothingSeconds = smoothingSeconds > 0 ? smoothingSeconds : 0;
    FillPointFigures(activity, cum, stretch, metresPerUnit, state.useMiles, series);
    FillLegFigures(state, activity, stretch, metresPerUnit, series);
    AddBoundaries(activity, cum, windows, windowsShown, stretch, metresPerUnit, series);
    AddStops(state, activity, stretch, metresPerUnit, series);
    if (activity.measuredByDevice) {
        series.trackNote = indoorTrackNote;
    } else {
        FillTrack(points, series);
    }
    return true;
}

// Empties the series but keeps the room of its arrays: a profile drawn again
// and again after every option change would otherwise take fresh memory,
// and its pages, for a million points each time.
void Empty(ProfileSeries& series)
{
    ProfileSeries emptied;
    const auto keep = []<typename T>(std::vector<T>& into, std::vector<T>& from) {
        from.clear();
        into.swap(from);
    };
    keep(emptied.distance, series.distance);
    keep(emptied.elevation, series.elevation);
    keep(emptied.time, series.time);
    keep(emptied.clock, series.clock);
    keep(emptied.value, series.value);
    keep(emptied.stopped, series.stopped);
    keep(emptied.boundaries, series.boundaries);
    keep(emptied.trackX, series.trackX);
    keep(emptied.trackY, series.trackY);
    series = std::move(emptied);
}

// The column of a sample, the last column holding the range's end.
struct Columns {
    double from = 0;
    double width = 0;
    int count = 1;

    Columns(double rangeFrom, double rangeTo, int columns)
        : from(rangeFrom), count(std::max(1, columns))
    {
        width = (rangeTo - rangeFrom) / count;
    }

    int Of(double x) const
    {
        if (!(width > 0)) {
            return 0;
        }
        const double column = std::floor((x - from) / width);
        return static_cast<int>(std::clamp(column, 0.0, static_cast<double>(count - 1)));
    }
};

} // namespace

std::optional<int> ProfileStretchOfRow(const WindowState& state, int row)
{
    const Activity* activity = SelectedActivity(state);
    if (activity == nullptr) {
        return std::nullopt;
    }
    if (row == 0) {
        return completeActivityStretch;
    }
    std::size_t segmentRows = 0;
    if (activity->resegmentLength > 0) {
        segmentRows = DistanceWindows(*activity).size();
    } else if (activity->segmentCount() > 1) {
        segmentRows = activity->segments.size();
    }
    if (row < 2 || static_cast<std::size_t>(row - 2) >= segmentRows) {
        return std::nullopt;
    }
    return row - 2;
}

bool BuildProfileSeries(const WindowState& state, int stretch, ProfileSeries& series,
                        double smoothingSeconds)
{
    Empty(series);
    try {
        if (Build(state, stretch, series, smoothingSeconds)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        // A profile too large for the memory left is not shown; the window
        // goes on with the table.
    }
    Empty(series);
    return false;
}

std::vector<ChartPoint> ReduceToColumns(const std::vector<double>& x, const std::vector<double>& y,
                                        double from, double to, int columns)
{
    std::vector<ChartPoint> reduced;
    const std::size_t n = std::min(x.size(), y.size());
    const Columns grid(from, to, columns);
    std::size_t before = n;
    std::size_t after = n;
    int column = -1;
    std::size_t first = 0;
    std::size_t lowest = 0;
    std::size_t highest = 0;
    std::size_t last = 0;
    // A column's first and last samples join the line to its neighbours as
    // the full line does; its lowest and highest are what it shows between.
    const auto flush = [&] {
        if (column < 0) {
            return;
        }
        std::size_t kept[] = {first, lowest, highest, last};
        std::sort(std::begin(kept), std::end(kept));
        for (std::size_t k = 0; k < std::size(kept); ++k) {
            if (k == 0 || kept[k] != kept[k - 1]) {
                reduced.push_back({x[kept[k]], y[kept[k]]});
            }
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(x[i]) || std::isnan(y[i])) {
            continue;
        }
        if (x[i] < from) {
            before = i;
            continue;
        }
        if (x[i] > to) {
            after = i;
            break;
        }
        const int c = grid.Of(x[i]);
        if (c != column) {
            flush();
            column = c;
            first = i;
            lowest = i;
            highest = i;
        } else if (y[i] < y[lowest]) {
            lowest = i;
        } else if (y[i] > y[highest]) {
            highest = i;
        }
        last = i;
    }
    flush();
    if (before < n) {
        reduced.insert(reduced.begin(), {x[before], y[before]});
    }
    if (after < n) {
        reduced.push_back({x[after], y[after]});
    }
    return reduced;
}

std::vector<ChartPoint> ReducePath(const std::vector<double>& x, const std::vector<double>& y,
                                   std::int32_t first, std::int32_t count, double cellSize)
{
    std::vector<ChartPoint> reduced;
    const auto n = static_cast<std::int32_t>(std::min(x.size(), y.size()));
    const std::int32_t begin = std::max(0, first);
    const std::int32_t end = std::min(n, first + std::max(0, count));
    const auto cellOf = [cellSize](double v) { return cellSize > 0 ? std::floor(v / cellSize) : v; };
    double lastCellX = notANumber;
    double lastCellY = notANumber;
    std::int32_t lastKept = -1;
    std::int32_t lastSeen = -1;
    for (std::int32_t i = begin; i < end; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (std::isnan(x[k]) || std::isnan(y[k])) {
            continue;
        }
        lastSeen = i;
        const double cellX = cellOf(x[k]);
        const double cellY = cellOf(y[k]);
        if (lastKept < 0 || cellX != lastCellX || cellY != lastCellY) {
            reduced.push_back({x[k], y[k]});
            lastCellX = cellX;
            lastCellY = cellY;
            lastKept = i;
        }
    }
    if (lastSeen > lastKept) {
        const auto k = static_cast<std::size_t>(lastSeen);
        reduced.push_back({x[k], y[k]});
    }
    return reduced;
}

std::vector<DistanceBand> StoppedBands(const ProfileSeries& series, int columns)
{
    std::vector<DistanceBand> bands;
    const Columns grid(series.from, series.to, columns);
    const std::size_t n = std::min(series.distance.size(), series.stopped.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (series.stopped[k] == legMoving) {
            continue;
        }
        // The stretch's first leg may begin before it: it is cut at the start.
        DistanceBand band{k > 0 ? series.distance[k - 1] : series.distance[k], series.distance[k]};
        band.from = std::max(band.from, series.from);
        band.to = std::min(band.to, series.to);
        if (band.from > band.to || std::isnan(band.from) || std::isnan(band.to)) {
            continue;
        }
        if (band.to - band.from < grid.width) {
            const double middle = (band.from + band.to) / 2;
            band = {middle - grid.width / 2, middle + grid.width / 2};
        }
        if (!bands.empty() && band.from <= bands.back().to) {
            bands.back().to = std::max(bands.back().to, band.to);
        } else {
            bands.push_back(band);
        }
    }
    return bands;
}

std::vector<double> VisibleBoundaries(const ProfileSeries& series, int columns, double gapPixels)
{
    std::vector<double> visible;
    const Columns grid(series.from, series.to, columns);
    const double gap = grid.width * gapPixels;
    std::size_t clusterStart = 0;
    const std::vector<double>& all = series.boundaries;
    for (std::size_t k = 1; k <= all.size(); ++k) {
        if (k < all.size() && all[k] - all[k - 1] < gap) {
            continue;
        }
        if (k - clusterStart <= 2) {
            visible.push_back(all[clusterStart]);
        }
        clusterStart = k;
    }
    return visible;
}

std::vector<double> SmoothedLegSpeeds(const std::vector<TrackPoint>& points, std::int32_t first,
                                      std::int32_t last, double seconds)
{
    const std::size_t n = last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
    std::vector<double> speeds(n, notANumber);
    if (n < 2) {
        return speeds;
    }
    const auto at = [&](std::size_t k) -> const TrackPoint& { return points[static_cast<std::size_t>(first) + k]; };
    // The legs in the window and their sums, kept as the window moves on:
    // legs ending at points low to high - 1. The times are whole seconds,
    // so their sum is exact.
    const double half = seconds / 2;
    std::size_t low = 1;
    std::size_t high = 1;
    double distance = 0;
    double time = 0;
    for (std::size_t k = 1; k < n; ++k) {
        const double now = at(k).timeValue;
        while (high < n && (high <= k || at(high).timeValue <= now + half)) {
            distance += at(high).legDistance;
            time += at(high).legTime;
            ++high;
        }
        while (low < k && at(low).timeValue < now - half) {
            distance -= at(low).legDistance;
            time -= at(low).legTime;
            ++low;
        }
        speeds[k] = time > 0 ? std::max(0.0, distance) / time : 0;
    }
    return speeds;
}

std::optional<ProfileReadout> ReadoutAt(const ProfileSeries& series, double distance, int decimalPlaces)
{
    const std::size_t n = std::min({series.distance.size(), series.elevation.size(), series.value.size(),
                                    series.clock.size()});
    if (n == 0) {
        return std::nullopt;
    }
    // The nearer of the points on either side.
    std::size_t k = static_cast<std::size_t>(
        std::lower_bound(series.distance.begin(), series.distance.begin() + static_cast<std::ptrdiff_t>(n),
                         distance) -
        series.distance.begin());
    if (k >= n) {
        k = n - 1;
    } else if (k > 0 && distance - series.distance[k - 1] < series.distance[k] - distance) {
        --k;
    }
    ProfileReadout readout;
    readout.point = static_cast<std::int32_t>(k);
    const bool miles = series.distanceTitle.find("miles") != std::string::npos;
    readout.distance = PrintC("%.*f %s", decimalPlaces, series.distance[k], miles ? "miles" : "km");
    CalendarTime time;
    const std::int64_t clock = series.clock[k];
    time.hour = static_cast<std::int32_t>(clock / secondsPerHour);
    time.minute = static_cast<std::int32_t>(clock / secondsPerMinute % minutesPerHour);
    time.second = static_cast<std::int32_t>(clock % secondsPerMinute);
    readout.timeOfDay = FormatTimeOfDay(time);
    const double value = series.value[k];
    // The unit is what the title holds in brackets: "Pace (min/km)".
    std::string unit;
    const std::size_t open = series.valueTitle.find('(');
    const std::size_t close = series.valueTitle.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        unit = std::string_view(series.valueTitle).substr(open + 1, close - open - 1);
    }
    if (!std::isfinite(value)) {
        readout.value.push_back('-'); // no value for a leg without one
    } else if (series.showSpeed) {
        readout.value = PrintC("%.*f %s", decimalPlaces, value, unit.c_str());
    } else {
        const long total = std::lround(value * secondsPerMinute);
        readout.value = PrintC("%ld:%02ld %s", total / long{secondsPerMinute}, total % long{secondsPerMinute},
                               unit.c_str());
    }
    readout.elevation = PrintC("%.0f %s", series.elevation[k], series.elevationInFeet ? "ft" : "m");
    AddChannelReadout(series, k, readout);
    return readout;
}

ValueRange AtLeastSpan(ValueRange range, double leastSpan)
{
    const double span = range.high - range.low;
    if (!(span < leastSpan)) {
        return range;
    }
    const double middle = range.low + span / 2;
    return {middle - leastSpan / 2, middle + leastSpan / 2};
}

double RoundTickStep(double span, int ticks, double leastStep)
{
    if (!(span > 0) || ticks < 1) {
        return 0;
    }
    const double rough = std::max(span / ticks, leastStep);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (power * factor >= rough) {
            return power * factor;
        }
    }
    return power * 10;
}

std::optional<ValueRange> MovingValueRange(const ProfileSeries& series)
{
    const std::size_t n = std::min(series.value.size(), series.stopped.size());
    std::vector<double> counted;
    for (int pass = 0; pass < 2 && counted.empty(); ++pass) {
        // Moving legs first; every leg when none is moving.
        for (std::size_t k = 0; k < n; ++k) {
            const double v = series.value[k];
            if (std::isfinite(v) && (pass == 1 || series.stopped[k] == legMoving)) {
                counted.push_back(v);
            }
        }
    }
    if (counted.empty()) {
        return std::nullopt;
    }
    const auto [lowest, highest] = std::minmax_element(counted.begin(), counted.end());
    ValueRange range{*lowest, *highest};
    if (!series.showSpeed) {
        const auto middle = counted.begin() + static_cast<std::ptrdiff_t>(counted.size() / 2);
        std::nth_element(counted.begin(), middle, counted.end());
        range.high = std::min(range.high, std::max(range.low, slowestPaceOverMedian * *middle));
    }
    return range;
}

} // namespace drovik
