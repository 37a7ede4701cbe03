/*
 * Drives the web payment page and the payment notice through real UI objects and a local HTTP
 * server. The page tests push a page onto a navigation stack, let the main run loop finish the
 * load, then compare three records: the request the page built, the request that reached the
 * server, and what was logged or called back. Leaving the page is the owner's job, so the push
 * helper plays the owner through the page's callback. The notice test needs no server: it taps
 * buttons by title and watches the blocks and the superview.
 */
#include "platform/app/Application.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/CorvaneSDK.h"
#include "sdk/channel/core/pay/CVPayNoticeView.h"
#include "sdk/channel/core/pay/CVWebPayVC.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/ui/CVBaseNav.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::channel {
namespace {

using namespace std::chrono_literals;
using platform::TestDriver;

class WebPayTest : public test::ScreenKitFixture {
protected:
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        // The settings are shared by the process, so a fresh value keeps an operator host set in
        // one test from reaching the next.
        ChannelSettings::shared() = ChannelSettings {};
        // The sink captures this fixture, so TearDown has to clear it before the fixture goes
        // away.
        setChannelLogSink([this](std::string_view line) { m_log.emplace_back(line); });
        m_server.server().Get(R"(/pay/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<p>pay</p>", "text/html");
        });
        m_window = platform::Window::create();
        m_window->setRootViewController(std::make_shared<platform::ViewController>());
        m_window->makeKeyAndVisible();
        m_navigation = std::make_shared<CVBaseNav>();
        m_navigation->setRootViewController(std::make_shared<CVBaseVC>());
    }
    void TearDown() override
    {
        // Navigation and window are released while the sink is still set, so lines logged as their
        // pages go still have a live m_log to land in.
        m_navigation.reset();
        m_window.reset();
        setChannelLogSink(nullptr);
        ScreenKitFixture::TearDown();
    }

    // Pushed as the owners push it, with a callback that counts and, like them, pops the page.
    std::shared_ptr<CVWebPayVC> push(const std::string& url, bool h5, bool pops = true)
    {
        auto page = std::make_shared<CVWebPayVC>(channel::CorvaneSDK::services());
        page->setUrl(url);
        page->setIsGFWXH5(h5);
        // The callback gets the page as an argument instead of capturing it, so the page's own
        // callback holds no reference that would keep the page alive.
        page->setWebViewCallBack([this, pops](const std::shared_ptr<CVWebPayVC>& from) {
            m_callbacks.push_back(from.get());
            if (pops)
                from->navigationController()->popViewControllerAnimated(true);
        });
        m_navigation->pushViewController(page, false);
        return page;
    }
    bool loaded(const std::shared_ptr<CVWebPayVC>& page)
    {
        // A web view that has not begun is not loading either, so the address must also be
        // non-empty or the wait could end at once. After ten seconds the wait gives up and the
        // result is false.
        return platform::RunLoop::main().runUntil(
            [&] { return !page->webView()->url().empty() && !page->webView()->isLoading(); }, 10s);
    }
    bool logged(const std::string& text) const
    {
        for (const auto& line : m_log) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    test::HttpTestServer m_server;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<CVBaseNav> m_navigation;
    // Raw pointers serve for identity checks only. Shared ones would keep a page alive and spoil
    // the check that it is destroyed.
    std::vector<CVWebPayVC*> m_callbacks;
    std::vector<std::string> m_log;
};

