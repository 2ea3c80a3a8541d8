#include "readers/fit/fit_image_reader.h"

#include "model/page_advice.h"
#include "model/parallel_work.h"
#include "model/thread_start.h"
#include "readers/fit/fit_decoder.h"
#include "readers/fit/fit_format.h"
#include "readers/fit/fit_import.h"
#include "readers/fit/fit_profile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace drovik {

namespace {

using namespace fit_import;
using namespace fit_format;

// Bounds on what the walk keeps, far above any device's file; beyond them
// the file is left to the streaming decoder.
constexpr std::size_t largestLayoutCount = 4096;
constexpr std::size_t largestEventCount = std::size_t{1} << 20;
// Pages of points faulted in at once by each thread: some 4 MB.
constexpr std::size_t pointsPerFaultPiece = (std::size_t{4} << 20) / sizeof(ParsePoint);

// The columns of a segment beside its points, as bits: bit c the column of
// channel c, then the elevations'.
using ColumnSet = std::uint8_t;
static_assert(channelCount < 8, "a segment of a million keeps its columns in a byte");
constexpr ColumnSet elevationColumn = ColumnSet{1} << channelCount;

constexpr ColumnSet ChannelColumn(std::size_t channel) { return static_cast<ColumnSet>(1u << channel); }

// The bytes of the record's field of a channel's row.
constexpr std::size_t FieldSize(FitChannelType type)
{
    return type == FitChannelType::Uint16 ? 2 : 1;
}

// The columns a layout's records can give a value: those some byte of whose
// fields comes from the message. A record without a field reads it invalid.
ColumnSet CarriedColumns(const Layout& layout)
{
    const auto carries = [&layout](std::size_t offset, std::size_t size) {
        for (std::size_t i = offset; i < offset + size; ++i) {
            if (layout.places[i] != noPlace) {
                return true;
            }
        }
        return false;
    };
    ColumnSet columns = carries(recordAltitudeOffset, 2) || carries(recordEnhancedAltitudeOffset, 4)
        ? elevationColumn
        : 0;
    for (std::size_t c = 0; c < channelCount; ++c) {
        const FitChannelField& field = channelTable[c].fitRecord;
        if (carries(RecordFieldOffset(field.number), FieldSize(field.type))
            || carries(DeveloperPlaceOffset(c), fitDeveloperValueBytes)) {
            columns = static_cast<ColumnSet>(columns | ChannelColumn(c));
        }
    }
    return columns;
}

// A record definition's layout, with what reading its values straight from
// a data message needs: for each record byte, how many bytes from it come
// in order from the message, how many in the reverse order, and how many
// stay at their invalid value (each counted up to 8); and the columns
// beside the points its records may give values to.
struct RecordSources {
    Layout layout;
    std::uint8_t inOrder[fitRecordBufferSize] = {};
    std::uint8_t reversed[fitRecordBufferSize] = {};
    std::uint8_t absent[fitRecordBufferSize] = {};
    ColumnSet columns = 0;

    explicit RecordSources(const Layout& definition) : layout(definition), columns(CarriedColumns(layout))
    {
        const auto more = [](const std::uint8_t* counts, std::size_t i, bool continues) {
            return static_cast<std::uint8_t>(1 + (continues ? std::min<int>(counts[i + 1], 7) : 0));
        };
        for (std::size_t i = fitRecordBufferSize; i-- > 0;) {
            const std::int32_t place = layout.places[i];
            const bool last = i + 1 == fitRecordBufferSize;
            const std::int32_t next = last ? noPlace : layout.places[i + 1];
            if (place == noPlace) {
                absent[i] = more(absent, i, next == noPlace && !last);
            } else {
                inOrder[i] = more(inOrder, i, next == place + 1);
                reversed[i] = more(reversed, i, next != noPlace && next == place - 1);
            }
        }
    }
};

// A record read straight from its data message, as the decoder would have
// decoded it: a value whose bytes lie in order in the message is loaded
// from there, one in the other byte order swapped, one the message lacks is
// its invalid value, and any other (in pieces) is gathered byte by byte.
struct MessageRecord {
    const RecordSources& sources;
    const std::uint8_t* message;

