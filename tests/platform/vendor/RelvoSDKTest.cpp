#include "platform/vendor/RelvoSDK.h"
#include "platform/app/Application.h"
#include "platform/app/NotificationCenter.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::platform {
namespace {

using Event = RelvoSDK::Event;
using Outcome = RelvoSDK::Outcome;
using Timing = RelvoSDK::Timing;

class RelvoSDKTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk().resetForTesting();
        for (const std::string* name : {&RelvoSDK::InitDidFinishedNotification, &RelvoSDK::LoginNotification,
                                        &RelvoSDK::LogoutNotification, &RelvoSDK::RechargeNotification}) {
            m_tokens.push_back(
                NotificationCenter::defaultCenter().addObserver(*name, nullptr, [this](const Notification& n) {
                    m_heard.push_back(n);
                }));
        }
    }
    void TearDown() override
    {
        for (auto token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        sdk().resetForTesting();
    }
    static RelvoSDK& sdk() { return RelvoSDK::defaultInstance(); }

    test::SteppedLoop m_loop;
    std::vector<NotificationCenter::Token> m_tokens;
    std::vector<Notification> m_heard;
};

TEST_F(RelvoSDKTest, ByDefaultEveryCallSucceedsOnTheNextTurn)
{
    Application& app = Application::shared();
    EXPECT_EQ(sdk().initWithConfig({"key", "code"}, app, nullptr), 0);
    EXPECT_EQ(sdk().login(), 0);
    EXPECT_EQ(sdk().logout(), 0);
    EXPECT_EQ(sdk().payOrderInfo({}, {}), 0);
    EXPECT_TRUE(m_heard.empty()) << "nothing is posted inside the calls";
    m_loop.runOnce();
    ASSERT_EQ(m_heard.size(), 4u);
    EXPECT_EQ(m_heard[0].name, "kRelvoQPInitDidFinishedNotification");
    EXPECT_EQ(m_heard[1].name, "kRelvoQPLoginNotification");
    EXPECT_EQ(m_heard[2].name, "kRelvoQPLogoutNotification");
    EXPECT_EQ(m_heard[3].name, "kRelvoQPNotiRecharge");
    for (const Notification& n : m_heard)
        EXPECT_EQ(n.userInfo.at("error"), "0") << n.name;
    ASSERT_TRUE(sdk().lastInitConfig());
    EXPECT_EQ(sdk().lastInitConfig()->productKey, "key");
    EXPECT_EQ(sdk().lastInitConfig()->productCode, "code");
}

TEST_F(RelvoSDKTest, OutcomesArePostedInsideTheCallLaterOrWhenReleased)
{
    sdk().setOutcomeForTesting(Event::Login, Outcome::fail(-3, "bad sign", Timing::InsideCall));
    sdk().login();
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].userInfo.at("error"), "-3");
    EXPECT_EQ(m_heard[0].userInfo.at("msg"), "bad sign");

    sdk().setOutcomeForTesting(Event::Recharge, Outcome::cancel(Timing::WhenReleased));
    sdk().setOutcomeForTesting(Event::Logout, Outcome::logoutFailed(Timing::WhenReleased));
    sdk().payOrderInfo({}, {});
    sdk().logout();
    m_loop.runOnce();
    EXPECT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(sdk().heldNotificationCount(), 2u);
    EXPECT_EQ(sdk().releaseHeldNotifications(), 2u);
    ASSERT_EQ(m_heard.size(), 3u);
    EXPECT_EQ(m_heard[1].name, RelvoSDK::RechargeNotification);
    EXPECT_EQ(m_heard[1].userInfo.at("error"), "-401");
    EXPECT_EQ(m_heard[2].name, RelvoSDK::LogoutNotification);
    EXPECT_EQ(m_heard[2].userInfo.at("error"), "-303");

    sdk().setOutcomeForTesting(Event::Init, Outcome::never());
    sdk().initWithConfig({}, Application::shared(), nullptr);
    m_loop.runOnce();
    EXPECT_EQ(m_heard.size(), 3u);
    EXPECT_EQ(sdk().heldNotificationCount(), 0u);
}

TEST_F(RelvoSDKTest, RefusedCallsPostNothingAndAResetDropsWhatIsQueued)
{
    sdk().setReturnCodeForTesting(RelvoSDK::Call::Login, -20);
    EXPECT_EQ(sdk().login(), -20);
    sdk().payOrderInfo({}, {});
    sdk().resetForTesting();
    m_loop.runOnce();
    EXPECT_TRUE(m_heard.empty());
}

TEST_F(RelvoSDKTest, RecordsRolesPaymentsAndForwards)
{
    RelvoSDKGameRoleInfo role;
    role.gameRoleID = "r1";
    sdk().updateRoleInfoWith(role, true);
    ASSERT_TRUE(sdk().lastRole());
    EXPECT_EQ(sdk().lastRole()->role.gameRoleID, "r1");
    EXPECT_TRUE(sdk().lastRole()->isCreate);

    RelvoSDKPayOrderInfo order;
    order.cpOrderID = "o1";
    order.count = 3;
    order.amount = 6.5f;
    sdk().payOrderInfo(order, role);
    ASSERT_TRUE(sdk().lastPayment());
    EXPECT_EQ(sdk().lastPayment()->order.cpOrderID, "o1");
    EXPECT_EQ(sdk().lastPayment()->order.count, 3u);
    EXPECT_FLOAT_EQ(sdk().lastPayment()->order.amount, 6.5f);

    Application& app = Application::shared();
    sdk().setReturnCodeForTesting(RelvoSDK::Call::Forward, 1);
    EXPECT_EQ(sdk().openURL("brundel://pay?x=1", "com.example.pay", app, "note"), 1);
    EXPECT_EQ(sdk().applicationDidRegisterForRemoteNotificationsWithDeviceToken(app, {0x0a, 0xff}), 1);
    sdk().setOrientationMaskForTesting(24);
    EXPECT_EQ(sdk().applicationSupportedInterfaceOrientationsForWindow(app, nullptr), 24u);
    ASSERT_EQ(sdk().forwards().size(), 3u);
    EXPECT_EQ(sdk().forwards()[0].operation, "openURL:sourceApplication:application:annotation:");
    EXPECT_EQ(sdk().forwards()[0].arguments,
              (std::vector<std::string> {"brundel://pay?x=1", "com.example.pay", "note"}));
    EXPECT_EQ(sdk().forwards()[1].arguments, (std::vector<std::string> {"0aff"}));
}

} // namespace
} // namespace ostrel::platform
