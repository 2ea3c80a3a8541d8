#include "readers/gpx_reader.h"

#include "model/parse_list.h"
#include "model/text.h"
#include "readers/line_reading.h"
#include "readers/line_tag_scanner.h"
#include "readers/scan_fields.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace drovik {

namespace {

// The element whose value the next piece holds: one of the first four, or
// a channel's, FirstChannel plus its index. A channel's value is taken only
// from a piece that is its text and closing tag and nothing else; any other
// piece is read as if no channel were pending, so that no piece a file holds
// today reads otherwise.
enum class PendingElement : std::uint8_t { None, Name, Elevation, Time, FirstChannel };

bool IsChannel(PendingElement element)
{
    return element >= PendingElement::FirstChannel;
}

Channel ChannelOf(PendingElement element)
{
    return static_cast<Channel>(static_cast<std::uint8_t>(element)
                                - static_cast<std::uint8_t>(PendingElement::FirstChannel));
}

// What a tag inside a point's extensions is, by its local name, letter case
// ignored: an element of a channel (its row's GPX names), or the
// <extensions> element itself. Inlined: it is asked for every tag of a
// point's extensions, and a call costs as much as the look.
enum class ExtensionTag : std::uint8_t { Other, Extensions, FirstChannel };

[[gnu::always_inline]] inline ExtensionTag ExtensionTagOf(std::string_view localName)
{
    if (SameLocalName(localName, "extensions")) {
        return ExtensionTag::Extensions;
    }
    const std::size_t channel = ChannelNamed(localName, &ChannelInfo::gpxNames);
    return channel == channelCount
        ? ExtensionTag::Other
        : static_cast<ExtensionTag>(static_cast<std::size_t>(ExtensionTag::FirstChannel) + channel);
}

// The value a channel's opening tag leaves pending.
PendingElement ChannelElement(ExtensionTag tag)
{
    if (tag < ExtensionTag::FirstChannel) {
        return PendingElement::None;
    }
    return static_cast<PendingElement>(static_cast<std::uint8_t>(tag)
                                       - static_cast<std::uint8_t>(ExtensionTag::FirstChannel)
                                       + static_cast<std::uint8_t>(PendingElement::FirstChannel));
}

// What the pieces are judged by.
struct GpxFlags {
    bool insideDeclaration = false;  // an "<?xml " has been seen
    bool insideGpx = false;
    bool insideTrack = false;        // the current activity is the list's last
    bool trackHasName = false;
    // A chunk read ahead inside a track does not know whether the track has
    // its name until it opens one of its own; it stops where it would ask.
    bool trackNameKnown = true;
    bool insideSegment = false;      // the current segment is the last activity's last
    bool insidePoint = false;
    bool insidePointExtensions = false; // the point's <extensions> is open
    bool pointHasElevation = false;
    bool pointHasTime = false;
    PendingElement pendingElement = PendingElement::None;

    bool operator==(const GpxFlags&) const = default;
};

// The column of a chunk's reading that has not met a "<trkpt " tag.
constexpr int unknownColumn = INT_MIN;

struct GpxState {
    GpxFlags flags;
    WrittenPoint point; // the point being read, its time as written
    int pointColumn = 0; // `before` of the last "<trkpt " tag, in its own piece
    // The pieces of the last point's <extensions> after its opening tag, up
    // to their closing one, when they were all taken at once.
    RepeatedReads extensions;
};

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

// How one piece moves the state and what it tells the effects. Each tag's
// rule is written once, in a function of its own; Examine looks for every
// tag text, Quick recognises the pieces of a point as writers lay them out
// and calls the same rules.
template <typename Effects>
class GpxStep {
public:
    GpxStep(GpxState& state, std::string_view piece, Effects& effects)
        : s_(state.flags), state_(state), piece_(piece), effects_(effects)
    {
    }

