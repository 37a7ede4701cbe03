/*
 * Lays out the root view on a made-up 375 x 812 screen and compares the frames with worked
 * numbers. Screen size, orientation and the window's safe area feed the layout; the container
 * takes the area clear of the notch, and the GL view, added children and FPS board sit inside it.
 * Making the GL view, switching the notch and destroying reach the tests through hooks. Screen,
 * application and adapter are process-wide, so they are reset before and after each test.
 */
#include "runtime/ios/OstrelRTRootView.h"

#include "platform/app/Application.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/RuntimeOptions.h"

#include <gtest/gtest.h>

using namespace ostrel;
using platform::Application;
using platform::EdgeInsets;
using platform::Rect;
using platform::Screen;
using Orientation = platform::Application::Orientation;

namespace {

// A 375 x 812 device with a home indicator, the root view as the key window's content.
class RootViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        Screen::main().resetForTesting();
        Screen::main().setBoundsForTesting(Rect(0, 0, 375, 812));
        ScreenAdapter::resetForTesting();
        window = platform::Window::create();
        window->makeKeyAndVisible();
        window->setSafeAreaInsetsForTesting({44, 0, 34, 0});
    }
    void TearDown() override
    {
        // Destroyed ahead of the resets, because until then the root still observes orientation
        // changes. Null when a test made no root or has let it go.
        if (root)
            root->destroy();
        FPSBoardIos::resetForTesting();
        Application::shared().resetForTesting();
        Screen::main().resetForTesting();
        ScreenAdapter::resetForTesting();
    }

    void makeRoot(OstrelRTRootView::GLViewHooks hooks = {})
    {
        root = OstrelRTRootView::create(std::move(hooks));
        window->addSubview(root);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<OstrelRTRootView> root;
};

} // namespace

TEST_F(RootViewTest, ContainerKeepsClearOfTheNotchUntilTheGameUsesIt)
{
    std::vector<Rect> glFrames;
    int hides = 0;
    makeRoot({[&](const Rect& frame) {
                  glFrames.push_back(frame);
                  return std::make_shared<platform::View>(frame);
              },
              nullptr, [&] { ++hides; }});
    EXPECT_EQ(root->frame(), Rect(0, 0, 375, 812));
    // 812 - 44 = 768: the top inset is taken off and the 34 at the bottom is not. The GL view's
    // frame is in the container's coordinates and so starts at 0.
    EXPECT_EQ(root->containerView()->frame(), Rect(0, 44, 375, 768));
    EXPECT_EQ(glFrames, std::vector<Rect>({Rect(0, 0, 375, 768)}));
    EXPECT_EQ(root->getGLView()->superview(), root->containerView());
    auto child = std::make_shared<platform::View>();
    root->addChildView(child);
    EXPECT_EQ(child->frame(), Rect(0, 0, 375, 768));

    root->setNotch(true);
    EXPECT_EQ(root->containerView()->frame(), Rect(0, 0, 375, 812));
    EXPECT_EQ(root->getGLView()->frame(), Rect(0, 0, 375, 812));
    EXPECT_EQ(child->frame(), Rect(0, 0, 375, 812));
    // The third hook runs for the change in either direction: 1 after switching on, 2 after
    // switching off.
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(isNotchUsed());
    EXPECT_FLOAT_EQ(getCutoutHeight(), 44);
    EXPECT_FLOAT_EQ(getPortraitWidth(), 375);
    EXPECT_FLOAT_EQ(getPortraitHeight(), 812);

    root->setNotch(false);
    EXPECT_EQ(root->containerView()->frame(), Rect(0, 44, 375, 768));
    EXPECT_EQ(hides, 2);
}

TEST_F(RootViewTest, RotationAndSafeAreaChangesLayOutAgain)
{
    makeRoot();
    // The device turns: the screen, the orientation, then the safe area change.
    Screen::main().setBoundsForTesting(Rect(0, 0, 812, 375));
    Application::shared().setStatusBarOrientationForTesting(Orientation::LandscapeRight);
    // The root takes the new screen size on the orientation change, before the window has its new
    // frame or insets.
    EXPECT_EQ(root->frame(), Rect(0, 0, 812, 375));
    window->setFrame(Rect(0, 0, 812, 375));
    window->setSafeAreaInsetsForTesting({0, 44, 21, 44});
    // Of the insets, just the 44 on the left counts here: 812 - 44 = 768, with nothing off for the
    // 44 on the right or the 21 at the bottom.
    EXPECT_EQ(root->containerView()->frame(), Rect(44, 0, 768, 375));
    EXPECT_EQ(root->getGLView()->frame(), Rect(0, 0, 768, 375));
}

