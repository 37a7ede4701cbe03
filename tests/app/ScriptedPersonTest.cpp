// The scripted person at screens built in the test: what it counts as in front when it types,
// the dialogs it reads and answers, the toasts it reads, the text views it types into and the
// buttons it presses or touches.

#include "app/ScriptedPerson.h"
#include "platform/app/Application.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/EmojiInputView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ostrel;
using platform::Rect;

class ScriptedPersonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main().bindToCurrentThread();
        platform::RunLoop::main().resetForTesting();
        platform::RunLoop::main().useManualClockForTesting();
        platform::Application::shared().resetForTesting();
        platform::Animation::resetForTesting();
        platform::Keyboard::shared().resetForTesting();
    }
    void TearDown() override
    {
        platform::Keyboard::shared().resetForTesting();
        platform::Application::shared().resetForTesting();
        platform::RunLoop::main().resetForTesting();
    }

    // A shown window with `root` as its root controller, made in front of the windows before it.
    std::shared_ptr<platform::Window> showWindow(const std::shared_ptr<platform::ViewController>& root)
    {
        auto window = platform::Window::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        m_windows.push_back(window);
        return window;
    }

    // Plays the script until the person is done or gave up (a minute of the loop's clock);
    // true when done.
    bool play(const std::string& script)
    {
        const std::string path = m_scratch.path() + "/person.txt";
        {
            std::ofstream out(path);
            out << script;
        }
        auto steps = app::ScriptedPerson::readScript(path);
        if (!steps)
            return false;
        app::ScriptedPerson person(std::move(*steps));
        person.start();
        for (int look = 0; look < 700 && !person.finished(); ++look)
            platform::RunLoop::main().advanceClockForTesting(std::chrono::milliseconds(100));
        return person.finished() && !person.gaveUp();
    }

    test::ScratchDirectory m_scratch {"ostrel-person"};
    std::vector<std::shared_ptr<platform::Window>> m_windows;
};

std::shared_ptr<platform::TextField> addField(const std::shared_ptr<platform::View>& to, double y)
{
    auto field = std::make_shared<platform::TextField>(Rect {20, y, 200, 30});
    to->addSubview(field);
    return field;
}

// The real-name dialog shows over the game while the login window in front of it closes: its
// panel has slid off the screen (a transform; the frame stays) and the window is not yet hidden.
// The person types into the dialog's fields, never into the fields of the panel that went away.
TEST_F(ScriptedPersonTest, TypesIntoTheDialogInFrontNotIntoAPanelThatSlidAway)
{
    auto game = std::make_shared<platform::ViewController>();
    showWindow(game);
    auto dialog = std::make_shared<platform::View>(Rect {40, 100, 300, 300});
    game->view()->addSubview(dialog);
    auto name = addField(dialog, 60);
    auto number = addField(dialog, 120);

    auto login = std::make_shared<platform::ViewController>();
    showWindow(login);
    auto panel = std::make_shared<platform::View>(Rect {40, 100, 300, 300});
    login->view()->addSubview(panel);
    auto account = addField(panel, 60);
    auto password = addField(panel, 120);
    panel->setTransform(platform::AffineTransform::translation(0, 1200));

    ASSERT_TRUE(play("type 1 王小明\ntype 2 11010119900307002X\n"));
    EXPECT_EQ(name->text(), "王小明");
    EXPECT_EQ(number->text(), "11010119900307002X");
    EXPECT_EQ(account->text(), "");
    EXPECT_EQ(password->text(), "");
}

// A page pushed inside a tab of a controller presented over the game presents a dialog with a
// text field. The person reads its title, types into its field (not the page's, behind it) and
// taps its action, whose handler reads what was typed.
TEST_F(ScriptedPersonTest, ReadsTypesIntoAndAnswersADialogOfAPageDeepInAPresentedController)
{
    auto game = std::make_shared<platform::ViewController>();
    showWindow(game);
    auto tabs = std::make_shared<platform::TabBarController>();
    auto stack = std::make_shared<platform::NavigationController>();
    stack->setRootViewController(std::make_shared<platform::ViewController>());
    tabs->addChildViewController(stack, {"我的", nullptr, nullptr, true});
    ASSERT_TRUE(game->presentViewController(tabs, false));
    auto page = std::make_shared<platform::ViewController>();
    stack->pushViewController(page, false);
    auto pageField = addField(page->view(), 60);

    auto alert = platform::AlertController::make("修改小号昵称", "", platform::AlertController::Style::Alert);
    alert->addTextField([](platform::TextField& field) { field.setPlaceholder("名称不能超过8个字符"); });
    std::vector<std::string> answers;
    alert->addAction(platform::AlertAction("取消", platform::AlertAction::Style::Destructive,
                                           [&](const platform::AlertAction&) { answers.push_back("取消"); }));
    std::weak_ptr<platform::AlertController> weak = alert;
    alert->addAction(platform::AlertAction("确认", platform::AlertAction::Style::Default,
                                           [&answers, weak](const platform::AlertAction&) {
                                               auto shown = weak.lock();
                                               answers.push_back(shown ? shown->textFields()[0]->text() : "(gone)");
                                           }));
    ASSERT_TRUE(page->presentViewController(alert, false));

    ASSERT_TRUE(play("wait 修改小号昵称\ntype 1 小号😀\ntap 确认\n"));
    EXPECT_EQ(answers, std::vector<std::string> {"小号😀"});
    EXPECT_EQ(pageField->text(), "");
    EXPECT_FALSE(page->presentedViewController()) << "the dialog was dismissed";
    // With the dialog gone its title is no longer seen.
    EXPECT_FALSE(play("wait 修改小号昵称\n"));
}

