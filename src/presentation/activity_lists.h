#pragma once

// The lists beside the segment table, stops and best efforts, as texts, and the
// minimum stop time the stops depend on.

#include "model/window_state.h"
#include "presentation/statistics_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace drovik {

// The caption of the minimum stop time edit.
inline constexpr char minimumStopLabel[] = "Minimum stop (m:ss)";

// The least and the most the minimum stop time may be: a second, and 99:59.
constexpr double shortestMinimumStop = 1;   // seconds
constexpr double longestMinimumStop = 5999; // seconds

// The minimum stop time as the edit shows it: "0:10", "12:05".
std::string FormatMinimumStopTime(double seconds);

// A minimum stop time as typed: whole seconds ("10") or minutes and seconds
// ("1:30", the seconds 0 to 59), blanks around it allowed. Nothing for any
// other text or a time outside 1 s to 99:59.
std::optional<double> ParseMinimumStopTime(std::string_view text);

// The stops of `activity` under the options of `state`: number, kind, time
// of day, duration, where along the activity and in which segment it began,
// its position; then the count, total time and longest stop.
void BuildStopsList(const WindowState& state, const Activity& activity, ListTable& list);

// The best efforts of `activity` under the options of `state`: the distance,
// its time with hundredths, its pace or speed, where and when it began; or
// the note of why there are none.
void BuildBestEffortsList(const WindowState& state, const Activity& activity, ListTable& list);

} // namespace drovik
