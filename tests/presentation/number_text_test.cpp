/*
 * Checks AppendFixed, FixedText and AppendInteger by comparing their text with what snprintf
 * writes for the same value, precision and width. A fixed seed makes the random run repeatable,
 * and a table of chosen values covers signed zeros, ties, the ends of the double range, infinities
 * and NaNs.
 */
#include "presentation/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace drovik {
namespace {

// The longest text asked for here is the largest double with 20 decimals and a sign, 309 + 1 + 20
// + 1 = 331 characters, so 512 leaves room and snprintf cuts nothing off.
std::string Printed(const char* format, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// An ASSERT here ends only this helper; the calling test goes on with its next value. The bits in
// the message identify values that print alike, such as NaNs.
void ExpectAsPrintf(double value, std::int32_t decimals, std::int32_t width)
{
    std::string got;
    AppendFixed(got, value, decimals, width);
    ASSERT_EQ(got, Printed("%0*.*f", width, decimals, value))
        << "value bits " << std::bit_cast<std::uint64_t>(value) << " decimals " << decimals;
    if (width == 0) {
        ASSERT_EQ(FixedText(value, decimals), Printed("%.*f", decimals, value));
    }
}

TEST(AppendFixed, WritesWhatPrintfWritesOnRandomValues)
{
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    std::uniform_int_distribution<int> decimals(0, 6);
    for (int i = 0; i < 400000; ++i) {
        double value = 0;
        switch (i % 4) {
        case 0: value = spread(random); break;
        // The exponent runs from -60 to 19, giving tiny values as well as large ones.
        case 1: value = std::ldexp(spread(random), static_cast<int>(random() % 80) - 60); break;
        case 2: // any bit pattern, NaNs and infinities among them
            value = std::bit_cast<double>(random());
            break;
        default: // halves and near-halves at the digit that rounds
            // A multiple of 0.001 plus 0, 0.0005 or 0.001: 12.345 + 0.0005 is 12.3455, a near-tie
            // at three decimals.
            value = std::round(spread(random)) / 1000 + 0.0005 * static_cast<double>(random() % 3);
            break;
        }
        ExpectAsPrintf(value, decimals(random), static_cast<std::int32_t>(random() % 8));
    }
}

TEST(AppendFixed, WritesWhatPrintfWritesOnAwkwardValues)
{
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -0.5, 0.125, 0.375, -0.001, 0.005, 0.015,
                             0.025, 1.005, 9.995, 99.995, 59.999, -59.996, 1e300, -1e300,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
    for (const double value : values) {
        // printf takes a negative precision as none given, so -1 must print six decimals.
        for (std::int32_t decimals = -1; decimals <= 20; ++decimals) {
            for (const std::int32_t width : {0, 5, 12}) {
                ExpectAsPrintf(value, decimals, width);
            }
        }
    }
}

TEST(AppendInteger, WritesWhatPrintfWrites)
{
    const std::int32_t values[] = {0, 1, 9, 10, 59, 99, 100, 12345, -1, -9, -10, -123456,
                                   std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min()};
    for (const std::int32_t value : values) {
        for (std::int32_t width = 0; width <= 12; ++width) {
            // The padding goes on different sides of the sign: -9 in width 5 is -0009 with zeros,
            // but three blanks and then -9 with blanks.
            std::string zeros;
            AppendInteger(zeros, value, width);
            EXPECT_EQ(zeros, Printed("%0*d", width, value));
            std::string blanks;
            AppendInteger(blanks, value, width, ' ');
            EXPECT_EQ(blanks, Printed("%*d", width, value));
        }
    }
}

} // namespace
} // namespace drovik
