#pragma once

// A number from outside (a script, a reply, a clock) made an integer: truncated toward zero,
// NaN as 0, and a value beyond the type's range held at its nearest bound, where a plain cast
// would be undefined.

#include <cmath>
#include <concepts>
#include <limits>

namespace ostrel::platform {

template<std::signed_integral Integer>
Integer saturatingCast(double value)
{
    constexpr Integer low = std::numeric_limits<Integer>::min();
    constexpr Integer high = std::numeric_limits<Integer>::max();
    if (std::isnan(value))
        return 0;
    // For 64 bits the bounds round to +-2^63, which is exactly where the range ends.
    if (value >= static_cast<double>(high))
        return high;
    if (value <= static_cast<double>(low))
        return low;
    return static_cast<Integer>(value);
}

} // namespace ostrel::platform
