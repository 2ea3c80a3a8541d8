#pragma once

// The activity import of a FIT file, written once for both modes of the
// decoder: what the import makes of each decoded message, and the one place
// that reads a point's values from a record message.

#include "model/calendar_time.h"
#include "model/message_sink.h"
#include "model/parse_list.h"
#include "model/text.h"
#include "readers/fit/fit_profile.h"

#include <array>
#include <cstddef>

#include <cstdint>
#include <cstring>
#include <utility>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace drovik {

class FitDecoder;

namespace fit_import {

// Seconds from 1970-01-01 00:00:00 UTC to 1989-12-31 00:00:00 UTC, where FIT
// time starts.
constexpr std::int64_t fitEpochOffsetSeconds = 631065600;
constexpr double degreesPerSemicircle = 180.0 / 2147483648.0;
// FIT altitudes are fifths of a metre above 500 m below sea level.
constexpr double altitudeScale = 5.0;
constexpr double altitudeOffsetMetres = 500.0;
constexpr double millisecondsPerSecond = 1000.0;
constexpr double centimetresPerMetre = 100.0;

constexpr std::uint32_t invalidUint32 = 0xFFFFFFFF;
constexpr std::int32_t invalidSint32 = 0x7FFFFFFF;
constexpr std::uint16_t invalidUint16 = 0xFFFF;
constexpr std::uint8_t invalidUint8 = 0xFF;
constexpr std::int8_t invalidSint8 = 0x7F;

// Record offsets, in the profile's layout, of the fields the import reads.
constexpr std::size_t recordTimestampOffset = 0;
constexpr std::size_t recordLatitudeOffset = 4;
constexpr std::size_t recordLongitudeOffset = 8;
constexpr std::size_t recordDistanceOffset = 12;
constexpr std::size_t recordAltitudeOffset = 24;
constexpr std::size_t recordEnhancedAltitudeOffset = 36;
constexpr std::size_t lapTimestampOffset = 0;
constexpr std::size_t lapStartTimeOffset = 4;
constexpr std::size_t lapElapsedTimeOffset = 24;
constexpr std::size_t lapTimerTimeOffset = 28;
constexpr std::size_t lapDistanceOffset = 32;
constexpr std::size_t lapAscentOffset = 70;
constexpr std::size_t lapDescentOffset = 72;
constexpr std::size_t lapSportOffset = 82;
constexpr std::size_t sessionTimestampOffset = 0;
constexpr std::size_t sessionStartTimeOffset = 4;
constexpr std::size_t sessionElapsedTimeOffset = 16;
constexpr std::size_t sessionAscentOffset = 62;
constexpr std::size_t sessionDescentOffset = 64;
constexpr std::size_t sessionSportOffset = 72;
constexpr std::size_t sessionSubSportOffset = 73;
constexpr std::size_t eventTimestampOffset = 0;
constexpr std::size_t eventEventOffset = 10;
constexpr std::size_t eventTypeOffset = 11;
constexpr std::size_t activityTimestampOffset = 0;
constexpr std::size_t activityLocalTimestampOffset = 8;
constexpr std::size_t activitySessionsOffset = 12;
constexpr std::size_t activityTypeOffset = 14;
constexpr std::size_t activityEventOffset = 15;
constexpr std::size_t activityEventTypeOffset = 16;

inline const char* const decodeErrorText = "Error decoding file";
inline const char* const endOfFileText = "Unexpected end of file";
inline const char* const protocolText = "Protocol version not supported";
inline const char* const memoryText = "Not enough memory to load the file";

// Records come in host byte order.
template <typename T>
T Load(const std::uint8_t* record, std::size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline double AltitudeMetres(std::uint32_t value)
{
    return static_cast<double>(value) / altitudeScale - altitudeOffsetMetres;
}

// A decoded record in its profile layout, as the decoder delivers it. The
// whole-file reader reads its records through a view of its own with the
// same Load, straight from the data messages.
struct RecordBytes {
    const std::uint8_t* bytes;

    template <typename T>
    T Load(std::size_t offset) const
    {
        return fit_import::Load<T>(bytes, offset);
    }
};

template <typename Record>
inline bool HasPosition(const Record& record)
{
    return record.template Load<std::int32_t>(recordLatitudeOffset) != invalidSint32
        && record.template Load<std::int32_t>(recordLongitudeOffset) != invalidSint32;
}

template <typename Record>
inline bool HasTime(const Record& record)
{
    return record.template Load<std::uint32_t>(recordTimestampOffset) != invalidUint32;
}

template <typename Record>
inline bool HasDeviceDistance(const Record& record)
{
    return record.template Load<std::uint32_t>(recordDistanceOffset) != invalidUint32;
}

// Without a time a record message is no point, nor without a fix unless
// it has the device's own distance (a trainer, a foot pod indoors).
template <typename Record>
inline bool IsPoint(const Record& record)
{
    return HasTime(record) && (HasPosition(record) || HasDeviceDistance(record));
}

// Gives the activity's point `at` its reading of a channel (ChannelReading
// of the value): at once where the column already reaches the point, as the
// whole-file reader sizes it beforehand, else through SetPointChannel.
inline void KeepReading(PointChannels& channels, Channel channel, std::vector<float>& column, std::size_t at,
                        double value)
{
    const float reading = ChannelReading(channel, value);
    if (at < column.size()) {
        column[at] = reading;
    } else {
        SetPointChannel(channels, channel, at, reading);
    }
}

inline void KeepElevationKnown(PointChannels& channels, std::size_t at)
{
    if (at < channels.elevationKnown.size()) {
        channels.elevationKnown[at] = 1;
    } else {
        SetElevationKnown(channels, at);
    }
}

// The stored value of a channel's field at `offset` of a record, and
// whether it is valid.
template <FitChannelType Type, typename Record>
[[gnu::always_inline]] inline bool LoadChannelField(const Record& record, std::size_t offset, double& value)
{
    if constexpr (Type == FitChannelType::Uint8) {
        const auto stored = record.template Load<std::uint8_t>(offset);
        value = stored;
        return stored != invalidUint8;
    } else if constexpr (Type == FitChannelType::Sint8) {
        const auto stored = record.template Load<std::int8_t>(offset);
        value = stored;
        return stored != invalidSint8;
    } else {
        static_assert(Type == FitChannelType::Uint16);
        const auto stored = record.template Load<std::uint16_t>(offset);
        value = stored;
        return stored != invalidUint16;
    }
}

// The value of the developer field in the developer place at `place` of a
// record (fit_profile.h), as its description has it (stored / scale -
// offset), and whether there is one: the place's base type is 0xFF where
// the record's definition has no such field, and a stored value may be its
// type's invalid one.
template <typename Record>
[[gnu::noinline]] bool LoadDeveloperValue(const Record& record, std::size_t place, std::uint8_t baseType, double& value)
{
    const auto stored = [&]<typename T>(T invalid) {
        const T loaded = record.template Load<T>(place);
        value = static_cast<double>(loaded);
        return loaded != invalid;
    };
    bool valid = false;
    switch (baseType) {
    case FitSint8:
        valid = stored(std::int8_t{0x7F});
        break;
    case FitUint8:
        valid = stored(std::uint8_t{0xFF});
        break;
    case FitUint8z:
        valid = stored(std::uint8_t{0});
        break;
    case FitSint16:
        valid = stored(std::int16_t{0x7FFF});
        break;
    case FitUint16:
        valid = stored(std::uint16_t{0xFFFF});
        break;
    case FitUint16z:
        valid = stored(std::uint16_t{0});
        break;
    case FitSint32:
        valid = stored(std::int32_t{0x7FFFFFFF});
        break;
    case FitUint32:
        valid = stored(std::uint32_t{0xFFFFFFFF});
        break;
    case FitUint32z:
        valid = stored(std::uint32_t{0});
        break;
    case FitFloat32: {
        const auto bits = record.template Load<std::uint32_t>(place);
        float number;
        std::memcpy(&number, &bits, sizeof number);
        value = static_cast<double>(number);
        valid = bits != 0xFFFFFFFF;
        break;
    }
    default:
        break;
    }
    if (!valid) {
        return false;
    }
    const auto scale = record.template Load<std::uint8_t>(place + fitDeveloperScaleByte);
    const auto offset = record.template Load<std::int8_t>(place + fitDeveloperOffsetByte);
    value = value / scale - offset;
    return true;
}

// Channel C of a record, as its row in channelTable says: its field, in its
// scale, with the fraction of its fraction field where that is valid; else,
// where the record's own field has no value, a developer field standing for
// it (a power pod's, an app's).
template <std::size_t C, typename Record>
[[gnu::always_inline]] inline void FillChannel(const Record& record, PointChannels& channels, std::size_t at)
{
    constexpr FitChannelField field = channelTable[C].fitRecord;
    constexpr std::size_t offset = RecordFieldOffset(field.number);
    static_assert(offset != fitNoField, "a channel's record field is in the record's layout");
    double value = 0;
    if (LoadChannelField<field.type>(record, offset, value)) {
        if constexpr (field.scale != 1) {
            value /= field.scale;
        }
        constexpr FitChannelField fraction = channelTable[C].fitRecordFraction;
        if constexpr (fraction.type != FitChannelType::None) {
            constexpr std::size_t fractionOffset = RecordFieldOffset(fraction.number);
            static_assert(fractionOffset != fitNoField);
            double parts = 0;
            if (LoadChannelField<fraction.type>(record, fractionOffset, parts)) {
                value += parts / fraction.scale;
            }
        }
    } else {
        constexpr std::size_t place = DeveloperPlaceOffset(C);
        const auto baseType = record.template Load<std::uint8_t>(place + fitDeveloperBaseTypeByte);
        if (baseType == 0xFF || !LoadDeveloperValue(record, place, baseType, value)) {
            return;
        }
    }
    KeepReading(channels, channelTable[C].channel, channels.columns[C], at, value);
}

// Fills every value of point `index` of the segment from a record message
// for which IsPoint holds: the one place that reads a point's values. The
// altitude may be missing (no barometer) or only in its enhanced form; a
// point with neither has no elevation. The channels of channelTable are
// each kept only when the record holds a valid value in range: a sensor
// that drops out writes the invalid value, which is no reason to say
// anything. A column grows only for a value, so a record without the
// channels costs a few compares; a caller filling points from several
// threads has sized the columns its records carry beforehand. `channels`
// are those of the segment's activity.
template <typename Record>
[[gnu::always_inline]] inline void FillPoint(const Record& record, ParseSegment& segment, PointChannels& channels,
                                             std::size_t index)
{
    const std::size_t at = segment.channelsFrom + index;
    ParsePoint& point = segment.points[index];
    const auto timestamp = record.template Load<std::uint32_t>(recordTimestampOffset);
    point.timeValue = static_cast<double>(timestamp + fitEpochOffsetSeconds);
    point.latitude = record.template Load<std::int32_t>(recordLatitudeOffset) * degreesPerSemicircle;
    point.longitude = record.template Load<std::int32_t>(recordLongitudeOffset) * degreesPerSemicircle;
    point.elevation = 0;
    const auto altitude = record.template Load<std::uint16_t>(recordAltitudeOffset);
    const auto enhancedAltitude = record.template Load<std::uint32_t>(recordEnhancedAltitudeOffset);
    // An altitude no point can have (the enhanced field reaches far beyond
    // any mountain) leaves the point without an elevation.
    const double metres = altitude != invalidUint16           ? AltitudeMetres(altitude)
                          : enhancedAltitude != invalidUint32 ? AltitudeMetres(enhancedAltitude)
                                                              : std::numeric_limits<double>::quiet_NaN();
    if (ElevationReading(metres)) {
        point.elevation = metres;
        KeepElevationKnown(channels, at);
    }
    [&]<std::size_t... C>(std::index_sequence<C...>) {
        (FillChannel<C>(record, channels, at), ...);
    }(std::make_index_sequence<channelCount>{});
}

// FillPoint for a record that is a point without a fix: the point
// keeps the device's distance in place of a position (MakeDevicePoint), and
// `devicePoints` is set. Out of line, so that the points with a fix are
// filled as they always were.
template <typename Record>
[[gnu::noinline]] void FillDevicePoint(const Record& record, ParseSegment& segment, PointChannels& channels,
                                       std::size_t index, bool& devicePoints)
{
    FillPoint(record, segment, channels, index);
    ParsePoint& point = segment.points[index];
    const auto distance = record.template Load<std::uint32_t>(recordDistanceOffset);
    MakeDevicePoint(point.latitude, point.longitude, distance / centimetresPerMetre);
    devicePoints = true;
}

// Fills point `index` from the record when it is a point (IsPoint), with
// FillPoint where it has a fix, FillDevicePoint where it has not; false,
// nothing done, for a record that is no point.
template <typename Record>
[[gnu::always_inline]] inline bool FillRecordPoint(const Record& record, ParseSegment& segment,
                                                   PointChannels& channels, std::size_t index, bool& devicePoints)
{
    if (!HasTime(record)) {
        return false;
    }
    if (HasPosition(record)) [[likely]] {
        FillPoint(record, segment, channels, index);
    } else if (HasDeviceDistance(record)) {
        FillDevicePoint(record, segment, channels, index, devicePoints);
    } else {
        return false;
    }
    return true;
}

// Cuts each of the activity's columns to the last point of its segments
// with the channel (an elevation), freeing a column left without one: the
// columns then end where SetPointChannel would have grown them, whichever
// mode of the decoder read the activity and whatever its laps dropped, so
// an activity has a channel exactly when one of its points has. Values of
// points a lap dropped may stay before that end, where no segment reads.
void TrimActivityChannels(ParseActivity& activity);

// The totals of a lap message.
struct LapTotals {
    std::uint32_t timestamp = invalidUint32;
    std::uint32_t startTime = invalidUint32;
    std::uint32_t timerTime = invalidUint32;
    std::uint32_t distance = invalidUint32;

    // One lap without its totals has every segment of the file measure its
    // own from the points.
    bool complete() const
    {
        return timestamp != invalidUint32 && startTime != invalidUint32 && timerTime != invalidUint32
            && distance != invalidUint32;
    }
};

// A segment the import opened, by its place in the list.
struct SegmentPlace {
    std::size_t activity = 0;
    std::size_t segment = 0;
    bool operator==(const SegmentPlace&) const = default;
};

// A stretch of FIT time a lap or a session covers: from its start time to
// the whole second at or after its start plus its elapsed time (record
// times are whole seconds), or to its timestamp where the elapsed time is
// invalid. Without a start, or without both ends, a message has no span.
struct Span {
    bool valid = false;
    double begin = 0; // time values
    double end = 0;
};
Span SpanOf(std::uint32_t startTime, std::uint32_t elapsedMilliseconds, std::uint32_t timestamp);

// The channel figures of a lap or session message as written: each
// field's invalid value where the message has none. A file of a million
// laps keeps a million of them.
struct DeviceFigureValues {
    // In the places of DeviceFigures, each the field of its channel's row
    // (fitLapAverage and the others) as stored, noStored for an invalid
    // value or a field the message lacks.
    static constexpr std::uint16_t noStored = invalidUint16;
    std::array<std::uint16_t, channelFigureCount> values = NoValues();
    std::uint16_t ascent = invalidUint16;
    std::uint16_t descent = invalidUint16;

    // NaN for an invalid value, and for one out of the channel's range, as
    // for a record's reading.
    DeviceFigures Figures() const;

private:
    static constexpr std::array<std::uint16_t, channelFigureCount> NoValues()
    {
        std::array<std::uint16_t, channelFigureCount> values{};
        values.fill(noStored);
        return values;
    }
};

// What the import keeps of a lap message.
struct LapMessage {
    LapTotals totals;
    std::uint32_t elapsed = invalidUint32; // milliseconds
    DeviceFigureValues figures;
    std::uint8_t sport = invalidUint8;

    Span span() const { return SpanOf(totals.startTime, elapsed, totals.timestamp); }
};

// What the import keeps of a session message.
struct SessionMessage {
    Span span;
    std::uint8_t sport = invalidUint8;
    std::uint8_t subSport = invalidUint8;
    DeviceFigureValues figures;
};

// A timer event: its time and its event type (start, stop...).
struct TimerEvent {
    std::uint32_t timestamp = 0;
    std::uint8_t type = 0;
};

// A lap message that closed the segment open before it, in file order.
struct LapClosing {
    std::uint32_t activity = 0;
    std::uint32_t segment = 0;
    std::uint32_t lap = 0; // index into the laps
};

// Everything of a file's messages beside its records that decides how the
// records group into activities and segments, in file order.
struct FileMessages {
    std::vector<SessionMessage> sessions;
    std::vector<LapMessage> laps;
    std::vector<LapClosing> closings;
    std::vector<TimerEvent> timerEvents;
    std::optional<std::int32_t> zoneOffset; // seconds east of UTC
};

// When the timer was stopped: from an event of the timer stopping to the
// next of its starting, in time order; before its first event it runs.
std::vector<TimerPause> TimerPauses(std::vector<TimerEvent> events);

// The words the FIT profile gives a sport and its sub-sport ("Cycling",
// "Swimming, open water", "Cycling, indoor"), empty for an invalid sport.
std::string SportName(std::uint8_t sport, std::uint8_t subSport);

// Sorts the records the import placed in file order into the activities
// and segments their times fall in, where every session and lap has a span
// (some devices write every lap and session after all the records):
// activities in their sessions' order, each record in the lap whose span
// holds it, the later of two on their boundary, and records in no lap's
// span in segments of their own. Elsewhere the file order stands, each lap
// closing the segment before it. Either way gives each segment a lap
// describes the lap's values and figures, and each activity its session's
// sport, name, figures, the timer's pauses and the zone offset.
void GroupRecords(ParseList& list, const FileMessages& messages);

// The import's state over the messages of one file, in file order: sessions
// separate activities, laps close segments, record messages with a time and
// a position become points. Points join the segment SegmentForPoints gives;
// the laps that close segments are applied by CloseLaps, once every point is
// in place, since a lap drops the points recorded after its timer stopped.
class FitImport {
public:
    // With `holdLines` the lines about activity messages wait for Finish:
    // the whole-file reader shows nothing until it knows it reads the file.
    FitImport(ParseList& list, MessageSink& sink, bool holdLines = false)
        : list_(list), sink_(sink), holdLines_(holdLines)
    {
    }

    // Takes a message the decoder delivered; the point of a record message
    // joins its segment at once.
    void TakeMessage(FitDecoder& decoder);

    // The segment new points join, opened (with its activity) where none is
    // open: the open activity and segment are the last of their lists.
    SegmentPlace SegmentForPoints();
    ParseSegment& Segment(const SegmentPlace& place) const
    {
        return list_.activities[place.activity].segments[place.segment];
    }
    ParseActivity& Activity(const SegmentPlace& place) const { return list_.activities[place.activity]; }
    ParseList& list() const { return list_; }

    // Groups the records by the laps' and sessions' spans (GroupRecords),
    // once every point is in place, cuts each activity's channel columns
    // (TrimActivityChannels), then shows the lines held.
    void Finish();
    std::size_t HeldLineCount() const { return heldLines_.size(); }

private:
    // The values of an activity message's line, its absent fields restored.
    struct ActivityLine {
        std::uint32_t timestamp = 0;
        std::uint8_t type = 0;
        std::uint8_t event = 0;
        std::uint8_t eventType = 0;
        std::uint16_t sessions = 0;
    };
    static std::string ActivityLineText(const ActivityLine& line);

    void TakeRecord(const std::uint8_t* record);
    void TakeLap(const std::uint8_t* record);
    void TakeSession(const std::uint8_t* record);
    void TakeEvent(const std::uint8_t* record);
    void TakeActivity(FitDecoder& decoder);

    ParseList& list_;
    MessageSink& sink_;
    bool holdLines_ = false;
    std::vector<ActivityLine> heldLines_;
    bool activityOpen_ = false;
    bool segmentOpen_ = false;
    FileMessages messages_;
};

} // namespace fit_import
} // namespace drovik
