/*
 * Checks the coin purchase page against a local test server and a controllable payment app, from
 * reading the typed amount to the balance shown afterwards. SetUp registers the scenes and the
 * server's replies, and open() builds the page from its scene and puts it on a navigation stack.
 * Requests make a real round trip, so tests wait with runUntil, balanceRead or requestsArrived
 * before they look at results. Opening reads the balance once, and a paid order or the return from
 * the web page reads it again; the balances vector records these reads, so its size shows whether
 * one took place.
 */
#include "sdk/channel/ucenter/coins/CVSuPtbVC.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressIndicator.h"
#include "sdk/channel/core/pay/CVWebPayVC.h"
#include "sdk/channel/core/ui/CVNavigationController.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"
#include "tests/sdk/channel/core/PayFlowFixture.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using platform::TestDriver;

class CVSuPtbVCTest : public test::PayFlowTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because services() and the server are used right below.
        PayFlowTest::SetUp();
        auto pages = std::make_shared<PageServices>();
        pages->channel = &services();
        // The scenes must be registered before open(), which looks the page up by its storyboard
        // key.
        registerUserCentreScenes(SceneFactory::shared(), pages);
        // 120 differs from the 80 that open() hands in, so a test can tell the balance read from
        // the server from the one passed along.
        server->answerJson("Ttbpay/getTTB", R"({"z":1,"b":"120"})");
        server->answerJson("Alipay/alipay", R"({"z":1,"c":"signed-coin-order"})");
        // The address is put together at run time from the server's own base URL, so the pushed
        // web page stays on the test server.
        server->answerJson("Wxh5ptb/wxpay", R"({"z":1,"b":"ok","c":")" + server->baseUrl() + R"(wxpage?o=1"})");
    }

    // The page as the user centre shows it: from its scene, on a stack, with a balance block.
    std::shared_ptr<CVSuPtbVC> open()
    {
        auto page = SceneFactory::shared().scene<CVSuPtbVC>(CVSuPtbVC::kStoryboard);
        EXPECT_TRUE(page);
        // The handed-in balance and the block are set before the page goes on screen, so that both
        // are in place when the first read reports back.
        page->dataDic = {{"money", "80"}};
        page->doRefreshBlock = [this](const std::string& balance) { balances.push_back(balance); };
        navigation = std::make_shared<CVNavigationController>();
        // An empty controller lies beneath, so the page is a pushed one rather than the root of
        // the stack.
        navigation->setRootViewController(std::make_shared<platform::ViewController>());
        navigation->pushViewController(page, false);
        window->rootViewController()->presentViewController(navigation, false);
        return page;
    }
    // Waits for a total since the start of the test, not for new reads: after the one made on
    // opening, the next is awaited with 2.
    bool balanceRead(std::size_t count)
    {
        return runUntil([&] { return balances.size() >= count; });
    }
    std::vector<std::string> toasts(const std::shared_ptr<CVSuPtbVC>& page) const
    {
        return TestDriver::toastTexts(page->view());
    }

    std::shared_ptr<CVNavigationController> navigation;
    // Gets one entry per call of doRefreshBlock, in order, and is not cleared during a test.
    std::vector<std::string> balances;
};

TEST_F(CVSuPtbVCTest, TypedAmountsPayExactlyWhatWasTyped)
{
    // A missing value means refused. Accepted amounts have at most one decimal digit, are above
    // zero and come back in one form: "5" gives "5.0", "007.5" gives "7.5" and ".5" gives "0.5".
    // "12.34" is refused rather than rounded, and signs, exponents and trailing spaces are refused
    // too, though a lenient number parser might take them.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases {
        {"5", "5.0"},         {"12.3", "12.3"},      {"007.5", "7.5"},        {"0.5", "0.5"},
        {".5", "0.5"},        {"5.", "5.0"},         {"12.34", std::nullopt}, {".", std::nullopt},
        {"", std::nullopt},   {"0", std::nullopt},   {"0.0", std::nullopt},   {"1.2.3", std::nullopt},
        {"-5", std::nullopt}, {"1e3", std::nullopt}, {"5 ", std::nullopt},
    };
    for (const auto& [typed, sent] : cases)
        EXPECT_EQ(CVSuPtbVC::typedAmount(typed), sent) << '"' << typed << '"';
}

