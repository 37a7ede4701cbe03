/*
 * Checks the toast message, the choice of the window it lands on and the progress ring. A toast is
 * measured, placed on the given view or else on the top window, then faded and removed by time
 * alone. Timed tests therefore advance the fixture's clock and look at the view tree, since a
 * fading view takes its end value at once. Window tests reset the shared application, because the
 * choice depends on the windows it knows.
 */
#include "platform/app/Application.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ui/CVProgressDP.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/KVDWindowManager.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using namespace std::chrono_literals;
using platform::Rect;
using platform::TestDriver;
using platform::View;
using platform::Window;

class KVDMessageTest : public test::ScreenKitFixture { };

TEST_F(KVDMessageTest, BoxSitsCentredAtTwoThirdsOfTheFreeHeight)
{
    // The box adds 20 to the text in each direction: 100 by 19 becomes 120 by 39. Then x is (320 -
    // 120) / 2 = 100 and y is (480 - 39) * 2 / 3 = 294.
    EXPECT_EQ(KVDMessage::boxFrame({320, 480}, {100, 19}), (Rect {100, 294, 120, 39}));
    EXPECT_EQ(KVDMessage::boxFrame({375, 667}, {0, 0}), (Rect {177.5, 431.33333333333331, 20, 20}));
}

TEST_F(KVDMessageTest, ShortTextIsOneLineInABoxTwentyLarger)
{
    auto host = std::make_shared<View>(Rect {0, 0, 320, 480});
    auto box = KVDMessage::showMessage(std::string("密码错误"), host);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->superview(), host);
    ASSERT_EQ(box->subviews().size(), 1u);
    auto label = std::dynamic_pointer_cast<platform::Label>(box->subviews()[0]);
    ASSERT_TRUE(label);
    const Rect l = label->frame();
    // An offset of 10 on each side accounts for the 20 that the box is larger than its label.
    EXPECT_EQ(l.origin, (platform::Point {10, 10}));
    EXPECT_EQ(l.width(), KVDMessage::getWidthWithText(std::string("密码错误"), 20, 16));
    EXPECT_EQ(l.height(), platform::TextLayout::lineHeight(16));
    EXPECT_EQ(box->frame(), KVDMessage::boxFrame({320, 480}, l.size));
    EXPECT_EQ(box->backgroundColor(), platform::Color::blackColor());
    EXPECT_EQ(box->layer().cornerRadius, 5);
    EXPECT_TRUE(label->isBold());
    EXPECT_EQ(TestDriver::toastTexts(host), std::vector<std::string> {"密码错误"});
}

TEST_F(KVDMessageTest, LongTextWrapsAtTheWidthLessForty)
{
    auto host = std::make_shared<View>(Rect {0, 0, 320, 480});
    const std::string text = "您的账号存在异常，请联系客服处理，或者稍后再试一次，谢谢您的耐心与支持";
    auto box = KVDMessage::showMessage(text, host);
    ASSERT_TRUE(box);
    auto label = std::dynamic_pointer_cast<platform::Label>(box->subviews()[0]);
    EXPECT_EQ(label->numberOfLines(), 0);
    // The limit is 320 less 40. The lower bound on the next line shows that lines are filled
    // nearly to that limit before they wrap.
    EXPECT_LE(label->frame().width(), 280);
    EXPECT_GT(label->frame().width(), 260);
    EXPECT_GE(label->frame().height(), 2 * platform::TextLayout::lineHeight(16));
    EXPECT_EQ(box->frame().width(), label->frame().width() + 20);
}

TEST_F(KVDMessageTest, NothingForNoTextAndEmptyIsMeasuredAsWu)
{
    auto host = std::make_shared<View>(Rect {0, 0, 320, 480});
    EXPECT_FALSE(KVDMessage::showMessage(std::nullopt, host));
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_TRUE(KVDMessage::showMessage(std::string(), host)) << "an empty text still shows a box";
    const double wu = KVDMessage::getWidthWithText(std::string("无"), 20, 16);
    EXPECT_GT(wu, 0);
    EXPECT_EQ(KVDMessage::getWidthWithText(std::string(), 20, 16), wu);
    EXPECT_EQ(KVDMessage::getWidthWithText(std::nullopt, 20, 16), wu);
    // A font size of 0 falls back to 13, so both calls must measure the same.
    EXPECT_EQ(KVDMessage::getWidthWithText(std::string("ab"), 0, 0),
              KVDMessage::getWidthWithText(std::string("ab"), 0, 13));
}

TEST_F(KVDMessageTest, FadesFromPointThreeSecondsAndIsGoneAfterTwoPointThree)
{
    auto host = std::make_shared<View>(Rect {0, 0, 320, 480});
    auto first = KVDMessage::showMessage(std::string("一"), host);
    advanceSeconds(0.1);
    auto second = KVDMessage::showMessage(std::string("二"), host);
    EXPECT_EQ(TestDriver::toastTexts(host), (std::vector<std::string> {"一", "二"})) << "toasts overlap";
    // These are the options of the latest animation, so they belong to the second toast.
    EXPECT_EQ(platform::Animation::lastOptions().delay, 0.3);
    EXPECT_EQ(platform::Animation::lastDuration(), 2.0);
    EXPECT_TRUE(platform::Animation::lastOptions().allowUserInteraction);
    // The end value is set as soon as the fade is started, so only the superview tells whether a
    // toast is still there.
    EXPECT_EQ(first->alpha(), 0) << "the fade's end value";

    // The first toast was shown at 0 and the second at 0.1. This step reaches 2.299, just before
    // the first ends at 2.3; the next reaches 2.301, and the last 2.401, past the second's end at
    // 2.4.
    advanceSeconds(2.199);
    EXPECT_EQ(first->superview(), host);
    advanceSeconds(0.002);
    EXPECT_FALSE(first->superview()) << "gone 2.3 s after it was shown";
    EXPECT_EQ(second->superview(), host);
    advanceSeconds(0.1);
    EXPECT_TRUE(host->subviews().empty());
}

