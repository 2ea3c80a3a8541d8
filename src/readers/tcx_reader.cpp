#include "readers/tcx_reader.h"

#include "model/parse_list.h"
#include "model/text.h"
#include "readers/line_reading.h"
#include "readers/line_tag_scanner.h"
#include "readers/scan_fields.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace drovik {

namespace {

// Lap totals outside these bounds are faults of the file.
constexpr double maxLapSeconds = 1000000.0;
constexpr double maxLapMetres = 1000000.0;

// A trackpoint's channel elements, by their local name in lower case: with
// any namespace prefix, as extensions write them ("<ns3:Watts>"): the
// <HeartRateBpm> that holds a heart rate's <Value>, or the element of a
// channel (its row's TCX names), FirstChannel plus its index, or its
// fallback element, FirstChannel plus channelCount plus its index. Inlined:
// it is asked for every tag of a channel line.
enum class ChannelTag : std::uint8_t { None, HeartRate, FirstChannel };

[[gnu::always_inline]] inline ChannelTag ChannelTagOf(std::string_view localName)
{
    if (SameLocalName(localName, "heartratebpm")) {
        return ChannelTag::HeartRate;
    }
    std::size_t channel = ChannelNamed(localName, &ChannelInfo::tcxNames);
    if (channel == channelCount) {
        for (std::size_t c = 0; c < channelCount; ++c) {
            const char* fallback = channelTable[c].tcxFallback;
            if (fallback != nullptr && SameLocalName(localName, fallback)) {
                channel = channelCount + c;
            }
        }
        if (channel == channelCount) {
            return ChannelTag::None;
        }
    }
    return static_cast<ChannelTag>(static_cast<std::size_t>(ChannelTag::FirstChannel) + channel);
}

// The trackpoint column of a chunk's reading that has not met a
// "<Trackpoint>" tag.
constexpr int unknownColumn = INT_MIN;

// What the lines are judged by.
struct TcxFlags {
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
    bool pointHasDistance = false;   // the trackpoint's <DistanceMeters> has been taken
    bool insideHeartRate = false;    // the trackpoint's <HeartRateBpm> is open
    // The lap's <AverageHeartRateBpm> or <MaximumHeartRateBpm> is open,
    // whose <Value> is the lap's figure.
    bool insideLapAverageHeartRate = false;
    bool insideLapMaximumHeartRate = false;
    // A chunk read ahead does not know whether the activity and the lap it
    // continues have their id and totals until it opens its own; it stops
    // where it would need them.
    bool activityIdKnown = true;
    bool lapTotalsKnown = true;

    bool operator==(const TcxFlags&) const = default;
};

struct TcxState {
    TcxFlags flags;
    WrittenPoint point;          // the trackpoint being read, its time as written
    double pointDistance = 0;    // its <DistanceMeters>, where pointHasDistance
    int trackpointColumn = 0;    // `before` of the last "<Trackpoint>" tag, in its own line
    // The channel lines last taken at once after a quick one, and whether a
    // <HeartRateBpm> was open before and after them.
    RepeatedReads channelLines;
    bool channelLinesFrom = false;
    bool channelLinesTo = false;
};

// How one line moves the state and what it tells the effects. Each tag's
// rule is written once, in a function of its own; Examine looks for every
// tag text, Quick recognises the lines devices write for a trackpoint and
// calls the same rules.
template <typename Effects>
class TcxStep {
public:
    TcxStep(TcxState& state, std::string_view line, Effects& effects)
        : s_(state.flags), state_(state), line_(line), effects_(effects)
    {
    }

    void Examine(const LineTags& tags)
    {
        tags_ = &tags;
        if (ExamineDocumentTags() && ExamineActivityTags()) {
            ExamineTrackpointTags();
        }
    }

