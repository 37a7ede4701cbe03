/*
 * Loads small pages from a local HTTP server into a web view with a scripted page attached, and
 * checks how their inline scripts, navigations and timers behave. A test serves HTML, opens it,
 * then asks the view to evaluate a script and compares the answer as text. The delegate keeps
 * every navigation it is asked about, and a log sink swapped in for the test collects lines, so
 * thrown errors and console output can be counted. Opening waits on the main run loop, while later
 * turns are stepped by hand, which lets a test look between a script's return and the work it
 * queued.
 */
#include "runtime/ios/ScriptedWebPage.h"

#include "platform/loop/RunLoop.h"
#include "runtime/core/Log.h"
#include "runtime/core/SystemLog.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ostrel::test {
namespace {

using platform::NavigationAction;
using platform::NavigationActionPolicy;
using platform::WebView;
using namespace std::chrono_literals;

class AskedDelegate : public platform::WebNavigationDelegate {
public:
    std::vector<NavigationAction> actions;
    int finished = 0;
    void decidePolicyForNavigationAction(WebView&, const NavigationAction& action,
                                         std::function<void(NavigationActionPolicy)> decisionHandler) override
    {
        // Stored before the decision, so a cancelled request stays in the list too. The load made
        // by open() is asked about as well, so a page's own navigations start at index 1.
        actions.push_back(action);
        // Only http pages load; everything else a page asks for is just recorded.
        bool http = action.url.rfind("http://", 0) == 0;
        // Searching from position 0 can only match a prefix, so a custom scheme is cancelled, and
        // so would an https address be.
        decisionHandler(http ? NavigationActionPolicy::Allow : NavigationActionPolicy::Cancel);
    }
    // A running count instead of a flag lets open() be called several times in one test, each call
    // waiting for a value above the one it saw first.
    void didFinishNavigation(WebView&, const platform::Navigation&) override { ++finished; }
};

class ScriptedWebPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_lines.clear();
        m_previousLevel = logLevel();
        setLogLevel(static_cast<std::int32_t>(LogLevel::Info));
        // The lambda captures nothing and can reach only static storage, so s_lines is static and
        // has to be cleared for each test. Each line is copied, since a string_view does not own
        // its text.
        m_previousSink = setSystemLogSink([](std::string_view line) { s_lines.emplace_back(line); });
        m_view = std::make_shared<WebView>();
        m_delegate = std::make_shared<AskedDelegate>();
        m_view->setNavigationDelegate(m_delegate);
        m_page = ScriptedWebPage::attach(*m_view);
    }
    void TearDown() override
    {
        // The fixture lets go of the view while its own sink is still installed, so lines logged
        // by that step do not reach the restored sink.
        m_view.reset();
        setSystemLogSink(m_previousSink);
        setLogLevel(m_previousLevel);
    }
    void serve(const std::string& path, const std::string& html)
    {
        // The HTML is captured by value because the handler runs after serve() has returned.
        m_server.server().Get(path, [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
    }
    void open(const std::string& path)
    {
        int before = m_delegate->finished;
        platform::UrlRequest request;
        request.url = m_server.url(path);
        m_view->loadRequest(request);
        // The 60 seconds are an upper limit; the wait ends with the next finished navigation. A
        // failed ASSERT leaves only open(), not the test that called it.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return m_delegate->finished > before; }, 60s));
    }
    // The page's answer to a script, through the view as its host would ask.
    std::string evaluate(const std::string& script)
    {
        std::optional<std::string> answer;
        bool done = false;
        m_view->evaluateJavaScript(script, [&](const auto& result, const auto& error) {
            answer = error ? "error: " + error->description : result.value_or("(none)");
            done = true;
        });
        // The answer gets one turn of the loop to arrive. "(unanswered)" means the callback did
        // not run, while "(none)" means it ran with neither an error nor a value.
        m_loop.runOnce();
        return done ? *answer : "(unanswered)";
    }
    static std::size_t logged(const std::string& part)
    {
        // Counts lines, not occurrences: a line holding the text twice adds one.
        std::size_t count = 0;
        for (const auto& line : s_lines)
            count += line.find(part) != std::string::npos;
        return count;
    }

    SteppedLoop m_loop;
    HttpTestServer m_server;
    std::shared_ptr<WebView> m_view;
    std::shared_ptr<AskedDelegate> m_delegate;
    std::shared_ptr<ScriptedWebPage> m_page;
    static inline std::vector<std::string> s_lines;

private:
    std::int32_t m_previousLevel = 0;
    SystemLogSink m_previousSink = nullptr;
};

TEST(ScriptedWebPageScriptsTest, InlineScriptsOfAScriptTypeInDocumentOrder)
{
    // The script with a src is left out although it has a body, and so is the template type. The
    // type with odd case and surrounding spaces still counts as a script.
    auto scripts = ScriptedWebPage::inlineScripts("<html><head><script>a()</script>\n"
                                                  "<script src=\"x.js\">skipped()</script></head><body>\n"
                                                  "<div><script type=\"text/template\">no()</script>"
                                                  "<script type=\" Text/JavaScript \">b()</script></div>\n"
                                                  "<script>c()</script></body></html>");
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].text, "a()");
    EXPECT_EQ(scripts[0].line, 1);
    EXPECT_EQ(scripts[1].text, "b()");
    // Lines count from 1 at the start of the document: two newlines precede b(), which gives 3.
    EXPECT_EQ(scripts[1].line, 3);
    EXPECT_EQ(scripts[2].text, "c()");
    EXPECT_TRUE(ScriptedWebPage::inlineScripts("").empty());
}

