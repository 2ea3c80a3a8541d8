#include "readers/tcx_reader.h"

#include "model/assembly.h"
#include "model/parse_list.h"
#include "model/text.h"
#include "readers/chunked_reading.h"
#include "readers/line_tag_scanner.h"
#include "readers/scan_fields.h"
#include "readers/xml_file.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

namespace drovik {

namespace {

// Lap totals outside these bounds are faults of the file.
constexpr double maxLapSeconds = 1000000.0;
constexpr double maxLapMetres = 1000000.0;

// The trackpoint column of a chunk that has not met a "<Trackpoint>" tag.
constexpr int unknownColumn = INT_MIN;

// Everything the reader knows about where it stands in the file.
struct TcxReaderState {
    bool insideDeclaration = false;  // an "<?xml " has been seen
    bool insideDatabase = false;
    bool insideActivity = false;     // the current activity is the list's last
    bool activityHasId = false;
    bool insideLap = false;          // the current lap is the last activity's last segment
    bool lapHasTotalTime = false;
    bool lapHasDistance = false;
    bool insideTrackpoint = false;
    bool pointHasLatitude = false;
    bool pointHasLongitude = false;
    bool pointHasElevation = false;
    bool pointHasTime = false;
    double lapTotalTime = 0;         // seconds
    double lapDistance = 0;          // metres
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;            // 0 unless the trackpoint gave one
    CalendarTime time;
    bool havePoint = false;          // a point has been created in the file
    CalendarTime lastPointTime;      // the calendar time of the last point created
    int itemNumber = 0;              // lines read, the current one included
    int trackpointColumn = 0;        // `before` of the last "<Trackpoint>" tag, in its own line
    bool success = true;
    // A chunk read on its own does not know whether the activity and the lap
    // it continues have their id and totals until it opens its own; it stops
    // where it would need them.
    bool activityIdKnown = true;
    bool lapTotalsKnown = true;
};

// What a chunk that starts at a "<Trackpoint>" line assumes of a sound file:
// inside an activity, a lap and its track, no point open.
TcxReaderState TrackpointStartState()
{
    TcxReaderState state;
    state.insideDeclaration = true;
    state.insideDatabase = true;
    state.insideActivity = true;
    state.insideLap = true;
    state.activityIdKnown = false;
    state.lapTotalsKnown = false;
    state.trackpointColumn = unknownColumn;
    return state;
}

// Whether a chunk read from `assumed` reads from `actual` the same way: every
// flag the lines are judged by agrees, apart from those the chunk did not
// know (and stopped at when it needed them). The fields that only shape
// messages do not matter: a chunk with a message is always read again.
bool ReadsTheSame(const TcxReaderState& actual, const TcxReaderState& assumed)
{
    return actual.success && !assumed.insideTrackpoint
        && actual.insideDeclaration == assumed.insideDeclaration
        && actual.insideDatabase == assumed.insideDatabase
        && actual.insideActivity == assumed.insideActivity
        && actual.insideLap == assumed.insideLap
        && actual.insideTrackpoint == assumed.insideTrackpoint
        && actual.pointHasLatitude == assumed.pointHasLatitude
        && actual.pointHasLongitude == assumed.pointHasLongitude
        && actual.pointHasElevation == assumed.pointHasElevation
        && actual.pointHasTime == assumed.pointHasTime
        && (!assumed.activityIdKnown || actual.activityHasId == assumed.activityHasId)
        && (!assumed.lapTotalsKnown
            || (actual.lapHasTotalTime == assumed.lapHasTotalTime
                && actual.lapHasDistance == assumed.lapHasDistance));
}

// Applies what the lines say to the parse list as they are read: in a read
// of the whole file, and when a chunk's recorded changes are taken in file
// order. It keeps the lap's totals and the last point in the state.
class TcxListBuilder {
public:
    TcxListBuilder(ParseList& list, TcxReaderState& state, MessageSink& sink)
        : list_(list)
        , state_(state)
        , sink_(sink)
    {
    }

    void Report(std::string_view message)
    {
        ReportItemError(sink_, message, state_.itemNumber);
        state_.success = false;
    }

    void OpenActivity()
    {
        AppendActivity(list_);
        state_.activityHasId = false;
    }

    void NameActivity(std::string_view name)
    {
        CurrentActivity().name = std::string(name);
        state_.activityHasId = true;
    }

    void OpenLap(const std::optional<CalendarTime>& start)
    {
        state_.lapHasTotalTime = false;
        state_.lapHasDistance = false;
        ParseSegment& lap = AppendSegment(CurrentActivity());
        if (start) {
            // Written in universal time, kept as local time like the points.
            lap.lapStart = localTimes_.Convert(static_cast<std::time_t>(UniversalTimeValue(*start)));
        } else {
            list_.kind = FromPoints;
        }
    }

