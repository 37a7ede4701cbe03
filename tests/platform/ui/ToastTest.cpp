/*
 * Shows a toast on a bare window and follows it through its life: found by its text, placed on the
 * window, then gone from the tree. The stepped loop is created first in each test, and the wait
 * runs on the main run loop.
 */
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "tests/support/SteppedLoop.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ostrel::platform {
namespace {

using namespace std::chrono_literals;

TEST(ToastTest, ShowsTextOnTheWindowForAWhile)
{
    test::SteppedLoop loop;
    auto window = Window::create({0, 0, 375, 667});
    auto toast = Toast::show(window, "网络连接错误", 30ms);
    ASSERT_TRUE(toast);
    auto found = TestDriver::findViewWithText(window, "网络连接错误");
    ASSERT_EQ(found, toast);
    EXPECT_TRUE(found->window() == window);
    EXPECT_TRUE(window->bounds().intersects(toast->frame())) << "the toast lies on the window";

    // Only 30ms were asked for; the 60s merely caps the wait, which ends once the toast has no
    // superview.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !toast->superview(); }, 60s)) << "the toast goes away";
    EXPECT_FALSE(TestDriver::findViewWithText(window, "网络连接错误"));
}

TEST(ToastTest, NothingIsShownWithoutAWindowOrText)
{
    test::SteppedLoop loop;
    EXPECT_FALSE(Toast::show(nullptr, "x"));
    auto window = Window::create({0, 0, 375, 667});
    EXPECT_FALSE(Toast::show(window, ""));
    EXPECT_TRUE(window->subviews().empty());
}

} // namespace
} // namespace ostrel::platform
