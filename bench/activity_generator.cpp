/*
 * Builds a synthetic activity from a plan and returns it as a complete GPX, TCX or FIT file held
 * in a string. GeneratePoints is the one source of data: each of the three writers calls it with
 * the plan, then walks the laps from LapStart(lap) up to LapStart(lap + 1) and formats the points
 * in order. No state outlives a call, since the random generators are locals seeded from the plan.
 * The order of the random draws is part of the output, so adding, dropping or moving a draw
 * changes what the later points get for the same seed.
 */
#include "activity_generator.h"

#include "support/fit_writer.h"

#include <cmath>
#include <cstdio>

namespace drovik::bench {

namespace {

constexpr std::int64_t startUnixTime = 1333411200; // 2012-04-03T00:00:00Z
constexpr std::int64_t secondsPerDay = 86400;
// FIT counts its seconds from 1989-12-31T00:00:00Z, which is this Unix time. The start time thus
// becomes 1333411200 - 631065600 = 702345600 in a FIT message.
constexpr std::int64_t fitEpochOffsetSeconds = 631065600;
constexpr double pi = 3.141592653589793;
constexpr double metresPerDegreeLatitude = 111320.0;
constexpr double startLatitude = 51.5;
constexpr double startLongitude = -0.1;
// FIT stores angles as signed 32-bit semicircles, 2^31 of them to 180 degrees, so 51.5 degrees
// becomes 614418933.
constexpr double semicirclesPerDegree = 2147483648.0 / 180.0;
// Points are one second apart, so this bound serves as a number of points as well.
constexpr std::size_t longestStopSeconds = 120;

// splitmix64: a tiny generator whose sequence is fixed by its seed alone,
// unlike the standard library's distributions.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state_(seed)
    {
    }

    // Steps the state by a fixed constant and returns a mixed copy of it; the mixing is never fed
    // back into the state. Unsigned arithmetic wraps by definition, so the sequence is the same on
    // every platform. Unit keeps the top 53 bits of the result, as many as a double holds exactly.
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};

// "YYYY-MM-DDThh:mm:ssZ" of a Unix time, by the civil calendar.
using TimeText = char[80];

// Needs a time at or after 1970, because / and % round towards zero and would give a negative time
// of day before it. For 1333411200 the days are 15433 and the rest of the day is 0, which comes
// out as 2012-04-03T00:00:00Z.
void WriteTimeText(TimeText& text, std::int64_t unixTime)
{
    const std::int64_t days = unixTime / secondsPerDay;
    const std::int64_t inDay = unixTime % secondsPerDay;
    // Days to year, month and day (Howard Hinnant's civil_from_days).
    const std::int64_t z = days + 719468;
    // An era is 400 years of 146097 days, after which the calendar repeats. Day 15433 gives z =
    // 734901, era 5 and day 4416 of that era.
    const std::int64_t era = z / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    // Years are counted from 1 March here, so a leap day falls at the end of a year and shifts no
    // month. In the example yearOfEra is 12 and dayOfYear is 4416 - 4383 = 33.
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March as 0, so 1 is April, while 10 and 11 are January and February.
    // Those two belong to the next civil year, hence the 1 added to the year below.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The parameter is a reference to the array, so sizeof gives its 80 bytes; with a plain char
    // pointer it would give the size of the pointer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay % 3600 / 60), static_cast<int>(inDay % 60));
}

// Formats one piece into a stack buffer and appends it. Each call must produce fewer than 512
// characters, because snprintf returns the full length even when it cuts the text, and that length
// is what is appended. Split longer pieces over several calls.
void Append(std::string& text, const char* format, auto... values)
{
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, format, values...);
    text.append(buffer, static_cast<std::size_t>(length));
}

// Places the halts at equal fractions of the activity. With the default plan they begin at points
// 166666, 333333, 500000, 666666 and 833333 and last 120 points each. A plan of 1000 points gets
// halts of 20, one of fewer than 50 points gets none, and neither does a stopCount of 0.
bool IsInStop(const ActivityPlan& plan, std::size_t index)
{
    const std::size_t length = std::min(longestStopSeconds, plan.pointCount / 50);
    for (std::size_t k = 1; k <= plan.stopCount; ++k) {
        const std::size_t begin = k * plan.pointCount / (plan.stopCount + 1);
        // The point at begin is still reached by moving; the halt is the points after it, 166667
        // to 166786 in the default plan, which repeat its position.
        if (index > begin && index <= begin + length) {
            return true;
        }
    }
    return false;
}

} // namespace

