#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TextView.h"
#include "sdk/channel/core/login/CVLoginRzView.h"
#include "sdk/channel/core/login/CVLoginWebView.h"
#include "sdk/channel/core/login/CVNoticeVC.h"
#include "sdk/channel/core/login/CVPhoneLoginView.h"
#include "sdk/channel/core/login/CVPwdLoginView.h"
#include "sdk/channel/core/login/CVRandomLoginView.h"
#include "sdk/channel/core/login/CVSubView.h"
#include "tests/sdk/channel/core/login/LoginWindowFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using channel::ShareVale;
using platform::TestDriver;

// The server, the controller, the game window and the lists of successes, failures and log lines
// come from the base fixture. The helpers here act on whatever window open() last made, so open()
// has to come first.
class CVLoginVCTest : public LoginWindowTest {
protected:
    // Types an account into the password page and taps its login button.
    void loginByHand(const std::string& name, const std::string& password)
    {
        auto page = controller->pwdView();
        page->nameF()->setText(name);
        page->pwdF()->setText(password);
        // Clicked only while unselected, so the helper can run several times on one open window,
        // as the failed-login tests do, and still leave the agreement accepted.
        if (!page->protocolBtn()->isSelected())
            page->doProtocalBtnClick();
        // A failed ASSERT in a helper returns from the helper alone, not from the test. Callers
        // therefore follow up with their own wait for the request, which fails if the tap did
        // nothing.
        ASSERT_TRUE(TestDriver::tap(page->loginBtn()));
    }

    // No toast at all reads as an empty string, so a comparison with the expected text fails
    // cleanly instead of calling back() on an empty list.
    std::string lastToast(const std::shared_ptr<platform::View>& view)
    {
        auto toasts = TestDriver::toastTexts(view);
        return toasts.empty() ? std::string() : toasts.back();
    }
};

TEST_F(CVLoginVCTest, APasswordLoginRunsThroughGateNoticeAndChooserToOneResult)
{
    // All four replies are set before the window opens, because the window itself moves from one
    // request to the next and a later answer has to be in place when its turn comes.
    server->answerJson("login/dologin", kLoginReply);
    server->answerJson("Sdkmsg/getmsg", kNoticeReply);
    server->answerJson("loginxiao/xiaohao", kSubsReply);
    server->answerJson("Index/adddllog", R"({"a":1})");
    open();
    ASSERT_TRUE(windowOpen());
    EXPECT_TRUE(game->isKeyWindow()) << "the login window is shown over the game without becoming key";
    EXPECT_EQ(controller->keyWindow()->backgroundColor(), (platform::Color {0, 0, 0, 0.5f}));
    EXPECT_TRUE(controller->loginView()->layer().transform.isIdentity()) << "the panel sprang in";
    EXPECT_EQ(controller->nowBtn()->tag(), 10);
    EXPECT_EQ(requestsFor("login/dologin"), 0u) << "nothing stored, no automatic login";

    loginByHand("player01", "secret-1");
    ASSERT_TRUE(waitForRequests("login/dologin", 1));
    // The request carries the typed secret-1, while the password stored afterwards is pw-echo. The
    // different values show that what is kept is not simply the text from the page.
    EXPECT_EQ(server->lastRequest("login/dologin")->field("b"), "secret-1");
    ShareVale& share = ShareVale::sharedInstance();
    EXPECT_EQ(share.userName(), "player01");
    EXPECT_EQ(share.passWord(), "pw-echo");
    EXPECT_EQ(share.sid(), "sid-9");
    // The status is 1 at this point and 2 once the success is reported, which separates the value
    // held after the login from the one that goes with the sub-account.
    EXPECT_EQ(share.isRz(), "1");
    EXPECT_EQ(share.loginStyle(), 1u);
    // The defaults file is read as raw text, so a password or session id written under any key
    // would be found. The name must be present, which also proves that the file was really written
    // and read.
    std::string defaults = readFile(platform::UserDefaults::pathForSuite(""));
    EXPECT_NE(defaults.find("player01"), std::string::npos);
    EXPECT_EQ(defaults.find("pw-echo"), std::string::npos) << "the password stays in the keychain";
    EXPECT_EQ(defaults.find("sid-9"), std::string::npos);
    EXPECT_TRUE(platform::ProgressIndicator::shownOn(controller->loginView()))
        << "the indicator stays through the gate";

    // 0.9 and then 0.1 seconds add up to the one-second gate. The second step also takes a
    // condition, since the end of the gate merely sends the notice request and the controller
    // appears after its reply.
    advance(0.9);
    EXPECT_EQ(requestsFor("Sdkmsg/getmsg"), 0u) << "the gate holds for one second";
    advance(0.1, [&] { return controller->noticeVC() != nullptr; });
    EXPECT_EQ(controller->noticeVC()->textView()->text(), "今日公告");
    // The notice takes the panel's place, and the id is stored as soon as it is shown, before
    // anyone closes it.
    EXPECT_TRUE(controller->loginView()->isHidden());
    EXPECT_EQ(share.noticeId(), "n5");

    // Closing the notice brings the panel back and leads to the chooser, which is placed inside
    // it. The row can be selected only once the reply has filled the data source, hence the size
    // check first.
    controller->noticeVC()->doCloseBtnClick();
    ASSERT_TRUE(waitForRequests("loginxiao/xiaohao", 1));
    EXPECT_FALSE(controller->loginView()->isHidden());
    ASSERT_EQ(controller->subNameView()->superview(), controller->loginView());
    ASSERT_EQ(controller->subNameView()->dataSource().size(), 1u);
    ASSERT_TRUE(controller->subNameView()->tableView()->selectRowForTesting(0));
    ASSERT_TRUE(waitForRequests("Index/adddllog", 1));
    EXPECT_EQ(share.subUserName(), "sub-31");
    EXPECT_TRUE(successes.empty()) << "the panel slides away first";

    // The first 0.3 seconds let the panel slide away and the success is reported; the next 0.3
    // seconds close the window. Selecting the row had already sent the login record and stored the
    // sub-account's name.
    advance(0.3);
    ASSERT_EQ(successes.size(), 1u);
    EXPECT_EQ(successes[0], (Success {"1700000031", "sub-31", "sign-31", "2"})) << "the sub-account's values";
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(share.isRz(), "2");
    // The ball is a shared object, so it can be inspected here although the login window is what
    // set it up: shown, with its timer running and its failure callback in place.
    auto ball = channel::KVDHelperBtn::shared();
    EXPECT_TRUE(TestDriver::isShown(*ball));
    EXPECT_NE(ball->timer(), nullptr);
    EXPECT_TRUE(ball->FailedBlock);
    advance(0.3);
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(controller->keyWindow(), nullptr);
    // Counted again after the window is gone, so that closing it cannot have reported the login a
    // second time.
    EXPECT_EQ(successes.size(), 1u);
}

