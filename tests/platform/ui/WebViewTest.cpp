/*
 * Drives a web view's loads against a local HTTP server and checks the order in which the
 * navigation delegate, the server and the page runner see them. A load first asks the delegate for
 * a policy; if allowed it is announced as started, fetched, handed to the runner as a document and
 * reported finished. The delegate and the runner only record, so tests compare whole event lists.
 * Policy questions arrive inside the load call, while fetched results need the main run loop to
 * turn.
 */
#include "platform/ui/WebView.h"

#include "platform/loop/RunLoop.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ostrel::test {
namespace {

using platform::NavigationAction;
using platform::NavigationActionPolicy;
using platform::NavigationType;
using platform::WebView;
using namespace std::chrono_literals;

// Answers every navigation with the policy it is given (now, or later when `deferred`), and
// records what the view tells it.
class RecordingNavigationDelegate : public platform::WebNavigationDelegate {
public:
    NavigationActionPolicy policy = NavigationActionPolicy::Allow;
    bool deferred = false;
    std::vector<NavigationAction> actions;
    // Decision handlers kept back while deferred is set, in the order asked. A test calls one by
    // index to let that navigation go on.
    std::vector<std::function<void(NavigationActionPolicy)>> pendingAnswers;
    std::vector<std::string> events;

    void decidePolicyForNavigationAction(WebView&, const NavigationAction& action,
                                         std::function<void(NavigationActionPolicy)> decisionHandler) override
    {
        actions.push_back(action);
        // The policy field is not consulted for a deferred question; the test passes its own
        // answer to the stored handler.
        if (deferred)
            pendingAnswers.push_back(std::move(decisionHandler));
        else
            decisionHandler(policy);
    }
    void didStartProvisionalNavigation(WebView&, const platform::Navigation& n) override
    {
        events.push_back("start " + n.url);
    }
    void didFinishNavigation(WebView&, const platform::Navigation& n) override { events.push_back("finish " + n.url); }
    void didFailNavigation(WebView&, const platform::Navigation& n, const platform::WebError& e) override
    {
        events.push_back("fail " + std::to_string(e.code) + " " + n.url);
    }
    void didFailProvisionalNavigation(WebView&, const platform::Navigation& n, const platform::WebError& e) override
    {
        // The distinct prefix tells a failure before the page was committed from one after it,
        // which share the same code and URL format.
        events.push_back("provisional fail " + std::to_string(e.code) + " " + n.url);
    }
};

// Takes the place of a script engine: it keeps the documents it is given and makes up answers to
// scripts, so no page is really run.
class RecordingRunner : public platform::WebPageRunner {
public:
    std::vector<std::pair<std::string, std::string>> documents;
    std::vector<std::string> evaluated;
    void runDocument(WebView&, const std::string& url, const std::string& html) override
    {
        documents.emplace_back(url, html);
    }
    Evaluation evaluate(WebView&, const std::string& script) override
    {
        evaluated.push_back(script);
        // This one script text selects the error branch; others are echoed back in the result,
        // which shows which script an answer belongs to.
        if (script == "throw")
            return {std::nullopt, "Error: thrown"};
        return {"answer to " + script, std::nullopt};
    }
};

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<p>page</p>", "text/html");
        });
        m_server.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            // The delay keeps this request in flight long enough for a test to start another load
            // over it.
            std::this_thread::sleep_for(300ms);
            response.set_content("<p>slow</p>", "text/html");
        });
        m_view = std::make_shared<WebView>(platform::Rect {0, 0, 375, 667});
        m_delegate = std::make_shared<RecordingNavigationDelegate>();
        m_view->setNavigationDelegate(m_delegate);
        m_runner = std::make_shared<RecordingRunner>();
        m_view->setPageRunner(m_runner);
    }
    std::uint64_t load(const std::string& url)
    {
        platform::UrlRequest request;
        request.url = url;
        return m_view->loadRequest(request);
    }
    bool waitForEvents(std::size_t count)
    {
        // The count is cumulative, since the event list is not cleared between loads: a first load
        // that succeeds gives 2 events, so waiting for a second one means waiting for 4. Returns
        // false if the count is not reached within 60 seconds.
        return platform::RunLoop::main().runUntil([&] { return m_delegate->events.size() >= count; }, 60s);
    }

    // Members are destroyed in reverse order, so the view goes before the server it fetches from,
    // and the loop goes last.
    SteppedLoop m_loop;
    HttpTestServer m_server;
    std::shared_ptr<WebView> m_view;
    std::shared_ptr<RecordingNavigationDelegate> m_delegate;
    std::shared_ptr<RecordingRunner> m_runner;
};

