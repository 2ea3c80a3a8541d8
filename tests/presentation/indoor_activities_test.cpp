// Activities whose points have no positions but the device's own distance:
// a treadmill run in TCX, a ride on a trainer in FIT, read, measured and
// shown as any other; and files with positions, whose points without one
// are dropped as they always were.
#include "presentation/load_pipeline.h"

#include "model/text.h"
#include "presentation/entry.h"

#include "presentation/numbers_export.h"
#include "presentation/profile_series.h"
#include "presentation/statistics_table.h"
#include "presentation/table_export.h"
#include "readers/chunked_reading.h"
#include "readers/fit/fit_image_reader.h"
#include "readers/fit/fit_reader.h"
#include "readers/tcx_reader.h"

#include "support/fit_writer.h"
#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace drovik {
namespace {

// A trackpoint of a TCX fixture, `seconds` after the lap's start.
struct TcxPoint {
    int seconds = 0;
    std::optional<double> distance; // <DistanceMeters>
    bool position = false;          // a <Position> at the distance's metres north of the start
    int heartRate = 0;              // 0: none
    int watts = 0;                  // 0: none
};

struct TcxLap {
    std::vector<TcxPoint> points;
    double totalSeconds = 0;
    double totalMetres = 0;
};

// A TCX file of one running activity, each element on a line of its own
// as watches write them; `oneLine` writes a trackpoint's time and distance
// on one line, which the reader takes the long way.
std::string TcxText(const std::vector<TcxLap>& laps, bool oneLine = false)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<TrainingCenterDatabase xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\n"
                       "<Activities>\n<Activity Sport=\"Running\">\n<Id>2026-01-10T07:00:00Z</Id>\n";
    for (const TcxLap& lap : laps) {
        const int start = lap.points.empty() ? 0 : lap.points.front().seconds;
        text += PrintC("<Lap StartTime=\"2026-01-10T07:%02d:%02dZ\">\n", start / 60, start % 60);
        text += PrintC("<TotalTimeSeconds>%g</TotalTimeSeconds>\n<DistanceMeters>%g</DistanceMeters>\n<Track>\n",
                       lap.totalSeconds, lap.totalMetres);
        for (const TcxPoint& p : lap.points) {
            text += "<Trackpoint>\n";
            text += PrintC("<Time>2026-01-10T07:%02d:%02dZ</Time>", p.seconds / 60, p.seconds % 60);
            text += oneLine ? "" : "\n";
            if (p.position) {
                // A metre north is 1/111195 of a degree, near enough.
                text += PrintC("<Position>\n<LatitudeDegrees>%.7f</LatitudeDegrees>\n"
                               "<LongitudeDegrees>7.0</LongitudeDegrees>\n</Position>\n",
                               46.0 + p.distance.value_or(0) / 111195.0);
            }
            if (p.distance) {
                text += PrintC("<DistanceMeters>%.2f</DistanceMeters>\n", *p.distance);
            }
            if (p.heartRate > 0) {
                text += PrintC("<HeartRateBpm>\n<Value>%d</Value>\n</HeartRateBpm>\n", p.heartRate);
            }
            if (p.watts > 0) {
                text += PrintC("<Extensions>\n<ns3:TPX>\n<ns3:Watts>%d</ns3:Watts>\n</ns3:TPX>\n</Extensions>\n",
                               p.watts);
            }
            text += "</Trackpoint>\n";
        }
        text += "</Track>\n</Lap>\n";
    }
    return text + "</Activity>\n</Activities>\n</TrainingCenterDatabase>\n";
}

// A treadmill lap: a point every 5 s for 215 points at 2.8 m/s, a pause of
// ten points standing on the belt, heart rate at each point.
TcxLap TreadmillLap()
{
    TcxLap lap;
    double metres = 0;
    for (int i = 0; i < 215; ++i) {
        lap.points.push_back({5 * i, metres, false, 120 + i % 30, 0});
        metres += i >= 100 && i < 110 ? 0 : 14;
    }
    lap.totalSeconds = 5 * 214;
    lap.totalMetres = lap.points.back().distance.value();
    return lap;
}