TEST_F(CVLoginVCTest, AutomaticLoginOnlyWithStyleOneAndTheSwitchOn)
{
    // Name and password are stored the same way for each row, so the outcome depends on style and
    // switch alone. Style 1 with the switch off logs in; style 1 with isNotAutoLogin set, style 2
    // and style 0 all wait.
    struct Case {
        std::uint64_t style;
        bool notAuto;
        bool logsIn;
    } cases[] = {{1, false, true}, {1, true, false}, {2, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        ShareVale& share = ShareVale::sharedInstance();
        share.setUserName(std::string("stored01"));
        share.setPassWord(std::string("stored-pass"));
        share.setLoginStyle(c.style);
        share.setIsNotAutoLogin(c.notAuto);
        // The login is answered with a refusal, so the row that does log in stops there and does
        // not run on to the notice and the chooser.
        server->answerJson("login/dologin", R"({"z":-3,"x":"密码错误"})");
        // The server's count runs on across the rows, so each row compares with the count it
        // started from rather than with zero.
        std::size_t before = requestsFor("login/dologin");
        open();
        if (c.logsIn) {
            ASSERT_TRUE(waitForRequests("login/dologin", before + 1));
            EXPECT_EQ(server->lastRequest("login/dologin")->field("z"), "stored01");
            EXPECT_EQ(server->lastRequest("login/dologin")->field("b"), "stored-pass") << "read from the keychain";
        } else {
            // An absent request cannot be waited for. The loop runs for 50 ms to give an unwanted
            // login time to show up before the counts are compared.
            platform::RunLoop::main().runOnce(std::chrono::milliseconds(50));
            EXPECT_EQ(requestsFor("login/dologin"), before) << c.style << " " << c.notAuto;
            EXPECT_EQ(controller->nowBtn()->tag(), 10) << "waits on the phone page";
        }
        // The row's window is put away before the next row opens its own.
        controller->keyWindow()->setHidden(true);
    }
}

// Headless the log is the screen: each failed login shows there as the person would have
// seen it, the toast with its text, and a failed request with its path and cause.
TEST_F(CVLoginVCTest, EachFailedLoginShowsInTheLogWithItsTextAndCause)
{
    // The answer function sets up the server for one row. Each string in lines has to turn up
    // somewhere in the log, as part of a line and in any order.
    struct Case {
        std::function<void(FakeChannelServer&)> answer;
        std::vector<std::string> lines;
    };
    // The rows cover a refusal with its text, a success code without an account, a body that is
    // not JSON, and an HTTP error. The second matters because z is 1 there: the code alone does
    // not make a login, and the reply is turned down with its own toast.
    const Case cases[] = {
        {[](FakeChannelServer& s) { s.answerJson("login/dologin", R"({"z":-10,"x":"账号已冻结"})"); },
         {"toast: 账号已冻结"}},
        {[](FakeChannelServer& s) { s.answerJson("login/dologin", R"({"z":1})"); },
         {"RVLog:login/dologin answered a login without its account; refused", "toast: 登录信息不完整，请重试"}},
        {[](FakeChannelServer& s) {
             s.answerBytes("login/dologin", {'n', 'o', 'p', 'e'});
         },
         {"/login/dologin failed: the reply could not be read (error -1016)"}},
        {[](FakeChannelServer& s) { s.answerStatus("login/dologin", 500); },
         {"/login/dologin failed: the server answered with HTTP status 500", "toast: 服务器错误"}},
    };
    open();
    // One window serves all rows, so the expected number of requests grows by one per row: 1, 2,
    // 3, 4.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        c.answer(*server);
        // Cleared before the attempt, so a line left by an earlier row cannot satisfy this one.
        logLines.clear();
        loginByHand("player01", "Pw-secret-1");
        ASSERT_TRUE(waitForRequests("login/dologin", ++sent));
        for (const auto& expected : c.lines) {
            bool found = false;
            for (const auto& line : logLines)
                found = found || line.find(expected) != std::string::npos;
            EXPECT_TRUE(found) << expected;
        }
        // Failures are logged in detail, and the typed password must not be part of that detail in
        // any of the rows.
        for (const auto& line : logLines)
            EXPECT_EQ(line.find("Pw-secret-1"), std::string::npos) << line;
    }
    EXPECT_TRUE(windowOpen());
}

