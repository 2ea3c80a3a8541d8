/*
 * Copies the options between the settings kept between runs and the state of the open window, and
 * puts a newly chosen time zone into force. Neither copy touches loadPath, so ReturnOptions leaves
 * the folder already in the settings as it was.
 */
#include "model/window_state.h"

namespace drovik {

void TakeOptions(WindowState& state, const SavedSettings& settings)
{
    state.useMiles = settings.useMiles;
    state.showSpeed = settings.showSpeed;
    state.movingThreshold = settings.movingThreshold;
    state.decimalPlaces = settings.decimalPlaces;
    state.minimumStopTime = settings.minimumStopTime;
    state.lapFigures = settings.lapFigures;
    state.timeZone = settings.timeZone;
    state.selectedActivity = 0;
    state.focusedControl = 0;
}

void ReturnOptions(const WindowState& state, SavedSettings& settings)
{
    settings.useMiles = state.useMiles;
    settings.showSpeed = state.showSpeed;
    settings.movingThreshold = state.movingThreshold;
    settings.decimalPlaces = state.decimalPlaces;
    settings.minimumStopTime = state.minimumStopTime;
    settings.lapFigures = state.lapFigures;
    settings.timeZone = state.timeZone;
}

void ChooseTimeZone(WindowState& state, const TimeZoneChoice& choice)
{
    state.timeZone = choice;
    // The file's activities must follow the stored choice, since other code reads both and expects
    // them to agree.
    ApplyTimeZone(state.loadedFile, choice);
}

} // namespace drovik