TEST_F(KVDMessageTest, WithoutAViewTheToastGoesOnTheTopWindow)
{
    auto window = Window::create();
    window->makeKeyAndVisible();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(KVDMessage::showMessage(std::string("网络错误")));
    std::string log = ::testing::internal::GetCapturedStderr();
    // Choosing the top window writes a line about the key window to the error stream, which is why
    // the stream is captured around the call.
    EXPECT_NE(log.find("keyWindow = "), std::string::npos);
    EXPECT_EQ(TestDriver::toastTexts(window), std::vector<std::string> {"网络错误"});
}

TEST_F(KVDMessageTest, TopWindowPrefersAFullScreenShownOpaqueWindow)
{
    const Rect screen = platform::Screen::main().bounds();
    const Rect small {0, 0, 100, 100};
    // Each flaw breaks one of the conditions for being chosen, so a window marked None meets them
    // all.
    enum Flaw { None, Hidden, Small, Clear };
    struct Case {
        const char* name;
        std::vector<Flaw> windows; // made in this order, the first is the key window
        int expected;              // index of the chosen window
    };
    // A key window that qualifies wins even over later ones. Otherwise the last qualifying window
    // is taken, so {Hidden, None, None} gives index 2. If none qualifies, the key window is used
    // after all.
    const Case cases[] = {
        {"the key window qualifies", {None, None}, 0},  {"hidden key window", {Hidden, None, None}, 2},
        {"small key window", {Small, None, Hidden}, 1}, {"clear key window", {Clear, None, Small}, 1},
        {"none qualifies", {Hidden, Small, Clear}, 0},  {"the key window is the only one that does", {None, Hidden}, 0},
    };
    for (const Case& c : cases) {
        // Drops the windows of the case before, which could otherwise be chosen in this one.
        platform::Application::shared().resetForTesting();
        std::vector<std::shared_ptr<Window>> windows;
        for (Flaw flaw : c.windows) {
            auto window = Window::create(flaw == Small ? small : screen);
            window->setHidden(flaw == Hidden);
            window->setOpaque(flaw != Clear);
            windows.push_back(window);
        }
        // Done after the flaws are set and for the first window alone, so that window is the key
        // one whatever its flaw.
        windows.front()->makeKeyWindow();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(KVDWindowManager::topWindow(), windows[static_cast<std::size_t>(c.expected)]) << c.name;
        ::testing::internal::GetCapturedStderr();
    }
    platform::Application::shared().resetForTesting();
    EXPECT_FALSE(KVDWindowManager::topWindow()) << "no windows at all";
}

class CVProgressDPTest : public test::ScreenKitFixture { };

TEST_F(CVProgressDPTest, RingOfNineDotsPulses)
{
    auto progress = std::make_shared<CVProgressDP>(Rect {0, 0, 100, 100});
    auto dot = progress->dotLayer();
    auto ring = progress->replayer();
    ASSERT_TRUE(dot && ring);
    EXPECT_EQ(ring->superlayer(), &progress->layer());
    EXPECT_EQ(ring->instanceCount, 9);
    // The delays spread one pulse evenly over the ring: 0.7 seconds divided by 9 dots is about
    // 0.0778.
    EXPECT_NEAR(ring->instanceDelay, 0.0778, 0.0001);
    EXPECT_EQ(dot->position(), (platform::Point {50, 10}));
    // Scaled to nothing until show() adds the pulse, so a ring that was made but not shown draws
    // no dots.
    EXPECT_EQ(dot->transform, platform::AffineTransform::scale(0, 0)) << "invisible at rest";
    EXPECT_TRUE(dot->animations().empty());
    progress->show();
    ASSERT_EQ(dot->animations().count("transform.scale"), 1u);
    EXPECT_EQ(dot->animations().at("transform.scale").duration, 0.7);
}

TEST_F(CVProgressDPTest, TitleDotsCycleEveryFifthOfASecondUntilDismissed)
{
    auto progress = std::make_shared<CVProgressDP>(Rect {0, 0, 100, 100});
    progress->showWithTitle("加载中");
    auto label = progress->label();
    ASSERT_TRUE(label);
    // The ring is 100 high, and 100 + 8 = 108.
    EXPECT_EQ(label->frame().y(), 108) << "8 points under the ring";
    // The first text is set on showing and the first tick writes three dots again, so they appear
    // twice. After that the dots count down to one and return to three.
    const char* expected[] = {"加载中...", "加载中...", "加载中..", "加载中.", "加载中..."};
    for (const char* text : expected) {
        EXPECT_EQ(label->text(), text);
        advance(200ms);
    }
    // Taken before the dismissal, which clears the progress view's own timer; without this pointer
    // its validity could not be read afterwards.
    auto timer = progress->timer();
    ASSERT_TRUE(timer);
    progress->dismiss();
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(progress->timer());
    EXPECT_FALSE(label->superview());
    EXPECT_FALSE(progress->replayer()) << "the ring left the layer tree";
    EXPECT_FALSE(progress->dotLayer());
    const std::string last = label->text();
    // Five tick lengths pass, so a timer still running would have changed the text on the way.
    advance(1s);
    EXPECT_EQ(label->text(), last);
}

} // namespace
} // namespace ostrel::channel