std::size_t LapStart(const ActivityPlan& plan, std::size_t lap)
{
    // Multiplying before dividing spreads the remainder, so laps differ by at most one point: 1000
    // points in 3 laps start at 0, 333 and 666. lapCount must not be 0. With more laps than points
    // some laps are empty, their start equal to the next one's.
    return lap * plan.pointCount / plan.lapCount;
}

std::vector<GeneratedPoint> GeneratePoints(const ActivityPlan& plan)
{
    std::vector<GeneratedPoint> points(plan.pointCount);
    Random random(plan.seed);
    // A sequence of its own, so that the points are the same with channels
    // and without.
    Random sensors(plan.seed ^ 0x5EED5EED5EED5EEDULL);
    double latitude = startLatitude;
    double longitude = startLongitude;
    // In radians clockwise from north, as the cosine moves the latitude and the sine the
    // longitude.
    double heading = random.Unit() * 2 * pi;
    double distance = 0;
    for (std::size_t i = 0; i < plan.pointCount; ++i) {
        // The first point stays at the start position. A halted point skips both draws in this
        // block but still takes the elevation draw below.
        if (i > 0 && !IsInStop(plan, i)) {
            // A runner's 2.5 to 3.5 m in a second, turning a little each time.
            const double step = 2.5 + random.Unit();
            heading += (random.Unit() - 0.5) * 0.3;
            latitude += step * std::cos(heading) / metresPerDegreeLatitude;
            // A degree of longitude shrinks with the cosine of the latitude, to about 69,300 m at
            // 51.5 degrees. Without the division the track would be squeezed from east to west and
            // disagree with the distance.
            longitude += step * std::sin(heading)
                / (metresPerDegreeLatitude * std::cos(latitude * pi / 180));
            distance += step;
        }
        GeneratedPoint& point = points[i];
        point.latitude = latitude;
        point.longitude = longitude;
        const double wave = 40 * std::sin(static_cast<double>(i) / 900.0)
            + 8 * std::sin(static_cast<double>(i) / 97.0);
        // Rounded to a tenth of a metre, the precision that the GPX and TCX texts print.
        point.elevation = std::round((120 + wave + random.Unit()) * 10) / 10;
        point.distance = distance;
        point.unixTime = startUnixTime + static_cast<std::int64_t>(i);
        const bool halted = i > 0 && IsInStop(plan, i);
        point.heartRate = static_cast<int>(std::lround(
            135 + 35 * std::sin(static_cast<double>(i) / 1200.0) + 6 * sensors.Unit()
            - (halted ? 20 : 0)));
        // Cadence and power draw from their generator only while moving, so a moving point takes
        // three sensor draws and a halted one takes one. The remainder gives a cadence of 80 to
        // 95.
        point.cadence = halted ? 0 : static_cast<int>(80 + sensors.Next() % 16);
        point.power = halted ? 0
                             : static_cast<int>(std::lround(
                                   220 + 60 * std::sin(static_cast<double>(i) / 300.0)
                                   + 40 * sensors.Unit()));
        // Of the point alone, so that the other channels stay as they were.
        point.temperature = static_cast<int>(std::lround(12 + 9 * std::sin(static_cast<double>(i) / 5000.0)));
    }
    return points;
}

std::string GenerateGpx(const ActivityPlan& plan)
{
    const std::vector<GeneratedPoint> points = GeneratePoints(plan);
    std::string text;
    // Only an estimate of the final size, which saves repeated regrowth of a text of some 140 MB
    // for the default plan; a wrong guess costs time, not correctness.
    text.reserve(plan.pointCount * (plan.channels ? 360 : 140) + 1024);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<gpx version=\"1.1\" creator=\"drovik bench\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\"";
    // The prefix has to be declared on the root element whenever the points use it, so the same
    // flag governs this attribute and the extensions below.
    if (plan.channels) {
        text += " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"";
    }
    text += ">\r\n"
            "  <trk>\r\n    <name>Generated</name>\r\n";
    TimeText time;
    for (std::size_t lap = 0; lap < plan.lapCount; ++lap) {
        text += "    <trkseg>\r\n";
        for (std::size_t i = LapStart(plan, lap); i < LapStart(plan, lap + 1); ++i) {
            const GeneratedPoint& p = points[i];
            WriteTimeText(time, p.unixTime);
            // Seven decimals of a degree resolve about 1 cm on the ground, well below the length
            // of a step.
            Append(text,
                   "      <trkpt lat=\"%.7f\" lon=\"%.7f\">\r\n"
                   "        <ele>%.1f</ele>\r\n"
                   "        <time>%s</time>\r\n",
                   p.latitude, p.longitude, p.elevation, time);
            if (plan.channels) {
                Append(text,
                       "        <extensions>\r\n"
                       "          <power>%d</power>\r\n"
                       "          <gpxtpx:TrackPointExtension>\r\n"
                       "            <gpxtpx:hr>%d</gpxtpx:hr>\r\n"
                       "            <gpxtpx:cad>%d</gpxtpx:cad>\r\n"
                       "            <gpxtpx:atemp>%d</gpxtpx:atemp>\r\n"
                       "          </gpxtpx:TrackPointExtension>\r\n"
                       "        </extensions>\r\n",
                       p.power, p.heartRate, p.cadence, p.temperature);
            }
            text += "      </trkpt>\r\n";
        }
        text += "    </trkseg>\r\n";
    }
    text += "  </trk>\r\n</gpx>\r\n";
    return text;
}

