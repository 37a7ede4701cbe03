/*
 * Checks the containers that hold pages: a tab bar controller, a navigation controller inside it,
 * and the appearance calls they pass on to their pages. Pages count those calls, so a missing or
 * doubled one shows up as a wrong total. Taps go through the tab bar's own buttons, and closing is
 * tried both on the container and from a stack inside it. The last test turns to image views,
 * whose tap recognizers depend on interaction being on along the chain of superviews.
 */
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "tests/support/SteppedLoop.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::platform {
namespace {

// The counts only go up and are not cleared, so the tests compare running totals, including the
// appearance caused by becoming a stack's root.
class CountedTab : public ViewController {
public:
    int appeared = 0;
    int disappeared = 0;

protected:
    void viewWillAppear(bool) override { ++appeared; }
    void viewWillDisappear(bool) override { ++disappeared; }
};

// Lets through only the dismissals it is told to, as a container that guards its own closing.
class Guarded : public TabBarController {
public:
    bool allow = false;
    int refused = 0;
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion) override
    {
        // A dismissal is refused only while nothing is presented on top of this container. A
        // refused call returns without running its completion, so the caller gets no sign of it
        // except the counter.
        if (!allow && !presentedViewController()) {
            ++refused;
            return;
        }
        TabBarController::dismissViewControllerAnimated(animated, std::move(completion));
    }
};

TEST(UiTabBarTest, ItemsSelectTheirTabAndThePageComingBackAppears)
{
    test::SteppedLoop loop;
    Screen::main().resetForTesting();
    auto tabs = std::make_shared<TabBarController>();
    auto first = std::make_shared<CountedTab>();
    auto navigation = std::make_shared<NavigationController>();
    // Setting the root already tells the page it appears, which is why its count is 1 before a tab
    // has been tapped.
    navigation->setRootViewController(first);
    auto second = std::make_shared<CountedTab>();
    tabs->addChildViewController(navigation, {"我的", nullptr, nullptr, true});
    tabs->addChildViewController(second, {"福利", nullptr, nullptr, false});
    // This controller already has a parent, so the call adds neither a third controller nor a
    // third button.
    tabs->addChildViewController(second, {"again", nullptr, nullptr, false});
    ASSERT_EQ(tabs->viewControllers().size(), 2u) << "a controller already in a container is refused";
    EXPECT_EQ(navigation->parentViewController(), tabs);
    EXPECT_TRUE(tabs->tabBarItemAt(0).keepsImageColours);

    auto bar = tabs->tabBar();
    ASSERT_EQ(bar->itemButtons().size(), 2u);
    // The bar takes the bottom of the 667-point screen and a tab's page gets the height above it,
    // so the two frames meet without overlapping.
    EXPECT_EQ(bar->frame(), (Rect {0, 667 - TabBar::kHeight, 375, TabBar::kHeight}));
    EXPECT_EQ(bar->itemButtons()[1]->displayedText(), "福利");
    EXPECT_TRUE(bar->itemButtons()[0]->isSelected());
    EXPECT_EQ(navigation->view()->superview(), tabs->view());
    EXPECT_EQ(first->appeared, 1) << "only its push so far";

    ASSERT_TRUE(TestDriver::tap(bar->itemButtons()[1]));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(tabs->selectedViewController(), second);
    // The page that was left is taken out of the view tree, not merely hidden.
    EXPECT_FALSE(navigation->view()->superview());
    EXPECT_EQ(second->view()->frame(), (Rect {0, 0, 375, 667 - TabBar::kHeight}));
    EXPECT_TRUE(bar->itemButtons()[1]->isSelected());
    EXPECT_FALSE(bar->itemButtons()[0]->isSelected());

    ASSERT_TRUE(TestDriver::tap(bar->itemButtons()[0]));
    EXPECT_EQ(first->appeared, 2) << "the stack's top page is told it comes back";
    ASSERT_TRUE(TestDriver::tap(bar->itemButtons()[0]));
    EXPECT_EQ(first->appeared, 2) << "the tab already shown does not appear again";
    // With two tabs the valid indexes are 0 and 1; an index out of range leaves the selection as
    // it was.
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
}

TEST(UiTabBarTest, PagesInATabCloseTheContainerPastItsFilter)
{
    test::SteppedLoop loop;
    Screen::main().resetForTesting();
    auto presenter = std::make_shared<ViewController>();
    auto tabs = std::make_shared<Guarded>();
    auto page = std::make_shared<CountedTab>();
    auto navigation = std::make_shared<NavigationController>();
    navigation->setRootViewController(page);
    tabs->addChildViewController(navigation, {"我的", nullptr, nullptr, true});
    ASSERT_TRUE(presenter->presentViewController(tabs, true));

    bool closed = false;
    // Nothing is presented on the container and allow is still false, so the filter counts one
    // refusal and the presenter keeps showing it.
    tabs->dismissViewControllerAnimated(true, [&] { closed = true; });
    EXPECT_EQ(tabs->refused, 1);
    EXPECT_FALSE(closed);
    EXPECT_EQ(presenter->presentedViewController(), tabs);

    // Started from the stack inside, the dismissal reaches the presenter without going through the
    // container's override, so the refusal count stays at 1.
    navigation->dismissViewControllerAnimated(true, [&] { closed = true; });
    EXPECT_TRUE(closed) << "a page's own stack closes the container";
    EXPECT_EQ(tabs->refused, 1) << "the container's filter is not asked";
    EXPECT_FALSE(presenter->presentedViewController());
}

TEST(UiTabBarTest, PushAndPopTellThePagesTheyGo)
{
    test::SteppedLoop loop;
    Screen::main().resetForTesting();
    auto navigation = std::make_shared<NavigationController>();
    auto root = std::make_shared<CountedTab>();
    auto pushed = std::make_shared<CountedTab>();
    navigation->setRootViewController(root);
    navigation->pushViewController(pushed, false);
    EXPECT_EQ(root->disappeared, 1);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(pushed->disappeared, 1);
    // One appearance came from becoming the root and the second from the pop that uncovered the
    // page again.
    EXPECT_EQ(root->appeared, 2);
}

TEST(UiTabBarTest, TapOnAnImageViewNeedsInteractionTurnedOn)
{
    auto root = std::make_shared<View>(Rect {0, 0, 375, 667});
    auto picture = std::make_shared<ImageView>(Rect {10, 10, 40, 20});
    root->addSubview(picture);
    int taps = 0;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
        // Counting only the ended state keeps one tap at one count, whatever other states the
        // handler is called for.
        if (r.state() == GestureRecognizer::State::Ended)
            ++taps;
    });
    picture->addGestureRecognizer(tap);
    // An image view starts with interaction off, so its recognizer gets nothing until the switch
    // is turned on. Of the three attempts only the middle one counts.
    EXPECT_FALSE(picture->isUserInteractionEnabled());
    EXPECT_FALSE(tap->tapForTesting());
    picture->setUserInteractionEnabled(true);
    EXPECT_TRUE(tap->tapForTesting());
    root->setUserInteractionEnabled(false);
    EXPECT_FALSE(tap->tapForTesting()) << "a superview that takes no touches keeps them all";
    EXPECT_EQ(taps, 1);
}

} // namespace
} // namespace ostrel::platform
