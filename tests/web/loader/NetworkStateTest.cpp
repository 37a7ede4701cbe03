/*
 * Checks how reachability flags become a network status number and when a listener reports a
 * change of it. The flag cases call static functions directly, without a listener. The fixture
 * cases force the flags through a static test hook, so a change reaches a started listener during
 * the call and can be checked on the next line. One case lifts the forced flags and looks at what
 * the machine itself reports.
 */
#include "runtime/web/loader/NetworkStateListener.h"

#include "platform/net/Reachability.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ostrel;
using R = platform::Reachability;

namespace {

TEST(NetworkStateTest, StatusFromFlags)
{
    struct Case {
        std::uint32_t flags;
        std::int32_t status;
    };
    // Cellular is decided before the connection bits: Reachable, IsWWAN and ConnectionRequired
    // together still give 1. Without IsWWAN a required connection gives 0, unless it comes up on
    // traffic or on demand, and InterventionRequired cancels that again.
    const Case cases[] = {
        {0, 0},
        {R::IsWWAN, 0},
        {R::Reachable | R::IsWWAN, 1},
        {R::Reachable | R::IsWWAN | R::ConnectionRequired, 1},
        {R::Reachable, 2},
        {R::Reachable | R::IsDirect | R::IsLocalAddress, 2},
        {R::Reachable | R::ConnectionRequired, 0},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnTraffic, 2},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnDemand, 2},
        {R::Reachable | R::ConnectionRequired | R::ConnectionOnTraffic | R::InterventionRequired, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetworkStateListener::statusFromFlags(c.flags), c.status) << std::hex << c.flags;
}

TEST(NetworkStateTest, FlagsLine)
{
    EXPECT_EQ(NetworkStateListener::flagsLine(R::Reachable | R::IsWWAN), "Reachability Flag Status: WR -------\n");
    // The value has nine bits set and the line shows all nine letters; a clear bit prints a dash
    // in its place.
    EXPECT_EQ(NetworkStateListener::flagsLine(0x7003F), "Reachability Flag Status: WR tcCiDld\n");
}

class NetworkStateListenerTest : public ::testing::Test {
protected:
    void SetUp() override { R::setFlagsForTesting(R::Reachable); }
    // The forced flags are static and would outlast the fixture, so they are lifted after each
    // test.
    void TearDown() override { R::setFlagsForTesting(std::nullopt); }
    test::SteppedLoop m_loop;
};

TEST_F(NetworkStateListenerTest, OnlyAChangedStatusCallsBack)
{
    NetworkStateListener listener;
    listener.start();
    EXPECT_EQ(listener.getNetworkStatus(), 2);
    std::vector<std::int64_t> calls;
    listener.setStatusChangeCallback([&calls](std::int64_t status) { calls.push_back(status); });

    R::setFlagsForTesting(R::Reachable | R::IsDirect); // still Wi-Fi
    R::setFlagsForTesting(R::Reachable | R::IsWWAN);
    R::setFlagsForTesting(R::Reachable | R::IsWWAN);
    R::setFlagsForTesting(0);
    // Four settings give two calls: the status goes 2, 2, 1, 1, 0, and only the steps to 1 and to
    // 0 change it.
    EXPECT_EQ(calls, (std::vector<std::int64_t> {1, 0}));
    EXPECT_EQ(listener.getNetworkStatus(), 0);

    // A replaced callback is the only one called.
    std::vector<std::int64_t> later;
    listener.setStatusChangeCallback([&later](std::int64_t status) { later.push_back(status); });
    R::setFlagsForTesting(R::Reachable);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(later, (std::vector<std::int64_t> {2}));
}

TEST_F(NetworkStateListenerTest, MeasuredFlagsSeeOnlyNonLoopbackInterfaces)
{
    // Whatever this machine has, the measurement is either reachable without other flags or
    // nothing: a loopback interface alone never counts.
    R::setFlagsForTesting(std::nullopt);
    R monitor;
    std::optional<std::uint32_t> flags = monitor.flags();
    ASSERT_TRUE(flags.has_value());
    EXPECT_TRUE(*flags == 0u || *flags == R::Reachable);
}

} // namespace
