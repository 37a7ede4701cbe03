// The bound on a page's memory: its default from the machine's memory, and the look that ends
// the page once the memory measured passed it.

#include "runtime/script/ScriptMemoryLimit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ostrel {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

TEST(ScriptMemoryLimitTest, DefaultIsTwoGibibytesOrAQuarterOfTheMachine)
{
    struct Case {
        std::uint64_t machine;
        std::uint64_t limit;
    } cases[] = {
        {1024 * kMiB, 256 * kMiB},
        {8192 * kMiB, 2048 * kMiB},
        {64 * 1024 * kMiB, 2048 * kMiB},
        {0, 2048 * kMiB}, // the machine's memory is not known
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptMemoryLimit::defaultLimit(c.machine), c.limit) << c.machine;
}

TEST(ScriptMemoryLimitTest, PassingTheLimitEndsThePageForGood)
{
    std::uint64_t used = 100 * kMiB;
    ScriptMemoryLimit limit;
    EXPECT_FALSE(limit.checkNow()) << "no limit set";
    limit.set(128 * kMiB, [&used] { return ScriptMemoryLimit::Use {used, 0}; });
    EXPECT_FALSE(limit.checkNow());
    used = 128 * kMiB;
    EXPECT_FALSE(limit.checkNow()) << "at the limit is within it";
    used = 129 * kMiB;
    EXPECT_TRUE(limit.checkNow());
    used = 0;
    EXPECT_TRUE(limit.check()) << "memory given back does not bring the page back";
    EXPECT_TRUE(limit.reached());
}

} // namespace
} // namespace ostrel
