// Paying an order end to end: the aggregation driver's buy reaches the recharge centre through
// the adapter and the SDK's entry; the operator's fake server answers the pay requests and the
// poll, per order; the payment app is played through the app-pay library's stand-in. Every
// opening of the recharge centre must reach the game as exactly one recharge notification.

#include "platform/loop/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/vendor/ChannelAdapterDriver.h"
#include "platform/vendor/ChannelAdapterRegistry.h"
#include "sdk/channel/adapter/RelvoChannel.h"
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/pay/CVPayVC.h"
#include "sdk/channel/core/pay/CVWebPayVC.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/ui/CVBaseNav.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "tests/sdk/channel/core/PayFlowFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace ostrel::test {
namespace {

using channel::CVPayVC;
using platform::ChannelAdapterDriver;
using platform::TestDriver;

constexpr const char* kPoll = FakeChannelServer::kPaymentPollPath;
constexpr const char* kAppOrder = "AlipayappBillion/apppay";
constexpr const char* kWxOrder = "Wxh5Billion/h5pay";

// One pay way offered, at a discount of 0.9.
std::string payWay(int code)
{
    return R"({"code":1,"data":[{"z":)" + std::to_string(code)
        + R"(,"b":"方式","c":0}],"djq":100,"ttb":1000,"starcoin":100,"discount":0.9,"billion":false,"b_discount":1,"coupon":true})";
}

class PayEndToEndTest : public PayFlowTest {
protected:
    void SetUp() override
    {
        PayFlowTest::SetUp();
        platform::ChannelAdapterRegistry::registerClass("RelvoChannel", []() -> platform::ChannelAdapterInterface& {
            return channel::RelvoChannel::defaultChannel();
        });
        driver = std::make_unique<ChannelAdapterDriver>("RelvoChannel");
        CVPayVC::registerScenes(services());
        server->answerPaymentPollsByOrder();
        server->answerJson(kAppOrder, R"({"z":1,"c":"signed-order"})");
        server->answerJson(kWxOrder, R"({"code":1,"data":")" + server->baseUrl() + R"(wxpay?o=1"})");
    }
    void TearDown() override
    {
        page.reset();
        driver.reset();
        platform::ChannelAdapterRegistry::unregisterClass("RelvoChannel");
        PayFlowTest::TearDown();
    }

    // The game buys 6 yuan; the recharge centre opens with the one pay way selected.
    void buy(int payWayCode)
    {
        server->answerJson("PayBillion/getPayWayios", payWay(payWayCode));
        platform::RelvoProductInfo product;
        product.amount = 6;
        product.productName = "60钻石";
        product.productDesc = "钻石";
        platform::RelvoRoleInfo role;
        role.gameRoleID = "role-1";
        role.serverId = "s1";
        driver->pay("relvo-1", product, role);
        auto navigation = std::dynamic_pointer_cast<channel::CVBaseNav>(
            window->rootViewController()->presentedViewController());
        ASSERT_TRUE(navigation);
        page = std::dynamic_pointer_cast<CVPayVC>(navigation->viewControllers().front());
        ASSERT_TRUE(page);
        ASSERT_TRUE(runUntil([&] { return page->payStyle() == static_cast<unsigned>(payWayCode); }));
    }
    // The "error" of each recharge notification so far.
    std::vector<std::string> results() const
    {
        std::vector<std::string> errors;
        for (const auto& record : driver->recordsNamed(ChannelAdapterDriver::RechargeNotification))
            errors.push_back(record.userInfo.at("error"));
        return errors;
    }
    bool isOpen() const { return window->rootViewController()->presentedViewController() != nullptr; }
    std::string noticeText() const { return page->noticeView()->statusL()->text(); }
    bool noticeShown() const
    {
        return page->noticeView()->superview() == page->coverView() && page->coverView()->superview() == window;
    }
    // Runs the clock on, 2 s a step, until the server has seen `count` polls.
    void pollUntil(std::size_t count)
    {
        ASSERT_TRUE(runUntil([&] { return requestCount(kPoll) >= 1; }));
        while (requestCount(kPoll) < count) {
            const std::size_t before = requestCount(kPoll);
            advanceSeconds(2);
            ASSERT_TRUE(runUntil([&] { return requestCount(kPoll) > before; })) << "poll " << before + 1;
        }
    }
    std::shared_ptr<platform::Button> backButton() const
    {
        auto item = page->navigationItem().leftBarButtonItem;
        auto inside = item ? item->customView()->subviews() : std::vector<std::shared_ptr<platform::View>> {};
        return inside.empty() ? nullptr : std::dynamic_pointer_cast<platform::Button>(inside.front());
    }