TEST_F(CVLoginVCTest, AFailedLoginToastsReportsOnceAndLeavesTheWindowForAnotherTry)
{
    ShareVale& share = ShareVale::sharedInstance();
    // A stored name and password with style 1 make open() log in by itself, so the first failure
    // comes without a tap.
    share.setUserName(std::string("stored01"));
    share.setPassWord(std::string("old-pass"));
    share.setLoginStyle(1);
    server->answerJson("login/dologin", R"({"z":-3,"x":"密码错误"})");
    open();
    ASSERT_TRUE(waitForRequests("login/dologin", 1));
    // Comparing the whole list, not just its last entry, proves that the failure was reported
    // once. The pair is the server's text and its code as text, so z -3 arrives as "-3".
    EXPECT_EQ(failures, (std::vector<std::pair<std::string, std::string>> {{"密码错误", "-3"}}));
    EXPECT_EQ(lastToast(controller->loginView()), "密码错误");
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(controller->loginView()));
    EXPECT_TRUE(windowOpen());

    // A transport failure passes the fixed text and 501.
    server->answerStatus("login/dologin", 500);
    loginByHand("stored01", "other");
    ASSERT_TRUE(waitForRequests("login/dologin", 2));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1], std::make_pair(std::string("服务器错误"), std::string("501")));

    // A phone-code login passes the server's code through the same way.
    server->answerJson("Login/telregister", R"({"z":-5,"x":"验证码错误"})");
    // Called on the controller directly, past the phone page and its own checks. The code the
    // person was sent travels in field i.
    controller->phoneLoginWithNumber("13800000000", "1234");
    ASSERT_TRUE(waitForRequests("Login/telregister", 1));
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[2], std::make_pair(std::string("验证码错误"), std::string("-5")));
    EXPECT_EQ(server->lastRequest("Login/telregister")->field("i"), "1234");
    using Kind = channel::CorvaneLoginFailure::Kind;
    // The second entry is the HTTP 500 that was passed on as 501; it counts as Refused just like
    // the server's own -3 and -5.
    EXPECT_EQ(failureKinds, (std::vector<Kind> {Kind::Refused, Kind::Refused, Kind::Refused}))
        << "the server's codes are refusals, whatever their number";

    // After three failures the same window must still carry a login through. The notice is
    // answered with code 0, which leaves nothing to show, so the chooser loads once the gate has
    // passed.
    server->answerJson("login/dologin", kLoginReply);
    server->answerJson("Sdkmsg/getmsg", R"({"code":0})");
    server->answerJson("loginxiao/xiaohao", kSubsReply);
    loginByHand("stored01", "right");
    ASSERT_TRUE(waitForRequests("login/dologin", 3));
    advance(1, [&] { return requestsFor("loginxiao/xiaohao") == 1; });
    EXPECT_EQ(failures.size(), 3u) << "a refused notice goes straight on to the chooser";
    // The chooser is open but no row has been picked, and a login without a sub-account is not yet
    // a success.
    EXPECT_TRUE(successes.empty());
}

