/*
 * Drives the login pages and the web panel through their fields, buttons and handlers, and checks
 * the toasts, login callbacks, requests and opened addresses that result. A page is made from the
 * services of m_fake, which records the code and name requests; a test then plays the server by
 * calling the success or failure callback of a recorded request. Callbacks and stored values have
 * to be set before the step that uses them, and a page goes into the window before its fields are
 * typed into.
 */
#include "platform/ui/CountDown.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/login/CVLoginWebView.h"
#include "sdk/channel/core/login/CVPhoneLoginView.h"
#include "sdk/channel/core/login/CVPwdLoginView.h"
#include "sdk/channel/core/login/CVQuickLoginView.h"
#include "sdk/channel/core/login/CVRandomLoginView.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "tests/sdk/channel/core/FakePageServices.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using platform::TestDriver;

// GoogleTest builds a new fixture object for each test, so records in m_fake never carry over from
// one test to the next. Within a test they do add up over the pages made from it.
class LoginPagesTest : public test::ScreenKitFixture {
protected:
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        m_window = platform::Window::create();
        m_window->makeKeyAndVisible();
    }
    // Shows the page and types into its fields as a person would.
    template<typename Page>
    void show(const std::shared_ptr<Page>& page)
    {
        m_window->addSubview(page);
    }
    // Replaces the text instead of adding to it, which matters for fields a page has filled
    // itself. Empty text just leaves the field cleared. The ASSERT only leaves this helper, so
    // after a failed typing the calling test still runs on.
    void type(const std::shared_ptr<platform::TextField>& field, const std::string& text)
    {
        field->setText("");
        if (!text.empty()) {
            ASSERT_TRUE(TestDriver::type(field, text));
        }
    }
    // Gives an empty string when the page has shown no toast, so a table row can write "" for
    // "nothing refused".
    std::string lastToast(const std::shared_ptr<platform::View>& page)
    {
        auto toasts = TestDriver::toastTexts(page);
        return toasts.empty() ? std::string() : toasts.back();
    }

    test::FakePageServices m_fake;
    std::shared_ptr<platform::Window> m_window;
};

// Both pages get the same input, because their rules differ. The password page looks at the name
// length before the agreement and refuses only an empty password; the one-click page looks at the
// agreement first and wants at least six characters in the password.
TEST_F(LoginPagesTest, PasswordAndOneClickPagesValidateInTheirOrder)
{
    struct Case {
        const char* name;
        const char* password;
        bool agreed;
        const char* pwdToast;    // password page; empty: login handed on
        const char* randomToast; // one-click page
    };
    // The first row fails on both name and agreement, so its two toasts show which check each page
    // makes first. In the emoji row the units are 2 + 2 + 2 = 6; counting code points would give
    // five and refuse the name. With "abcdef" and "12345" agreed, the password page hands the
    // login on while the one-click page refuses it.
    const Case cases[] = {
        {"abcde", "", false, "用户名不少于6位", "请确认用户协议"},
        {"abcde", "123456", true, "用户名不少于6位", "用户名不少于6位"},
        {"ab😀cd", "123456", true, "", ""}, // the emoji counts two units: six in all
        {"abcdef", "", true, "请输入密码", "密码不能少于6位"},
        {"abcdef", "12345", false, "请确认用户协议", "请确认用户协议"},
        {"abcdef", "12345", true, "", "密码不能少于6位"},
        {"abcdef", "123456", true, "", ""},
    };
    auto services = m_fake.make();
    for (const Case& c : cases) {
        auto pwd = CVPwdLoginView::make(services);
        auto random = CVRandomLoginView::make(services);
        // Shared by both pages of a row, so its size tells how many of the two let the login
        // through.
        std::vector<std::pair<std::string, std::string>> handed;
        for (auto* page : std::initializer_list<CVLoginPage*> {pwd.get(), random.get()}) {
            page->loginBlock = [&](const std::string& a, const std::string& b) { handed.emplace_back(a, b); };
            // A new page starts without the agreement, so a single click is enough to give it.
            if (c.agreed)
                page->doProtocalBtnClick();
        }
        show(pwd);
        show(random);
        type(pwd->nameF(), c.name);
        type(pwd->pwdF(), c.password);
        type(random->nameF(), c.name);
        type(random->pwdF(), c.password);
        EXPECT_TRUE(TestDriver::tap(pwd->loginBtn()));
        EXPECT_TRUE(TestDriver::tap(random->loginBtn()));
        EXPECT_EQ(lastToast(pwd), c.pwdToast) << c.name << "/" << c.password;
        EXPECT_EQ(lastToast(random), c.randomToast) << c.name << "/" << c.password;
        // A toast and a handed-on login exclude each other: each empty toast text adds one
        // expected login. The "12345" row with the agreement gives 1 + 0 = 1.
        std::size_t expected = (*c.pwdToast ? 0 : 1) + (*c.randomToast ? 0 : 1);
        EXPECT_EQ(handed.size(), expected) << c.name << "/" << c.password;
        for (const auto& values : handed)
            EXPECT_EQ(values, std::make_pair(std::string(c.name), std::string(c.password)));
        EXPECT_FALSE(platform::Keyboard::shared().isShown()) << "the login ends editing";
        // The window outlives the row, so the pages are taken out before the next pair is added.
        pwd->removeFromSuperview();
        random->removeFromSuperview();
    }
}

