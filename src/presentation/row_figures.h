#pragma once

// What a row of the table shows beside the ten columns, picked in one place
// so that the table, its exports and the plain numbers agree.

#include "model/activity.h"
#include "model/window_state.h"

#include <vector>

namespace drovik {

// The channel figures of a row of the file's own segments. With
// LapFigures::Device, a segment a lap of the file describes shows each
// figure the device wrote in the lap (Activity::SegmentDeviceFigures): the device
// measured every sample, of which it wrote only some as points, as it did
// for the lap's distance and time. Any figure the lap lacks, any segment no
// lap describes, and every row with LapFigures::Points, shows the points'.
ChannelFigures RowFigures(const Activity& activity, std::size_t segment, LapFigures choice);

// The complete activity's row when it shows the activity's own totals: the
// session's figures (Activity::deviceFigures) the same way.
ChannelFigures RowFigures(const Activity& activity, LapFigures choice);

// The wall-clock spans of an activity's rows, in seconds: finish minus
// start, pauses of the timer included, where the durations are the timer's.
struct ElapsedTimes {
    double activity = 0;
    std::vector<double> segments; // one per segment, in their order
};

// A segment's span is its lap's finish minus its start where the lap gives
// both instants, else its latest point's time minus its earliest's. The
// activity's runs from the earliest start of its segments to the latest
// finish. One pass, in slices on a few threads, over the points of the
// segments without lap instants.
ElapsedTimes MeasureElapsedTimes(const Activity& activity);

} // namespace drovik
