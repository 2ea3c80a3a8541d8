#pragma once

// The one driver of the line-based readers (GPX, TCX): a format is its rules,
// a step over a state of its own that tells its effects to a sink; this file
// reads a file with them, a large one in chunks, with the list and messages
// of one pass.

#include "model/activity.h"
#include "model/calendar_time.h"
#include "model/load_progress.h"
#include "model/message_sink.h"
#include "model/parse_list.h"
#include "model/text.h"
#include "readers/chunked_reading.h"
#include "readers/line_tag_scanner.h"
#include "readers/xml_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// What the rules of a format provide, for ReadLineFormat<Rules>:
//
//   using State = ...;  its `flags` member (defaulted ==) is what the reads
//                       are judged by; the rest only shapes messages or holds
//                       the values of the element being read
//   static constexpr ReadMode mode;             pieces or lines
//   static constexpr std::string_view chunkStart;  the read a chunk starts at
//   static constexpr SourceKind listKind;       the list's kind at the start
//   static State ChunkStart();     the state a sound file has before chunkStart
//   static void TakeUnknown(State& chunk, const State& truth);
//                       fills in what a chunk read ahead could not know
//                       (and stopped at when it needed it) from the true state
//   static bool SegmentOpen(const State&);      a segment is left open
//   static bool RootOpen(const State&);         the root element is open
//   static constexpr std::string_view missingRoot;  what its end-of-reading
//                       message says is missing ("</gpx>")
//   template <class Effects> class Step, made of (State&, read, Effects&):
//     bool Quick()      the usual reads of a point, taken without looking for
//                       every tag text: each does just what Examine does with
//                       it; false, nothing done, for any other read
//     int TakeAhead(LineTagScanner&)  after a quick read: the reads that
//                       follow it in the scanner's bytes that Quick would
//                       take, taken at once and skipped, up to the first it
//                       would not; how many (usually 0)
//     void Examine(const LineTags& read)
//   Its state's flags.insideDeclaration tells whether an "<?xml " is open.
//
// Effects, both sinks below: Report(message) a fault of the current read,
// which ends the reading after it; NeedEarlierReads() the read needs what
// only the reads before a chunk tell; OpenActivity(), NameActivity(name),
// OpenSegment(lapStart), SetLapTotalTime(seconds), SetLapDistance(metres),
// CloseLap(), AddPoint(point) with its time in the fields as written
// (universal time), which the sink turns into the point's instant, and the
// channels read with it, which the sink keeps beside it.

// A point as its file wrote it: position, elevation (0 without one) and the
// fields of its time, in universal time, and what else the file recorded
// there.
struct WrittenPoint {
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;
    CalendarTime time;
    // Indexed by Channel: the value ChannelReading keeps, NaN when the point
    // has none.
    std::array<float, channelCount> channels = NoChannels();
    bool elevationKnown = false; // the file gave the point an elevation

    float& channel(Channel which) { return channels[ChannelIndex(which)]; }
    float channel(Channel which) const { return channels[ChannelIndex(which)]; }

    static constexpr std::array<float, channelCount> NoChannels()
    {
        std::array<float, channelCount> none{};
        none.fill(std::numeric_limits<float>::quiet_NaN());
        return none;
    }
};

// The reads a step last took at once after a quick read, kept as their bytes
// with the places of the channel values in them. Devices write the
// extensions of every point alike but for those values, so a run of bytes
// that repeats the kept ones, with other digits in those places, is the same
// reads with other values: the step does what they did without reading them
// again. Those digits hold no blank, line end, '<', '>' or NUL, so the reads
// end where the kept ones ended and each reads as its kept one did, the
// value aside; a read of a value holds at most 64 kept bytes and nine digits
// in each place, far below the 255 characters a read keeps.
class RepeatedReads {
public:
    static constexpr std::size_t mostBytes = 448;
    static constexpr std::size_t mostValues = 8;
    // A place holds one to this many digits, which read as a whole number.
    static constexpr std::size_t mostDigits = 9;