    void Examine(const LineTags& tags)
    {
        tags_ = &tags;
        if (IsChannel(s_.pendingElement)) {
            const bool value = TakeChannelValue();
            s_.pendingElement = PendingElement::None;
            if (value) {
                return;
            }
        } else if (s_.pendingElement != PendingElement::None) {
            ReadPendingElement();
            s_.pendingElement = PendingElement::None;
            return;
        }
        // Every tag text below begins with '<': a piece without one (a value,
        // a line end) can match none of them and changes nothing.
        if (piece_.find('<') == std::string_view::npos) {
            return;
        }
        if (ExamineDocumentTags() && ExamineTrackTags()) {
            ExaminePointTags();
        }
    }

    // A piece with no '<', or one tag alone that Examine would take to the
    // rule of that tag only; false, nothing done, for any other piece.
    bool Quick()
    {
        if (s_.pendingElement != PendingElement::None) {
            return QuickValue();
        }
        if (piece_.empty() || piece_.front() != '<') {
            // Without a '<' no tag text can match.
            return piece_.find('<') == std::string_view::npos;
        }
        if (!(s_.insideDeclaration && s_.insideGpx && s_.insideTrack && s_.insideSegment)) {
            return false;
        }
        if (s_.insidePoint) {
            if (piece_ == "<ele>") {
                OpenElevation(NumberElement{});
                return true;
            }
            if (piece_ == "<time>") {
                OpenTime(TimeElement{});
                return true;
            }
            if (piece_ == "</trkpt>") {
                ClosePoint();
                return true;
            }
            if (piece_ == "<extensions>") {
                TakeExtensionTag(ElementTag{}, ExtensionTag::Extensions);
                return true;
            }
            return QuickExtensionTag();
        }
        // '<trkpt lat="51.5" lon="-0.1">': its one '<' begins it, its one
        // '>' ends it.
        constexpr std::string_view opening = "<trkpt ";
        if (!piece_.starts_with(opening) || piece_.back() != '>' || piece_.ends_with("/>")
            || !NoOpeningFrom(piece_, opening.size(), piece_.size())) {
            return false;
        }
        char text[maxLineLength + 1];
        const std::size_t length = piece_.size() - opening.size() - 1;
        std::memcpy(text, piece_.data() + opening.size(), length);
        text[length] = '\0';
        Coordinates position;
        if (!ScanAttributePair(text, "lat", "lon", position.latitude, position.longitude)
            && !ScanAttributePair(text, "lon", "lat", position.longitude, position.latitude)) {
            return false;
        }
        if (!OnTheGlobe(position)) {
            return false;
        }
        OpenPoint(-1, position);
        return true;
    }

    // After a quick piece that leaves a point's <extensions> open, the
    // pieces of them that follow in the scanner's bytes, each taken as Quick
    // takes it: they are most of a point's pieces in a file with channels.
    // How many it took.
    int TakeAhead(LineTagScanner& scanner)
    {
        if (!s_.insidePointExtensions || s_.pendingElement != PendingElement::None) {
            return 0;
        }
        return TakeExtensionsAhead(scanner);
    }

private:
    bool Has(const TagText& tag) const { return tags_->Has(tag); }

    // Up to the </extensions> and with it and the line breaks after it; it
    // stops before a piece Quick would not take, or would take to a rule of
    // the point itself, and before one that runs on past the next 64 bytes
    // or the bytes held.
    [[gnu::noinline]] int TakeExtensionsAhead(LineTagScanner& scanner)
    {
        RepeatedReads& repeated = state_.extensions;
        if (const int reads = repeated.Repeat(scanner, state_.point)) {
            // The kept pieces end with the </extensions>, nothing pending.
            s_.insidePointExtensions = false;
            return reads;
        }
        const std::string_view ahead = scanner.Ahead();
        repeated.Begin(ahead.data());
        recording_ = &repeated;
        std::size_t at = 0;
        int reads = 0;
        while (s_.insidePointExtensions || (at < ahead.size() && ahead[at] == '\n')) {
            std::size_t length = 1;
            if (at < ahead.size() && ahead[at] == '\n') {
                // The line break after a tag: a read of its own, empty.
                piece_ = ahead.substr(at, 0);
            } else if (ahead.size() - at < 16
                       || !ShortTrimmedRead(ahead.data() + at, ahead.size() - at, ReadMode::Piece,
                                            piece_, length)) {
                break;
            }
            if (!QuickExtensionPiece()) {
                break;
            }
            at += length;
            ++reads;
        }
        recording_ = nullptr;
        // Kept only when they run to the </extensions>, so that a repeat of
        // them leaves no value pending.
        repeated.End(s_.insidePointExtensions ? 0 : at, reads);
        scanner.Skip(at);
        return reads;
    }

