#include "presentation/entry.h"

#include "analysis/moving_split.h"
#include "model/text.h"
#include "model/units.h"
#include "presentation/activity_lists.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace drovik {

namespace {

constexpr double maxThresholdSpeed = 100.0; // mph or km/h, whichever is on display
constexpr long maxPaceMinutes = 100;
constexpr long maxPaceSeconds = 59;
constexpr double minSegmentLength = 100.0;     // metres
constexpr double maxSegmentLength = 100000.0;  // metres

// A number as the C library's "%lf" conversion reads it: leading white space
// skipped, the rest of the text ignored. Its grammar differs from strtod's on
// texts such as "0x", which it refuses where strtod reads 0.
std::optional<double> ReadNumber(const char* text)
{
    double value = 0;
    if (std::sscanf(text, "%lf", &value) != 1) {
        return std::nullopt;
    }
    return value;
}

std::optional<long> ReadWhole(const char*& text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text) {
        return std::nullopt;
    }
    text = end;
    return value;
}

struct Pace {
    long minutes = 0;
    long seconds = 0;
};

// Minutes, the separator, optional white space, seconds: "%ld' %ld\"" with
// an apostrophe, "%ld:%ld" with a colon. Anything after the seconds (the
// closing quote of the first form) is not needed.
std::optional<Pace> ReadPace(const char* text, char separator)
{
    Pace pace;
    const std::optional<long> minutes = ReadWhole(text);
    if (!minutes || *text != separator) {
        return std::nullopt;
    }
    ++text;
    const std::optional<long> seconds = ReadWhole(text);
    if (!seconds) {
        return std::nullopt;
    }
    pace.minutes = *minutes;
    pace.seconds = *seconds;
    return pace;
}

// The pace as the table writes it (8' 00"), else as most watches and sites
// write it (8:00).
std::optional<Pace> ReadPace(const char* text)
{
    const std::optional<Pace> pace = ReadPace(text, '\'');
    return pace ? pace : ReadPace(text, ':');
}

// Where the decimal separator is a comma, "5,5" is typed for 5.5; "%lf" in
// the C locale would stop at the comma and read 5. A text that holds a point
// already keeps its commas as they are.
std::string WithDecimalPoint(std::string text)
{
    if (text.find('.') == std::string::npos) {
        if (const std::size_t comma = text.find(','); comma != std::string::npos) {
            text[comma] = '.';
        }
    }
    return text;
}

// The threshold in km/h that the text stands for, or nothing when the entry
// is not valid in the units on display.
std::optional<double> ParseThreshold(const char* text, const WindowState& state)
{
    const double perUnit = state.useMiles ? kilometresPerMile : 1.0;
    if (state.showSpeed) {
        const std::optional<double> speed = ReadNumber(WithDecimalPoint(text).c_str());
        if (!speed || !(*speed >= 0 && *speed <= maxThresholdSpeed)) {
            return std::nullopt;
        }
        return *speed * perUnit;
    }
    if (EqualsIgnoringCase(text, "STATIONARY")) {
        return 0.0;
    }
    const std::optional<Pace> pace = ReadPace(text);
    if (!pace || pace->minutes < 0 || pace->minutes > maxPaceMinutes || pace->seconds < 0 ||
        pace->seconds > maxPaceSeconds) {
        return std::nullopt;
    }
    const long total = pace->minutes * secondsPerMinute + pace->seconds;
    const double speed = total == 0 ? 0.0 : secondsPerHour / static_cast<double>(total);
    return speed * perUnit;
}

// The segment length in metres that the text stands for, or nothing.
std::optional<double> ParseSegmentLength(const char* text, const WindowState& state,
                                         const Activity& activity)
{
    if (EqualsIgnoringCase(text, "ORIGINAL")) {
        return 0.0;
    }
    const std::optional<double> value = ReadNumber(WithDecimalPoint(text).c_str());
    if (!value) {
        return std::nullopt;
    }
    if (*value == 0) {
        return 0.0;
    }
    const double metres = *value * (state.useMiles ? metresPerMile : metresPerKilometre);
    if (!(metres >= minSegmentLength && metres <= maxSegmentLength)) {
        return std::nullopt;
    }
    if (!SegmentLengthFits(activity, metres)) {
        return std::nullopt;
    }
    return metres;
}

} // namespace

EntryResult ApplyEntry(WindowState& state, TableView& view, int controlId, std::string_view text)
{
    // The edit's buffer holds 255 characters; a zero byte ends its text.
    const std::string entry = CutText(text);
    if (controlId == idThreshold) {
        const std::optional<double> threshold = ParseThreshold(entry.c_str(), state);
        if (threshold) {
            state.movingThreshold = *threshold;
        }
        SplitMovingStopped(state.loadedFile, state.movingThreshold);
        RebuildStatisticsTable(state, view);
        return threshold ? EntryResult::Accepted : EntryResult::Rejected;
    }
    if (controlId == idSegmentLength) {
        LoadedFile& file = state.loadedFile;
        if (state.selectedActivity < 0 || state.selectedActivity >= file.activityCount()) {
            return EntryResult::Ignored;
        }
        Activity& activity = file.activities[static_cast<std::size_t>(state.selectedActivity)];
        // The edit is hidden for an activity whose points are out of time
        // order: its cumulative distances were never computed.
        if (activity.resegmentLength < 0) {
            return EntryResult::Ignored;
        }
        const std::optional<double> length = ParseSegmentLength(entry.c_str(), state, activity);
        if (length) {
            activity.resegmentLength = *length;
        }
        RebuildStatisticsTable(state, view);
        return length ? EntryResult::Accepted : EntryResult::Rejected;
    }
    if (controlId == idMinimumStop) {
        const std::optional<double> minimum = ParseMinimumStopTime(entry);
        if (minimum) {
            state.minimumStopTime = *minimum;
        }
        RebuildStatisticsTable(state, view);
        return minimum ? EntryResult::Accepted : EntryResult::Rejected;
    }
    return EntryResult::Ignored;
}

std::string AcceptedEntryForms(const WindowState& state, int controlId)
{
    const char* const unit = state.useMiles ? "mile" : "km";
    if (controlId == idThreshold) {
        if (state.showSpeed) {
            return PrintC("Type a speed from 0 to 100 %s, such as 12.5.",
                          state.useMiles ? "mph" : "kph");
        }
        return PrintC("Type a pace per %s such as 8' 00\" or 8:00 (at most 100' 59\"), or Stationary.",
                      unit);
    }
    if (controlId == idSegmentLength) {
        return PrintC("Type a length in %s such as 1.5 (from 100 m to 100 km), or ORIGINAL.",
                      state.useMiles ? "miles" : "km");
    }
    if (controlId == idMinimumStop) {
        return "Type a time in seconds such as 10, or in minutes and seconds such as 1:30 "
               "(from 1 s to 99:59).";
    }
    return {};
}

} // namespace drovik
