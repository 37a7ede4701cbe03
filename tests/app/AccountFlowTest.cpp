// The shell bound to the real account SDK: the page's bridge calls go through the
// SDK's facade to the aggregation stand-in and a fake operator server on loopback,
// and the SDK's results come back to the page.

#include "app/AppSettings.h"
#include "app/VIZeriVURAccountSdk.h"
#include "platform/net/Reachability.h"
#include "platform/net/UrlConnection.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/vendor/RelvoSDK.h"
#include "sdk/account/VIZeriVUR.h"
#include "sdk/account/web/VIZeriVURWebView.h"
#include "tests/app/ShellFixture.h"
#include "tests/support/FakeOperatorServer.h"
#include "tests/support/ScriptedChannelAdapter.h"
#include "tests/support/TempContainer.h"

#include <rapidjson/document.h>

#include <chrono>
#include <thread>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::FakeOperatorServer;

// Runs the shell with the real account SDK, a scripted channel beneath it and a local server in
// place of the operator's. The tests start from a page call and wait until the answer shows in the
// page's events, the server's requests or the aggregation SDK.
class AccountFlowTest : public test::ShellFixture {
protected:
    void SetUp() override
    {
        test::ShellFixture::SetUp();
        // These SDK objects are shared by the whole process, so they are reset both before and
        // after a test; state left by one test would otherwise reach the next.
        VIZeriVUR::resetForTesting();
        platform::RelvoSDK::defaultInstance().resetForTesting();
        // The channel beneath the aggregation SDK: every login and payment succeeds.
        m_channel = std::make_unique<test::ScriptedChannelAdapter>();
        platform::Reachability::setFlagsForTesting(platform::Reachability::Reachable);
        platform::ProgressIndicator::shared().resetForTesting();
        m_container = std::make_unique<test::TempContainer>();
        m_server = std::make_unique<FakeOperatorServer>();
        // The replies are in place before the launch, because the SDK starts talking to the server
        // as soon as the shell sets it up. In this reply data is the user id.
        m_server->setReply(FakeOperatorServer::UserInfoPath,
                           FakeOperatorServer::Reply::json(
                               R"({"code":1,"msg":"ok","data":"10001","token":"tok-1","realNameInfo":{"age":"20"}})"));
        m_server->setReply(FakeOperatorServer::SecondRealNamePath, FakeOperatorServer::Reply::json(R"({"code":0})"));
        m_server->setReply(FakeOperatorServer::OrderInfoPath,
                           FakeOperatorServer::Reply::json(R"({"code":1,"msg":"ok","data":"D1"})"));
        m_server->setReply(FakeOperatorServer::RoleInfoPath, FakeOperatorServer::Reply::json(R"({"code":1})"));
        m_server->setReply(FakeOperatorServer::LoginOutPath, FakeOperatorServer::Reply::json(R"({"code":1})"));

        app::AccountSettingsValues values;
        // The server's address is known only once it exists, so the settings are filled in here
        // and given to the SDK that the shell launches with.
        values.apiBase = m_server->baseUrl();
        values.webBase = m_server->baseUrl();
        ASSERT_TRUE(launch(std::make_shared<app::VIZeriVURAccountSdk>(values)));
        startGame();
        // The SDK's initialiser runs on after the game has started. Waiting until it is gone lets
        // every test begin with a settled SDK.
        ASSERT_TRUE(waitFor([] { return VIZeriVUR::shareInstance()->pendingInitialiser() == nullptr; }));
    }
    void TearDown() override
    {
        // Open connections are cancelled first, so that no answer arrives while the shell, the
        // server and the SDK are taken down below.
        platform::UrlConnection::cancelAllForTesting();
        test::ShellFixture::TearDown();
        m_server.reset();
        VIZeriVUR::resetForTesting();
        platform::RelvoSDK::defaultInstance().resetForTesting();
        m_channel.reset();
        platform::Reachability::setFlagsForTesting(std::nullopt);
        platform::ProgressIndicator::shared().resetForTesting();
        m_container.reset();
    }

