/*
 * Builds activities, segments and points from decoded FIT messages taken in file order.
 * TakeMessage sorts them by global number: a record may become a point at once, while laps,
 * sessions, timer events and the zone offset collect in messages_ until Finish hands them to
 * GroupRecords. The flags activityOpen_ and segmentOpen_ carry the state between messages: a lap
 * ends the segment, a session the activity too, and the next point opens what is missing. The
 * whole-file read calls SegmentForPoints for its runs and fills the points itself. Finish comes
 * last, as it trims columns by their values.
 */
#include "readers/fit/fit_import.h"

#include "readers/fit/fit_decoder.h"

#include <algorithm>
#include <cmath>

namespace drovik::fit_import {

namespace {

// The record offsets of the figures' fields in a lap (19) or session (18)
// message, in the places of DeviceFigures, fitNoField where the channel's
// row names none; worked out once.
struct FigureField {
    std::uint8_t offset = fitNoField;
    FitChannelType type = FitChannelType::None;
};
using FigureOffsets = std::array<FigureField, channelFigureCount>;

// The two member pointers choose which columns of the channel table apply, so the same loop serves
// laps and sessions.
FigureOffsets OffsetsOf(std::uint16_t message, FitChannelField ChannelInfo::*average,
                        FitChannelField ChannelInfo::*maximum)
{
    const MessageProfile* profile = FindMessageProfile(message);
    FigureOffsets offsets{};
    for (std::size_t place = 0; place < channelFigureCount; ++place) {
        const ChannelFigureOf figure = channelFigures[place];
        const FitChannelField& field = InfoOf(figure.channel).*(figure.figure == ChannelFigure::Average ? average : maximum);
        if (field.type != FitChannelType::None) {
            offsets[place] = {FieldOffsetInRecord(profile, field.number), field.type};
        }
    }
    return offsets;
}

// Keeps the figures as the message stores them; Figures turns them into readings later. A place
// without a field, or with an invalid byte, stays as constructed.
DeviceFigureValues ReadFigures(const std::uint8_t* record, const FigureOffsets& offsets, std::size_t ascent,
                               std::size_t descent)
{
    DeviceFigureValues figures;
    for (std::size_t place = 0; place < channelFigureCount; ++place) {
        const std::uint8_t offset = offsets[place].offset;
        if (offset == fitNoField) {
            continue;
        }
        switch (offsets[place].type) {
        case FitChannelType::Uint8:
            // The invalid byte, once widened, would pass for a reading of 255, so it is tested at
            // its own width.
            if (record[offset] != invalidUint8) {
                figures.values[place] = record[offset];
            }
            break;
        case FitChannelType::Uint16:
            // Stored without a test: Figures passes over only noStored.
            figures.values[place] = Load<std::uint16_t>(record, offset);
            break;
        case FitChannelType::Sint8:
            // The byte as written; Figures reads it back signed.
            if (record[offset] != static_cast<std::uint8_t>(invalidSint8)) {
                figures.values[place] = record[offset];
            }
            break;
        case FitChannelType::None:
            // No lap or session figure of such a channel is read.
            break;
        }
    }
    // An invalid climb is kept as it is and becomes DeviceFigures::none in Figures.
    figures.ascent = Load<std::uint16_t>(record, ascent);
    figures.descent = Load<std::uint16_t>(record, descent);
    return figures;
}

LapMessage ReadLap(const std::uint8_t* record)
{
    LapMessage lap;
    lap.totals.timestamp = Load<std::uint32_t>(record, lapTimestampOffset);
    lap.totals.startTime = Load<std::uint32_t>(record, lapStartTimeOffset);
    lap.totals.timerTime = Load<std::uint32_t>(record, lapTimerTimeOffset);
    lap.totals.distance = Load<std::uint32_t>(record, lapDistanceOffset);
    lap.elapsed = Load<std::uint32_t>(record, lapElapsedTimeOffset);
    lap.sport = record[lapSportOffset];
    static const FigureOffsets offsets =
        OffsetsOf(fitLapMessage, &ChannelInfo::fitLapAverage, &ChannelInfo::fitLapMaximum);
    lap.figures = ReadFigures(record, offsets, lapAscentOffset, lapDescentOffset);
    return lap;
}

SessionMessage ReadSession(const std::uint8_t* record)
{
    SessionMessage session;
    session.span = SpanOf(Load<std::uint32_t>(record, sessionStartTimeOffset),
                          Load<std::uint32_t>(record, sessionElapsedTimeOffset),
                          Load<std::uint32_t>(record, sessionTimestampOffset));
    session.sport = record[sessionSportOffset];
    session.subSport = record[sessionSubSportOffset];
    // Separate from the offsets in ReadLap, since the same figure has another field number and
    // place in a session.
    static const FigureOffsets offsets =
        OffsetsOf(fitSessionMessage, &ChannelInfo::fitSessionAverage, &ChannelInfo::fitSessionMaximum);
    session.figures = ReadFigures(record, offsets, sessionAscentOffset, sessionDescentOffset);
    return session;
}

// The zone offset a device whose clock was set gives: within 14 hours of
// universal time, in whole quarter hours.
constexpr std::int64_t largestZoneOffsetSeconds = 14 * 3600;
constexpr std::int64_t zoneOffsetStepSeconds = 15 * 60;

// The length of `values` up to its last element that `has` among the
// activity's segments' points, or 0.
template <typename T, typename Has>
std::size_t LengthToLast(const ParseActivity& activity, const std::vector<T>& values, Has has)
{
    std::size_t length = 0;
    for (const ParseSegment& segment : activity.segments) {
        // A column may be shorter than the points. If it ends before the segment starts, `end`
        // lies below channelsFrom and the loop does not run.
        const std::size_t end = std::min(values.size(), segment.channelsFrom + segment.points.size());
        // Searches backwards and no lower than the length already found. With segments of 3 and 2
        // points from 0 and 3, and values only at 1 and 3, the first gives 2 and the second raises
        // it to 4, so one element of five is cut.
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
        // Swapping with an empty vector gives the storage back, which resizing to 0 would not.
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
        // Must follow the fill, which would overwrite the count with the invalid value.
        std::memcpy(record + activitySessionsOffset, &oneSession, sizeof oneSession);
    }
};

// True where a figure's lap and session fields are signed bytes, kept in
// DeviceFigureValues as the byte written (a temperature below 0).
constexpr bool SignedFigure(std::size_t place)
{
    // Looks at the lap's field alone, yet serves sessions too; the assertion on
    // LapAndSessionFieldsAlike is what permits it.
    const ChannelFigureOf figure = channelFigures[place];
    const ChannelInfo& info = InfoOf(figure.channel);
    const bool average = figure.figure == ChannelFigure::Average;
    return (average ? info.fitLapAverage : info.fitLapMaximum).type == FitChannelType::Sint8;
}

// Figures reads a lap's and a session's stored values back alike.
constexpr bool LapAndSessionFieldsAlike()
{
    for (const ChannelInfo& info : channelTable) {
        // None is compared like any other type, so a channel must have a figure in both messages
        // or in neither.
        if (info.fitLapAverage.type != info.fitSessionAverage.type
            || info.fitLapMaximum.type != info.fitSessionMaximum.type) {
            return false;
        }
    }
    return true;
}
static_assert(LapAndSessionFieldsAlike(), "a figure's lap and session fields are of one type");

} // namespace

DeviceFigures DeviceFigureValues::Figures() const
{
    // A climb of 0 is a real value; only the invalid one becomes none.
    const auto climb = [](std::uint16_t metres) {
        return metres == invalidUint16 ? DeviceFigures::none : static_cast<float>(metres);
    };
    DeviceFigures figures;
    for (std::size_t place = 0; place < channelFigureCount; ++place) {
        if (values[place] != noStored) {
            // A temperature of -5 is written as byte 0xFB and stored as 251; the cast makes it -5
            // again. An unsigned 251 stays 251.
            const double stored = SignedFigure(place) ? static_cast<std::int8_t>(values[place]) : values[place];
            figures.values[place] = ChannelReading(channelFigures[place].channel, stored);
        }
    }
    figures.ascent = climb(ascent);
    figures.descent = climb(descent);
    return figures;
}

// Each column is cut on its own, so their lengths may differ afterwards: an index past a column's
// end means the point has no value there. The points must be at their final count and filled, or
// values still to come would be cut off.
void TrimActivityChannels(ParseActivity& activity)
{
    for (Channel channel : allChannels) {
        std::vector<float>& values = activity.channels.column(channel);
        CutColumn(values, LengthToLast(activity, values, [](float value) { return !std::isnan(value); }));
    }
    std::vector<std::uint8_t>& known = activity.channels.elevationKnown;
    // Goes by the flag, not the height, so an elevation of 0 still counts as known.
    CutColumn(known, LengthToLast(activity, known, [](std::uint8_t value) { return value != 0; }));
}

void FitImport::TakeMessage(FitDecoder& decoder)
{
    switch (decoder.CurrentGlobalNumber()) {
    case fitSessionMessage:
        // Only the flags change here; the next activity is appended when a point needs it, so a
        // session with no points after it leaves no empty activity.
        activityOpen_ = false;
        segmentOpen_ = false;
        TakeSession(decoder.CurrentRecord());
        break;
    case fitEventMessage:
        TakeEvent(decoder.CurrentRecord());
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
        // File id, device and the other messages carry nothing of the track.
        break;
    }
}

// Call it only when a point is sure to follow, since it may append an activity and a segment;
// TakeRecord and TakeRun both test for a point first. It returns indices, not references, so a
// place can be kept while later messages append more.
SegmentPlace FitImport::SegmentForPoints()
{
    if (!activityOpen_) {
        AppendActivity(list_);
        activityOpen_ = true;
        // An open segment would belong to the previous activity; the index returned below needs
        // one in the new activity.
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
    // Needs the laps, sessions, events and closings together, so it runs before messages_ is
    // reset.
    GroupRecords(list_, messages_);
    messages_ = FileMessages();
    for (ParseActivity& activity : list_.activities) {
        TrimActivityChannels(activity);
    }
    // Held lines reach the sink only here, in file order. A whole-file read that is declined never
    // gets this far and so shows nothing.
    for (const ActivityLine& line : heldLines_) {
        sink_.ShowInformation(ActivityLineText(line));
    }
    heldLines_.clear();
}

std::string FitImport::ActivityLineText(const ActivityLine& line)
{
    // The casts give each %u the unsigned int it expects, whatever the field's width.
    return PrintC("Restored num_sessions=1 - Activity: timestamp=%u, type=%u, event=%u, event_type=%u, num_sessions=%u",
                  static_cast<unsigned>(line.timestamp), static_cast<unsigned>(line.type),
                  static_cast<unsigned>(line.event), static_cast<unsigned>(line.eventType),
                  static_cast<unsigned>(line.sessions));
}

void FitImport::TakeRecord(const std::uint8_t* record)
{
    const RecordBytes values{record};
    // Tested before a segment is asked for, so a record that makes no point opens nothing.
    if (!IsPoint(values)) {
        return;
    }
    const SegmentPlace place = SegmentForPoints();
    ParseSegment& segment = Segment(place);
    AppendPoint(segment);
    const std::size_t index = segment.points.size() - 1;
    if (HasPosition(values)) [[likely]] {
        FillPoint(values, segment, Activity(place).channels, index);
    } else {
        FillDevicePoint(values, segment, Activity(place).channels, index, list_.devicePoints);
    }
    // Comes after the fill, which gives the point its time.
    UpdateEarliestTime(segment, segment.points[index]);
}

void FitImport::TakeLap(const std::uint8_t* record)
{
    // Remembered before the flag is cleared, as the closing below depends on it. Of two laps in a
    // row, both are kept but only the first closes a segment.
    const bool segmentOpen = segmentOpen_;
    segmentOpen_ = false;
    messages_.laps.push_back(ReadLap(record));
    if (!messages_.laps.back().totals.complete()) {
        // One lap with incomplete totals switches the whole list, and later complete laps do not
        // switch it back.
        list_.kind = FromPoints;
    }
    // In file order a lap closes the segment of the points since the last
    // lap or session; with none it closes nothing.
    if (segmentOpen) {
        // An open segment means the activity and segment lists are not empty, so the indices
        // cannot wrap below 0.
        messages_.closings.push_back({static_cast<std::uint32_t>(list_.activities.size() - 1),
                                      static_cast<std::uint32_t>(list_.activities.back().segments.size() - 1),
                                      static_cast<std::uint32_t>(messages_.laps.size() - 1)});
    }
}

void FitImport::TakeSession(const std::uint8_t* record)
{
    messages_.sessions.push_back(ReadSession(record));
}

void FitImport::TakeEvent(const std::uint8_t* record)
{
    constexpr std::uint8_t timerEvent = 0;
    const auto timestamp = Load<std::uint32_t>(record, eventTimestampOffset);
    // An event without a time cannot be placed, so it is dropped. The type is passed on unread.
    if (record[eventEventOffset] == timerEvent && timestamp != invalidUint32) {
        messages_.timerEvents.push_back({timestamp, record[eventTypeOffset]});
    }
}

void FitImport::TakeActivity(FitDecoder& decoder)
{
    const ActivityDefaults defaults;
    // Must come before the fields are read: a message without a session count then reads 1, and
    // its other absent fields read invalid.
    decoder.RestoreAbsentFields(defaults.record);
    const std::uint8_t* record = decoder.CurrentRecord();
    ActivityLine line;
    line.timestamp = Load<std::uint32_t>(record, activityTimestampOffset);
    line.type = record[activityTypeOffset];
    line.event = record[activityEventOffset];
    line.eventType = record[activityEventTypeOffset];
    line.sessions = Load<std::uint16_t>(record, activitySessionsOffset);
    const auto localTimestamp = Load<std::uint32_t>(record, activityLocalTimestampOffset);
    if (line.timestamp != invalidUint32 && localTimestamp != invalidUint32) {
        // Widened first because the difference may be negative: five hours behind must give
        // -18000, not an unsigned 4294949296.
        const std::int64_t offset = static_cast<std::int64_t>(localTimestamp) - line.timestamp;
        // An offset of 5 h 45 min is 20700 s, or 23 steps of 900, and is taken; one of 420 s is
        // not, and leaves zoneOffset as it was.
        if (offset >= -largestZoneOffsetSeconds && offset <= largestZoneOffsetSeconds
            && offset % zoneOffsetStepSeconds == 0) {
            messages_.zoneOffset = static_cast<std::int32_t>(offset);
        }
    }
    if (holdLines_) {
        heldLines_.push_back(line);
    } else {
        sink_.ShowInformation(ActivityLineText(line));
    }
}

} // namespace drovik::fit_import