// The first row is wrong in agreement, number and code at once, and only the agreement is
// reported. The next rows put 10 and 12 digits around the accepted 11, then leave out just the
// code.
TEST_F(LoginPagesTest, PhonePageChecksTheAgreementFirst)
{
    struct Case {
        const char* phone;
        const char* code;
        bool agreed;
        const char* toast;
    };
    const Case cases[] = {
        {"1380013800", "", false, "请确认用户协议"},
        {"1380013800", "1234", true, "请检查手机号"},
        {"138001380001", "1234", true, "请检查手机号"},
        {"13800138000", "", true, "输入验证码"},
        {"13800138000", "1234", true, ""},
    };
    for (const Case& c : cases) {
        auto page = CVPhoneLoginView::make(m_fake.make());
        int handed = 0;
        // The checks in here run only if the login is handed on, so the counter is needed to
        // notice a call that is missing or made twice.
        page->loginBlock = [&](const std::string& phone, const std::string& code) {
            EXPECT_EQ(phone, c.phone);
            EXPECT_EQ(code, c.code);
            ++handed;
        };
        if (c.agreed)
            page->doProtocalBtnClick();
        show(page);
        type(page->phoneF(), c.phone);
        type(page->codeF(), c.code);
        page->loginBtnClick();
        EXPECT_EQ(lastToast(page), c.toast) << c.phone;
        EXPECT_EQ(handed, *c.toast ? 0 : 1) << c.phone;
        page->removeFromSuperview();
    }
}

// Two requests are left open on purpose: the first is answered with success to run the countdown,
// the second with a refusal once the countdown is over.
TEST_F(LoginPagesTest, CodeButtonCountsDownAfterASentCodeAndResetsAfterARefusal)
{
    auto page = CVPhoneLoginView::make(m_fake.make());
    show(page);
    type(page->phoneF(), "1380013800");
    EXPECT_TRUE(TestDriver::tap(page->codeBtn()));
    EXPECT_EQ(lastToast(page), "请检查手机号");
    EXPECT_TRUE(m_fake.codes.empty()) << "a 10-digit number sends nothing";

    type(page->phoneF(), "13800138000");
    EXPECT_TRUE(TestDriver::tap(page->codeBtn()));
    EXPECT_TRUE(TestDriver::tap(page->codeBtn())) << "the button stays enabled while the request runs";
    // An ASSERT, since the lines below index both entries and call their callbacks.
    ASSERT_EQ(m_fake.codes.size(), 2u) << "sent without the agreement; two taps, two requests";
    EXPECT_EQ(m_fake.codes[0].number, "13800138000");
    EXPECT_EQ(m_fake.codes[0].name, "");
    EXPECT_EQ(m_fake.codes[0].type, "8");

    m_fake.codes[0].success("验证码已发送");
    auto button = page->codeBtn();
    EXPECT_EQ(lastToast(page), "验证码已发送");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->titleForState(platform::Button::State::Normal), "剩余30秒");
    // The title starts at 30 and drops by one a second, so after 29 steps it shows 1 and the
    // button is still disabled. Only the thirtieth second ends the count and enables it again.
    for (int left = 29; left >= 1; --left) {
        advanceSeconds(1);
        EXPECT_EQ(button->titleForState(platform::Button::State::Normal), secondsLeftTitle(left));
    }
    EXPECT_FALSE(button->isEnabled());
    advanceSeconds(1);
    EXPECT_EQ(button->titleForState(platform::Button::State::Normal), "重新获取");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(platform::CountDown::isCounting(*button));

    // The title is "重新获取" at this point, so its change back to "获取验证码" shows that the refusal
    // itself resets the button.
    m_fake.codes[1].failed("发送太频繁");
    EXPECT_EQ(lastToast(page), "发送太频繁");
    EXPECT_EQ(button->titleForState(platform::Button::State::Normal), "获取验证码");
    EXPECT_TRUE(button->isEnabled());
}

