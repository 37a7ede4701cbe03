/*
 * Runs the web page screen against a local HTTP server and checks where each navigation ends:
 * loaded in the view, handed to the system or refused. Pages come from the scene factory with
 * address, flags and callbacks set before their view is first asked for, because that starts the
 * load. Loading is asynchronous, so tests wait with shows() before they judge history or address.
 * Log lines are read by capturing stderr around the step that writes them.
 */
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ui/CVNavigationController.h"
#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using namespace std::chrono_literals;
using platform::NavigationType;
using platform::TestDriver;
using platform::ViewController;
using platform::WebView;

constexpr const char* kBoxPage = "https://box.example/wap";

// Stands in for the user centre: it owns the window and the presenter, and its members are the
// state behind the callbacks each page gets.
class CVSuWebVCTest : public test::ScreenKitFixture {
protected:
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        // Two different pages are the least that gives the view a history to walk back through.
        for (const char* path : {"/a", "/b"}) {
            // The handler runs long after the loop has moved on, so it copies the pointer. The
            // string literals behind it last for the whole program.
            m_server.server().Get(path, [path](const httplib::Request&, httplib::Response& response) {
                response.set_content(std::string("<p>") + path + "</p>", "text/html");
            });
        }
        m_window = platform::Window::create();
        m_presenter = std::make_shared<ViewController>();
        m_window->setRootViewController(m_presenter);
        m_window->makeKeyAndVisible();
        // Has to come before makePage(), which asks the shared factory for the registered scene.
        registerUserCentreScenes(SceneFactory::shared(), std::make_shared<PageServices>());
    }

    // The page as its creators make it: from the scene, with the shared state's answers.
    std::shared_ptr<CVSuWebVC> makePage(const std::string& url, bool pushed, bool more = false)
    {
        auto page = SceneFactory::shared().scene<CVSuWebVC>(CVSuWebVC::kStoryboard);
        EXPECT_TRUE(page);
        // All properties are set before anyone calls view(), since that call starts loading the
        // address.
        page->name = "福利";
        page->url = url;
        page->isShowSuperVc = pushed;
        page->isShowMore = more;
        // The callbacks read the members when they are called, so a test can change m_boxPage or
        // m_ballOff after the page was made.
        page->iosWapBoxUrl = [this] { return m_boxPage; };
        page->isHideSuspend = [this] { return m_ballOff; };
        page->showHelperBall = [this] { ++m_ballShown; };
        return page;
    }

    // Waits for the page's view to show `url` with nothing loading.
    bool shows(const std::shared_ptr<CVSuWebVC>& page, const std::string& url)
    {
        // Runs the main loop until both conditions hold, and gives false after ten seconds. The
        // address alone is not enough, as it could already match while the load is still running.
        return platform::RunLoop::main().runUntil(
            [&] { return page->webView()->url() == url && !page->webView()->isLoading(); }, 10s);
    }

    test::HttpTestServer m_server;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<ViewController> m_presenter;
    std::string m_boxPage = kBoxPage;
    bool m_ballOff = false;
    int m_ballShown = 0;
};

// Back first walks the web history and then the navigation stack. From /a a link leads to /b; the
// first tap returns to /a with the page still on its stack, and the second tap, with no history
// left, pops the page.
TEST_F(CVSuWebVCTest, BackWalksThePageHistoryFirst)
{
    auto navigation = std::make_shared<CVNavigationController>();
    // A plain controller below the page gives the pop somewhere to land, which is why one
    // controller remains at the end.
    navigation->setRootViewController(std::make_shared<ViewController>());
    auto page = makePage(m_server.url("/a"), true);
    navigation->pushViewController(page, true);
    EXPECT_EQ(page->navigationItem().title, "福利");
    EXPECT_EQ(page->navigationItem().leftBarButtonItem->customView(), page->backBtn())
        << "the page's own back button replaces the stack's";
    EXPECT_FALSE(page->navigationItem().rightBarButtonItem);
    ASSERT_TRUE(shows(page, m_server.url("/a")));

    page->webView()->playNavigationForTesting(m_server.url("/b"), NavigationType::LinkActivated, true);
    ASSERT_TRUE(shows(page, m_server.url("/b")));
    EXPECT_TRUE(TestDriver::tap(page->backBtn()));
    ASSERT_TRUE(shows(page, m_server.url("/a")));
    EXPECT_EQ(page->webView()->loads().back().type, NavigationType::BackForward);
    EXPECT_EQ(navigation->topViewController(), page) << "still on its stack";
    EXPECT_FALSE(page->webView()->canGoBack());

    EXPECT_TRUE(TestDriver::tap(page->backBtn()));
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the first page of a pushed page pops it";
    EXPECT_TRUE(navigation->lastTransitionAnimated());
    // Popping stays inside the centre, so the ball is not brought back.
    EXPECT_EQ(m_ballShown, 0);
}