TEST_F(CVLoginVCTest, RegistrationFailsWithMinusEightOrLogsInASecondLaterWithThePagesValues)
{
    // A refused registration brings its text in d, where a refused login uses x. The reply's z is
    // 0, yet -8 is reported: that number belongs to the window, not to the server.
    server->answerJson("login/register", R"({"z":0,"d":"用户名已存在"})");
    open();
    controller->doRegisterWithName("fresh01", "fresh-pass");
    ASSERT_TRUE(waitForRequests("login/register", 1));
    EXPECT_EQ(failures, (std::vector<std::pair<std::string, std::string>> {{"用户名已存在", "-8"}}));
    EXPECT_EQ(failureKinds,
              std::vector<channel::CorvaneLoginFailure::Kind> {channel::CorvaneLoginFailure::Kind::RegistrationFailed});
    EXPECT_EQ(lastToast(controller->loginView()), "用户名已存在");

    // The reply names an account different from the one typed, so the login request further down
    // shows which of the two is used: fresh02 and fresh-pass2, the page's values.
    server->answerJson("login/register", R"({"z":1,"b":"reply-name","c":"reply-pass"})");
    server->answerJson("login/dologin", kLoginReply);
    controller->doRegisterWithName("fresh02", "fresh-pass2");
    ASSERT_TRUE(waitForRequests("login/register", 2));
    // The success toast is looked up on the controller's own view, while the failure toast above
    // was on the login panel.
    EXPECT_EQ(lastToast(controller->view()), "注册成功");
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(controller->loginView()));
    // As with the gate, 0.9 seconds must pass without a login request and the remaining 0.1 brings
    // it.
    advance(0.9);
    EXPECT_EQ(requestsFor("login/dologin"), 0u);
    advance(0.1, [&] { return requestsFor("login/dologin") == 1; });
    auto login = server->lastRequest("login/dologin");
    EXPECT_EQ(login->field("z"), "fresh02");
    EXPECT_EQ(login->field("b"), "fresh-pass2");
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(CVLoginVCTest, RealNameFlagShowsThePanelAfterTheGateInsteadOfTheNotice)
{
    server->answerJson("login/dologin", R"({"z":1,"b":"player01","c":"p","sid":"s","rz":"1","frz":1,"nrz":"0"})");
    open();
    controller->pwdLoginWithName("player01", "p");
    ASSERT_TRUE(waitForRequests("login/dologin", 1));
    // The login reply has arrived, but the panel holds back until the gate has run its second.
    EXPECT_EQ(controller->rzView(), nullptr);
    advance(1);
    ASSERT_NE(controller->rzView(), nullptr);
    EXPECT_EQ(controller->rzView()->superview(), controller->loginView());
    EXPECT_TRUE(controller->rzView()->loginData()->isMustRZ);
    // The real-name panel stands in the notice's place, so the notice is not even requested while
    // verification is pending.
    EXPECT_EQ(requestsFor("Sdkmsg/getmsg"), 0u);

    // The panel's detail link shows the web panel over it.
    controller->rzView()->goToDetail();
    ASSERT_NE(controller->webView(), nullptr);
    // The web panel is a child of the real-name panel rather than of the login panel, so it leaves
    // the screen together with the panel that opened it.
    EXPECT_EQ(controller->webView()->superview(), controller->rzView());
    EXPECT_EQ(controller->webView()->url(), channel::ChannelSettings::shared().apiBaseUrl + "Agreement/Information2");
    EXPECT_EQ(controller->webView()->name(), "防沉迷系统详情");
}