TEST_F(ScriptedWebPageTest, ScriptsRunInOrderAndAThrowEndsOnlyItsScript)
{
    serve("/a.html",
          "<script>var seen = ['one'];</script>"
          "<script>seen.push('two'); undefinedFunction(); seen.push('never');</script>"
          "<script>seen.push('three'); console.log('hello', 42);</script>");
    open("/a.html");
    // The second script pushes 'two' before it throws, so that entry stays while 'never' is not
    // reached, and the third script still runs in the same world.
    EXPECT_EQ(evaluate("seen.join()"), "one,two,three");
    EXPECT_EQ(logged("undefinedFunction"), 1u);
    EXPECT_EQ(logged("console: hello 42"), 1u);
    EXPECT_EQ(evaluate("location.href"), m_server.url("/a.html"));
}

TEST_F(ScriptedWebPageTest, PageHasItsOwnWorldWithoutTheGamesObjects)
{
    // Set before the page opens, because the page's script reads navigator.userAgent while it
    // loads.
    m_view->setCustomUserAgent("Default\\mobrelantUA TheNewWordForUserAgent");
    serve("/a.html",
          "<script>var kinds = [typeof ostrel_native, typeof localStorage, typeof window,"
          " navigator.userAgent].join();</script>");
    open("/a.html");
    EXPECT_EQ(evaluate("kinds"), "undefined,undefined,object,Default\\mobrelantUA TheNewWordForUserAgent");
    // A new document starts from a fresh world.
    serve("/b.html", "<p>b</p>");
    open("/b.html");
    EXPECT_EQ(evaluate("typeof kinds"), "undefined");
    // evaluate() puts "error: " in front; the rest is the description the view reported.
    EXPECT_EQ(evaluate("nothing.here"), "error: ReferenceError: Can't find variable: nothing");
}

TEST_F(ScriptedWebPageTest, LocationNavigatesTheMainFrameOnALaterTurn)
{
    serve("/dir/a.html",
          "<script>location.href = 'vtsdk://openGamePayPage';"
          " location.assign('b.html'); location.replace('/c?x=1');</script>");
    open("/dir/a.html");
    ASSERT_EQ(m_delegate->actions.size(), 1u) << "the script has returned; the navigations wait for a turn";
    // One turn delivers all three requests in script order; a later one does not replace an
    // earlier one.
    m_loop.runOnce();
    ASSERT_EQ(m_delegate->actions.size(), 4u);
    EXPECT_EQ(m_delegate->actions[1].url, "vtsdk://openGamePayPage");
    EXPECT_TRUE(m_delegate->actions[1].targetIsMainFrame);
    EXPECT_EQ(m_delegate->actions[1].sourceUrl, m_server.url("/dir/a.html"));
    // A relative address resolves against the page's directory, so b.html becomes /dir/b.html,
    // while the leading slash in the next one starts again at the server root.
    EXPECT_EQ(m_delegate->actions[2].url, m_server.url("/dir/b.html"));
    EXPECT_EQ(m_delegate->actions[3].url, m_server.url("/c?x=1"));
}

TEST_F(ScriptedWebPageTest, TimersRunOnTheMainLoopAndEndWithTheirDocument)
{
    // Switched before the page opens, so that the timers its script sets are measured on the
    // manual clock.
    platform::RunLoop::main().useManualClockForTesting();
    serve("/a.html",
          "<script>var fired = [];"
          "setTimeout(function () { fired.push('late'); }, 500);"
          "setTimeout(function () { fired.push('soon'); throw new Error('in timer'); }, 100);"
          "setTimeout(function () { fired.push('orphan'); }, 10000);</script>");
    open("/a.html");
    EXPECT_EQ(m_page->pendingTimerCount(), 3u);
    // 600 ms passes the timers at 100 and 500 but not the one at 10000. They fire by due time, not
    // in the order they were set, and the throw in the first does not hold back the second.
    platform::RunLoop::main().advanceClockForTesting(600ms);
    EXPECT_EQ(evaluate("fired.join()"), "soon,late");
    EXPECT_EQ(logged("in timer"), 1u);
    serve("/b.html", "<p>b</p>");
    open("/b.html");
    EXPECT_EQ(m_page->pendingTimerCount(), 0u);
    // Moves well past the 10 seconds at which the first document's remaining timer was due.
    platform::RunLoop::main().advanceClockForTesting(20s);
    EXPECT_EQ(evaluate("typeof fired"), "undefined");
}

} // namespace
} // namespace ostrel::test
