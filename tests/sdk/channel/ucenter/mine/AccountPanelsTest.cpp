/*
 * Exercises four account panels: binding a phone, unbinding it, resetting a password and verifying
 * a real name. Each is placed on a cover view, filled in and committed, while a fake service
 * records the requests and keeps their callbacks so that a test decides when and how they finish.
 * Bad input must produce a toast and no request, a refusal must leave the panel open, and success
 * must empty the fields and close it. The panels differ in whether the cover goes too and in whom
 * they notify.
 */
#include "platform/ui/Window.h"
#include "sdk/channel/core/login/CVPhoneLoginView.h"
#include "sdk/channel/ucenter/mine/CVSuBangView.h"
#include "sdk/channel/ucenter/mine/CVSuForgetView.h"
#include "sdk/channel/ucenter/mine/CVSuJieView.h"
#include "sdk/channel/ucenter/mine/CVSuRzView.h"
#include "tests/sdk/channel/core/FakePageServices.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using platform::TestDriver;
using platform::View;

// Unparsable JSON turns into a default Value, so a mistake in a literal acts like a reply without
// a status.
Value reply(const char* json)
{
    return Value::fromJson(json).value_or(Value {});
}

class AccountPanelsTest : public test::ScreenKitFixture {
protected:
    // The base fixture is set up first. The cover is a separate view on the window so that tests
    // can tell a panel that removes only itself from one that takes its cover along.
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        m_fake.storedName = "player01";
        m_window = platform::Window::create();
        m_window->makeKeyAndVisible();
        m_cover = std::make_shared<View>(m_window->bounds());
        m_window->addSubview(m_cover);
    }
    // Shows the panel on the cover, as the mine page does.
    template<typename Panel>
    std::shared_ptr<Panel> show()
    {
        auto panel = makePanel<Panel>(m_fake.make());
        m_cover->addSubview(panel);
        return panel;
    }
    // Empty text is skipped. A failed ASSERT leaves only this helper and the test carries on, so a
    // later expectation may fail as a consequence.
    void type(const std::shared_ptr<platform::TextField>& field, const std::string& text)
    {
        if (!text.empty()) {
            ASSERT_TRUE(TestDriver::type(field, text));
        }
    }
    // Returns an empty string when no toast exists, so a missing message fails a comparison
    // instead of reading past an empty list.
    std::string lastToast(const std::shared_ptr<View>& panel)
    {
        auto toasts = TestDriver::toastTexts(panel);
        return toasts.empty() ? std::string() : toasts.back();
    }

    test::FakePageServices m_fake;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<View> m_cover;
};

TEST_F(AccountPanelsTest, BindRefusesWrongLengthsThenSendsAndMasksTheNumber)
{
    // The numbers have 10 and 12 digits, one either side of the accepted 11. A fresh panel for
    // each keeps an earlier toast from satisfying the check.
    for (const char* number : {"1380013800", "138001380001"}) {
        auto panel = show<CVSuBangView>();
        type(panel->numF(), number);
        type(panel->codeF(), "1234");
        panel->doCommit();
        EXPECT_EQ(lastToast(panel), "请输入正确的手机号") << number;
        panel->removeFromSuperview();
    }
    auto panel = show<CVSuBangView>();
    type(panel->numF(), "13812345678");
    panel->doCommit();
    EXPECT_EQ(lastToast(panel), "请输入验证码");
    EXPECT_TRUE(m_fake.posts.empty()) << "bad input sends nothing";

    // Asking for a code needs only the number, so it works while the code field is still empty.
    // The account name is left blank because the number says where to send it.
    EXPECT_TRUE(TestDriver::tap(panel->codeBtn()));
    ASSERT_EQ(m_fake.codes.size(), 1u);
    EXPECT_EQ(m_fake.codes[0].number, "13812345678");
    EXPECT_EQ(m_fake.codes[0].name, "");
    EXPECT_EQ(m_fake.codes[0].type, "4");

    type(panel->codeF(), "1234");
    std::string masked;
    panel->backBlock = [&](const std::string& text) { masked = text; };
    panel->doCommit();
    ASSERT_EQ(m_fake.posts.size(), 1u);
    EXPECT_EQ(m_fake.posts[0].path, "Sdkhome/bdtel");
    EXPECT_EQ(m_fake.posts[0].params,
              (PageServices::Params {{"username", "player01"},
                                     {"tel", "13812345678"},
                                     {"newcode", "1234"},
                                     {"cpsId", "ch 9&x"},
                                     {"appid", "1001"}}));
    // One recorded post is finished three times: transport failure, refusal, then success. The
    // first two must leave the panel usable, or the third would have nothing to close.
    m_fake.posts[0].failure();
    EXPECT_EQ(lastToast(panel), "服务器错误");
    EXPECT_EQ(panel->superview(), m_cover) << "a transport failure keeps the panel";
    m_fake.posts[0].success(reply(R"({"a":0,"b":"验证码错误"})"));
    EXPECT_EQ(lastToast(panel), "验证码错误");
    EXPECT_EQ(panel->numF()->text(), "13812345678") << "a refusal keeps the input";
    m_fake.posts[0].success(reply(R"({"a":1,"b":"ok"})"));
    // The first three and last four digits stay and the middle four become asterisks, so
    // 13812345678 turns into 138****5678.
    EXPECT_EQ(masked, "138****5678");
    EXPECT_FALSE(panel->superview());
    EXPECT_FALSE(m_cover->superview()) << "bind closes with its cover";
    EXPECT_EQ(panel->numF()->text(), "");
    EXPECT_EQ(panel->codeF()->text(), "");
}