    void SetLapTotalTime(double seconds)
    {
        state_.lapHasTotalTime = true;
        state_.lapTotalTime = seconds;
    }

    void SetLapDistance(double metres)
    {
        state_.lapHasDistance = true;
        state_.lapDistance = metres;
    }

    void CloseLap()
    {
        TcxReaderState& s = state_;
        ParseSegment& lap = CurrentLap();
        // A lap without both totals makes every segment of the file measure
        // its totals from the points.
        if (!s.lapHasDistance || !s.lapHasTotalTime) {
            list_.kind = FromPoints;
        }
        lap.lapFinish = s.havePoint ? s.lastPointTime : lap.lapStart;
        lap.lapDuration = s.lapTotalTime;
        lap.lapDistance = s.lapDistance;
        s.lapHasTotalTime = false;
        s.lapHasDistance = false;
    }

    // A trackpoint with its position and time.
    void AddPoint(double latitude, double longitude, double elevation, const CalendarTime& time)
    {
        TcxReaderState& s = state_;
        ParseSegment& lap = CurrentLap();
        const double timeValue = timeValues_.Convert(time);
        // Points recorded after the lap's total time (a paused lap) are
        // dropped; the lap's first point always stays.
        if (s.lapHasTotalTime && !lap.points.empty()
            && !(timeValue - lap.points.front().timeValue <= s.lapTotalTime)) {
            return;
        }
        ParsePoint& point = AppendPoint(lap);
        point.latitude = latitude;
        point.longitude = longitude;
        point.calendarTime = localTimes_.Convert(static_cast<std::time_t>(timeValue));
        point.timeValue = timeValue;
        point.elevation = elevation;
        UpdateEarliestTime(lap, point);
        s.havePoint = true;
        s.lastPointTime = point.calendarTime;
    }

    // AddPoint for each of a run of points in turn, which come with their
    // time values and local times, the kept ones appended a run at a time:
    // through `room` when the lap stays open after them, with about
    // `expectedMore` points to come.
    void AddPoints(ParsePoint* points, std::size_t count, SegmentRoom* room,
                   std::size_t expectedMore)
    {
        TcxReaderState& s = state_;
        ParseSegment& lap = CurrentLap();
        const auto append = [&](const ParsePoint* first, std::size_t length) {
            if (room != nullptr) {
                room->Append(lap, first, length, expectedMore);
            } else {
                AppendPoints(lap, first, length);
            }
        };
        bool lapEmpty = lap.points.empty();
        double firstValue = lapEmpty ? 0 : lap.points.front().timeValue;
        double earliest = lap.earliestTime;
        std::size_t runStart = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const ParsePoint& point = points[i];
            const double timeValue = point.timeValue;
            if (s.lapHasTotalTime && !lapEmpty && !(timeValue - firstValue <= s.lapTotalTime)) {
                if (i > runStart) {
                    append(points + runStart, i - runStart);
                }
                runStart = i + 1;
                continue;
            }
            if (lapEmpty || timeValue < earliest) {
                earliest = timeValue;
            }
            if (lapEmpty) {
                firstValue = timeValue;
                lapEmpty = false;
            }
            s.havePoint = true;
            s.lastPointTime = point.calendarTime;
        }
        if (count > runStart) {
            append(points + runStart, count - runStart);
        }
        lap.earliestTime = earliest;
    }

private:
    ParseActivity& CurrentActivity() { return list_.activities.back(); }
    ParseSegment& CurrentLap() { return CurrentActivity().segments.back(); }

    ParseList& list_;
    TcxReaderState& state_;
    MessageSink& sink_;
    TimeValueConverter timeValues_;
    LocalTimeConverter localTimes_;
};

// One change a chunk's lines make to the parse list, kept until the chunk is
// taken in file order.
struct TcxChange {
    enum class Kind : std::uint8_t { Points, Activity, Name, Lap, LapTime, LapDistance, CloseLap };
    Kind kind = Kind::Points;
    bool hasStart = false;
    std::uint32_t count = 0;   // Points: how many of the fragment's points
    double value = 0;
    CalendarTime start;
};

struct TcxFragment {
    std::vector<TcxChange> changes;
    std::vector<ParsePoint> points;  // with their time values and local times
    std::vector<std::string> names;

    void Clear()
    {
        changes.clear();
        points.clear();
        names.clear();
    }
};

// Records the changes of a chunk read on its own; it shows no message.
class TcxChangeRecorder {
public:
    TcxChangeRecorder(TcxFragment& fragment, TcxReaderState& state)
        : fragment_(fragment)
        , state_(state)
    {
    }

    // How many changes and points have been recorded.
    std::size_t calls() const { return calls_; }

