/*
 * Follows a payment out to the payment app and back into CVPayPlug, which turns the answer into
 * one report. An order is set up with its signed text and pay way before doPay() hands it on
 * together with a block. The app's answer, played by the test service, returns as a URL through
 * the application delegate; some tests set the result dictionary directly instead. Either way ends
 * in the same block, which is used once. Plug, service and application are shared instances, so
 * they are reset around every test.
 */
#include "sdk/channel/core/pay/CVPayPlug.h"

#include "platform/app/Application.h"
#include "platform/vendor/AppPayService.h"
#include "sdk/channel/core/CorvaneSDK.h"
#include "tests/sdk/channel/ChannelFixture.h"
#include "tests/sdk/channel/core/PayFlowFixture.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {
namespace {

using channel::CVPayPlug;
using channel::PayError;

// One call of the block. A payment that succeeded has no error.
struct Report {
    unsigned payWay;
    std::string message;
    std::optional<PayError> error;
};

class CVPayPlugTest : public ChannelTest {
protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        // The game id becomes the end of the return scheme: 55 gives "CorvaneAliPayScheme55",
        // which the first test expects on the order.
        writeCVPlist({{"CORVANE_GAMEID", "55"}});
        // The SDK's own parts: the URL hand-over reaches the shared bridge.
        channel::CorvaneSDK::setParts(nullptr);
        platform::Application::shared().resetForTesting();
        // Opened URLs reach the SDK through this delegate; without it the answer would not get
        // back to the plug.
        platform::Application::shared().setDelegate(std::make_shared<UrlsToCorvaneSDK>());
        service().resetForTesting();
        plug().resetForTesting();
    }
    void TearDown() override
    {
        // The block from payOrder() captures this fixture, so the plug has to let go of it before
        // the fixture is destroyed.
        plug().resetForTesting();
        service().resetForTesting();
        platform::Application::shared().resetForTesting();
        ChannelTest::TearDown();
    }
    static CVPayPlug& plug() { return CVPayPlug::sharedInstance(); }
    static platform::AppPayService& service() { return platform::AppPayService::defaultService(); }

    // Pay way 0 is the one that hands the order to the payment app. The signed text must be set
    // before doPay(), which takes no order of its own.
    void payOrder(const std::string& signStr)
    {
        channel::AlipayInfo info;
        info.signStr = channel::Value(signStr);
        plug().setAlipayInfo(info);
        plug().setPayWay(0);
        plug().doPay(services(),
                     [this](unsigned way, const std::string& message, const std::optional<PayError>& error) {
                         reports.push_back({way, message, error});
                     });
    }

    std::vector<Report> reports;
};

TEST_F(CVPayPlugTest, ThePaymentAppsAnswerBecomesOneReportThroughTheReturnUrl)
{
    struct Case {
        const char* name;
        // A member function pointer lets each row choose which answer the payment app plays.
        bool (platform::AppPayService::*play)();
        std::string message;
        std::optional<PayError> error;
    };
    const std::vector<Case> cases {
        {"paid", &platform::AppPayService::succeedForTesting, "充值成功", std::nullopt},
        {"cancelled", &platform::AppPayService::cancelForTesting, "取消充值",
         PayError {"支付失败,用户取消支付", 6001, {{"ErrorInfo", "用户中途取消"}}}},
        {"failed", &platform::AppPayService::failForTesting, "充值失败",
         PayError {"支付失败", 4000, {{"ErrorInfo", "订单支付失败"}}}},
    };
    for (const auto& c : cases) {
        reports.clear();
        payOrder(std::string("signed-") + c.name);
        // Orders pile up in the service across the rows, so the latest is the one to look at.
        ASSERT_EQ(service().orders().back().orderString, std::string("signed-") + c.name);
        EXPECT_EQ(service().orders().back().scheme, "CorvaneAliPayScheme55");
        EXPECT_TRUE(reports.empty()) << c.name << ": nothing before the payment app returns";
        ASSERT_TRUE((service().*c.play)()) << c.name;
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].payWay, 0u);
        EXPECT_EQ(reports[0].message, c.message) << c.name;
        EXPECT_EQ(reports[0].error, c.error) << c.name;
    }
    // Left over from the last row, "failed". The dictionary keeps the status as text, while the
    // error carries it as the number 4000.
    EXPECT_EQ(plug().alipayResultDic().at("resultStatus"), "4000");
}

TEST_F(CVPayPlugTest, StatusesOutsideTheTableFailWithTheirNumberAndAMissingMemoIsEmpty)
{
    struct Case {
        platform::UserInfo result;
        std::int64_t code;
        std::string memo;
    };
    // The status text is turned into a number: "8000" becomes 8000, whereas a missing status and
    // "abc" both become 0. All of them report a failure.
    for (const auto& c : std::vector<Case> {{{{"resultStatus", "8000"}, {"memo", "处理中"}}, 8000, "处理中"},
                                            {{{"memo", "无状态"}}, 0, "无状态"},
                                            {{{"resultStatus", "abc"}}, 0, ""}}) {
        reports.clear();
        payOrder("order");
        // Storing a result is enough to trigger the report; no URL has to be opened.
        plug().setAlipayResultDic(c.result);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, "充值失败");
        EXPECT_EQ(reports[0].error, (PayError {"支付失败", c.code, {{"ErrorInfo", c.memo}}}));
    }
}

TEST_F(CVPayPlugTest, TheBlockIsUsedOnceSoARepeatedReturnUrlReportsNothingMore)
{
    payOrder("order");
    ASSERT_TRUE(service().succeedForTesting());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(plug().hasBlock());

    // Any app may open the scheme with a result of its own.
    platform::Application::shared().openURLForTesting("CorvaneAliPayScheme55://safepay/?resultStatus=9000",
                                                      platform::UserInfo {});
    // The second URL finds no block, so the count stays at 1. It is still handled and its result
    // stored, as the next two checks show.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(service().handledUrls().size(), 2u);
    EXPECT_EQ(plug().alipayResultDic().at("resultStatus"), "9000");
}

TEST_F(CVPayPlugTest, AnotherPayWayKeepsTheBlockAndPaysNothing)
{
    plug().setPayWay(3);
    plug().doPay(services(), [this](unsigned way, const std::string& message, const std::optional<PayError>& error) {
        reports.push_back({way, message, error});
    });
    EXPECT_TRUE(service().orders().empty());
    EXPECT_TRUE(plug().hasBlock());
    // The block was kept without an order, so a result that arrives later is still reported, with
    // the pay way that was set.
    plug().setAlipayResultDic({{"resultStatus", "9000"}});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].payWay, 3u);
}

TEST_F(CVPayPlugTest, LeavingThePaymentAppReportsNothingAndTheNextPaymentReplacesTheBlock)
{
    payOrder("first");
    ASSERT_TRUE(service().leaveForTesting());
    EXPECT_TRUE(reports.empty());

    std::vector<std::string> second;
    // The signed text and pay way set by payOrder() are still in place, so doPay() can be called
    // again on its own. The new block takes the place of the unanswered one, which is then never
    // called.
    plug().doPay(services(), [&](unsigned, const std::string& message, const std::optional<PayError>&) {
        second.push_back(message);
    });
    ASSERT_TRUE(service().cancelForTesting());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(second, (std::vector<std::string> {"取消充值"}));
}

} // namespace
} // namespace ostrel::test
