#include "readers/fit/fit_reader.h"

#include "model/assembly.h"
#include "model/planar_position.h"
#include "model/text.h"
#include "readers/fit/fit_decoder.h"
#include "readers/fit/fit_profile.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace drovik {

namespace {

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
// The file is read through a buffer of this size; the decoder takes it byte
// by byte, so the size changes nothing but speed.
constexpr std::size_t readBufferBytes = 256 * 1024;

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

const char* const decodeErrorText = "Error decoding file";
const char* const endOfFileText = "Unexpected end of file";
const char* const protocolText = "Protocol version not supported";
const char* const memoryText = "Not enough memory to load the file";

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
CalendarTime LocalTimeOfFitTime(LocalTimeConverter& converter, std::uint32_t fitTime)
{
    return converter.Convert(static_cast<std::time_t>(fitTime + fitEpochOffsetSeconds));
}

double AltitudeMetres(std::uint32_t value)
{
    return static_cast<double>(value) / altitudeScale - altitudeOffsetMetres;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The three cursors of the import: the activity new segments join and the
// segment new points join are the last of their lists while open.
struct ImportState {
    ParseList& list;
    MessageSink& sink;
    bool activityOpen = false;
    bool segmentOpen = false;
    LocalTimeConverter localTimes;
};

void TakeRecord(ImportState& state, const std::uint8_t* record)
{
    const auto timestamp = Load<std::uint32_t>(record, recordTimestampOffset);
    const auto latitude = Load<std::int32_t>(record, recordLatitudeOffset);
    const auto longitude = Load<std::int32_t>(record, recordLongitudeOffset);
    // Without a time and a fix a record is no point; the altitude may be
    // missing (no barometer) or only in its enhanced form.
    if (timestamp == invalidUint32 || latitude == invalidSint32 || longitude == invalidSint32) {
        return;
    }
    if (!state.activityOpen) {
        AppendActivity(state.list);
        state.activityOpen = true;
        state.segmentOpen = false;
    }
    ParseActivity& activity = state.list.activities.back();
    if (!state.segmentOpen) {
        AppendSegment(activity);
        state.segmentOpen = true;
    }
    ParseSegment& segment = activity.segments.back();
    ParsePoint& point = AppendPoint(segment);

    point.calendarTime = LocalTimeOfFitTime(state.localTimes, timestamp);
    point.timeValue = static_cast<double>(timestamp + fitEpochOffsetSeconds);
    point.latitude = latitude * degreesPerSemicircle;
    point.longitude = longitude * degreesPerSemicircle;
    const auto altitude = Load<std::uint16_t>(record, recordAltitudeOffset);
    const auto enhancedAltitude = Load<std::uint32_t>(record, recordEnhancedAltitudeOffset);
    if (altitude != invalidUint16) {
        point.elevation = AltitudeMetres(altitude);
    } else if (enhancedAltitude != invalidUint32) {
        point.elevation = AltitudeMetres(enhancedAltitude);
    }
    point.x = ParallelArc(point.latitude, point.longitude);
    point.y = MeridianArc(point.latitude);
    UpdateEarliestTime(segment, point);
}

void TakeLap(ImportState& state, const std::uint8_t* record)
{
    const auto timestamp = Load<std::uint32_t>(record, lapTimestampOffset);
    const auto startTime = Load<std::uint32_t>(record, lapStartTimeOffset);
    const auto timerTime = Load<std::uint32_t>(record, lapTimerTimeOffset);
    const auto distance = Load<std::uint32_t>(record, lapDistanceOffset);
    const bool segmentOpen = state.segmentOpen;
    state.segmentOpen = false;
    if (timestamp == invalidUint32 || startTime == invalidUint32 || timerTime == invalidUint32
        || distance == invalidUint32) {
        // One lap without its totals: every segment of the file measures its
        // own from the points.
        state.list.kind = FromPoints;
        return;
    }
    // A lap with no points since the last lap or session describes nothing.
    if (!segmentOpen) {
        return;
    }
    ParseSegment& segment = state.list.activities.back().segments.back();
    segment.lapStart = LocalTimeOfFitTime(state.localTimes, startTime);
    segment.lapFinish = LocalTimeOfFitTime(state.localTimes, timestamp);
    segment.lapDuration = timerTime / millisecondsPerSecond;
    segment.lapDistance = distance / centimetresPerMetre;
    // Points recorded after the lap's timer stopped belong to no lap.
    while (!segment.points.empty()
           && segment.points.back().timeValue - segment.points.front().timeValue
               > segment.lapDuration + lapTailAllowanceSeconds) {
        segment.points.pop_back();
    }
}

void TakeActivity(ImportState& state, FitDecoder& decoder)
{
    const MessageProfile* profile = FindMessageProfile(fitActivityMessage);
    std::uint8_t defaults[fitRecordBufferSize] = {};
    FillWithInvalid(profile, defaults);
    const std::uint16_t oneSession = 1;
    std::memcpy(defaults + activitySessionsOffset, &oneSession, sizeof oneSession);
    decoder.RestoreAbsentFields(defaults);

    const std::uint8_t* record = decoder.CurrentRecord();
    state.sink.ShowInformation(PrintC(
        "Restored num_sessions=1 - Activity: timestamp=%u, type=%u, event=%u, event_type=%u, num_sessions=%u",
        static_cast<unsigned>(Load<std::uint32_t>(record, activityTimestampOffset)),
        static_cast<unsigned>(record[activityTypeOffset]),
        static_cast<unsigned>(record[activityEventOffset]),
        static_cast<unsigned>(record[activityEventTypeOffset]),
        static_cast<unsigned>(Load<std::uint16_t>(record, activitySessionsOffset))));
}

void TakeMessage(ImportState& state, FitDecoder& decoder)
{
    switch (decoder.CurrentGlobalNumber()) {
    case fitSessionMessage:
        state.activityOpen = false;
        state.segmentOpen = false;
        break;
    case fitRecordMessage:
        TakeRecord(state, decoder.CurrentRecord());
        break;
    case fitLapMessage:
        TakeLap(state, decoder.CurrentRecord());
        break;
    case fitActivityMessage:
        TakeActivity(state, decoder);
        break;
    default:
        // File id, device, event and the other messages carry nothing of the track.
        break;
    }
}

bool ParseOpenedFile(std::FILE* input, ParseList& list, MessageSink& sink, FitDecoder& decoder,
                     std::string& failure)
{
    ImportState state{list, sink, false, false, {}};
    std::vector<std::uint8_t> buffer(readBufferBytes);
    FitDecodeStatus status = NeedMoreData;
    while (status == NeedMoreData) {
        // A read error (a folder, a failing disk) ends the read like the end of the file.
        const std::size_t length = std::fread(buffer.data(), 1, buffer.size(), input);
        if (length == 0) {
            break;
        }
        status = decoder.Feed(buffer.data(), length);
        while (status == MessageReady) {
            TakeMessage(state, decoder);
            status = decoder.Feed(buffer.data(), length);
        }
    }
    switch (status) {
    case EndOfFile:
        return true;
    case DecodeError:
        failure = decodeErrorText;
        return false;
    case UnsupportedProtocol:
        failure = protocolText;
        return false;
    case NeedMoreData:
    case MessageReady:
        break;
    }
    failure = endOfFileText;
    return false;
}

} // namespace

bool ParseFitFile(const std::string& path, ParseList& list, MessageSink& sink, std::string& failure)
{
    try {
        auto decoder = std::make_unique<FitDecoder>();
        const std::unique_ptr<std::FILE, FileCloser> input(std::fopen(path.c_str(), "rb"));
        if (!input) {
            failure = PrintC("Error opening file %s", path.c_str());
            return false;
        }
        return ParseOpenedFile(input.get(), list, sink, *decoder, failure);
    } catch (const std::bad_alloc&) {
        failure = memoryText;
        return false;
    }
}

bool ReadFitFile(const std::string& path, MessageSink& sink, LoadedFile& file)
{
    ParseList list;
    list.kind = FitLaps;
    std::string failure;
    if (!ParseFitFile(path, list, sink, failure)) {
        FreeParseList(list);
        sink.ShowMessage(failure);
        return false;
    }
    return AssembleLoadedFile(list, path, file, sink);
}

} // namespace drovik