    struct Value {
        std::uint16_t begin = 0; // in the kept bytes
        std::uint16_t length = 0;
        Channel channel = Channel::HeartRate;
        bool fallback = false; // taken only where the point has no value of the channel yet
    };

    bool empty() const { return size_ == 0; }

    // Starts keeping the reads taken from `bytes` on; what was kept goes.
    void Begin(const char* bytes)
    {
        base_ = bytes;
        size_ = 0;
        valueCount_ = 0;
        overflow_ = false;
    }
    // The text of a value read from the bytes given to Begin.
    void NoteValue(std::string_view text, Channel channel, bool fallback = false)
    {
        const auto begin = static_cast<std::size_t>(text.data() - base_);
        if (valueCount_ == mostValues || begin + text.size() > mostBytes
            || (valueCount_ > 0 && begin < values_[valueCount_ - 1].begin + values_[valueCount_ - 1].length)) {
            overflow_ = true;
            return;
        }
        values_[valueCount_++] = {static_cast<std::uint16_t>(begin),
                                  static_cast<std::uint16_t>(text.size()), channel, fallback};
    }
    // Keeps the first `size` bytes, which ended `reads` reads; nothing is
    // kept when they do not fit or held a value it could not place.
    void End(std::size_t size, int reads)
    {
        if (overflow_ || size > mostBytes || reads == 0) {
            size_ = 0;
            return;
        }
        std::memcpy(bytes_, base_, size);
        size_ = size;
        reads_ = reads;
    }

    // When the bytes ahead of `scanner` repeat the kept ones: gives `point`
    // the values in their places, as ChannelReading keeps them, passes the
    // bytes over and returns how many reads they hold. 0, nothing done, when
    // they do not repeat them.
    int Repeat(LineTagScanner& scanner, WrittenPoint& point) const
    {
        if (empty()) {
            return 0;
        }
        double numbers[mostValues];
        const std::size_t size = Match(scanner.Ahead(), numbers);
        if (size == 0) {
            return 0;
        }
        for (std::size_t i = 0; i < valueCount_; ++i) {
            const Value& value = values_[i];
            if (!value.fallback || std::isnan(point.channel(value.channel))) {
                point.channel(value.channel) = ChannelReading(value.channel, numbers[i]);
            }
        }
        scanner.Skip(size);
        return reads_;
    }

private:
    // How many bytes at the start of `ahead` repeat the kept ones, with the
    // numbers their digits write in the places of the values in `numbers`,
    // as ReadChannelText reads them; 0 when they do not.
    std::size_t Match(std::string_view ahead, double (&numbers)[mostValues]) const
    {
        std::size_t at = 0;   // in `ahead`
        std::size_t from = 0; // in the kept bytes
        for (std::size_t i = 0; i <= valueCount_; ++i) {
            const std::size_t literal = (i < valueCount_ ? values_[i].begin : size_) - from;
            if (ahead.size() - at < literal || std::memcmp(ahead.data() + at, bytes_ + from, literal) != 0) {
                return 0;
            }
            at += literal;
            if (i == valueCount_) {
                break;
            }
            const std::size_t end = std::min(ahead.size(), at + mostDigits);
            const std::size_t start = at;
            std::uint32_t number = 0;
            for (; at < end; ++at) {
                const unsigned digit = static_cast<unsigned char>(ahead[at]) - unsigned{'0'};
                if (digit > 9) {
                    break;
                }
                number = number * 10 + digit;
            }
            if (at == start) {
                return 0;
            }
            numbers[i] = static_cast<double>(number);
            from = values_[i].begin + values_[i].length;
        }
        return at;
    }

    const char* base_ = nullptr; // while keeping
    bool overflow_ = false;
    std::uint16_t size_ = 0;
    int reads_ = 0;
    std::size_t valueCount_ = 0;
    Value values_[mostValues];
    char bytes_[mostBytes];
};

