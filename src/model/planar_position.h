#pragma once

namespace drovik {

// North-south planar metres of a latitude in degrees: the length of the
// meridian arc on the WGS84 ellipsoid from the equator. North positive.
double MeridianArc(double latitude);

// East-west planar metres of a point in degrees: the length of the arc of the
// point's own parallel from the prime meridian to its longitude. East positive.
double ParallelArc(double latitude, double longitude);

} // namespace drovik