    // A line that is exactly one element of a trackpoint, in the schema's
    // letter case, with no other '<' in it, matches none of the other tag
    // texts the rules look for, so Examine would take it to the rule of that
    // element only. False, nothing done, for any other line.
    bool Quick()
    {
        if (!s_.insideDeclaration || !s_.insideDatabase || !s_.insideActivity || !s_.insideLap
            || line_.size() < 3 || line_.front() != '<') {
            return false;
        }
        if (line_ == "<Trackpoint>") {
            OpenTrackpoint(-1);
            return true;
        }
        if (line_ == "<Position>" || line_ == "</Position>") {
            return true;
        }
        if (!s_.insideTrackpoint) {
            return false;
        }
        std::string_view value;
        switch (line_[1]) {
        case 'T':
            if (ElementValue("<Time>", "</Time>", value)) {
                const std::optional<CalendarTime> time = ParseTimeText(value);
                if (!time) {
                    return false;
                }
                TakePointTime({true, true, *time});
                return true;
            }
            return false;
        case 'L':
            if (ElementValue("<LatitudeDegrees>", "</LatitudeDegrees>", value)) {
                return QuickValue(value, -90, 90, latitudeDuplicate, s_.pointHasLatitude,
                                  state_.point.latitude);
            }
            if (ElementValue("<LongitudeDegrees>", "</LongitudeDegrees>", value)) {
                return QuickValue(value, -180, 180, longitudeDuplicate, s_.pointHasLongitude,
                                  state_.point.longitude);
            }
            return false;
        case 'A':
            if (ElementValue("<AltitudeMeters>", "</AltitudeMeters>", value)) {
                return QuickValue(value, -HUGE_VAL, HUGE_VAL, elevationDuplicate,
                                  s_.pointHasElevation, state_.point.elevation);
            }
            return false;
        case 'D':
            if (ElementValue("<DistanceMeters>", "</DistanceMeters>", value)) {
                if (NeedsDistance()) {
                    QuickDistance();
                }
                return true;
            }
            return false;
        case '/':
            if (line_ == "</Trackpoint>") {
                CloseTrackpoint();
                return true;
            }
            return QuickChannelLine();
        default:
            return QuickChannelLine();
        }
    }

    // After a quick channel line, the channel lines that follow in the
    // scanner's bytes, each taken as Quick takes it: they are half a
    // trackpoint's lines in a file with channels. How many it took.
    int TakeAhead(LineTagScanner& scanner) { return channelLine_ ? TakeChannelLinesAhead(scanner) : 0; }

private:
    // Up to the first line Quick would not take to QuickChannelLine, or that
    // runs on past the next 64 bytes or the bytes held.
    [[gnu::noinline]] int TakeChannelLinesAhead(LineTagScanner& scanner)
    {
        RepeatedReads& repeated = state_.channelLines;
        if (state_.channelLinesFrom == s_.insideHeartRate) {
            if (const int reads = repeated.Repeat(scanner, state_.point)) {
                s_.insideHeartRate = state_.channelLinesTo;
                return reads;
            }
        }
        const std::string_view ahead = scanner.Ahead();
        state_.channelLinesFrom = s_.insideHeartRate;
        repeated.Begin(ahead.data());
        recording_ = &repeated;
        std::size_t at = 0;
        int reads = 0;
        for (;;) {
            std::size_t length = 0;
            if (ahead.size() - at < 16
                || !ShortTrimmedRead(ahead.data() + at, ahead.size() - at, ReadMode::Line, line_, length)
                || !QuickChannelBlockLine()) {
                break;
            }
            at += length;
            ++reads;
        }
        recording_ = nullptr;
        repeated.End(at, reads);
        state_.channelLinesTo = s_.insideHeartRate;
        scanner.Skip(at);
        return reads;
    }

    // A line that Quick takes to QuickChannelLine, taken so; false, nothing
    // done, for any other line, which is left to Quick.
    bool QuickChannelBlockLine()
    {
        if (line_.size() < 3 || line_.front() != '<' || line_ == "<Trackpoint>" || line_ == "<Position>"
            || line_ == "</Position>") {
            return false;
        }
        switch (line_[1]) {
        case 'T':
        case 'L':
        case 'A':
        case 'D':
            return false;
        case '/':
            if (line_ == "</Trackpoint>") {
                return false;
            }
            break;
        default:
            break;
        }
        return QuickChannelLine();
    }