    // The main loop runs on a manual clock; the server answers in real time.
    bool waitFor(const std::function<bool()>& done)
    {
        // The limit of 60 seconds is real time, so it holds even though the loop's own clock moves
        // only when a test advances it.
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The thread sleeps only when the loop had nothing to run, which gives the server time
            // to answer without a busy wait.
            if (!m_loop.runOnce())
                std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // The value of the last call of the page function, if it was called.
    std::optional<std::string> lastPageCall(const std::string& name) const
    {
        // The closing space belongs to the match: without it, a function whose name merely begins
        // with this one would be found too.
        const std::string prefix = "page " + name + " ";
        // The search runs from the newest event backwards, so after repeated calls the latest
        // value is returned.
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return it->substr(prefix.size());
        // No value means that the function was not called, which is different from a call with an
        // empty value.
        return std::nullopt;
    }
    // The page says it is ready; the shell's timer then logs in.
    void logIn()
    {
        callHandler("PHSDK_JsReady");
        // The login timer ticks every five seconds, so an advance of this length meets one tick
        // wherever in the interval the page became ready.
        advance(5s);
        // A login event left over from earlier would satisfy this at once, so a test that logs in
        // again must clear the events first. A failure here ends this helper, not the calling
        // test.
        ASSERT_TRUE(waitFor([&] { return lastPageCall("Plenth_Login").has_value(); }));
    }

    std::unique_ptr<test::TempContainer> m_container;
    std::unique_ptr<test::ScriptedChannelAdapter> m_channel;
    std::unique_ptr<FakeOperatorServer> m_server;
};

// The platform hands a handler with a continued activity; it reaches the aggregation SDK,
// and calling it there reaches the platform's.
TEST_F(AccountFlowTest, AContinuedActivityPassesThePlatformsRestorationHandlerOn)
{
    std::vector<std::string> restored;
    EXPECT_TRUE(platform::Application::shared().continueUserActivityForTesting(
        {"browsing", "https://example.test/a"}, [&](const std::vector<std::string>& objects) { restored = objects; }));
    const platform::RestorationHandler& passed = platform::RelvoSDK::defaultInstance().lastRestorationHandler();
    ASSERT_TRUE(passed);
    // The handler is called after the activity call has returned, so the SDK's copy must still be
    // usable then.
    passed({"game-view"});
    EXPECT_EQ(restored, std::vector<std::string> {"game-view"});
}

TEST_F(AccountFlowTest, LoginReachesThePageAsJSONWhateverTheUserIdHolds)
{
    // The data is a raw piece of JSON, spliced into the reply below: the first case brings its own
    // quotes and the second is a bare number. The uid is what the page should read, a text in both
    // cases.
    struct Case {
        const char* data;
        const char* uid;
    };
    // The order matters: the first case makes the initial login, and the second relies on that
    // session to go through the logout.
    for (const Case& c : {Case {R"("a\"b\\c")", "a\"b\\c"}, Case {"42", "42"}}) {
        // Without this, the second round would find the first round's login and stop waiting too
        // early.
        m_events.clear();
        m_server->setReply(FakeOperatorServer::UserInfoPath,
                           FakeOperatorServer::Reply::json(std::string(R"({"code":1,"data":)") + c.data
                                                           + R"(,"token":"tok-1","realNameInfo":{"age":"20"}})"));
        // A leading quote marks the string case, which is the first login of the test.
        if (c.data[0] == '"')
            logIn();
        else {
            // Logged in already: the page asks for a new login, which logs out first.
            callHandler("PHSDK_Login", "{}");
            ASSERT_TRUE(waitFor([&] { return lastPageCall("Plenth_Login").has_value(); }));
        }
        std::optional<std::string> value = lastPageCall("Plenth_Login");
        ASSERT_TRUE(value);
        rapidjson::Document document;
        document.Parse(value->c_str());
        ASSERT_TRUE(document.IsObject()) << *value;
        EXPECT_STREQ(document["uid"].GetString(), c.uid);
        EXPECT_STREQ(document["token"].GetString(), "tok-1");
    }
    EXPECT_FALSE(m_log.contains("tok-1"));
}

TEST_F(AccountFlowTest, PageLoginLogsOutTellsThePageAndLogsInAgain)
{
    logIn();
    ASSERT_EQ(m_server->requestCount(FakeOperatorServer::UserInfoPath), 1u);
    // The second login is told from the first by clearing the events here, while the server's
    // request count carries on from 1 to 2.
    m_events.clear();
    callHandler("PHSDK_Login", "{}");
    ASSERT_TRUE(waitFor([&] { return m_server->requestCount(FakeOperatorServer::UserInfoPath) == 2; }));
    ASSERT_TRUE(waitFor([&] { return lastPageCall("Plenth_Login").has_value(); }));
    auto logout = std::find(m_events.begin(), m_events.end(), "page Plenth_Logout ");
    auto login = std::find_if(m_events.begin(), m_events.end(),
                              [](const std::string& e) { return e.rfind("page Plenth_Login ", 0) == 0; });
    // Only the logout needs this check, as the wait above has already shown that a login event
    // exists. The positions then prove that the page heard of the logout first.
    ASSERT_NE(logout, m_events.end());
    EXPECT_LT(logout - m_events.begin(), login - m_events.begin());
}

