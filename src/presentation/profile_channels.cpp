// The channel lines of the profile, apart from its speed, pace and elevation.

#include "presentation/profile_series.h"

#include "presentation/unit_format.h"

#include <algorithm>
#include <limits>

namespace drovik {

namespace {

// The values of one channel at the series' points; nothing when the activity
// records no such channel.
std::vector<double> ChannelAt(const Activity& activity, Channel channel, const ProfileSeries& series)
{
    std::vector<double> values;
    if (activity.channels.column(channel).empty()) {
        return values;
    }
    // One value for each point of the series, so index k means the same point here as in
    // series.distance. With firstPoint 100, k = 5 reads point 105 of the activity.
    values.resize(series.distance.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        values[k] = activity.channels.value(channel, static_cast<std::size_t>(series.firstPoint) + k);
    }
    return values;
}

// The channel drawn with every choice.
constexpr Channel AlwaysDrawn()
{
    for (const ChannelInfo& info : channelTable) {
        if (info.profilePlace == 0) {
            return info.channel;
        }
    }
    // Reached only when no row has place 0; the assertion below then stops the build.
    return Channel::HeartRate;
}
static_assert(InfoOf(AlwaysDrawn()).profilePlace == 0, "one channel is drawn beside the choice");

} // namespace

std::vector<Channel> ProfileExtraChoices()
{
    std::vector<Channel> choices;
    for (const ChannelInfo& info : channelTable) {
        if (info.profilePlace > 0) {
            choices.push_back(info.channel);
        }
    }
    // The stable sort keeps the table's order between equal places: rows with places 2, 1, 2 come
    // out as the second, the first and the third.
    std::stable_sort(choices.begin(), choices.end(), [](Channel a, Channel b) {
        return InfoOf(a).profilePlace < InfoOf(b).profilePlace;
    });
    return choices;
}

const char* ProfileExtraKey(ProfileExtra extra)
{
    // Only the offered channels are searched, so the one drawn with every choice gets no key here,
    // just as ProfileExtraOfKey does not accept its key.
    for (const Channel channel : ProfileExtraChoices()) {
        if (ProfileExtraOf(channel) == extra) {
            return InfoOf(channel).key;
        }
    }
    return "";
}

ProfileExtra ProfileExtraOfKey(std::string_view key)
{
    for (const Channel channel : ProfileExtraChoices()) {
        if (key == InfoOf(channel).key) {
            return ProfileExtraOf(channel);
        }
    }
    return ProfileExtra::None;
}

void AddChannelLines(const WindowState& state, ProfileExtra extra, ProfileSeries& series)
{
    // Cleared before the first return, so a series used again does not keep the lines of the
    // activity selected before.
    series.heartRate.clear();
    series.extraChannel.clear();
    series.extraTitle.clear();
    series.extraUnit.clear();
    const LoadedFile& file = state.loadedFile;
    if (state.selectedActivity < 0 || state.selectedActivity >= file.activityCount()) {
        return;
    }
    const Activity& activity = file.activities[static_cast<std::size_t>(state.selectedActivity)];
    series.heartRate = ChannelAt(activity, AlwaysDrawn(), series);
    // The number of the choice serves both as the row in channelTable and as the Channel, so these
    // must stay in step. The range is checked before the lookup, and place 0 is turned away
    // because that channel is already in heartRate.
    const auto number = static_cast<std::int32_t>(extra);
    if (number < 0 || static_cast<std::size_t>(number) >= channelCount
        || channelTable[static_cast<std::size_t>(number)].profilePlace == 0) {
        return;
    }
    const auto channel = static_cast<Channel>(number);
    series.extraChannel = ChannelAt(activity, channel, series);
    if (series.extraChannel.empty()) {
        return;
    }
    // The line is drawn in the unit the table shows the channel in, as the
    // row says for the unit system and the sport.
    const ShownUnit& unit = ShownUnitOf(channel, state.useMiles, activity.sport);
    if (unit.scale != 1 || unit.offset != 0) {
        for (double& value : series.extraChannel) {
            value = ShownChannelValue(channel, value, state.useMiles, activity.sport);
        }
    }
    series.extraUnit = unit.unit;
    series.extraTitle = std::string(InfoOf(channel).profileName) + " (" + unit.unit + ")";
}

void AddChannelReadout(const ProfileSeries& series, std::size_t k, ProfileReadout& readout)
{
    // The two lines are checked apart, since either may be empty; the field of a missing one is
    // left as it was.
    if (k < series.heartRate.size()) {
        readout.heartRate = FormatChannelValue(AlwaysDrawn(), series.heartRate[k], false);
    }
    if (k < series.extraChannel.size()) {
        // AddChannelLines has already converted these values to the shown unit, so they are only
        // rounded and labelled; converting again would apply the scale twice.
        readout.extra = FormatWholeNumber(series.extraChannel[k], series.extraUnit.c_str());
    }
}

} // namespace drovik
