#include "readers/gpx_reader.h"

#include "model/assembly.h"
#include "model/parse_list.h"
#include "model/text.h"
#include "readers/line_tag_scanner.h"
#include "readers/xml_file.h"

#include <new>

namespace drovik {

namespace {

enum class PendingElement { None, Name, Elevation, Time };

// Everything the reader knows about where it stands in the file.
struct GpxReaderState {
    bool insideDeclaration = false;  // an "<?xml " has been seen
    bool insideGpx = false;
    bool insideTrack = false;        // the current activity is the list's last
    bool trackHasName = false;
    bool insideSegment = false;      // the current segment is the last activity's last
    bool insidePoint = false;        // the current point is the last segment's last
    bool pointHasElevation = false;
    bool pointHasTime = false;
    PendingElement pendingElement = PendingElement::None;
    int itemNumber = 0;              // pieces read, the current one included
    int pointColumn = 0;             // `before` of the last "<trkpt " tag, in its own piece
    bool success = true;
};

class GpxReader {
public:
    GpxReader(XmlFile& stream, MessageSink& sink)
        : stream_(stream)
        , scanner_(stream.get(), ReadMode::Piece)
        , sink_(sink)
    {
    }

    // Reads every piece; false when a fault was reported.
    bool ReadAll(ParseList& list)
    {
        list_ = &list;
        list.kind = FromPoints;
        while (state_.success) {
            const int read = scanner_.ReadTrimmedLine(piece_, sink_);
            if (read < 0) {
                state_.success = false;
                break;
            }
            if (read == 0) {
                break;
            }
            ++state_.itemNumber;
            tags_.Reset(piece_);
            if (state_.pendingElement != PendingElement::None) {
                ReadPendingElement();
                state_.pendingElement = PendingElement::None;
                continue;
            }
            ExaminePiece();
        }
        // The file is closed before the end-of-reading messages, so it is
        // not held open while the user reads them.
        stream_.reset();
        if (!state_.insideDeclaration) {
            sink_.ShowMessage(PrintC("Line %d: missing <?xml ... >", state_.itemNumber));
            state_.success = false;
        }
        if (state_.insideGpx) {
            sink_.ShowMessage(PrintC("Line %d: missing </gpx>", state_.itemNumber));
            state_.success = false;
        }
        return state_.success;
    }

private:
    bool Has(const TagText& tag) const { return tags_.Has(tag); }

    // Reports a fault in the current piece; the loop ends after this piece.
    void Report(std::string_view message)
    {
        ReportItemError(sink_, message, state_.itemNumber);
        state_.success = false;
    }

    void ReportMalformed()
    {
        // The point's text is quoted from its "<trkpt " tag; when that column
        // lies beyond the current piece the whole piece is quoted.
        const std::size_t column = static_cast<std::size_t>(state_.pointColumn + 1);
        const std::string quoted(column <= piece_.size() ? piece_.substr(column) : piece_);
        Report(PrintC("Malformed entry:%s", quoted.c_str()));
    }

    ParseActivity& CurrentActivity() { return list_->activities.back(); }
    ParseSegment& CurrentSegment() { return CurrentActivity().segments.back(); }
    ParsePoint& CurrentPoint() { return CurrentSegment().points.back(); }

    // The point keeps the time as written; only a copy is converted.
    void SetTimeValue()
    {
        ParseSegment& segment = CurrentSegment();
        ParsePoint& point = segment.points.back();
        point.timeValue = timeValues_.Convert(point.calendarTime);
        UpdateEarliestTime(segment, point);
    }

    void ReadPendingElement()
    {
        switch (state_.pendingElement) {
        case PendingElement::None:
            break;
        case PendingElement::Name:
            if (!ReadNameElement(tags_, CurrentActivity().name)) {
                Report("Missing <name>..</name>");
            }
            break;
        case PendingElement::Elevation: {
            const NumberElement elevation = ReadElevationElement(tags_);
            if (!elevation.present) {
                Report("Missing <ele>..</ele>");
            } else if (!elevation.valid) {
                ReportMalformed();
            } else {
                CurrentPoint().elevation = elevation.value;
            }
            break;
        }
        case PendingElement::Time: {
            const TimeElement time = ReadTimeElement(tags_);
            if (!time.present) {
                Report("Missing <time>..</time>");
                break;
            }
            if (!time.valid) {
                ReportMalformed();
            } else {
                CurrentPoint().calendarTime = time.time;
            }
            SetTimeValue();
            break;
        }
        }
    }