    std::unique_ptr<ChannelAdapterDriver> driver;
    std::shared_ptr<CVPayVC> page;
};

TEST_F(PayEndToEndTest, BalancePaymentsReportOnceAndARefusalKeepsThePageForAnotherTry)
{
    struct Case {
        int code;
        const char* path;
        const char* realMoney;
    };
    // 6 yuan at 0.9: 54 platform coins; 5.4 yuan of vouchers or star coins charge 6 whole yuan.
    for (const Case& c : {Case {1, "TtbpayBillion/ttbnew", "54"}, Case {4, "TtbpayBillion/djqpay", "6"},
                          Case {10, "TtbpayBillion/starcoinpay", "6"}}) {
        driver->clearRecords();
        server->answerJson(c.path, R"({"z":1,"c":"支付成功"})");
        buy(c.code);
        ASSERT_TRUE(TestDriver::tap(page->payBtn()));
        ASSERT_TRUE(runUntil([&] { return !isOpen(); })) << c.code;
        EXPECT_EQ(results(), (std::vector<std::string> {"0"})) << c.code;
        auto sent = server->lastRequest(c.path);
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->field("p"), c.code == 1 ? "60" : "6.00") << c.code;
        EXPECT_EQ(sent->field("b"), c.realMoney) << c.code;
        EXPECT_EQ(sent->field("xx"), "0.90");
        EXPECT_EQ(sent->field("sb"), "0");
    }

    // Refused star coins: the server's message, and the page stays with its button back. The
    // call is not over: the next try, which the server takes, is the one result.
    driver->clearRecords();
    server->answerLate("TtbpayBillion/starcoinpay", R"({"z":-2,"c":"星币不足"})", std::chrono::milliseconds(200));
    buy(10);
    const std::size_t before = requestCount("TtbpayBillion/starcoinpay");
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    EXPECT_FALSE(page->payBtn()->isEnabled());
    EXPECT_FALSE(TestDriver::tap(page->payBtn())) << "no second request while one runs";
    ASSERT_TRUE(runUntil([&] { return page->payBtn()->isEnabled(); }));
    EXPECT_EQ(requestCount("TtbpayBillion/starcoinpay"), before + 1);
    EXPECT_TRUE(results().empty()) << "a refusal the person may try again after ends nothing";
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(TestDriver::toastTexts(page->view()), (std::vector<std::string> {"星币不足"}));
    server->answerJson("TtbpayBillion/starcoinpay", R"({"z":1,"c":"支付成功"})");
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return !isOpen(); }));
    EXPECT_EQ(requestCount("TtbpayBillion/starcoinpay"), before + 2);
    EXPECT_EQ(results(), (std::vector<std::string> {"0"}));
}

TEST_F(PayEndToEndTest, AnAppPaymentCountsWhenTheServerConfirmsThisOrder)
{
    buy(5);
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return !payApp().orders().empty(); }));
    auto order = server->lastRequest(kAppOrder);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->field("p"), "6.00");
    EXPECT_EQ(order->field("b"), "5.4");
    const std::string orderNumber = order->field("x").value_or("");
    EXPECT_FALSE(orderNumber.empty());
    EXPECT_EQ(payApp().orders().back().orderString, "signed-order");
    EXPECT_FALSE(TestDriver::tap(page->payBtn())) << "the payment app has the order";

    ASSERT_TRUE(payApp().succeedForTesting());
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(noticeText(), "支付中...") << "the payment app's word alone confirms nothing";
    pollUntil(1);
    auto poll = server->lastRequest(kPoll);
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->keys(), (std::vector<std::string> {"z", "x"}));
    EXPECT_EQ(poll->field("z"), "player1");
    EXPECT_EQ(poll->field("x"), orderNumber);

    server->confirmPayment(orderNumber);
    pollUntil(2);
    ASSERT_TRUE(runUntil([&] { return noticeText() == "支付成功"; }));
    EXPECT_FALSE(page->isPolling());
    EXPECT_TRUE(results().empty()) << "nothing until the notice is left";
    ASSERT_TRUE(TestDriver::tapButtonWithText(window, channel::CVPayNoticeView::kGameTitle));
    EXPECT_FALSE(isOpen());
    EXPECT_FALSE(page->coverView()->superview());
    EXPECT_EQ(results(), (std::vector<std::string> {"0"}));
}