// Gives point `index` of a run (an activity's points, a chunk's) the
// channels and elevation of `written`. A point's values usually follow
// those of the point before: they are appended then, with no call.
inline void KeepPointChannels(PointChannels& channels, std::size_t index,
                              const WrittenPoint& written)
{
    ForEachChannel([&](auto c) {
        const float value = written.channels[c];
        if (std::isnan(value)) {
            return;
        }
        std::vector<float>& column = channels.columns[c];
        if (column.size() == index) {
            column.push_back(value);
        } else {
            SetPointChannel(channels, allChannels[c], index, value);
        }
    });
    if (written.elevationKnown) {
        if (channels.elevationKnown.size() == index) {
            channels.elevationKnown.push_back(1);
        } else {
            SetElevationKnown(channels, index);
        }
    }
}


// Applies the effects to the parse list as they come: in a read of the whole
// file, and when a chunk's recorded effects are taken in file order. It
// keeps the lap's totals and the last point itself.
class ListEffects {
public:
    // `item` is the number of the current read, for messages.
    ListEffects(ParseList& list, MessageSink& sink, const int& item);

    bool stopped() const { return stopped_; }

    void Report(std::string_view message);
    // Never met in file order, where every earlier read is known.
    void NeedEarlierReads() { stopped_ = true; }
    void OpenActivity();
    void NameActivity(std::string_view name);
    void OpenSegment(const std::optional<CalendarTime>& lapStart);
    void SetLapTotalTime(double seconds);
    void SetLapDistance(double metres);
    // A figure of the open lap in its place (FigurePlace; NaN: the lap has
    // none), and the open
    // activity's sport (FIT numbering).
    void SetLapFigure(std::size_t place, double value);
    void SetSport(std::int32_t sport);
    void CloseLap();
    void AddPoint(const WrittenPoint& written);
    // Tells the list that a point the device measured comes (its latitude
    // and longitude as MakeDevicePoint makes them), or that a chunk taken
    // holds such points.
    void MarkDevicePoints() { list_.devicePoints = true; }
    // AddPoint for each of a run of points in turn, which come with their
    // time values and whose channels are those of points `first` on of
    // `channels`, the kept ones appended a run at a time, their channels
    // through `room`, and the points too when the segment stays open after
    // them; about `expectedMore` points are to come.
    void AddPoints(const ParsePoint* points, const PointChannels& channels, std::size_t first,
                   std::size_t count, SegmentRoom& room, bool segmentStaysOpen,
                   std::size_t expectedMore);

private:
    ParseActivity& CurrentActivity() { return list_.activities.back(); }
    ParseSegment& CurrentSegment() { return CurrentActivity().segments.back(); }

    ParseList& list_;
    MessageSink& sink_;
    const int& item_;
    bool stopped_ = false;
    bool lapHasTotalTime_ = false;
    bool lapHasDistance_ = false;
    double lapTotalTime_ = 0;        // seconds; kept from lap to lap as written
    double lapDistance_ = 0;         // metres
    bool havePoint_ = false;         // a point has been added in the file
    double lastPointTimeValue_ = 0;  // the time value of the last point added
    TimeValueConverter timeValues_;
};

// The effects of a chunk read ahead, kept until it is taken in file order.
struct RecordedEffect {
    enum class Kind : std::uint8_t {
        Points, Activity, Name, Segment, LapTime, LapDistance, CloseLap, LapFigure, Sport
    };
    Kind kind = Kind::Points;
    bool hasStart = false;
    std::uint32_t count = 0;   // Points: how many of the recorded points; LapFigure: which
    double value = 0;
    CalendarTime start;
};

struct RecordedReads {
    std::vector<RecordedEffect> effects;
    std::vector<ParsePoint> points;  // with their time values
    PointChannels channels;          // of `points`; columns may be shorter
    std::vector<std::string> names;
    bool devicePoints = false;       // some of `points` are points the device measured

    void Clear();
};

// Records the effects of a chunk read ahead; it shows no message. A point's
// instant depends on its own text only, so the chunk converts it itself, as
// the file's reading would.
class RecordedEffects {
public:
    explicit RecordedEffects(RecordedReads& reads) : reads_(reads) {}