    // What Quick makes of a piece inside a point's extensions, when it is a
    // blank, a lone extension tag or a channel's value; false, nothing done,
    // for any other piece.
    bool QuickExtensionPiece()
    {
        if (IsChannel(s_.pendingElement)) {
            // A value, or a piece with no tag, which Examine takes as one
            // that holds no value.
            if (!TakeChannelValue() && piece_.find('<') != std::string_view::npos) {
                return false;
            }
            s_.pendingElement = PendingElement::None;
            return true;
        }
        if (s_.pendingElement != PendingElement::None) {
            return false;
        }
        if (piece_.empty() || piece_.front() != '<') {
            return piece_.find('<') == std::string_view::npos;
        }
        // Unprefixed, the point's own tags are none of the extension tags:
        // "<ele>", "<time>" and "</trkpt>" are left to Quick.
        return QuickExtensionTag();
    }

    // The value piece of a pending elevation or time, "120.5</ele>" with
    // no other '<'; false for any other (a name among them).
    bool QuickValue()
    {
        // The text before the one closing tag, when no '<' comes before it.
        const auto value = [&](std::string_view closing, std::string_view& text) {
            if (!piece_.ends_with(closing) || !NoOpeningFrom(piece_, 0, piece_.size() - closing.size())) {
                return false;
            }
            text = piece_.substr(0, piece_.size() - closing.size());
            return true;
        };
        std::string_view text;
        if (s_.pendingElement == PendingElement::Elevation) {
            if (!value("</ele>", text)) {
                return false;
            }
            char copy[maxLineLength + 1];
            std::memcpy(copy, text.data(), text.size());
            copy[text.size()] = '\0';
            double number = 0;
            if (!ScanNumber(copy, number)) {
                return false;
            }
            TakePendingElevation({true, true, number});
        } else if (s_.pendingElement == PendingElement::Time) {
            if (!value("</time>", text)) {
                return false;
            }
            const std::optional<CalendarTime> time = ParseTimeText(text);
            if (!time) {
                return false;
            }
            TakePendingTime({true, true, *time});
        } else if (IsChannel(s_.pendingElement)) {
            // Examine takes a value piece alone; any other piece it reads
            // the long way.
            if (!TakeChannelValue()) {
                return false;
            }
        } else {
            return false;
        }
        s_.pendingElement = PendingElement::None;
        return true;
    }

    // One tag alone inside a point, "<gpxtpx:hr>", "</extensions>": with a
    // namespace prefix or the name of an extension element, no tag text the
    // other rules look for can match it, so Examine would take it to the
    // extension rule only. False, nothing done, for any other piece.
    [[gnu::noinline]] bool QuickExtensionTag()
    {
        if (piece_.back() != '>') {
            return false;
        }
        // A tag read up to the piece's end holds no other '<'.
        ElementTag tag;
        if (!ReadLoneTag(piece_, 0, tag)) {
            tag = ReadElementTag(piece_, 0);
            if (!tag.complete || tag.end != piece_.size()) {
                return false;
            }
        }
        const ExtensionTag kind = ExtensionTagOf(tag.localName);
        if (!tag.prefixed && kind == ExtensionTag::Other) {
            return false;
        }
        TakeExtensionTag(tag, kind);
        return true;
    }

