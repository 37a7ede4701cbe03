/*
 * Checks that a double turned into an integer drops its fraction toward zero, stops at the nearest
 * bound when out of range, and becomes 0 for NaN, where a plain cast would be undefined.
 */
#include "platform/foundation/SaturatingCast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ostrel::platform {
namespace {

TEST(SaturatingCastTest, TruncatesAndHoldsAtTheBounds)
{
    constexpr auto max32 = std::numeric_limits<std::int32_t>::max();
    constexpr auto min32 = std::numeric_limits<std::int32_t>::min();
    constexpr auto max64 = std::numeric_limits<std::int64_t>::max();
    constexpr auto min64 = std::numeric_limits<std::int64_t>::min();
    struct Case {
        double value;
        std::int32_t int32;
        std::int64_t int64;
    };
    // 2147483647.9 still truncates to the 32-bit maximum, while 2147483648.0 is one past it and is
    // held there. A double cannot hold 9223372036854775807, so that literal rounds up to 2^63,
    // already outside the 64-bit range; -2^63 is exact and in range.
    const Case cases[] = {
        {0, 0, 0},
        {-0.0, 0, 0},
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {std::nan(""), 0, 0},
        {2147483647.9, max32, 2147483647},
        {2147483648.0, max32, 2147483648},
        {-2147483648.9, min32, -2147483648},
        {-2147483649.0, min32, -2147483649},
        {9223372036854775807.0, max32, max64},
        {-9223372036854775808.0, min32, min64},
        {1e300, max32, max64},
        {-1e300, min32, min64},
        {HUGE_VAL, max32, max64},
        {-HUGE_VAL, min32, min64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturatingCast<std::int32_t>(c.value), c.int32) << c.value;
        EXPECT_EQ(saturatingCast<std::int64_t>(c.value), c.int64) << c.value;
    }
}

} // namespace
} // namespace ostrel::platform
