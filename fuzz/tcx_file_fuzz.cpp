// Any bytes, opened as a .tcx file over an earlier file: the TCX reader, the
// whole load pipeline and the table in every mode; and the reading in small
// chunks on several threads against the reading in one pass.
#include "fuzz_support.h"

#include "model/message_sink.h"
#include "model/parse_list.h"
#include "readers/tcx_reader.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

bool SameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameSegment(const drovik::ParseSegment& u, const drovik::ParseSegment& v)
{
    if (u.pointCount() != v.pointCount() || !SameBits(u.earliestTime, v.earliestTime)
        || !SameBits(u.lapDuration, v.lapDuration) || !SameBits(u.lapDistance, v.lapDistance)
        || !(u.lapStart == v.lapStart) || !(u.lapFinish == v.lapFinish)) {
        return false;
    }
    for (int p = 0; p < u.pointCount(); ++p) {
        const drovik::ParsePoint& m = u.points[p];
        const drovik::ParsePoint& n = v.points[p];
        if (!SameBits(m.latitude, n.latitude) || !SameBits(m.longitude, n.longitude)
            || !SameBits(m.elevation, n.elevation) || !(m.calendarTime == n.calendarTime)
            || !SameBits(m.timeValue, n.timeValue)) {
            return false;
        }
    }
    return true;
}

bool SameList(const drovik::ParseList& a, const drovik::ParseList& b)
{
    if (a.kind != b.kind || a.count() != b.count()) {
        return false;
    }
    for (int i = 0; i < a.count(); ++i) {
        const drovik::ParseActivity& x = a.activities[i];
        const drovik::ParseActivity& y = b.activities[i];
        if (x.name != y.name || x.segmentCount() != y.segmentCount()) {
            return false;
        }
        for (int s = 0; s < x.segmentCount(); ++s) {
            if (!SameSegment(x.segments[s], y.segments[s])) {
                return false;
            }
        }
    }
    return true;
}

void CompareChunkedReading(const std::uint8_t* data, std::size_t size)
{
    const std::string path = drovik::fuzz::WriteScratchFile(data, size, ".tcx");
    drovik::ChunkingOptions onePass;
    onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
    drovik::ChunkingOptions chunked;
    chunked.chunkBytes = 1 + drovik::fuzz::InputHash(data, size) % 251;
    chunked.smallFileBytes = 1;
    chunked.threads = 3;
    drovik::RecordingMessageSink expectedSink;
    drovik::RecordingMessageSink sink;
    drovik::ParseList expected;
    drovik::ParseList list;
    const bool expectedAccepted = drovik::ReadTcxParseList(path, expectedSink, expected, onePass);
    const bool accepted = drovik::ReadTcxParseList(path, sink, list, chunked);
    drovik::fuzz::Check(accepted == expectedAccepted, "chunked reading accepted differently");
    drovik::fuzz::Check(sink.messages == expectedSink.messages,
                        "chunked reading showed other messages");
    drovik::fuzz::Check(SameList(list, expected), "chunked reading gave another list");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    drovik::fuzz::ExerciseFileLoad(data, size, ".tcx");
    CompareChunkedReading(data, size);
    return 0;
}