struct Loaded {
    LoadOutcome outcome = LoadOutcome::ReaderFailed;
    WindowState state;
    TableView view;
    std::vector<std::string> messages;
};

Loaded Load(const std::string& name, const std::string& bytes, bool km = true)
{
    test::TemporaryFolder folder;
    Loaded loaded;
    loaded.state.useMiles = !km;
    loaded.view.withLists = true;
    loaded.view.figureChoice.available = true; // --columns all
    RecordingMessageSink sink;
    loaded.outcome = LoadActivityFile(loaded.state, loaded.view, folder.Write(name, bytes), sink);
    loaded.messages = sink.messages;
    return loaded;
}

const Activity& OnlyActivity(const Loaded& loaded)
{
    EXPECT_EQ(loaded.state.loadedFile.activityCount(), 1);
    return loaded.state.loadedFile.activities.at(0);
}

// The points' own distance: the sum of the legs, the steps between
// segments included.
double PointsDistance(const Activity& activity)
{
    return activity.cumulativeDistance.empty() ? 0 : activity.cumulativeDistance.back();
}

std::string FigureText(const TableView& view, std::size_t row, FigureColumn column)
{
    for (std::size_t c = 0; c < view.figureColumns.size(); ++c) {
        if (view.figureColumns[c] == column) {
            return view.figureRows.at(row)[static_cast<std::size_t>(column)];
        }
    }
    return "(not shown)";
}

TEST(IndoorActivities, ATreadmillLapIsMeasuredByTheDevicesDistance)
{
    const TcxLap lap = TreadmillLap();
    Loaded loaded = Load("treadmill.tcx", TcxText({lap}));
    ASSERT_EQ(loaded.outcome, LoadOutcome::Loaded);
    EXPECT_TRUE(loaded.messages.empty());
    const Activity& activity = OnlyActivity(loaded);
    EXPECT_TRUE(activity.measuredByDevice);
    ASSERT_EQ(activity.pointCount(), 215);
    EXPECT_TRUE(std::isnan(activity.points[0].latitude));
    EXPECT_EQ(activity.channels.column(Channel::HeartRate).size(), 215u);

    // The lap's own total, and the legs' sum of the device's distances.
    EXPECT_EQ(activity.distance, lap.totalMetres);
    EXPECT_EQ(PointsDistance(activity), 2856);
    EXPECT_EQ(activity.points[101].legDistance, 0);
    EXPECT_EQ(activity.points[120].legDistance, 14);
    // Ten legs of 5 s standing are the one stop.
    EXPECT_EQ(activity.stoppedTime, 50);
    EXPECT_EQ(activity.movingDistance, 2856);

    EXPECT_EQ(FigureText(loaded.view, 0, FigureColumn::MeasuredBy), "device");
    EXPECT_EQ(TableToNumbers(loaded.state, "treadmill.tcx", {FigureColumn::MeasuredBy}).find(",measured_by\n") !=
                  std::string::npos,
              true);

    // The stop has no position to show.
    ASSERT_EQ(loaded.view.stops.rows.size(), 1u);
    EXPECT_EQ(loaded.view.stops.rows[0][4], "1.40 km");
    EXPECT_EQ(loaded.view.stops.rows[0][6], "");
    EXPECT_EQ(loaded.view.stops.rows[0][7], "");

    // The profile's distance axis is the device's.
    ProfileSeries series;
    ASSERT_TRUE(BuildProfileSeries(loaded.state, completeActivityStretch, series));
    EXPECT_TRUE(series.trackX.empty());
    EXPECT_EQ(series.trackNote, indoorTrackNote);
    EXPECT_DOUBLE_EQ(series.distance.back(), 2.856);

    // 0.5 km windows cover the legs' distance.
    ASSERT_EQ(ApplyEntry(loaded.state, loaded.view, idSegmentLength, "0.5"), EntryResult::Accepted);
    std::string rows;
    for (const TableRow& row : loaded.view.rows) {
        rows += row[0] + " " + row[2] + "\n";
    }
    EXPECT_EQ(rows, "Complete activity 2.86 km\n \nSegment 1 0.50 km\nSegment 2 0.50 km\nSegment 3 0.50 km\n"
                    "Segment 4 0.50 km\nSegment 5 0.50 km\nSegment 6 0.36 km\n");

}

