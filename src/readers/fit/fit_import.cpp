#include "readers/fit/fit_import.h"

#include "readers/fit/fit_decoder.h"

#include <algorithm>
#include <cmath>

namespace drovik::fit_import {

namespace {

LapTotals ReadLapTotals(const std::uint8_t* record)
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
void CloseLap(ParseSegment& segment, const LapTotals& lap, LocalTimeConverter& localTimes)
{
    segment.lapDescribed = true;
    segment.lapStartTime = static_cast<double>(lap.startTime + fitEpochOffsetSeconds);
    segment.lapFinishTime = static_cast<double>(lap.timestamp + fitEpochOffsetSeconds);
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

// The length of `values` up to its last element that `has` among the
// activity's segments' points, or 0.
template <typename T, typename Has>
std::size_t LengthToLast(const ParseActivity& activity, const std::vector<T>& values, Has has)
{
    std::size_t length = 0;
    for (const ParseSegment& segment : activity.segments) {
        const std::size_t end = std::min(values.size(), segment.channelsFrom + segment.points.size());
        for (std::size_t i = end; i > std::max(segment.channelsFrom, length); --i) {
            if (has(values[i - 1])) {
                length = i;
                break;
            }
        }
    }
    return length;
}

template <typename T>
void CutColumn(std::vector<T>& values, std::size_t length)
{
    if (length == 0) {
        std::vector<T>().swap(values);
    } else if (length < values.size()) {
        values.resize(length);
    }
}

// What an activity message's absent fields are restored to: invalid, but for
// one session.
struct ActivityDefaults {
    std::uint8_t record[fitRecordBufferSize] = {};
    ActivityDefaults()
    {
        FillWithInvalid(FindMessageProfile(fitActivityMessage), record);
        const std::uint16_t oneSession = 1;
        std::memcpy(record + activitySessionsOffset, &oneSession, sizeof oneSession);
    }
};

} // namespace

void TrimActivityChannels(ParseActivity& activity)
{
    for (Channel channel : allChannels) {
        std::vector<float>& values = activity.channels.column(channel);
        CutColumn(values, LengthToLast(activity, values, [](float value) { return !std::isnan(value); }));
    }
    std::vector<std::uint8_t>& known = activity.channels.elevationKnown;
    CutColumn(known, LengthToLast(activity, known, [](std::uint8_t value) { return value != 0; }));
}

void FitImport::TakeMessage(FitDecoder& decoder)
{
    switch (decoder.CurrentGlobalNumber()) {
    case fitSessionMessage:
        activityOpen_ = false;
        segmentOpen_ = false;
        break;
    case fitRecordMessage:
        TakeRecord(decoder.CurrentRecord());
        break;
    case fitLapMessage:
        TakeLap(decoder.CurrentRecord());
        break;
    case fitActivityMessage:
        TakeActivity(decoder);
        break;
    default:
        // File id, device, event and the other messages carry nothing of the track.
        break;
    }
}

SegmentPlace FitImport::SegmentForPoints()
{
    if (!activityOpen_) {
        AppendActivity(list_);
        activityOpen_ = true;
        segmentOpen_ = false;
    }
    ParseActivity& activity = list_.activities.back();
    if (!segmentOpen_) {
        AppendSegment(activity);
        segmentOpen_ = true;
    }
    return {list_.activities.size() - 1, activity.segments.size() - 1};
}

void FitImport::Finish()
{
    for (const LapClosing& closing : closings_) {
        CloseLap(Segment(closing.segment), closing.lap, localTimes_);
    }
    closings_.clear();
    for (ParseActivity& activity : list_.activities) {
        TrimActivityChannels(activity);
    }
    for (const ActivityLine& line : heldLines_) {
        sink_.ShowInformation(ActivityLineText(line));
    }
    heldLines_.clear();
}

std::string FitImport::ActivityLineText(const ActivityLine& line)
{
    return PrintC("Restored num_sessions=1 - Activity: timestamp=%u, type=%u, event=%u, event_type=%u, num_sessions=%u",
                  static_cast<unsigned>(line.timestamp), static_cast<unsigned>(line.type),
                  static_cast<unsigned>(line.event), static_cast<unsigned>(line.eventType),
                  static_cast<unsigned>(line.sessions));
}

void FitImport::TakeRecord(const std::uint8_t* record)
{
    const RecordBytes values{record};
    if (!IsPoint(values)) {
        return;
    }
    const SegmentPlace place = SegmentForPoints();
    ParseSegment& segment = Segment(place);
    AppendPoint(segment);
    const std::size_t index = segment.points.size() - 1;
    FillPoint(values, segment, Activity(place).channels, index);
    UpdateEarliestTime(segment, segment.points[index]);
}

void FitImport::TakeLap(const std::uint8_t* record)
{
    const LapTotals lap = ReadLapTotals(record);
    const bool segmentOpen = segmentOpen_;
    segmentOpen_ = false;
    if (!lap.complete()) {
        list_.kind = FromPoints;
        return;
    }
    // A lap with no points since the last lap or session describes nothing.
    if (!segmentOpen) {
        return;
    }
    closings_.push_back({{list_.activities.size() - 1, list_.activities.back().segments.size() - 1}, lap});
}

void FitImport::TakeActivity(FitDecoder& decoder)
{
    const ActivityDefaults defaults;
    decoder.RestoreAbsentFields(defaults.record);
    const std::uint8_t* record = decoder.CurrentRecord();
    ActivityLine line;
    line.timestamp = Load<std::uint32_t>(record, activityTimestampOffset);
    line.type = record[activityTypeOffset];
    line.event = record[activityEventOffset];
    line.eventType = record[activityEventTypeOffset];
    line.sessions = Load<std::uint16_t>(record, activitySessionsOffset);
    if (holdLines_) {
        heldLines_.push_back(line);
    } else {
        sink_.ShowInformation(ActivityLineText(line));
    }
}

} // namespace drovik::fit_import