TEST_F(PayEndToEndTest, AnAppPaymentTheServerNeverConfirmsOrThatWasCancelledFails)
{
    // "Paid" by the payment app, while the server knows only another order of this user.
    server->confirmPayment("another-order-of-player1");
    server->answerJson("AlipayappotherBillion/apppay", R"({"z":1,"c":"signed-other"})");
    buy(31);
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return !payApp().orders().empty(); }));
    EXPECT_EQ(payApp().orders().back().orderString, "signed-other");
    ASSERT_TRUE(payApp().succeedForTesting());
    pollUntil(31);
    advanceSeconds(2);
    advanceSeconds(10);
    settle();
    EXPECT_EQ(requestCount(kPoll), 31u);
    EXPECT_EQ(noticeText(), "支付中...");
    ASSERT_TRUE(TestDriver::tapButtonWithText(window, channel::CVPayNoticeView::kGameTitle));
    EXPECT_EQ(results(), (std::vector<std::string> {"-31"}));

    // Cancelled in the payment app: its message, no poll, -31.
    driver->clearRecords();
    const std::size_t polls = requestCount(kPoll);
    buy(5);
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return payApp().orders().size() == 2; }));
    ASSERT_TRUE(payApp().cancelForTesting());
    EXPECT_EQ(noticeText(), "取消充值");
    EXPECT_FALSE(page->isPolling());
    ASSERT_TRUE(TestDriver::tapButtonWithText(window, channel::CVPayNoticeView::kGameTitle));
    EXPECT_EQ(results(), (std::vector<std::string> {"-31"}));
    EXPECT_EQ(requestCount(kPoll), polls);
}

TEST_F(PayEndToEndTest, AnAppPaymentLeftInThePaymentAppPollsUntilThePageCloses)
{
    buy(5);
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return !payApp().orders().empty(); }));
    ASSERT_TRUE(payApp().leaveForTesting());
    ASSERT_TRUE(runUntil([&] { return noticeShown(); }));
    EXPECT_EQ(noticeText(), "支付中...");
    pollUntil(2);
    ASSERT_TRUE(TestDriver::tapButtonWithText(window, channel::CVPayNoticeView::kGameTitle));
    EXPECT_EQ(results(), (std::vector<std::string> {"-31"}));
    EXPECT_FALSE(page->isPolling());
    const std::size_t polls = requestCount(kPoll);
    advanceSeconds(10);
    settle();
    EXPECT_EQ(requestCount(kPoll), polls) << "the poll ends with the page";

    // A return URL arriving afterwards reaches no one.
    platform::Application::shared().openURLForTesting(payApp().returnUrlForTesting("9000", ""), {});
    EXPECT_EQ(results().size(), 1u);
}

TEST_F(PayEndToEndTest, AWeChatPaymentConfirmedByThe31stPollSucceeds)
{
    buy(6);
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    auto navigation = page->navigationController();
    ASSERT_TRUE(runUntil([&] { return navigation->topViewController() != page; }));
    auto web = std::dynamic_pointer_cast<channel::CVWebPayVC>(navigation->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url(), server->baseUrl() + "wxpay?o=1");
    EXPECT_EQ(web->navigationItem().title, "微信支付");
    const std::string orderNumber = server->lastRequest(kWxOrder)->field("x").value_or("");

    // Back from the payment app.
    platform::Application::shared().resignActive();
    platform::Application::shared().becomeActive();
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(noticeText(), "支付中...");
    pollUntil(30);
    server->confirmPayment(orderNumber);
    pollUntil(31);
    ASSERT_TRUE(runUntil([&] { return noticeText() == "支付成功"; }));
    advanceSeconds(2);
    advanceSeconds(10);
    settle();
    EXPECT_EQ(requestCount(kPoll), 31u) << "no 32nd poll";
    ASSERT_TRUE(TestDriver::tapButtonWithText(window, channel::CVPayNoticeView::kGameTitle));
    EXPECT_EQ(results(), (std::vector<std::string> {"0"}));
}

