// The channel lines of the profile, apart from its speed, pace and elevation.

#include "presentation/profile_series.h"

#include "presentation/unit_format.h"

#include <limits>

namespace drovik {

namespace {

constexpr const char* runningCadenceTitle = "Cadence (spm)";

// The values of one channel at the series' points; nothing when the activity
// records no such channel.
std::vector<double> ChannelAt(const Activity& activity, Channel channel, const ProfileSeries& series)
{
    std::vector<double> values;
    if (activity.channels.column(channel).empty()) {
        return values;
    }
    values.resize(series.distance.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = activity.channels.value(channel, static_cast<std::size_t>(series.firstPoint) + k);
    }
    return values;
}

} // namespace

void AddChannelLines(const WindowState& state, ProfileExtra extra, ProfileSeries& series)
{
    series.heartRate.clear();
    series.extraChannel.clear();
    series.extraTitle.clear();
    const LoadedFile& file = state.loadedFile;
    if (state.selectedActivity < 0 || state.selectedActivity >= file.activityCount()) {
        return;
    }
    const Activity& activity = file.activities[static_cast<std::size_t>(state.selectedActivity)];
    series.heartRate = ChannelAt(activity, Channel::HeartRate, series);
    if (extra == ProfileExtra::None) {
        return;
    }
    const Channel channel = extra == ProfileExtra::Power ? Channel::Power : Channel::Cadence;
    series.extraChannel = ChannelAt(activity, channel, series);
    if (series.extraChannel.empty()) {
        return;
    }
    if (extra == ProfileExtra::Power) {
        series.extraTitle = "Power (W)";
    } else if (activity.sport == sportRunning) {
        // A run's line is drawn in steps, as the table shows its cadence.
        for (double& value : series.extraChannel) {
            value = ShownCadence(value, activity.sport);
        }
        series.extraTitle = runningCadenceTitle;
    } else {
        series.extraTitle = "Cadence (rpm)";
    }
}

void AddChannelReadout(const ProfileSeries& series, std::size_t k, ProfileReadout& readout)
{
    if (k < series.heartRate.size()) {
        readout.heartRate = FormatHeartRate(series.heartRate[k]);
    }
    if (k < series.extraChannel.size()) {
        const double value = series.extraChannel[k];
        readout.extra = series.extraTitle.rfind("Power", 0) == 0 ? FormatPower(value)
                        : series.extraTitle == runningCadenceTitle ? FormatStepRate(value)
                                                                   : FormatCadence(value);
    }
}

} // namespace drovik