    void Report(std::string_view) { state_.success = false; }
    void OpenActivity() { Push(TcxChange::Kind::Activity); }
    void NameActivity(std::string_view name)
    {
        fragment_.names.emplace_back(name);
        Push(TcxChange::Kind::Name);
    }
    void OpenLap(const std::optional<CalendarTime>& start)
    {
        TcxChange& change = Push(TcxChange::Kind::Lap);
        change.hasStart = start.has_value();
        if (start) {
            change.start = *start;
        }
    }
    void SetLapTotalTime(double seconds) { Push(TcxChange::Kind::LapTime).value = seconds; }
    void SetLapDistance(double metres) { Push(TcxChange::Kind::LapDistance).value = metres; }
    void CloseLap() { Push(TcxChange::Kind::CloseLap); }
    void AddPoint(double latitude, double longitude, double elevation, const CalendarTime& time)
    {
        ++calls_;
        ParsePoint& point = fragment_.points.emplace_back();
        point.latitude = latitude;
        point.longitude = longitude;
        point.elevation = elevation;
        // A point's instant and local time depend on its own text only, so
        // a chunk converts them itself, as the file's reader would.
        point.timeValue = timeValues_.Convert(time);
        point.calendarTime = localTimes_.Convert(static_cast<std::time_t>(point.timeValue));
        if (!fragment_.changes.empty()
            && fragment_.changes.back().kind == TcxChange::Kind::Points) {
            ++fragment_.changes.back().count;
        } else {
            Push(TcxChange::Kind::Points).count = 1;
        }
    }

private:
    TcxChange& Push(TcxChange::Kind kind)
    {
        ++calls_;
        TcxChange& change = fragment_.changes.emplace_back();
        change.kind = kind;
        return change;
    }

    TcxFragment& fragment_;
    TcxReaderState& state_;
    std::size_t calls_ = 0;
    TimeValueConverter timeValues_;
    LocalTimeConverter localTimes_;
};

// Takes a chunk's recorded changes, in order. The points of the lap left
// open at the chunk's end go through `room`, with about `expectedMore` to
// come after them.
void Replay(TcxFragment& fragment, TcxListBuilder& builder, bool lapLeftOpen, SegmentRoom& room,
            std::size_t expectedMore)
{
    std::size_t openLapPoints = fragment.changes.size();
    if (lapLeftOpen) {
        for (std::size_t i = fragment.changes.size(); i-- > 0;) {
            const TcxChange::Kind kind = fragment.changes[i].kind;
            if (kind == TcxChange::Kind::Points) {
                openLapPoints = i;
                break;
            }
            if (kind == TcxChange::Kind::Activity || kind == TcxChange::Kind::Lap
                || kind == TcxChange::Kind::CloseLap) {
                break;
            }
        }
    }
    std::size_t point = 0;
    std::size_t name = 0;
    for (std::size_t i = 0; i < fragment.changes.size(); ++i) {
        const TcxChange& change = fragment.changes[i];
        switch (change.kind) {
        case TcxChange::Kind::Points:
            builder.AddPoints(fragment.points.data() + point, change.count,
                              i == openLapPoints ? &room : nullptr, expectedMore);
            point += change.count;
            break;
        case TcxChange::Kind::Activity:
            builder.OpenActivity();
            break;
        case TcxChange::Kind::Name:
            builder.NameActivity(fragment.names[name++]);
            break;
        case TcxChange::Kind::Lap:
            builder.OpenLap(change.hasStart ? std::optional<CalendarTime>(change.start)
                                            : std::nullopt);
            break;
        case TcxChange::Kind::LapTime:
            builder.SetLapTotalTime(change.value);
            break;
        case TcxChange::Kind::LapDistance:
            builder.SetLapDistance(change.value);
            break;
        case TcxChange::Kind::CloseLap:
            builder.CloseLap();
            break;
        }
    }
}

// How each line moves the state, the same for a read of the whole file and
// for a chunk read on its own; what the lines add goes to the builder.
template <typename Builder>
class TcxLineRules {
public:
    TcxLineRules(TcxReaderState& state, Builder& builder)
        : state_(state)
        , builder_(builder)
    {
    }

    // Examines the next read, counted in the state's item number.
    void Examine(std::string_view line)
    {
        ++state_.itemNumber;
        line_ = line;
        lineGaveValue_ = false;
        lineOpenedTrackpoint_ = false;
        tags_.Reset(line);
        ExamineLine();
    }