    static constexpr std::string_view latitudeDuplicate =
        "Duplicate <LatitudeDegrees>..</LatitudeDegrees> entry";
    static constexpr std::string_view longitudeDuplicate =
        "Duplicate <LongitudeDegrees>..</LongitudeDegrees> entry";
    static constexpr std::string_view elevationDuplicate = "Duplicate <ele>..</ele> entry";

    bool Has(const TagText& tag) const { return tags_->Has(tag); }

    // A line of a trackpoint made of tags whose names have a namespace
    // prefix or are those of the channel elements or "Extensions", each
    // ended by its '>' right after the name, and the texts between:
    // "<HeartRateBpm>", "<Value>141</Value>", "<ns3:TPX>",
    // "<ns3:Watts>212</ns3:Watts>". No tag text the other rules look for can
    // match such a line, so Examine would take it to the channel rule only.
    // False, nothing done, for any other line.
    // Kept out of Quick, so that the reads of a point stay as quick as they
    // are in a file without channels.
    [[gnu::noinline]] bool QuickChannelLine()
    {
        channelLine_ = true;
        // The channels as watches write them, each line what Examine makes
        // of it through ExamineChannelTags.
        std::string_view value;
        switch (line_[1]) {
        case 'H':
            if (line_ == "<HeartRateBpm>") {
                s_.insideHeartRate = true;
                return true;
            }
            break;
        case 'V':
            if (ElementValue("<Value>", "</Value>", value)) {
                if (s_.insideHeartRate) {
                    TakeChannel(Channel::HeartRate, value);
                }
                return true;
            }
            break;
        case 'C':
            if (ElementValue("<Cadence>", "</Cadence>", value)) {
                TakeChannel(Channel::Cadence, value);
                return true;
            }
            break;
        case 'E':
            if (line_ == "<Extensions>") {
                return true;
            }
            break;
        case '/':
            if (line_ == "</HeartRateBpm>") {
                s_.insideHeartRate = false;
                return true;
            }
            if (line_ == "</Extensions>") {
                return true;
            }
            break;
        default:
            break;
        }
        if (QuickPrefixedLine()) {
            return true;
        }
        for (std::size_t at = 0; at != std::string_view::npos; at = line_.find('<', at + 1)) {
            const ElementTag tag = ReadElementTag(line_, at);
            const std::size_t nameEnd =
                static_cast<std::size_t>(tag.localName.data() - line_.data()) + tag.localName.size();
            if (!tag.complete || tag.end != nameEnd + 1
                || !(tag.prefixed || ChannelTagOf(tag.localName) != ChannelTag::None
                     || SameLocalName(tag.localName, "extensions"))) {
                return false;
            }
        }
        ExamineChannelTags();
        return true;
    }

    // Whether a tag of a channel line is one QuickChannelLine may take: its
    // name has a prefix or is that of a channel element or "Extensions".
    static bool QuickChannelTag(const ElementTag& tag)
    {
        return tag.prefixed || ChannelTagOf(tag.localName) != ChannelTag::None
            || SameLocalName(tag.localName, "extensions");
    }

    // The channel lines of extensions, one tag alone ("<ns3:TPX>") or an
    // element with its text ("<ns3:Watts>212</ns3:Watts>"), read without
    // looking for their tags twice: what QuickChannelLine's loop and
    // ExamineChannelTags make of them. False, nothing done, for any other
    // line.
    bool QuickPrefixedLine()
    {
        // Nothing follows the last tag: its text is empty, at the line's end.
        const std::string_view nothing = line_.substr(line_.size());
        ElementTag first;
        if (ReadLoneTag(line_, 0, first)) {
            if (!QuickChannelTag(first)) {
                return false;
            }
            TakeChannelTag(first, nothing);
            return true;
        }
        const std::size_t firstEnd = line_.find('>');
        if (firstEnd == std::string_view::npos) {
            return false;
        }
        const std::size_t second = line_.find('<', firstEnd);
        ElementTag last;
        if (second == std::string_view::npos
            || !ReadLoneTag(line_.substr(0, firstEnd + 1), 0, first)
            || !ReadLoneTag(line_, second, last) || !QuickChannelTag(first)
            || !QuickChannelTag(last)) {
            return false;
        }
        TakeChannelTag(first, line_.substr(firstEnd + 1, second - firstEnd - 1));
        TakeChannelTag(last, nothing);
        return true;
    }