// The quick reads of the usual layout, the long way, and chunks of any
// size give one list.
TEST(IndoorActivities, ATreadmillFileReadsAlikeTheQuickWayTheLongWayAndInChunks)
{
    TcxLap lap = TreadmillLap();
    // A point without a distance, and one whose distance does not read,
    // are skipped; a second distance is not the point's.
    lap.points[3].distance.reset();
    test::TemporaryFolder folder;
    std::string text = TcxText({lap});
    const std::string odd = "<DistanceMeters>56.00</DistanceMeters>\n";
    text.replace(text.find(odd), odd.size(), "<DistanceMeters>fifty</DistanceMeters>\n");
    const std::string second = "<DistanceMeters>70.00</DistanceMeters>\n";
    text.insert(text.find(second) + second.size(), "<DistanceMeters>9000</DistanceMeters>\n");
    for (const bool oneLine : {false, true}) {
        SCOPED_TRACE(oneLine);
        const std::string path =
            folder.Write(oneLine ? "one-line.tcx" : "lines.tcx", oneLine ? TcxText({lap}, true) : text);
        ChunkingOptions onePass;
        onePass.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
        onePass.quickForms = false;
        RecordingMessageSink sink;
        ParseList expected;
        ASSERT_TRUE(ReadTcxParseList(path, sink, expected, onePass));
        EXPECT_TRUE(expected.devicePoints);
        ASSERT_EQ(expected.activities.size(), 1u);
        EXPECT_EQ(expected.activities[0].segments.at(0).points.size(), oneLine ? 214u : 213u);
        // 42 m had no distance, 56 m did not read; 70 m kept its first.
        const ParsePoint& fourth = expected.activities[0].segments[0].points.at(3);
        EXPECT_TRUE(IsDevicePoint(fourth));
        EXPECT_EQ(DeviceDistance(fourth), oneLine ? 56 : 70);

        std::vector<ChunkingOptions> others(1);
        for (const std::size_t bytes : {std::size_t{97}, std::size_t{1000}, std::size_t{1} << 14}) {
            ChunkingOptions chunks;
            chunks.chunkBytes = bytes;
            chunks.smallFileBytes = 1;
            chunks.threads = 3;
            others.push_back(chunks);
        }
        for (const ChunkingOptions& options : others) {
            SCOPED_TRACE(options.chunkBytes);
            ParseList list;
            ASSERT_TRUE(ReadTcxParseList(path, sink, list, options));
            EXPECT_TRUE(list.devicePoints);
            EXPECT_EQ(test::ParseListDifference(list, expected), "");
        }
        EXPECT_TRUE(sink.messages.empty());
    }
}

// Records of a trainer: time, distance, speed, heart rate, cadence, power.
enum Local : std::uint8_t { TrainerLocal, OutdoorLocal, LapLocal, SessionLocal };
constexpr std::uint64_t fitStart = 1000000000;
constexpr std::uint64_t noPosition = 0x7FFFFFFF;
constexpr std::uint64_t noDistance = 0xFFFFFFFF;

test::FitWriter DefinedFit()
{
    test::FitWriter writer;
    writer.Define(TrainerLocal, 20, {{253, 4, 0x86}, {5, 4, 0x86}, {6, 2, 0x84}, {3, 1, 0x02}, {4, 1, 0x02},
                                     {7, 2, 0x84}})
        .Define(OutdoorLocal, 20, {{253, 4, 0x86}, {0, 4, 0x85}, {1, 4, 0x85}, {5, 4, 0x86}, {3, 1, 0x02}})
        .Define(LapLocal, 19, {{253, 4, 0x86}, {2, 4, 0x86}, {7, 4, 0x86}, {8, 4, 0x86}, {9, 4, 0x86}})
        .Define(SessionLocal, 18, {{253, 4, 0x86}, {2, 4, 0x86}, {7, 4, 0x86}, {5, 1, 0x00}});
    return writer;
}

