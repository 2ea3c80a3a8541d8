#pragma once

// The one table of the sensor channels a device may record at a point beside
// its position and time: what each is called, how its values are read, kept,
// summed and shown. Every list of channels (the readers' element names, the
// figures, the table's columns, --columns, the numbers export, the profile)
// is made from it, so that a new channel is a row here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace drovik {

// The sports of the FIT profile that change what a figure means, by their
// FIT numbers; any other sport, and a file that names none, is counted in
// revolutions per minute.
inline constexpr std::int32_t sportUnknown = -1;
inline constexpr std::int32_t sportGeneric = 0;
inline constexpr std::int32_t sportRunning = 1;
inline constexpr std::int32_t sportCycling = 2;

// A channel, by its row in channelTable.
enum class Channel : std::int32_t { HeartRate, Cadence, Power, Temperature };
inline constexpr std::size_t channelCount = 4;

constexpr std::size_t ChannelIndex(Channel channel) { return static_cast<std::size_t>(channel); }

// What a reading of 0 means.
enum class ZeroRule : std::uint8_t {
    NoValue,          // the sensor lost its reading (a strap off the skin): no value
    Kept,             // a value like any other, also in the average
    LeftOutOfAverage, // a value (the pedals stood), left out of the average as devices do
};

// How a shown value is made from the kept one: value x scale + offset.
struct ShownUnit {
    const char* unit = ""; // after the number: "bpm"
    double scale = 1;
    double offset = 0;
};

// The FIT base types a channel's record field may have.
enum class FitChannelType : std::uint8_t { None, Uint8, Sint8, Uint16 };

// A FIT field holding a channel: its field definition number in its message,
// its base type, and the factor its stored value is divided by.
struct FitChannelField {
    std::uint8_t number = 0;
    FitChannelType type = FitChannelType::None;
    double scale = 1;
};

// A row of the table; what a row leaves out is none (no name, no field, no
// maximum).
struct ChannelInfo {
    Channel channel = Channel::HeartRate;
    const char* key = nullptr;            // "hr": the short name of its average's column
    // The figures it has: an average over the legs' running seconds, and the
    // highest reading of a row's points.
    bool hasAverage = true;
    bool hasMaximum = false;
    const char* averageTitle = nullptr;   // the table's column titles
    const char* maximumTitle = nullptr;
    const char* maximumKey = nullptr;     // --columns name of the maximum
    const char* averageNumbers = nullptr; // the numbers export's column names
    const char* maximumNumbers = nullptr;
    const char* pointNumbers = nullptr;   // the Python module's point column
    // Texts: in kilometres mode, in miles mode, and for the sport where the
    // device counts otherwise (a run's cadence in steps, two to a stride).
    ShownUnit kilometres{};
    ShownUnit miles{};
    std::int32_t countedSport = sportUnknown;
    ShownUnit sportUnit{};
    // The values a reading may take; any other is no reading.
    double lowest = 0;
    double highest = 0;
    ZeroRule zero = ZeroRule::Kept;
    // Local names of its elements, lower case, any namespace prefix: inside
    // a GPX point's <extensions> (the track-point extension's and the
    // cluetrust gpxdata extension's), and in a TCX trackpoint.
    std::array<const char*, 3> gpxNames{};
    std::array<const char*, 2> tcxNames{};
    // A TCX element read only where the trackpoint has no value from those.
    const char* tcxFallback = nullptr;
    // The element of a TCX lap holding the device's average, by its own text
    // (the heart rate's stand in a <Value> inside theirs).
    const char* tcxLapAverage = nullptr;
    // The record message's field, which is also the native field number a
    // developer field's description gives to stand for it.
    FitChannelField fitRecord{};
    // A record field that adds a fraction to it (its scale the parts of one).
    FitChannelField fitRecordFraction{};
    // Its figures as lap (19) and session (18) messages write them.
    FitChannelField fitLapAverage{};
    FitChannelField fitLapMaximum{};
    FitChannelField fitSessionAverage{};
    FitChannelField fitSessionMaximum{};
    // The profile: the name in the channel list and before the axis's unit,
    // and its place in the list (0: drawn beside every other, not listed).
    const char* profileName = nullptr;
    int profilePlace = 0;
};

