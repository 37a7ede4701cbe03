#include "tests/sdk/account/AccountServerFixture.h"

#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "runtime/ios/ScriptedWebPage.h"
#include "sdk/account/ball/SuspendBall.h"
#include "sdk/account/web/VIZeriVURWebView.h"

#include <functional>

namespace ostrel::test {
namespace {

using namespace std::chrono_literals;
using platform::NavigationType;
using platform::WebView;
using DelegateCall = RecordingAccountDelegate::Call;

// Puts this callback into the same list as the base recorder's callbacks, so one comparison shows
// which calls came and in what order.
class PageDelegate : public RecordingAccountDelegate {
public:
    void openRechargePageSuccess(const AccountDictionary& d) override
    {
        calls.push_back({"openRechargePageSuccess:", d});
    }
};

using Heard = std::pair<std::string, std::vector<AccountDictionary::Entry>>;

// Reduces calls to pairs and vectors, which EXPECT_EQ compares element by element. The order of
// the dictionary entries therefore counts too.
std::vector<Heard> heard(const std::vector<DelegateCall>& calls)
{
    std::vector<Heard> list;
    for (const DelegateCall& call : calls)
        list.emplace_back(call.operation, call.result.entries());
    return list;
}

// Fixture with a root view, a recording delegate and one current page. The using declarations and
// the second public section are needed by the lambdas of the command table: they reach the fixture
// through a reference to this class, and from inside a derived test class C++ forbids protected
// access through such a reference.
class VIZeriVURWebViewTest : public AccountServerFixture {
public:
    using AccountFixture::facade;
    using AccountFixture::logged;

protected:
    void SetUp() override
    {
        // The base must run first, since the pages below are registered on the server it provides.
        AccountServerFixture::SetUp();
        platform::Pasteboard::general().resetForTesting();
        m_server->setPage("/view/page.html", "<p>page</p>");
        m_server->setPage("/view/pay.html", "<p>pay</p>");
        m_delegate = std::make_shared<PageDelegate>();
        // The observer captures this, so it must not outlive the fixture; the token is kept for
        // TearDown to remove it.
        m_noticeToken = platform::NotificationCenter::defaultCenter().addObserver(
            VIZeriVURWebView::WXPaymentNotice, nullptr,
            [this](const platform::Notification& notification) { m_notices.push_back(notification.userInfo); });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(m_noticeToken);
        // Drops the fixture's hold on the page before the base is taken down, in the reverse order
        // of SetUp.
        m_page.reset();
        AccountServerFixture::TearDown();
    }

    // A page of the web base, shown over the root and loaded.
    std::shared_ptr<VIZeriVURWebView> openPage(const std::string& url)
    {
        m_page = VIZeriVURWebView::create(facade()->state());
        // The delegate is set before loading starts, so that a page whose script sends a command
        // at once already finds it.
        m_page->setOutLoginDelegate(m_delegate);
        m_page->initWithUrl(url);
        m_root->addSubview(m_page);
        // Waits for an address as well as for the end of loading, because a command needs a loaded
        // page to come from. EXPECT is used since gtest's ASSERT macros can't be used in a
        // function that returns a value.
        EXPECT_TRUE(runUntil([&] { return !m_page->webView()->url().empty() && !m_page->webView()->isLoading(); }));
        return m_page;
    }
    void play(const std::string& url, bool mainFrame = true)
    {
        // Acts as if the page had followed a link. With mainFrame false the navigation comes from
        // a sub frame.
        m_page->webView()->playNavigationForTesting(url, NavigationType::LinkActivated, mainFrame);
    }
    // Turns false once the view has taken itself off the root, which is how the tests see that a
    // command closed it.
    bool shown() const { return m_page->superview() == m_root; }

public:
    // Static, so the table's lambdas can call it without capturing a fixture.
    static std::optional<std::string> setting(const std::string& key)
    {
        return platform::UserDefaults("").stringForKey(key);
    }