TEST_F(CVLoginVCTest, AgreementLinksPushTheWebPageOnTheLoginWindowsStack)
{
    std::vector<std::pair<std::string, std::string>> made;
    // The replacement maker records the title and address and returns an empty controller, so the
    // push can be checked without loading a web page.
    channel::CVLoginVC::setWebPageMaker([&](const std::string& name, const std::string& url) {
        made.push_back({name, url});
        return std::make_shared<platform::ViewController>();
    });
    open();
    auto link = std::dynamic_pointer_cast<platform::Button>(
        TestDriver::findViewWithTag(controller->pwdView(), channel::CVLoginPage::kAgreementLinkTag));
    ASSERT_TRUE(TestDriver::tap(link));
    // The maker belongs to the class, not to one window, and it captures the local list by
    // reference. It is taken out again as soon as the tap has used it.
    channel::CVLoginVC::setWebPageMaker(nullptr);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].first, "用户协议");
    EXPECT_EQ(made[0].second, channel::ChannelSettings::shared().apiBaseUrl + "Agreement/xieyi");
    // Two controllers on the stack: the login page at the bottom and the pushed page above it.
    EXPECT_EQ(controller->navigationController()->viewControllers().size(), 2u);
}

TEST_F(CVLoginVCTest, TheNoticeRule)
{
    // A notice shows if its content is not null and either its status is 1 or its id differs from
    // the stored one. The stored id changes only when a notice is shown: n3 comes with null
    // content, so n1 stays. Ids compare as text, so a numeric 7 is stored as "7" and is then
    // recognised in the last row. A null storedAfter means that nothing is stored.
    struct Case {
        const char* stored;
        const char* data;
        bool shown;
        const char* text;
        const char* storedAfter;
    } cases[] = {
        {"n1", R"({"content":"a","status":"1","id":"n1"})", true, "a", "n1"},  // status 1: every time
        {"n1", R"({"content":"b","status":"0","id":"n2"})", true, "b", "n2"},  // a new id
        {"n1", R"({"content":"c","status":"0","id":"n1"})", false, "", "n1"},  // seen before
        {"n1", R"({"content":null,"status":"1","id":"n3"})", false, "", "n1"}, // null content
        {"n1", R"({"status":"0","id":"n4"})", true, "", "n4"},                 // no content: empty text
        {nullptr, R"({"content":"d","status":"0"})", false, "", nullptr},      // both ids missing
        {nullptr, R"({"content":"e","status":"0","id":7})", true, "e", "7"},   // by value, as text
        {"7", R"({"content":"f","status":"0","id":7})", false, "", "7"},
    };
    server->answerJson("loginxiao/xiaohao", kSubsReply);
    open();
    ShareVale& share = ShareVale::sharedInstance();
    for (const Case& c : cases) {
        share.setNoticeId(c.stored ? std::optional<std::string>(c.stored) : std::nullopt);
        server->answerJson("Sdkmsg/getmsg", std::string(R"({"code":1,"data":)") + c.data + "}");
        // Both counts are taken before the call, since earlier rows have already added to them.
        std::size_t chooserLoads = requestsFor("loginxiao/xiaohao");
        std::size_t notices = requestsFor("Sdkmsg/getmsg");
        // Called directly, so the rows need neither a login nor the gate.
        controller->ShowOrHideNotice();
        // The notice request must have gone out, and then one of two things follows: a notice on
        // screen or the chooser's request. Waiting for either lets one loop serve both kinds of
        // row.
        ASSERT_TRUE(runUntil([&] {
            return requestsFor("Sdkmsg/getmsg") > notices
                && (controller->noticeVC() || requestsFor("loginxiao/xiaohao") > chooserLoads);
        })) << c.data;
        // A further short turn of the loop lets anything still on its way arrive before the
        // outcome is judged.
        platform::RunLoop::main().runOnce(std::chrono::milliseconds(20));
        EXPECT_EQ(controller->noticeVC() != nullptr, c.shown) << c.data;
        if (c.shown) {
            EXPECT_EQ(controller->noticeVC()->textView()->text(), c.text);
            controller->noticeVC()->doCloseBtnClick();
        }
        EXPECT_EQ(share.noticeId(), c.storedAfter ? std::optional<std::string>(c.storedAfter) : std::nullopt) << c.data;
        // Both branches end at the chooser: a skipped notice loads it at once, a shown one after
        // its close button.
        ASSERT_TRUE(runUntil([&] { return requestsFor("loginxiao/xiaohao") > chooserLoads; })) << c.data;
    }
}