inline constexpr std::array<ChannelInfo, channelCount> channelTable = {{
    {.channel = Channel::HeartRate,
     .key = "hr",
     .hasMaximum = true,
     .averageTitle = "Avg HR",
     .maximumTitle = "Max HR",
     .maximumKey = "maxhr",
     .averageNumbers = "avg_hr_bpm",
     .maximumNumbers = "max_hr_bpm",
     .pointNumbers = "heart_rate_bpm",
     .kilometres = {"bpm"},
     .miles = {"bpm"},
     .highest = 255,
     // A strap off the skin writes 0.
     .zero = ZeroRule::NoValue,
     .gpxNames = {"hr", "heartrate"},
     .tcxNames = {"value"},
     .fitRecord = {3, FitChannelType::Uint8},
     .fitLapAverage = {15, FitChannelType::Uint8},
     .fitLapMaximum = {16, FitChannelType::Uint8},
     .fitSessionAverage = {16, FitChannelType::Uint8},
     .fitSessionMaximum = {17, FitChannelType::Uint8},
     .profileName = "Heart rate"},
    {.channel = Channel::Cadence,
     .key = "cadence",
     .averageTitle = "Avg cadence",
     .averageNumbers = "avg_cadence_rpm",
     .pointNumbers = "cadence_rpm",
     .kilometres = {"rpm"},
     .miles = {"rpm"},
     .countedSport = sportRunning,
     .sportUnit = {"spm", 2, 0},
     .highest = 255,
     .zero = ZeroRule::LeftOutOfAverage,
     .gpxNames = {"cad", "cadence"},
     .tcxNames = {"cadence"},
     .tcxFallback = "runcadence",
     .tcxLapAverage = "cadence",
     .fitRecord = {4, FitChannelType::Uint8},
     .fitRecordFraction = {53, FitChannelType::Uint8, 128},
     .fitLapAverage = {17, FitChannelType::Uint8},
     .fitSessionAverage = {18, FitChannelType::Uint8},
     .profileName = "Cadence",
     .profilePlace = 2},
    {.channel = Channel::Power,
     .key = "power",
     .averageTitle = "Avg power",
     .averageNumbers = "avg_power_w",
     .pointNumbers = "power_w",
     .kilometres = {"W"},
     .miles = {"W"},
     .highest = 4000,
     .gpxNames = {"power", "powerinwatts"},
     .tcxNames = {"watts"},
     .tcxLapAverage = "avgwatts",
     .fitRecord = {7, FitChannelType::Uint16},
     .fitLapAverage = {19, FitChannelType::Uint16},
     .fitSessionAverage = {20, FitChannelType::Uint16},
     .profileName = "Power",
     .profilePlace = 1},
    // Air temperature, degrees Celsius; below 0 is a value.
    {.channel = Channel::Temperature,
     .key = "temperature",
     .averageTitle = "Avg temp",
     .averageNumbers = "avg_temperature_c",
     .pointNumbers = "temperature_c",
     .kilometres = {"°C"},
     .miles = {"°F", 1.8, 32},
     .lowest = -60,
     .highest = 70,
     .gpxNames = {"atemp", "temp"},
     .fitRecord = {13, FitChannelType::Sint8},
     .fitLapAverage = {50, FitChannelType::Sint8},
     .fitSessionAverage = {57, FitChannelType::Sint8},
     .profileName = "Temperature",
     .profilePlace = 3},
}};

constexpr const ChannelInfo& InfoOf(Channel channel) { return channelTable[ChannelIndex(channel)]; }

// The rows are in the order of the enum, so that a channel is its row.
constexpr bool TableInChannelOrder()
{
    for (std::size_t c = 0; c < channelCount; ++c) {
        if (ChannelIndex(channelTable[c].channel) != c) {
            return false;
        }
    }
    return true;
}
static_assert(TableInChannelOrder());

// The channels every loop over them walks, in their column order.
inline constexpr std::array<Channel, channelCount> allChannels = [] {
    std::array<Channel, channelCount> channels{};
    for (std::size_t c = 0; c < channelCount; ++c) {
        channels[c] = channelTable[c].channel;
    }
    return channels;
}();