TEST_F(WebPayTest, TheH5PageGoesOutEscapedAsAGetWithTheOperatorsReferrer)
{
    // Set before the push, because the request already exists when push returns.
    ChannelSettings::shared().operatorHost = "pay.operator.test";
    const std::string raw = m_server.url("/pay/订单 1?k=a b&r=https%3A%2F%2Fback.test%2F&p=100%");
    auto page = push(raw, true);
    ASSERT_TRUE(page->loadedRequest());
    const auto& request = *page->loadedRequest();
    // Traced: 订 becomes its UTF-8 bytes %E8%AE%A2 and a space becomes %20. The escape %3A is kept
    // instead of turning into %253A, while the last %, with no hex digits after it, becomes %25.
    EXPECT_EQ(request.url, m_server.url("/pay/%E8%AE%A2%E5%8D%95%201?k=a%20b&r=https%3A%2F%2Fback.test%2F&p=100%25"))
        << "characters outside addresses are escaped, escapes already there stay";
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeoutSeconds, 60);
    EXPECT_TRUE(page->avi()->isAnimating());
    EXPECT_EQ(page->avi()->color(), platform::Color::redColor());

    ASSERT_TRUE(loaded(page));
    // Looked up by the unescaped path, which shows that the escaping survives the round trip to
    // the server.
    auto arrived = m_server.lastRequest("/pay/订单 1");
    EXPECT_EQ(arrived.method, "GET");
    // The referrer is the operator host followed by "://", here pay.operator.test plus that
    // suffix.
    EXPECT_EQ(arrived.headers["referer"], "pay.operator.test://");
    EXPECT_FALSE(page->avi()->isAnimating()) << "a finished load stops the spinner";
    EXPECT_TRUE(logged("开始加载"));
}

TEST_F(WebPayTest, OutsideH5ModeTheAddressLoadsUnchangedWithoutAReferrer)
{
    const std::string url = m_server.url("/pay/plain?x=1");
    auto page = push(url, false);
    ASSERT_TRUE(page->loadedRequest());
    EXPECT_EQ(page->loadedRequest()->url, url);
    EXPECT_TRUE(page->loadedRequest()->headerFields().empty());
    ASSERT_TRUE(loaded(page));
    // Uses count because operator[] would insert an empty entry and could not tell a missing
    // header from an empty one.
    EXPECT_EQ(m_server.lastRequest("/pay/plain").headers.count("referer"), 0u);
}

TEST_F(WebPayTest, BackAndBecomingActiveCallTheOwnerWhichPopsThePage)
{
    // The page does not pop itself: with an owner that does not pop, it stays.
    auto stays = push(m_server.url("/pay/a"), true, false);
    // The back action reaches the callback with this page; as the callback only records it here,
    // the page is still on top afterwards.
    stays->popAction();
    ASSERT_EQ(m_callbacks, (std::vector<CVWebPayVC*> {stays.get()}));
    EXPECT_EQ(m_navigation->topViewController(), stays);
    // The first page is popped by hand and its last reference in the test dropped, so that it
    // cannot answer the activation below and add a second entry to the list.
    m_navigation->popViewControllerAnimated(false);
    stays.reset();
    m_callbacks.clear();

    auto page = push(m_server.url("/pay/b"), true);
    // One resign and activate round must give exactly one callback, and that callback pops the
    // page.
    platform::Application::shared().resignActive();
    platform::Application::shared().becomeActive();
    EXPECT_EQ(m_callbacks, (std::vector<CVWebPayVC*> {page.get()}));
    EXPECT_NE(m_navigation->topViewController(), page);

    // Gone, the page hears nothing more.
    page.reset();
    platform::Application::shared().resignActive();
    platform::Application::shared().becomeActive();
    // The count is still the one from the round before, so the second round added nothing. The log
    // line confirms that the page was destroyed and not merely popped.
    EXPECT_EQ(m_callbacks.size(), 1u);
    EXPECT_TRUE(logged("web销毁了"));

    // Without a callback the back item does nothing.
    auto lone = std::make_shared<CVWebPayVC>(channel::CorvaneSDK::services());
    lone->setUrl(m_server.url("/pay/c"));
    m_navigation->pushViewController(lone, false);
    lone->popAction();
    EXPECT_EQ(m_navigation->topViewController(), lone);
}