    // The lines devices write inside a trackpoint, taken without looking for
    // every tag text: a line that is exactly one element of a point value,
    // or "</Trackpoint>", in the schema's letter case, with no other '<' in
    // it, matches none of the other tag texts the rules look for, so it does
    // just what the rules do with its element. False, nothing done, for any
    // other line, and for one the rules would report: Examine takes those.
    bool ExamineUsualPointLine(std::string_view line)
    {
        TcxReaderState& s = state_;
        if (!s.insideDeclaration || !s.insideDatabase || !s.insideActivity || !s.insideLap
            || !s.insideTrackpoint || line.size() < 3 || line.front() != '<') {
            return false;
        }
        std::string_view value;
        switch (line[1]) {
        case 'T':
            if (ElementValue(line, "<Time>", "</Time>", value)) {
                const std::optional<CalendarTime> time = ParseTimeText(value);
                if (!time || s.pointHasTime) {
                    return false;
                }
                return Counted([&] {
                    s.time = *time;
                    s.pointHasTime = true;
                });
            }
            return false;
        case 'L':
            if (ElementValue(line, "<LatitudeDegrees>", "</LatitudeDegrees>", value)) {
                return TakeValue(value, -90, 90, s.pointHasLatitude, s.latitude);
            }
            if (ElementValue(line, "<LongitudeDegrees>", "</LongitudeDegrees>", value)) {
                return TakeValue(value, -180, 180, s.pointHasLongitude, s.longitude);
            }
            return false;
        case 'A':
            if (ElementValue(line, "<AltitudeMeters>", "</AltitudeMeters>", value)) {
                return TakeValue(value, -HUGE_VAL, HUGE_VAL, s.pointHasElevation, s.elevation);
            }
            return false;
        case 'D':
            // A point's distance is not read: the line does nothing.
            return ElementValue(line, "<DistanceMeters>", "</DistanceMeters>", value)
                && Counted([] {});
        case '/':
            if (line == "</Trackpoint>") {
                return Counted([&] {
                    CloseTrackpoint();
                    s.insideTrackpoint = false;
                    s.pointHasLatitude = false;
                    s.pointHasLongitude = false;
                    s.pointHasElevation = false;
                    s.pointHasTime = false;
                });
            }
            return false;
        default:
            return false;
        }
    }

    // Whether the last line gave a trackpoint value, and whether it opened
    // a trackpoint (which sets its column and clears its elevation).
    bool lineGaveValue() const { return lineGaveValue_; }
    bool lineOpenedTrackpoint() const { return lineOpenedTrackpoint_; }

private:
    bool Has(const TagText& tag) const { return tags_.Has(tag); }

    // The text between `opening` at the line's start and `closing` at its
    // end, when no other '<' lies between.
    static bool ElementValue(std::string_view line, std::string_view opening,
                             std::string_view closing, std::string_view& value)
    {
        if (line.size() < opening.size() + closing.size() || !line.starts_with(opening)
            || !line.ends_with(closing)) {
            return false;
        }
        value = line.substr(opening.size(), line.size() - opening.size() - closing.size());
        return value.find('<') == std::string_view::npos;
    }

    // A usual line's work, counted as a read.
    template <typename Work>
    bool Counted(Work work)
    {
        ++state_.itemNumber;
        work();
        return true;
    }

    // A point value read as the element readers read it: the C library's
    // number, within the bounds. False, nothing done, when it is invalid or
    // the point has one already.
    bool TakeValue(std::string_view text, double minimum, double maximum, bool& seen,
                   double& value)
    {
        char copy[maxLineLength + 1];
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        double number = 0;
        // Written so that a NaN is out of bounds too.
        if (!ScanNumber(copy, number) || !(minimum <= number && number <= maximum) || seen) {
            return false;
        }
        return Counted([&] {
            seen = true;
            value = number;
        });
    }

    // Reports a fault in the current line; the loop ends after this line.
    void Report(std::string_view message) { builder_.Report(message); }

    // A chunk read on its own met what needs the lines before it: it is read
    // again in file order.
    void StopUnknown() { state_.success = false; }

    void ReportMalformedLine() { Report(PrintC("Malformed entry:%s", std::string(line_).c_str())); }

    // A trackpoint's values are quoted from its "<Trackpoint>" tag; when that
    // column lies beyond the current line the whole line is quoted.
    void ReportMalformedPoint()
    {
        const std::size_t column = static_cast<std::size_t>(state_.trackpointColumn + 1);
        const std::string quoted(column <= line_.size() ? line_.substr(column) : line_);
        Report(PrintC("Malformed entry:%s", quoted.c_str()));
    }

    void CloseTrackpoint()
    {
        const TcxReaderState& s = state_;
        // A trackpoint without a position or a time is skipped; elevation is
        // optional.
        if (!s.pointHasLatitude || !s.pointHasLongitude || !s.pointHasTime) {
            return;
        }
        builder_.AddPoint(s.latitude, s.longitude, s.elevation, s.time);
    }

