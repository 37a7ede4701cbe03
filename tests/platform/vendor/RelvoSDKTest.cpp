/*
 * Checks an aggregation SDK that passes start-up, login, payment and logout on to a channel
 * adapter and turns the channel's results into its own notifications and codes. The fixture
 * observes the four notifications and keeps them in arrival order. A return value says only
 * whether a call was accepted; the outcome comes later as a notification, whose "error" entry is
 * text. The SDK is a singleton, so it is reset around each test, and the loop is turned by hand to
 * separate what happens at once from what is delivered later.
 */
#include "platform/vendor/RelvoSDK.h"
#include "platform/app/Application.h"
#include "platform/app/NotificationCenter.h"
#include "platform/vendor/ChannelAdapterDriver.h"
#include "tests/support/ScriptedChannelAdapter.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ostrel::platform {
namespace {

class RelvoSDKTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk().resetForTesting();
        for (const std::string* name : {&RelvoSDK::InitDidFinishedNotification, &RelvoSDK::LoginNotification,
                                        &RelvoSDK::LogoutNotification, &RelvoSDK::RechargeNotification}) {
            // The observers capture the fixture, so their tokens are kept and removed in TearDown;
            // one left registered would write into a destroyed object on the next post.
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

TEST_F(RelvoSDKTest, WithoutAChannelAdapterNothingStartsAndNothingIsAnswered)
{
    Application& app = Application::shared();
    // Start-up returns 0 even with no adapter. The failure shows up only in the notification,
    // while login and pay report it directly.
    EXPECT_EQ(sdk().initWithConfig({"key", "code"}, app, nullptr), 0);
    EXPECT_EQ(sdk().login(), RelvoSDK::kNoAdapter);
    EXPECT_EQ(sdk().payOrderInfo({}, {}), RelvoSDK::kNoAdapter);
    m_loop.runOnce();
    ASSERT_EQ(m_heard.size(), 1u) << "no login and no payment answered by the stand-in itself";
    EXPECT_EQ(m_heard[0].name, RelvoSDK::InitDidFinishedNotification);
    EXPECT_EQ(m_heard[0].userInfo.at("error"), std::to_string(RelvoSDK::kNoAdapter));
    EXPECT_FALSE(sdk().userId());
}

TEST_F(RelvoSDKTest, ALoginWaitsForTheChannelsStartUpAndTakesTheChannelsUser)
{
    test::ScriptedChannelAdapter channel;
    channel.setUser("u-5", "", "sign-5");
    channel.setChannelCode("39");
    EXPECT_EQ(sdk().initWithConfig({}, Application::shared(), nullptr), 0);
    // Accepted but held back: 0 here means that the login will follow once the channel is ready.
    EXPECT_EQ(sdk().login(), 0);
    EXPECT_EQ(channel.logins(), 0) << "the channel has not finished its start-up";
    // The first turn completes the channel's start-up, which releases the waiting login. The
    // second delivers the login's answer, hence two turns before the notifications are compared.
    m_loop.runOnce();
    EXPECT_EQ(channel.logins(), 1);
    m_loop.runOnce();
    ASSERT_EQ(m_heard.size(), 2u);
    EXPECT_EQ(m_heard[0].name, RelvoSDK::InitDidFinishedNotification);
    EXPECT_EQ(m_heard[1].name, RelvoSDK::LoginNotification);
    EXPECT_EQ(m_heard[1].userInfo.at("error"), "0");
    EXPECT_EQ(sdk().userId(), "u-5");
    EXPECT_EQ(sdk().userNick(), "u-5") << "an empty nickname is the user id";
    EXPECT_EQ(sdk().userToken(), "sign-5");
    // The channel code is set as text and read back as a number.
    EXPECT_EQ(sdk().channelType(), 39);

    // A channel that fails to start keeps the login from starting.
    sdk().resetForTesting();
    m_heard.clear();
    channel.setOutcome(test::ScriptedChannelAdapter::Event::Init,
                       test::ScriptedChannelAdapter::Outcome::fail(-2, "offline"));
    sdk().initWithConfig({}, Application::shared(), nullptr);
    sdk().login();
    m_loop.runOnce();
    m_loop.runOnce();
    ASSERT_EQ(m_heard.size(), 1u);
    EXPECT_EQ(m_heard[0].userInfo.at("error"), "-2");
    // The single login is the one from the first half. The held-back login was dropped without a
    // login notification of its own.
    EXPECT_EQ(channel.logins(), 1);
}

TEST_F(RelvoSDKTest, TheChannelsResultsBecomeTheAggregationSdksCodes)
{
    using Event = test::ScriptedChannelAdapter::Event;
    test::ScriptedChannelAdapter channel;
    sdk().initWithConfig({}, Application::shared(), nullptr);
    m_loop.runOnce();
    // Logs in a user first, so that the logout at the end has something to clear.
    channel.post(Event::Login, 0, "login success");
    ASSERT_TRUE(sdk().userId());
    m_heard.clear();
    struct Case {
        int channelError;
        const char* error;
    };
    for (const Case& c :
         {Case {0, "0"}, Case {-32, "-401"}, Case {-31, "-400"}, Case {-33, "-402"}, Case {7, "-400"}}) {
        channel.post(Event::Recharge, c.channelError, "recharge message");
        ASSERT_FALSE(m_heard.empty());
        EXPECT_EQ(m_heard.back().name, RelvoSDK::RechargeNotification);
        EXPECT_EQ(m_heard.back().userInfo.at("error"), c.error) << c.channelError;
        EXPECT_FALSE(m_heard.back().userInfo.count("cpOrderId")) << "the channel named no order";
    }
    // A result that names its order keeps the names, so each pay call hears of its own order.
    NotificationCenter::defaultCenter().post(
        ChannelAdapterDriver::RechargeNotification, nullptr,
        {{"error", "-32"}, {"msg", "m"}, {"orderId", "RV1_1"}, {"cpOrderId", "A1_7"}, {"sdkOrderId", ""}});
    // The order names pass through, but the empty sdkOrderId is left out instead of being sent as
    // an empty entry. The message is replaced as well: "m" becomes "cancel" along with -401.
    EXPECT_EQ(m_heard.back().userInfo,
              (UserInfo {{"error", "-401"}, {"msg", "cancel"}, {"orderId", "RV1_1"}, {"cpOrderId", "A1_7"}}));
    channel.post(Event::Logout, 0, "logout");
    EXPECT_EQ(m_heard.back().name, RelvoSDK::LogoutNotification);
    EXPECT_EQ(m_heard.back().userInfo.at("error"), "0");
    EXPECT_FALSE(sdk().userId()) << "the user is gone with the channel's logout";
    EXPECT_FALSE(sdk().userToken());
}

TEST_F(RelvoSDKTest, APaymentHandsTheChannelAnOrderOfItsOwn)
{
    test::ScriptedChannelAdapter channel;
    sdk().initWithConfig({}, Application::shared(), nullptr);
    RelvoSDKGameRoleInfo role;
    role.gameRoleID = "r1";
    role.serverId = "s1";
    RelvoSDKPayOrderInfo order;
    order.cpOrderID = "A1_7";
    order.productName = "60钻石";
    order.amount = 6;
    EXPECT_EQ(sdk().payOrderInfo(order, role), 0);
    EXPECT_EQ(sdk().payOrderInfo(order, role), 0);
    // Both orders have reached the channel before any loop turn, so unlike a login a payment is
    // not held back until start-up is answered.
    ASSERT_EQ(channel.orders().size(), 2u);
    const auto& first = channel.orders()[0];
    EXPECT_EQ(first.product.productOrderID, "A1_7");
    EXPECT_EQ(first.product.productName, "60钻石");
    EXPECT_FLOAT_EQ(first.product.amount, 6);
    EXPECT_EQ(first.role.gameRoleID, "r1");
    EXPECT_EQ(first.role.fightPower(), "0") << "the channel's record fills what the game left out";
    // The payment dictionary carries the amount as text with two decimals, so 6 becomes "6.00".
    EXPECT_EQ(first.payDict.at("amount"), "6.00");
    EXPECT_EQ(first.payDict.at("orderId"), first.orderId);
    // The two calls passed the same order, cpOrderID included, so the differing ids come from the
    // SDK and keep repeated attempts apart.
    EXPECT_NE(first.orderId, channel.orders()[1].orderId);
    EXPECT_EQ(channel.orders()[1].orderId, sdk().lastOrderId());
    m_loop.runOnce();
    // One turn brings three notifications: the start-up's answer and one for each of the two
    // payments.
    ASSERT_EQ(m_heard.size(), 3u);
    EXPECT_EQ(m_heard[2].name, RelvoSDK::RechargeNotification);

    // An order of no amount is not started: there is nothing to pay.
    for (float amount : {0.0f, -6.0f, std::nanf("")}) {
        order.amount = amount;
        EXPECT_EQ(sdk().payOrderInfo(order, role), RelvoSDK::kInvalidOrder) << amount;
    }
    sdk().setReturnCodeForTesting(RelvoSDK::Call::Pay, 5);
    // The valid amount is restored so that the 5 comes from the forced return code and not from
    // the amount check.
    order.amount = 6;
    EXPECT_EQ(sdk().payOrderInfo(order, role), 5);
    EXPECT_EQ(channel.orders().size(), 2u) << "a refused call does not reach the channel";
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
    // No channel adapter exists at this point, yet the order is recorded: the record shows what
    // the game asked for, not what was paid.
    ASSERT_TRUE(sdk().lastPayment());
    EXPECT_EQ(sdk().lastPayment()->order.cpOrderID, "o1");
    EXPECT_EQ(sdk().lastPayment()->order.count, 3u);
    EXPECT_FLOAT_EQ(sdk().lastPayment()->order.amount, 6.5f);

    Application& app = Application::shared();
    sdk().setReturnCodeForTesting(RelvoSDK::Call::Forward, 1);
    EXPECT_EQ(sdk().openURL("brundel://pay?x=1", "com.example.pay", app, "note"), 1);
    // The token bytes are recorded as lowercase hex, two digits each, so 0x0a keeps its leading
    // zero and the pair becomes "0aff".
    EXPECT_EQ(sdk().applicationDidRegisterForRemoteNotificationsWithDeviceToken(app, {0x0a, 0xff}), 1);
    test::ScriptedChannelAdapter channel;
    channel.setOrientationMask(24);
    sdk().initWithConfig({}, app, nullptr);
    // The mask is the channel's answer, so the adapter has to be set up and start-up called first.
    // The forced forward code of 1 does not replace it.
    EXPECT_EQ(sdk().applicationSupportedInterfaceOrientationsForWindow(app, nullptr), 24u);
    ASSERT_EQ(sdk().forwards().size(), 3u);
    EXPECT_EQ(sdk().forwards()[0].operation, "openURL:sourceApplication:application:annotation:");
    // The application argument is not part of the recorded arguments, although the operation's
    // name mentions it.
    EXPECT_EQ(sdk().forwards()[0].arguments,
              (std::vector<std::string> {"brundel://pay?x=1", "com.example.pay", "note"}));
    EXPECT_EQ(sdk().forwards()[1].arguments, (std::vector<std::string> {"0aff"}));
}

} // namespace
} // namespace ostrel::platform