std::string GenerateTcx(const ActivityPlan& plan)
{
    const std::vector<GeneratedPoint> points = GeneratePoints(plan);
    std::string text;
    text.reserve(plan.pointCount * (plan.channels ? 640 : 400) + 1024);
    TimeText time;
    WriteTimeText(time, startUnixTime);
    Append(text,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<TrainingCenterDatabase "
           "xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\"%s>\r\n"
           "  <Activities>\r\n    <Activity Sport=\"Running\">\r\n"
           "      <Id>%s</Id>\r\n",
           plan.channels ? " xmlns:ns3=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\""
                         : "",
           time);
    for (std::size_t lap = 0; lap < plan.lapCount; ++lap) {
        const std::size_t first = LapStart(plan, lap);
        const std::size_t end = LapStart(plan, lap + 1);
        // An empty lap has no first or last point, and points[end - 1] would index before the
        // vector when end is 0. With 3 points in 8 laps, only laps 2, 5 and 7 are written.
        if (first == end) {
            continue;
        }
        // The one text buffer serves the lap and then each of its points; Append has copied it out
        // before it is overwritten.
        WriteTimeText(time, points[first].unixTime);
        // A lap lasts until the next one starts, a second after its last point.
        Append(text,
               "      <Lap StartTime=\"%s\">\r\n"
               "        <TotalTimeSeconds>%zu</TotalTimeSeconds>\r\n"
               "        <DistanceMeters>%.1f</DistanceMeters>\r\n"
               "        <Intensity>Active</Intensity>\r\n"
               "        <TriggerMethod>Distance</TriggerMethod>\r\n"
               "        <Track>\r\n",
               time, end - first, points[end - 1].distance - points[first].distance);
        for (std::size_t i = first; i < end; ++i) {
            const GeneratedPoint& p = points[i];
            WriteTimeText(time, p.unixTime);
            Append(text,
                   "          <Trackpoint>\r\n"
                   "            <Time>%s</Time>\r\n"
                   "            <Position>\r\n"
                   "              <LatitudeDegrees>%.7f</LatitudeDegrees>\r\n"
                   "              <LongitudeDegrees>%.7f</LongitudeDegrees>\r\n"
                   "            </Position>\r\n"
                   "            <AltitudeMeters>%.1f</AltitudeMeters>\r\n"
                   "            <DistanceMeters>%.1f</DistanceMeters>\r\n",
                   time, p.latitude, p.longitude, p.elevation, p.distance);
            if (plan.channels) {
                Append(text,
                       "            <HeartRateBpm>\r\n"
                       "              <Value>%d</Value>\r\n"
                       "            </HeartRateBpm>\r\n"
                       "            <Cadence>%d</Cadence>\r\n"
                       "            <Extensions>\r\n"
                       "              <ns3:TPX>\r\n"
                       "                <ns3:Watts>%d</ns3:Watts>\r\n"
                       "              </ns3:TPX>\r\n"
                       "            </Extensions>\r\n",
                       p.heartRate, p.cadence, p.power);
            }
            text += "          </Trackpoint>\r\n";
        }
        text += "        </Track>\r\n      </Lap>\r\n";
    }
    text += "    </Activity>\r\n  </Activities>\r\n</TrainingCenterDatabase>\r\n";
    return text;
}

