/*
 * Builds large GPX and TCX texts in memory from the point index alone, so equal arguments give
 * equal bytes. Both generators take time, position and elevation from the same helpers, and point
 * i therefore has the same values in either format. GPX breaks its points into track segments, TCX
 * into laps with totals. The points per segment must be at least 1, since they serve as a divisor
 * in one generator and as the loop step in the other.
 */
#include "xml_activity_generator.h"

#include "model/text.h"

#include <algorithm>

namespace drovik::bench {

namespace {

constexpr long secondsPerMinute = 60;
constexpr long secondsPerHour = 3600;
constexpr long secondsPerDay = 86400;
// Tied to the month 4 in TimeText and to the Id written out in GenerateTcx; all three must change
// together.
constexpr long startDay = 3; // 2012-04-03
constexpr long daysInApril = 30;

// The time text of `offset` seconds after the start, rolling into May.
std::string TimeText(long offset)
{
    // Whole days move the date: offset 2,419,200 is 28 days, so day 31 becomes 1 May. Only one
    // month end is handled, so offsets must stay below 59 days, or 5,097,600 seconds.
    long day = startDay + offset / secondsPerDay;
    long month = 4;
    if (day > daysInApril) {
        day -= daysInApril;
        month = 5;
    }
    const long inDay = offset % secondsPerDay;
    // The remainder splits from left to right: offset 999,999 leaves 49,599 seconds after 11 days,
    // giving 2012-04-14T13:46:39Z.
    return PrintC("2012-%02ld-%02ldT%02ld:%02ld:%02ldZ", month, day, inDay / secondsPerHour,
                  inDay % secondsPerHour / secondsPerMinute, inDay % secondsPerMinute);
}

// A gentle walk north-east with a wavy elevation.
double Latitude(std::size_t i) { return 51.5 + static_cast<double>(i % 100000) * 1e-6; }
// Point 100,000 is back at the starting position. A step of 1.3e-6 degrees still shows in the
// seven decimals written, so neighbouring points differ.
double Longitude(std::size_t i) { return -0.1 + static_cast<double>(i % 100000) * 1.3e-6; }
// Climbs from 10.0 to 29.9 over 200 points, then drops back to 10.0.
double Elevation(std::size_t i) { return 10.0 + static_cast<double>(i % 200) * 0.1; }

} // namespace

std::string GenerateGpx(std::size_t pointCount, std::size_t pointsPerSegment)
{
    std::string text;
    // A point takes at most 133 bytes, so 160 leaves room for the header and the breaks between
    // long segments.
    text.reserve(pointCount * 160);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<gpx version=\"1.1\" creator=\"drovik bench\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\">\r\n"
            "  <trk>\r\n    <name>Generated</name>\r\n";
    for (std::size_t i = 0; i < pointCount; ++i) {
        // Each break after the first also closes the segment before it, and the last one is closed
        // after the loop. Five points in twos break at 0, 2 and 4, giving segments of 2, 2 and 1.
        if (i % pointsPerSegment == 0) {
            text += i == 0 ? "    <trkseg>\r\n" : "    </trkseg>\r\n    <trkseg>\r\n";
        }
        text += PrintC("      <trkpt lat=\"%.7f\" lon=\"%.7f\">\r\n"
               "        <ele>%.1f</ele>\r\n"
               "        <time>%s</time>\r\n"
               "      </trkpt>\r\n",
               Latitude(i), Longitude(i), Elevation(i), TimeText(static_cast<long>(i)).c_str());
    }
    text += "    </trkseg>\r\n  </trk>\r\n</gpx>\r\n";
    return text;
}

std::string GenerateTcx(std::size_t pointCount, std::size_t pointsPerSegment)
{
    std::string text;
    text.reserve(pointCount * 300);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<TrainingCenterDatabase "
            "xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\r\n"
            "  <Activities>\r\n    <Activity Sport=\"Running\">\r\n"
            "      <Id>2012-04-03T00:00:00Z</Id>\r\n";
    for (std::size_t first = 0; first < pointCount; first += pointsPerSegment) {
        // The last lap may be short, and its totals follow its real size: five points in twos end
        // with a lap of 1 second and 3 metres. The distance is a flat 3 metres a point, not
        // derived from the positions.
        const std::size_t end = std::min(pointCount, first + pointsPerSegment);
        text += PrintC("      <Lap StartTime=\"%s\">\r\n"
               "        <TotalTimeSeconds>%zu</TotalTimeSeconds>\r\n"
               "        <DistanceMeters>%zu</DistanceMeters>\r\n"
               "        <Track>\r\n",
               TimeText(static_cast<long>(first)).c_str(), end - first, (end - first) * 3);
        for (std::size_t i = first; i < end; ++i) {
            text += PrintC(    "          <Trackpoint>\r\n"
                   "            <Time>%s</Time>\r\n"
                   "            <Position>\r\n"
                   "              <LatitudeDegrees>%.7f</LatitudeDegrees>\r\n"
                   "              <LongitudeDegrees>%.7f</LongitudeDegrees>\r\n"
                   "            </Position>\r\n"
                   "            <AltitudeMeters>%.1f</AltitudeMeters>\r\n"
                   "          </Trackpoint>\r\n",
                   TimeText(static_cast<long>(i)).c_str(), Latitude(i), Longitude(i),
                   Elevation(i));
        }
        text += "        </Track>\r\n      </Lap>\r\n";
    }
    text += "    </Activity>\r\n  </Activities>\r\n</TrainingCenterDatabase>\r\n";
    return text;
}

} // namespace drovik::bench
