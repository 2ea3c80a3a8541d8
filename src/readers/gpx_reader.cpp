#include "readers/gpx_reader.h"

#include "model/assembly.h"
#include "model/parse_list.h"
#include "model/text.h"
#include "readers/chunked_reading.h"
#include "readers/line_tag_scanner.h"
#include "readers/scan_fields.h"
#include "readers/xml_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// Where a chunk that begins just before a "<trkpt " of a sound file stands.
GpxReaderState InsideSegmentState()
{
    GpxReaderState state;
    state.insideDeclaration = true;
    state.insideGpx = true;
    state.insideTrack = true;
    state.insideSegment = true;
    return state;
}

// Whether a chunk read from `assumed` read just as it would from `actual`:
// the item number and the point column only shape messages, and a chunk
// read from an assumed state never asks whether its open track has a name.
bool SameReading(const GpxReaderState& actual, const GpxReaderState& assumed)
{
    return actual.insideDeclaration == assumed.insideDeclaration
        && actual.insideGpx == assumed.insideGpx && actual.insideTrack == assumed.insideTrack
        && actual.insideSegment == assumed.insideSegment
        && actual.insidePoint == assumed.insidePoint
        && actual.pointHasElevation == assumed.pointHasElevation
        && actual.pointHasTime == assumed.pointHasTime
        && actual.pendingElement == assumed.pendingElement && actual.success && assumed.success;
}

// Whether `piece` has no '<' in [from, to); such short texts are looked
// through faster than a call takes, so it is always inlined.
[[gnu::always_inline]] inline bool NoOpeningFrom(std::string_view piece, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        if (piece[i] == '<') {
            return false;
        }
    }
    return true;
}

// Reads pieces into a parse list. A reader with a sink is the file's own:
// it shows every message. A reader without one reads a chunk ahead from an
// assumed state into a list of its own: it gives up at the first piece that
// would show a message or needs what only the pieces before the chunk could
// tell. Both convert each time as it comes: a point's time depends on its
// own text only.
class GpxReader {
public:
    GpxReader(ParseList& list, MessageSink* sink, const GpxReaderState& state,
              bool trackNameKnown)
        : list_(&list)
        , sink_(sink)
        , state_(state)
        , trackNameKnown_(trackNameKnown)
    {
        list.kind = FromPoints;
    }

    // Reads pieces until the scanner's end or a fault; a fault has stopped
    // the reading when state().success is false.
    void ReadPieces(LineTagScanner& scanner)
    {
        RecordingMessageSink unused;
        MessageSink& sink = sink_ != nullptr ? *sink_ : unused;
        while (state_.success) {
            const int read = scanner.ReadTrimmedLine(piece_, sink);
            if (read < 0) {
                state_.success = false;
                gaveUp_ = true;
                break;
            }
            if (read == 0) {
                break;
            }
            ++state_.itemNumber;
            if (sink_ == nullptr && ReadCommonPiece()) {
                continue;
            }
            tags_.Reset(piece_);
            if (state_.pendingElement != PendingElement::None) {
                ReadPendingElement();
                state_.pendingElement = PendingElement::None;
                continue;
            }
            ExaminePiece();
        }
    }

    // The end-of-reading messages; false when the read failed. They are for
    // a reading that ran to the end of the file: after a stop, a malformed
    // entry or a read error the message already shown tells the whole story,
    // and the file usually does go on to hold its "</gpx>".
    bool Finish()
    {
        if (!state_.success) {
            return false;
        }
        if (!state_.insideDeclaration) {
            sink_->ShowMessage(PrintC("Line %d: missing <?xml ... >", state_.itemNumber));
            state_.success = false;
        }
        if (state_.insideGpx) {
            sink_->ShowMessage(PrintC("Line %d: missing </gpx>", state_.itemNumber));
            state_.success = false;
        }
        return state_.success;
    }

    GpxReaderState& state() { return state_; }
    // For a chunk read ahead: it hit something it could not read alone.
    bool gaveUp() const { return gaveUp_; }
    bool trackNameKnown() const { return trackNameKnown_; }
    bool sawPoint() const { return sawPoint_; }
    // Whether the list's last point has its time value.
    bool lastPointTimed() const { return lastPointTimed_; }

private:
    bool Has(const TagText& tag) const { return tags_.Has(tag); }