    // The trackpoint's channel elements on the line, in their order: a
    // heart rate's <Value> inside its <HeartRateBpm>, the <Cadence> and the
    // extensions' <Watts>, each with its text on the same line. A value that
    // does not read as a number, or lies out of the channel's range, leaves
    // the point without it; nothing here stops the reading.
    void ExamineChannelTags()
    {
        for (std::size_t at = line_.find('<'); at != std::string_view::npos;) {
            const ElementTag tag = ReadElementTag(line_, at);
            const std::size_t next = line_.find('<', at + 1);
            const std::size_t stop = next == std::string_view::npos ? line_.size() : next;
            TakeChannelTag(tag, line_.substr(tag.end, stop - std::min(stop, tag.end)));
            at = next;
        }
    }

    // One tag of a channel line, with the text from its end to the next '<'.
    void TakeChannelTag(const ElementTag& tag, std::string_view text)
    {
        const ChannelTag kind = ChannelTagOf(tag.localName);
        if (kind == ChannelTag::HeartRate) {
            s_.insideHeartRate = !tag.closing && !tag.selfClosing;
        } else if (kind >= ChannelTag::FirstChannel && !tag.closing && !tag.selfClosing && tag.complete) {
            const std::size_t number = static_cast<std::size_t>(kind) - static_cast<std::size_t>(ChannelTag::FirstChannel);
            const bool fallback = number >= channelCount;
            const auto channel = static_cast<Channel>(fallback ? number - channelCount : number);
            // A heart rate is the <Value> inside a <HeartRateBpm>.
            if (channel != Channel::HeartRate || s_.insideHeartRate) {
                TakeChannel(channel, text, fallback);
            }
        }
    }

    // A channel's value read from the text of its element; a fallback's
    // only where the point has no value of the channel (a <RunCadence> where
    // no <Cadence> gave one), in whichever order they come.
    void TakeChannel(Channel channel, std::string_view text, bool fallback = false)
    {
        if (!fallback || std::isnan(state_.point.channel(channel))) {
            state_.point.channel(channel) = ChannelReading(channel, ReadChannelText(text));
        }
        if (recording_ != nullptr) {
            recording_->NoteValue(text, channel, fallback);
        }
    }

    // The text between `opening` at the line's start and `closing` at its
    // end, when no other '<' lies between. The tags' lengths are constants
    // of each use, so that the compares are a few loads wherever the
    // compiler places the call.
    template <std::size_t OpeningSize, std::size_t ClosingSize>
    bool ElementValue(const char (&opening)[OpeningSize], const char (&closing)[ClosingSize],
                      std::string_view& value) const
    {
        constexpr std::size_t openingLength = OpeningSize - 1;
        constexpr std::size_t closingLength = ClosingSize - 1;
        if (line_.size() < openingLength + closingLength
            || std::memcmp(line_.data(), opening, openingLength) != 0
            || std::memcmp(line_.data() + line_.size() - closingLength, closing, closingLength) != 0) {
            return false;
        }
        value = line_.substr(openingLength, line_.size() - openingLength - closingLength);
        return value.find('<') == std::string_view::npos;
    }

    // A trackpoint's distance, which only a point without a position needs:
    // its position comes first, as the schema orders them, so a point with
    // one never comes here. The line is read as Examine reads it. Out of
    // line, so that the reads of a point with a position stay as quick as
    // they were.
    [[gnu::noinline]] void QuickDistance()
    {
        TakeDistance(ReadBoundedNumber(line_, "DistanceMeters", 0, largestDeviceDistanceMetres));
    }

    bool NeedsDistance() const
    {
        return !(s_.pointHasLatitude && s_.pointHasLongitude) && !s_.pointHasDistance;
    }

    // The device's distance of a trackpoint: a text that does not read, a
    // second one, or one beside a position is no reason to stop a reading
    // that never needed it. The first one that reads is the point's.
    void TakeDistance(const NumberElement& element)
    {
        if (element.present && element.valid && NeedsDistance()) {
            state_.pointDistance = element.value;
            s_.pointHasDistance = true;
        }
    }

