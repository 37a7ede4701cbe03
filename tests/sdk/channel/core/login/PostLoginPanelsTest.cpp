/*
 * Exercises the panels that can follow a login, and the game-over box, without a server. Fake page
 * services record each real-name request with its callbacks, and the test plays the server by
 * calling success or failed itself. That makes the order visible: input checks, the request, then
 * the stored status, the owner's callback and the panel's removal. The panel writes into the login
 * values it was given through a shared pointer, so tests keep that pointer to read the result.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ball/CVGameOverView.h"
#include "sdk/channel/core/login/CVLoginRzView.h"
#include "sdk/channel/core/login/CVNoticeVC.h"
#include "tests/sdk/channel/core/FakePageServices.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>

namespace ostrel::channel {
namespace {

using platform::TestDriver;
using platform::View;

class PostLoginPanelsTest : public test::ScreenKitFixture {
protected:
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        m_window = platform::Window::create();
        m_window->makeKeyAndVisible();
    }
    // Panels made in one test share the same fake, so their requests land in one list. The host
    // matters: with isShowCover set, it is the view that goes away with the panel.
    std::shared_ptr<CVLoginRzView> panelOn(const std::shared_ptr<View>& host)
    {
        auto panel = CVLoginRzView::make(m_fake.make());
        host->addSubview(panel);
        return panel;
    }
    std::string lastToast(const std::shared_ptr<View>& view)
    {
        auto toasts = TestDriver::toastTexts(view);
        return toasts.empty() ? std::string() : toasts.back();
    }

    test::FakePageServices m_fake;
    std::shared_ptr<platform::Window> m_window;
};

TEST_F(PostLoginPanelsTest, MandatoryVerificationHidesCloseAndMovesSubmitLeft)
{
    auto panel = panelOn(m_window);
    // 0x99 is 153, and 153 / 255 gives 0.6 for red, green and blue alike: a mid grey.
    EXPECT_EQ(panel->closeBtn()->layer().borderColor,
              (platform::Color {0x99 / 255.0f, 0x99 / 255.0f, 0x99 / 255.0f, 1}));
    // Default values leave verification optional: the close button shows and submit sits to its
    // right at 157.5. Setting mandatory values on the same panel hides close and moves submit to
    // 15, so the layout must be redone with each setLoginData.
    auto optional = std::make_shared<RealNameValues>();
    panel->setLoginData(optional);
    EXPECT_FALSE(panel->closeBtn()->isHidden());
    EXPECT_EQ(panel->rzBtnLeft(), 157.5);
    auto mandatory = std::make_shared<RealNameValues>(RealNameValues {"0", true, ""});
    panel->setLoginData(mandatory);
    EXPECT_TRUE(panel->closeBtn()->isHidden());
    EXPECT_EQ(panel->rzBtnLeft(), 15);
    EXPECT_EQ(panel->rzBtn()->frame().x(), 15);
    EXPECT_FALSE(TestDriver::tap(panel->closeBtn())) << "a hidden button takes no tap";
}

TEST_F(PostLoginPanelsTest, VerificationAsksNameThenNumberAndCopiesTheValuesIntoTheLogin)
{
    auto panel = panelOn(m_window);
    auto login = std::make_shared<RealNameValues>(RealNameValues {"0", true, ""});
    panel->setLoginData(login);
    int told = 0;
    panel->rzBlock = [&] { ++told; };
    ASSERT_TRUE(TestDriver::tap(panel->rzBtn()));
    EXPECT_EQ(lastToast(panel), "请输入姓名");
    ASSERT_TRUE(TestDriver::type(panel->nameF(), "王五"));
    platform::Keyboard::shared().pressReturn();
    EXPECT_TRUE(panel->codeF()->isFirstResponder()) << "return moves on to the number";
    ASSERT_TRUE(TestDriver::tap(panel->rzBtn()));
    EXPECT_EQ(lastToast(panel), "请输入身份证号");
    // Two taps with incomplete input have shown toasts, but no request may have gone out.
    EXPECT_TRUE(m_fake.realNames.empty());

    ASSERT_TRUE(TestDriver::type(panel->codeF(), "110105194912310021"));
    ASSERT_TRUE(TestDriver::tap(panel->rzBtn()));
    ASSERT_EQ(m_fake.realNames.size(), 1u);
    EXPECT_EQ(m_fake.realNames[0].name, "王五");
    // The recorded callbacks stay usable, so the same request is first failed and then answered
    // with success, which saves typing everything again. After the failure the panel is still up
    // with its input.
    m_fake.realNames[0].failed("认证失败");
    EXPECT_EQ(lastToast(panel), "认证失败");
    EXPECT_EQ(panel->superview(), m_window);
    EXPECT_EQ(panel->nameF()->text(), "王五") << "a failure keeps the input";

    // All three values change here, from "0", true and empty to "1", false and "90", so a field
    // that was not copied would be noticed. The panel then empties its inputs and leaves its host.
    m_fake.realNames[0].success({"1", false, "90"});
    EXPECT_EQ(m_fake.storedRz, std::vector<std::string> {"1"});
    EXPECT_EQ(login->rzStatus, "1");
    EXPECT_FALSE(login->isMustRZ);
    EXPECT_EQ(login->lmitTime, "90");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(panel->nameF()->text(), "");
    EXPECT_EQ(panel->codeF()->text(), "");
    EXPECT_FALSE(panel->superview());
}

TEST_F(PostLoginPanelsTest, ClosingWithACoverTakesItAlongWithoutTellingTheOwner)
{
    struct Case {
        bool cover;
        int told;
    };
    // Without a cover, closing tells the owner once and leaves the host in place. With a cover,
    // the host goes too and the owner is not told.
    for (const Case c : {Case {false, 1}, Case {true, 0}}) {
        auto cover = std::make_shared<View>(m_window->bounds());
        m_window->addSubview(cover);
        auto panel = panelOn(cover);
        panel->isShowCover = c.cover;
        int told = 0;
        panel->rzBlock = [&] { ++told; };
        ASSERT_TRUE(TestDriver::type(panel->nameF(), "赵六"));
        ASSERT_TRUE(TestDriver::tap(panel->closeBtn()));
        EXPECT_EQ(told, c.told) << "cover " << c.cover;
        EXPECT_FALSE(panel->superview());
        EXPECT_EQ(cover->superview() == nullptr, c.cover);
        EXPECT_EQ(panel->nameF()->text(), "");
        cover->removeFromSuperview();
    }

    // On the mine page there is no login reply: the status is stored all the same.
    auto cover = std::make_shared<View>(m_window->bounds());
    m_window->addSubview(cover);
    auto panel = panelOn(cover);
    panel->isShowCover = true;
    int told = 0;
    panel->rzBlock = [&] { ++told; };
    TestDriver::type(panel->nameF(), "赵六");
    TestDriver::type(panel->codeF(), "1");
    // The commit is called directly and the number is just "1": the panel asks for some input and
    // leaves judging it to the service.
    panel->doCommit();
    m_fake.realNames.back().success({"2", false, ""});
    EXPECT_EQ(m_fake.storedRz.back(), "2");
    // Unlike closing, a successful verification does tell the owner even when a cover is in use.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(cover->superview());
}

TEST_F(PostLoginPanelsTest, RewardOpensTheBoxPageOutside)
{
    auto panel = panelOn(m_window);
    // An address that is not a web page must not be opened. Standard error is captured around the
    // call and thrown away, to keep the test output free of it.
    m_fake.boxPage = "javascript:void(0)";
    ::testing::internal::CaptureStderr();
    panel->doReceive();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(TestDriver::openedURLs().empty());
    auto second = panelOn(m_window);
    // Set after the panel was made, so the address has to be fetched when the reward is asked for,
    // not when the panel is built.
    m_fake.boxPage = "https://box.example/wap";
    second->doReceive();
    EXPECT_EQ(TestDriver::openedURLs(), std::vector<std::string> {"https://box.example/wap"});
}

TEST_F(PostLoginPanelsTest, NoticeTextIsReadOnlyAndCloseHandsTheControllerOn)
{
    auto notice = std::make_shared<CVNoticeVC>();
    CVNoticeVC* closed = nullptr;
    notice->noticeHiddenBlock = [&](CVNoticeVC& which) { closed = &which; };
    m_window->addSubview(notice->view());
    // The program can set the text but typing is refused, so the notice must still read the same
    // afterwards.
    notice->textView()->setText("公告");
    EXPECT_FALSE(TestDriver::type(notice->textView(), "x"));
    EXPECT_EQ(notice->textView()->text(), "公告");
    EXPECT_TRUE(TestDriver::tap(notice->closeBtn()));
    // The callback receives the very controller that was closed, so one handler can tell whose
    // notice it was.
    EXPECT_EQ(closed, notice.get());
}

TEST_F(PostLoginPanelsTest, GameOverBoxIsCentredAndHasNoButton)
{
    auto notice = CVGameOverView::make(platform::Screen::main().bounds());
    // The margins give the screen size: 37.5 + 300 + 37.5 is 375 wide and 183.5 + 300 + 183.5 is
    // 667 high.
    EXPECT_EQ(notice->box()->frame(), (platform::Rect {37.5, 183.5, 300, 300}));
    EXPECT_EQ(notice->backgroundColor(), (platform::Color {0, 0, 0, 0.2f}));
    auto title = TestDriver::findViewWithText(notice, "防沉迷提示");
    ASSERT_TRUE(title);
    // Measured inside the box, where the middle is half of 300, not in screen coordinates.
    EXPECT_EQ(title->center().x, 150);
    EXPECT_EQ(title->frame().y(), 15);
    // Searches the whole tree, since a button could sit at any depth. It is a std::function so
    // that the lambda can call itself by name.
    std::function<bool(const std::shared_ptr<View>&)> hasButton = [&](const std::shared_ptr<View>& v) {
        if (std::dynamic_pointer_cast<platform::Button>(v))
            return true;
        for (const auto& child : v->subviews())
            if (hasButton(child))
                return true;
        return false;
    };
    EXPECT_FALSE(hasButton(notice));
    m_window->addSubview(notice);
    // An hour passes without the box removing itself. With no button either, the person has no way
    // to dismiss it.
    advanceSeconds(3600);
    EXPECT_EQ(notice->superview(), m_window) << "it stays";
}

} // namespace
} // namespace ostrel::channel
