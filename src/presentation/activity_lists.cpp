/*
 * Turns the stops and best efforts that the analysis finds into tables of finished texts, and
 * converts the minimum stop time between seconds and the text of its edit. Both builders follow
 * the same path: run the analysis on the activity, replace the list whole, format one row per
 * result and set a note when there is nothing to show. The stops depend on the threshold and
 * minimum time held in the window state, so their list has to be built again after either changes.
 */
#include "presentation/activity_lists.h"

#include "analysis/best_efforts.h"
#include "analysis/stops.h"
#include "model/text.h"
#include "model/units.h"
#include "presentation/number_text.h"
#include "presentation/unit_format.h"

#include <cmath>
#include <cstdint>

namespace drovik {

namespace {

constexpr std::int32_t positionDecimals = 6;

// A stop's latitude or longitude; nothing for an activity without
// positions, whose points have NaN there.
std::string PositionText(double degrees)
{
    return std::isnan(degrees) ? std::string() : FixedText(degrees, positionDecimals);
}

// Only spaces and tabs count, so a line break around the number makes the entry unreadable.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The digits of a whole number of at most `longest` digits, or nothing.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t longest)
{
    // The limit on length also keeps the sum below from overflowing: five digits reach 99999 at
    // most. Signs and decimal points are refused by the digit test.
    if (text.empty() || text.size() > longest) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string NumberText(std::int64_t number)
{
    std::string text;
    AppendInteger(text, static_cast<std::int32_t>(number));
    return text;
}

} // namespace

std::string FormatMinimumStopTime(double seconds)
{
    // NaN, infinity and negative times become 0 before the cast, which is undefined for a value
    // that is not finite. A fraction is cut, not rounded: 90.7 gives 90, shown as "1:30".
    const auto whole = static_cast<std::int64_t>(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    std::string text;
    AppendInteger(text, static_cast<std::int32_t>(whole / secondsPerMinute));
    text += ':';
    // Two digits at least, so that 65 seconds read "1:05" and not "1:5".
    AppendInteger(text, static_cast<std::int32_t>(whole % secondsPerMinute), 2);
    return text;
}

std::optional<double> ParseMinimumStopTime(std::string_view text)
{
    text = Trimmed(text);
    std::optional<std::int64_t> seconds;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        // Plain seconds may exceed a minute: "90" is the same time as "1:30".
        seconds = Digits(text, 5);
    } else {
        // Both sides of the colon need a digit, so ":30" and "1:" are refused, while "1:5" reads
        // as 65 seconds.
        const std::optional<std::int64_t> minutes = Digits(text.substr(0, colon), 3);
        const std::optional<std::int64_t> rest = Digits(text.substr(colon + 1), 2);
        if (minutes && rest && *rest < secondsPerMinute) {
            seconds = *minutes * secondsPerMinute + *rest;
        }
    }
    // One test serves both forms: "0" and "0:00" fall below the least, and "100:00" gives 6000,
    // one above the most.
    if (!seconds || *seconds < shortestMinimumStop || *seconds > longestMinimumStop) {
        return std::nullopt;
    }
    return static_cast<double>(*seconds);
}

void BuildStopsList(const WindowState& state, const Activity& activity, ListTable& list)
{
    const DisplayOptions options = DisplayOptionsOf(state);
    const bool hundredths = IsLapKind(state.loadedFile.kind);
    const std::vector<Stop> stops = FindStops(activity, state.movingThreshold, state.minimumStopTime);
    // Starting from an empty table drops the rows and the note of an earlier build; the note is
    // set below only when no stop is found.
    list = ListTable();
    list.titles = {"Stop", "Kind", "Start TOD", "Duration", "Start dist", "Segment", "Latitude", "Longitude"};
    list.rows.reserve(stops.size());
    std::int64_t number = 0;
    for (const Stop& stop : stops) {
        ++number;
        const bool pause = stop.kind == StopKind::Pause;
        // A pause lies between two segments and names both, such as "2-3" for segment number 2;
        // the other kinds name the one segment they fall in.
        list.rows.push_back({NumberText(number),
                             pause ? "Pause" : stop.kind == StopKind::Paused ? "Paused" : "Stop",
                             FormatTimeOfDay(stop.start),
                             FormatDuration(stop.duration, hundredths),
                             FormatDistance(stop.startDistance, options),
                             pause ? NumberText(stop.segmentNumber) + "-" + NumberText(stop.segmentNumber + 1)
                                   : NumberText(stop.segmentNumber),
                             PositionText(stop.latitude), PositionText(stop.longitude)});
    }
    const StopTotals totals = TotalStops(stops);
    list.totals = {{"count", "Stops", NumberText(totals.count)},
                   {"totalTime", "Total time", FormatDuration(totals.totalTime, hundredths)},
                   {"longest", "Longest", FormatDuration(totals.longest, hundredths)}};
    if (stops.empty()) {
        list.note = "No stop or pause between segments lasts " + FormatMinimumStopTime(state.minimumStopTime) +
                    " or longer.";
    }
}

void BuildBestEffortsList(const WindowState& state, const Activity& activity, ListTable& list)
{
    const DisplayOptions options = DisplayOptionsOf(state);
    std::vector<BestEffort> efforts;
    const BestEffortsStatus status = FindBestEfforts(activity, efforts);
    list = ListTable();
    list.titles = {"Distance", "Elapsed time", state.showSpeed ? "Speed" : "Pace", "Start dist", "Start TOD"};
    for (const BestEffort& effort : efforts) {
        const char* name = "";
        for (const StandardDistance& standard : standardDistances) {
            // The comparison is exact, so the name is found only if the effort carries the table's
            // own value for its distance; otherwise the cell stays empty.
            if (standard.metres == effort.distance) {
                name = standard.name;
            }
        }
        // Hundredths are asked for whatever the kind of file, unlike in the stops list.
        list.rows.push_back({name, FormatDuration(effort.elapsed, true),
                             FormatSpeedOrPace(effort.distance, effort.elapsed, options),
                             FormatDistance(effort.startDistance, options), FormatTimeOfDay(effort.start)});
    }
    switch (status) {
    case BestEffortsStatus::NotInTimeOrder:
        list.note = "No best efforts: a segment of this activity starts before the one before it ends, "
                    "so its distance along the track is not known.";
        break;
    case BestEffortsStatus::NoDistance:
        list.note = "No best efforts: the activity covers no distance.";
        break;
    case BestEffortsStatus::NoElapsedTime:
        list.note = "No best efforts: the activity covers every distance in no time.";
        break;
    case BestEffortsStatus::Found:
        // The search can succeed and still find nothing. The note names the first standard
        // distance as the one not reached, so that entry has to remain the shortest of the table.
        if (efforts.empty()) {
            list.note = "No best efforts: the activity is shorter than " +
                        std::string(standardDistances.front().name) + ".";
        }
        break;
    }
}

} // namespace drovik
