#pragma once

// The one rule of which legs count as stopped, in the two forms the figures
// use, and the marks that carry its verdicts from one pass to the next.

#include "model/units.h"

#include <cstdint>
#include <cstring>

namespace drovik {

// The speed in metres per second below which a leg is stopped, for a moving
// threshold in km/h; a threshold of 0 stops nothing.
constexpr double StoppedBelow(double movingThreshold)
{
    return movingThreshold / kilometresPerHourPerMetrePerSecond;
}

// The moving split's form, which the stop list and the profile follow too:
// the leg that ends at a point is stopped when its legSpeed is strictly
// below `stoppedBelow`, so a leg exactly at the threshold moves. A leg of
// zero time has speed 0 and is stopped whenever the threshold is above 0: it
// adds no stopped time, but its distance leaves the moving distance.
constexpr bool StoppedInSplit(double legSpeed, double stoppedBelow)
{
    return legSpeed < stoppedBelow;
}

// The distance windows' form, for a leg or the piece of one that a window
// holds, `metres` in `seconds`: stopped when it takes time and its speed is
// strictly below `stoppedBelow`. A leg of zero time moves here. The windows
// never test the step from one segment to the next: it counts as moving.
constexpr bool StoppedInWindows(double metres, double seconds, double stoppedBelow)
{
    return seconds > 0 && metres / seconds < stoppedBelow;
}

// A verdict kept for a later pass, one byte per point for the leg that ends
// at it: the lap metrics hand the split's verdicts to the split, and the
// equal-distance windows theirs to the window over the whole activity.
// Moving is 0 and stopped 1, so that a run of moving legs is a run of zero
// bytes and a sum of marks counts the stopped legs.
using LegMark = unsigned char;
inline constexpr LegMark legMoving = 0;
inline constexpr LegMark legStopped = 1;
inline constexpr LegMark legUntested = 2;

constexpr LegMark SplitMark(double legSpeed, double stoppedBelow)
{
    return StoppedInSplit(legSpeed, stoppedBelow) ? legStopped : legMoving;
}

// True when the eight marks from `marks` on are all `mark`: the sums pass
// over runs of moving legs eight at a time.
inline bool EightMarksAre(const LegMark* marks, LegMark mark)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    std::uint64_t eight = 0;
    std::memcpy(&eight, marks, sizeof eight);
    return eight == ones * mark;
}

} // namespace drovik