TEST_F(PayEndToEndTest, AFreeOrderSucceedsAndTheApplyWayOpensTheBoxPage)
{
    channel::ShareVale::sharedInstance().setChanelid(std::string("ch 9"));
    server->answerJson(kAppOrder, R"({"z":11,"b":"无需支付"})");
    buy(5);
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return noticeShown(); }));
    EXPECT_EQ(noticeText(), "支付成功");
    EXPECT_TRUE(payApp().orders().empty());
    ASSERT_TRUE(TestDriver::tapButtonWithText(window, channel::CVPayNoticeView::kApplyTitle));
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(results(), (std::vector<std::string> {"0"}));
    EXPECT_EQ(TestDriver::openedURLs(),
              (std::vector<std::string> {channel::CVApiConstants::boxDownloadPage(settings()) + "?ag=ch%209"}));
}

// A refused order leaves the centre up for another try and ends nothing; leaving the centre with
// its back button then is a cancel (-32), which the game tells apart from a refusal.
TEST_F(PayEndToEndTest, AnOrderRefusedKeepsTheCallAndTheBackButtonCancelsIt)
{
    server->answerJson(kWxOrder, R"({"code":2,"msg":"渠道维护"})");
    buy(6);
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return !TestDriver::toastTexts(page->view()).empty(); }));
    EXPECT_EQ(TestDriver::toastTexts(page->view()), (std::vector<std::string> {"渠道维护"}));
    EXPECT_TRUE(page->payBtn()->isEnabled());
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(results().empty());
    ASSERT_TRUE(TestDriver::tap(backButton()));
    EXPECT_EQ(results(), (std::vector<std::string> {"-32"}));

    driver->clearRecords();
    buy(1);
    ASSERT_TRUE(TestDriver::tap(backButton()));
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(results(), (std::vector<std::string> {"-32"}));
    EXPECT_FALSE(server->lastRequest("TtbpayBillion/ttbnew"));
}

