#include "analysis/stopped_legs.h"

#include <gtest/gtest.h>

#include <vector>

namespace drovik {
namespace {

// The two forms agree on every leg that takes time and part on a leg of
// zero time, which the split stops and the windows let move.
TEST(StoppedLegs, TheSplitStopsALegOfZeroTimeAndTheWindowsDoNot)
{
    struct Case {
        double metres;
        double seconds;
        double thresholdKmh;
        bool inSplit;
        bool inWindows;
    };
    const Case cases[] = {
        {9, 10, 3.6, true, true},    // 0.9 m/s below 1 m/s
        {10, 10, 3.6, false, false}, // exactly at the threshold: moving
        {11, 10, 3.6, false, false},
        {0, 10, 3.6, true, true},    // standing still
        {5, 0, 3.6, true, false},    // no time: speed 0 in the split
        {0, 0, 3.6, true, false},
        {0, 10, 0, false, false},    // a threshold of 0 stops nothing
        {5, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metres << " m in " << c.seconds << " s at " << c.thresholdKmh);
        const double below = StoppedBelow(c.thresholdKmh);
        const double legSpeed = c.seconds > 0 ? c.metres / c.seconds : 0;
        EXPECT_EQ(StoppedInSplit(legSpeed, below), c.inSplit);
        EXPECT_EQ(SplitMark(legSpeed, below), c.inSplit ? legStopped : legMoving);
        EXPECT_EQ(StoppedInWindows(c.metres, c.seconds, below), c.inWindows);
    }
}

// Runs of marks are told apart wherever one of the eight differs.
TEST(StoppedLegs, EightMarksAreAllOneVerdict)
{
    std::vector<LegMark> marks(8, legMoving);
    EXPECT_TRUE(EightMarksAre(marks.data(), legMoving));
    for (std::size_t k = 0; k < marks.size(); ++k) {
        SCOPED_TRACE(k);
        for (const LegMark other : {legStopped, legUntested}) {
            marks[k] = other;
            EXPECT_FALSE(EightMarksAre(marks.data(), legMoving));
            marks[k] = legMoving;
        }
    }
    marks.assign(8, legUntested);
    EXPECT_TRUE(EightMarksAre(marks.data(), legUntested));
}

} // namespace
} // namespace drovik