    // The pieces of a point as writers lay it out, read without looking
    // for every tag text: each exactly as ExaminePiece and
    // ReadPendingElement read it from the states given. False, nothing
    // changed, for any other piece or state, and for any piece that shows a
    // message. Chunks read ahead use it; the file's own reader always takes
    // the long way, so tests that compare the two check it.
    bool ReadCommonPiece()
    {
        GpxReaderState& s = state_;
        const std::string_view piece = piece_;
        if (s.pendingElement != PendingElement::None) {
            return ReadCommonValue();
        }
        if (piece.empty()) {
            return true;
        }
        if (piece.front() != '<') {
            // Without a '<' no tag text can match.
            return piece.find('<') == std::string_view::npos;
        }
        if (!(s.insideDeclaration && s.insideGpx && s.insideTrack && s.insideSegment)) {
            return false;
        }
        if (s.insidePoint) {
            if (piece == "<ele>" && !s.pointHasElevation) {
                s.pointHasElevation = true;
                s.pendingElement = PendingElement::Elevation;
                return true;
            }
            if (piece == "<time>" && !s.pointHasTime) {
                s.pointHasTime = true;
                s.pendingElement = PendingElement::Time;
                return true;
            }
            if (piece == "</trkpt>" && s.pointHasTime) {
                s.insidePoint = false;
                s.pointHasElevation = false;
                s.pointHasTime = false;
                return true;
            }
            return false;
        }
        // '<trkpt lat="51.5" lon="-0.1">': its one '<' begins it, its one
        // '>' ends it.
        constexpr std::string_view opening = "<trkpt ";
        if (!piece.starts_with(opening) || piece.back() != '>' || piece.ends_with("/>")
            || !NoOpeningFrom(piece, opening.size(), piece.size())) {
            return false;
        }
        char text[maxLineLength + 1];
        const std::size_t length = piece.size() - opening.size() - 1;
        std::memcpy(text, piece.data() + opening.size(), length);
        text[length] = '\0';
        Coordinates position;
        if (!ScanAttributePair(text, "lat", "lon", position.latitude, position.longitude)
            && !ScanAttributePair(text, "lon", "lat", position.longitude, position.latitude)) {
            return false;
        }
        if (!OnTheGlobe(position)) {
            return false;
        }
        s.pointColumn = -1;
        s.insidePoint = true;
        s.pointHasElevation = false;
        s.pointHasTime = false;
        ParsePoint& created = NewPoint();
        created.latitude = position.latitude;
        created.longitude = position.longitude;
        return true;
    }

    // The value piece of a pending elevation or time, as ReadPendingElement
    // reads it; false, nothing changed, for any other (a name among them).
    bool ReadCommonValue()
    {
        const std::string_view piece = piece_;
        switch (state_.pendingElement) {
        case PendingElement::None:
        case PendingElement::Name:
            return false;
        case PendingElement::Elevation: {
            // "120.5</ele>": the first "</ele>" ends the value, and no
            // "<ele>" comes before it.
            constexpr std::string_view closing = "</ele>";
            if (!piece.ends_with(closing) || !NoOpeningFrom(piece, 0, piece.size() - closing.size())) {
                return false;
            }
            char text[maxLineLength + 1];
            const std::size_t length = piece.size() - closing.size();
            std::memcpy(text, piece.data(), length);
            text[length] = '\0';
            double value = 0;
            if (!ScanNumber(text, value)) {
                return false;
            }
            CurrentPoint().elevation = value;
            state_.pendingElement = PendingElement::None;
            return true;
        }
        case PendingElement::Time: {
            constexpr std::string_view closing = "</time>";
            if (!piece.ends_with(closing) || !NoOpeningFrom(piece, 0, piece.size() - closing.size())) {
                return false;
            }
            const std::optional<CalendarTime> time =
                ParseTimeText(piece.substr(0, piece.size() - closing.size()));
            if (!time) {
                return false;
            }
            CurrentPoint().calendarTime = *time;
            SetTimeValue();
            state_.pendingElement = PendingElement::None;
            return true;
        }
        }
        return false;
    }

    // Reports a fault in the current piece; the loop ends after this piece.
    void Report(std::string_view message)
    {
        if (sink_ != nullptr) {
            ReportItemError(*sink_, message, state_.itemNumber);
        } else {
            gaveUp_ = true;
        }
        state_.success = false;
    }

    void ReportMalformed()
    {
        if (sink_ == nullptr) {
            return Report({});
        }
        // The point's text is quoted from its "<trkpt " tag; when that column
        // lies beyond the current piece the whole piece is quoted.
        const std::size_t column = static_cast<std::size_t>(state_.pointColumn + 1);
        const std::string quoted(column <= piece_.size() ? piece_.substr(column) : piece_);
        Report(PrintC("Malformed entry:%s", quoted.c_str()));
    }

    ParseActivity& CurrentActivity() { return list_->activities.back(); }
    ParseSegment& CurrentSegment() { return CurrentActivity().segments.back(); }
    ParsePoint& CurrentPoint() { return CurrentSegment().points.back(); }

