/*
 * Walks a web view through three pages served by a local HTTP server and checks what its back list
 * holds after links, a reload, a refused step and completed steps. Loads finish only while the
 * main run loop turns, so each step that should commit is followed by a wait. The delegate can be
 * switched to refuse one page, which lets a step back be stopped midway.
 */
#include "platform/ui/WebView.h"

#include "platform/loop/RunLoop.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using namespace std::chrono_literals;
using platform::NavigationType;
using platform::WebView;

class RefuseA : public platform::WebNavigationDelegate {
public:
    void decidePolicyForNavigationAction(WebView&, const platform::NavigationAction& action,
                                         std::function<void(platform::NavigationActionPolicy)> decide) override
    {
        // The conjunction binds tighter than the conditional, so a navigation is cancelled only
        // when its URL contains "/a" and refuse is set; otherwise it is allowed.
        decide(action.url.find("/a") != std::string::npos && refuse ? platform::NavigationActionPolicy::Cancel
                                                                    : platform::NavigationActionPolicy::Allow);
    }
    bool refuse = false;
};

TEST(WebViewBackListTest, GoingBackReturnsToThePreviousCommittedPage)
{
    SteppedLoop loop;
    HttpTestServer server;
    for (const char* path : {"/a", "/b", "/c"}) {
        server.server().Get(path,
                            [](const httplib::Request&, httplib::Response& r) { r.set_content("<p/>", "text/html"); });
    }
    auto view = std::make_shared<WebView>();
    auto delegate = std::make_shared<RefuseA>();
    view->setNavigationDelegate(delegate);
    auto shows = [&](const std::string& path) {
        return platform::RunLoop::main().runUntil([&] { return view->url() == server.url(path) && !view->isLoading(); },
                                                  10s);
    };
    EXPECT_FALSE(view->canGoBack());
    // Zero means that no navigation was begun, here because the list is empty.
    EXPECT_EQ(view->goBack(), 0u);
    platform::UrlRequest request;
    request.url = server.url("/a");
    view->loadRequest(request);
    ASSERT_TRUE(shows("/a"));
    EXPECT_FALSE(view->canGoBack()) << "the first page has nothing behind it";
    view->playNavigationForTesting(server.url("/b"), NavigationType::LinkActivated, true);
    ASSERT_TRUE(shows("/b"));
    view->reload();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !view->isLoading(); }, 60s));
    view->playNavigationForTesting(server.url("/c"), NavigationType::LinkActivated, true);
    ASSERT_TRUE(shows("/c"));

    EXPECT_NE(view->goBack(), 0u);
    // The visits were a, b, b reloaded, c. Had the reload added an entry, this step would still
    // land on b but the next completed one would land on b again instead of a.
    ASSERT_TRUE(shows("/b"));
    EXPECT_TRUE(view->canGoBack()) << "a reload adds nothing to the list";
    delegate->refuse = true;
    view->goBack();
    // The delegate answers inside the call, so the refusal can be read without turning the loop.
    EXPECT_EQ(view->loads().back().state, WebView::LoadState::Refused);
    EXPECT_TRUE(view->canGoBack()) << "a refused step back leaves the list alone";
    EXPECT_EQ(view->url(), server.url("/b"));
    delegate->refuse = false;
    view->goBack();
    ASSERT_TRUE(shows("/a"));
    EXPECT_FALSE(view->canGoBack());
}

} // namespace
} // namespace ostrel::test
