#pragma once

// The options and the file on screen, the state every part of the core reads,
// and the settings kept between runs.

#include "model/activity.h"
#include "model/units.h"

#include <cstdint>
#include <string>

namespace drovik {

constexpr double defaultMinimumStopTime = 10.0; // seconds

// Where the channel figures, ascent and descent of a row of the file's own
// laps, and of the complete activity, come from.
enum class LapFigures : std::int32_t {
    Device, // the figures the device wrote in its lap or session, the points' for any it did not
    Points, // the points' figures for every row
};

// The options and the remembered folder, kept between runs. The defaults are
// what a first run shows: miles, paces, 2 decimals, a threshold of 1 mph.
struct SavedSettings {
    bool useMiles = true;
    bool showSpeed = false;
    std::int32_t decimalPlaces = 2;             // 0 to 6
    double movingThreshold = kilometresPerMile; // km/h
    std::string loadPath;                       // at most 255 bytes, ends with a separator
    double minimumStopTime = defaultMinimumStopTime; // seconds
    LapFigures lapFigures = LapFigures::Device;
    TimeZoneChoice timeZone{};                  // the activity's own zone
};

// Everything the analysis and presentation read besides the records: the file
// on screen and the options as the window holds them while it is open.
struct WindowState {
    LoadedFile loadedFile;
    std::int32_t selectedActivity = 0; // 0-based; within range whenever there is an activity
    std::int32_t focusedControl = 0;   // id of the option control that last had the focus
    bool useMiles = true;              // miles, else kilometres
    bool showSpeed = false;            // speeds, else paces
    // km/h in every unit mode: the legs are judged against StoppedBelow of
    // it (analysis/stopped_legs.h); 0 means no leg counts as stopped.
    double movingThreshold = kilometresPerMile;
    std::int32_t decimalPlaces = 2;    // 0 to 6
    // Seconds: a run of stopped legs, or a pause between segments, is listed
    // as a stop when it lasts at least this long.
    double minimumStopTime = defaultMinimumStopTime;
    LapFigures lapFigures = LapFigures::Device;
    // The zone times of day and dates are shown in; every activity of the
    // loaded file has its ShownZone under it.
    TimeZoneChoice timeZone{};
};

// The window takes the options from the saved settings when it opens
// (selection and focus start at 0) and hands them back when it closes.
void TakeOptions(WindowState& state, const SavedSettings& settings);
void ReturnOptions(const WindowState& state, SavedSettings& settings);

// Takes a new choice of zone and works out the loaded file's starts and
// finishes in it (ApplyTimeZone); the table is rebuilt after.
void ChooseTimeZone(WindowState& state, const TimeZoneChoice& choice);

} // namespace drovik