// The page is the root of its stack and not marked as pushed, so back dismisses the stack. That
// happens on both turns; just the ball depends on the switch.
TEST_F(CVSuWebVCTest, BackOnTheFirstPageOfATabClosesTheCentreAndShowsTheBallUnlessSwitchedOff)
{
    for (bool ballOff : {false, true}) {
        m_ballOff = ballOff;
        // Both turns share one fixture, so the counter is reset by hand.
        m_ballShown = 0;
        auto navigation = std::make_shared<CVNavigationController>();
        auto page = makePage(m_server.url("/a"), false);
        navigation->setRootViewController(page);
        ASSERT_TRUE(m_presenter->presentViewController(navigation, true));
        ASSERT_TRUE(shows(page, m_server.url("/a")));
        EXPECT_TRUE(TestDriver::tap(page->backBtn()));
        EXPECT_FALSE(m_presenter->presentedViewController());
        EXPECT_EQ(m_ballShown, ballOff ? 0 : 1) << "ball switched off: " << ballOff;
    }
}

TEST_F(CVSuWebVCTest, BoxLinkAnywhereOpensTheBoxPageAndTheViewStays)
{
    auto page = makePage(m_server.url("/a"), false);
    page->view();
    ASSERT_TRUE(shows(page, m_server.url("/a")));
    // An ordinary web address on the test server that merely carries the box scheme in its query.
    // It is still treated as a box link.
    const std::string link = m_server.url("/b") + "?next=corvane://rw&x=1";
    page->webView()->playNavigationForTesting(link, NavigationType::LinkActivated, true);
    // The link itself is refused as a load, and what opens outside is the address from the
    // callback, not the link.
    EXPECT_EQ(page->webView()->loads().back().state, WebView::LoadState::Refused);
    EXPECT_EQ(TestDriver::openedURLs(), std::vector<std::string> {kBoxPage});
    EXPECT_EQ(page->webView()->url(), m_server.url("/a"));

    // A box page address the server gets wrong opens nothing.
    m_boxPage = "javascript:alert(1)";
    ::testing::internal::CaptureStderr();
    page->webView()->playNavigationForTesting("corvane://rw", NavigationType::LinkActivated, true);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("拒绝打开地址"), std::string::npos);
    // The count is still the one from the first half, so nothing new was opened.
    EXPECT_EQ(TestDriver::openedURLs().size(), 1u);
}

// Covers both ways an address can reach the view: a link followed on a loaded page, and the
// address the page was created with.
TEST_F(CVSuWebVCTest, OtherSchemesAreRefusedWithALogLine)
{
    auto page = makePage(m_server.url("/a"), false);
    page->view();
    ASSERT_TRUE(shows(page, m_server.url("/a")));
    for (const char* link : {"javascript:document.cookie", "file:///etc/passwd"}) {
        ::testing::internal::CaptureStderr();
        page->webView()->playNavigationForTesting(link, NavigationType::LinkActivated, true);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("拒绝加载非网页地址"), std::string::npos) << link;
        EXPECT_EQ(page->webView()->loads().back().state, WebView::LoadState::Refused) << link;
    }
    EXPECT_EQ(page->webView()->url(), m_server.url("/a"));
    // Refused links are not passed on to the system either.
    EXPECT_TRUE(TestDriver::openedURLs().empty());

    ::testing::internal::CaptureStderr();
    auto local = makePage("file:///etc/passwd", false);
    // A refused link leaves a record in loads(), but a refused first address never becomes a load,
    // so that list stays empty.
    local->view();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("拒绝加载非网页地址: file"), std::string::npos);
    EXPECT_TRUE(local->webView()->loads().empty()) << "a server-supplied address that is no web page is never loaded";
}