    // A fault or a need of the reads before the chunk: it is read again in
    // file order, where the message is shown.
    bool stopped() const { return stopped_; }
    void Report(std::string_view) { stopped_ = true; }
    void NeedEarlierReads() { stopped_ = true; }
    void OpenActivity() { Push(RecordedEffect::Kind::Activity); }
    void NameActivity(std::string_view name);
    void OpenSegment(const std::optional<CalendarTime>& lapStart);
    void SetLapTotalTime(double seconds) { Push(RecordedEffect::Kind::LapTime).value = seconds; }
    void SetLapDistance(double metres) { Push(RecordedEffect::Kind::LapDistance).value = metres; }
    void CloseLap() { Push(RecordedEffect::Kind::CloseLap); }
    void SetLapFigure(std::size_t place, double value)
    {
        RecordedEffect& effect = Push(RecordedEffect::Kind::LapFigure);
        effect.count = static_cast<std::uint32_t>(place);
        effect.value = value;
    }
    void SetSport(std::int32_t sport) { Push(RecordedEffect::Kind::Sport).value = sport; }
    [[gnu::always_inline]] void AddPoint(const WrittenPoint& written)
    {
        ParsePoint& point = reads_.points.emplace_back();
        point.latitude = written.latitude;
        point.longitude = written.longitude;
        point.elevation = written.elevation;
        point.timeValue = timeValues_.Convert(written.time);
        KeepPointChannels(reads_.channels, reads_.points.size() - 1, written);
        if (!reads_.effects.empty() && reads_.effects.back().kind == RecordedEffect::Kind::Points) {
            ++reads_.effects.back().count;
        } else {
            Push(RecordedEffect::Kind::Points).count = 1;
        }
    }

    // As ListEffects::MarkDevicePoints, for the chunk's points.
    void MarkDevicePoints() { reads_.devicePoints = true; }

private:
    RecordedEffect& Push(RecordedEffect::Kind kind)
    {
        RecordedEffect& effect = reads_.effects.emplace_back();
        effect.kind = kind;
        return effect;
    }

    RecordedReads& reads_;
    bool stopped_ = false;
    TimeValueConverter timeValues_;
};

// Takes a chunk's recorded effects, in order. The channels of every point,
// and the points of the segment left open at the chunk's end, go through
// `room`, with about `expectedMore` points to come after them.
void Replay(const RecordedReads& reads, ListEffects& list, bool segmentLeftOpen, SegmentRoom& room,
            std::size_t expectedMore);

// About how many points the bytes after a chunk of `range` that recorded
// `points` hold, at the chunk's density and a little over.
std::size_t ExpectedPoints(std::size_t points, const ChunkRange& range, std::uint64_t fileSize);

