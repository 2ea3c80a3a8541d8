/*
 * Builds small activity files and archives in memory, so that a test can read known content
 * without a sample on disk. The GPX and TCX texts are pasted together from fixed XML and formatted
 * lines, with point positions taken from a running counter. The gzip and zip functions both go
 * through Deflated, which compresses in one call, and the zip writer puts its binary fields down
 * through PutLittle. Nothing is kept between calls, so the functions can be used in any order.
 */
#include "support/fixtures.h"

#include "model/text.h"

#include <zlib.h>

namespace drovik::test {

// Years are counted from 1900 and months from 0, as in the C library's tm: 2012, 4, 3 is stored as
// 112, 3, 3. Nothing is range-checked or normalised.
CalendarTime CalendarAt(int year, int month, int day, int hour, int minute, int second)
{
    CalendarTime time;
    time.year = year - 1900;
    time.month = month - 1;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

// Names go in unescaped, so they must already be valid XML text. The minute is s / 60 with no
// carry into the hour, so seconds run from 0 to 3599: 75 becomes 09:01:15.
std::string GpxText(const std::vector<GpxTrack>& tracks)
{
    std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n";
    for (const GpxTrack& track : tracks) {
        text += "<trk>\n<name>" + track.name + "</name>\n";
        // Declared outside the segment loop, so latitude keeps climbing across a segment break and
        // starts again at 46 only with the next track.
        int point = 0;
        for (const std::vector<int>& seconds : track.segments) {
            text += "<trkseg>\n";
            for (const int s : seconds) {
                text += PrintC("<trkpt lat=\"%.4f\" lon=\"14.0000\">\n<ele>300</ele>\n"
                               "<time>2021-03-07T09:%02d:%02dZ</time>\n</trkpt>\n",
                               46.0 + 0.001 * point++, s / 60, s % 60);
            }
            text += "</trkseg>\n";
        }
        text += "</trk>\n";
    }
    return text + "</gpx>\n";
}

std::string LappedRunTcxText()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\n"
                       "<Activities>\n<Activity Sport=\"Running\">\n<Id>2021-03-07T09:00:00Z</Id>\n";
    struct Lap {
        int startMinute;
        // XML pasted in after the lap's distance; an empty text leaves the lap without device
        // figures.
        const char* figures;
        int heartRates[3];
    };
    // The first lap's figures differ from what its points hold (maximum 170 against 140, cadence
    // 85 against 80), so a result shows which source it came from. Its timer also differs from its
    // points: 100 s against the 120 s they span.
    const Lap laps[] = {
        {0,
         "<AverageHeartRateBpm><Value>150</Value></AverageHeartRateBpm>\n"
         "<MaximumHeartRateBpm><Value>170</Value></MaximumHeartRateBpm>\n<Cadence>85</Cadence>\n",
         {120, 130, 140}},
        {5, "", {100, 110, 120}},
    };
    // Runs through both laps, so the six points go from 46.0000 to 46.0050 and the second lap
    // carries on north of the first.
    int point = 0;
    for (const Lap& lap : laps) {
        text += PrintC("<Lap StartTime=\"2021-03-07T09:%02d:00Z\">\n<TotalTimeSeconds>100</TotalTimeSeconds>\n"
                       "<DistanceMeters>220</DistanceMeters>\n",
                       lap.startMinute);
        text += lap.figures;
        text += "<Track>\n";
        for (int k = 0; k < 3; ++k) {
            text += PrintC("<Trackpoint>\n<Time>2021-03-07T09:%02d:00Z</Time>\n<Position>\n"
                           "<LatitudeDegrees>%.4f</LatitudeDegrees>\n<LongitudeDegrees>14.0000</LongitudeDegrees>\n"
                           "</Position>\n<HeartRateBpm><Value>%d</Value></HeartRateBpm>\n<Cadence>80</Cadence>\n"
                           "</Trackpoint>\n",
                           lap.startMinute + k, 46.0 + 0.001 * point++, lap.heartRates[k]);
        }
        text += "</Track>\n</Lap>\n";
    }
    return text + "</Activity>\n</Activities>\n</TrainingCenterDatabase>\n";
}

namespace {

// Lowest byte first: 0x04034b50 in 4 bytes comes out as 50 4b 03 04. Bits above the given width
// are dropped without notice.
void PutLittle(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The bytes deflated at once with zlib's `windowBits`: 15 + 16 for a gzip
// header and trailer around the data, -15 for raw deflate data, as zip
// members hold it. Empty when zlib refuses.
std::string Deflated(const std::string& bytes, int windowBits)
{
    // Zeroed so that zlib finds null allocator hooks and uses its own.
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // All output must fit in this one buffer, because deflate is called only once. The bound
    // depends on the stream's settings, so it is asked for after the init.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // Any status but Z_STREAM_END means an unfinished stream, which is dropped whole. Even empty
    // input deflates to a few bytes, so an empty result always means failure.
    out.resize(status == Z_STREAM_END ? stream.total_out : 0);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string GzipBytes(const std::string& bytes)
{
    return Deflated(bytes, 15 + 16);
}

// Builds two buffers in step: local headers with data go to the archive, matching directory
// entries to the side, to be appended once the last member is written. An empty list gives just
// the 22-byte end record.
std::string ZipBytes(const std::vector<ZipEntry>& entries)
{
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const std::string data = entry.deflated ? Deflated(entry.bytes, -15) : entry.bytes;
        // A given method changes only the label in the headers; `deflated` alone decides how the
        // data is stored.
        const std::uint16_t method = entry.method != 0 ? entry.method : (entry.deflated ? 8 : 0);
        // Taken over the bytes before deflating, as zip requires. XOR with 0 leaves it true, while
        // a change of 1 flips its lowest bit.
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size())))
            ^ entry.crcChange;
        // Any negative value means the true size, so 0 can be given as a false one. The compressed
        // size written is always the real one.
        const std::uint64_t size = entry.sizeGiven >= 0 ? static_cast<std::uint64_t>(entry.sizeGiven)
                                                        : entry.bytes.size();
        const std::uint16_t flags = entry.encrypted ? 1 : 0;
        // Read before the header is appended, since the directory must point at the header's
        // start. A header takes 30 bytes plus the name: after a first member "a.gpx" with 10
        // stored bytes, the second starts at 45.
        const std::uint64_t offset = archive.size();
        // The local header, then the data.
        PutLittle(archive, 0x04034b50, 4);
        PutLittle(archive, 20, 2);
        PutLittle(archive, flags, 2);
        PutLittle(archive, method, 2);
        PutLittle(archive, 0, 4); // time and date
        PutLittle(archive, crc, 4);
        PutLittle(archive, data.size(), 4);
        PutLittle(archive, size, 4);
        PutLittle(archive, entry.name.size(), 2);
        PutLittle(archive, 0, 2);
        archive += entry.name;
        archive += data;
        // Its central directory entry.
        PutLittle(directory, 0x02014b50, 4);
        // Version made by, then version needed; the local header has only the second.
        PutLittle(directory, 20, 2);
        PutLittle(directory, 20, 2);
        PutLittle(directory, flags, 2);
        PutLittle(directory, method, 2);
        PutLittle(directory, 0, 4);
        PutLittle(directory, crc, 4);
        PutLittle(directory, data.size(), 4);
        PutLittle(directory, size, 4);
        PutLittle(directory, entry.name.size(), 2);
        PutLittle(directory, 0, 2); // extra
        PutLittle(directory, 0, 2); // comment
        PutLittle(directory, 0, 2); // disk
        PutLittle(directory, 0, 2); // internal attributes
        PutLittle(directory, 0, 4); // external attributes
        PutLittle(directory, offset, 4);
        directory += entry.name;
    }
    // Must be read before the directory is appended, or it would point past it.
    const std::uint64_t directoryOffset = archive.size();
    archive += directory;
    PutLittle(archive, 0x06054b50, 4);
    PutLittle(archive, 0, 2);
    PutLittle(archive, 0, 2);
    // Members on this disk, then in total: the same number, as there is one disk.
    PutLittle(archive, entries.size(), 2);
    PutLittle(archive, entries.size(), 2);
    PutLittle(archive, directory.size(), 4);
    PutLittle(archive, directoryOffset, 4);
    PutLittle(archive, 0, 2);
    return archive;
}

} // namespace drovik::test