    // GPX writes universal time: the point's value is the instant of the
    // fields just read into its calendar time, and the time it keeps is the
    // instant's local time, as the FIT reader keeps it.
    void SetTimeValue()
    {
        lastPointTimed_ = true;
        ParseSegment& segment = CurrentSegment();
        ParsePoint& point = segment.points.back();
        point.timeValue = timeValues_.Convert(point.calendarTime);
        point.calendarTime = localTimes_.Convert(static_cast<std::time_t>(point.timeValue));
        UpdateEarliestTime(segment, point);
    }

    ParsePoint& NewPoint()
    {
        sawPoint_ = true;
        lastPointTimed_ = false;
        ParseSegment& segment = CurrentSegment();
        if (sink_ == nullptr) {
            // A chunk's own list grows plainly: the merge copies it into the
            // file's list, which grows as advised.
            return segment.points.emplace_back();
        }
        return AppendPoint(segment);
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
        if (ExamineDocumentTags() && ExamineTrackTags()) {
            ExaminePointTags();
        }
    }

    // The declaration and the <gpx> element; false when the piece has
    // nothing more to say (outside them, or after a fault).
    bool ExamineDocumentTags()
    {
        GpxReaderState& s = state_;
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
        if (Has("<gpx ")) {
            if (s.insideGpx) {
                Report("Duplicate <gpx ...>");
                return false;
            }
            s.insideGpx = true;
        }
        if (Has("</gpx>")) {
            if (!s.insideGpx) {
                Report("Unbalanced </gpx>");
                return false;
            }
            s.insideGpx = false;
            if (s.insideTrack) {
                Report("Hanging <trk>");
                return false;
            }
        }
        return s.insideGpx;
    }

    // The track, its name and its segments; false as above.
    bool ExamineTrackTags()
    {
        GpxReaderState& s = state_;
        if (Has("<trk>")) {
            if (s.insideTrack) {
                Report("Duplicate <trk>");
                return false;
            }
            s.insideTrack = true;
            s.trackHasName = false;
            trackNameKnown_ = true;
            AppendActivity(*list_);
        }
        if (Has("</trk>")) {
            if (!s.insideTrack) {
                Report("Unbalanced </trk>");
                return false;
            }
            s.insideTrack = false;
            if (s.insideSegment) {
                Report("Hanging <trkseg>");
                return false;
            }
        }
        // Names, waypoints and routes outside a track are never read.
        if (!s.insideTrack) {
            return false;
        }
        // A point may carry a name of its own; it never names the track.
        if (!s.insidePoint && Has("<name>")) {
            if (!trackNameKnown_) {
                // Whether the track has a name already is known only to
                // the pieces before the chunk.
                gaveUp_ = true;
                s.success = false;
                return false;
            }
            if (s.trackHasName) {
                Report("Duplicate <name>");
                return false;
            }
            s.trackHasName = true;
            if (!ReadNameElement(tags_, CurrentActivity().name)) {
                s.pendingElement = PendingElement::Name;
                return false;
            }
        }
        if (Has("<trkseg>")) {
            if (s.insideSegment) {
                Report("Duplicate <trkseg>");
                return false;
            }
            s.insideSegment = true;
            AppendSegment(CurrentActivity());
        }
        if (Has("</trkseg>")) {
            if (!s.insideSegment) {
                Report("Unbalanced </trkseg>");
                return false;
            }
            s.insideSegment = false;
            if (s.insidePoint) {
                Report("Hanging <trkpt>");
                return false;
            }
        }
        return s.insideSegment;
    }