    template <typename T>
    T Load(std::size_t offset) const
    {
        T value;
        if (sources.inOrder[offset] >= sizeof(T)) {
            std::memcpy(&value, message + sources.layout.places[offset], sizeof value);
        } else if (sources.reversed[offset] >= sizeof(T)) {
            std::uint8_t bytes[sizeof(T)];
            std::memcpy(bytes, message + sources.layout.places[offset + sizeof(T) - 1], sizeof bytes);
            std::reverse(std::begin(bytes), std::end(bytes));
            std::memcpy(&value, bytes, sizeof value);
        } else if (sources.absent[offset] >= sizeof(T)) {
            std::memcpy(&value, sources.layout.invalidRecord + offset, sizeof value);
        } else {
            std::uint8_t bytes[sizeof(T)];
            for (std::size_t j = 0; j < sizeof(T); ++j) {
                const std::int32_t place = sources.layout.places[offset + j];
                bytes[j] = place == noPlace ? sources.layout.invalidRecord[offset + j] : message[place];
            }
            std::memcpy(&value, bytes, sizeof value);
        }
        return value;
    }
};

// Records of a run decoded as one piece of work.
struct Chunk {
    const std::uint8_t* first = nullptr; // the first message's first byte after its header
    std::size_t count = 0;
    std::size_t stride = 0;
    std::size_t layout = 0;              // index into the walk's layouts
    std::size_t segment = 0;             // index into the walk's segments
    std::size_t points = 0;              // records that make points
    std::size_t position = 0;            // of its first point within the segment
    double earliest = 0;
    bool devicePoints = false;           // some of its points have no fix (FillPoint)
};

// A segment the import opened, with its points at their final count and
// the columns its runs' layouts carry.
struct PlacedSegment {
    SegmentPlace place;
    std::size_t points = 0;
    ColumnSet columns = 0;
};

// What the walk over the messages leaves for the threads.
struct Walk {
    std::vector<RecordSources> layouts;
    std::vector<Chunk> chunks;
    std::vector<PlacedSegment> segments;
    // The layout each slot's runs were last kept under, while its definition holds.
    std::uint64_t slotDefinition[localMessageCount] = {};
    std::size_t slotLayout[localMessageCount] = {};
};

// Gives `take` the record of each message of the chunk in turn.
template <typename Take>
inline void ForEachRecord(const Walk& walk, const Chunk& chunk, Take take)
{
    const RecordSources& sources = walk.layouts[chunk.layout];
    const std::uint8_t* message = chunk.first;
    for (std::size_t i = 0; i < chunk.count; ++i, message += chunk.stride) {
        take(MessageRecord{sources, message});
    }
}

bool RunHasPoint(const FitRecordRun& run, const RecordSources& sources)
{
    for (std::size_t i = 0; i < run.count; ++i) {
        if (IsPoint(MessageRecord{sources, run.first + i * run.stride})) {
            return true;
        }
    }
    return false;
}

// A run of records that make points joins the import's open segment as
// chunks, decoded later. False when the walk would keep too much.
bool TakeRun(const FitRecordRun& run, FitImport& import, std::size_t recordsPerChunk, Walk& walk)
{
    const std::uint8_t local = run.localNumber;
    if (walk.slotDefinition[local] != run.definition) {
        if (walk.layouts.size() >= largestLayoutCount) {
            return false;
        }
        walk.slotDefinition[local] = run.definition;
        walk.slotLayout[local] = walk.layouts.size();
        walk.layouts.emplace_back(*run.layout);
    }
    if (!RunHasPoint(run, walk.layouts[walk.slotLayout[local]])) {
        return true;
    }
    const SegmentPlace place = import.SegmentForPoints();
    if (walk.segments.empty() || !(walk.segments.back().place == place)) {
        walk.segments.push_back({place, 0, 0});
    }
    PlacedSegment& placed = walk.segments.back();
    placed.columns = static_cast<ColumnSet>(placed.columns | walk.layouts[walk.slotLayout[local]].columns);
    for (std::size_t first = 0; first < run.count; first += recordsPerChunk) {
        Chunk chunk;
        chunk.first = run.first + first * run.stride;
        chunk.count = std::min(recordsPerChunk, run.count - first);
        chunk.stride = run.stride;
        chunk.layout = walk.slotLayout[local];
        chunk.segment = walk.segments.size() - 1;
        walk.chunks.push_back(chunk);
    }
    return true;
}

// Feeds the decoder the whole file once: every message but the records goes
// to the import as the streaming read gives it, and the records' runs join
// their segments as chunks. False: the streaming decoder is to read the file
// (a record with a compressed header, which takes its time from the
// decoder's clock, a fault, or more than the walk keeps).
bool WalkMessages(const std::uint8_t* bytes, std::size_t size, FitImport& import, std::size_t recordsPerChunk,
                  Walk& walk)
{
    auto decoder = std::make_unique<FitDecoder>(FitDecoderMode::WholeFile);
    for (;;) {
        switch (decoder->Feed(bytes, size)) {
        case MessageReady:
            if (decoder->CurrentGlobalNumber() == fitRecordMessage) {
                return false;
            }
            import.TakeMessage(*decoder);
            break;
        case RecordRun:
            if (!TakeRun(decoder->CurrentRun(), import, recordsPerChunk, walk)) {
                return false;
            }
            break;
        case EndOfFile:
            return true;
        case NeedMoreData:
        case DecodeError:
        case UnsupportedProtocol:
            return false;
        }
        if (walk.chunks.size() + import.HeldLineCount() > largestEventCount) {
            return false;
        }
    }
}

// Sums the CRC on a thread of its own where one starts, else when asked.
class CrcSum {
public:
    CrcSum(const std::uint8_t* bytes, std::size_t size, bool threaded) : bytes_(bytes), size_(size)
    {
        if (!threaded) {
            return;
        }
        // Without a thread it is summed on the calling thread when asked.
        StartThread(thread_, [this] { crc_ = Crc16UpdateBytes(0, bytes_, size_); });
    }
    ~CrcSum()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    CrcSum(const CrcSum&) = delete;
    CrcSum& operator=(const CrcSum&) = delete;