// Bytes in memory are never short: a chunk's scanner shows nothing.
class DiscardingSink final : public MessageSink {
public:
    void ShowMessage(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
};

// The "<?xml " declaration, which every line-based format opens first:
// false when the read has nothing more to say (outside it, or after a fault).
// XML makes the declaration optional: a document whose root element
// (`rootOpening`) opens with none before it reads as if it had one, so a
// declaration after the root stays a fault ("Duplicate").
template <typename Effects>
bool ExamineDeclaration(const LineTags& read, const TagText& rootOpening, bool& insideDeclaration,
                        Effects& effects)
{
    if (read.Has("<?xml ")) {
        if (insideDeclaration) {
            effects.Report("Duplicate <?xml ... ?>");
            return false;
        }
        insideDeclaration = true;
    }
    if (read.Has("</xml>")) {
        if (!insideDeclaration) {
            effects.Report("Unbalanced </xml>");
            return false;
        }
        insideDeclaration = false;
    }
    if (!insideDeclaration && read.Has(rootOpening)) {
        insideDeclaration = true;
    }
    return insideDeclaration;
}

// A reader of one format into a parse list, with its chunking options.
using ParseListReader = bool (*)(const std::string& path, MessageSink& sink, ParseList& list,
                                 const ChunkingOptions& options);

// Reads a file with `read` and, when the whole file is accepted, assembles
// it into `file`. False: every message has been reported and `file` is
// untouched. `progress` hears of the reading, up to `readShare`, and may
// stop it before `file` is touched; a stopped read shows no message.
bool ReadAndAssemble(ParseListReader read, const std::string& path, MessageSink& sink,
                     LoadedFile& file, const LoadProgress& progress, double readShare);

// Reads the file at `path` into `list` with the rules of its format, a large
// file in chunks as `options` say. False: every message has been reported
// and `list` is empty; a read stopped by options.progress shows no message.
template <typename Rules>
bool ReadLineFormat(const std::string& path, MessageSink& sink, ParseList& list,
                    const ChunkingOptions& options);

namespace line_reading_detail {

// What a worker read of one chunk: from where, to where, and its effects.
template <typename Rules>
struct ChunkReading {
    typename Rules::State start; // the state it assumed
    typename Rules::State end;
    int reads = 0;
    bool complete = false;      // read to its end with nothing to read again for
    RecordedReads recorded;
};

// One read through the rules: the usual reads of a point quickly, any
// other by all the tags it holds. A quick read may go on to take the reads
// that follow it in the scanner's bytes; the number of those it took.
template <typename Rules, typename Effects>
inline int Step(typename Rules::State& state, std::string_view read, LineTags& tags,
                Effects& effects, bool quick, LineTagScanner& scanner)
{
    typename Rules::template Step<Effects> step(state, read, effects);
    if (quick && step.Quick()) {
        return effects.stopped() ? 0 : step.TakeAhead(scanner);
    }
    tags.Reset(read);
    step.Examine(tags);
    return 0;
}

// Reads a chunk on a worker from the state a sound file has at its start:
// the file's start, or before a read of Rules::chunkStart.
template <typename Rules>
void ReadAhead(ChunkReading<Rules>& chunk, const ChunkRange& range, std::string_view bytes,
               bool quick)
{
    chunk.complete = false;
    chunk.reads = 0;
    chunk.recorded.Clear();
    chunk.start = range.index == 0 ? typename Rules::State{} : Rules::ChunkStart();
    typename Rules::State state = chunk.start;
    RecordedEffects effects(chunk.recorded);
    LineTagScanner scanner(bytes, Rules::mode);
    DiscardingSink discarding;
    LineTags tags;
    std::string_view read;
    for (;;) {
        const int got = scanner.ReadTrimmedLine(read, discarding);
        if (got <= 0) {
            chunk.complete = got == 0;
            chunk.end = state;
            return;
        }
        chunk.reads += 1 + Step<Rules>(state, read, tags, effects, quick, scanner);
        if (effects.stopped()) {
            return;
        }
    }
}

// The true state of one file's reading, its list and its messages.
template <typename Rules>
class FileReading {
public:
    FileReading(ParseList& list, MessageSink& sink, bool quick)
        : sink_(sink), effects_(list, sink, items_), quick_(quick)
    {
        list.kind = Rules::listKind;
    }

    bool stopped() const { return effects_.stopped(); }

    // Reads until the scanner's end; false once a fault or a read error has
    // been reported, which ends the reading.
    bool ReadThrough(LineTagScanner& scanner)
    {
        std::string_view read;
        while (!effects_.stopped()) {
            const int got = scanner.ReadTrimmedLine(read, sink_);
            if (got < 0) {
                failed_ = true;
                break;
            }
            if (got == 0) {
                break;
            }
            ++items_;
            items_ += Step<Rules>(state_, read, tags_, effects_, quick_, scanner);
        }
        return !failed_ && !effects_.stopped();
    }

    // Whether the chunk's reading from its assumed start is the one the true
    // state gives: every flag agrees once what it could not know is filled in.
    bool ReadsAlike(const ChunkReading<Rules>& chunk) const
    {
        typename Rules::State assumed = chunk.start;
        Rules::TakeUnknown(assumed, state_);
        return !failed_ && !effects_.stopped() && assumed.flags == state_.flags;
    }

