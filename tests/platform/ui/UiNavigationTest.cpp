/*
 * Walks one navigation controller through its life: root, push, hidden bar, swipe back, and
 * finally being presented itself. The steps build on each other, so the stack, the bar and the
 * appearance counts carry over from one to the next. Transitions are timed on a manual clock and
 * end only when the test advances it.
 */
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

namespace ostrel::platform {
namespace {

using namespace std::chrono_literals;

class Counted : public ViewController {
public:
    // Counts how often the controller was about to appear, so a return to it shows as one more.
    int appeared = 0;

protected:
    void viewWillAppear(bool) override { ++appeared; }
};

TEST(UiNavigationTest, StackShowsTheTopViewUnderTheBar)
{
    test::SteppedLoop loop;
    RunLoop::main().useManualClockForTesting();
    Screen::main().resetForTesting();
    auto navigation = std::make_shared<NavigationController>();
    auto root = std::make_shared<Counted>();
    navigation->setRootViewController(root);
    EXPECT_EQ(root->navigationController(), navigation);
    // The bar takes the top 44, which leaves 667 - 44 = 623 for the view.
    EXPECT_EQ(root->view()->frame(), (Rect {0, 44, 375, 623}));
    EXPECT_EQ(root->appeared, 1);
    EXPECT_FALSE(navigation->popViewControllerAnimated(true)) << "the root stays";

    auto top = std::make_shared<Counted>();
    // The item is set before the push, which then places its button in the navigation bar.
    top->navigationItem().rightBarButtonItem = std::make_shared<BarButtonItem>(std::make_shared<Button>());
    navigation->pushViewController(top, true);
    // The same controller is pushed twice on purpose; the second push must leave the stack at two.
    navigation->pushViewController(top, true);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "a controller already on the stack is refused";
    EXPECT_FALSE(root->view()->superview()) << "covered views leave the tree";
    EXPECT_EQ(top->navigationItem().rightBarButtonItem->customView()->superview(), navigation->navigationBar());
    EXPECT_TRUE(navigation->isTransitioning());
    // The push started a transition at the current time, and 350ms are enough to end it.
    RunLoop::main().advanceClockForTesting(350ms);
    EXPECT_FALSE(navigation->isTransitioning());

    navigation->setNavigationBarHidden(true);
    EXPECT_TRUE(navigation->navigationBar()->isHidden());
    // Without the bar, the view on top gets the full height at once.
    EXPECT_EQ(top->view()->frame(), (Rect {0, 0, 375, 667}));

    navigation->setInteractivePopEnabled(false);
    EXPECT_FALSE(navigation->swipeBackForTesting());
    navigation->setInteractivePopEnabled(true);
    EXPECT_TRUE(navigation->swipeBackForTesting());
    EXPECT_FALSE(top->navigationController());
    // Once as the root, once more when the swipe uncovered it; being covered in between does not
    // count.
    EXPECT_EQ(root->appeared, 2);
    EXPECT_EQ(root->view()->superview(), navigation->view());

    auto presenter = std::make_shared<ViewController>();
    navigation->setModalTransitionStyle(ViewController::ModalTransitionStyle::CrossDissolve);
    bool done = false;
    ASSERT_TRUE(presenter->presentViewController(navigation, true, [&] { done = true; }));
    // The completion has already run when the call returns, although the presentation was asked to
    // be animated.
    EXPECT_TRUE(done);
    // The flag is true here and only this completion turns it back, so a false value proves that
    // it ran.
    presenter->dismissViewControllerAnimated(true, [&] { done = false; });
    EXPECT_FALSE(done) << "dismissal completes";
}

} // namespace
} // namespace ostrel::platform