    void ExaminePiece()
    {
        // Every tag text below begins with '<': a piece without one (a value,
        // a line end) can match none of them and changes nothing.
        if (piece_.find('<') == std::string_view::npos) {
            return;
        }
        GpxReaderState& s = state_;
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
        if (Has("<gpx ")) {
            if (s.insideGpx) {
                return Report("Duplicate <gpx ...>");
            }
            s.insideGpx = true;
        }
        if (Has("</gpx>")) {
            if (!s.insideGpx) {
                return Report("Unbalanced </gpx>");
            }
            s.insideGpx = false;
            if (s.insideTrack) {
                return Report("Hanging <trk>");
            }
        }
        if (!s.insideGpx) {
            return;
        }
        if (Has("<trk>")) {
            if (s.insideTrack) {
                return Report("Duplicate <trk>");
            }
            s.insideTrack = true;
            s.trackHasName = false;
            AppendActivity(*list_);
        }
        if (Has("</trk>")) {
            if (!s.insideTrack) {
                return Report("Unbalanced </trk>");
            }
            s.insideTrack = false;
            if (s.insideSegment) {
                return Report("Hanging <trkseg>");
            }
        }
        // Names, waypoints and routes outside a track are never read.
        if (!s.insideTrack) {
            return;
        }
        if (Has("<name>")) {
            if (s.trackHasName) {
                return Report("Duplicate <name>");
            }
            s.trackHasName = true;
            if (!ReadNameElement(tags_, CurrentActivity().name)) {
                s.pendingElement = PendingElement::Name;
                return;
            }
        }
        if (Has("<trkseg>")) {
            if (s.insideSegment) {
                return Report("Duplicate <trkseg>");
            }
            s.insideSegment = true;
            AppendSegment(CurrentActivity());
        }
        if (Has("</trkseg>")) {
            if (!s.insideSegment) {
                return Report("Unbalanced </trkseg>");
            }
            s.insideSegment = false;
            if (s.insidePoint) {
                return Report("Hanging <trkpt>");
            }
        }
        if (!s.insideSegment) {
            return;
        }
        if (const TagMatch point = tags_.Find("<trkpt "); point.found) {
            s.pointColumn = point.before;
            if (s.insidePoint) {
                return Report("Duplicate <trkpt ... >");
            }
            if (const std::optional<Coordinates> position = ReadTrackPointAttributes(tags_)) {
                s.insidePoint = true;
                s.pointHasElevation = false;
                s.pointHasTime = false;
                ParsePoint& created = AppendPoint(CurrentSegment());
                created.latitude = position->latitude;
                created.longitude = position->longitude;
            } else {
                ReportMalformed();
            }
        }
        if (Has("</trkpt>")) {
            if (!s.insidePoint) {
                return Report("Unbalanced </trkpt>");
            }
            s.insidePoint = false;
            if (!s.pointHasElevation) {
                return Report("Missing activitypoint elevation");
            }
            if (!s.pointHasTime) {
                return Report("Missing activitypoint time");
            }
            s.pointHasElevation = false;
            s.pointHasTime = false;
        }
        if (!s.insidePoint) {
            return;
        }
        if (Has("<ele>")) {
            if (s.pointHasElevation) {
                return Report("Duplicate <ele>..</ele> entry");
            }
            s.pointHasElevation = true;
            const NumberElement elevation = ReadElevationElement(tags_);
            if (!elevation.present) {
                s.pendingElement = PendingElement::Elevation;
                return;
            }
            if (!elevation.valid) {
                ReportMalformed();
            } else {
                CurrentPoint().elevation = elevation.value;
            }
        }
        if (Has("<time>")) {
            if (s.pointHasTime) {
                return Report("Duplicate <time>..</time> entry");
            }
            s.pointHasTime = true;
            const TimeElement time = ReadTimeElement(tags_);
            if (!time.present) {
                s.pendingElement = PendingElement::Time;
                return;
            }
            if (!time.valid) {
                ReportMalformed();
            } else {
                CurrentPoint().calendarTime = time.time;
            }
            SetTimeValue();
        }
    }

    XmlFile& stream_;
    LineTagScanner scanner_;
    MessageSink& sink_;
    ParseList* list_ = nullptr;
    GpxReaderState state_;
    TimeValueConverter timeValues_;
    LineTags tags_;
    std::string_view piece_; // the scanner's bytes, until the next read
};

} // namespace

bool ReadGpxFile(const std::string& path, MessageSink& sink, LoadedFile& file)
{
    XmlFile stream = OpenXmlFile(path, sink);
    if (!stream) {
        return false;
    }
    ParseList list;
    bool accepted = false;
    try {
        GpxReader reader(stream, sink);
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
