// The bound on a page's memory: its default from the machine's memory, and the look that ends
// the page once the memory measured passed it.

#include "runtime/script/ScriptMemoryLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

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

// A script allocating in one loop passes no point of its own for a long while: another thread
// looks at every limit of the process, and what it saw is what the script's thread reads next,
// without measuring again. Limits not passed, or not set, stay as they were.
TEST(ScriptMemoryLimitTest, AnotherThreadSeesALimitPassedForTheScriptsThread)
{
    std::atomic<std::uint64_t> used {100 * kMiB};
    std::atomic<int> measured {0};
    ScriptMemoryLimit passed, within, unset;
    passed.set(128 * kMiB, [&] {
        ++measured;
        return ScriptMemoryLimit::Use {used.load(), 0};
    });
    within.set(1024 * kMiB, [] { return ScriptMemoryLimit::Use {200 * kMiB, 0}; });
    bool seen = true;
    std::thread([&seen] { seen = ScriptMemoryLimit::checkEveryLimit(); }).join();
    EXPECT_FALSE(seen);
    // Past it only by what the graphics budget does not count.
    used = 300 * kMiB;
    passed.set(128 * kMiB, [&] {
        ++measured;
        return ScriptMemoryLimit::Use {used.load(), 100 * kMiB};
    });
    std::thread([&seen] { seen = ScriptMemoryLimit::checkEveryLimit(); }).join();
    EXPECT_TRUE(seen);
    // How far past it the page is held now, measured again: the limit within and the one unset
    // add nothing.
    std::uint64_t excess = 0;
    used = 330 * kMiB;
    std::thread([&excess] { excess = ScriptMemoryLimit::excessOfEveryLimit(); }).join();
    EXPECT_EQ(excess, 102 * kMiB);
    const int looks = measured.load();
    EXPECT_TRUE(passed.check());
    EXPECT_EQ(measured.load(), looks) << "the script's thread measured again";
    EXPECT_FALSE(within.reached());
    EXPECT_FALSE(unset.reached());
}

} // namespace
} // namespace ostrel
