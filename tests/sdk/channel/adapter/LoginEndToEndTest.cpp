// The login as the aggregation SDK drives it: the adapter, the SDK's own login window,
// helper ball and start-up utility, against the fake operator server on the test clock.

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Touch.h"
#include "sdk/channel/core/login/CVNoticeVC.h"
#include "sdk/channel/core/login/CVPwdLoginView.h"
#include "sdk/channel/core/login/CVSubView.h"
#include "sdk/channel/core/startup/CVSdkInitUtil.h"
#include "tests/sdk/channel/adapter/AdapterFixture.h"
#include "tests/sdk/channel/core/login/LoginWindowFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using platform::ChannelAdapterDriver;
using platform::TestDriver;

class LoginEndToEndTest : public LoginWindowTest {
protected:
    void SetUp() override
    {
        LoginWindowTest::SetUp();
        resetChannelAdapterForTesting();
        channel::CVSdkInitUtil::sharedInstance().resetForTesting();
        channel::CorvaneSDK::setParts(nullptr);
        platform::ChannelAdapterRegistry::registerClass("RelvoChannel", []() -> platform::ChannelAdapterInterface& {
            return channel::RelvoChannel::defaultChannel();
        });
        driver = std::make_unique<ChannelAdapterDriver>("RelvoChannel");
        server->answerJson("Sdkmsg/getmsg", kNoticeReply);
        server->answerJson("loginxiao/xiaohao", kSubsReply);
        server->answerJson("Index/adddllog", R"({"a":1})");
        server->answerJson("login/setTime", R"({"z":1})");
    }
    void TearDown() override
    {
        driver.reset();
        platform::ChannelAdapterRegistry::unregisterClass("RelvoChannel");
        resetChannelAdapterForTesting();
        channel::CVSdkInitUtil::sharedInstance().resetForTesting();
        LoginWindowTest::TearDown();
    }

    std::shared_ptr<channel::CVLoginVC> theWindow()
    {
        auto windows = openLoginWindows();
        return windows.size() == 1 ? windows[0] : nullptr;
    }

    // From a sent login to the chosen sub-account: the gate, the notice (when one shows), the
    // chooser and the sliding panel.
    void passGateNoticeAndChooser(const std::shared_ptr<channel::CVLoginVC>& login)
    {
        std::size_t lists = requestsFor("loginxiao/xiaohao");
        advance(1, [&] { return login->noticeVC() != nullptr || requestsFor("loginxiao/xiaohao") > lists; });
        if (login->noticeVC())
            login->noticeVC()->doCloseBtnClick();
        ASSERT_TRUE(waitForRequests("loginxiao/xiaohao", lists + 1));
        std::size_t records = requestsFor("Index/adddllog");
        // The server has the list request; its reply fills the table on the main loop, which
        // a slow sanitizer build reaches later than any fixed pause.
        ASSERT_TRUE(runUntil([&] { return login->subNameView()->tableView()->numberOfRows() > 0; }));
        ASSERT_TRUE(login->subNameView()->tableView()->selectRowForTesting(0));
        ASSERT_TRUE(waitForRequests("Index/adddllog", records + 1));
        advance(0.3);
        advance(0.3);
    }

    std::unique_ptr<ChannelAdapterDriver> driver;
};