// Every message kind is defined under a local number before data is written under that number, and
// the values of a Data call must follow the order of the fields in its Define. The records of a
// lap come before its lap message, and the session and activity messages close the file.
std::string GenerateFit(const ActivityPlan& plan)
{
    using drovik::test::FitWriter;
    const std::vector<GeneratedPoint> points = GeneratePoints(plan);
    const auto fitTime = [](std::int64_t unixTime) {
        return static_cast<std::uint64_t>(unixTime - fitEpochOffsetSeconds);
    };
    // The step through int32 and uint32 keeps a negative angle as its 32-bit two's complement,
    // without sign bits spilling into the upper half. A longitude of -0.1 rounds to -1193046 and
    // is passed on as 4293774250.
    const auto semicircles = [](double degrees) {
        return static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(degrees * semicirclesPerDegree))));
    };
    FitWriter writer;
    // File id (type 4: activity), record, lap, session and activity messages.
    // Records: timestamp, position and altitude, and with channels
    // heart_rate (uint8), cadence (uint8), power (uint16) and temperature
    // (sint8).
    std::vector<drovik::test::FitField> recordFields = {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85},
                                                  {2, 2, 0x84}};
    // These four fields extend the definition only with channels, so the two Data branches below
    // must change together with it.
    if (plan.channels) {
        recordFields.insert(recordFields.end(), {{3, 1, 0x02}, {4, 1, 0x02}, {7, 2, 0x84}, {13, 1, 0x01}});
    }
    writer.Define(0, 0, {{0, 1, 0x00}, {4, 4, 0x86}})
        .Data(0, {4, fitTime(startUnixTime)})
        .Define(1, 20, recordFields)
        .Define(2, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {7, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}});
    for (std::size_t lap = 0; lap < plan.lapCount; ++lap) {
        const std::size_t first = LapStart(plan, lap);
        const std::size_t end = LapStart(plan, lap + 1);
        if (first == end) {
            continue;
        }
        for (std::size_t i = first; i < end; ++i) {
            const GeneratedPoint& p = points[i];
            // FIT altitude is in fifths of a metre above -500 m, which keeps heights below sea
            // level unsigned: 120.4 m becomes 620.4 * 5 = 3102.
            const std::uint64_t altitude =
                static_cast<std::uint64_t>(std::lround((p.elevation + 500) * 5));
            if (plan.channels) {
                writer.Data(1, {fitTime(p.unixTime), semicircles(p.latitude),
                                semicircles(p.longitude), altitude,
                                static_cast<std::uint64_t>(p.heartRate),
                                static_cast<std::uint64_t>(p.cadence),
                                static_cast<std::uint64_t>(p.power),
                                static_cast<std::uint64_t>(static_cast<std::uint8_t>(p.temperature))});
            } else {
                writer.Data(1, {fitTime(p.unixTime), semicircles(p.latitude),
                                semicircles(p.longitude), altitude});
            }
        }
        const std::uint64_t milliseconds = (end - first) * 1000;
        // Lap distances are hundredths of a metre, the scale of the FIT field, while the times
        // above are thousandths of a second.
        const auto centimetres = static_cast<std::uint64_t>(
            std::lround((points[end - 1].distance - points[first].distance) * 100));
        // Elapsed and timer time are the same value, since the generated activity halts but never
        // pauses its timer.
        writer.Data(2, {fitTime(points[end - 1].unixTime), fitTime(points[first].unixTime),
                        milliseconds, milliseconds, centimetres});
    }
    // A plan without points still yields a file, whose closing messages carry the start time and
    // zero totals.
    const std::int64_t last = points.empty() ? startUnixTime : points.back().unixTime;
    // Two million points make 2,000,000,000 ms, which still fits the four-byte field; beyond
    // 4,294,967 points it would not.
    const std::uint64_t totalMilliseconds = plan.pointCount * 1000;
    const auto totalCentimetres = static_cast<std::uint64_t>(
        std::lround((points.empty() ? 0.0 : points.back().distance) * 100));
    writer.Define(3, 18, {{253, 4, 0x86}, {2, 4, 0x86}, {7, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Data(3, {fitTime(last), fitTime(startUnixTime), totalMilliseconds, totalMilliseconds,
                  totalCentimetres})
        .Define(4, 34, {{253, 4, 0x86}, {0, 4, 0x86}, {1, 2, 0x84}, {2, 1, 0x00}, {3, 1, 0x00},
                        {4, 1, 0x00}})
        .Data(4, {fitTime(last), totalMilliseconds, 1, 0, 26, 1});
    return writer.File();
}

} // namespace drovik::bench