    std::shared_ptr<platform::View> m_root = std::make_shared<platform::View>(platform::Rect {0, 0, 375, 667});
    std::shared_ptr<PageDelegate> m_delegate;
    std::shared_ptr<VIZeriVURWebView> m_page;
    std::vector<platform::UserInfo> m_notices;
    platform::NotificationCenter::Token m_noticeToken = 0;
};

struct CommandCase {
    const char* name;
    std::string command;
    std::vector<DelegateCall> calls;
    bool stays;
    std::function<void(VIZeriVURWebViewTest&)> before;
    std::function<void(VIZeriVURWebViewTest&)> check;
};

// The six order arguments under their keys, in the order in which the command lists them. The role
// is a parameter because one case expects "r%201" back: these arguments are passed on without
// percent-decoding.
AccountDictionary six(const char* role)
{
    return AccountDictionary::make({{"orderId", "o-1"},
                                    {"gameRole", role},
                                    {"gameArea", "s1"},
                                    {"productName", "gems"},
                                    {"productDesc", "60 gems"},
                                    {"remark", "r"}});
}

TEST_F(VIZeriVURWebViewTest, CommandsFromAPageOfTheWebBase)
{
    // The first "?" ends the command name, and further ones separate its arguments. Names are
    // case-sensitive, and an unknown one changes nothing. Decoding differs by command: copyText
    // decodes its argument and leaves the pasteboard alone if an escape is broken, while
    // creatOrderSuccess and updateMobileSuccess keep the raw text.
    const std::vector<CommandCase> cases = {
        {"closeView", "closeView", {}, false, {}, {}},
        {"arguments after a command without any", "closeView?x?y", {}, false, {}, {}},
        {"changePwdSuccess", "changePwdSuccess", {}, false, {}, {}},
        {"iosPayOut", "iosPayOut", {}, false, {}, {}},
        {"letter case differs", "CloseView", {}, true, {}, {}},
        {"unknown", "noSuchCommand?1", {}, true, {}, {}},
        {"copyText",
         "copyText?%E4%BD%A0%E5%A5%BD%20secret",
         {},
         true,
         {},
         [](VIZeriVURWebViewTest& t) {
             EXPECT_EQ(platform::Pasteboard::general().string(), "你好 secret");
             EXPECT_EQ(t.logged("secret"), 0u) << "copied texts are not logged";
         }},
        {"copyText with a broken escape",
         "copyText?%E4%B",
         {},
         true,
         {},
         [](VIZeriVURWebViewTest&) { EXPECT_EQ(platform::Pasteboard::general().string(), std::nullopt); }},
        {"cancellationLogin",
         "cancellationLogin",
         {{"onLogoutLoginSuccess:", AccountDictionary::make({{"code", "1"}, {"msg", "退出成功"}})}},
         false,
         [](VIZeriVURWebViewTest& t) {
             // Fills the settings before the logout, so that their absence afterwards proves
             // removal. bbsSwitch is the counter-example: it has to survive.
             platform::UserDefaults defaults("");
             for (const char* key : {"userId", "username", "token", "mobile", "isProve", "bbsSwitch"})
                 defaults.setString(key, "v");
             defaults.synchronize();
             t.m_root->addSubview(SuspendBall::createBall(facade()->state()));
         },
         [](VIZeriVURWebViewTest& t) {
             for (const char* key : {"userId", "username", "token", "mobile", "isProve"})
                 EXPECT_EQ(setting(key), std::nullopt) << key;
             EXPECT_EQ(setting("bbsSwitch"), "v");
             EXPECT_EQ(t.facade()->suspendBallHolder().ball()->superview(), nullptr) << "the ball left the screen";
         }},
        {"creatOrderSuccess",
         "creatOrderSuccess?o-1?r%201?s1?gems?60 gems?r",
         {{"onCreatedOrderSuccess:", six("r%201")}},
         true,
         {},
         {}},
        {"creatOrderSuccess with three arguments", "creatOrderSuccess?o-1?r?s1", {}, true, {}, {}},
        {"wxpaySuccess",
         "wxpaySuccess?o-1?r?s1?gems?60 gems?r",
         {{"onPaySuccessCallback:", six("r")}},
         false,
         {},
         [](VIZeriVURWebViewTest& t) {
             // Besides the delegate call, a payment result is posted as a notice. On success that
             // carries just the order id and code 1, not the six arguments.
             EXPECT_EQ(t.m_notices, (std::vector<platform::UserInfo> {{{"orderId", "o-1"}, {"code", "1"}}}));
         }},
        {"wxPayFaild",
         "wxPayFaild",
         {{"onPayFaildCallback:", AccountDictionary::make({{"code", "0"}, {"msg", "支付失败"}})}},
         false,
         {},
         [](VIZeriVURWebViewTest& t) {
             EXPECT_EQ(t.m_notices, (std::vector<platform::UserInfo> {{{"code", "0"}, {"msg", "支付失败"}}}));
         }},
        {"payPwdSetSuccess",
         "payPwdSetSuccess",
         {},
         false,
         {},
         [](VIZeriVURWebViewTest&) { EXPECT_EQ(setting("hasPayPwd"), "1"); }},
        {"updateMobileSuccess",
         "updateMobileSuccess?138%2000138000",
         {},
         false,
         {},
         [](VIZeriVURWebViewTest& t) {
             EXPECT_EQ(setting("mobile"), "138%2000138000") << "stored as sent";
             EXPECT_EQ(t.logged("138%2000138000"), 0u) << "mobile numbers are not logged";
         }},
        {"openGamePayPage",
         "openGamePayPage",
         {{"openRechargePageSuccess:", AccountDictionary::make({{"code", "1"}, {"msg", "success"}})}},
         true,
         {},
         {}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case recorded, so the comparisons below see this case alone.
        m_delegate->calls.clear();
        m_notices.clear();
        s_lines.clear();
        platform::Pasteboard::general().resetForTesting();
        openPage(m_server->url("/view/page.html"));
        // An empty std::function throws when called, so both hooks are tested first.
        if (c.before)
            c.before(*this);
        play("vtsdk://" + c.command);
        EXPECT_EQ(heard(m_delegate->calls), heard(c.calls));
        EXPECT_EQ(shown(), c.stays);
        // The command navigation is the newest load. It is refused even when the command was
        // obeyed, so this state alone doesn't tell whether it ran.
        const WebView::Load& load = m_page->webView()->loads().back();
        EXPECT_EQ(load.state, WebView::LoadState::Refused) << "a command navigation is cancelled";
        EXPECT_FALSE(load.fetched);
        EXPECT_EQ(m_page->webView()->url(), m_server->url("/view/page.html"));
        if (c.check)
            c.check(*this);
        // Commands that keep the view open would otherwise leave it on the root beneath the next
        // case's page.
        m_page->removeFromSuperview();
    }
    for (const auto& request : m_server->requests())
        EXPECT_EQ(request.path.find("vtsdk"), std::string::npos) << request.path;
}

TEST_F(VIZeriVURWebViewTest, PaymentThroughTheAggregationSdk)
{
    openPage(m_server->url("/view/page.html"));
    // Eight arguments by position: order id, description, product name, amount, role id, role
    // name, server id and server name. The description comes before the name. They are
    // percent-decoded, and "6.5yuan" is read as 6.5.
    play("vtsdk://iosToVtPay?G-1?60%20gems?gems?6.5yuan?role-9?%E5%90%8D?s-3?Server%203");
    ASSERT_TRUE(relvo().lastPayment());
    const auto& order = relvo().lastPayment()->order;
    const auto& role = relvo().lastPayment()->role;
    EXPECT_EQ(order.goodsID, "348");
    EXPECT_EQ(order.cpOrderID, "G-1");
    EXPECT_EQ(order.extrasParams, "G-1");
    EXPECT_EQ(order.productDesc, "60 gems");
    EXPECT_EQ(order.productName, "gems");
    // With a count of 1 the amount equals the unit price.
    EXPECT_EQ(order.amount, 6.5f);
    EXPECT_EQ(order.price, 6.5f);
    EXPECT_EQ(order.count, 1u);
    EXPECT_EQ(order.quantifier, "");
    EXPECT_EQ(role.gameRoleID, "role-9");
    EXPECT_EQ(role.gameRoleName, "名");
    EXPECT_EQ(role.serverId, "s-3");
    EXPECT_EQ(role.serverName, "Server 3");
    // Profession and creation time match no argument of the command; the view supplies them
    // itself.
    EXPECT_EQ(role.profession, "法师");
    EXPECT_EQ(role.creatTime, "1580105921");
    EXPECT_TRUE(m_delegate->calls.empty()) << "the aggregation SDK's screens take over";
    EXPECT_TRUE(shown());
    EXPECT_TRUE(m_page->creatSuccesscallBack().empty());

    // Two things change for the second payment: the channel code and the return code of the Pay
    // call. The order then carries another goodsID, the failure is logged, and the kept dictionary
    // holds the order id G-2, whereas it was empty after the first payment.
    channel().setChannelCode(std::to_string(9999));
    relvo().setReturnCodeForTesting(platform::RelvoSDK::Call::Pay, 7);
    play("vtsdk://iosToVtPay?G-2?d?n?1?r?rn?s?sn");
    EXPECT_EQ(relvo().lastPayment()->order.goodsID, "productlist.name");
    EXPECT_EQ(m_page->creatSuccesscallBack().valueForKey("cpOrderId"), "G-2");
    EXPECT_EQ(logged("RelvoSDK拉起支付失败"), 1u);

    // Taken beforehand, so an unchanged count proves that neither malformed command reached the
    // SDK: the first has seven arguments instead of eight, the second an escape that can't be
    // decoded.
    int payments = relvo().callCount(platform::RelvoSDK::Call::Pay);
    play("vtsdk://iosToVtPay?G-3?d?n?1?r?rn?s");
    play("vtsdk://iosToVtPay?G-%ZZ?d?n?1?r?rn?s?sn");
    EXPECT_EQ(relvo().callCount(platform::RelvoSDK::Call::Pay), payments) << "too few parts, a broken escape";
}

TEST_F(VIZeriVURWebViewTest, CommandsAreRefusedOutsideAPageOfTheWebBaseMainFrame)
{
    // Before any page has loaded: no page of the web base asks.
    m_page = VIZeriVURWebView::create(facade()->state());
    m_page->setOutLoginDelegate(m_delegate);
    m_page->initWithUrl(m_server->url("/view/page.html"));
    m_root->addSubview(m_page);
    // Played without waiting for the load, so there is no page yet that could be asking.
    play("vtsdk://closeView");
    EXPECT_TRUE(shown());
    EXPECT_EQ(logged("the command closeView is refused"), 1u);
    ASSERT_TRUE(runUntil([&] { return !m_page->webView()->isLoading(); }));

    // A sub frame.
    play("vtsdk://openGamePayPage", false);
    EXPECT_TRUE(m_delegate->calls.empty());
    // Obeyed commands end as Refused too; the empty call list above is what shows that this one
    // was ignored.
    EXPECT_EQ(m_page->webView()->loads().back().state, WebView::LoadState::Refused);

    // "vtsdk://" inside an https address's query is no command: that navigation goes on.
    std::string https = "https://127.0.0.1:" + std::to_string(m_server->port()) + "/view/x?next=vtsdk://closeView";
    play(https);
    EXPECT_TRUE(shown());
    EXPECT_NE(m_page->webView()->loads().back().state, WebView::LoadState::Refused);
    EXPECT_EQ(logged("网页的实时URL************:https://127.0.0.1:" + std::to_string(m_server->port()) + "/view/x"), 1u)
        << "logged without its query";
    // Waits just for the load to end, whether or not it succeeds.
    ASSERT_TRUE(runUntil([&] { return !m_page->webView()->isLoading(); }));
    EXPECT_EQ(logged("next=vtsdk"), 0u) << "queries are not logged";

    // A page of another loopback port.
    FakeOperatorServer other;
    other.setPage("/view/page.html", "<p>other</p>");
    // Host and path fit the web base and the port alone differs, which is enough for the refusal.
    openPage(other.url("/view/page.html"));
    play("vtsdk://closeView");
    EXPECT_TRUE(shown());
    EXPECT_EQ(logged("the page asking is not on the web base"), 1u);
}

TEST_F(VIZeriVURWebViewTest, WxPayLoadsItsAddressWithTwoOrThreeParts)
{
    openPage(m_server->url("/view/page.html"));
    play("vtsdk://wxPay?" + m_server->url("/view/pay.html"));
    ASSERT_TRUE(runUntil([&] { return m_server->requestCount("/view/pay.html") == 1; }));

    // The address has its own "?", so splitting the command gives three parts: wxPay, the address
    // and its query. The server must still receive the query whole, which shows that the last two
    // are joined again.
    play("vtsdk://wxPay?" + m_server->url("/view/pay.html") + "?order=7&sign=abc");
    ASSERT_TRUE(runUntil([&] { return m_server->requestCount("/view/pay.html") == 2; }));
    EXPECT_EQ(m_server->lastRequest("/view/pay.html")->query, "order=7&sign=abc");
    EXPECT_EQ(logged("微信支付：" + m_server->url("/view/pay.html")), 2u);
    EXPECT_EQ(logged("sign=abc"), 0u);
    // The pay page has to finish loading first, so that the next command fails because of its
    // parts and not because no page is there.
    ASSERT_TRUE(runUntil([&] { return !m_page->webView()->isLoading(); }));

    // The pay page is now shown; commands from it still come from the web base.
    play("vtsdk://wxPay?" + m_server->url("/view/pay.html") + "?a=1?b=2");
    // Nothing signals a load that never starts, so the test allows some time for a stray request
    // to arrive.
    runFor(300ms);
    EXPECT_EQ(m_server->requestCount("/view/pay.html"), 2u) << "four parts: no address";
    EXPECT_TRUE(shown());
}

TEST_F(VIZeriVURWebViewTest, UserAgentIsTheDefaultWithTheTwoMarks)
{
    // In the source "\\" stands for one backslash, which is part of the expected agent.
    const std::string expected = WebView::defaultUserAgent() + "\\mobrelantUA TheNewWordForUserAgent";
    openPage(m_server->url("/view/page.html"));
    EXPECT_EQ(m_page->webView()->customUserAgent(), expected);
    // Checks the header that is really sent, not just the property; a navigation made after the
    // agent was set has to carry it.
    play(m_server->url("/view/pay.html"));
    ASSERT_TRUE(runUntil([&] { return m_server->requestCount("/view/pay.html") == 1; }));
    EXPECT_EQ(m_server->lastRequest("/view/pay.html")->headers["user-agent"], expected);

    // An evaluation that fails still gives the default agent, never a missing value's text.
    auto page = VIZeriVURWebView::create(facade()->state());
    page->initWithUrl(m_server->url("/view/page.html"));
    // Without a runner the script that reads the agent can't be evaluated, which forces the
    // fallback.
    page->webView()->setPageRunner(nullptr);
    ASSERT_TRUE(runUntil([&] { return !page->webView()->customUserAgent().empty(); }));
    EXPECT_EQ(page->webView()->customUserAgent(), expected);
}

TEST_F(VIZeriVURWebViewTest, ACancelledPageReloadsOnceAndFailuresEndTheIndicator)
{
    openPage(m_server->url("/view/page.html"));
    EXPECT_FALSE(platform::ProgressIndicator::shared().isShown());
    EXPECT_GE(platform::ProgressIndicator::shared().showCount(), 1);
    ASSERT_EQ(m_server->requestCount("/view/page.html"), 1u);

    // The cancelled code of the test's name. It starts one reload, so the count of requests goes
    // from 1 to 2 and the indicator comes back.
    ASSERT_TRUE(m_page->webView()->failLoadForTesting(-999));
    EXPECT_TRUE(platform::ProgressIndicator::shared().isShown()) << "the reload is under way";
    ASSERT_TRUE(runUntil([&] { return !m_page->webView()->isLoading(); }));
    EXPECT_EQ(m_server->requestCount("/view/page.html"), 2u);
    // A second cancellation must not start another reload, or a page that keeps being cancelled
    // would load forever.
    ASSERT_TRUE(m_page->webView()->failLoadForTesting(-999));
    EXPECT_FALSE(m_page->webView()->isLoading()) << "the reload itself is not reloaded";
    EXPECT_EQ(logged("提交发生错误：-999"), 2u);

    // This other error comes after the load has ended and must not start a reload.
    ASSERT_TRUE(m_page->webView()->failLoadForTesting(-1001));
    EXPECT_FALSE(m_page->webView()->isLoading());
    // Starts a new load so that the next failure hits one under way. Of the two -1001 failures,
    // one is expected to give the message checked below.
    play(m_server->url("/view/page.html"));
    ASSERT_TRUE(m_page->webView()->failLoadForTesting(-1001));
    EXPECT_FALSE(platform::ProgressIndicator::shared().isShown());
    EXPECT_EQ(logged("页面加载失败：-1001"), 1u);
}

TEST_F(VIZeriVURWebViewTest, ActivityPageScriptReachesTheDelegateOnlyFromTheWebBase)
{
    // The timer lets the script finish before the page navigates, so the command comes from the
    // page itself and not from play().
    m_server->setPage(FakeOperatorServer::ActivityPagePath,
                      "<script>setTimeout(function () { location.href = 'vtsdk://openGamePayPage'; }, 0);</script>");
    auto controller = std::make_shared<platform::ViewController>();
    // The entry id contains "&" and "=". Unless it is encoded, the decoded query below would show
    // an extra pair x=2.
    facade()->openActPageWithController(controller, "1&x=2", "2", "1", m_delegate);
    auto page = facade()->viZeriVURWebView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->superview(), controller->view());
    EXPECT_EQ(page->frame(), m_appDelegate->window()->bounds());
    ASSERT_TRUE(runUntil([&] { return !m_delegate->calls.empty(); }));
    EXPECT_EQ(heard(m_delegate->calls),
              heard({{"openRechargePageSuccess:", AccountDictionary::make({{"code", "1"}, {"msg", "success"}})}}));
    auto request = m_server->lastRequest(FakeOperatorServer::ActivityPagePath);
    ASSERT_TRUE(request);
    using Pair = std::pair<std::string, std::string>;
    // Compared as a list, so the order of the parameters is fixed as well. Before a login the
    // token is sent as the text "(null)".
    EXPECT_EQ(FakeOperatorServer::decodeForm(request->query),
              (std::vector<Pair> {{"from", "ios"},
                                  {"token", "(null)"},
                                  {"entryId", "1&x=2"},
                                  {"entryType", "2"},
                                  {"showScreen", "1"}}));

    // After a login the page carries the maker's token, encoded like every value.
    VIZeriVURLogonModel model;
    model.setToken("tok&en=1");
    facade()->setLogonModel(model);
    facade()->openActPageWithController(controller, "7", "2", "1", m_delegate);
    EXPECT_NE(facade()->viZeriVURWebView(), page) << "the next page replaces the kept one";
    ASSERT_TRUE(runUntil([&] { return m_server->requestCount(FakeOperatorServer::ActivityPagePath) == 2; }));
    // Index 1 is the token, second after "from".
    EXPECT_EQ(FakeOperatorServer::decodeForm(m_server->lastRequest(FakeOperatorServer::ActivityPagePath)->query)[1],
              (Pair {"token", "tok&en=1"}));
    // The count includes the first page's call. Waiting for the second also keeps it from arriving
    // after the list is cleared below, where it would look like a call from the other port.
    ASSERT_TRUE(runUntil([&] { return m_delegate->calls.size() == 2; })) << "that page asks too";

    // The same page from another port asks in vain.
    FakeOperatorServer other;
    other.setPage(FakeOperatorServer::ActivityPagePath, "<script>location.href = 'vtsdk://openGamePayPage';</script>");
    m_delegate->calls.clear();
    openPage(other.url(FakeOperatorServer::ActivityPagePath));
    runFor(300ms);
    EXPECT_TRUE(m_delegate->calls.empty());
    EXPECT_EQ(logged("the command openGamePayPage is refused"), 1u);
}

// The page's address carries the token; the runner logs the address with each console line
// and each failed script, and the web view logs each navigation.
TEST_F(VIZeriVURWebViewTest, TheActivityPageLogsItsAddressWithoutTheToken)
{
    const std::string token = "Tk7-secret-9Qz";
    // Three sources of log lines: a console message, an error thrown while the script runs, and an
    // error inside a timer. The timer's comes last, so waiting for it below means that the other
    // two are already logged.
    m_server->setPage(FakeOperatorServer::ActivityPagePath,
                      "<script>console.log('activity ready');</script>"
                      "<script>throw new Error('activity broke');</script>"
                      "<script>setTimeout(function () { null.x; }, 0);</script>");
    VIZeriVURLogonModel model;
    model.setToken(token);
    facade()->setLogonModel(model);
    facade()->openActPageWithController(std::make_shared<platform::ViewController>(), "7", "2", "1", m_delegate);
    ASSERT_TRUE(runUntil([&] { return logged("a timer failed") > 0; }));
    EXPECT_EQ(logged("console: activity ready"), 1u);
    EXPECT_EQ(logged("a script failed: Error: activity broke"), 1u);
    // One line per script. The values of the query are replaced by "***" while the keys remain, so
    // the address can still be recognized.
    EXPECT_EQ(logged("web page " + m_server->url(FakeOperatorServer::ActivityPagePath)
                     + "?from=***&token=***&entryId=***"),
              3u)
        << "the page's lines, keys kept";
    EXPECT_GE(logged("网页的实时URL"), 1u);
    // Searches for the bare token, so it would be found in whatever line it turned up.
    EXPECT_EQ(logged(token), 0u);
}

TEST_F(VIZeriVURWebViewTest, RechargeResultsMapToTheDelegateByTheirError)
{
    struct Case {
        const char* error;
        std::vector<DelegateCall> calls;
    };
    // Stands for the dictionary kept from an order. A result of "0" must hand exactly this to the
    // delegate, order id included.
    AccountDictionary kept = AccountDictionary::make({{"code", "1"}, {"msg", "支付成功"}, {"orderId", "G-1"}});
    // Failures are reported with the sign removed, so "-401" becomes code 401 with its own
    // message. A value without a mapping, such as "-1", calls nobody.
    const std::vector<Case> cases = {
        {"0", {{"onPaySuccessCallback:", kept}}},
        {"-401", {{"onPayFaildCallback:", AccountDictionary::make({{"code", "401"}, {"msg", "取消支付"}})}}},
        {"-400", {{"onPayFaildCallback:", AccountDictionary::make({{"code", "400"}, {"msg", "支付失败"}})}}},
        {"-402", {{"onPayFaildCallback:", AccountDictionary::make({{"code", "402"}, {"msg", "支付结果未知"}})}}},
        {"-1", {}},
    };
    auto page = VIZeriVURWebView::create(facade()->state());
    page->setOutLoginDelegate(m_delegate);
    page->setCreatSuccesscallBack(kept);
    for (const Case& c : cases) {
        m_delegate->calls.clear();
        // Calls the handler directly with a hand-made notification, so the page needs neither an
        // address nor a place on the screen.
        page->relvoQpRechargeResult({platform::RelvoSDK::RechargeNotification, nullptr, {{"error", c.error}}});
        EXPECT_EQ(heard(m_delegate->calls), heard(c.calls)) << c.error;
    }
}

} // namespace
} // namespace ostrel::test