    std::uint16_t Result()
    {
        if (thread_.joinable()) {
            thread_.join();
            return crc_;
        }
        return Crc16UpdateBytes(0, bytes_, size_);
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::uint16_t crc_ = 0;
    std::thread thread_;
};

// How many records of each chunk make points, and so where each chunk's
// points start in its segment.
void CountPoints(Walk& walk, std::size_t minimumSlice)
{
    RunInSlices(walk.chunks.size(), minimumSlice, [&walk](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            Chunk& chunk = walk.chunks[c];
            ForEachRecord(walk, chunk, [&chunk](const MessageRecord& record) {
                chunk.points += IsPoint(record) ? 1 : 0;
            });
        }
    });
    for (Chunk& chunk : walk.chunks) {
        PlacedSegment& segment = walk.segments[chunk.segment];
        chunk.position = segment.points;
        segment.points += chunk.points;
    }
}

// The columns of `columns` at `count` points without a value, made before
// the threads fill them in, since an allocation that fails must not fail
// inside a slice.
void SizeColumns(PointChannels& channels, ColumnSet columns, std::size_t count)
{
    std::array<std::vector<float>*, channelCount> carried{};
    std::size_t carriedCount = 0;
    for (std::size_t c = 0; c < channelCount; ++c) {
        if ((columns & ChannelColumn(c)) != 0) {
            carried[carriedCount++] = &channels.columns[c];
        }
    }
    FillFreshColumns(carried.data(), carriedCount, count, std::numeric_limits<float>::quiet_NaN());
    if ((columns & elevationColumn) != 0) {
        FillFreshColumn(channels.elevationKnown, count, std::uint8_t{0});
    }
}

// Where each segment's channels begin in its activity's columns, now that
// the walk knows how many points each one gets, and the columns of each
// activity at its points without a value: the columns its segments' layouts
// carry, since the threads that fill the points cannot grow a column at
// once. A file whose records carry no channel has none to size.
void SizeActivityColumns(const FitImport& import, const Walk& walk)
{
    std::size_t next = 0;
    while (next < walk.segments.size()) {
        const std::size_t activityIndex = walk.segments[next].place.activity;
        ParseActivity& activity = import.Activity(walk.segments[next].place);
        std::vector<std::size_t> counts(activity.segments.size(), 0);
        ColumnSet columns = 0;
        for (; next < walk.segments.size() && walk.segments[next].place.activity == activityIndex; ++next) {
            counts[walk.segments[next].place.segment] = walk.segments[next].points;
            columns = static_cast<ColumnSet>(columns | walk.segments[next].columns);
        }
        std::size_t total = 0;
        for (std::size_t j = 0; j < activity.segments.size(); ++j) {
            activity.segments[j].channelsFrom = total;
            total += counts[j];
        }
        SizeColumns(activity.channels, columns, total);
    }
}

// Each segment's points at their final size: the pages of the large ones
// faulted in by a few threads at once, then each zeroed by one of a few
// threads.
void SizeSegments(const FitImport& import, const Walk& walk)
{
    SizeActivityColumns(import, walk);
    struct FaultPiece {
        ParsePoint* first;
        std::size_t count;
    };
    std::vector<FaultPiece> pieces;
    for (const PlacedSegment& placed : walk.segments) {
        ParseSegment& segment = import.Segment(placed.place);
        std::vector<ParsePoint>& points = segment.points;
        points.reserve(placed.points);
        AdviseLargePages(points.data(), placed.points * sizeof(ParsePoint));
        // A small segment is faulted in as it is zeroed.
        if (placed.points < 2 * pointsPerFaultPiece) {
            continue;
        }
        for (std::size_t first = 0; first < placed.points; first += pointsPerFaultPiece) {
            pieces.push_back({points.data() + first, std::min(pointsPerFaultPiece, placed.points - first)});
        }
    }
    RunInSlices(pieces.size(), 1, [&pieces](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            PopulatePages(pieces[i].first, pieces[i].count * sizeof(ParsePoint));
        }
    });
    RunInSlices(walk.segments.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const PlacedSegment& placed = walk.segments[i];
            ParseSegment& segment = import.Segment(placed.place);
            segment.points.resize(placed.points);
        }
    });
}