TEST_F(AccountFlowTest, PayOrdersTheAmountWithThePayNotifyAddress)
{
    logIn();
    struct Case {
        const char* rmb;
        const char* tradeMoney;
    };
    // Base64 of "6.00", "0.05", "0.00" (twice) and "21474836.47".
    for (const Case& c : {Case {"600", "Ni4wMA=="}, Case {"5", "MC4wNQ=="}, Case {"\"abc\"", "MC4wMA=="},
                          Case {nullptr, "MC4wMA=="}, Case {"99999999999", "MjE0NzQ4MzYuNDc="}}) {
        // The server keeps counting over all the cases, so each one waits for a request beyond
        // those already there before reading the last.
        std::size_t before = m_server->requestCount(FakeOperatorServer::OrderInfoPath);
        // The closing brace is left off so that the amount can be appended, or left out altogether
        // for the case with a null rmb; it is added in the call.
        std::string value = R"({"serverID":"1","roleID":"r1","goodsID":"g1","goodsName":"Gems","orderID":"o1")";
        if (c.rmb)
            value += std::string(R"(,"rmb":)") + c.rmb;
        callHandler("PHSDK_Pay", value + "}");
        ASSERT_TRUE(waitFor([&] { return m_server->requestCount(FakeOperatorServer::OrderInfoPath) > before; }));
        auto request = m_server->lastRequest(FakeOperatorServer::OrderInfoPath);
        EXPECT_EQ(request->formValue("tradeMoney"), c.tradeMoney) << (c.rmb ? c.rmb : "(missing)");
    }
    // The loop waited only for the order requests. The payment reaches the aggregation SDK later,
    // after the server's reply, so it needs a wait of its own.
    ASSERT_TRUE(waitFor([] { return platform::RelvoSDK::defaultInstance().lastPayment().has_value(); }));
    EXPECT_EQ(platform::RelvoSDK::defaultInstance().lastPayment()->order.callbackUrl, settings().payNotifyURL());
}

TEST_F(AccountFlowTest, BothRoleReportsSendTheSameForm)
{
    logIn();
    const std::string value = R"({"serverName":"S1","roleName":"Hero","serverID":"3","roleID":"r9","roleLevel":"12"})";
    callHandler("PHSDK_LoginLog", value);
    // The first report is awaited before the second is sent; sent together, they could reach the
    // server in either order and the indexes below would mean nothing.
    ASSERT_TRUE(waitFor([&] { return m_server->requestCount(FakeOperatorServer::RoleInfoPath) == 1; }));
    callHandler("PHSDK_RegisterLog", value);
    ASSERT_TRUE(waitFor([&] { return m_server->requestCount(FakeOperatorServer::RoleInfoPath) == 2; }));
    auto requests = m_server->requests(FakeOperatorServer::RoleInfoPath);
    // Comparing the whole forms means that no field may tell which handler the report came from.
    EXPECT_EQ(requests[0].form, requests[1].form);
    EXPECT_EQ(requests[0].formValue("level"), "12");
}

TEST_F(AccountFlowTest, ActivityPageOpensOnTheScreenAndItsRechargeCommandReachesThePage)
{
    // The served page goes straight to the command address when it loads, so the recharge call
    // follows without any tap.
    m_server->setPage(FakeOperatorServer::ActivityPagePath,
                      "<script>location.href = 'vtsdk://openGamePayPage';</script>");
    callHandler("PHSDK_OpenActPage", R"({"entryId":"7","entryType":"2"})");
    ASSERT_TRUE(waitFor([&] { return lastPageCall("Plenth_OpenRechargePage").has_value(); }));
    auto request = m_server->lastRequest(FakeOperatorServer::ActivityPagePath);
    ASSERT_TRUE(request);
    auto form = FakeOperatorServer::decodeForm(request->query);
    // The page's message never mentions showScreen; the shell adds it. The fields are compared
    // decoded, so their order and escaping in the query do not matter.
    EXPECT_NE(std::find(form.begin(), form.end(), std::pair<std::string, std::string>("showScreen", "1")), form.end());
    EXPECT_NE(std::find(form.begin(), form.end(), std::pair<std::string, std::string>("entryId", "7")), form.end());
    // The web view is still held after the recharge command: the command does not close the
    // activity page.
    EXPECT_TRUE(VIZeriVUR::shareInstance()->viZeriVURWebView());
}

} // namespace
} // namespace ostrel