// The button uses the address the page was created with, not the one on show: the view is at /b
// when it is tapped, yet /a opens.
TEST_F(CVSuWebVCTest, MoreOpensTheOriginalAddressAfterNavigation)
{
    auto page = makePage(m_server.url("/a"), false, true);
    page->view();
    ASSERT_EQ(page->navigationItem().rightBarButtonItem->customView(), page->moreBtn());
    ASSERT_TRUE(shows(page, m_server.url("/a")));
    page->webView()->playNavigationForTesting(m_server.url("/b"), NavigationType::LinkActivated, true);
    ASSERT_TRUE(shows(page, m_server.url("/b")));
    m_window->addSubview(page->view());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(TestDriver::tap(page->moreBtn()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestDriver::openedURLs(), std::vector<std::string> {m_server.url("/a")});

    // Asks the address check directly: a box scheme passes without being a web address, while a
    // phone link does not.
    EXPECT_TRUE(mayOpenOutside("brundelBox://quickLogin&7"));
    EXPECT_FALSE(mayOpenOutside("tel:10086"));
}

TEST_F(CVSuWebVCTest, LoadsAreLoggedAtStartAndFailure)
{
    auto page = makePage(m_server.url("/a"), false);
    ::testing::internal::CaptureStderr();
    // The capture is already running here, because this call writes the line about the start of
    // the load.
    page->view();
    ASSERT_TRUE(shows(page, m_server.url("/a")));
    // The code given here has to turn up unchanged in the failure line, next to the address.
    page->webView()->failLoadForTesting(-1001);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("开始加载"), std::string::npos);
    EXPECT_NE(log.find("加载失败: " + m_server.url("/a") + " (error -1001)"), std::string::npos) << log;
}

// An error page shows like any page; the log names its address, without the query that
// carries the task page's sign, and its status. A page that loads logs no failure.
TEST_F(CVSuWebVCTest, AnErrorPageIsLoggedWithItsAddressAndStatus)
{
    // The reply has a body besides its error status, so the view has something to show and shows()
    // can succeed.
    m_server.server().Get("/rw", [](const httplib::Request&, httplib::Response& response) {
        response.status = 501;
        response.set_content("<p>Not Implemented</p>", "text/html");
    });
    struct Case {
        std::string path;
        const char* logged;
    };
    // A null text means no failure line is expected. The page /b is served normally by the handler
    // from SetUp.
    for (const Case& c : {Case {"/rw", " (HTTP status 501)"}, Case {"/b", nullptr}}) {
        const std::string url = m_server.url(c.path) + "?username=p1&sign=secret-sign-9";
        auto page = makePage(url, false);
        ::testing::internal::CaptureStderr();
        page->view();
        // The result is kept and asserted only after the capture has ended. Google Test allows one
        // stderr capture at a time, so returning with it still open would disturb the next one.
        const bool shown = shows(page, url);
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(shown) << c.path;
        // The expected text joins the bare path directly to the status, so a query logged between
        // them would break the match.
        if (c.logged)
            EXPECT_NE(log.find("加载失败: " + m_server.url(c.path) + c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("加载失败"), std::string::npos) << log;
        // Checked for both pages, so the line about the start of a load must leave the query out
        // as well.
        EXPECT_EQ(log.find("secret-sign-9"), std::string::npos) << log;
    }
}

} // namespace
} // namespace ostrel::channel