    // A lap total: absent is nothing, an invalid value stops the read (false),
    // a second one is reported while the rest of the line is still read.
    bool ReadLapTotal(const TagText& opening, const TagText& closing, double maximum,
                      std::string_view duplicate, bool& seen, bool isTime)
    {
        const NumberElement total = ReadBoundedNumber(tags_, opening, closing, 0, maximum);
        if (!total.present) {
            return true;
        }
        if (!total.valid) {
            ReportMalformedLine();
            return false;
        }
        if (!state_.lapTotalsKnown) {
            StopUnknown();
            return false;
        }
        if (seen) {
            Report(duplicate);
        }
        seen = true;
        if (isTime) {
            builder_.SetLapTotalTime(total.value);
        } else {
            builder_.SetLapDistance(total.value);
        }
        return true;
    }

    // A trackpoint value: absent is nothing, an invalid value or a second one
    // stops the read. False when the read stops.
    bool ReadPointValue(const NumberElement& element, std::string_view duplicate, bool& seen,
                        double& value)
    {
        if (!element.present) {
            return true;
        }
        if (!element.valid) {
            ReportMalformedPoint();
            return false;
        }
        if (seen) {
            Report(duplicate);
            return false;
        }
        seen = true;
        value = element.value;
        lineGaveValue_ = true;
        return true;
    }

    void ExamineLine()
    {
        if (ExamineDocumentTags() && ExamineActivityTags()) {
            ExamineTrackpointTags();
        }
    }

    // The declaration and the database element; false when the line has
    // nothing more to say (outside them, or after a fault).
    bool ExamineDocumentTags()
    {
        TcxReaderState& s = state_;
        if (Has("<?xml ")) {
            if (s.insideDeclaration) {
                Report("Duplicate <?xml ... ?>");
                return false;
            }
            s.insideDeclaration = true;
        }
        if (Has("</xml>")) {
            if (!s.insideDeclaration) {
                Report("Unbalanced </xml>");
                return false;
            }
            s.insideDeclaration = false;
        }
        if (!s.insideDeclaration) {
            return false;
        }
        if (Has("<TrainingCenterDatabase ")) {
            if (s.insideDatabase) {
                Report("Duplicate <TrainingCenterDatabase ...>");
                return false;
            }
            s.insideDatabase = true;
        }
        if (Has("</TrainingCenterDatabase>")) {
            if (!s.insideDatabase) {
                Report("Unbalanced </TrainingCenterDatabase>");
                return false;
            }
            s.insideDatabase = false;
            if (s.insideActivity) {
                Report("Hanging <Activity ... >");
                return false;
            }
        }
        return s.insideDatabase;
    }

    // The activity, its id, its laps and their totals; false as above.
    bool ExamineActivityTags()
    {
        TcxReaderState& s = state_;
        if (Has("<Activity ")) {
            if (s.insideActivity) {
                Report("Duplicate <Activity ... >");
                return false;
            }
            s.insideActivity = true;
            s.activityHasId = false;
            s.activityIdKnown = true;
            builder_.OpenActivity();
        }
        if (Has("</Activity>")) {
            if (!s.insideActivity) {
                Report("Unbalanced </Activity>");
                return false;
            }
            s.insideActivity = false;
            if (s.insideLap) {
                Report("Hanging <Lap ... >");
                return false;
            }
        }
        // Courses hold no activity and load with none.
        if (!s.insideActivity) {
            return false;
        }
        if (!s.insideLap) {
            const TagMatch opening = tags_.Find("<id>");
            const TagMatch closing = tags_.Find("</id>");
            if (opening.found && closing.found) {
                if (!s.activityIdKnown) {
                    StopUnknown();
                    return false;
                }
                if (s.activityHasId) {
                    Report("Duplicate <id>");
                    return false;
                }
                // "</id>" before "<id>" leaves the name empty.
                const int start = opening.after;
                const int stop = closing.before + 1;
                builder_.NameActivity(
                    stop > start ? line_.substr(static_cast<std::size_t>(start),
                                                static_cast<std::size_t>(stop - start))
                                 : std::string_view());
                s.activityHasId = true;
            }
        }
        if (Has("<Lap ")) {
            if (s.insideLap) {
                Report("Duplicate <Lap ... >");
                return false;
            }
            s.insideLap = true;
            s.lapHasTotalTime = false;
            s.lapHasDistance = false;
            s.lapTotalsKnown = true;
            builder_.OpenLap(ReadLapStartTime(line_));
        }
        if (Has("</Lap>")) {
            if (!s.insideLap) {
                Report("Unbalanced </Lap>");
                return false;
            }
            builder_.CloseLap();
            s.insideLap = false;
            s.lapHasTotalTime = false;
            s.lapHasDistance = false;
            s.lapTotalsKnown = true;
            if (s.insideTrackpoint) {
                Report("Hanging <Trackpoint>");
                return false;
            }
        }
        if (!s.insideLap) {
            return false;
        }
        if (!s.insideTrackpoint
            && (!ReadLapTotal("<TotalTimeSeconds>", "</TotalTimeSeconds>", maxLapSeconds,
                              "Duplicate <TotalTimeSeconds>", s.lapHasTotalTime, true)
                || !ReadLapTotal("<DistanceMeters>", "</DistanceMeters>", maxLapMetres,
                                 "Duplicate segment <DistanceMetres>", s.lapHasDistance,
                                 false))) {
            return false;
        }
        return true;
    }