TEST_F(CVSuPtbVCTest, OpeningSelectsTenByAppPayAndReadsTheBalance)
{
    auto page = open();
    EXPECT_EQ(page->navigationItem().title, "平台币充值");
    EXPECT_EQ(page->nameL()->text(), "player1");
    // The handed-in 80 stands until the server's 120 replaces it further down.
    EXPECT_EQ(page->ptbL()->text(), "80");
    // The border colour marks the selected preset. The argument is a button key, not an amount:
    // key 13 pays 100 in a later test.
    EXPECT_EQ(page->presetButton(10)->layer().borderColor, colorWithHexString("#6137E7"));
    EXPECT_EQ(page->presetButton(11)->layer().borderColor,
              (platform::Color {220 / 255.f, 220 / 255.f, 220 / 255.f, 1}));
    EXPECT_EQ(page->nowBtn(), page->alipayBtn());
    EXPECT_GT(page->moneyView()->layer().shadowOpacity, 0);

    ASSERT_TRUE(balanceRead(1));
    EXPECT_EQ(balances[0], "120");
    EXPECT_EQ(page->ptbL()->text(), "120");
    auto balance = server->lastRequest("Ttbpay/getTTB");
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->transport, "coded");
    // The full list of keys is compared, so an additional field fails the test.
    EXPECT_EQ(balance->keys(), (std::vector<std::string> {"z", "b"}));
    EXPECT_EQ(balance->field("z"), "app-7");
    EXPECT_EQ(balance->field("b"), "player1");

    ASSERT_TRUE(TestDriver::tap(page->payBtn()));
    // Checked straight after the tap, before runUntil gives the reply a chance to arrive and take
    // the indicator down.
    EXPECT_TRUE(platform::ProgressIndicator::shownOn(page->view()));
    ASSERT_TRUE(runUntil([&] { return !payApp().orders().empty(); }));
    // A preset sends its amount as "10", while a typed 5 goes out as "5.0".
    EXPECT_EQ(server->lastRequest("Alipay/alipay")->field("b"), "10");
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(page->view()));
    EXPECT_EQ(payApp().orders().back().orderString, "signed-coin-order");
}

TEST_F(CVSuPtbVCTest, ATypedAmountReplacesThePresetUntilAPresetIsTappedAgain)
{
    auto page = open();
    ASSERT_TRUE(TestDriver::type(page->priceF(), "12.34"));
    EXPECT_FALSE(page->priceBtn()) << "typing greys the preset";
    EXPECT_EQ(page->presetButton(10)->layer().borderColor,
              (platform::Color {220 / 255.f, 220 / 255.f, 220 / 255.f, 1}));
    // With no preset selected the field decides. 12.34 is refused before a request is made, so no
    // indicator is left behind.
    page->doPay();
    EXPECT_EQ(toasts(page), (std::vector<std::string> {CVSuPtbVC::kInvalidAmount}));
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(page->view()));

    page->priceF()->setText(".");
    page->doPay();
    page->priceF()->setText("5");
    page->doPay();
    // Two refused amounts came before this one. Had either been sent, the count below would exceed
    // one.
    ASSERT_TRUE(requestsArrived("Alipay/alipay", 1));
    EXPECT_EQ(requestCount("Alipay/alipay"), 1u) << "refused amounts send nothing";
    EXPECT_EQ(server->lastRequest("Alipay/alipay")->field("b"), "5.0");

    // A preset tapped afterwards empties the field and decides; the selected one again only empties it.
    ASSERT_TRUE(TestDriver::tap(page->presetButton(13)));
    EXPECT_EQ(page->priceF()->text(), "");
    EXPECT_EQ(page->money(), "100");
    EXPECT_EQ(page->presetButton(13)->layer().borderColor, colorWithHexString("#6137E7"));
    page->priceF()->setText("7");
    // A second tap on the selected preset must not deselect it, or the page would be left with
    // neither a preset nor a typed amount.
    ASSERT_TRUE(TestDriver::tap(page->presetButton(13)));
    EXPECT_EQ(page->priceF()->text(), "");
    EXPECT_EQ(page->priceBtn(), page->presetButton(13));
}