    // A point value read as the element readers read it: the C library's
    // number, within the bounds. False, nothing done, when it is invalid.
    bool QuickValue(std::string_view text, double minimum, double maximum,
                    std::string_view duplicate, bool& seen, double& value)
    {
        char copy[maxLineLength + 1];
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        double number = 0;
        // Written so that a NaN is out of bounds too.
        if (!ScanNumber(copy, number) || !(minimum <= number && number <= maximum)) {
            return false;
        }
        TakePointValue({true, true, number}, duplicate, seen, value);
        return true;
    }

    void Report(std::string_view message) { effects_.Report(message); }

    void ReportMalformedLine() { Report(PrintC("Malformed entry:%s", std::string(line_).c_str())); }

    // A trackpoint's values are quoted from its "<Trackpoint>" tag; when that
    // column lies beyond the current line the whole line is quoted.
    void ReportMalformedPoint()
    {
        const std::size_t column = static_cast<std::size_t>(state_.trackpointColumn + 1);
        const std::string quoted(column <= line_.size() ? line_.substr(column) : line_);
        Report(PrintC("Malformed entry:%s", quoted.c_str()));
    }

    // The declaration and the database element; false when the line has
    // nothing more to say (outside them, or after a fault).
    bool ExamineDocumentTags()
    {
        if (!ExamineDeclaration(*tags_, "<TrainingCenterDatabase ", s_.insideDeclaration, effects_)) {
            return false;
        }
        if (Has("<TrainingCenterDatabase ")) {
            if (s_.insideDatabase) {
                Report("Duplicate <TrainingCenterDatabase ...>");
                return false;
            }
            s_.insideDatabase = true;
        }
        if (Has("</TrainingCenterDatabase>")) {
            if (!s_.insideDatabase) {
                Report("Unbalanced </TrainingCenterDatabase>");
                return false;
            }
            s_.insideDatabase = false;
            if (s_.insideActivity) {
                Report("Hanging <Activity ... >");
                return false;
            }
        }
        return s_.insideDatabase;
    }

    // The activity, its id, its laps and their totals; false as above.
    bool ExamineActivityTags()
    {
        if (Has("<Activity ")) {
            if (s_.insideActivity) {
                Report("Duplicate <Activity ... >");
                return false;
            }
            s_.insideActivity = true;
            s_.activityHasId = false;
            s_.activityIdKnown = true;
            effects_.OpenActivity();
            if (const std::optional<std::int32_t> sport = ReadSport(line_)) {
                effects_.SetSport(*sport);
            }
        }
        if (Has("</Activity>")) {
            if (!s_.insideActivity) {
                Report("Unbalanced </Activity>");
                return false;
            }
            s_.insideActivity = false;
            if (s_.insideLap) {
                Report("Hanging <Lap ... >");
                return false;
            }
        }
        // Courses hold no activity and load with none.
        if (!s_.insideActivity) {
            return false;
        }
        if (!s_.insideLap && !ExamineActivityId()) {
            return false;
        }
        return ExamineLapTags();
    }

    // The activity's "<id>..</id>", before its laps; false as above.
    bool ExamineActivityId()
    {
        const TagMatch opening = tags_->Find("<id>");
        const TagMatch closing = tags_->Find("</id>");
        if (!opening.found || !closing.found) {
            return true;
        }
        if (!s_.activityIdKnown) {
            effects_.NeedEarlierReads();
            return false;
        }
        if (s_.activityHasId) {
            Report("Duplicate <id>");
            return false;
        }
        // "</id>" before "<id>" leaves the name empty.
        const int start = opening.after;
        const int stop = closing.before + 1;
        effects_.NameActivity(stop > start ? line_.substr(static_cast<std::size_t>(start),
                                                          static_cast<std::size_t>(stop - start))
                                           : std::string_view());
        s_.activityHasId = true;
        return true;
    }

