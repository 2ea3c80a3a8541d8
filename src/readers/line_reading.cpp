/*
 * Turns what the rules of a format find in a file into changes to the parse list, either at once
 * or by way of a recording. ListEffects works on the last activity and its last segment, so an
 * activity has to be opened before its name, sport or segments, and a segment before its points
 * and lap figures. A chunk read ahead goes through RecordedEffects instead, and Replay later makes
 * the same calls on the file's one ListEffects. Chunks must be replayed in file order, because lap
 * totals and the time of the last point carry over from one to the next. ReadAndAssemble runs a
 * whole reading and hands the finished list on.
 */
#include "readers/line_reading.h"

#include "model/assembly.h"

namespace drovik {

ListEffects::ListEffects(ParseList& list, MessageSink& sink, const int& item)
    : list_(list)
    , sink_(sink)
    , item_(item)
{
}

void ListEffects::Report(std::string_view message)
{
    // item_ is a reference to the reader's counter, so the message carries the number of the read
    // being examined now.
    ReportItemError(sink_, message, item_);
    stopped_ = true;
}

void ListEffects::OpenActivity()
{
    AppendActivity(list_);
}

void ListEffects::NameActivity(std::string_view name)
{
    CurrentActivity().name = std::string(name);
}

void ListEffects::OpenSegment(const std::optional<CalendarTime>& lapStart)
{
    // Only the flags are reset: the totals themselves keep the values of the lap before.
    lapHasTotalTime_ = false;
    lapHasDistance_ = false;
    ParseSegment& segment = AppendSegment(CurrentActivity());
    if (lapStart) {
        // Written in universal time, kept as an instant like the points.
        segment.lapStartTime = UniversalTimeValue(*lapStart);
    } else {
        // One segment without a start time switches the whole list, not just this segment.
        list_.kind = FromPoints;
    }
}

void ListEffects::SetLapTotalTime(double seconds)
{
    lapHasTotalTime_ = true;
    lapTotalTime_ = seconds;
}

void ListEffects::SetLapDistance(double metres)
{
    lapHasDistance_ = true;
    lapDistance_ = metres;
}

void ListEffects::SetLapFigure(std::size_t place, double value)
{
    DeviceFigures& figures = CurrentSegment().deviceFigures;
    // A place beyond the array is ignored, so a caller may pass one that has no slot here.
    if (place < figures.values.size()) {
        figures.values[place] = static_cast<float>(value);
    }
}

void ListEffects::SetSport(std::int32_t sport)
{
    CurrentActivity().sport = sport;
}

void ListEffects::CloseLap()
{
    ParseSegment& lap = CurrentSegment();
    // A lap without both totals makes every segment of the file measure its
    // totals from the points.
    if (!lapHasDistance_ || !lapHasTotalTime_) {
        list_.kind = FromPoints;
    }
    // The last point may belong to an earlier segment: a lap without points finishes when the
    // previous point was taken, and at its own start when the file has had no point yet.
    lap.lapFinishTime = havePoint_ ? lastPointTimeValue_ : lap.lapStartTime;
    lap.lapDescribed = true;
    lap.lapDuration = lapTotalTime_;
    lap.lapDistance = lapDistance_;
    lapHasTotalTime_ = false;
    lapHasDistance_ = false;
}

void ListEffects::AddPoint(const WrittenPoint& written)
{
    ParseSegment& segment = CurrentSegment();
    const double timeValue = timeValues_.Convert(written.time);
    ParsePoint& point = AppendPoint(segment);
    point.latitude = written.latitude;
    point.longitude = written.longitude;
    point.elevation = written.elevation;
    // The point is already appended, hence the minus one: with channelsFrom 100, the segment's
    // third point has channel index 102.
    KeepPointChannels(CurrentActivity().channels, segment.channelsFrom + segment.points.size() - 1, written);
    point.timeValue = timeValue;
    UpdateEarliestTime(segment, point);
    havePoint_ = true;
    lastPointTimeValue_ = timeValue;
}

void ListEffects::AddPoints(const ParsePoint* points, const PointChannels& channels,
                            std::size_t first, std::size_t count, SegmentRoom& room,
                            bool segmentStaysOpen, std::size_t expectedMore)
{
    // An empty run must leave here, since the end of the method reads points[count - 1].
    if (count == 0) {
        return;
    }
    // Every trackpoint written inside a lap is the lap's: a lap whose timer
    // paused spans more than its total time, and keeps all of its points.
    ParseSegment& segment = CurrentSegment();
    // Taken before the append, which changes the size: it places the channels and tells whether
    // earliestTime already holds a point's time.
    const std::size_t offset = segment.points.size();
    if (segmentStaysOpen) {
        room.Append(segment, points, count, expectedMore);
    } else {
        AppendPoints(segment, points, count);
    }
    // The activity goes on after a segment that closes.
    room.AppendChannels(CurrentActivity().channels, segment.channelsFrom + offset, channels, first, count,
                        expectedMore);
    // The earliest time is what taking the points one by one would leave.
    bool empty = offset == 0;
    double earliest = segment.earliestTime;
    for (std::size_t i = 0; i < count; ++i) {
        // The first point of an empty segment counts whatever earliestTime held: times 5, 3, 4
        // give 5, then 3, and 3 stays.
        if (empty || points[i].timeValue < earliest) {
            earliest = points[i].timeValue;
            empty = false;
        }
    }
    segment.earliestTime = earliest;
    havePoint_ = true;
    lastPointTimeValue_ = points[count - 1].timeValue;
}

void RecordedReads::Clear()
{
    // Clearing the vectors keeps their capacity, so the next chunk read into this slot can reuse
    // it.
    effects.clear();
    points.clear();
    for (Channel channel : allChannels) {
        channels.column(channel).clear();
    }
    channels.elevationKnown.clear();
    names.clear();
    devicePoints = false;
}

void RecordedEffects::NameActivity(std::string_view name)
{
    // Names lie outside the effects, in the same order, so Replay finds each by counting the Name
    // effects.
    reads_.names.emplace_back(name);
    Push(RecordedEffect::Kind::Name);
}

void RecordedEffects::OpenSegment(const std::optional<CalendarTime>& lapStart)
{
    RecordedEffect& effect = Push(RecordedEffect::Kind::Segment);
    effect.hasStart = lapStart.has_value();
    if (lapStart) {
        effect.start = *lapStart;
    }
}

namespace {

// The index of the run of points that the segment left open at the end
// holds, or `effects.size()` when no run is left open.
std::size_t OpenRun(const std::vector<RecordedEffect>& effects, bool segmentLeftOpen)
{
    // Looks backwards for the last run with no boundary after it. Segment, Points, LapTime gives
    // 1, as a lap total closes nothing; Points, CloseLap, Segment gives 3, the size, since the
    // open segment has no points yet.
    if (segmentLeftOpen) {
        for (std::size_t i = effects.size(); i-- > 0;) {
            const RecordedEffect::Kind kind = effects[i].kind;
            if (kind == RecordedEffect::Kind::Points) {
                return i;
            }
            if (kind == RecordedEffect::Kind::Activity || kind == RecordedEffect::Kind::Segment
                || kind == RecordedEffect::Kind::CloseLap) {
                break;
            }
        }
    }
    return effects.size();
}

} // namespace

void Replay(const RecordedReads& reads, ListEffects& list, bool segmentLeftOpen, SegmentRoom& room,
            std::size_t expectedMore)
{
    const std::size_t openRun = OpenRun(reads.effects, segmentLeftOpen);
    if (reads.devicePoints) {
        list.MarkDevicePoints();
    }
    // Both cursors advance only with effects of their kind: after a run of 3 points, the next run
    // starts at point 3, in the points and the channels alike.
    std::size_t point = 0;
    std::size_t name = 0;
    for (std::size_t i = 0; i < reads.effects.size(); ++i) {
        const RecordedEffect& effect = reads.effects[i];
        switch (effect.kind) {
        case RecordedEffect::Kind::Points:
            list.AddPoints(reads.points.data() + point, reads.channels, point, effect.count, room,
                           i == openRun, expectedMore);
            point += effect.count;
            break;
        case RecordedEffect::Kind::Activity:
            list.OpenActivity();
            break;
        case RecordedEffect::Kind::Name:
            list.NameActivity(reads.names[name++]);
            break;
        case RecordedEffect::Kind::Segment:
            list.OpenSegment(effect.hasStart ? std::optional<CalendarTime>(effect.start) : std::nullopt);
            break;
        case RecordedEffect::Kind::LapTime:
            list.SetLapTotalTime(effect.value);
            break;
        case RecordedEffect::Kind::LapDistance:
            list.SetLapDistance(effect.value);
            break;
        case RecordedEffect::Kind::CloseLap:
            list.CloseLap();
            break;
        case RecordedEffect::Kind::LapFigure:
            // For a lap figure, count holds its place rather than a number of points.
            list.SetLapFigure(effect.count, effect.value);
            break;
        case RecordedEffect::Kind::Sport:
            list.SetSport(static_cast<std::int32_t>(effect.value));
            break;
        }
    }
}

std::size_t ExpectedPoints(std::size_t points, const ChunkRange& range, std::uint64_t fileSize)
{
    // An empty range has no density, and would divide by zero below.
    if (range.end <= range.begin) {
        return 0;
    }
    const double perByte = static_cast<double>(points) / static_cast<double>(range.end - range.begin);
    // The range must end within the file, as the subtraction is unsigned. For example, 1000 points
    // in the first 100000 bytes of a 1100000-byte file give 0.01 * 1.05 * 1000000, about 10500.
    return static_cast<std::size_t>(perByte * 1.05 * static_cast<double>(fileSize - range.end));
}

bool ReadAndAssemble(ParseListReader read, const std::string& path, MessageSink& sink,
                     LoadedFile& file, const LoadProgress& progress, double readShare)
{
    ParseList list;
    ChunkingOptions options;
    if (progress) {
        options.progress = [&](std::uint64_t bytesRead, std::uint64_t size) {
            // Scales the reading into its share of the whole: halfway through the file with a
            // readShare of 0.8 reports 0.4.
            return progress(readShare * static_cast<double>(bytesRead) / static_cast<double>(size));
        };
    }
    if (!read(path, sink, list, options)) {
        return false;
    }
    // The reading succeeded, so the list is full and has to be freed here when the caller stops at
    // this point.
    if (!TellProgress(progress, readShare)) {
        FreeParseList(list);
        return false;
    }
    return AssembleLoadedFile(list, path, file, sink);
}

} // namespace drovik