TEST_F(WebPayTest, OnlyWebPagesLoadAndThePaymentAppsSchemeGoesToTheSystem)
{
    // Declared as installed before the page tries to navigate to it.
    platform::UrlOpener::shared().setInstalledSchemesForTesting({"weixin"});
    auto page = push(m_server.url("/pay/a"), true);
    ASSERT_TRUE(loaded(page));
    // Counted once the first load is over, so the loop below looks only at the three navigations
    // played next.
    const std::size_t before = page->webView()->loads().size();

    page->webView()->playNavigationForTesting("javascript:alert(document.cookie)", platform::NavigationType::Other,
                                              true);
    page->webView()->playNavigationForTesting("file:///etc/passwd", platform::NavigationType::LinkActivated, true);
    page->webView()->playNavigationForTesting("weixin://wap/pay?prepayid=1", platform::NavigationType::Other, true);
    const auto& loads = page->webView()->loads();
    // Refused navigations are recorded too, hence three more entries. The weixin one is refused
    // inside the web view as well, although its address is handed to the system.
    ASSERT_EQ(loads.size(), before + 3);
    for (std::size_t i = before; i < loads.size(); ++i)
        EXPECT_EQ(loads[i].state, platform::WebView::LoadState::Refused) << loads[i].url;
    EXPECT_EQ(TestDriver::openedURLs(), (std::vector<std::string> {"weixin://wap/pay?prepayid=1"}));
    EXPECT_TRUE(logged("拒绝加载非网页地址: javascript"));
    EXPECT_TRUE(logged("拒绝加载非网页地址: file"));

    // An address from the reply that is no web page loads nothing at all.
    auto refused = push("javascript:alert(1)", true);
    // Unlike a navigation refused later, a refused first address leaves no request and no entry in
    // the list of loads.
    EXPECT_FALSE(refused->loadedRequest());
    EXPECT_TRUE(refused->webView()->loads().empty());
}

TEST_F(WebPayTest, TheNoticesWaysOutCallTheirBlocksAndOnlyBackToGameTakesItDown)
{
    auto notice = CVPayNoticeView::make();
    EXPECT_EQ(notice->layer().cornerRadius, 5);
    EXPECT_TRUE(notice->layer().masksToBounds);
    // The cover stands in for the owner's view, so the notice's superview tells whether it has
    // been taken down.
    auto cover = std::make_shared<platform::View>(platform::Rect {0, 0, 375, 667});
    cover->addSubview(notice);
    m_window->addSubview(cover);
    notice->statusL()->setText("支付中...");
    notice->payStatus = "支付失败";
    notice->payError = PayError {"支付失败", 1, {}};

    // No blocks: nothing happens.
    EXPECT_TRUE(TestDriver::tapButtonWithText(notice, CVPayNoticeView::kGameTitle));
    // The tap found the button, yet without a block even the way back to the game leaves the
    // notice in place.
    EXPECT_EQ(notice->superview(), cover);

    std::vector<std::string> calls;
    // Starts as true so that the final check also fails if the game block never runs.
    bool attachedDuringGame = true;
    // The blocks capture by reference. A copy of the shared pointer stored in the notice's own
    // block would make the notice keep itself alive.
    notice->goToApplyBlock = [&](const std::optional<PayError>& error, const std::string& status) {
        calls.push_back("apply " + status + (error ? " error" : ""));
    };
    notice->goToGameBlock = [&](const std::optional<PayError>& error, const std::string& status) {
        attachedDuringGame = notice->superview() != nullptr;
        calls.push_back("game " + status + (error ? " error" : ""));
    };
    EXPECT_TRUE(TestDriver::tapButtonWithText(notice, CVPayNoticeView::kApplyTitle));
    EXPECT_EQ(notice->superview(), cover) << "the apply way leaves the notice to its owner";
    // Changed between the two taps to show that the values are read at the tap: the first call
    // carries the failure and its error, the second the success and none.
    notice->payError.reset();
    notice->payStatus = "支付成功";
    EXPECT_TRUE(TestDriver::tapButtonWithText(notice, CVPayNoticeView::kGameTitle));
    EXPECT_EQ(calls, (std::vector<std::string> {"apply 支付失败 error", "game 支付成功"}));
    EXPECT_FALSE(attachedDuringGame) << "taken down before its block runs";
}

} // namespace
} // namespace ostrel::channel