    // A lap and its totals; false as above.
    bool ExamineLapTags()
    {
        if (Has("<Lap ")) {
            if (s_.insideLap) {
                Report("Duplicate <Lap ... >");
                return false;
            }
            s_.insideLap = true;
            s_.lapHasTotalTime = false;
            s_.lapHasDistance = false;
            s_.lapTotalsKnown = true;
            s_.insideLapAverageHeartRate = false;
            s_.insideLapMaximumHeartRate = false;
            effects_.OpenSegment(ReadLapStartTime(line_));
        }
        if (Has("</Lap>")) {
            if (!s_.insideLap) {
                Report("Unbalanced </Lap>");
                return false;
            }
            effects_.CloseLap();
            s_.insideLap = false;
            s_.lapHasTotalTime = false;
            s_.lapHasDistance = false;
            s_.lapTotalsKnown = true;
            if (s_.insideTrackpoint) {
                Report("Hanging <Trackpoint>");
                return false;
            }
        }
        if (!s_.insideLap) {
            return false;
        }
        if (s_.insideTrackpoint) {
            return true;
        }
        if (!ReadLapTotal("<TotalTimeSeconds>", "</TotalTimeSeconds>", maxLapSeconds,
                          "Duplicate <TotalTimeSeconds>", s_.lapHasTotalTime, true)
            || !ReadLapTotal("<DistanceMeters>", "</DistanceMeters>", maxLapMetres,
                             "Duplicate segment <DistanceMetres>", s_.lapHasDistance, false)) {
            return false;
        }
        ExamineLapFigureTags();
        return true;
    }

    // The figures a lap carries outside its trackpoints: the <Value> of its
    // <AverageHeartRateBpm> and <MaximumHeartRateBpm>, its <Cadence>, and
    // the <AvgWatts> of its extensions, by local name, each with its text on
    // the same line. Like a trackpoint's channels they never stop the
    // reading: a value that does not read, or lies out of range, is none.
    // Kept out of line: lap lines are few, and the reads of a trackpoint
    // stay as quick as they were only while the rules around them inline.
    [[gnu::noinline]] void ExamineLapFigureTags()
    {
        // Only what stands outside the trackpoints of a line is the lap's: a
        // line may close one trackpoint and open another.
        std::size_t from = 0;
        if (const TagMatch closing = tags_->Find("</Trackpoint>"); closing.found) {
            from = static_cast<std::size_t>(closing.after);
        }
        std::string_view line = line_;
        if (const TagMatch opening = tags_->Find("<Trackpoint>");
            opening.found && static_cast<std::size_t>(opening.before + 1) >= from) {
            line = line_.substr(0, static_cast<std::size_t>(opening.before + 1));
        }
        for (std::size_t at = line.find('<', from); at != std::string_view::npos;) {
            const ElementTag tag = ReadElementTag(line, at);
            const std::size_t next = line.find('<', at + 1);
            const std::size_t stop = next == std::string_view::npos ? line.size() : next;
            const std::string_view text = line.substr(tag.end, stop - std::min(stop, tag.end));
            const bool opens = !tag.closing && !tag.selfClosing;
            if (SameLocalName(tag.localName, "averageheartratebpm")) {
                s_.insideLapAverageHeartRate = opens;
            } else if (SameLocalName(tag.localName, "maximumheartratebpm")) {
                s_.insideLapMaximumHeartRate = opens;
            } else if (opens && tag.complete) {
                // A heart rate's figures stand in a <Value> inside their
                // elements, as a trackpoint's does.
                if (SameLocalName(tag.localName, "value") && s_.insideLapAverageHeartRate) {
                    TakeLapFigure(Channel::HeartRate, ChannelFigure::Average, text);
                } else if (SameLocalName(tag.localName, "value") && s_.insideLapMaximumHeartRate) {
                    TakeLapFigure(Channel::HeartRate, ChannelFigure::Maximum, text);
                } else {
                    for (const ChannelInfo& info : channelTable) {
                        if (info.tcxLapAverage != nullptr && SameLocalName(tag.localName, info.tcxLapAverage)) {
                            TakeLapFigure(info.channel, ChannelFigure::Average, text);
                        }
                    }
                }
            }
            at = next;
        }
    }

    void TakeLapFigure(Channel channel, ChannelFigure figure, std::string_view text)
    {
        effects_.SetLapFigure(FigurePlace(channel, figure),
                              static_cast<double>(ChannelReading(channel, ReadChannelText(text))));
    }