TEST_F(CVSuPtbVCTest, AnAppPaymentReadsTheBalanceOnlyWhenPaid)
{
    auto page = open();
    ASSERT_TRUE(balanceRead(1));
    // Cancels first and pays second. The payment app keeps its orders, so the totals go from 1 to
    // 2, and the balance reads stay at 1 until the paid round.
    for (bool paid : {false, true}) {
        page->doPay();
        ASSERT_TRUE(runUntil([&] { return payApp().orders().size() == (paid ? 2u : 1u); }));
        ASSERT_TRUE(paid ? payApp().succeedForTesting() : payApp().cancelForTesting());
        EXPECT_EQ(toasts(page).back(), paid ? "充值成功" : "取消充值");
        // The read after a payment is a round trip: wait for it rather than for a fixed pause.
        if (paid)
            ASSERT_TRUE(balanceRead(2));
        else
            settle();
        // After the cancelled order, settle() has given a stray read time to arrive, so a count of
        // 1 means that none was made.
        EXPECT_EQ(balances.size(), paid ? 2u : 1u);
    }
}

TEST_F(CVSuPtbVCTest, TheWeChatPageIsPushedAndReturningPopsItAndReadsTheBalance)
{
    auto page = open();
    ASSERT_TRUE(balanceRead(1));
    ASSERT_TRUE(TestDriver::tap(page->wxBtn()));
    EXPECT_TRUE(page->wxBtn()->isSelected());
    EXPECT_FALSE(page->alipayBtn()->isSelected());

    page->doPay();
    // The push follows the server's reply, so the test waits for the top of the stack to change.
    ASSERT_TRUE(runUntil([&] { return navigation->topViewController() != page; }));
    auto web = std::dynamic_pointer_cast<CVWebPayVC>(navigation->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->navigationItem().title, "微信支付");
    EXPECT_TRUE(web->isGFWXH5());
    EXPECT_EQ(web->url(), server->baseUrl() + "wxpage?o=1");
    EXPECT_EQ(server->lastRequest("Wxh5ptb/wxpay")->field("b"), "10");

    // Whatever became of the payment, coming back pops the page and reads the balance.
    platform::Application::shared().resignActive();
    // The pair imitates leaving for the payment and coming back. The pop is checked at once, while
    // the balance needs another round trip.
    platform::Application::shared().becomeActive();
    EXPECT_EQ(navigation->topViewController(), page);
    ASSERT_TRUE(balanceRead(2));
}

TEST_F(CVSuPtbVCTest, ARefusedPurchaseShowsTheServersMessage)
{
    // Replaces the reply that SetUp registered for the same path, and does so before the page asks
    // for it.
    server->answerJson("Wxh5ptb/wxpay", R"({"z":0,"b":"暂不支持"})");
    auto page = open();
    page->payTypeBtnClick(page->wxBtn());
    page->doPay();
    ASSERT_TRUE(runUntil([&] { return !toasts(page).empty(); }));
    EXPECT_EQ(toasts(page), (std::vector<std::string> {"暂不支持"}));
    // A refusal has to take the indicator down as well, and must not push the web page.
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(page->view()));
    EXPECT_EQ(navigation->topViewController(), page);
}

} // namespace
} // namespace ostrel::channel