TEST_F(CVLoginVCTest, TabsAndSwipesSelectThePageAndItsTab)
{
    open();
    auto scroll = controller->scrollView();
    // Pages are 300 wide and their tabs are tagged 10, 11 and 12. A swipe of 200 from the first
    // page comes to rest at 300, not 200: the view settles on a whole page and the tab and its
    // indicator follow.
    ASSERT_TRUE(scroll->swipeForTesting({-200, 0}));
    EXPECT_EQ(scroll->contentOffset().x, 300);
    EXPECT_EQ(controller->nowBtn()->tag(), 11);
    EXPECT_EQ(controller->indicator()->center().x, controller->nowBtn()->center().x);
    auto tabs = controller->btnsView();
    auto oneClick = std::dynamic_pointer_cast<platform::Button>(TestDriver::findViewWithTag(tabs, 12));
    ASSERT_TRUE(TestDriver::tap(oneClick));
    EXPECT_EQ(scroll->contentOffset().x, 600);
    EXPECT_TRUE(oneClick->isSelected());
    EXPECT_FALSE(std::dynamic_pointer_cast<platform::Button>(TestDriver::findViewWithTag(tabs, 11))->isSelected());
    // The other direction: from 600 a swipe of 250 goes back one page, to the tab tagged 11.
    ASSERT_TRUE(scroll->swipeForTesting({250, 0}));
    EXPECT_EQ(controller->nowBtn()->tag(), 11);
    // The frames have to match the offsets above, or a selected tab would scroll to the wrong
    // page.
    EXPECT_EQ(controller->pwdView()->frame().x(), 300);
    EXPECT_EQ(controller->randomView()->frame().x(), 600);
}

TEST_F(CVLoginVCTest, TheBoxAppsOfferFillsThePasswordPageAndChangesNothingStored)
{
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(std::string("stored01"));
    share.setPassWord(std::string("stored-pass"));
    // The offer differs from the stored account in both values, so the page and the store can be
    // told apart below. It opens on the password tab, tag 11, ready for the tap.
    share.quickLoginOffer = std::make_pair(std::string("boxuser1"), std::string("boxpass1"));
    open();
    auto page = controller->pwdView();
    EXPECT_EQ(page->nameF()->text(), "boxuser1");
    EXPECT_EQ(page->pwdF()->text(), "boxpass1");
    EXPECT_TRUE(page->pwdF()->isSecureTextEntry());
    EXPECT_EQ(controller->nowBtn()->tag(), 11);
    EXPECT_EQ(share.userName(), "stored01");
    EXPECT_EQ(share.passWord(), "stored-pass");
    EXPECT_EQ(requestsFor("login/dologin"), 0u) << "logging in with it is the user's tap";

    // An offer arriving while the window is open fills the page as well.
    share.quickLoginOffer = std::make_pair(std::string("boxuser2"), std::string("boxpass2"));
    // The notification is posted without the account, so the offer has to be in ShareVale first.
    // The page is checked straight after the post, with no turn of the loop between.
    platform::NotificationCenter::defaultCenter().post(channel::CorvaneSDK::SendQuickLoginNotification);
    EXPECT_EQ(page->nameF()->text(), "boxuser2");
    // Filling the page uses the offer up, so the same account is not filled in a second time.
    EXPECT_FALSE(share.quickLoginOffer);
}

TEST_F(CVLoginVCTest, WithTheBallSwitchedOffItStaysHiddenButItsTimerRuns)
{
    ShareVale::sharedInstance().isHideSuspend = true;
    open();
    // The result is built by hand and handed over directly, so no server reply is involved. Its
    // status 1 comes back as the last of the four success values.
    auto data = std::make_shared<channel::LoginResult>();
    data->rzStatus = "1";
    controller->loginSuccessLogintime("1700000000", "sub", "sign", data);
    auto ball = channel::KVDHelperBtn::shared();
    EXPECT_FALSE(TestDriver::isShown(*ball));
    EXPECT_NE(ball->timer(), nullptr);
    // This compares pointers: the ball holds the very object passed in, not a copy, so a later
    // change to its values is visible there too.
    EXPECT_EQ(ball->loginData, data);
    EXPECT_EQ(successes, (std::vector<Success> {{"1700000000", "sub", "sign", "1"}}));
}

} // namespace
} // namespace ostrel::test
