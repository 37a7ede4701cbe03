/*
 * Checks how windows, the shared screen and the application's window list fit together, and how a
 * root view controller's view is loaded, sized and swapped. The application and the screen are
 * process-wide singletons, so the fixture resets both around each test. Windows are never
 * registered by hand: creating one is enough to list it, and dropping its last reference is enough
 * to unlist it. Layout and inset changes are driven directly through setters, with no event loop
 * involved.
 */
#include "platform/app/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace ostrel::platform;

namespace {

class UiWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        Screen::main().resetForTesting();
    }
    void TearDown() override
    {
        Application::shared().resetForTesting();
        Screen::main().resetForTesting();
    }
};

TEST_F(UiWindowTest, MainScreenDefaultsAndOverrides)
{
    EXPECT_EQ(Screen::main().bounds(), (Rect {0, 0, 375, 667}));
    EXPECT_EQ(Screen::main().scale(), 2);
    Screen::main().setBoundsForTesting({0, 0, 414, 896});
    Screen::main().setScaleForTesting(3);
    // The override has to come before this call: a window created without a frame takes the
    // screen's bounds as they are at that moment.
    EXPECT_EQ(Window::create()->frame(), (Rect {0, 0, 414, 896}));
    EXPECT_EQ(Screen::main().nativeScale(), 3);
}

TEST_F(UiWindowTest, KeyAndVisibleAndTheWindowsList)
{
    auto& app = Application::shared();
    auto first = Window::create();
    auto second = Window::create({0, 0, 100, 100});
    EXPECT_TRUE(first->isHidden());
    EXPECT_EQ(app.keyWindow(), nullptr);
    // Creation alone puts a window in the list, in creation order, even while it is still hidden
    // and no window is key.
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> {first, second}));

    first->makeKeyAndVisible();
    EXPECT_FALSE(first->isHidden());
    EXPECT_TRUE(first->isKeyWindow());
    EXPECT_EQ(app.keyWindow(), first);

    second->makeKeyAndVisible();
    // Making the second window key takes the role from the first, so at most one of the two is key
    // at a time.
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_TRUE(second->isKeyWindow());

    // A window that goes away leaves the list and the key slot.
    second.reset();
    // The test held the last owning pointer, so this passes only if the application does not keep
    // the window alive itself. The key role is left empty and does not fall back to the first
    // window, which is still visible.
    EXPECT_EQ(app.keyWindow(), nullptr);
    EXPECT_EQ(app.windows(), std::vector<std::shared_ptr<Window>> {first});
}

// Counts view loading. Its view starts as 1 by 1, so a content frame equal to the window's bounds
// can only come from the window resizing it.
class CountingController : public ViewController {
public:
    int loads = 0;
    int didLoads = 0;

protected:
    void loadView() override
    {
        ++loads;
        setView(std::make_shared<View>(Rect {0, 0, 1, 1}));
    }
    void viewDidLoad() override { ++didLoads; }
};

TEST_F(UiWindowTest, RootViewControllerViewIsLoadedLazilyAndFillsTheWindow)
{
    auto controller = std::make_shared<CountingController>();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(controller->loads, 0);

    auto window = Window::create();
    window->setRootViewController(controller);
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(controller->didLoads, 1);
    // Asking for the view again returns the loaded one, so the load count stays at 1.
    auto content = controller->view();
    EXPECT_EQ(controller->loads, 1);
    EXPECT_EQ(content->superview(), window);
    EXPECT_EQ(content->frame(), window->bounds());
    EXPECT_EQ(content->window(), window);

    window->setFrame({0, 0, 667, 375});
    // The content view follows the new window frame once layout has run, so the check comes after
    // this call.
    window->layoutIfNeeded();
    EXPECT_EQ(content->frame(), (Rect {0, 0, 667, 375}));

    // Replacing the controller takes the old view out.
    auto plain = std::make_shared<ViewController>();
    window->setRootViewController(plain);
    EXPECT_EQ(content->superview(), nullptr);
    EXPECT_EQ(plain->view()->frame(), window->bounds());
    EXPECT_EQ(window->subviews().size(), 1u);
}

class InsetWatcher : public View {
public:
    void safeAreaInsetsDidChange() override { ++changes; }
    int changes = 0;
};

TEST_F(UiWindowTest, SafeAreaChangeReachesEveryView)
{
    auto window = Window::create();
    auto watcher = std::make_shared<InsetWatcher>();
    auto middle = std::make_shared<View>();
    window->addSubview(middle);
    // The watcher sits two levels below the window, so its count shows that the change travels
    // past the direct subviews.
    middle->addSubview(watcher);
    window->setSafeAreaInsetsForTesting({44, 0, 34, 0});
    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets {44, 0, 34, 0}));
    EXPECT_EQ(watcher->changes, 1);
    // Setting equal insets again is not a change, so the count stays at 1.
    window->setSafeAreaInsetsForTesting({44, 0, 34, 0});
    EXPECT_EQ(watcher->changes, 1);
}

} // namespace
