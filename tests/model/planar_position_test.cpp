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

} // namespace
} // namespace drovik