// A ride of two laps of 300 s at 8 m/s, a record a second, each lap's
// message with the distance its records grew by.
std::string TrainerRide()
{
    test::FitWriter w = DefinedFit();
    std::uint64_t centimetres = 0;
    for (std::uint64_t lap = 0; lap < 2; ++lap) {
        const std::uint64_t from = fitStart + 300 * lap;
        for (std::uint64_t t = from; t < from + 300; ++t) {
            w.Data(TrainerLocal, {t, centimetres, 8000, 140 + t % 5, 90, 200 + t % 7});
            centimetres += 800;
        }
        // The lap ends at its last record: 299 legs of 8 m.
        const std::uint64_t lapCentimetres = 299 * 800;
        w.Data(LapLocal, {from + 299, from, 299000, 299000, lapCentimetres});
    }
    w.Data(SessionLocal, {fitStart + 599, fitStart, 599000, 2});
    return w.File();
}

const std::uint8_t* Bytes(const std::string& file)
{
    return reinterpret_cast<const std::uint8_t*>(file.data());
}

TEST(IndoorActivities, ATrainerRideIsMeasuredByTheDevicesDistanceInBothModes)
{
    const std::string file = TrainerRide();
    ParseList streamed;
    streamed.kind = FitLaps;
    RecordingMessageSink sink;
    std::string failure;
    ASSERT_TRUE(ParseFitBytes(Bytes(file), file.size(), streamed, sink, failure)) << failure;
    EXPECT_TRUE(streamed.devicePoints);
    for (const std::size_t perChunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(perChunk);
        FitImageOptions options;
        options.recordsPerChunk = perChunk;
        ParseList whole;
        whole.kind = FitLaps;
        ASSERT_EQ(ParseFitImage(Bytes(file), file.size(), whole, sink, failure, options), FitImageOutcome::Read);
        EXPECT_TRUE(whole.devicePoints);
        EXPECT_EQ(test::ParseListDifference(streamed, whole), "");
    }

    Loaded loaded = Load("trainer.fit", file);
    ASSERT_EQ(loaded.outcome, LoadOutcome::Loaded);
    const Activity& activity = OnlyActivity(loaded);
    EXPECT_TRUE(activity.measuredByDevice);
    ASSERT_EQ(activity.segmentCount(), 2);
    EXPECT_EQ(activity.pointCount(), 600);
    EXPECT_FALSE(activity.channels.column(Channel::Power).empty());
    // Each lap's message holds the distance its records grew by, and the
    // legs give the lap totals' sum to the centimetre.
    for (const Segment& segment : activity.segments) {
        EXPECT_EQ(segment.distance, 2392);
        const std::size_t last = static_cast<std::size_t>(segment.firstPoint + segment.pointCount - 1);
        EXPECT_DOUBLE_EQ(activity.cumulativeDistance[last] - activity.cumulativeDistance[static_cast<std::size_t>(segment.firstPoint)],
                         segment.distance);
    }
    // The legs between the laps' records count along the ride, not in a lap.
    EXPECT_EQ(PointsDistance(activity), 4792);
    EXPECT_EQ(activity.distance, 4784);
    EXPECT_EQ(activity.movingTime, 598);
    EXPECT_EQ(FigureText(loaded.view, 0, FigureColumn::MeasuredBy), "device");
    EXPECT_EQ(FigureText(loaded.view, 0, ChannelFigureColumn(Channel::Power, ChannelFigure::Average)), "203 W");
}