    // A piece that is the pending channel's text and closing tag alone,
    // "142</gpxtpx:hr>": the point's value of that channel. False, nothing
    // done, for any other piece. A value that does not read as a number, or
    // lies out of the channel's range, leaves the point without it.
    [[gnu::noinline]] bool TakeChannelValue()
    {
        const std::size_t opening = piece_.find('<');
        if (opening == std::string_view::npos || piece_.back() != '>') {
            return false;
        }
        // A tag read up to the piece's end holds no other '<'.
        ElementTag tag;
        if (!ReadLoneTag(piece_, opening, tag)) {
            tag = ReadElementTag(piece_, opening);
        }
        if (!tag.closing || !tag.complete || tag.end != piece_.size()
            || ChannelElement(ExtensionTagOf(tag.localName)) != s_.pendingElement) {
            return false;
        }
        const Channel channel = ChannelOf(s_.pendingElement);
        const std::string_view text = piece_.substr(0, opening);
        state_.point.channel(channel) = ChannelReading(channel, ReadChannelText(text));
        if (recording_ != nullptr) {
            recording_->NoteValue(text, channel);
        }
        return true;
    }

    // The tag that ends the piece, inside a point: its <extensions> opens and
    // closes, and a channel's opening tag inside them makes the next piece
    // its value.
    void ExamineExtensionTag()
    {
        const std::size_t opening = piece_.rfind('<');
        if (opening == std::string_view::npos || piece_.back() != '>') {
            return;
        }
        const ElementTag tag = ReadElementTag(piece_, opening);
        if (tag.complete && tag.end == piece_.size()) {
            TakeExtensionTag(tag, ExtensionTagOf(tag.localName));
        }
    }

    void TakeExtensionTag(const ElementTag& tag, ExtensionTag kind)
    {
        if (kind == ExtensionTag::Extensions) {
            s_.insidePointExtensions = !tag.closing && !tag.selfClosing;
            return;
        }
        if (s_.insidePointExtensions && !tag.closing && !tag.selfClosing) {
            const PendingElement channel = ChannelElement(kind);
            if (channel != PendingElement::None) {
                s_.pendingElement = channel;
            }
        }
    }

    void Report(std::string_view message) { effects_.Report(message); }

    void ReportMalformed()
    {
        // The point's text is quoted from its "<trkpt " tag; when that column
        // lies beyond the current piece the whole piece is quoted.
        const std::size_t column = static_cast<std::size_t>(state_.pointColumn + 1);
        const std::string quoted(column <= piece_.size() ? piece_.substr(column) : piece_);
        Report(PrintC("Malformed entry:%s", quoted.c_str()));
    }

    void ReadPendingElement()
    {
        switch (s_.pendingElement) {
        case PendingElement::None:
        default:
            // A channel's value is taken by TakeChannelValue alone.
            break;
        case PendingElement::Name: {
            std::string name;
            if (!ReadNameElement(*tags_, name)) {
                Report("Missing <name>..</name>");
            } else {
                effects_.NameActivity(name);
            }
            break;
        }
        case PendingElement::Elevation:
            TakePendingElevation(ReadElevationElement(*tags_));
            break;
        case PendingElement::Time:
            TakePendingTime(ReadTimeElement(*tags_));
            break;
        }
    }

    void TakePendingElevation(const NumberElement& elevation)
    {
        if (!elevation.present) {
            Report("Missing <ele>..</ele>");
        } else {
            TakeElevation(elevation);
        }
    }

    void TakePendingTime(const TimeElement& time)
    {
        if (!time.present) {
            Report("Missing <time>..</time>");
        } else {
            TakeTime(time);
        }
    }

    void TakeElevation(const NumberElement& elevation)
    {
        if (!elevation.valid) {
            ReportMalformed();
        } else if (ElevationReading(elevation.value)) {
            state_.point.elevation = elevation.value;
            state_.point.elevationKnown = true;
        }
    }

    void TakeTime(const TimeElement& time)
    {
        if (!time.valid) {
            ReportMalformed();
        } else {
            state_.point.time = time.time;
        }
    }