    // The trackpoint and its position, elevation and time.
    void ExamineTrackpointTags()
    {
        TcxReaderState& s = state_;
        if (const TagMatch trackpoint = tags_.Find("<Trackpoint>"); trackpoint.found) {
            s.trackpointColumn = trackpoint.before;
            if (s.insideTrackpoint) {
                return Report("Duplicate <Trackpoint>");
            }
            s.insideTrackpoint = true;
            s.pointHasLatitude = false;
            s.pointHasLongitude = false;
            s.pointHasElevation = false;
            s.pointHasTime = false;
            s.elevation = 0;
            lineOpenedTrackpoint_ = true;
        }
        if (Has("</Trackpoint>")) {
            if (!s.insideTrackpoint) {
                return Report("Unbalanced </Trackpoint>");
            }
            CloseTrackpoint();
            s.insideTrackpoint = false;
            s.pointHasLatitude = false;
            s.pointHasLongitude = false;
            s.pointHasElevation = false;
            s.pointHasTime = false;
        }
        if (!s.insideTrackpoint) {
            return;
        }
        if (!ReadPointValue(ReadBoundedNumber(tags_, "<LatitudeDegrees>", "</LatitudeDegrees>", -90, 90),
                            "Duplicate <LatitudeDegrees>..</LatitudeDegrees> entry",
                            s.pointHasLatitude, s.latitude)
            || !ReadPointValue(ReadBoundedNumber(tags_, "<LongitudeDegrees>", "</LongitudeDegrees>", -180, 180),
                               "Duplicate <LongitudeDegrees>..</LongitudeDegrees> entry",
                               s.pointHasLongitude, s.longitude)
            || !ReadPointValue(ReadAltitudeElement(tags_), "Duplicate <ele>..</ele> entry",
                               s.pointHasElevation, s.elevation)) {
            return;
        }
        const TimeElement time = ReadTimeElement(tags_);
        if (!time.present) {
            return;
        }
        if (!time.valid) {
            return ReportMalformedPoint();
        }
        if (s.pointHasTime) {
            return Report("Duplicate <time>..</time> entry");
        }
        s.time = time.time;
        s.pointHasTime = true;
        lineGaveValue_ = true;
    }

    TcxReaderState& state_;
    Builder& builder_;
    LineTags tags_;
    std::string_view line_; // the reader's bytes, until the next read
    bool lineGaveValue_ = false;
    bool lineOpenedTrackpoint_ = false;
};

// The state, the parse list and the rules of one file's read, line by line
// or in chunks.
class TcxReader {
public:
    TcxReader(ParseList& list, MessageSink& sink)
        : sink_(sink)
        , builder_(list, state_, sink)
        , rules_(state_, builder_)
    {
        list.kind = TcxLaps;
    }

    TcxReaderState& state() { return state_; }
    TcxListBuilder& builder() { return builder_; }

    // Reads lines until the scanner's end; false once a fault or a read
    // error has been reported, which ends the reading.
    bool ReadLines(LineTagScanner& scanner)
    {
        std::string_view line;
        while (state_.success) {
            const int read = scanner.ReadTrimmedLine(line, sink_);
            if (read < 0) {
                state_.success = false;
                break;
            }
            if (read == 0) {
                break;
            }
            rules_.Examine(line);
        }
        return state_.success;
    }

