#pragma once

// The one conversion of a double to a whole number that the figures rely on,
// defined for every value.

#include <cstdint>
#include <limits>

namespace drovik {

// A double truncated toward zero to a 32-bit integer, the way the x86-64
// conversion instruction does it: NaN and every value whose truncation lies
// outside the int range give -2147483648. A plain cast would be undefined
// behaviour for those values, and the figures on screen depend on this one.
inline std::int32_t TruncateToInt32(double value)
{
    // Both bounds are exact doubles; anything strictly between them truncates
    // into the range. NaN fails both comparisons.
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<std::int32_t>(value);
    }
    return std::numeric_limits<std::int32_t>::min();
}

} // namespace drovik
