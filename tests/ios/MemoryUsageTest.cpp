/*
 * Checks how memory figures become a low-memory period: a warning opens it, and a later check
 * closes it once resident memory is under 40 % of physical. The device figures are faked, and
 * shared by the whole process, so they are reset after each test.
 */
#include "runtime/ios/MemoryUsageInfo.h"

#include "platform/app/Application.h"
#include "platform/device/Device.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

class MemoryUsageTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Device::setPhysicalMemoryForTesting(1024ull << 20); }
    void TearDown() override { platform::Device::resetForTesting(); }
    // Shifting by 20 turns mebibytes into the bytes the device call takes.
    static void resident(std::uint64_t mebibytes) { platform::Device::setResidentMemoryForTesting(mebibytes << 20); }
};

TEST_F(MemoryUsageTest, SizesInMebibytes)
{
    resident(300);
    EXPECT_DOUBLE_EQ(MemoryUsageInfo::getTotalMemorySize(), 1024.0);
    EXPECT_DOUBLE_EQ(MemoryUsageInfo::usedMemory(), 300.0);
}

TEST_F(MemoryUsageTest, LowPeriodFromWarningToRecovery)
{
    MemoryUsageInfo info;
    resident(100);
    EXPECT_FALSE(info.lowMemory());
    EXPECT_FALSE(info.takeLowPeriodStart());

    // Low even though little is resident: the warning is the news.
    platform::Application::shared().postMemoryWarningForTesting();
    EXPECT_TRUE(info.lowMemory());
    EXPECT_TRUE(info.takeLowPeriodStart());
    // Taking the start consumes it, so one period is announced once.
    EXPECT_FALSE(info.takeLowPeriodStart());

    resident(500); // 40 % of 1024 is 409.6
    EXPECT_TRUE(info.lowMemory());
    EXPECT_TRUE(info.lowMemory());

    // A warning during the period begins it again, even with little resident at that check.
    info.handleMemoryWarning();
    // Already under the limit of 409.6, yet the next check still says low: a pending warning
    // outranks the measurement for one check.
    resident(100);
    EXPECT_TRUE(info.lowMemory());
    EXPECT_TRUE(info.takeLowPeriodStart());
    // The next check without a warning ends it.
    EXPECT_FALSE(info.lowMemory());
    EXPECT_FALSE(info.takeLowPeriodStart());
}

TEST_F(MemoryUsageTest, ResidentJustUnderFortyPercentRecovers)
{
    struct Case {
        std::uint64_t residentBytes;
        bool low;
    };
    const std::uint64_t total = 1024ull << 20;
    // The product is divided as an integer: 4294967296 / 10 gives 429496729, just below the exact
    // 429496729.6. One less is under the limit, one more is over it.
    const Case cases[] = {{total * 4 / 10 - 1, false}, {total * 4 / 10 + 1, true}};
    for (const Case& c : cases) {
        MemoryUsageInfo info;
        info.handleMemoryWarning();
        // This check uses up the warning, so that the next one goes by resident memory.
        ASSERT_TRUE(info.lowMemory());
        platform::Device::setResidentMemoryForTesting(c.residentBytes);
        EXPECT_EQ(info.lowMemory(), c.low);
    }
}

} // namespace
