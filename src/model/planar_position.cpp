#include "model/planar_position.h"

#include <cmath>

namespace drovik {

namespace {
constexpr double pi = 3.141592653589793;
constexpr double semiMajorAxisMetres = 6378137.0;
constexpr double semiMinorAxisMetres = 6356752.3142;
} // namespace

// The operations run in this exact order with double intermediates: every
// distance of the program is built from these values, and at 6 decimals a
// reordered sum would show.
double MeridianArc(double latitude)
{
    const double phi = latitude * pi / 180;
    double r = 6367449.146 * phi;
    r = r - 16038.509 * std::sin(2 * phi);
    r = r + 16.833 * std::sin(4 * phi);
    r = r - 0.022 * std::sin(6 * phi);
    r = r + 0.00003 * std::sin(8 * phi);
    return r;
}

double ParallelArc(double latitude, double longitude)
{
    const double a = semiMajorAxisMetres;
    const double b = semiMinorAxisMetres;
    const double phi = latitude * pi / 180;
    const double eccentricitySquared = (a * a - b * b) / (a * a);
    const double k = longitude * pi * a;
    const double p = std::cos(phi) * k;
    double q = std::sin(phi) * eccentricitySquared;
    q = std::sin(phi) * q;
    return p / (std::sqrt(1 - q) * 180);
}

double WrappedLongitudeDifference(double longitude, double fromLongitude)
{
    double difference = longitude - fromLongitude;
    if (difference > 180) {
        difference = difference - 360;
    } else if (difference < -180) {
        difference = difference + 360;
    }
    return difference;
}

// Each point's own x is an arc of its own parallel, so a leg's difference of
// x mixes a northward move into the east-west one wherever the longitude is
// far from 0. The east-west part is therefore measured on the leg's mean
// parallel, over the leg's own longitude difference.
double LegLength(double fromLatitude, double fromLongitude, double fromY,
                 double latitude, double longitude, double y)
{
    const double dx = ParallelArc((fromLatitude + latitude) / 2,
                                  WrappedLongitudeDifference(longitude, fromLongitude));
    const double dy = y - fromY;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace drovik