    // The point and its elevation and time.
    void ExaminePointTags()
    {
        GpxReaderState& s = state_;
        if (const TagMatch point = tags_.Find("<trkpt "); point.found) {
            s.pointColumn = point.before;
            if (s.insidePoint) {
                return Report("Duplicate <trkpt ... >");
            }
            const std::optional<Coordinates> position = ReadTrackPointAttributes(tags_);
            if (!position) {
                ReportMalformed();
            } else if (piece_.ends_with("/>")) {
                // A point with no children has no time: saying so now is
                // plainer than the "Duplicate" or "Hanging" it would lead to.
                return Report("Missing activitypoint time");
            } else {
                s.insidePoint = true;
                s.pointHasElevation = false;
                s.pointHasTime = false;
                ParsePoint& created = NewPoint();
                created.latitude = position->latitude;
                created.longitude = position->longitude;
            }
        }
        if (Has("</trkpt>")) {
            if (!s.insidePoint) {
                return Report("Unbalanced </trkpt>");
            }
            s.insidePoint = false;
            // Elevation is optional: a point without one keeps 0.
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

    ParseList* list_;
    MessageSink* sink_;
    GpxReaderState state_;
    bool trackNameKnown_;
    bool gaveUp_ = false;
    bool sawPoint_ = false;
    bool lastPointTimed_ = false;
    TimeValueConverter timeValues_;
    LocalTimeConverter localTimes_;
    LineTags tags_;
    std::string_view piece_; // the scanner's bytes, until the next read
};

// A chunk read ahead: its own list, where it started and how it ended.
struct GpxChunk {
    ParseList list;
    GpxReaderState start;
    GpxReaderState end;
    bool usable = false;
    bool trackNameKnown = false;
    bool sawPoint = false;
    bool lastPointTimed = false;
};

// A point laid out on one line with short numbers takes about this many bytes.
constexpr std::size_t densestPointBytes = 64;

// Reads a chunk from the state a chunk has before a "<trkpt " of a sound
// file (the file's first chunk from the file's start).
void ReadChunkAhead(GpxChunk& chunk, const ChunkRange& range, std::string_view bytes)
{
    chunk.usable = false;
    const bool first = range.index == 0;
    chunk.start = first ? GpxReaderState{} : InsideSegmentState();
    // Its open track and segment, kept with their room from the last use.
    ParseList& list = chunk.list;
    list.activities.resize(first ? 0 : 1);
    if (!first) {
        list.activities[0].name.clear();
        list.activities[0].segments.resize(1);
        std::vector<ParsePoint>& points = list.activities[0].segments[0].points;
        points.clear();
        // Room for the densest points writers lay out, so that the list is
        // not copied as it grows; pages it does not use are never touched.
        points.reserve(bytes.size() / densestPointBytes + 1);
    }
    GpxReader reader(list, nullptr, chunk.start, first);
    LineTagScanner scanner(bytes, ReadMode::Piece);
    reader.ReadPieces(scanner);
    chunk.end = reader.state();
    chunk.trackNameKnown = reader.trackNameKnown();
    chunk.sawPoint = reader.sawPoint();
    chunk.lastPointTimed = reader.lastPointTimed();
    chunk.usable = !reader.gaveUp();
}

// What the merge keeps from chunk to chunk.
struct GpxMerge {
    SegmentRoom room;           // for the segment left open
    std::size_t expectedMore = 0; // points the rest of the file may hold
};

// Appends a chunk's points, with their time values and the earliest of
// them, to a segment of the file's list; the last `untimed` points (inside
// a point whose time comes after the chunk) wait for the file's reader.
void TakePoints(GpxMerge& merge, ParseSegment& segment, const ParseSegment& from,
                std::size_t untimed, bool leftOpen)
{
    const std::size_t first = segment.points.size();
    if (leftOpen) {
        merge.room.Append(segment, from.points.data(), from.points.size(), merge.expectedMore);
    } else {
        AppendPoints(segment, from.points.data(), from.points.size());
    }
    // The earliest time is what taking the points one by one would leave.
    if (from.points.size() > untimed && (first == 0 || from.earliestTime < segment.earliestTime)) {
        segment.earliestTime = from.earliestTime;
    }
    for (std::size_t i = segment.points.size() - untimed; i < segment.points.size(); ++i) {
        segment.points[i].timeValue = 0;
    }
}

// Takes what a chunk read ahead into the file's list, as reading its pieces
// there would have left it.
void TakeChunk(GpxReader& reader, GpxMerge& merge, ParseList& list, GpxChunk& chunk)
{
    ParseList& from = chunk.list;
    // The current segment at the chunk's end; only its last point can still
    // lack its time.
    const ParseSegment* lastSegment = nullptr;
    if (!from.activities.empty() && !from.activities.back().segments.empty()) {
        lastSegment = &from.activities.back().segments.back();
    }
    const auto take = [&](ParseSegment& into, const ParseSegment& segment) {
        const bool last = &segment == lastSegment;
        const std::size_t untimed =
            last && chunk.end.insidePoint && !chunk.lastPointTimed && !segment.points.empty() ? 1
                                                                                           : 0;
        TakePoints(merge, into, segment, untimed, last && chunk.end.insideSegment);
    };
    std::size_t activity = 0;
    if (chunk.start.insideTrack) {
        const ParseActivity& open = from.activities[0];
        ParseActivity& into = list.activities.back();
        std::size_t segment = 0;
        if (chunk.start.insideSegment) {
            take(into.segments.back(), open.segments[0]);
            segment = 1;
        }
        for (; segment < open.segments.size(); ++segment) {
            take(AppendSegment(into), open.segments[segment]);
        }
        activity = 1;
    }
    for (; activity < from.activities.size(); ++activity) {
        const ParseActivity& added = from.activities[activity];
        ParseActivity& into = AppendActivity(list);
        into.name = added.name;
        for (const ParseSegment& segment : added.segments) {
            take(AppendSegment(into), segment);
        }
    }
    GpxReaderState& state = reader.state();
    const GpxReaderState before = state;
    state = chunk.end;
    state.itemNumber = before.itemNumber + chunk.end.itemNumber;
    if (!chunk.sawPoint) {
        state.pointColumn = before.pointColumn;
    }
    if (!chunk.trackNameKnown) {
        state.trackHasName = before.trackHasName;
    }
}

// About how many points the bytes after a chunk hold, at the chunk's
// density and a little over.
std::size_t ExpectedPoints(const GpxChunk& chunk, const ChunkRange& range, std::uint64_t fileSize)
{
    std::size_t points = 0;
    for (const ParseActivity& activity : chunk.list.activities) {
        for (const ParseSegment& segment : activity.segments) {
            points += segment.points.size();
        }
    }
    const double perByte = static_cast<double>(points) / static_cast<double>(range.end - range.begin);
    return static_cast<std::size_t>(perByte * 1.05 * static_cast<double>(fileSize - range.end));
}

// Reads every piece of the open file into the reader's list: a large file in
// chunks on several threads, anything else in one pass.
// False when options.progress stopped the reading.
bool ReadGpxPieces(std::FILE* stream, ParseList& list, GpxReader& reader,
                   const ChunkingOptions& options)
{
    const std::optional<std::uint64_t> size = ChunkableFileSize(stream, options);
    if (!size) {
        LineTagScanner scanner(stream, ReadMode::Piece);
        reader.ReadPieces(scanner);
        return true;
    }
    std::vector<GpxChunk> chunks(ChunkSlotCount(options));
    GpxMerge merging;
    const ChunkScan scan = [&chunks](std::size_t slot, const ChunkRange& range,
                                     std::string_view bytes) {
        ReadChunkAhead(chunks[slot], range, bytes);
    };
    const ChunkMerge merge = [&](std::size_t slot, const ChunkRange& range, bool scanned) {
        GpxChunk& chunk = chunks[slot];
        if (scanned && chunk.usable && SameReading(reader.state(), chunk.start)) {
            merging.expectedMore = ExpectedPoints(chunk, range, *size);
            TakeChunk(reader, merging, list, chunk);
        } else {
            LineTagScanner scanner = ChunkScanner(stream, range, ReadMode::Piece);
            reader.ReadPieces(scanner);
        }
        return reader.state().success;
    };
    return ReadInChunks(stream, *size, ReadMode::Piece, "<trkpt ", options, scan, merge);
}

bool ReadGpx(const std::string& path, MessageSink& sink, ParseList& list,
             const ChunkingOptions& options)
{
    XmlFile stream = OpenXmlFile(path, sink);
    if (!stream) {
        return false;
    }
    GpxReader reader(list, &sink, GpxReaderState{}, true);
    if (!ReadGpxPieces(stream.get(), list, reader, options)) {
        return false; // stopped by the caller: what is missing is no fault of the file
    }
    // The file is closed before the end-of-reading messages, so it is not
    // held open while the user reads them.
    stream.reset();
    return reader.Finish();
}

} // namespace

bool ReadGpxParseList(const std::string& path, MessageSink& sink, ParseList& list,
                      const ChunkingOptions& options)
{
    try {
        if (ReadGpx(path, sink, list, options)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        FreeParseList(list);
        sink.ShowMessage(notEnoughMemoryMessage);
        return false;
    }
    FreeParseList(list);
    return false;
}

bool ReadGpxFileWithProgress(const std::string& path, MessageSink& sink, LoadedFile& file,
                              const LoadProgress& progress, double readShare)
{
    ParseList list;
    ChunkingOptions options;
    if (progress) {
        options.progress = [&](std::uint64_t read, std::uint64_t size) {
            return progress(readShare * static_cast<double>(read) / static_cast<double>(size));
        };
    }
    if (!ReadGpxParseList(path, sink, list, options)) {
        return false;
    }
    if (!TellProgress(progress, readShare)) {
        FreeParseList(list);
        return false;
    }
    return AssembleLoadedFile(list, path, file, sink);
}

bool ReadGpxFile(const std::string& path, MessageSink& sink, LoadedFile& file)
{
    return ReadGpxFileWithProgress(path, sink, file, LoadProgress{}, 1);
}

} // namespace drovik
