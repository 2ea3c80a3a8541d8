#include "model/parse_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace drovik {
namespace {

TEST(ParseList, AppendsAtTheTailInOrder)
{
    ParseList list;
    list.kind = TcxLaps;
    AppendActivity(list).name = "first";
    AppendActivity(list).name = "second";
    ParseSegment& segment = AppendSegment(list.activities.back());
    AppendPoint(segment).latitude = 1;
    AppendPoint(segment).latitude = 2;

    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.activities[0].name, "first");
    EXPECT_EQ(list.activities[1].name, "second");
    ASSERT_EQ(list.activities[1].segmentCount(), 1);
    ASSERT_EQ(segment.pointCount(), 2);
    EXPECT_EQ(segment.points[0].latitude, 1);
    EXPECT_EQ(segment.points[1].latitude, 2);

    FreeParseList(list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.kind, FromPoints);
}

// A run appended at once lands behind the points already there, in order,
// also when it is far larger than the room left.
TEST(ParseList, AppendsARunOfPointsBehindTheOthers)
{
    ParseSegment segment;
    AppendPoint(segment).latitude = -1;
    std::vector<ParsePoint> run(5000);
    for (std::size_t i = 0; i < run.size(); ++i) {
        run[i].latitude = static_cast<double>(i);
    }
    AppendPoints(segment, run.data(), run.size());
    AppendPoints(segment, run.data(), 0);
    AppendPoint(segment).latitude = -2;

    ASSERT_EQ(segment.pointCount(), 5002);
    EXPECT_EQ(segment.points.front().latitude, -1);
    EXPECT_EQ(segment.points[1].latitude, 0);
    EXPECT_EQ(segment.points[5000].latitude, 4999);
    EXPECT_EQ(segment.points.back().latitude, -2);
}

// The first point sets the earliest time whatever it is; later points only
// lower it, so out-of-order points give the smallest time.
// A file of millions of one-point segments must not hold room for many
// times its points.
TEST(ParseList, ASegmentHasRoomForThePointsItGetsAndNoMore)
{
    ParseActivity activity;
    for (int k = 0; k < 3; ++k) {
        AppendPoint(AppendSegment(activity));
    }
    for (const ParseSegment& segment : activity.segments) {
        EXPECT_EQ(segment.points.capacity(), 1u);
    }
    ParseSegment& segment = activity.segments.back();
    for (std::size_t count = 2; count <= 9; ++count) {
        AppendPoint(segment);
        EXPECT_LT(segment.points.capacity(), 2 * count);
    }
    const std::vector<ParsePoint> run(5);
    ParseSegment& other = AppendSegment(activity);
    AppendPoints(other, run.data(), run.size());
    EXPECT_EQ(other.points.capacity(), 5u);
}

TEST(ParseList, EarliestTimeIsTheSmallest)
{
    ParseSegment segment;
    for (double t : {50.0, 70.0, 20.0, 30.0}) {
        ParsePoint& point = AppendPoint(segment);
        point.timeValue = t;
        UpdateEarliestTime(segment, point);
    }
    EXPECT_EQ(segment.earliestTime, 20.0);

    ParseSegment fresh;
    fresh.earliestTime = -100; // a first point replaces even a smaller value
    ParsePoint& first = AppendPoint(fresh);
    first.timeValue = 5;
    UpdateEarliestTime(fresh, first);
    EXPECT_EQ(fresh.earliestTime, 5.0);
}

TEST(LoadedFile, FreeingTwiceLeavesItEmpty)
{
    LoadedFile file;
    file.name = "ride.gpx";
    file.kind = FitLaps;
    file.activities.resize(2);
    file.activities[0].points.resize(3);

    FreeLoadedFile(file);
    EXPECT_TRUE(file.name.empty());
    EXPECT_EQ(file.activityCount(), 0);
    EXPECT_EQ(file.kind, FromPoints);

    FreeLoadedFile(file);
    EXPECT_TRUE(file.name.empty());
    EXPECT_EQ(file.activityCount(), 0);
    EXPECT_EQ(file.kind, FromPoints);
}

} // namespace
} // namespace drovik