    // The sport of an <Activity Sport="..."> line, in the FIT numbering.
    [[gnu::noinline]] static std::optional<std::int32_t> ReadSport(std::string_view line)
    {
        const std::size_t at = line.find("Sport=\"");
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view rest = line.substr(at + 7);
        const std::string_view sport = rest.substr(0, rest.find('"'));
        if (sport == "Running") {
            return sportRunning;
        }
        if (sport == "Biking") {
            return sportCycling;
        }
        if (sport == "Other") {
            return sportGeneric;
        }
        return std::nullopt;
    }

    // A lap total: absent is nothing, an invalid value stops the read (false),
    // a second one is reported while the rest of the line is still read.
    bool ReadLapTotal(const TagText& opening, const TagText& closing, double maximum,
                      std::string_view duplicate, bool& seen, bool isTime)
    {
        const NumberElement total = ReadBoundedNumber(*tags_, opening, closing, 0, maximum);
        if (!total.present) {
            return true;
        }
        if (!total.valid) {
            ReportMalformedLine();
            return false;
        }
        if (!s_.lapTotalsKnown) {
            effects_.NeedEarlierReads();
            return false;
        }
        if (seen) {
            Report(duplicate);
        }
        seen = true;
        if (isTime) {
            effects_.SetLapTotalTime(total.value);
        } else {
            effects_.SetLapDistance(total.value);
        }
        return true;
    }

    // The trackpoint and its position, elevation and time.
    void ExamineTrackpointTags()
    {
        if (const TagMatch trackpoint = tags_->Find("<Trackpoint>");
            trackpoint.found && !OpenTrackpoint(trackpoint.before)) {
            return;
        }
        if (Has("</Trackpoint>") && !CloseTrackpoint()) {
            return;
        }
        if (!s_.insideTrackpoint) {
            return;
        }
        if (!TakePointValue(ReadBoundedNumber(*tags_, "<LatitudeDegrees>", "</LatitudeDegrees>", -90, 90),
                            latitudeDuplicate, s_.pointHasLatitude, state_.point.latitude)
            || !TakePointValue(ReadBoundedNumber(*tags_, "<LongitudeDegrees>", "</LongitudeDegrees>", -180, 180),
                               longitudeDuplicate, s_.pointHasLongitude, state_.point.longitude)
            || !TakePointValue(ReadAltitudeElement(*tags_), elevationDuplicate, s_.pointHasElevation,
                               state_.point.elevation)) {
            return;
        }
        TakePointTime(ReadTimeElement(*tags_));
        if (NeedsDistance()) {
            TakeDistance(ReadBoundedNumber(*tags_, "<DistanceMeters>", "</DistanceMeters>", 0,
                                           largestDeviceDistanceMetres));
        }
        ExamineChannelTags();
    }

    // A "<Trackpoint>" tag at `column`; false when the line has nothing more
    // to say.
    bool OpenTrackpoint(int column)
    {
        state_.trackpointColumn = column;
        if (s_.insideTrackpoint) {
            Report("Duplicate <Trackpoint>");
            return false;
        }
        s_.insideTrackpoint = true;
        s_.pointHasLatitude = false;
        s_.pointHasLongitude = false;
        s_.pointHasElevation = false;
        s_.pointHasTime = false;
        s_.pointHasDistance = false;
        s_.insideHeartRate = false;
        state_.point = WrittenPoint{};
        return true;
    }

    // A "</Trackpoint>" tag: a trackpoint without a time is skipped, and
    // one without a position unless it has the device's distance (a
    // treadmill's, a trainer's); elevation is optional. False as above.
    bool CloseTrackpoint()
    {
        if (!s_.insideTrackpoint) {
            Report("Unbalanced </Trackpoint>");
            return false;
        }
        if (s_.pointHasTime) {
            // An altitude that was read at all is a number: another text
            // stops the reading. One no point can have is no elevation.
            state_.point.elevationKnown = s_.pointHasElevation && ElevationReading(state_.point.elevation);
            if (!state_.point.elevationKnown) {
                state_.point.elevation = 0;
            }
            const bool fix = s_.pointHasLatitude && s_.pointHasLongitude;
            if (fix || s_.pointHasDistance) {
                if (!fix) [[unlikely]] {
                    MarkDevicePoint();
                }
                effects_.AddPoint(state_.point);
            }
        }
        s_.insideTrackpoint = false;
        s_.pointHasLatitude = false;
        s_.pointHasLongitude = false;
        s_.pointHasElevation = false;
        s_.pointHasTime = false;
        s_.pointHasDistance = false;
        s_.insideHeartRate = false;
        return true;
    }

