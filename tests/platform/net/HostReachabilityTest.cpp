/*
 * Checks that a host monitor reports its first state and later changes through the notification
 * centre, on the main thread and after the call that caused them has returned. The fixture's
 * observer turns each notification into a line of text, so a test compares the whole history at
 * once. One test monitors the loopback address for real; the other overrides the flags and steps
 * the loop by hand.
 */
#include "platform/net/HostReachability.h"
#include "platform/app/NotificationCenter.h"
#include "platform/loop/RunLoop.h"
#include "platform/net/Reachability.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class HostReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostReachability::resetForTesting();
        // Added after the reset, and removed before the one in TearDown, so neither reset can
        // leave a line in m_reports. No sender is named, which is why the text carries the host
        // name.
        m_token = NotificationCenter::defaultCenter().addObserver(
            HostReachability::ChangedNotification, nullptr, [this](const Notification& note) {
                auto* monitor = static_cast<const HostReachability*>(note.object);
                m_reports.push_back(monitor->hostName() + (monitor->isReachable() ? " reachable" : " unreachable"));
                // Sticky: a single report off the main thread leaves this false for the rest of
                // the test.
                m_onMain = m_onMain && RunLoop::isMainThread();
            });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        HostReachability::resetForTesting();
    }

    ostrel::test::SteppedLoop m_loop;
    NotificationCenter::Token m_token = 0;
    std::vector<std::string> m_reports;
    bool m_onMain = true;
};

TEST_F(HostReachabilityTest, LoopbackHostIsReachableWhileLoIsUpAndTheFirstStateComesOnTheMainQueue)
{
    auto monitor = HostReachability::reachabilityWithHostName("127.0.0.1");
    ASSERT_TRUE(monitor->startNotifier());
    EXPECT_TRUE(HostReachability::isMonitoringForTesting("127.0.0.1"));
    // Nothing inside the call: the name is resolved on another thread.
    EXPECT_TRUE(m_reports.empty());
    EXPECT_TRUE(RunLoop::main().runUntil([this] { return !m_reports.empty(); }, 60s));
    EXPECT_EQ(m_reports, (std::vector<std::string> {"127.0.0.1 reachable"}));
    EXPECT_TRUE(m_onMain);
    ASSERT_TRUE(monitor->flags().has_value());
    EXPECT_TRUE(*monitor->flags() & Reachability::IsLocalAddress);
}

TEST_F(HostReachabilityTest, OverrideGivesTheFirstStateAndEachChangeOfTheNamedHostOnly)
{
    HostReachability::setHostFlagsForTesting("probe.example", 0);
    // Watches the monitor's lifetime without extending it once the block below drops the only
    // strong pointer the test holds.
    std::weak_ptr<HostReachability> weak;
    {
        auto monitor = HostReachability::reachabilityWithHostName("probe.example");
        weak = monitor;
        monitor->startNotifier();
    }
    // The monitor keeps itself alive while it notifies.
    ASSERT_FALSE(weak.expired());
    m_loop.runOnce();
    EXPECT_EQ(m_reports, (std::vector<std::string> {"probe.example unreachable"}));

    // A leak from this host would show up as an extra line in the final list.
    HostReachability::setHostFlagsForTesting("other.example", Reachability::Reachable);
    HostReachability::setHostFlagsForTesting("probe.example", Reachability::Reachable);
    EXPECT_EQ(m_reports.size(), 1u) << "a change is posted, not delivered inside the call";
    m_loop.runOnce();
    // Other reachable flags are a change; the same flags again are not.
    HostReachability::setHostFlagsForTesting("probe.example", Reachability::Reachable | Reachability::IsWWAN);
    m_loop.runOnce();
    HostReachability::setHostFlagsForTesting("probe.example", Reachability::Reachable | Reachability::IsWWAN);
    m_loop.runOnce();
    EXPECT_EQ(m_reports,
              (std::vector<std::string> {"probe.example unreachable", "probe.example reachable",
                                         "probe.example reachable"}));

    // The temporary from lock() keeps the monitor alive until the end of this statement, so
    // stopNotifier() can give up the self-reference; the monitor is gone by the next line.
    weak.lock()->stopNotifier();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(HostReachability::isMonitoringForTesting("probe.example"));
}

} // namespace