TEST_F(WebViewTest, AllowedLoadIsFetchedWithTheAgentAndCommittedToTheRunner)
{
    m_view->setCustomUserAgent("Agent\\mobrelantUA Tail");
    std::string url = m_server.url("/page");
    load(url);

    // No loop turn has run yet: the question reaches the delegate during the load call itself.
    ASSERT_EQ(m_delegate->actions.size(), 1u);
    EXPECT_EQ(m_delegate->actions[0].url, url);
    EXPECT_TRUE(m_delegate->actions[0].targetIsMainFrame);
    EXPECT_EQ(m_delegate->actions[0].sourceUrl, "") << "no page asked for the first load";
    EXPECT_TRUE(m_view->isLoading());
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_delegate->events, (std::vector<std::string> {"start " + url, "finish " + url}));
    EXPECT_EQ(m_view->url(), url);
    // The agent string must reach the server unchanged, backslash included.
    EXPECT_EQ(m_server.lastRequest("/page").headers["user-agent"], "Agent\\mobrelantUA Tail");
    ASSERT_EQ(m_runner->documents.size(), 1u);
    EXPECT_EQ(m_runner->documents[0], std::make_pair(url, std::string("<p>page</p>")));
    ASSERT_EQ(m_view->loads().size(), 1u);
    EXPECT_EQ(m_view->loads()[0].state, WebView::LoadState::Finished);
    EXPECT_TRUE(m_view->loads()[0].fetched);
}

TEST_F(WebViewTest, CancelledNavigationIsNeitherStartedNorFetched)
{
    m_delegate->policy = NavigationActionPolicy::Cancel;
    load(m_server.url("/page"));
    m_loop.runOnce();
    EXPECT_TRUE(m_delegate->events.empty());
    EXPECT_FALSE(m_view->isLoading());
    EXPECT_EQ(m_server.requestCount(), 0u);
    // A refused navigation still leaves an entry in the load list, though the delegate hears no
    // event and the server gets no request.
    ASSERT_EQ(m_view->loads().size(), 1u);
    EXPECT_EQ(m_view->loads()[0].state, WebView::LoadState::Refused);
}

TEST_F(WebViewTest, DecisionMayComeLaterAndAfterTheViewIsGone)
{
    m_delegate->deferred = true;
    load(m_server.url("/page"));
    EXPECT_TRUE(m_delegate->events.empty());
    ASSERT_EQ(m_delegate->pendingAnswers.size(), 1u);
    m_delegate->pendingAnswers[0](NavigationActionPolicy::Allow);
    ASSERT_TRUE(waitForEvents(2));

    load(m_server.url("/page"));
    ASSERT_EQ(m_delegate->pendingAnswers.size(), 2u);
    m_view.reset();
    // The handler outlives the view it was made for, so it must cope with the view being gone.
    // Even an Allow then starts nothing, and the two events are those of the first load.
    m_delegate->pendingAnswers[1](NavigationActionPolicy::Allow);
    EXPECT_EQ(m_delegate->events.size(), 2u);
}

TEST_F(WebViewTest, NewerLoadSupersedesTheOneInProgressWithCancelledCode)
{
    std::string slow = m_server.url("/slow");
    std::string page = m_server.url("/page");
    load(slow);
    load(page);
    // Four events are two for the abandoned load, its start and its cancellation, and two for the
    // load that replaced it.
    ASSERT_TRUE(waitForEvents(4));
    // Let the slow answer arrive too: it must change nothing.
    platform::RunLoop::main().runFor(500ms);
    // The extra 500 ms is longer than the server's 300 ms delay, so the slow page has had time to
    // answer. The cancellation is reported before the new load's start, and no second failure or
    // finish follows.
    EXPECT_EQ(m_delegate->events,
              (std::vector<std::string> {"start " + slow, "provisional fail -999 " + slow, "start " + page,
                                         "finish " + page}));
    EXPECT_EQ(m_view->url(), page);
    ASSERT_EQ(m_runner->documents.size(), 1u);
}