// The account a recharge centre was opened for goes out (a logout the game asks for on a server
// kick, or another account logged in without one): the centre, and whatever is up over it, ends
// at once, reported once: as a cancel, or as not known (-33) while WeChat's page had the order;
// nothing of that order is paid by the next account.
TEST_F(PayEndToEndTest, ACentreWhoseAccountWentOutEndsAtOnceAndPaysNothing)
{
    struct Case {
        const char* name;
        int payWay;
        // Puts the centre in its state and ends the account.
        std::function<void()> script;
        const char* result;
    };
    const Case cases[] = {
        {"logout", 1, [this] { EXPECT_EQ(driver->adapter().logout(), 0); }, "-32"},
        {"logout over the web pay page", 6,
         [this] {
             ASSERT_TRUE(TestDriver::tap(page->payBtn()));
             ASSERT_TRUE(runUntil([&] {
                 auto navigation = page->navigationController();
                 return navigation && navigation->viewControllers().size() == 2;
             }));
             EXPECT_EQ(driver->adapter().logout(), 0);
         },
         "-33"},
        {"another account, then the pay button", 1,
         [this] {
             channel::ShareVale::sharedInstance().setUserName(std::string("player2"));
             ASSERT_TRUE(TestDriver::tap(page->payBtn()));
         },
         "-32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel::ShareVale::sharedInstance().setUserName(std::string("player1"));
        driver->clearRecords();
        server->answerJson("TtbpayBillion/ttbnew", R"({"z":1,"c":"支付成功"})");
        buy(c.payWay);
        c.script();
        EXPECT_FALSE(isOpen());
        EXPECT_EQ(results(), (std::vector<std::string> {c.result}));
        // The page that went, asked to pay, and what it still had running change nothing.
        page->doPay();
        advanceSeconds(4);
        EXPECT_EQ(results().size(), 1u);
        EXPECT_EQ(requestCount("TtbpayBillion/ttbnew"), 0u);
    }
}

// A coin payment that went out and whose answer was not the operator's reply (none came whole,
// an error page came, or a body without the operator's status) may have been taken by the
// server: the game hears "not known" (-33) once, the person reads that the result is not known
// yet, and the order is not sent again, however often the pay button is tapped. A server that
// could not be reached took nothing: the person is told and may try again, and that try is the
// call's result.
TEST_F(PayEndToEndTest, ACoinPaymentWithoutAWholeAnswerIsNeverSentTwice)
{
    constexpr const char* kCoins = "TtbpayBillion/ttbnew";
    struct Case {
        const char* name;
        std::function<void()> script;
    };
    const Case cases[] = {
        // Past the coded transport's 10-second limit.
        {"late", [&] { server->answerLate(kCoins, R"({"z":1,"c":"支付成功"})", std::chrono::milliseconds(11500)); }},
        {"cut", [&] { server->answerCut(kCoins); }},
        {"unreadable",
         [&] {
             server->answerBytes(kCoins, {'<', 'h', 't', 'm', 'l', '>'});
         }},
        {"empty", [&] { server->answerEmpty(kCoins); }},
        {"500 after booking", [&] { server->answerStatus(kCoins, 500); }},
        {"502 from a gateway", [&] { server->answerStatus(kCoins, 502, "<html>bad gateway</html>"); }},
        {"no status", [&] { server->answerJson(kCoins, R"({"c":"系统繁忙"})"); }},
        {"a list", [&] { server->answerJson(kCoins, R"([1])"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->clearRecords();
        c.script();
        buy(1);
        const std::size_t before = requestCount(kCoins);
        ASSERT_TRUE(TestDriver::tap(page->payBtn()));
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !results().empty(); }, std::chrono::seconds(20)));
        EXPECT_EQ(results(), (std::vector<std::string> {"-33"}));
        EXPECT_EQ(TestDriver::toastTexts(page->view()),
                  (std::vector<std::string> {"支付结果暂未确认，请勿重复支付，稍后在账单中查看"}));
        EXPECT_FALSE(TestDriver::tap(page->payBtn())) << "the pay button stays off";
        page->doPay();
        platform::RunLoop::main().runFor(std::chrono::milliseconds(300));
        EXPECT_EQ(requestCount(kCoins), before + 1) << "the order went out once";
        EXPECT_TRUE(isOpen());
        ASSERT_TRUE(TestDriver::tap(backButton()));
        EXPECT_EQ(results().size(), 1u) << "leaving reports nothing more";
    }

    // Nobody listening: nothing was sent, so the person may pay again.
    driver->clearRecords();
    server->answerJson(kCoins, R"({"z":1,"c":"支付成功"})");
    buy(1);
    const std::string base = channel::ChannelSettings::shared().apiBaseUrl;
    channel::ChannelSettings::shared().apiBaseUrl = "https://127.0.0.1:1/sdkapicoupon2/";
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return page->payBtn()->isEnabled(); }));
    EXPECT_EQ(TestDriver::toastTexts(page->view()), (std::vector<std::string> {"服务器错误"}));
    EXPECT_TRUE(results().empty());
    channel::ChannelSettings::shared().apiBaseUrl = base;
    const std::size_t sent = requestCount(kCoins);
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return !isOpen(); }));
    EXPECT_EQ(requestCount(kCoins), sent + 1);
    EXPECT_EQ(results(), (std::vector<std::string> {"0"}));
}

