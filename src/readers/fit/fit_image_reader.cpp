#include "readers/fit/fit_image_reader.h"

#include "model/page_advice.h"
#include "model/parallel_work.h"
#include "readers/fit/fit_decoder.h"
#include "readers/fit/fit_import.h"
#include "readers/fit/fit_profile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace drovik {

namespace {

using namespace fit_import;

// The framing, as the streaming decoder reads it.
constexpr std::uint8_t minimumHeaderSize = 12;
constexpr std::size_t headerProtocolIndex = 1;
constexpr std::size_t headerDataSizeIndex = 4;
constexpr std::uint8_t protocolMajorMask = 0xF0;
constexpr std::uint8_t highestSupportedMajor = 0x20;
constexpr std::size_t crcByteCount = 2;
constexpr std::uint8_t compressedHeaderBit = 0x80;
constexpr std::uint8_t definitionBit = 0x40;
constexpr std::uint8_t developerDataBit = 0x20;
constexpr std::uint8_t localNumberMask = 0x0F;
// A data message header of one local number, whatever its two unused bits.
constexpr std::uint8_t dataHeaderMask = compressedHeaderBit | definitionBit | localNumberMask;
constexpr std::size_t localMessageCount = 16;
// Record header, reserved, architecture, two bytes of global number, field count.
constexpr std::size_t definitionFixedBytes = 6;
constexpr std::size_t fieldDefinitionBytes = 3;
constexpr std::uint8_t hostBigEndian = std::endian::native == std::endian::big ? 1 : 0;

// Bounds on what the walk keeps, far above any device's file; beyond them
// the file is left to the streaming decoder.
constexpr std::size_t largestLayoutCount = 4096;
constexpr std::size_t largestEventCount = std::size_t{1} << 20;
// Pages of points faulted in at once by each thread: some 4 MB.
constexpr std::size_t pointsPerFaultPiece = (std::size_t{4} << 20) / sizeof(ParsePoint);

// A field of a data message copied into the record.
struct FieldCopy {
    std::uint32_t sourceOffset = 0; // first byte within the data message
    std::uint8_t recordOffset = 0;
    std::uint8_t size = 0;          // bytes copied
    std::uint8_t elementSize = 0;   // bytes reversed as one element; 0 when kept as they come
};

// A local definition as its data messages are decoded.
struct Layout {
    std::uint16_t globalNumber = 0;
    const MessageProfile* profile = nullptr;
    std::uint32_t dataSize = 0;     // bytes of each data message after its header
    std::uint8_t count = 0;
    FieldCopy fields[fitMaxProfileFields];
};

// Where a value of the record comes from in a data message of a layout: the
// invalid value, a run of the message's bytes as they stand or reversed, or
// byte by byte.
struct ValueSource {
    enum Kind : std::uint8_t { Fixed, Direct, Reversed, Gathered };
    Kind kind = Fixed;
    std::uint32_t offset = 0;          // Direct and Reversed: the first of the bytes in the message
    std::uint8_t fixed[4] = {};        // the invalid value's bytes
    std::int64_t source[4] = {-1, -1, -1, -1}; // Gathered: each byte's place in the message, -1 for invalid
};

// The sources of the values the import reads from a record message.
struct RecordPlan {
    ValueSource timestamp;
    ValueSource latitude;
    ValueSource longitude;
    ValueSource altitude;
    ValueSource enhancedAltitude;
};

// Consecutive data messages of one record definition.
struct Run {
    std::size_t first = 0;          // the first message's first byte after its header
    std::size_t count = 0;
    std::size_t stride = 0;         // from one message to the next
    std::size_t layout = 0;
    std::size_t firstChunk = 0;
    std::size_t chunkCount = 0;
};

enum class EventKind : std::uint8_t { Records, Lap, Session, Activity };

// What the import acts on, in the order of the file.
struct Event {
    EventKind kind = EventKind::Session;
    std::size_t run = 0;
    LapTotals lap;
    ActivityLine activity;
};

// Records of a run decoded as one piece of work.
struct Chunk {
    std::size_t run = 0;
    std::size_t first = 0;          // within the run
    std::size_t count = 0;
    std::size_t points = 0;         // records that make points
    std::size_t segment = 0;        // index into the import's segments
    std::size_t position = 0;       // of its first point within the segment
    double earliest = 0;
};

struct Scan {
    std::vector<RecordPlan> plans;
    std::vector<Run> runs;
    std::vector<Event> events;
    std::vector<Chunk> chunks;
};

// A segment the import opened, by its place in the list.
struct SegmentPlace {
    std::size_t activity = 0;
    std::size_t segment = 0;
    std::size_t points = 0;
};

struct LapClosing {
    std::size_t segment = 0;
    LapTotals lap;
};

std::uint32_t LoadLittle32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Reads the definition message at `position`, whose header is `header`, as
// the decoder does field by field. False when it does not end before `end`.
bool ReadDefinition(const std::uint8_t* bytes, std::size_t& position, std::size_t end, std::uint8_t header,
                    Layout& layout)
{
    std::size_t p = position;
    if (end - p < definitionFixedBytes) {
        return false;
    }
    const std::uint8_t architecture = bytes[p + 2];
    const std::uint8_t first = bytes[p + 3];
    const std::uint8_t second = bytes[p + 4];
    const std::uint8_t fieldCount = bytes[p + 5];
    p += definitionFixedBytes;
    if ((end - p) / fieldDefinitionBytes < fieldCount) {
        return false;
    }
    Layout read;
    read.globalNumber = (architecture & 1) ? static_cast<std::uint16_t>((first << 8) | second)
                                           : static_cast<std::uint16_t>(first | (second << 8));
    read.profile = FindMessageProfile(read.globalNumber);
    const bool swapped = (architecture & 1) != hostBigEndian;
    for (std::uint8_t i = 0; i < fieldCount; ++i, p += fieldDefinitionBytes) {
        const std::uint8_t number = bytes[p];
        const std::uint8_t size = bytes[p + 1];
        const std::uint8_t baseType = bytes[p + 2];
        const std::uint32_t sourceOffset = read.dataSize;
        read.dataSize += size;
        if (read.profile == nullptr || read.count >= fitMaxProfileFields || size == 0) {
            continue;
        }
        // The first profile field of the number; beyond the table's room, or
        // without bytes, a field is skipped like an unknown one.
        std::uint8_t recordOffset = 0;
        for (std::uint8_t k = 0; k < read.profile->fieldCount; ++k) {
            const ProfileField& known = read.profile->fields[k];
            if (known.number == number) {
                FieldCopy& field = read.fields[read.count++];
                field.sourceOffset = sourceOffset;
                field.recordOffset = recordOffset;
                field.size = std::min(known.size, size);
                // The element size is the file's, not the profile's; a type
                // without a size is copied unchanged.
                const std::uint8_t elementSize = BaseTypeSize(baseType & fitBaseTypeNumberMask);
                field.elementSize = (swapped && (baseType & fitMultiByteMark) && elementSize >= 2) ? elementSize : 0;
                break;
            }
            recordOffset = static_cast<std::uint8_t>(recordOffset + known.size);
        }
    }
    if (header & developerDataBit) {
        if (p >= end) {
            return false;
        }
        const std::uint8_t developerCount = bytes[p++];
        if ((end - p) / fieldDefinitionBytes < developerCount) {
            return false;
        }
        // Developer fields are counted in the data message and skipped.
        for (std::uint8_t i = 0; i < developerCount; ++i, p += fieldDefinitionBytes) {
            read.dataSize += bytes[p + 1];
        }
    }
    layout = read;
    position = p;
    return true;
}

// The record of the layout's profile with every field invalid, as data
// messages start from.
void FillInvalidRecord(const Layout& layout, std::uint8_t (&record)[fitRecordBufferSize])
{
    std::memset(record, 0, sizeof record);
    FillWithInvalid(layout.profile, record);
}

// A value with its bytes in the other order.
inline std::uint16_t Reverse(std::uint16_t value)
{
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}
inline std::uint32_t Reverse(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

// Copies the fields of a data message into a record that holds the invalid
// values, the multi-byte ones turned into host order.
inline void CopyFields(const Layout& layout, const std::uint8_t* message, std::uint8_t* record)
{
    for (std::uint8_t k = 0; k < layout.count; ++k) {
        const FieldCopy& field = layout.fields[k];
        std::uint8_t* target = record + field.recordOffset;
        const std::uint8_t* source = message + field.sourceOffset;
        switch (field.size) {
        case 1:
            *target = *source;
            break;
        case 2:
            std::memcpy(target, source, 2);
            break;
        case 4:
            std::memcpy(target, source, 4);
            break;
        default:
            std::memcpy(target, source, field.size);
            break;
        }
        const std::uint8_t elementSize = field.elementSize;
        if (elementSize == 0) {
            continue;
        }
        if (elementSize == 4 && field.size == 4) {
            std::uint32_t value;
            std::memcpy(&value, target, 4);
            value = Reverse(value);
            std::memcpy(target, &value, 4);
            continue;
        }
        for (std::uint8_t start = 0; start + elementSize <= field.size;
             start = static_cast<std::uint8_t>(start + elementSize)) {
            std::reverse(target + start, target + start + elementSize);
        }
    }
}

// The profile fields the layout does not carry, taken from `defaults`.
void RestoreAbsentFields(const Layout& layout, const std::uint8_t* defaults, std::uint8_t* record)
{
    std::uint8_t recordOffset = 0;
    for (std::uint8_t i = 0; i < layout.profile->fieldCount; ++i) {
        const ProfileField& known = layout.profile->fields[i];
        bool carried = false;
        for (std::uint8_t c = 0; c < layout.count && !carried; ++c) {
            carried = layout.fields[c].recordOffset == recordOffset;
        }
        if (!carried) {
            std::memcpy(record + recordOffset, defaults + recordOffset, known.size);
        }
        recordOffset = static_cast<std::uint8_t>(recordOffset + known.size);
    }
}

// The plan of a record layout: where CopyFields puts each byte of the
// message, found by moving the bytes' places as it moves the bytes.
RecordPlan MakeRecordPlan(const Layout& layout, const std::uint8_t (&invalidRecord)[fitRecordBufferSize])
{
    std::int64_t place[fitRecordBufferSize];
    std::fill(std::begin(place), std::end(place), -1);
    for (std::uint8_t k = 0; k < layout.count; ++k) {
        const FieldCopy& field = layout.fields[k];
        for (std::uint8_t j = 0; j < field.size; ++j) {
            place[field.recordOffset + j] = static_cast<std::int64_t>(field.sourceOffset) + j;
        }
        if (field.elementSize == 0) {
            continue;
        }
        for (std::uint8_t start = 0; start + field.elementSize <= field.size;
             start = static_cast<std::uint8_t>(start + field.elementSize)) {
            std::reverse(place + field.recordOffset + start, place + field.recordOffset + start + field.elementSize);
        }
    }
    const auto plan = [&](std::size_t recordOffset, std::size_t width) {
        ValueSource value;
        std::memcpy(value.fixed, invalidRecord + recordOffset, width);
        bool allInvalid = true;
        bool ascending = true;
        bool descending = true;
        for (std::size_t j = 0; j < width; ++j) {
            const std::int64_t from = place[recordOffset + j];
            value.source[j] = from;
            allInvalid = allInvalid && from < 0;
            ascending = ascending && from >= 0 && from == place[recordOffset] + static_cast<std::int64_t>(j);
            descending = descending && from >= 0 && from == place[recordOffset] - static_cast<std::int64_t>(j);
        }
        if (allInvalid) {
            value.kind = ValueSource::Fixed;
        } else if (ascending) {
            value.kind = ValueSource::Direct;
            value.offset = static_cast<std::uint32_t>(place[recordOffset]);
        } else if (descending) {
            value.kind = ValueSource::Reversed;
            value.offset = static_cast<std::uint32_t>(place[recordOffset + width - 1]);
        } else {
            value.kind = ValueSource::Gathered;
        }
        return value;
    };
    RecordPlan result;
    result.timestamp = plan(recordTimestampOffset, sizeof(std::uint32_t));
    result.latitude = plan(recordLatitudeOffset, sizeof(std::int32_t));
    result.longitude = plan(recordLongitudeOffset, sizeof(std::int32_t));
    result.altitude = plan(recordAltitudeOffset, sizeof(std::uint16_t));
    result.enhancedAltitude = plan(recordEnhancedAltitudeOffset, sizeof(std::uint32_t));
    return result;
}


// A value of a data message as its record holds it, in host order.
template <typename T>
inline T ReadValue(const ValueSource& value, const std::uint8_t* message)
{
    using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>;
    Bits bits = 0;
    // Direct by far the most often: tested first.
    if (value.kind == ValueSource::Direct) {
        std::memcpy(&bits, message + value.offset, sizeof bits);
    } else if (value.kind == ValueSource::Fixed) {
        std::memcpy(&bits, value.fixed, sizeof bits);
    } else if (value.kind == ValueSource::Reversed) {
        std::memcpy(&bits, message + value.offset, sizeof bits);
        bits = Reverse(bits);
    } else {
        std::uint8_t bytes[sizeof bits];
        for (std::size_t j = 0; j < sizeof bits; ++j) {
            bytes[j] = value.source[j] < 0 ? value.fixed[j] : message[value.source[j]];
        }
        std::memcpy(&bits, bytes, sizeof bits);
    }
    T result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// Counts the records of the run that starts at `p` into chunks of at most
// `recordsPerChunk`, each with how many of its records make points, and
// returns where the run ends: at the first byte that is not a data header of
// slot `local` or leaves less than a record.
std::size_t ChunkRecordRun(const std::uint8_t* bytes, std::size_t p, std::size_t end, std::uint8_t local,
                           std::size_t recordsPerChunk, Scan& scan, Run& run)
{
    const std::size_t stride = run.stride;
    const RecordPlan& plan = scan.plans[run.layout];
    const bool direct = plan.timestamp.kind == ValueSource::Direct && plan.latitude.kind == ValueSource::Direct
        && plan.longitude.kind == ValueSource::Direct;
    std::size_t q = p;
    bool more = true;
    while (more) {
        Chunk chunk;
        chunk.run = scan.runs.size();
        chunk.first = run.count;
        if (direct) {
            // The usual layout, its values as they stand: the same
            // test without choosing each value's source.
            do {
                const std::uint8_t* const record = bytes + q + 1;
                chunk.points += IsPoint(Load<std::uint32_t>(record, plan.timestamp.offset),
                                        Load<std::int32_t>(record, plan.latitude.offset),
                                        Load<std::int32_t>(record, plan.longitude.offset))
                    ? 1
                    : 0;
                ++chunk.count;
                q += stride;
                more = end - q >= stride && (bytes[q] & dataHeaderMask) == local;
            } while (more && chunk.count < recordsPerChunk);
        } else {
            do {
                const std::uint8_t* const record = bytes + q + 1;
                chunk.points += IsPoint(ReadValue<std::uint32_t>(plan.timestamp, record),
                                        ReadValue<std::int32_t>(plan.latitude, record),
                                        ReadValue<std::int32_t>(plan.longitude, record))
                    ? 1
                    : 0;
                ++chunk.count;
                q += stride;
                more = end - q >= stride && (bytes[q] & dataHeaderMask) == local;
            } while (more && chunk.count < recordsPerChunk);
        }
        run.count += chunk.count;
        scan.chunks.push_back(chunk);
    }
    return q;
}

// Walks the messages of the data, keeping the runs of records and what else
// the import acts on. False: the walk does not cover the file exactly.
bool ScanMessages(const std::uint8_t* bytes, std::size_t headerSize, std::size_t end,
                  const std::uint8_t (&invalidRecord)[fitRecordBufferSize], std::size_t recordsPerChunk, Scan& scan)
{
    Layout slots[localMessageCount];
    // The layout a slot's records were last kept under, while its definition holds.
    constexpr std::size_t noLayout = static_cast<std::size_t>(-1);
    std::size_t slotLayout[localMessageCount];
    std::fill(std::begin(slotLayout), std::end(slotLayout), noLayout);
    std::uint8_t record[fitRecordBufferSize];
    std::uint8_t activityDefaults[fitRecordBufferSize];
    FillActivityDefaults(activityDefaults);

    std::size_t p = headerSize;
    while (p < end) {
        const std::uint8_t header = bytes[p];
        if (header & compressedHeaderBit) {
            return false;
        }
        const std::uint8_t local = header & localNumberMask;
        if (header & definitionBit) {
            if (!ReadDefinition(bytes, p, end, header, slots[local])) {
                return false;
            }
            slotLayout[local] = noLayout;
            continue;
        }
        const Layout& layout = slots[local];
        if (layout.dataSize == 0) {
            ++p;
            continue;
        }
        const std::size_t stride = std::size_t{1} + layout.dataSize;
        if (end - p < stride) {
            return false;
        }
        // A message of a profile without fields of it gives no record.
        if (layout.count == 0) {
            p += stride;
            continue;
        }
        const std::uint8_t* message = bytes + p + 1;
        Event event;
        switch (layout.globalNumber) {
        case fitRecordMessage: {
            if (slotLayout[local] == noLayout) {
                if (scan.plans.size() >= largestLayoutCount) {
                    return false;
                }
                slotLayout[local] = scan.plans.size();
                scan.plans.push_back(MakeRecordPlan(layout, invalidRecord));
            }
            Run run;
            run.first = p + 1;
            run.stride = stride;
            run.layout = slotLayout[local];
            run.firstChunk = scan.chunks.size();
            p = ChunkRecordRun(bytes, p, end, local, recordsPerChunk, scan, run);
            run.chunkCount = scan.chunks.size() - run.firstChunk;
            event.kind = EventKind::Records;
            event.run = scan.runs.size();
            scan.runs.push_back(run);
            scan.events.push_back(event);
            break;
        }
        case fitLapMessage:
            FillInvalidRecord(layout, record);
            CopyFields(layout, message, record);
            event.kind = EventKind::Lap;
            event.lap = ReadLapTotals(record);
            scan.events.push_back(event);
            p += stride;
            break;
        case fitSessionMessage:
            event.kind = EventKind::Session;
            scan.events.push_back(event);
            p += stride;
            break;
        case fitActivityMessage:
            FillInvalidRecord(layout, record);
            CopyFields(layout, message, record);
            RestoreAbsentFields(layout, activityDefaults, record);
            event.kind = EventKind::Activity;
            event.activity = ReadActivityLine(record);
            scan.events.push_back(event);
            p += stride;
            break;
        default:
            // File id, device, event and the other messages carry nothing of the track.
            p += stride;
            break;
        }
        if (scan.events.size() > largestEventCount) {
            return false;
        }
    }
    return true;
}

// Sums the CRC on a thread of its own where one starts, else when asked.
class CrcSum {
public:
    CrcSum(const std::uint8_t* bytes, std::size_t size, bool threaded) : bytes_(bytes), size_(size)
    {
        if (!threaded) {
            return;
        }
        try {
            thread_ = std::thread([this] { crc_ = Crc16UpdateBytes(0, bytes_, size_); });
        } catch (const std::system_error&) {
            // Summed on the calling thread when asked.
        }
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

// Walks every record of a chunk with `take(timestamp, latitude, longitude, message)`.
template <typename Take>
inline void ForEachRecord(const Scan& scan, const Chunk& chunk, const std::uint8_t* bytes, Take take)
{
    const Run& run = scan.runs[chunk.run];
    const RecordPlan& plan = scan.plans[run.layout];
    const std::uint8_t* message = bytes + run.first + chunk.first * run.stride;
    for (std::size_t i = 0; i < chunk.count; ++i, message += run.stride) {
        take(ReadValue<std::uint32_t>(plan.timestamp, message), ReadValue<std::int32_t>(plan.latitude, message),
             ReadValue<std::int32_t>(plan.longitude, message), message);
    }
}

ParseSegment& SegmentAt(ParseList& list, const SegmentPlace& place)
{
    return list.activities[place.activity].segments[place.segment];
}

// The import's activities, segments and laps, in the order of the file.
void PlaceSegments(Scan& scan, ParseList& list, MessageSink& sink, std::vector<SegmentPlace>& segments,
                   std::vector<LapClosing>& closings)
{
    bool activityOpen = false;
    bool segmentOpen = false;
    for (const Event& event : scan.events) {
        switch (event.kind) {
        case EventKind::Records: {
            const Run& run = scan.runs[event.run];
            std::size_t points = 0;
            for (std::size_t c = run.firstChunk; c < run.firstChunk + run.chunkCount; ++c) {
                points += scan.chunks[c].points;
            }
            if (points == 0) {
                break;
            }
            if (!activityOpen) {
                AppendActivity(list);
                activityOpen = true;
                segmentOpen = false;
            }
            if (!segmentOpen) {
                AppendSegment(list.activities.back());
                segmentOpen = true;
                segments.push_back({list.activities.size() - 1, list.activities.back().segments.size() - 1, 0});
            }
            SegmentPlace& place = segments.back();
            for (std::size_t c = run.firstChunk; c < run.firstChunk + run.chunkCount; ++c) {
                scan.chunks[c].segment = segments.size() - 1;
                scan.chunks[c].position = place.points;
                place.points += scan.chunks[c].points;
            }
            break;
        }
        case EventKind::Session:
            activityOpen = false;
            segmentOpen = false;
            break;
        case EventKind::Lap: {
            const bool wasOpen = segmentOpen;
            segmentOpen = false;
            if (!event.lap.complete()) {
                list.kind = FromPoints;
            } else if (wasOpen) {
                closings.push_back({segments.size() - 1, event.lap});
            }
            break;
        }
        case EventKind::Activity:
            sink.ShowInformation(ActivityLineText(event.activity));
            break;
        }
    }
}

// Each segment's points at their final size: the pages of the large ones
// faulted in by a few threads at once, then each zeroed by one of a few
// threads.
void SizeSegments(ParseList& list, const std::vector<SegmentPlace>& segments)
{
    struct FaultPiece {
        ParsePoint* first;
        std::size_t count;
    };
    std::vector<FaultPiece> pieces;
    for (const SegmentPlace& place : segments) {
        std::vector<ParsePoint>& points = SegmentAt(list, place).points;
        points.reserve(place.points);
        AdviseLargePages(points.data(), place.points * sizeof(ParsePoint));
        // A small segment is faulted in as it is zeroed.
        if (place.points < 2 * pointsPerFaultPiece) {
            continue;
        }
        for (std::size_t first = 0; first < place.points; first += pointsPerFaultPiece) {
            pieces.push_back({points.data() + first, std::min(pointsPerFaultPiece, place.points - first)});
        }
    }
    RunInSlices(pieces.size(), 1, [&pieces](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            PopulatePages(pieces[i].first, pieces[i].count * sizeof(ParsePoint));
        }
    });
    RunInSlices(segments.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            SegmentAt(list, segments[i]).points.resize(segments[i].points);
        }
    });
}

// The points, each chunk's at its place.
void FillPoints(Scan& scan, const std::uint8_t* bytes, ParseList& list, const std::vector<SegmentPlace>& segments,
                std::size_t minimumSlice)
{
    RunInSlices(scan.chunks.size(), minimumSlice, [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end; ++c) {
            Chunk& chunk = scan.chunks[c];
            if (chunk.points == 0) {
                continue;
            }
            ParsePoint* point = SegmentAt(list, segments[chunk.segment]).points.data() + chunk.position;
            const ParsePoint* const first = point;
            double earliest = 0;
            const RecordPlan& plan = scan.plans[scan.runs[chunk.run].layout];
            ForEachRecord(scan, chunk, bytes, [&](std::uint32_t timestamp, std::int32_t latitude,
                                                  std::int32_t longitude, const std::uint8_t* message) {
                if (!IsPoint(timestamp, latitude, longitude)) {
                    return;
                }
                RecordValues values;
                values.timestamp = timestamp;
                values.latitude = latitude;
                values.longitude = longitude;
                values.altitude = ReadValue<std::uint16_t>(plan.altitude, message);
                values.enhancedAltitude = ReadValue<std::uint32_t>(plan.enhancedAltitude, message);
                FillPoint(values, *point);
                if (point == first || point->timeValue < earliest) {
                    earliest = point->timeValue;
                }
                ++point;
            });
            chunk.earliest = earliest;
        }
    });
}

// A segment's earliest time is the first of its points' times, replaced
// by each strictly smaller one.
void SetEarliestTimes(const Scan& scan, ParseList& list, const std::vector<SegmentPlace>& segments)
{
    std::vector<bool> seen(segments.size(), false);
    for (const Chunk& chunk : scan.chunks) {
        if (chunk.points == 0) {
            continue;
        }
        ParseSegment& segment = SegmentAt(list, segments[chunk.segment]);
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
    if (size < minimumHeaderSize) {
        return FitImageOutcome::Declined;
    }
    const std::size_t headerSize = bytes[0];
    if (headerSize < minimumHeaderSize || headerSize > size
        || (bytes[headerProtocolIndex] & protocolMajorMask) > highestSupportedMajor) {
        return FitImageOutcome::Declined;
    }
    const std::uint64_t dataEnd = headerSize + std::uint64_t{LoadLittle32(bytes + headerDataSizeIndex)};
    // The decoder stops at the data's CRC: bytes past it are never read.
    if (dataEnd + crcByteCount > size) {
        return FitImageOutcome::Declined;
    }
    const auto checked = static_cast<std::size_t>(dataEnd + crcByteCount);
    CrcSum crc(bytes, checked, checked >= options.crcThreadBytes);

    std::uint8_t invalidRecord[fitRecordBufferSize];
    std::memset(invalidRecord, 0, sizeof invalidRecord);
    FillWithInvalid(FindMessageProfile(fitRecordMessage), invalidRecord);

    Scan scan;
    try {
        if (!ScanMessages(bytes, headerSize, static_cast<std::size_t>(dataEnd), invalidRecord,
                          std::max<std::size_t>(1, options.recordsPerChunk), scan)) {
            return FitImageOutcome::Declined;
        }
    } catch (const std::bad_alloc&) {
        return FitImageOutcome::Declined;
    }

    std::vector<SegmentPlace> segments;
    std::vector<LapClosing> closings;
    PlaceSegments(scan, list, sink, segments, closings);
    SizeSegments(list, segments);
    FillPoints(scan, bytes, list, segments, std::max<std::size_t>(1, options.chunksPerThread));
    SetEarliestTimes(scan, list, segments);

    LocalTimeConverter localTimes;
    for (const LapClosing& closing : closings) {
        CloseLap(SegmentAt(list, segments[closing.segment]), closing.lap, localTimes);
    }

    if (crc.Result() != 0) {
        failure = decodeErrorText;
        return FitImageOutcome::Failed;
    }
    return FitImageOutcome::Read;
}

} // namespace drovik
