#pragma once

// Fixture points placed in metres, so that legs measure exact lengths.

#include "model/activity.h"

namespace drovik::test {

// Puts a fixture point `north` metres up the prime meridian from the equator
// and `east` metres along the equator. Legs due north then measure their
// difference of `north` exactly, which lets tests compare figures with ==;
// legs with an east part are exact only to rounding.
inline void PlaceAt(TrackPoint& point, double north, double east = 0)
{
    point.latitude = 0;
    point.longitude = east / (3.141592653589793 * 6378137.0) * 180;
    point.y = north;
}

} // namespace drovik::test