TEST_F(AccountPanelsTest, UnbindAsksForACodeByAccountNameWithAnEmptyNumber)
{
    auto panel = show<CVSuJieView>();
    panel->doCommit();
    EXPECT_EQ(lastToast(panel), "请输入验证码");
    EXPECT_TRUE(TestDriver::tap(panel->codeBtn()));
    ASSERT_EQ(m_fake.codes.size(), 1u);
    // Here the account name stands in for the number, the reverse of binding.
    EXPECT_EQ(m_fake.codes[0].number, "");
    EXPECT_EQ(m_fake.codes[0].name, "player01");
    EXPECT_EQ(m_fake.codes[0].type, "7");
    // The countdown starts when the request succeeds, not when the button is tapped.
    m_fake.codes[0].success("验证码已发送");
    EXPECT_EQ(panel->codeBtn()->titleForState(platform::Button::State::Normal), "剩余30秒");

    type(panel->codeF(), "5678");
    platform::Keyboard::shared().pressReturn();
    EXPECT_FALSE(platform::Keyboard::shared().isShown()) << "return only hides the keyboard";
    int told = 0;
    panel->backBlock = [&] { ++told; };
    panel->doCommit();
    ASSERT_EQ(m_fake.posts.size(), 1u);
    EXPECT_EQ(m_fake.posts[0].path, "Sdkhome/jiebang");
    EXPECT_EQ(
        m_fake.posts[0].params,
        (PageServices::Params {{"code", "5678"}, {"username", "player01"}, {"cpsId", "ch 9&x"}, {"appid", "1001"}}));
    // The status arrives as the string "1" and must count as success just like the number 1.
    m_fake.posts[0].success(reply(R"({"a":"1"})"));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(m_cover->superview());
    // The test's own pointer keeps the panel alive after it has left the window, so the button can
    // still be read when the 30 seconds are over.
    advanceSeconds(30);
    EXPECT_EQ(panel->codeBtn()->titleForState(platform::Button::State::Normal), "重新获取")
        << "the count runs on after the panel closed";
}