// The page asks for a name as soon as it is made. A reply counts as success when "z" is 1, as a
// number or as text; otherwise the field keeps what it held.
TEST_F(LoginPagesTest, OneClickNameComesFromTheServerOnlyOnSuccess)
{
    struct Case {
        const char* reply;
        const char* name;
    };
    const Case cases[] = {
        {R"({"z":1,"b":"cv_8812345"})", "cv_8812345"},
        {R"({"z":"1","b":"cv_text_status"})", "cv_text_status"},
        {R"({"z":0,"b":"cv_8812345"})", "typed"},
        {R"({"x":"busy"})", "typed"},
    };
    for (const Case& c : cases) {
        // Without this, posts[0] would still be the request of the first row's page.
        m_fake.posts.clear();
        auto page = CVRandomLoginView::make(m_fake.make());
        ASSERT_EQ(m_fake.posts.size(), 1u);
        EXPECT_EQ(m_fake.posts[0].path, "login/oneRegister");
        EXPECT_EQ(m_fake.posts[0].params, (PageServices::Params {{"z", "1001"}}));
        // Set before the reply arrives, so the row can tell a name that was overwritten from one
        // left alone.
        page->nameF()->setText("typed");
        Value reply = Value::fromJson(c.reply).value_or(Value {});
        m_fake.posts[0].success(reply);
        EXPECT_EQ(page->nameF()->text(), c.name) << c.reply;
    }
    auto page = CVRandomLoginView::make(m_fake.make());
    // The list still holds the last row's request, so this page's own is the last entry, not the
    // first.
    m_fake.posts.back().failure();
    EXPECT_EQ(page->nameF()->text(), "");

    EXPECT_TRUE(page->pwdF()->isSecureTextEntry());
    show(page);
    EXPECT_TRUE(TestDriver::tap(page->eyeBtn()));
    EXPECT_FALSE(page->pwdF()->isSecureTextEntry()) << "shown in clear while the eye is selected";
}

TEST_F(LoginPagesTest, PasswordPageFillsTheStoredNameAndLinksTheAgreements)
{
    EXPECT_EQ(CVPwdLoginView::make(m_fake.make())->nameF()->text(), "");
    // Has to be set before the page is made, as the name is filled in by then.
    m_fake.storedName = "player01";
    auto page = CVPwdLoginView::make(m_fake.make());
    EXPECT_EQ(page->nameF()->text(), "player01");

    std::vector<std::pair<std::string, std::string>> opened;
    page->protocolBlock = [&](const std::string& url, const std::string& title) { opened.emplace_back(url, title); };
    show(page);
    EXPECT_TRUE(TestDriver::tap(TestDriver::findViewWithTag(page, CVLoginPage::kAgreementLinkTag)));
    EXPECT_TRUE(TestDriver::tap(TestDriver::findViewWithTag(page, CVLoginPage::kPrivacyLinkTag)));
    EXPECT_EQ(opened,
              (std::vector<std::pair<std::string, std::string>> {
                  {"http://api.example/sdkapicoupon2/Agreement/xieyi", "用户协议"},
                  {"http://api.example/sdkapicoupon2/User/yinsi", "隐私协议"}}));

    // Return on the name moves on to the password.
    ASSERT_TRUE(TestDriver::type(page->nameF(), "x"));
    // No field is passed here; the key press relies on the typing just before having left the name
    // field in edit.
    platform::Keyboard::shared().pressReturn();
    EXPECT_TRUE(page->pwdF()->isFirstResponder());
}