TEST_F(LoginEndToEndTest, APasswordLoginEndsInTheChannelLoginWithTheSubAccount)
{
    server->answerJson("login/dologin", kLoginReply);
    driver->adapter().login();
    auto login = theWindow();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(game->isKeyWindow());
    auto page = login->pwdView();
    page->nameF()->setText("player01");
    page->pwdF()->setText("secret-1");
    page->doProtocalBtnClick();
    ASSERT_TRUE(TestDriver::tap(page->loginBtn()));
    ASSERT_TRUE(waitForRequests("login/dologin", 1));
    passGateNoticeAndChooser(login);

    auto logins = driver->recordsNamed(ChannelAdapterDriver::LoginNotification);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].userInfo.at("error"), "0");
    EXPECT_EQ(logins[0].userId, "sub-31");
    EXPECT_EQ(logins[0].userNick, "sub-31");
    EXPECT_EQ(logins[0].sessionId, "sign-31");
    EXPECT_EQ(theWindow(), nullptr) << "the window is gone";
    auto ball = channel::KVDHelperBtn::shared();
    EXPECT_TRUE(TestDriver::isShown(*ball));
    std::string defaults = readFile(platform::UserDefaults::pathForSuite(""));
    EXPECT_NE(defaults.find("player01"), std::string::npos);
    for (const char* secret : {"secret-1", "pw-echo", "sid-9"})
        EXPECT_EQ(defaults.find(secret), std::string::npos) << secret;

    // The ball opens the user centre; logging out there reaches the aggregation SDK.
    ASSERT_TRUE(platform::TouchDriver::tap(ball));
    ASSERT_NE(userCentre(), nullptr);
    userCentre()->logoutBlock();
    EXPECT_EQ(driver->recordsNamed(ChannelAdapterDriver::LogoutNotification).size(), 1u);
    EXPECT_EQ(ball->timer(), nullptr);

    // The logout sticks: the next window waits for a person instead of signing the same
    // account back in with the stored password.
    driver->adapter().login();
    ASSERT_NE(theWindow(), nullptr);
    platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(requestsFor("login/dologin"), 1u);
}

// A server may answer a login with any code, the SDK's own -10 and -9 among them: each is a
// refusal shown in the window, which stays the only one, and the game hears nothing.
TEST_F(LoginEndToEndTest, ARefusalWithTheSdksOwnCodesStaysARefusalInTheOneWindow)
{
    driver->adapter().login();
    auto login = theWindow();
    ASSERT_NE(login, nullptr);
    auto page = login->pwdView();
    page->doProtocalBtnClick();
    const std::pair<const char*, const char*> refusals[] = {{"-10", "账号已冻结"}, {"-9", "账号已注销"}};
    std::size_t sent = 0;
    for (const auto& [code, message] : refusals) {
        server->answerJson("login/dologin", std::string(R"({"z":)") + code + R"(,"x":")" + message + R"("})");
        page->nameF()->setText("player01");
        page->pwdF()->setText("secret-1");
        ASSERT_TRUE(TestDriver::tap(page->loginBtn()));
        ASSERT_TRUE(waitForRequests("login/dologin", ++sent));
        platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
        auto toasts = TestDriver::toastTexts(login->loginView());
        ASSERT_FALSE(toasts.empty()) << code;
        EXPECT_EQ(toasts.back(), message) << code << ": the server's text in the window";
        EXPECT_TRUE(driver->recordsNamed(ChannelAdapterDriver::LoginNotification).empty()) << code;
        EXPECT_TRUE(driver->recordsNamed(ChannelAdapterDriver::LogoutNotification).empty()) << code;
        EXPECT_EQ(theWindow(), login) << code;
        // The game asks again while the window is up: still one window.
        driver->adapter().login();
        EXPECT_EQ(openLoginWindows().size(), 1u) << code;
    }
}

