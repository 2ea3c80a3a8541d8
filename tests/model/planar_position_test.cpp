#include "model/planar_position.h"

#include <gtest/gtest.h>

#include <cmath>

namespace drovik {
namespace {

TEST(PlanarPosition, MeridianArcAtKnownLatitudes)
{
    struct Case { double latitude; double metres; };
    const Case cases[] = {
        {0, 0.0},
        {45, 4984944.3778},
        {90, 10001965.7296},
        {-45, -4984944.3778},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        EXPECT_NEAR(MeridianArc(c.latitude), c.metres, 0.00005);
    }
}

TEST(PlanarPosition, ParallelArcAtKnownPoints)
{
    struct Case { double latitude; double longitude; double metres; };
    const Case cases[] = {
        {0, 1, 111319.4908},
        {45, 1, 78846.8351},
        {51.5, -0.1, -6944.0517},
        {90, 123, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitude);
        EXPECT_NEAR(ParallelArc(c.latitude, c.longitude), c.metres, 0.00005);
    }
}

// x is taken at each point's own latitude, so a leg due north away from the
// prime meridian also moves east-west in the plane.
TEST(PlanarPosition, LegDueNorthDependsOnLongitude)
{
    auto leg = [](double longitude) {
        const double dx = ParallelArc(45.001, longitude) - ParallelArc(45, longitude);
        const double dy = MeridianArc(45.001) - MeridianArc(45);
        return std::sqrt(dx * dx + dy * dy);
    };
    EXPECT_NEAR(leg(0), 111.1318, 0.00005);
    EXPECT_NEAR(leg(100), 176.5252, 0.00005);
}

TEST(LegLength, MeasuresALegDueNorthTheSameAtEveryLongitude)
{
    const double from = MeridianArc(45);
    const double to = MeridianArc(45.001);
    for (double longitude : {0.0, -79.0, 100.0, 179.9, -180.0}) {
        SCOPED_TRACE(longitude);
        EXPECT_NEAR(LegLength(45, longitude, from, 45.001, longitude, to), 111.1318, 0.00005);
        EXPECT_EQ(LegLength(45, longitude, from, 45.001, longitude, to), LegLength(45, 0, from, 45.001, 0, to));
    }
}

// Great-circle length on a sphere of the ellipsoid's mean radius: the legs
// of a track are short enough for the two to agree closely.
double Haversine(double lat1, double lon1, double lat2, double lon2)
{
    const double radians = 3.141592653589793 / 180;
    const double dLat = (lat2 - lat1) * radians;
    const double dLon = (lon2 - lon1) * radians;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * radians) * std::cos(lat2 * radians) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * 6371008.8 * std::asin(std::sqrt(h));
}

TEST(LegLength, TakesTheShortWayAcrossTheAntimeridianAndAgreesWithTheGreatCircle)
{
    struct Case { double lat1, lon1, lat2, lon2; };
    const Case cases[] = {
        {0, 179.9995, 0, -179.9995},     // eastward across the antimeridian
        {-16.5, -179.999, -16.501, 179.999}, // westward and south
        {40.0, -79.0, 40.003, -79.004},  // a diagonal leg in North America
        {60.0, 100.0, 60.002, 100.002},
        {0, -0.0005, 0, 0.0005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lon1);
        const double length = LegLength(c.lat1, c.lon1, MeridianArc(c.lat1), c.lat2, c.lon2, MeridianArc(c.lat2));
        const double circle = Haversine(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_LT(length, 1000); // never the long way round the globe
        EXPECT_NEAR(length, circle, circle * 0.003);
    }
    // The same east-west leg on the equator measures the same either side.
    EXPECT_NEAR(LegLength(0, 179.9995, 0, 0, -179.9995, 0), LegLength(0, -0.0005, 0, 0, 0.0005, 0), 1e-6);
}

TEST(WrappedLongitudeDifference, StaysWithinHalfACircle)
{
    struct Case { double longitude, from, difference; };
    const Case cases[] = {
        {10, 5, 5}, {-179, 179, 2}, {179, -179, -2}, {180, -180, 0}, {-100, 100, 160}, {0, 180, -180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longitude);
        EXPECT_EQ(WrappedLongitudeDifference(c.longitude, c.from), c.difference);
    }
}

} // namespace
} // namespace drovik