TEST_F(WebViewTest, OtherSchemesFailAsUnsupportedWithoutAFetch)
{
    load("vtsdk://closeView");
    ASSERT_TRUE(waitForEvents(2));
    // The load is announced as started before it fails, so the failure is the second event. An
    // allowing policy does not make the scheme loadable.
    EXPECT_EQ(m_delegate->events[1], "provisional fail -1002 vtsdk://closeView");
    EXPECT_FALSE(m_view->loads()[0].fetched);
    EXPECT_EQ(m_server.requestCount(), 0u);
}

TEST_F(WebViewTest, PageAndSubFrameNavigationsNameThePageThatAsked)
{
    std::string page = m_server.url("/page");
    load(page);
    ASSERT_TRUE(waitForEvents(2));
    // The last argument says whether the main frame is the target. With false the delegate is
    // still asked and the load is listed, but nothing is fetched.
    m_view->playNavigationForTesting("https://example.test/frame", NavigationType::LinkActivated, false);
    m_view->navigateFromPage("https://example.test/next", NavigationType::Other, true);

    ASSERT_EQ(m_delegate->actions.size(), 3u);
    EXPECT_FALSE(m_delegate->actions[1].targetIsMainFrame);
    EXPECT_EQ(m_delegate->actions[1].type, NavigationType::LinkActivated);
    EXPECT_EQ(m_delegate->actions[1].sourceUrl, page);
    EXPECT_TRUE(m_delegate->actions[2].targetIsMainFrame);
    EXPECT_EQ(m_delegate->actions[2].sourceUrl, page);
    EXPECT_FALSE(m_view->loads()[1].fetched) << "no frame to load into";
    m_view->stopLoading();
    // Stopping reports the cancellation at once, with no loop turn in between. The page had not
    // been committed, hence the provisional form.
    EXPECT_EQ(m_delegate->events.back(), "provisional fail -999 https://example.test/next");
}

TEST_F(WebViewTest, ReloadAndTestFailuresReachTheDelegate)
{
    EXPECT_EQ(m_view->reload(), 0u) << "nothing to reload yet";
    // With no load to act on, the call reports false and sends no event.
    EXPECT_FALSE(m_view->failLoadForTesting(-999));
    std::string page = m_server.url("/page");
    load(page);
    ASSERT_TRUE(waitForEvents(2));

    EXPECT_TRUE(m_view->failLoadForTesting(-999));
    // The page has already finished here, so the failure takes the plain form. The same call right
    // after a reload, below, gives the provisional form because nothing has been committed again
    // yet.
    EXPECT_EQ(m_delegate->events.back(), "fail -999 " + page);
    m_view->reload();
    EXPECT_EQ(m_delegate->actions.back().type, NavigationType::Reload);
    EXPECT_TRUE(m_view->failLoadForTesting(-1001));
    EXPECT_EQ(m_delegate->events.back(), "provisional fail -1001 " + page);
    m_view->reload();
    // Seven events are start and finish of the first load, the plain failure, start and
    // provisional failure of the first reload, then start and finish of the second. A failed
    // reload therefore leaves a page that can be reloaded.
    ASSERT_TRUE(waitForEvents(7));
    EXPECT_EQ(m_delegate->events.back(), "finish " + page);
    EXPECT_EQ(m_view->loads().back().type, NavigationType::Reload);
    EXPECT_EQ(m_view->loads().back().state, WebView::LoadState::Finished);
}

TEST_F(WebViewTest, EvaluationIsAnsweredOnALaterTurn)
{
    std::vector<std::string> answers;
    m_view->evaluateJavaScript("navigator.userAgent", [&](const auto& result, const auto& error) {
        answers.push_back(result.value_or("none") + "/" + (error ? error->description : "ok"));
    });
    m_view->evaluateJavaScript("throw", [&](const auto& result, const auto& error) {
        answers.push_back(result.value_or("none") + "/" + (error ? error->description : "ok"));
    });
    // Answers never arrive inside the evaluating call. Both queued ones are delivered by a single
    // turn, in the order asked.
    EXPECT_TRUE(answers.empty());
    m_loop.runOnce();
    EXPECT_EQ(answers, (std::vector<std::string> {"answer to navigator.userAgent/ok", "none/Error: thrown"}));

    // Without a runner the callback must still be called, with an error and no result, so that a
    // caller is not left waiting.
    m_view->setPageRunner(nullptr);
    m_view->evaluateJavaScript("1", [&](const auto& result, const auto& error) {
        answers.push_back(result.value_or("none") + "/" + (error ? "error" : "ok"));
    });
    m_loop.runOnce();
    EXPECT_EQ(answers.back(), "none/error");
}

} // namespace
} // namespace ostrel::test