// Calls f(std::integral_constant<std::size_t, c>{}) for each channel index
// c in order, written out at compile time: the loops over every point of a
// million keep no loop of their own over the channels, and each channel's
// row is a constant in them.
template <typename F>
[[gnu::always_inline]] inline void ForEachChannel(F&& f)
{
    [&]<std::size_t... C>(std::index_sequence<C...>) {
        (f(std::integral_constant<std::size_t, C>{}), ...);
    }(std::make_index_sequence<channelCount>{});
}

// The value kept for a channel read as `value`: NaN (the point does not have
// the channel) for NaN and for a value out of the row's range, and for a 0
// where the row says 0 is no reading. Files write such values for "no
// sensor"; they are never a reason to refuse a file.
inline float ChannelReading(Channel channel, double value)
{
    const ChannelInfo& info = InfoOf(channel);
    // Written so that NaN fails the test too.
    if (!(value >= info.lowest && value <= info.highest) || (info.zero == ZeroRule::NoValue && value == 0)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(value);
}

// The figures of the channels, one place each in ChannelFigures and
// DeviceFigures: the channels in order, each its average then its maximum
// where it has them.
enum class ChannelFigure : std::uint8_t { Average, Maximum };

inline constexpr std::size_t noFigure = std::numeric_limits<std::size_t>::max();

// The place of a channel's figure, noFigure where the channel has none such.
constexpr std::size_t FigurePlace(Channel channel, ChannelFigure figure)
{
    std::size_t place = 0;
    for (const ChannelInfo& info : channelTable) {
        if (info.channel == channel) {
            if (figure == ChannelFigure::Average) {
                return info.hasAverage ? place : noFigure;
            }
            return info.hasMaximum ? place + (info.hasAverage ? 1 : 0) : noFigure;
        }
        place += (info.hasAverage ? 1 : 0) + (info.hasMaximum ? 1 : 0);
    }
    return noFigure;
}

// One figure of a channel.
struct ChannelFigureOf {
    Channel channel;
    ChannelFigure figure;
};

inline constexpr std::size_t channelFigureCount = [] {
    std::size_t count = 0;
    for (const ChannelInfo& info : channelTable) {
        count += (info.hasAverage ? 1 : 0) + (info.hasMaximum ? 1 : 0);
    }
    return count;
}();

// Which channel and figure each place holds.
inline constexpr std::array<ChannelFigureOf, channelFigureCount> channelFigures = [] {
    std::array<ChannelFigureOf, channelFigureCount> figures{};
    std::size_t place = 0;
    for (const ChannelInfo& info : channelTable) {
        if (info.hasAverage) {
            figures[place++] = {info.channel, ChannelFigure::Average};
        }
        if (info.hasMaximum) {
            figures[place++] = {info.channel, ChannelFigure::Maximum};
        }
    }
    return figures;
}();

// The column title, --columns name and numbers column of a figure.
constexpr const char* FigureTitle(ChannelFigureOf figure)
{
    const ChannelInfo& info = InfoOf(figure.channel);
    return figure.figure == ChannelFigure::Average ? info.averageTitle : info.maximumTitle;
}
constexpr const char* FigureKey(ChannelFigureOf figure)
{
    const ChannelInfo& info = InfoOf(figure.channel);
    return figure.figure == ChannelFigure::Average ? info.key : info.maximumKey;
}
constexpr const char* FigureNumbersName(ChannelFigureOf figure)
{
    const ChannelInfo& info = InfoOf(figure.channel);
    return figure.figure == ChannelFigure::Average ? info.averageNumbers : info.maximumNumbers;
}

// The unit a channel's values are shown in under the unit system and sport.
constexpr const ShownUnit& ShownUnitOf(Channel channel, bool useMiles, std::int32_t sport)
{
    const ChannelInfo& info = InfoOf(channel);
    if (info.countedSport != sportUnknown && sport == info.countedSport) {
        return info.sportUnit;
    }
    return useMiles ? info.miles : info.kilometres;
}

} // namespace drovik