TEST_F(AccountPanelsTest, ResetShowsEveryReplyAndClosesHalfASecondAfterSuccess)
{
    auto panel = show<CVSuForgetView>();
    type(panel->numF(), "13812345678");
    EXPECT_TRUE(TestDriver::tap(panel->codeBtn()));
    ASSERT_EQ(m_fake.codes.size(), 1u);
    EXPECT_EQ(m_fake.codes[0].number, "13812345678");
    EXPECT_EQ(m_fake.codes[0].name, "");
    EXPECT_EQ(m_fake.codes[0].type, "5") << "the reset code's purpose";
    // The password has five characters, one below the minimum. The one-digit code is sent as it is
    // later on, so only its presence matters.
    type(panel->pwdF(), "12345");
    type(panel->codeF(), "1");
    panel->doCommit();
    EXPECT_EQ(lastToast(panel), "密码不少于6位");
    EXPECT_TRUE(m_fake.posts.empty());
    panel->pwdF()->setText("123456");
    panel->doCommit();
    ASSERT_EQ(m_fake.posts.size(), 1u);
    EXPECT_EQ(m_fake.posts[0].path, "Sdkhome/forgetpassword");
    EXPECT_EQ(m_fake.posts[0].params,
              (PageServices::Params {{"phone", "13812345678"}, {"yzm", "1"}, {"password", "123456"}}));

    // A refusal also comes through the success callback, with "a" at 0. The one-second wait is
    // longer than the closing delay, so a wrongly scheduled close would show.
    m_fake.posts[0].success(reply(R"({"a":0,"b":"验证码错误"})"));
    EXPECT_EQ(lastToast(panel), "验证码错误");
    advanceSeconds(1);
    EXPECT_EQ(panel->superview(), m_cover) << "a refusal stays open";

    m_fake.posts[0].success(reply(R"({"a":1,"b":"修改成功"})"));
    EXPECT_EQ(lastToast(panel), "修改成功");
    // The two steps of 0.49 and 0.01 add up to half a second, pinning the moment of closing from
    // both sides. Until then the fields keep their text.
    advanceSeconds(0.49);
    EXPECT_EQ(panel->superview(), m_cover);
    EXPECT_EQ(panel->pwdF()->text(), "123456");
    advanceSeconds(0.01);
    EXPECT_FALSE(panel->superview());
    EXPECT_EQ(m_cover->superview(), m_window) << "without isShowCover only the panel goes";
    EXPECT_EQ(panel->pwdF()->text(), "") << "the new password does not stay in the field";

    auto covered = show<CVSuForgetView>();
    // With the flag set, closing takes the cover away too. Return walks from number to password to
    // code and hides the keyboard only at the last field.
    covered->isShowCover = true;
    EXPECT_TRUE(TestDriver::type(covered->numF(), "1"));
    platform::Keyboard::shared().pressReturn();
    EXPECT_TRUE(covered->pwdF()->isFirstResponder());
    platform::Keyboard::shared().pressReturn();
    EXPECT_TRUE(covered->codeF()->isFirstResponder());
    platform::Keyboard::shared().pressReturn();
    EXPECT_FALSE(platform::Keyboard::shared().isShown());
    // Closing by hand takes effect at once; the half-second delay belongs to a successful reset
    // only.
    covered->doClose();
    EXPECT_FALSE(m_cover->superview());
    EXPECT_EQ(covered->numF()->text(), "");
}

TEST_F(AccountPanelsTest, RealNamePanelVerifiesThenEmptiesItsFields)
{
    auto panel = show<CVSuRzView>();
    // The name is checked before the ID number, so an empty form complains about the name first.
    panel->doCommit();
    EXPECT_EQ(lastToast(panel), "请输入姓名");
    type(panel->nameF(), "张三");
    panel->doCommit();
    EXPECT_EQ(lastToast(panel), "请输入身份证号");
    EXPECT_TRUE(m_fake.realNames.empty());

    // The object is shared with the panel, which writes the outcome into it. The test reads the
    // same object after success.
    auto loginData = std::make_shared<RealNameValues>();
    panel->setLoginData(loginData);
    EXPECT_TRUE(panel->closeBtn()->isHidden()) << "a login cannot skip the verification";
    int told = 0;
    panel->rzBlock = [&] { ++told; };
    type(panel->codeF(), "11010519491231002X");
    panel->doCommit();
    ASSERT_EQ(m_fake.realNames.size(), 1u);
    EXPECT_EQ(m_fake.realNames[0].name, "张三");
    EXPECT_EQ(m_fake.realNames[0].number, "11010519491231002X");
    m_fake.realNames[0].failed("身份证号不正确");
    EXPECT_EQ(lastToast(panel), "身份证号不正确");
    EXPECT_EQ(panel->superview(), m_cover);

    // The three values are the status, whether verification is required, and the time limit. All
    // of them go into the login data, while only the status "2" is stored through the service.
    m_fake.realNames[0].success({"2", true, "120"});
    EXPECT_EQ(m_fake.storedRz, std::vector<std::string> {"2"});
    EXPECT_EQ(loginData->rzStatus, "2");
    EXPECT_TRUE(loginData->isMustRZ);
    EXPECT_EQ(loginData->lmitTime, "120");
    EXPECT_EQ(told, 1) << "the owner hears once";
    EXPECT_FALSE(panel->superview());
    EXPECT_EQ(m_cover->superview(), m_window);
    EXPECT_EQ(panel->nameF()->text(), "");
    EXPECT_EQ(panel->codeF()->text(), "");

    // This panel has no login data, so its close button is available. Closing without verifying
    // still calls the block once, which means the owner cannot take the call as proof of success.
    auto closing = show<CVSuRzView>();
    int closed = 0;
    closing->rzBlock = [&] { ++closed; };
    type(closing->nameF(), "李四");
    EXPECT_TRUE(TestDriver::tap(closing->closeBtn()));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(closing->nameF()->text(), "") << "closing empties the fields";
}

} // namespace
} // namespace ostrel::channel