TEST(IndoorActivities, ADistanceThatStepsBackAddsNothing)
{
    TcxLap lap;
    const double metres[] = {0, 10, 20, 5, 15, 25};
    for (int i = 0; i < 6; ++i) {
        lap.points.push_back({10 * i, metres[i], false, 0, 0});
    }
    lap.totalSeconds = 50;
    lap.totalMetres = 40;
    const Loaded loaded = Load("reset.tcx", TcxText({lap}));
    ASSERT_EQ(loaded.outcome, LoadOutcome::Loaded);
    const Activity& activity = OnlyActivity(loaded);
    const double legs[] = {0, 10, 10, 0, 10, 10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(activity.points[static_cast<std::size_t>(i)].legDistance, legs[i]) << i;
    }
    EXPECT_EQ(PointsDistance(activity), 40);
    // The leg that steps back is one standing still.
    EXPECT_EQ(activity.stoppedTime, 10);
}

TEST(IndoorActivities, PointsWithNeitherPositionNorDistanceAreNoActivity)
{
    TcxLap lap;
    for (int i = 0; i < 5; ++i) {
        lap.points.push_back({10 * i, std::nullopt, false, 130, 0});
    }
    const Loaded loaded = Load("nothing.tcx", TcxText({lap}));
    ASSERT_EQ(loaded.outcome, LoadOutcome::Loaded);
    EXPECT_EQ(loaded.state.loadedFile.activityCount(), 0);
    EXPECT_EQ(loaded.view.notice, noActivityNotice);
}

// Everything a file with positions shows, in every unit and form.
std::string Shown(const Loaded& loaded)
{
    WindowState state = loaded.state;
    TableView view = loaded.view;
    std::string shown = TableToText(view) + TableToCsv(view) +
                        TableToNumbers(state, "f", std::vector<FigureColumn>(allFigureColumns.begin(),
                                                                             allFigureColumns.end()));
    for (const auto& row : view.stops.rows) {
        for (const std::string& field : row) {
            shown += field + ";";
        }
    }
    const Activity& activity = state.loadedFile.activities.at(0);
    shown += PrintC("channels %zu %zu %zu %zu\n", activity.channels.column(Channel::HeartRate).size(),
                    activity.channels.column(Channel::Cadence).size(), activity.channels.column(Channel::Power).size(),
                    activity.channels.elevationKnown.size());
    EXPECT_EQ(ApplyEntry(state, view, idSegmentLength, "0.1"), EntryResult::Accepted);
    return shown + TableToText(view);
}

// Points without a position in an activity that has positions are dropped
// with their channels: the figures are those of the file without them, to
// the byte, also where such a point ends a lap or alone carries power.
TEST(IndoorActivities, AFileWithPositionsShowsWhatItShowedWithoutItsPointsWithoutOne)
{
    std::vector<TcxLap> mixed(2);
    std::vector<TcxLap> positioned(2);
    for (std::size_t j = 0; j < 2; ++j) {
        for (int i = 0; i < 40; ++i) {
            const int seconds = static_cast<int>(j) * 400 + 10 * i;
            const bool without = i % 9 == 4 || i == 39;
            const TcxPoint point{seconds, 30.0 * seconds / 10, !without, without ? 0 : 125 + i % 3,
                                 without ? 250 : 0};
            mixed[j].points.push_back(point);
            if (!without) {
                positioned[j].points.push_back(point);
            }
        }
        for (std::vector<TcxLap>* laps : {&mixed, &positioned}) {
            (*laps)[j].totalSeconds = 390;
            (*laps)[j].totalMetres = 1170;
        }
    }
    const Loaded before = Load("mixed.tcx", TcxText(positioned));
    const Loaded after = Load("mixed.tcx", TcxText(mixed));
    ASSERT_EQ(before.outcome, LoadOutcome::Loaded);
    ASSERT_EQ(after.outcome, LoadOutcome::Loaded);
    EXPECT_FALSE(OnlyActivity(after).measuredByDevice);
    EXPECT_TRUE(OnlyActivity(after).channels.column(Channel::Power).empty());
    EXPECT_EQ(Shown(after), Shown(before));

    // A FIT ride with positions and a few records without a fix.
    test::FitWriter with = DefinedFit();
    test::FitWriter without = DefinedFit();
    for (std::uint64_t t = fitStart; t < fitStart + 120; ++t) {
        const bool noFix = t % 11 == 3 || t == fitStart + 119;
        const std::uint64_t heartRate = noFix ? 180 : 140;
        const std::vector<std::uint64_t> record{t, noFix ? noPosition : 536870912 + 1000 * (t - fitStart),
                                                noFix ? noPosition : 268435456, 650 * (t - fitStart), heartRate};
        with.Data(OutdoorLocal, record);
        if (!noFix) {
            without.Data(OutdoorLocal, record);
        }
    }
    for (test::FitWriter* w : {&with, &without}) {
        w->Data(LapLocal, {fitStart + 119, fitStart, 119000, 119000, 77350});
        w->Data(SessionLocal, {fitStart + 119, fitStart, 119000, 2});
    }
    const Loaded fitBefore = Load("ride.fit", without.File(), false);
    const Loaded fitAfter = Load("ride.fit", with.File(), false);
    ASSERT_EQ(fitAfter.outcome, LoadOutcome::Loaded);
    EXPECT_FALSE(OnlyActivity(fitAfter).measuredByDevice);
    EXPECT_EQ(Shown(fitAfter), Shown(fitBefore));
}