    // Closes the file, then shows the end-of-reading messages, so that the
    // file is not held open while the user reads them. They are for a
    // reading that ran to the end of the file: after a stop, a malformed
    // entry or a read error the message already shown tells the whole story.
    bool Finish(XmlFile& stream)
    {
        stream.reset();
        if (!state_.success) {
            return false;
        }
        if (!state_.insideDeclaration) {
            sink_.ShowMessage(PrintC("Line %d: missing <?xml ... >", state_.itemNumber));
            state_.success = false;
        }
        if (state_.insideDatabase) {
            sink_.ShowMessage(
                PrintC("Line %d: missing <TrainingCenterDatabase ... >", state_.itemNumber));
            state_.success = false;
        }
        return state_.success;
    }

private:
    MessageSink& sink_;
    TcxReaderState state_;
    TcxListBuilder builder_;
    TcxLineRules<TcxListBuilder> rules_;
};

// A chunk as a worker read it on its own.
struct TcxChunk {
    bool complete = false;     // read to its end with no fault and nothing it did not know
    TcxReaderState start;      // what it assumed
    TcxReaderState finish;
    int lines = 0;
    TcxFragment fragment;
};

// Bytes in memory are never short: their scanner shows nothing here.
class DiscardingSink final : public MessageSink {
public:
    void ShowMessage(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
};

// The flags the lines are judged by, one bit each.
std::uint16_t PackFlags(const TcxReaderState& s)
{
    const bool flags[] = {s.insideDeclaration, s.insideDatabase,   s.insideActivity,
                          s.activityHasId,     s.insideLap,        s.lapHasTotalTime,
                          s.lapHasDistance,    s.insideTrackpoint, s.pointHasLatitude,
                          s.pointHasLongitude, s.pointHasElevation, s.pointHasTime,
                          s.activityIdKnown,   s.lapTotalsKnown};
    std::uint16_t packed = 0;
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        packed = static_cast<std::uint16_t>(packed | (flags[i] ? 1u << i : 0u));
    }
    return packed;
}

void UnpackFlags(std::uint16_t packed, TcxReaderState& s)
{
    bool* const flags[] = {&s.insideDeclaration, &s.insideDatabase,   &s.insideActivity,
                           &s.activityHasId,     &s.insideLap,        &s.lapHasTotalTime,
                           &s.lapHasDistance,    &s.insideTrackpoint, &s.pointHasLatitude,
                           &s.pointHasLongitude, &s.pointHasElevation, &s.pointHasTime,
                           &s.activityIdKnown,   &s.lapTotalsKnown};
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        *flags[i] = (packed >> i & 1u) != 0;
    }
}

// Short lines that only moved the flags, with what they did. A line's
// examination depends on nothing but its bytes and the flags; one that adds
// nothing, gives no value and reports nothing changes nothing but the flags,
// and a trackpoint's column and elevation when it opens one. Devices write
// the same few such lines ("<Trackpoint>", "</Position>") for every point,
// so a worker takes their effect from here instead of examining them again.
class FlagLines {
public:
    static constexpr std::size_t longest = 24;

    struct Effect {
        std::uint16_t after = 0;
        bool opensTrackpoint = false;
        int column = 0;
    };

    const Effect* Find(std::string_view line, std::uint16_t before) const
    {
        for (const Entry& entry : entries_) {
            if (entry.length == line.size() && entry.before == before && entry.length != 0
                && std::memcmp(entry.text, line.data(), line.size()) == 0) {
                return &entry.effect;
            }
        }
        return nullptr;
    }

    void Keep(std::string_view line, std::uint16_t before, const Effect& effect)
    {
        if (line.empty() || line.size() > longest) {
            return;
        }
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entryCount;
        entry.length = line.size();
        std::memcpy(entry.text, line.data(), line.size());
        entry.before = before;
        entry.effect = effect;
    }

private:
    struct Entry {
        std::size_t length = 0; // 0: unused
        char text[longest];
        std::uint16_t before = 0;
        Effect effect;
    };
    static constexpr std::size_t entryCount = 8;
    Entry entries_[entryCount];
    std::size_t next_ = 0;
};

// Reads a chunk on a worker from the state a sound file has at its start:
// the file's start, or a "<Trackpoint>" line.
void ScanChunk(const ChunkRange& range, std::string_view bytes, TcxChunk& chunk)
{
    chunk.complete = false;
    chunk.lines = 0;
    chunk.fragment.Clear();
    chunk.start = range.index == 0 ? TcxReaderState() : TrackpointStartState();
    TcxReaderState state = chunk.start;
    TcxChangeRecorder recorder(chunk.fragment, state);
    TcxLineRules<TcxChangeRecorder> rules(state, recorder);
    LineTagScanner scanner(bytes, ReadMode::Line);
    DiscardingSink discarding;
    FlagLines flagLines;
    std::string_view line;
    while (state.success) {
        const int read = scanner.ReadTrimmedLine(line, discarding);
        if (read <= 0) {
            chunk.complete = read == 0;
            chunk.finish = state;
            return;
        }
        ++chunk.lines;
        const std::uint16_t before = PackFlags(state);
        if (const FlagLines::Effect* known = flagLines.Find(line, before)) {
            ++state.itemNumber;
            UnpackFlags(known->after, state);
            if (known->opensTrackpoint) {
                state.trackpointColumn = known->column;
                state.elevation = 0;
            }
            continue;
        }
        if (rules.ExamineUsualPointLine(line)) {
            continue;
        }
        const std::size_t calls = recorder.calls();
        rules.Examine(line);
        if (state.success && recorder.calls() == calls && !rules.lineGaveValue()) {
            flagLines.Keep(line, before,
                           {PackFlags(state), rules.lineOpenedTrackpoint(),
                            state.trackpointColumn});
        }
    }
}