    // The declaration and the <gpx> element; false when the piece has
    // nothing more to say (outside them, or after a fault).
    bool ExamineDocumentTags()
    {
        if (!ExamineDeclaration(*tags_, "<gpx ", s_.insideDeclaration, effects_)) {
            return false;
        }
        if (Has("<gpx ")) {
            if (s_.insideGpx) {
                Report("Duplicate <gpx ...>");
                return false;
            }
            s_.insideGpx = true;
        }
        if (Has("</gpx>")) {
            if (!s_.insideGpx) {
                Report("Unbalanced </gpx>");
                return false;
            }
            s_.insideGpx = false;
            if (s_.insideTrack) {
                Report("Hanging <trk>");
                return false;
            }
        }
        return s_.insideGpx;
    }

    // The track, its name and its segments; false as above.
    bool ExamineTrackTags()
    {
        if (Has("<trk>")) {
            if (s_.insideTrack) {
                Report("Duplicate <trk>");
                return false;
            }
            s_.insideTrack = true;
            s_.trackHasName = false;
            s_.trackNameKnown = true;
            effects_.OpenActivity();
        }
        if (Has("</trk>")) {
            if (!s_.insideTrack) {
                Report("Unbalanced </trk>");
                return false;
            }
            s_.insideTrack = false;
            if (s_.insideSegment) {
                Report("Hanging <trkseg>");
                return false;
            }
        }
        // Names, waypoints and routes outside a track are never read.
        if (!s_.insideTrack) {
            return false;
        }
        // A point may carry a name of its own; it never names the track.
        if (!s_.insidePoint && Has("<name>") && !ExamineTrackName()) {
            return false;
        }
        if (Has("<trkseg>")) {
            if (s_.insideSegment) {
                Report("Duplicate <trkseg>");
                return false;
            }
            s_.insideSegment = true;
            effects_.OpenSegment(std::nullopt);
        }
        if (Has("</trkseg>")) {
            if (!s_.insideSegment) {
                Report("Unbalanced </trkseg>");
                return false;
            }
            s_.insideSegment = false;
            if (s_.insidePoint) {
                Report("Hanging <trkpt>");
                return false;
            }
        }
        return s_.insideSegment;
    }

    // The track's "<name>"; false when the piece has nothing more to say.
    bool ExamineTrackName()
    {
        if (!s_.trackNameKnown) {
            effects_.NeedEarlierReads();
            return false;
        }
        if (s_.trackHasName) {
            Report("Duplicate <name>");
            return false;
        }
        s_.trackHasName = true;
        std::string name;
        if (!ReadNameElement(*tags_, name)) {
            s_.pendingElement = PendingElement::Name;
            return false;
        }
        effects_.NameActivity(name);
        return true;
    }

    // The point and its elevation and time.
    void ExaminePointTags()
    {
        if (const TagMatch point = tags_->Find("<trkpt "); point.found) {
            if (!OpenPoint(point.before, ReadTrackPointAttributes(*tags_))) {
                return;
            }
        }
        if (Has("</trkpt>") && !ClosePoint()) {
            return;
        }
        if (!s_.insidePoint) {
            return;
        }
        if (Has("<ele>") && !OpenElevation(ReadElevationElement(*tags_))) {
            return;
        }
        if (Has("<time>")) {
            OpenTime(ReadTimeElement(*tags_));
            if (s_.pendingElement != PendingElement::None) {
                return;
            }
        }
        ExamineExtensionTag();
    }

    // A "<trkpt " tag at `column` with the position it gives; false when
    // the piece has nothing more to say. A malformed position is reported
    // and the rest of the piece still read.
    bool OpenPoint(int column, const std::optional<Coordinates>& position)
    {
        state_.pointColumn = column;
        if (s_.insidePoint) {
            Report("Duplicate <trkpt ... >");
            return false;
        }
        if (!position) {
            ReportMalformed();
            return true;
        }
        if (piece_.ends_with("/>")) {
            // A point with no children has no time: saying so now is
            // plainer than the "Duplicate" or "Hanging" it would lead to.
            Report("Missing activitypoint time");
            return false;
        }
        s_.insidePoint = true;
        s_.insidePointExtensions = false;
        s_.pointHasElevation = false;
        s_.pointHasTime = false;
        state_.point = WrittenPoint{};
        state_.point.latitude = position->latitude;
        state_.point.longitude = position->longitude;
        return true;
    }

