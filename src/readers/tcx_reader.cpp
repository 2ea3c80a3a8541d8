#include "readers/tcx_reader.h"

#include "model/assembly.h"
#include "model/parse_list.h"
#include "model/text.h"
#include "readers/line_tag_scanner.h"
#include "readers/xml_file.h"

#include <new>

namespace drovik {

namespace {

// Lap totals outside these bounds are faults of the file.
constexpr double maxLapSeconds = 1000000.0;
constexpr double maxLapMetres = 1000000.0;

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
};

class TcxReader {
public:
    TcxReader(XmlFile& stream, MessageSink& sink)
        : stream_(stream)
        , scanner_(stream.get(), ReadMode::Line)
        , sink_(sink)
    {
    }

    // Reads every line; false when a fault was reported.
    bool ReadAll(ParseList& list)
    {
        list_ = &list;
        list.kind = TcxLaps;
        while (state_.success) {
            const int read = scanner_.ReadTrimmedLine(line_, sink_);
            if (read < 0) {
                state_.success = false;
                break;
            }
            if (read == 0) {
                break;
            }
            ++state_.itemNumber;
            tags_.Reset(line_);
            ExamineLine();
        }
        // The file is closed before the end-of-reading messages, so it is
        // not held open while the user reads them.
        stream_.reset();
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
    bool Has(const TagText& tag) const { return tags_.Has(tag); }

    // Reports a fault in the current line; the loop ends after this line.
    void Report(std::string_view message)
    {
        ReportItemError(sink_, message, state_.itemNumber);
        state_.success = false;
    }

    void ReportMalformedLine() { Report(PrintC("Malformed entry:%s", std::string(line_).c_str())); }

    // A trackpoint's values are quoted from its "<Trackpoint>" tag; when that
    // column lies beyond the current line the whole line is quoted.
    void ReportMalformedPoint()
    {
        const std::size_t column = static_cast<std::size_t>(state_.trackpointColumn + 1);
        const std::string quoted(column <= line_.size() ? line_.substr(column) : line_);
        Report(PrintC("Malformed entry:%s", quoted.c_str()));
    }

    ParseActivity& CurrentActivity() { return list_->activities.back(); }
    ParseSegment& CurrentLap() { return CurrentActivity().segments.back(); }

    void CloseLap()
    {
        TcxReaderState& s = state_;
        ParseSegment& lap = CurrentLap();
        // A lap without both totals makes every segment of the file measure
        // its totals from the points.
        if (!s.lapHasDistance || !s.lapHasTotalTime) {
            list_->kind = FromPoints;
        }
        lap.lapFinish = s.havePoint ? s.lastPointTime : lap.lapStart;
        lap.lapDuration = s.lapTotalTime;
        lap.lapDistance = s.lapDistance;
    }

    void CloseTrackpoint()
    {
        TcxReaderState& s = state_;
        // A trackpoint without a position or a time is skipped; elevation is
        // optional.
        if (!s.pointHasLatitude || !s.pointHasLongitude || !s.pointHasTime) {
            return;
        }
        ParseSegment& lap = CurrentLap();
        const double timeValue = timeValues_.Convert(s.time);
        // Points recorded after the lap's total time (a paused lap) are
        // dropped; the lap's first point always stays.
        if (s.lapHasTotalTime && !lap.points.empty()
            && !(timeValue - lap.points.front().timeValue <= s.lapTotalTime)) {
            return;
        }
        ParsePoint& point = AppendPoint(lap);
        point.latitude = s.latitude;
        point.longitude = s.longitude;
        point.calendarTime = s.time;
        point.timeValue = timeValue;
        point.elevation = s.elevation;
        UpdateEarliestTime(lap, point);
        s.havePoint = true;
        s.lastPointTime = point.calendarTime;
    }

    // A lap total: absent is nothing, an invalid value stops the read (false),
    // a second one is reported while the rest of the line is still read.
    bool ReadLapTotal(const TagText& opening, const TagText& closing, double maximum,
                      std::string_view duplicate, bool& seen, double& value)
    {
        const NumberElement total = ReadBoundedNumber(tags_, opening, closing, 0, maximum);
        if (!total.present) {
            return true;
        }
        if (!total.valid) {
            ReportMalformedLine();
            return false;
        }
        if (seen) {
            Report(duplicate);
        }
        seen = true;
        value = total.value;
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
        return true;
    }

    void ExamineLine()
    {
        TcxReaderState& s = state_;
        if (Has("<?xml ")) {
            if (s.insideDeclaration) {
                return Report("Duplicate <?xml ... ?>");
            }
            s.insideDeclaration = true;
        }
        if (Has("</xml>")) {
            if (!s.insideDeclaration) {
                return Report("Unbalanced </xml>");
            }
            s.insideDeclaration = false;
        }
        if (!s.insideDeclaration) {
            return;
        }
        if (Has("<TrainingCenterDatabase ")) {
            if (s.insideDatabase) {
                return Report("Duplicate <TrainingCenterDatabase ...>");
            }
            s.insideDatabase = true;
        }
        if (Has("</TrainingCenterDatabase>")) {
            if (!s.insideDatabase) {
                return Report("Unbalanced </TrainingCenterDatabase>");
            }
            s.insideDatabase = false;
            if (s.insideActivity) {
                return Report("Hanging <Activity ... >");
            }
        }
        if (!s.insideDatabase) {
            return;
        }
        if (Has("<Activity ")) {
            if (s.insideActivity) {
                return Report("Duplicate <Activity ... >");
            }
            s.insideActivity = true;
            s.activityHasId = false;
            AppendActivity(*list_);
        }
        if (Has("</Activity>")) {
            if (!s.insideActivity) {
                return Report("Unbalanced </Activity>");
            }
            s.insideActivity = false;
            if (s.insideLap) {
                return Report("Hanging <Lap ... >");
            }
        }
        // Courses hold no activity and load with none.
        if (!s.insideActivity) {
            return;
        }
        if (!s.insideLap) {
            const TagMatch opening = tags_.Find("<id>");
            const TagMatch closing = tags_.Find("</id>");
            if (opening.found && closing.found) {
                if (s.activityHasId) {
                    return Report("Duplicate <id>");
                }
                // "</id>" before "<id>" leaves the name empty.
                const int start = opening.after;
                const int stop = closing.before + 1;
                CurrentActivity().name =
                    stop > start ? std::string(line_.substr(static_cast<std::size_t>(start),
                                                            static_cast<std::size_t>(stop - start)))
                                 : std::string();
                s.activityHasId = true;
            }
        }
        if (Has("<Lap ")) {
            if (s.insideLap) {
                return Report("Duplicate <Lap ... >");
            }
            s.insideLap = true;
            s.lapHasTotalTime = false;
            s.lapHasDistance = false;
            ParseSegment& lap = AppendSegment(CurrentActivity());
            if (const std::optional<CalendarTime> start = ReadLapStartTime(line_)) {
                lap.lapStart = *start;
            } else {
                list_->kind = FromPoints;
            }
        }
        if (Has("</Lap>")) {
            if (!s.insideLap) {
                return Report("Unbalanced </Lap>");
            }
            CloseLap();
            s.insideLap = false;
            s.lapHasTotalTime = false;
            s.lapHasDistance = false;
            if (s.insideTrackpoint) {
                return Report("Hanging <Trackpoint>");
            }
        }
        if (!s.insideLap) {
            return;
        }
        if (!s.insideTrackpoint
            && (!ReadLapTotal("<TotalTimeSeconds>", "</TotalTimeSeconds>", maxLapSeconds,
                              "Duplicate <TotalTimeSeconds>", s.lapHasTotalTime, s.lapTotalTime)
                || !ReadLapTotal("<DistanceMeters>", "</DistanceMeters>", maxLapMetres,
                                 "Duplicate segment <DistanceMetres>", s.lapHasDistance,
                                 s.lapDistance))) {
            return;
        }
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
    }

    XmlFile& stream_;
    LineTagScanner scanner_;
    MessageSink& sink_;
    ParseList* list_ = nullptr;
    TcxReaderState state_;
    TimeValueConverter timeValues_;
    LineTags tags_;
    std::string_view line_; // the scanner's bytes, until the next read
};

} // namespace

bool ReadTcxFile(const std::string& path, MessageSink& sink, LoadedFile& file)
{
    XmlFile stream = OpenXmlFile(path, sink);
    if (!stream) {
        return false;
    }
    ParseList list;
    bool accepted = false;
    try {
        TcxReader reader(stream, sink);
        accepted = reader.ReadAll(list);
    } catch (const std::bad_alloc&) {
        FreeParseList(list);
        sink.ShowMessage(notEnoughMemoryMessage);
        return false;
    }
    if (!accepted) {
        FreeParseList(list);
        return false;
    }
    return AssembleLoadedFile(list, path, file, sink);
}

} // namespace drovik