// The points, each chunk's at its place; the columns are cut to their last
// value when the import finishes, as the streaming decoder's are.
void FillPoints(Walk& walk, const FitImport& import, std::size_t minimumSlice)
{
    RunInSlices(walk.chunks.size(), minimumSlice, [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            Chunk& chunk = walk.chunks[c];
            const SegmentPlace& place = walk.segments[chunk.segment].place;
            ParseSegment& segment = import.Segment(place);
            PointChannels& channels = import.Activity(place).channels;
            const std::size_t first = chunk.position;
            std::size_t index = first;
            double earliest = 0;
            // Apart from the chunk, which the points' loop then need not
            // read again after a point without a fix.
            bool devicePoints = false;
            ForEachRecord(walk, chunk, [&](const MessageRecord& record) {
                if (!FillRecordPoint(record, segment, channels, index, devicePoints)) {
                    return;
                }
                const double time = segment.points[index].timeValue;
                if (index == first || time < earliest) {
                    earliest = time;
                }
                ++index;
            });
            chunk.earliest = earliest;
            chunk.devicePoints = devicePoints;
        }
    });
    for (const Chunk& chunk : walk.chunks) {
        import.list().devicePoints = import.list().devicePoints || chunk.devicePoints;
    }
}

// A segment's earliest time is the first of its points' times, replaced
// by each strictly smaller one.
void SetEarliestTimes(const Walk& walk, const FitImport& import)
{
    std::vector<bool> seen(walk.segments.size(), false);
    for (const Chunk& chunk : walk.chunks) {
        if (chunk.points == 0) {
            continue;
        }
        ParseSegment& segment = import.Segment(walk.segments[chunk.segment].place);
        if (!seen[chunk.segment] || chunk.earliest < segment.earliestTime) {
            segment.earliestTime = chunk.earliest;
            seen[chunk.segment] = true;
        }
    }
}

} // namespace

FitImageOutcome ParseFitImage(const std::uint8_t* bytes, std::size_t size, ParseList& list, MessageSink& sink,
                              std::string& failure, const FitImageOptions& options)
{
    // What the decoder would refuse or find cut short is the streaming
    // decoder's to say; the CRC thread starts only for a file it may read.
    if (size < minimumHeaderSize || bytes[0] < minimumHeaderSize || CheckedBytes(bytes) > size) {
        return FitImageOutcome::Declined;
    }
    const auto checked = static_cast<std::size_t>(CheckedBytes(bytes));
    CrcSum crc(bytes, checked, checked >= options.crcThreadBytes);

    // The import works on a list of its own and holds its lines until the
    // walk has covered the file, so that a declined file leaves everything
    // untouched.
    ParseList read;
    read.kind = list.kind;
    FitImport import(read, sink, true);
    Walk walk;
    try {
        if (!WalkMessages(bytes, size, import, std::max<std::size_t>(1, options.recordsPerChunk), walk)) {
            return FitImageOutcome::Declined;
        }
    } catch (const std::bad_alloc&) {
        return FitImageOutcome::Declined;
    }

    const std::size_t minimumSlice = std::max<std::size_t>(1, options.chunksPerThread);
    CountPoints(walk, minimumSlice);
    SizeSegments(import, walk);
    FillPoints(walk, import, minimumSlice);
    SetEarliestTimes(walk, import);
    import.Finish();
    list.activities = std::move(read.activities);
    list.kind = read.kind;
    list.devicePoints = read.devicePoints;
    if (crc.Result() != 0) {
        failure = decodeErrorText;
        return FitImageOutcome::Failed;
    }
    return FitImageOutcome::Read;
}

} // namespace drovik