    // A "</trkpt>" tag: the point is complete. False when the piece has
    // nothing more to say.
    bool ClosePoint()
    {
        if (!s_.insidePoint) {
            Report("Unbalanced </trkpt>");
            return false;
        }
        s_.insidePoint = false;
        s_.insidePointExtensions = false;
        // Elevation is optional: a point without one keeps 0.
        if (!s_.pointHasTime) {
            Report("Missing activitypoint time");
            return false;
        }
        s_.pointHasElevation = false;
        s_.pointHasTime = false;
        effects_.AddPoint(state_.point);
        return true;
    }

    // An "<ele>" tag, with the element read from its piece; false when the
    // piece has nothing more to say.
    bool OpenElevation(const NumberElement& elevation)
    {
        if (s_.pointHasElevation) {
            Report("Duplicate <ele>..</ele> entry");
            return false;
        }
        s_.pointHasElevation = true;
        if (!elevation.present) {
            s_.pendingElement = PendingElement::Elevation;
            return false;
        }
        TakeElevation(elevation);
        return true;
    }

    void OpenTime(const TimeElement& time)
    {
        if (s_.pointHasTime) {
            return Report("Duplicate <time>..</time> entry");
        }
        s_.pointHasTime = true;
        if (!time.present) {
            s_.pendingElement = PendingElement::Time;
            return;
        }
        TakeTime(time);
    }

    GpxFlags& s_;
    GpxState& state_;
    std::string_view piece_; // the scanner's bytes, until the next read
    Effects& effects_;
    const LineTags* tags_ = nullptr;
    RepeatedReads* recording_ = nullptr; // while pieces are taken at once
};

// The rules of GPX for the line-reading driver: pieces up to a '>' or a
// line end, chunks cut before a "<trkpt ".
struct GpxRules {
    using State = GpxState;
    static constexpr ReadMode mode = ReadMode::Piece;
    static constexpr std::string_view chunkStart = "<trkpt ";
    static constexpr SourceKind listKind = FromPoints;

    // Inside a track and a segment, no point open.
    static State ChunkStart()
    {
        State state;
        state.flags.insideDeclaration = true;
        state.flags.insideGpx = true;
        state.flags.insideTrack = true;
        state.flags.trackNameKnown = false;
        state.flags.insideSegment = true;
        state.pointColumn = unknownColumn;
        return state;
    }

    static void TakeUnknown(State& chunk, const State& truth)
    {
        if (!chunk.flags.trackNameKnown) {
            chunk.flags.trackNameKnown = true;
            chunk.flags.trackHasName = truth.flags.trackHasName;
        }
        if (chunk.pointColumn == unknownColumn) {
            chunk.pointColumn = truth.pointColumn;
        }
    }

    static bool SegmentOpen(const State& state) { return state.flags.insideSegment; }

    static bool RootOpen(const State& state) { return state.flags.insideGpx; }
    static constexpr std::string_view missingRoot = "</gpx>";

    template <typename Effects>
    using Step = GpxStep<Effects>;
};

} // namespace

bool ReadGpxParseList(const std::string& path, MessageSink& sink, ParseList& list,
                      const ChunkingOptions& options)
{
    return ReadLineFormat<GpxRules>(path, sink, list, options);
}

bool ReadGpxFileWithProgress(const std::string& path, MessageSink& sink, LoadedFile& file,
                              const LoadProgress& progress, double readShare)
{
    return ReadAndAssemble(ReadGpxParseList, path, sink, file, progress, readShare);
}

bool ReadGpxFile(const std::string& path, MessageSink& sink, LoadedFile& file)
{
    return ReadGpxFileWithProgress(path, sink, file, LoadProgress{}, 1);
}

} // namespace drovik