TEST_F(LoginPagesTest, ForgottenPasswordShowsOneResetPanelOverTheLoginPanel)
{
    int made = 0;
    // The counter in the factory tells a newly built panel from one that is shown again.
    SceneFactory::shared().registerView("CVSuForgetView", [&] {
        ++made;
        return std::make_shared<platform::View>();
    });
    auto loginPanel = std::make_shared<platform::View>(platform::Rect {0, 0, 300, 400});
    auto page = CVPwdLoginView::make(m_fake.make());
    // The reset panel is added to this view, not to the page, so it must be set before forgetPwd.
    page->loginView = loginPanel;
    page->forgetPwd();
    ASSERT_TRUE(page->forgetView());
    EXPECT_EQ(page->forgetView()->superview(), loginPanel);
    EXPECT_EQ(page->forgetView()->frame(), (platform::Rect {0, 0, 300, 310}));
    // Taking the panel off the screen does not make the page drop it: the second forgetPwd adds
    // the same one again and the count stays at 1.
    page->forgetView()->removeFromSuperview();
    page->forgetPwd();
    EXPECT_EQ(made, 1) << "reused";
    EXPECT_EQ(page->forgetView()->superview(), loginPanel);
}

TEST_F(LoginPagesTest, BoxPageHandsOverToTheBoxAppOrItsDownloadPage)
{
    auto page = CVQuickLoginView::make(m_fake.make());
    page->doBtnClick();
    // The space becomes %20 and the ampersand %26; a bare ampersand would end the "ag" value and
    // begin another parameter.
    EXPECT_EQ(TestDriver::openedURLs(), std::vector<std::string> {"http://api.example/brask/welcome/box?ag=ch%209%26x"})
        << "not installed: the download page with the channel id encoded";
    // The page made earlier is used again, so the installed schemes must be looked up on each
    // click, not once when the page is made.
    platform::UrlOpener::shared().setInstalledSchemesForTesting({"brundelBox"});
    page->doBtnClick();
    EXPECT_EQ(TestDriver::openedURLs().back(), "brundelBox://quickLogin&77");
}

TEST_F(LoginPagesTest, WebPanelOpensOutsideOnlyWebAddresses)
{
    auto panel = CVLoginWebView::make();
    EXPECT_FALSE(panel->webView()->isOpaque());
    // Gives the panel a superview, without which the check after goBack would pass even if nothing
    // was removed.
    auto host = std::make_shared<platform::View>();
    host->addSubview(panel);
    panel->setName("用户协议");
    EXPECT_EQ(panel->titleL()->text(), "用户协议");
    EXPECT_TRUE(panel->moreBtn()->isHidden());
    panel->setIsShowMore(true);
    EXPECT_FALSE(panel->moreBtn()->isHidden());

    ::testing::internal::CaptureStderr();
    panel->setUrl("javascript:alert(1)");
    panel->doMoreBtnClick();
    panel->setUrl("not a url");
    panel->doMoreBtnClick();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("拒绝加载非网页地址: javascript"), std::string::npos);
    // The button was clicked after each of the two refused addresses, so neither may have reached
    // the system opener.
    EXPECT_TRUE(TestDriver::openedURLs().empty());
    EXPECT_EQ(panel->webView()->loads().back().state, platform::WebView::LoadState::Refused);

    panel->setUrl("https://api.example/Agreement/xieyi");
    // The button needs only the stored address, so it works with the load stopped and the test
    // does not depend on the page arriving.
    panel->webView()->stopLoading();
    panel->doMoreBtnClick();
    EXPECT_EQ(TestDriver::openedURLs(), std::vector<std::string> {"https://api.example/Agreement/xieyi"});
    panel->goBack();
    EXPECT_FALSE(panel->superview());
    EXPECT_EQ(panel->url(), "https://api.example/Agreement/xieyi") << "kept for the next showing";
}

} // namespace
} // namespace ostrel::channel