// About how many points the bytes after a chunk hold, at the chunk's
// density and a little over.
std::size_t ExpectedPoints(const TcxChunk& chunk, const ChunkRange& range, std::uint64_t fileSize)
{
    if (range.end <= range.begin) {
        return 0;
    }
    const double perByte = static_cast<double>(chunk.fragment.points.size())
        / static_cast<double>(range.end - range.begin);
    return static_cast<std::size_t>(perByte * 1.05 * static_cast<double>(fileSize - range.end));
}

// Takes a chunk that was read from the state the file really has at its
// start: its changes in order, then the state it ended in.
void TakeChunk(TcxReader& reader, TcxChunk& chunk, SegmentRoom& room, std::size_t expectedMore)
{
    TcxReaderState& state = reader.state();
    Replay(chunk.fragment, reader.builder(), chunk.finish.insideLap, room, expectedMore);
    TcxReaderState next = chunk.finish;
    next.itemNumber = state.itemNumber + chunk.lines;
    // What the changes themselves keep.
    next.activityHasId = state.activityHasId;
    next.lapHasTotalTime = state.lapHasTotalTime;
    next.lapHasDistance = state.lapHasDistance;
    next.lapTotalTime = state.lapTotalTime;
    next.lapDistance = state.lapDistance;
    next.havePoint = state.havePoint;
    next.lastPointTime = state.lastPointTime;
    if (next.trackpointColumn == unknownColumn) {
        next.trackpointColumn = state.trackpointColumn;
    }
    next.activityIdKnown = true;
    next.lapTotalsKnown = true;
    state = next;
}

// Reads the file in chunks: workers read chunks ahead on their own while the
// calling thread takes them in file order. A chunk read from the state the
// file really has at its start is taken as recorded; any other is read again
// through the stream from the true state, with the real messages. Points'
// times depend on their own text only, so the workers convert them.
// False when options.progress stopped the reading.
bool ReadInTcxChunks(TcxReader& reader, std::FILE* stream, std::uint64_t size,
                     const ChunkingOptions& options)
{
    std::vector<TcxChunk> chunks(ChunkSlotCount(options));
    SegmentRoom room; // for the lap left open from chunk to chunk
    const ChunkScan scan = [&chunks](std::size_t slot, const ChunkRange& range,
                                     std::string_view bytes) {
        ScanChunk(range, bytes, chunks[slot]);
    };
    const ChunkMerge merge = [&](std::size_t slot, const ChunkRange& range, bool scanned) {
        TcxChunk& chunk = chunks[slot];
        if (scanned && chunk.complete && ReadsTheSame(reader.state(), chunk.start)) {
            TakeChunk(reader, chunk, room, ExpectedPoints(chunk, range, size));
            return true;
        }
        LineTagScanner scanner = ChunkScanner(stream, range, ReadMode::Line);
        return reader.ReadLines(scanner);
    };
    return ReadInChunks(stream, size, ReadMode::Line, "<Trackpoint>", options, scan, merge);
}

} // namespace

bool ReadTcxParseList(const std::string& path, MessageSink& sink, ParseList& list,
                      const ChunkingOptions& options)
{
    XmlFile stream = OpenXmlFile(path, sink);
    if (!stream) {
        return false;
    }
    bool accepted = false;
    try {
        TcxReader reader(list, sink);
        bool stopped = false;
        if (const std::optional<std::uint64_t> size = ChunkableFileSize(stream.get(), options)) {
            stopped = !ReadInTcxChunks(reader, stream.get(), *size, options);
        } else {
            LineTagScanner scanner(stream.get(), ReadMode::Line);
            reader.ReadLines(scanner);
        }
        // Stopped by the caller: what is missing is no fault of the file.
        accepted = !stopped && reader.Finish(stream);
    } catch (const std::bad_alloc&) {
        FreeParseList(list);
        sink.ShowMessage(notEnoughMemoryMessage);
        return false;
    }
    if (!accepted) {
        FreeParseList(list);
        return false;
    }
    return true;
}

bool ReadTcxFileWithProgress(const std::string& path, MessageSink& sink, LoadedFile& file,
                              const LoadProgress& progress, double readShare)
{
    ParseList list;
    ChunkingOptions options;
    if (progress) {
        options.progress = [&](std::uint64_t read, std::uint64_t size) {
            return progress(readShare * static_cast<double>(read) / static_cast<double>(size));
        };
    }
    if (!ReadTcxParseList(path, sink, list, options)) {
        return false;
    }
    if (!TellProgress(progress, readShare)) {
        FreeParseList(list);
        return false;
    }
    return AssembleLoadedFile(list, path, file, sink);
}

bool ReadTcxFile(const std::string& path, MessageSink& sink, LoadedFile& file)
{
    return ReadTcxFileWithProgress(path, sink, file, LoadProgress{}, 1);
}

} // namespace drovik
