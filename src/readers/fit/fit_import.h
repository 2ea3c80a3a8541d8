#pragma once

// What both ways of reading a FIT file make of a decoded record: the
// streaming import in fit_reader.cpp and the whole-file reader in
// fit_image_reader.cpp share these, so that their points, laps and lines
// cannot drift apart.

#include "model/calendar_time.h"
#include "model/parse_list.h"
#include "model/text.h"
#include "readers/fit/fit_profile.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

namespace drovik::fit_import {

// Seconds from 1970-01-01 00:00:00 UTC to 1989-12-31 00:00:00 UTC, where FIT
// time starts.
constexpr std::int64_t fitEpochOffsetSeconds = 631065600;
constexpr double degreesPerSemicircle = 180.0 / 2147483648.0;
// FIT altitudes are fifths of a metre above 500 m below sea level.
constexpr double altitudeScale = 5.0;
constexpr double altitudeOffsetMetres = 500.0;
constexpr double millisecondsPerSecond = 1000.0;
constexpr double centimetresPerMetre = 100.0;
// A lap keeps the points up to one second past its timer time.
constexpr double lapTailAllowanceSeconds = 1.0;

constexpr std::uint32_t invalidUint32 = 0xFFFFFFFF;
constexpr std::int32_t invalidSint32 = 0x7FFFFFFF;
constexpr std::uint16_t invalidUint16 = 0xFFFF;

// Record offsets, in the profile's layout, of the fields the import reads.
constexpr std::size_t recordTimestampOffset = 0;
constexpr std::size_t recordLatitudeOffset = 4;
constexpr std::size_t recordLongitudeOffset = 8;
constexpr std::size_t recordAltitudeOffset = 24;
constexpr std::size_t recordEnhancedAltitudeOffset = 36;
constexpr std::size_t lapTimestampOffset = 0;
constexpr std::size_t lapStartTimeOffset = 4;
constexpr std::size_t lapTimerTimeOffset = 28;
constexpr std::size_t lapDistanceOffset = 32;
constexpr std::size_t activityTimestampOffset = 0;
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

// The machine's local calendar time of a FIT time, zero when it has none;
// 64-bit time, so nothing past 2038 wraps.
inline CalendarTime LocalTimeOfFitTime(LocalTimeConverter& converter, std::uint32_t fitTime)
{
    return converter.Convert(static_cast<std::time_t>(fitTime + fitEpochOffsetSeconds));
}

inline double AltitudeMetres(std::uint32_t value)
{
    return static_cast<double>(value) / altitudeScale - altitudeOffsetMetres;
}

// The values of a record message the import reads.
struct RecordValues {
    std::uint32_t timestamp = invalidUint32;
    std::int32_t latitude = invalidSint32;
    std::int32_t longitude = invalidSint32;
    std::uint16_t altitude = invalidUint16;
    std::uint32_t enhancedAltitude = invalidUint32;
};

inline RecordValues ReadRecordValues(const std::uint8_t* record)
{
    RecordValues values;
    values.timestamp = Load<std::uint32_t>(record, recordTimestampOffset);
    values.latitude = Load<std::int32_t>(record, recordLatitudeOffset);
    values.longitude = Load<std::int32_t>(record, recordLongitudeOffset);
    values.altitude = Load<std::uint16_t>(record, recordAltitudeOffset);
    values.enhancedAltitude = Load<std::uint32_t>(record, recordEnhancedAltitudeOffset);
    return values;
}

// Without a time and a fix a record is no point; the altitude may be
// missing (no barometer) or only in its enhanced form.
inline bool IsPoint(std::uint32_t timestamp, std::int32_t latitude, std::int32_t longitude)
{
    return timestamp != invalidUint32 && latitude != invalidSint32 && longitude != invalidSint32;
}

// Fills every value of the point of a record for which IsPoint holds.
inline void FillPoint(const RecordValues& values, ParsePoint& point)
{
    point.timeValue = static_cast<double>(values.timestamp + fitEpochOffsetSeconds);
    point.latitude = values.latitude * degreesPerSemicircle;
    point.longitude = values.longitude * degreesPerSemicircle;
    point.elevation = 0;
    if (values.altitude != invalidUint16) {
        point.elevation = AltitudeMetres(values.altitude);
    } else if (values.enhancedAltitude != invalidUint32) {
        point.elevation = AltitudeMetres(values.enhancedAltitude);
    }
}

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

inline LapTotals ReadLapTotals(const std::uint8_t* record)
{
    LapTotals totals;
    totals.timestamp = Load<std::uint32_t>(record, lapTimestampOffset);
    totals.startTime = Load<std::uint32_t>(record, lapStartTimeOffset);
    totals.timerTime = Load<std::uint32_t>(record, lapTimerTimeOffset);
    totals.distance = Load<std::uint32_t>(record, lapDistanceOffset);
    return totals;
}

// Gives the segment a complete lap closes the lap's values, and drops the
// points recorded after the lap's timer stopped: they belong to no lap.
inline void CloseLap(ParseSegment& segment, const LapTotals& lap, LocalTimeConverter& localTimes)
{
    segment.lapStart = LocalTimeOfFitTime(localTimes, lap.startTime);
    segment.lapFinish = LocalTimeOfFitTime(localTimes, lap.timestamp);
    segment.lapDuration = lap.timerTime / millisecondsPerSecond;
    segment.lapDistance = lap.distance / centimetresPerMetre;
    while (!segment.points.empty()
           && segment.points.back().timeValue - segment.points.front().timeValue
               > segment.lapDuration + lapTailAllowanceSeconds) {
        segment.points.pop_back();
    }
}

// The values of an activity message's line, its absent fields restored.
struct ActivityLine {
    std::uint32_t timestamp = 0;
    std::uint8_t type = 0;
    std::uint8_t event = 0;
    std::uint8_t eventType = 0;
    std::uint16_t sessions = 0;
};

// What an activity message's absent fields are restored to: invalid, but for
// one session.
inline void FillActivityDefaults(std::uint8_t (&defaults)[fitRecordBufferSize])
{
    std::memset(defaults, 0, sizeof defaults);
    FillWithInvalid(FindMessageProfile(fitActivityMessage), defaults);
    const std::uint16_t oneSession = 1;
    std::memcpy(defaults + activitySessionsOffset, &oneSession, sizeof oneSession);
}

inline ActivityLine ReadActivityLine(const std::uint8_t* record)
{
    ActivityLine line;
    line.timestamp = Load<std::uint32_t>(record, activityTimestampOffset);
    line.type = record[activityTypeOffset];
    line.event = record[activityEventOffset];
    line.eventType = record[activityEventTypeOffset];
    line.sessions = Load<std::uint16_t>(record, activitySessionsOffset);
    return line;
}

inline std::string ActivityLineText(const ActivityLine& line)
{
    return PrintC("Restored num_sessions=1 - Activity: timestamp=%u, type=%u, event=%u, event_type=%u, num_sessions=%u",
                  static_cast<unsigned>(line.timestamp), static_cast<unsigned>(line.type),
                  static_cast<unsigned>(line.event), static_cast<unsigned>(line.eventType),
                  static_cast<unsigned>(line.sessions));
}

} // namespace drovik::fit_import
