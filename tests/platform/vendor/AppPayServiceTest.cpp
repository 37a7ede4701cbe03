/*
 * Plays a payment made in a separate app and checks what the paying application sees: it goes to
 * the background, then comes back with or without a result URL. The test acts as the payment app
 * through the ForTesting calls. The service and the application are both singletons, reset around
 * each test, and a fresh delegate logs life-cycle events and URLs in one list so that their
 * relative order can be compared.
 */
#include "platform/vendor/AppPayService.h"

#include "platform/app/Application.h"
#include "platform/app/ApplicationDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {
namespace {

// Records the application's events in order, with the URLs it was handed.
class EventLog : public ApplicationDelegate {
public:
    std::vector<std::string> events;
    void applicationWillResignActive(Application&) override { events.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { events.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { events.push_back("foreground"); }
    void applicationDidBecomeActive(Application&) override { events.push_back("active"); }
    bool openURLOptions(Application&, const std::string& url, const UserInfo&) override
    {
        events.push_back("url " + url);
        return true;
    }
};

class AppPayServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        service().resetForTesting();
        log = std::make_shared<EventLog>();
        // Attached after the resets, so the log starts with the events of the test's own payment.
        Application::shared().setDelegate(log);
    }
    void TearDown() override
    {
        service().resetForTesting();
        Application::shared().resetForTesting();
    }
    static AppPayService& service() { return AppPayService::defaultService(); }

    std::shared_ptr<EventLog> log;
};

TEST_F(AppPayServiceTest, PayingSwitchesToThePaymentAppWhichReturnsThroughTheSchemeBeforeBecomingActive)
{
    bool completed = false;
    service().payOrder("app_id=1&sign=abc", "CorvaneAliPayScheme55", [&](const UserInfo&) { completed = true; });
    ASSERT_EQ(service().orders().size(), 1u);
    EXPECT_EQ(service().orders()[0].orderString, "app_id=1&sign=abc");
    EXPECT_TRUE(service().orders()[0].started);
    EXPECT_EQ(Application::shared().state(), Application::State::Background);
    // The switch happens within the pay call, with no loop to turn.
    EXPECT_EQ(log->events, (std::vector<std::string> {"resign", "background"}));

    log->events.clear();
    ASSERT_TRUE(service().cancelForTesting());
    const std::string url = service().returnUrlForTesting("6001", "用户中途取消");
    // A reverse search limited to position 0 is a prefix test: the URL must begin with the scheme
    // given to the pay call.
    EXPECT_EQ(url.rfind("CorvaneAliPayScheme55://safepay/?", 0), 0u);
    // The URL is delivered between the two life-cycle events, so the application learns the result
    // before it is active again.
    EXPECT_EQ(log->events, (std::vector<std::string> {"foreground", "url " + url, "active"}));
    EXPECT_EQ(Application::shared().state(), Application::State::Active);
    // The callback given to the pay call is not run by this return; the result travels in the URL,
    // to be read with processOrderWithPaymentResult.
    EXPECT_FALSE(completed);
    // One return per payment.
    EXPECT_FALSE(service().succeedForTesting());
}

TEST_F(AppPayServiceTest, TheReturnUrlReadsBackIntoTheResultDictionary)
{
    service().payOrder("order", "scheme7", nullptr);
    // The memos cover an empty text, non-ASCII text, and the characters that have a meaning in a
    // query string (&, =, +, % and space). Without escaping, "a&b=c d+e%" would be split or
    // altered on the way back.
    for (auto [status, memo] : std::vector<std::pair<std::string, std::string>> {{"9000", ""},
                                                                                 {"4000", "订单支付失败"},
                                                                                 {"6001", "a&b=c d+e%"}}) {
        UserInfo read;
        service().processOrderWithPaymentResult(service().returnUrlForTesting(status, memo),
                                                [&](const UserInfo& result) { read = result; });
        // The parsed result is compared right away, so the callback has to run inside the
        // processing call.
        EXPECT_EQ(read, (UserInfo {{"resultStatus", status}, {"memo", memo}})) << status;
    }
}

TEST_F(AppPayServiceTest, LeavingThePaymentAppBringsNoUrlAndAnOrderThatCannotStartStaysHere)
{
    service().payOrder("order", "scheme7", nullptr);
    log->events.clear();
    ASSERT_TRUE(service().leaveForTesting());
    EXPECT_EQ(log->events, (std::vector<std::string> {"foreground", "active"}));

    log->events.clear();
    service().payOrder("", "scheme7", nullptr);
    service().payOrder("order", "", nullptr);
    // An order with an empty order string or an empty scheme is recorded but not started. Index 0
    // is the earlier valid payment.
    EXPECT_FALSE(service().orders()[1].started);
    EXPECT_FALSE(service().orders()[2].started);
    EXPECT_TRUE(log->events.empty());
    // Leaving has used up the first payment and the other two never began, so nothing is open to
    // be ended.
    EXPECT_FALSE(service().failForTesting());
    EXPECT_FALSE(service().leaveForTesting());
}

} // namespace
} // namespace ostrel::platform