    // A point without a position takes its distance in its place. Kept out
    // of line, so that the closing of a point with a position stays as quick
    // as it was.
    [[gnu::noinline]] void MarkDevicePoint()
    {
        MakeDevicePoint(state_.point.latitude, state_.point.longitude, state_.pointDistance);
        effects_.MarkDevicePoints();
    }

    // A trackpoint value: absent is nothing, an invalid value or a second one
    // stops the read. False when the read stops.
    bool TakePointValue(const NumberElement& element, std::string_view duplicate, bool& seen,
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

    void TakePointTime(const TimeElement& time)
    {
        if (!time.present) {
            return;
        }
        if (!time.valid) {
            return ReportMalformedPoint();
        }
        if (s_.pointHasTime) {
            return Report("Duplicate <time>..</time> entry");
        }
        state_.point.time = time.time;
        s_.pointHasTime = true;
    }

    TcxFlags& s_;
    TcxState& state_;
    std::string_view line_; // the reader's bytes, until the next read
    Effects& effects_;
    const LineTags* tags_ = nullptr;
    bool channelLine_ = false;           // the line was taken as a channel line
    RepeatedReads* recording_ = nullptr; // while lines are taken at once
};

// The rules of TCX for the line-reading driver: lines, chunks cut before a
// "<Trackpoint>".
struct TcxRules {
    using State = TcxState;
    static constexpr ReadMode mode = ReadMode::Line;
    static constexpr std::string_view chunkStart = "<Trackpoint>";
    static constexpr SourceKind listKind = TcxLaps;

    // Inside an activity, a lap and its track, no point open.
    static State ChunkStart()
    {
        State state;
        state.flags.insideDeclaration = true;
        state.flags.insideDatabase = true;
        state.flags.insideActivity = true;
        state.flags.insideLap = true;
        state.flags.activityIdKnown = false;
        state.flags.lapTotalsKnown = false;
        state.trackpointColumn = unknownColumn;
        return state;
    }

    static void TakeUnknown(State& chunk, const State& truth)
    {
        if (!chunk.flags.activityIdKnown) {
            chunk.flags.activityIdKnown = true;
            chunk.flags.activityHasId = truth.flags.activityHasId;
        }
        if (!chunk.flags.lapTotalsKnown) {
            chunk.flags.lapTotalsKnown = true;
            chunk.flags.lapHasTotalTime = truth.flags.lapHasTotalTime;
            chunk.flags.lapHasDistance = truth.flags.lapHasDistance;
        }
        if (chunk.trackpointColumn == unknownColumn) {
            chunk.trackpointColumn = truth.trackpointColumn;
        }
    }

    static bool SegmentOpen(const State& state) { return state.flags.insideLap; }

    static bool RootOpen(const State& state) { return state.flags.insideDatabase; }
    static constexpr std::string_view missingRoot = "<TrainingCenterDatabase ... >";

    template <typename Effects>
    using Step = TcxStep<Effects>;
};

} // namespace

bool ReadTcxParseList(const std::string& path, MessageSink& sink, ParseList& list,
                      const ChunkingOptions& options)
{
    return ReadLineFormat<TcxRules>(path, sink, list, options);
}

bool ReadTcxFileWithProgress(const std::string& path, MessageSink& sink, LoadedFile& file,
                              const LoadProgress& progress, double readShare)
{
    return ReadAndAssemble(ReadTcxParseList, path, sink, file, progress, readShare);
}

bool ReadTcxFile(const std::string& path, MessageSink& sink, LoadedFile& file)
{
    return ReadTcxFileWithProgress(path, sink, file, LoadProgress{}, 1);
}

} // namespace drovik