TEST_F(RootViewTest, ViewNotFillingTheScreenNeverShrinksForTheNotch)
{
    makeRoot();
    root->setFrame(Rect(0, 0, 300, 500));
    EXPECT_FALSE(root->isFullScreen());
    root->layoutIfNeeded();
    EXPECT_EQ(root->containerView()->frame(), Rect(0, 0, 300, 500));
    // Switching the notch off again would cut 44 from the top of a full-screen view; this one
    // keeps its whole 300 x 500.
    root->setNotch(true);
    root->setNotch(false);
    EXPECT_EQ(root->containerView()->frame(), Rect(0, 0, 300, 500));

    // Full screen again: the notch is kept clear once more.
    root->setFrame(Rect(0, 0, 375, 812));
    EXPECT_TRUE(root->isFullScreen());
    root->layoutIfNeeded();
    EXPECT_EQ(root->containerView()->frame(), Rect(0, 44, 375, 768));
}

TEST_F(RootViewTest, KeyboardLiftsTheContainerOnlyWhenItCovers)
{
    makeRoot();
    struct Case {
        double top;
        bool visible;
        double containerY;
    } cases[] = {
        {20, true, 20}, {20, false, 44}, {500, true, 44}, {-100, true, -100}, {44, true, 44},
    };
    // While the keyboard is visible, the container's top is the smaller of the given top and its
    // resting 44: 20 lifts it to 20, 500 leaves it at 44. It moves and keeps its height of 768.
    for (const Case& c : cases) {
        root->offsetForKeyBoard(c.top, c.visible);
        EXPECT_EQ(root->containerView()->frame(), Rect(0, c.containerY, 375, 768)) << c.top << " " << c.visible;
        root->offsetForKeyBoard(812, false);
    }

    // The keyboard reported again while the container is lifted: its top still lands at
    // the given top; it neither drops back nor lifts twice.
    root->offsetForKeyBoard(20, true);
    root->offsetForKeyBoard(20, true);
    EXPECT_EQ(root->containerView()->frame(), Rect(0, 20, 375, 768));
    root->offsetForKeyBoard(-100, true);
    EXPECT_EQ(root->containerView()->frame(), Rect(0, -100, 375, 768));
    // 300 lies below the resting top, so the container drops from -100 back to 44, not to 300.
    root->offsetForKeyBoard(300, true);
    EXPECT_EQ(root->containerView()->frame(), Rect(0, 44, 375, 768));
}

TEST_F(RootViewTest, ConsoleButtonTogglesAndDrags)
{
    makeRoot();
    auto console = std::make_shared<platform::View>();
    root->jsConsoleCreateButton(console);
    auto button = root->jsConsoleButton();
    ASSERT_NE(button, nullptr);
    platform::Size title = platform::TextLayout::measure("JSConsole", 15, {}, 1);
    // The expected size is built from a measured title, so the check holds whatever width the font
    // gives. The button stands 25 from the right edge and 15 from the bottom.
    double w = title.width + 60, h = title.height + 15;
    EXPECT_EQ(button->frame(), Rect(375 - w - 25, 812 - h - 15, w, h));
    EXPECT_EQ(button->text(), "JSConsole");
    EXPECT_EQ(console->frame(), root->bounds());
    EXPECT_TRUE(console->isHidden());
    // The button sits above the console.
    EXPECT_EQ(root->subviews().back(), button);

    root->onJsConsoleButton();
    EXPECT_FALSE(console->isHidden());
    root->onJsConsoleButton();
    EXPECT_TRUE(console->isHidden());

    platform::Point centre = button->center();
    root->jsConsoleAction({-100, -30});
    EXPECT_EQ(button->center(), (platform::Point {centre.x - 100, centre.y - 30}));

    // Made once.
    root->jsConsoleCreateButton(std::make_shared<platform::View>());
    EXPECT_EQ(root->jsConsoleButton(), button);
}

TEST_F(RootViewTest, FpsBoardGoesIntoTheContainerAndDestroyStopsObserving)
{
    int destroyed = 0;
    makeRoot({nullptr, [&] { ++destroyed; }, nullptr});
    root->setFPSBoardEnable(true, RuntimeOptions {});
    ASSERT_NE(FPSBoardIos::board(), nullptr);
    EXPECT_EQ(FPSBoardIos::board()->fpsLabel()->superview(), root->containerView());

    root->destroy();
    EXPECT_EQ(destroyed, 1);
    Rect before = root->frame();
    Screen::main().setBoundsForTesting(Rect(0, 0, 812, 375));
    Application::shared().setStatusBarOrientationForTesting(Orientation::LandscapeLeft);
    EXPECT_EQ(root->frame(), before);
    // Let go here so that TearDown does not call destroy again: the hook refers to the local
    // `destroyed`, which is gone by then.
    root.reset();
}