// The centre closes while a payment may be under way: the operator weighs a coin payment (it
// holds the reply), or the payment app has the order. Neither a logout nor the back button makes
// that a cancel: the operator's reply, when it comes, is the one result; an order the payment app
// has is not known (-33).
TEST_F(PayEndToEndTest, ACentreClosedWhileAPaymentIsUnderWayIsNeverACancel)
{
    constexpr const char* kCoins = "TtbpayBillion/ttbnew";
    struct Case {
        const char* name;
        int payWay;
        std::function<void()> answer;
        bool logout;
        const char* result;
    };
    const Case cases[] = {
        {"logout, then booked", 1, [&] { server->answerJson(kCoins, R"({"z":1,"c":"支付成功"})"); }, true, "0"},
        {"back button, then booked", 1, [&] { server->answerJson(kCoins, R"({"z":1,"c":"支付成功"})"); }, false, "0"},
        {"logout, then refused", 1, [&] { server->answerJson(kCoins, R"({"z":-3,"c":"平台币余额不足"})"); }, true,
         "-31"},
        {"back button, then cut", 1, [&] { server->answerCut(kCoins); }, false, "-33"},
        {"logout in the payment app", 5, [] {}, true, "-33"},
        {"back button in the payment app", 5, [] {}, false, "-33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel::ShareVale::sharedInstance().setUserName(std::string("player1"));
        driver->clearRecords();
        c.answer();
        server->holdAnswers(kCoins);
        buy(c.payWay);
        const std::size_t orders = payApp().orders().size();
        const std::size_t before = requestCount(kCoins);
        ASSERT_TRUE(TestDriver::tap(page->payBtn()));
        if (c.payWay == 1)
            ASSERT_TRUE(runUntil([&] { return requestCount(kCoins) == before + 1; }));
        else
            ASSERT_TRUE(runUntil([&] { return payApp().orders().size() == orders + 1; }));
        if (c.logout)
            EXPECT_EQ(driver->adapter().logout(), 0);
        else
            ASSERT_TRUE(TestDriver::tap(backButton()));
        EXPECT_FALSE(isOpen());
        if (c.payWay == 1) {
            EXPECT_TRUE(results().empty()) << "the operator has not answered";
        }
        server->releaseAnswers(kCoins);
        ASSERT_TRUE(runUntil([&] { return !results().empty(); }));
        page.reset();
        platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
        EXPECT_EQ(results(), (std::vector<std::string> {c.result}));
        EXPECT_EQ(requestCount(kCoins), before + (c.payWay == 1 ? 1u : 0u));
    }
}

// The discount rate comes from the server and decides what the client asks to be charged: a
// rate outside (0, 1] is an unreadable reply, and no payment goes out with it.
TEST_F(PayEndToEndTest, ADiscountOutsideZeroToOneIsAnUnreadableReply)
{
    for (const char* discount : {"-1", "0", R"("abc")", "1e9", "true", "null", "1.5"}) {
        SCOPED_TRACE(discount);
        server->answerJson("PayBillion/getPayWayios",
                           std::string(R"({"code":1,"data":[{"z":1,"b":"平台币","c":0}],"ttb":1000,"discount":)")
                               + discount + R"(,"billion":false})");
        platform::RelvoProductInfo product;
        product.amount = 6;
        platform::RelvoRoleInfo role;
        driver->pay("relvo-1", product, role);
        auto navigation = std::dynamic_pointer_cast<channel::CVBaseNav>(
            window->rootViewController()->presentedViewController());
        ASSERT_TRUE(navigation);
        page = std::dynamic_pointer_cast<CVPayVC>(navigation->viewControllers().front());
        ASSERT_TRUE(runUntil([&] { return !TestDriver::toastTexts(page->view()).empty(); }));
        EXPECT_EQ(TestDriver::toastTexts(page->view()), (std::vector<std::string> {"数据格式错误"}));
        platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
        EXPECT_EQ(page->payStyle(), 0u) << "no pay way is selected";
        page->doPay();
        platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
        EXPECT_EQ(requestCount("TtbpayBillion/ttbnew"), 0u);
        ASSERT_TRUE(TestDriver::tap(backButton()));
    }
    // A rate given as text is read as the number it writes; the subsidy's rate is checked
    // only where the subsidy is offered.
    server->answerJson("TtbpayBillion/ttbnew", R"({"z":1,"c":"支付成功"})");
    server->answerJson("PayBillion/getPayWayios",
                       R"({"code":1,"data":[{"z":1,"b":"平台币","c":0}],"ttb":1000,"discount":"0.9",)"
                       R"("billion":false,"b_discount":-3})");
    driver->clearRecords();
    platform::RelvoProductInfo product;
    product.amount = 6;
    driver->pay("relvo-2", product, platform::RelvoRoleInfo {});
    auto navigation = std::dynamic_pointer_cast<channel::CVBaseNav>(
        window->rootViewController()->presentedViewController());
    ASSERT_TRUE(navigation);
    page = std::dynamic_pointer_cast<CVPayVC>(navigation->viewControllers().front());
    ASSERT_TRUE(runUntil([&] { return page->payStyle() == 1u; }));
    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    ASSERT_TRUE(runUntil([&] { return !results().empty(); }));
    EXPECT_EQ(results(), (std::vector<std::string> {"0"}));
    EXPECT_EQ(server->lastRequest("TtbpayBillion/ttbnew")->field("b"), "54");
}

} // namespace
} // namespace ostrel::test
