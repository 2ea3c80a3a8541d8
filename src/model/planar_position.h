#pragma once

// Positions on the globe turned into planar metres, and the leg lengths measured from them.

namespace drovik {

// North-south planar metres of a latitude in degrees: the length of the
// meridian arc on the WGS84 ellipsoid from the equator. North positive.
double MeridianArc(double latitude);

// East-west planar metres of a point in degrees: the length of the arc of the
// point's own parallel from the prime meridian to its longitude. East positive.
double ParallelArc(double latitude, double longitude);

// Longitude difference in degrees taken the short way round: within -180 to
// 180 for any two longitudes of -180 to 180.
double WrappedLongitudeDifference(double longitude, double fromLongitude);

// Ground length in metres of the leg between two points given in degrees:
// the east-west arc of the leg's mean parallel and the north-south difference
// of the meridian arcs (`fromY` and `y` are MeridianArc of the latitudes).
// A leg across the antimeridian is measured the short way round.
double LegLength(double fromLatitude, double fromLongitude, double fromY,
                 double latitude, double longitude, double y);

// The same for two points that carry their latitude, longitude and y.
template <typename Point>
double LegLength(const Point& from, const Point& to)
{
    return LegLength(from.latitude, from.longitude, from.y, to.latitude, to.longitude, to.y);
}

} // namespace drovik