// A comment bar's text box is a text view: the person types into it, counted with the fields in
// the order they are shown (a read-only text view is no place to type), and sends.
TEST_F(ScriptedPersonTest, TypesIntoTextViewsCountedWithTheFieldsInTheOrderShown)
{
    struct Sent : platform::EmojiInputViewDelegate {
        void emojiInputViewDidSend(platform::EmojiInputView& input) override
        {
            texts.push_back(input.plainText());
            input.clearText();
        }
        std::vector<std::string> texts;
    } sent;
    auto page = std::make_shared<platform::ViewController>();
    showWindow(page);
    auto notice = std::make_shared<platform::TextView>(Rect {20, 10, 200, 40});
    notice->setEditable(false);
    page->view()->addSubview(notice);
    auto search = addField(page->view(), 60);
    auto bar = platform::EmojiInputView::create(Rect {0, 500, 320, platform::EmojiInputView::kBarHeight});
    bar->setDelegate(&sent);
    page->view()->addSubview(bar);

    const std::string markup = "<b>好</b><script>alert(1)</script>&amp;";
    ASSERT_TRUE(play("type 1 search\ntype 2 " + markup + "\ntap 发送\ntap 发送\n"));
    EXPECT_EQ(search->text(), "search");
    EXPECT_EQ(notice->text(), "");
    EXPECT_EQ(sent.texts, (std::vector<std::string> {markup, ""}));
    EXPECT_FALSE(play("type 3 more\n")) << "only two places to type";
}

// The back button of a pushed page is an image without text or identifier: "press nav_back"
// presses the front navigation bar's left button; with none there, nothing is pressed.
TEST_F(ScriptedPersonTest, PressesTheBackButtonOfTheFrontNavigationBar)
{
    auto stack = std::make_shared<platform::NavigationController>();
    stack->setRootViewController(std::make_shared<platform::ViewController>());
    showWindow(stack);
    auto page = std::make_shared<platform::ViewController>();
    auto back = std::make_shared<platform::Button>(Rect {0, 0, 25, 25});
    int pressed = 0;
    back->addTouchUpInside([&] {
        ++pressed;
        stack->popViewControllerAnimated(false);
    });
    page->navigationItem().leftBarButtonItem = std::make_shared<platform::BarButtonItem>(back);
    stack->pushViewController(page, false);

    ASSERT_TRUE(play("press nav_back\n"));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    // The root page shows no back button.
    EXPECT_FALSE(play("press nav_back\n"));
    EXPECT_EQ(pressed, 1);
}

// At the pay button: the person reads a toast while it fades out (headless its box is at alpha
// 0 from the start) until it is taken away; "touch" lifts a finger on the button whether it is
// enabled or not, as a person tapping again while nothing happens: a disabled button ignores
// it, an enabled one acts, and "tap" waits for an enabled one.
TEST_F(ScriptedPersonTest, ReadsAFadingToastAndTouchesAButtonWhateverItsState)
{
    auto page = std::make_shared<platform::ViewController>();
    showWindow(page);
    auto pay = std::make_shared<platform::Button>(Rect {20, 400, 200, 44});
    pay->setTitle("立即支付");
    int pressed = 0;
    pay->addTouchUpInside([&] { ++pressed; });
    page->view()->addSubview(pay);
    auto box = std::make_shared<platform::View>(Rect {40, 300, 200, 40});
    auto toast = std::make_shared<platform::Toast>();
    toast->setFrame({10, 10, 180, 20});
    toast->setText("平台币余额不足");
    box->addSubview(toast);
    page->view()->addSubview(box);
    platform::Animation::animateWithDuration(2.0, [&] { box->setAlpha(0); });

    ASSERT_TRUE(play("wait 平台币余额不足\n"));
    box->removeFromSuperview();
    EXPECT_FALSE(play("wait 平台币余额不足\n")) << "a toast taken away is not read";

    pay->setEnabled(false);
    ASSERT_TRUE(play("touch 立即支付\ntouch 立即支付\n"));
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(play("tap 立即支付\n")) << "a tap waits for the button to be usable";
    EXPECT_EQ(pressed, 0);
    pay->setEnabled(true);
    ASSERT_TRUE(play("touch 立即支付\n"));
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(play("touch 去支付\n")) << "no button says that";
}

// A toast starts fading out as soon as it shows, which headless sets its alpha to 0 at once: a
// person reads it while it fades, and no longer once the fade has ended.
TEST_F(ScriptedPersonTest, ReadsAToastWhileItFadesOut)
{
    auto window = showWindow(std::make_shared<platform::ViewController>());
    auto box = std::make_shared<platform::View>(Rect {100, 500, 120, 40});
    auto label = std::make_shared<platform::Label>(Rect {10, 10, 100, 20});
    label->setText("发表成功");
    box->addSubview(label);
    window->addSubview(box);
    platform::Animation::animateWithDuration(2.0, [&] { box->setAlpha(0); });
    EXPECT_TRUE(play("wait 发表成功\n"));
    platform::RunLoop::main().advanceClockForTesting(std::chrono::seconds(3));
    EXPECT_EQ(platform::Animation::runningCount(), 0);
    EXPECT_FALSE(play("wait 发表成功\n")) << "a view faded out is not read";
}

} // namespace
