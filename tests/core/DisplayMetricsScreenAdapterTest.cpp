/*
 * Feeds a simulated device (screen bounds, status bar orientation, safe area insets of the key
 * window) to ScreenAdapter and checks the rectangle it computes. The fixture's device() writes
 * that input into the shared Application and Screen objects; a test then calls update() and reads
 * the rectangle from the adapter and the notch and portrait values from static functions. Since
 * those values outlive an adapter, the fixture resets them before and after a test. update(false)
 * keeps clear of the housing, while update(true) lets the content run under it.
 */
#include "runtime/core/ScreenAdapter.h"

#include "platform/app/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "runtime/core/PlatformUtils.h"

#include <gtest/gtest.h>

using ostrel::ScreenAdapter;
using ostrel::platform::Application;
using ostrel::platform::EdgeInsets;
using ostrel::platform::Rect;
using ostrel::platform::Screen;
using Orientation = ostrel::platform::Application::Orientation;

namespace {

class ScreenAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting here as well as in TearDown() keeps a test independent of what other tests in
        // the same program left in the shared objects.
        Application::shared().resetForTesting();
        Screen::main().resetForTesting();
        ScreenAdapter::resetForTesting();
    }
    void TearDown() override
    {
        Application::shared().resetForTesting();
        Screen::main().resetForTesting();
        ScreenAdapter::resetForTesting();
    }

    // A device with a housing: 375 x 812 in portrait, 812 x 375 turned.
    std::shared_ptr<ostrel::platform::Window> device(Orientation orientation, const EdgeInsets& insets)
    {
        // The bounds turn with the orientation, so the adapter sees 812 as the width in both
        // landscape cases.
        bool portrait = orientation == Orientation::Portrait || orientation == Orientation::PortraitUpsideDown;
        Screen::main().setBoundsForTesting(portrait ? Rect(0, 0, 375, 812) : Rect(0, 0, 812, 375));
        Application::shared().setStatusBarOrientationForTesting(orientation);
        auto window = ostrel::platform::Window::create();
        window->makeKeyAndVisible();
        window->setSafeAreaInsetsForTesting(insets);
        return window;
    }
};

} // namespace

TEST_F(ScreenAdapterTest, SafeRectPerOrientationWithAndWithoutNotch)
{
    // The insets are top, left, bottom, right. Only the housing side is cut off: 812 - 44 = 768 in
    // portrait, with the bottom 34 left in. In landscape the other side has 40 instead of 44, so
    // reading the wrong side would show up in the rectangle or in the inset.
    struct Case {
        Orientation orientation;
        EdgeInsets insets;
        Rect withoutNotch;
        float inset;
    } cases[] = {
        {Orientation::Portrait, {44, 0, 34, 0}, Rect(0, 44, 375, 768), 44},
        {Orientation::PortraitUpsideDown, {44, 0, 34, 0}, Rect(0, 44, 375, 768), 44},
        // Home button side on the right: the housing is on the left.
        {Orientation::LandscapeRight, {0, 44, 21, 40}, Rect(44, 0, 768, 375), 44},
        {Orientation::LandscapeLeft, {0, 40, 21, 44}, Rect(0, 0, 768, 375), 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        // The notch values are static, so without this reset those of the previous case could
        // reach the checks below.
        ScreenAdapter::resetForTesting();
        auto window = device(c.orientation, c.insets);
        ScreenAdapter adapter;
        EXPECT_TRUE(adapter.update(false));
        EXPECT_EQ(adapter.safeRect(), c.withoutNotch);
        // The same input a second time leaves the rectangle unchanged, and update() reports that
        // with false.
        EXPECT_FALSE(adapter.update(false));
        EXPECT_FALSE(ScreenAdapter::notchUsed());

        EXPECT_TRUE(adapter.update(true));
        EXPECT_EQ(adapter.safeRect(), Screen::main().bounds());
        EXPECT_TRUE(ScreenAdapter::notchUsed());
        EXPECT_FLOAT_EQ(ScreenAdapter::notchInset(), c.inset);
        Application::shared().resetForTesting();
    }
}

TEST_F(ScreenAdapterTest, WholeScreenWithoutHomeIndicatorOrKeyWindow)
{
    {
        // A top inset of 20 with a bottom inset of 0 does not count as a housing, so nothing is
        // cut off and the notch stays unused even after update(true).
        auto window = device(Orientation::Portrait, {20, 0, 0, 0});
        ScreenAdapter adapter;
        EXPECT_FALSE(adapter.update(false));
        EXPECT_EQ(adapter.safeRect(), Screen::main().bounds());
        adapter.update(true);
        EXPECT_FALSE(ScreenAdapter::notchUsed());
    }
    Application::shared().resetForTesting();
    {
        ScreenAdapter adapter;
        EXPECT_FALSE(adapter.update(false));
    }
}

TEST_F(ScreenAdapterTest, PortraitSizeIsRecordedOnceAndReadByTheDeviceFunctions)
{
    EXPECT_FLOAT_EQ(ostrel::getPortraitWidth(), 0);
    // Starting in landscape, with bounds of 812 x 375, shows that the recorded portrait width is
    // the short side and not the current width.
    auto window = device(Orientation::LandscapeLeft, {0, 0, 21, 44});
    ScreenAdapter adapter;
    adapter.update(true);
    EXPECT_FLOAT_EQ(ScreenAdapter::portraitWidth(), 375);
    EXPECT_FLOAT_EQ(ScreenAdapter::portraitHeight(), 812);

    // Turning the device later does not record it again.
    Screen::main().setBoundsForTesting(Rect(0, 0, 400, 900));
    Application::shared().setStatusBarOrientationForTesting(Orientation::Portrait);
    adapter.update(false);
    EXPECT_FLOAT_EQ(ostrel::getPortraitWidth(), 375);
    EXPECT_FLOAT_EQ(ostrel::getPortraitHeight(), 812);
    // The notch flag and the 44 from the update(true) call are still reported after the later
    // update(false).
    EXPECT_TRUE(ostrel::isNotchUsed());
    EXPECT_FLOAT_EQ(ostrel::getCutoutHeight(), 44);
    EXPECT_EQ(ostrel::getCutoutWidth(), 0);
}

TEST_F(ScreenAdapterTest, ClipToSafeRect)
{
    auto window = device(Orientation::Portrait, {44, 0, 34, 0});
    ScreenAdapter adapter;
    adapter.update(false);
    EXPECT_EQ(adapter.clipToSafeRect(Rect(0, 0, 375, 812)), Rect(0, 44, 375, 768));
    EXPECT_EQ(adapter.clipToSafeRect(Rect(10, 100, 50, 50)), Rect(10, 100, 50, 50));
    // Outside the safe rectangle: the rectangle itself.
    EXPECT_EQ(adapter.clipToSafeRect(Rect(0, 0, 375, 40)), Rect(0, 0, 375, 40));
}