    // Takes a chunk that ReadsAlike: its effects in order, then the state it
    // ended in.
    void Take(const ChunkReading<Rules>& chunk, SegmentRoom& room, std::size_t expectedMore)
    {
        Replay(chunk.recorded, effects_, Rules::SegmentOpen(chunk.end), room, expectedMore);
        typename Rules::State next = chunk.end;
        Rules::TakeUnknown(next, state_);
        state_ = next;
        items_ += chunk.reads;
    }

    bool Finish()
    {
        if (failed_ || effects_.stopped()) {
            return false;
        }
        bool accepted = true;
        if (!state_.flags.insideDeclaration) {
            sink_.ShowMessage(PrintC("Line %d: missing <?xml ... >", items_));
            accepted = false;
        }
        if (Rules::RootOpen(state_)) {
            sink_.ShowMessage(PrintC("Line %d: missing %s", items_, std::string(Rules::missingRoot).c_str()));
            accepted = false;
        }
        return accepted;
    }

private:
    MessageSink& sink_;
    int items_ = 0; // reads so far, the current one included
    typename Rules::State state_{};
    ListEffects effects_;
    LineTags tags_;
    bool quick_;
    bool failed_ = false; // a read error, shown by the scanner
};

// Reads the open file in chunks: workers read chunks ahead on their own
// while the calling thread takes them in file order, or reads one again
// through the stream from the true state when the chunk's assumed start was
// wrong or it met a fault. False when options.progress stopped the reading.
template <typename Rules>
bool ReadChunks(FileReading<Rules>& reading, std::FILE* stream, std::uint64_t size,
                const ChunkingOptions& options)
{
    std::vector<ChunkReading<Rules>> chunks(ChunkSlotCount(options));
    SegmentRoom room; // for the segment left open from chunk to chunk
    const bool quick = options.quickForms;
    const ChunkScan scan = [&chunks, quick](std::size_t slot, const ChunkRange& range,
                                            std::string_view bytes) {
        ReadAhead(chunks[slot], range, bytes, quick);
    };
    const ChunkMerge merge = [&](std::size_t slot, const ChunkRange& range, bool scanned) {
        ChunkReading<Rules>& chunk = chunks[slot];
        if (scanned && chunk.complete && reading.ReadsAlike(chunk)) {
            reading.Take(chunk, room, ExpectedPoints(chunk.recorded.points.size(), range, size));
            return true;
        }
        LineTagScanner scanner = ChunkScanner(stream, range, Rules::mode);
        return reading.ReadThrough(scanner);
    };
    return ReadInChunks(stream, size, Rules::mode, Rules::chunkStart, options, scan, merge);
}

// The reading of ReadLineFormat, which may run out of memory; the stream is
// closed before the end-of-reading messages, so that the file is not held
// open while the user reads them. They are for a reading that ran to the end
// of the file: after a stop, a malformed entry or a read error the message
// already shown tells the whole story.
template <typename Rules>
bool ReadOpenFile(XmlFile& stream, MessageSink& sink, ParseList& list,
                  const ChunkingOptions& options)
{
    FileReading<Rules> reading(list, sink, options.quickForms);
    if (const std::optional<std::uint64_t> size = ChunkableFileSize(stream.get(), options)) {
        if (!ReadChunks(reading, stream.get(), *size, options)) {
            return false; // stopped by the caller: what is missing is no fault of the file
        }
    } else {
        LineTagScanner scanner(stream.get(), Rules::mode);
        reading.ReadThrough(scanner);
    }
    stream.reset();
    return reading.Finish();
}

} // namespace line_reading_detail

template <typename Rules>
bool ReadLineFormat(const std::string& path, MessageSink& sink, ParseList& list,
                    const ChunkingOptions& options)
{
    XmlFile stream;
    try {
        stream = OpenXmlFile(path, sink);
        if (!stream) {
            return false;
        }
        if (line_reading_detail::ReadOpenFile<Rules>(stream, sink, list, options)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        stream.reset();
        FreeParseList(list);
        sink.ShowMessage(notEnoughMemoryMessage);
        return false;
    }
    FreeParseList(list);
    return false;
}

} // namespace drovik