TEST_F(LoginEndToEndTest, AutomaticLoginsAndTheOnlineTimeReportsAcrossASecondLogin)
{
    channel::ShareVale& share = channel::ShareVale::sharedInstance();
    share.setUserName(std::string("player01"));
    share.setPassWord(std::string("wrong-pass"));
    share.setLoginStyle(1);
    // A failed automatic login toasts on the panel and leaves the window.
    server->answerJson("login/dologin", R"({"z":-3,"x":"密码错误"})");
    driver->adapter().login();
    auto login = theWindow();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(waitForRequests("login/dologin", 1));
    ASSERT_TRUE(runUntil([&] { return !TestDriver::toastTexts(login->loginView()).empty(); }));
    EXPECT_EQ(TestDriver::toastTexts(login->loginView()), std::vector<std::string> {"密码错误"});
    EXPECT_EQ(theWindow(), login);
    EXPECT_TRUE(driver->recordsNamed(ChannelAdapterDriver::LoginNotification).empty());

    server->answerJson("login/dologin", kLoginReply);
    login->pwdLoginWithName("player01", "right-pass");
    ASSERT_TRUE(waitForRequests("login/dologin", 2));
    passGateNoticeAndChooser(login);
    ASSERT_EQ(driver->recordsNamed(ChannelAdapterDriver::LoginNotification).size(), 1u);

    advance(0);
    advance(120, [&] { return requestsFor("login/setTime") == 1; });
    advance(120, [&] { return requestsFor("login/setTime") == 2; });

    // The next login logs in by itself with the stored account, and replaces the timer.
    driver->adapter().login();
    auto second = theWindow();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(waitForRequests("login/dologin", 3));
    EXPECT_EQ(server->lastRequest("login/dologin")->field("b"), "pw-echo") << "the stored password";
    passGateNoticeAndChooser(second);
    ASSERT_EQ(driver->recordsNamed(ChannelAdapterDriver::LoginNotification).size(), 2u);
    std::size_t reports = requestsFor("login/setTime");
    advance(0);
    advance(120, [&] { return requestsFor("login/setTime") == reports + 1; });
    platform::RunLoop::main().runFor(std::chrono::milliseconds(150));
    EXPECT_EQ(requestsFor("login/setTime"), reports + 1) << "one report per tick after a second login";

    // Logged out in the game: the ball goes with its timer, and the next window waits for the user.
    driver->adapter().logout();
    auto ball = channel::KVDHelperBtn::shared();
    EXPECT_FALSE(TestDriver::isShown(*ball));
    EXPECT_EQ(ball->timer(), nullptr);
    driver->adapter().login();
    EXPECT_FALSE(TestDriver::isShown(*ball)) << "hidden while a login window is open";
    ASSERT_NE(theWindow(), nullptr);
    platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(requestsFor("login/dologin"), 3u);
}

TEST_F(LoginEndToEndTest, AnUpdateAddressRefusesLoginsWithOnePromptAndOtherSchemesDoNot)
{
    server->answerJson("Service/getkefu", R"({"code":1,"data":{"url":"https://update.example/app"}})");
    channel::CorvaneSDK::didFinishLaunching();
    ASSERT_TRUE(waitForRequests("Service/getkefu", 1));
    auto prompts = [&] {
        int count = 0;
        for (const auto& view : game->subviews())
            count += std::dynamic_pointer_cast<channel::CVUpdateView>(view) != nullptr;
        return count;
    };
    EXPECT_EQ(prompts(), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        driver->adapter().login();
        auto refused = driver->recordsNamed(ChannelAdapterDriver::LoginNotification);
        ASSERT_EQ(refused.size(), std::size_t(attempt + 1));
        EXPECT_EQ(refused.back().userInfo.at("error"), "-10");
        EXPECT_EQ(theWindow(), nullptr);
    }
    EXPECT_EQ(prompts(), 1);

    for (const char* address : {"ftp://x", "javascript:x"}) {
        channel::CVSdkInitUtil::sharedInstance().resetForTesting();
        for (const auto& view : game->subviews()) {
            if (std::dynamic_pointer_cast<channel::CVUpdateView>(view))
                view->removeFromSuperview();
        }
        std::size_t before = requestsFor("Service/getkefu");
        server->answerJson("Service/getkefu", std::string(R"({"code":1,"data":{"url":")") + address + "\"}}");
        channel::CorvaneSDK::didFinishLaunching();
        ASSERT_TRUE(waitForRequests("Service/getkefu", before + 1));
        EXPECT_EQ(prompts(), 0) << address;
        driver->adapter().login();
        auto login = theWindow();
        ASSERT_NE(login, nullptr) << address;
        login->goBackToPreviousWindow();
        advance(0.3);
        channel::RelvoChannelHelper::sharedInstance().hasShowLogin = false;
    }
}

} // namespace
} // namespace ostrel::test