// The measured-by column is offered only for an activity the device
// measured, so the columns of any other stay as they were.
TEST(IndoorActivities, TheMeasuredByColumnIsAmongAllOnlyForTheDevicesActivities)
{
    const Loaded indoor = Load("treadmill.tcx", TcxText({TreadmillLap()}));
    std::vector<TcxLap> laps(1);
    for (int i = 0; i < 10; ++i) {
        laps[0].points.push_back({10 * i, 25.0 * i, true, 130, 0});
    }
    const Loaded outdoor = Load("run.tcx", TcxText(laps));
    ASSERT_EQ(indoor.outcome, LoadOutcome::Loaded);
    ASSERT_EQ(outdoor.outcome, LoadOutcome::Loaded);
    EXPECT_EQ(indoor.view.figureColumns.back(), FigureColumn::MeasuredBy);
    EXPECT_EQ(FigureText(outdoor.view, 0, FigureColumn::MeasuredBy), "(not shown)");
    // Asked for by name, it says so for either.
    TableView named = outdoor.view;
    named.figureChoice = FigureColumnChoice();
    named.figureChoice.listed = {FigureColumn::MeasuredBy};
    ASSERT_TRUE(RebuildStatisticsTable(outdoor.state, named));
    EXPECT_EQ(FigureText(named, 0, FigureColumn::MeasuredBy), "positions");
}

// Real device files made indoor: a watch's TCX files with every position
// taken out keep the distances the watch wrote at each trackpoint, whose
// legs agree with the watch's own lap totals within 1 %.
TEST(IndoorActivities, SampleFilesWithoutTheirPositionsAgreeWithTheirLaps)
{
    const std::vector<std::filesystem::path> files = test::SampleFiles("tcx");
    if (files.empty()) {
        GTEST_SKIP() << "no sample files";
    }
    test::TemporaryFolder folder;
    int measured = 0;
    for (const std::filesystem::path& path : files) {
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        std::string text;
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(stream);
        for (std::size_t at; (at = text.find("<Position>")) != std::string::npos;) {
            const std::size_t end = text.find("</Position>", at);
            ASSERT_NE(end, std::string::npos);
            text.erase(at, end + std::strlen("</Position>") - at);
        }
        WindowState state;
        TableView view;
        RecordingMessageSink sink;
        if (LoadActivityFile(state, view, folder.Write(path.filename().string(), text), sink) != LoadOutcome::Loaded) {
            continue;
        }
        for (const Activity& activity : state.loadedFile.activities) {
            if (!activity.measuredByDevice || !IsLapKind(state.loadedFile.kind)) {
                continue;
            }
            ++measured;
            std::printf("%s: %d points, legs %.1f m, laps %.1f m\n", path.filename().c_str(), activity.pointCount(),
                        PointsDistance(activity), activity.distance);
            EXPECT_NEAR(PointsDistance(activity), activity.distance, activity.distance / 100) << path;
        }
    }
    EXPECT_GT(measured, 0);
}

} // namespace
} // namespace drovik
