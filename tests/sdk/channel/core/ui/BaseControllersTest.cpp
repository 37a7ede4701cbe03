/*
 * Drives the base controllers, the tab strip, bar button items and the scene factory as a user
 * would, with taps, typing and swipes, and checks the view tree that results. The fixture shows a
 * window whose root controller serves as presenter; a test builds its own navigation stack and
 * presents it only where dismissal matters. Back buttons are found through the navigation item and
 * tapped, which runs the same path as a real touch. Transitions take time, so a test that depends
 * on their end must advance the fixture's clock first.
 */
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ui/BarButtonItemExtension.h"
#include "sdk/channel/core/ui/CVBaseNav.h"
#include "sdk/channel/core/ui/CVBaseVC.h"
#include "sdk/channel/core/ui/CVNavigationController.h"
#include "sdk/channel/core/ui/CVTab.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using namespace std::chrono_literals;
using platform::Rect;
using platform::TestDriver;
using platform::View;
using platform::ViewController;

// Counts appearances so that tests can tell a page that was uncovered again from one that stayed
// covered. The base is called first because it does its own work at each appearance, such as
// making the title label.
class Page : public CVBaseVC {
public:
    int appearances = 0;

protected:
    void viewWillAppear(bool animated) override
    {
        CVBaseVC::viewWillAppear(animated);
        ++appearances;
    }
};

class BaseControllersTest : public test::ScreenKitFixture {
protected:
    // A presenter in a shown window, as the SDK's windows present their stacks.
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        m_window = platform::Window::create();
        m_presenter = std::make_shared<ViewController>();
        m_window->setRootViewController(m_presenter);
        m_window->makeKeyAndVisible();
    }

    // Finds the button whether it is the item's custom view itself or the first subview of a
    // wrapper around it. Returns null when there is no item, the wrapper is empty or its first
    // subview is no button. The item must have a custom view, since that is read without a check.
    std::shared_ptr<platform::Button> leftButton(ViewController& controller)
    {
        auto item = controller.navigationItem().leftBarButtonItem;
        if (!item)
            return nullptr;
        if (auto button = std::dynamic_pointer_cast<platform::Button>(item->customView()))
            return button;
        auto inside = item->customView()->subviews();
        return inside.empty() ? nullptr : std::dynamic_pointer_cast<platform::Button>(inside.front());
    }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<ViewController> m_presenter;
};

// The root is set without animation and gets neither a back item nor a hidden bottom bar. A
// controller pushed above it gets both, and the push animates although false was passed.
TEST_F(BaseControllersTest, OnlyPushesAboveTheRootGetABackButtonAndAlwaysAnimate)
{
    auto navigation = std::make_shared<CVNavigationController>();
    auto root = std::make_shared<ViewController>();
    navigation->setRootViewController(root);
    EXPECT_FALSE(root->navigationItem().leftBarButtonItem);
    EXPECT_FALSE(root->hidesBottomBarWhenPushed());
    EXPECT_FALSE(navigation->lastTransitionAnimated());

    auto second = std::make_shared<ViewController>();
    navigation->pushViewController(second, false);
    EXPECT_TRUE(navigation->lastTransitionAnimated()) << "animated even when asked not to";
    EXPECT_TRUE(second->hidesBottomBarWhenPushed());
    auto back = leftButton(*second);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frame().size, (platform::Size {25, 25}));
    EXPECT_EQ(back->superview(), navigation->navigationBar()) << "the top item shows in the bar";
    // The tap goes through the button's own action, so the count of one below proves that the
    // button is wired to a pop.
    EXPECT_TRUE(TestDriver::tap(back));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->navigationBar()->shadowImage->pixelAt(0, 0), 0xF0F0F0FFu);
}

// Two back items compete here: the one the stack adds on a push, 25 by 25, and the one the page
// makes for itself. The 70 by 30 frame tells which of them won.
TEST_F(BaseControllersTest, APageWithItsOwnBackItemKeepsIt)
{
    auto navigation = std::make_shared<CVNavigationController>();
    navigation->setRootViewController(std::make_shared<ViewController>());
    auto page = std::make_shared<Page>();
    navigation->pushViewController(page, true);
    auto item = page->navigationItem().leftBarButtonItem;
    ASSERT_TRUE(item);
    EXPECT_EQ(item->customView()->frame(), (Rect {15, 0, 70, 30})) << "its viewDidLoad ran after the back button";
}

// Runs the same action at both stack depths. With two controllers it pops and leaves the stack
// presented; with one it dismisses the stack through the presenter, so the stack must really be
// presented first.
TEST_F(BaseControllersTest, PopActionDismissesTheStackWithOneControllerAndPopsWithTwo)
{
    auto navigation = std::make_shared<CVNavigationController>();
    auto root = std::make_shared<Page>();
    navigation->setRootViewController(root);
    ASSERT_TRUE(m_presenter->presentViewController(navigation, true));

    auto second = std::make_shared<Page>();
    navigation->pushViewController(second, true);
    second->SetBarTitleViewWithTitle("充值", nullptr);
    auto titleView = TestDriver::findViewWithTag(navigation->navigationBar(), CVBaseVC::kTitleViewTag);
    ASSERT_TRUE(titleView);
    // Centred in an area of 375 by 44: half of each is 187.5 and 22.
    EXPECT_EQ(titleView->center(), (platform::Point {187.5, 22}));
    EXPECT_TRUE(TestDriver::findViewWithText(titleView, "充值"));

    EXPECT_TRUE(TestDriver::tap(leftButton(*second)));
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "popped";
    EXPECT_FALSE(titleView->superview()) << "the custom title view left the bar";
    EXPECT_EQ(m_presenter->presentedViewController(), navigation);
    // The first appearance came when the stack was presented, the second when the pop uncovered
    // the root.
    EXPECT_EQ(root->appearances, 2) << "uncovered again";

    root->popAction();
    EXPECT_FALSE(m_presenter->presentedViewController()) << "the only controller closes the stack";
    // Dismissal does not pop: the root stays in the stack that was closed.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(m_presenter->lastTransitionAnimated());
    auto hidden = root->navigationItem().leftBarButtonItem;
    ASSERT_TRUE(hidden);
    // The bar item itself survives and only its contents are removed, so code that looks for the
    // arrow must expect an empty wrapper.
    EXPECT_TRUE(hidden->customView()->subviews().empty()) << "the back arrow went first";
}

// The label is made at an appearance, not when a title is set. A title set before that has no
// label to go to and is not carried over, which is why the new label's text is empty.
TEST_F(BaseControllersTest, TitleLabelExistsFromTheFirstAppearance)
{
    auto page = std::make_shared<Page>();
    page->setTitle("early");
    EXPECT_FALSE(page->navigationItem().titleView) << "nothing shows before the first appearance";
    auto navigation = std::make_shared<CVNavigationController>();
    navigation->setRootViewController(page);
    auto first = page->titlelable();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), "");
    page->setTitle("登录");
    // Setting the title does two things: it writes the text into the current label and installs
    // that label as the title view.
    EXPECT_EQ(page->navigationItem().titleView, first);
    EXPECT_EQ(first->text(), "登录");
    EXPECT_EQ(first->frame(), (Rect {0, 0, 95, 30}));
    EXPECT_FALSE(page->automaticallyAdjustsScrollViewInsets());

    navigation->pushViewController(std::make_shared<ViewController>(), true);
    // Popping uncovers the page and so gives it another appearance. From here the page's current
    // label and the label shown in the bar are different objects until the next setTitle.
    navigation->popViewControllerAnimated(true);
    EXPECT_NE(page->titlelable(), first) << "a new label at each appearance";
    EXPECT_EQ(page->navigationItem().titleView, first) << "the old one stays until setTitle again";
}

TEST_F(BaseControllersTest, ReturnTypedAsTextHidesTheKeyboard)
{
    auto page = std::make_shared<Page>();
    auto field = std::make_shared<platform::TextField>(Rect {0, 0, 200, 30});
    page->view()->addSubview(field);
    m_window->addSubview(page->view());
    // The delegate is passed as a raw pointer, so the page has to stay alive while the field can
    // still call it.
    field->setDelegate(page.get());
    ASSERT_TRUE(TestDriver::type(field, "ab"));
    EXPECT_TRUE(field->isFirstResponder());
    // The newline is offered to the delegate as typed text; the page refuses it and gives up the
    // keyboard instead, so "ab" stays unchanged.
    platform::Keyboard::shared().type("\n");
    EXPECT_EQ(field->text(), "ab") << "no newline goes in";
    EXPECT_FALSE(field->isFirstResponder());

    ASSERT_TRUE(TestDriver::type(field, "c"));
    // A touch on the page's background also ends editing. The text typed so far is kept, the "c"
    // having been added to "ab".
    page->touchesBegan();
    EXPECT_FALSE(platform::Keyboard::shared().isShown());
    EXPECT_EQ(field->text(), "abc");
}

// The gesture is asked for twice at each stage: once through the permission check and once through
// a simulated swipe, so the check and the actual pop cannot drift apart.
TEST_F(BaseControllersTest, BaseNavSwipeNeverStartsOnTheRootOrDuringATransition)
{
    auto navigation = std::make_shared<CVBaseNav>();
    auto root = std::make_shared<ViewController>();
    navigation->setRootViewController(root);
    // Loads the view before the gesture is overridden.
    navigation->view();
    navigation->overrideGesture();
    EXPECT_FALSE(navigation->gestureRecognizerShouldBegin());
    EXPECT_FALSE(navigation->swipeBackForTesting());

    navigation->pushViewController(std::make_shared<ViewController>(), true);
    EXPECT_TRUE(navigation->isTransitioning());
    EXPECT_FALSE(navigation->gestureRecognizerShouldBegin()) << "a transition runs";
    EXPECT_FALSE(navigation->swipeBackForTesting());
    // Long enough for the push transition to finish; without it the swipe would still be refused.
    advanceSeconds(0.35);
    EXPECT_TRUE(navigation->gestureRecognizerShouldBegin());
    EXPECT_TRUE(navigation->swipeBackForTesting());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

// Answers differently from the plain controller below it, which lets autorotation through, so the
// stack's answer shows whom it asked.
class Portrait : public ViewController {
public:
    std::uint32_t supportedInterfaceOrientations() const override { return 2; }
    bool shouldAutorotate() const override { return false; }
};

// The same stack answers true with the plain controller on top and false after the push, so the
// answer must be read from the current top controller at each call and not stored.
TEST_F(BaseControllersTest, BaseNavAnswersOrientationAsItsTopController)
{
    auto navigation = std::make_shared<CVBaseNav>();
    navigation->setRootViewController(std::make_shared<ViewController>());
    EXPECT_TRUE(navigation->shouldAutorotate());
    navigation->pushViewController(std::make_shared<Portrait>(), false);
    EXPECT_FALSE(navigation->shouldAutorotate());
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), 2u);
}

// Records each index in order, which shows both which item was reported and whether a change of
// state called the delegate at all.
class TabListener : public CVTabDelegate {
public:
    std::vector<int> picked;
    void tabDidSelectedItemNumber(CVTab&, int index) override { picked.push_back(index); }
};

// Separators stand between items, so three titles need two and a single title needs none. An empty
// list is included because "one less than the titles" would go below zero there.
TEST_F(BaseControllersTest, TabBuildsItemsAndSeparators)
{
    const platform::Color normal = platform::Color::whiteColor();
    const platform::Color chosen = platform::Color::redColor();
    struct Case {
        std::vector<std::string> titles;
        std::size_t separators;
    };
    const Case cases[] = {{{}, 0}, {{"一"}, 0}, {{"一", "二", "三"}, 2}};
    for (const Case& c : cases) {
        auto tab = std::make_shared<CVTab>(Rect {0, 0, 300, 40}, 2, platform::Color::blackColor());
        tab->setItemsWithTitle(c.titles, normal, chosen, platform::Color::blackColor(), normal, 14, 0);
        std::size_t items = 0;
        std::size_t lines = 0;
        // Items and separators are siblings in one view, and only the tag tells them apart: items
        // count up from kFirstItemTag.
        for (const auto& subview : tab->subviews())
            (subview->tag() >= CVTab::kFirstItemTag ? items : lines)++;
        EXPECT_EQ(items, c.titles.size());
        EXPECT_EQ(lines, c.separators);
    }

    auto tab = std::make_shared<CVTab>(Rect {0, 0, 300, 40}, 2, platform::Color::blackColor());
    tab->setItemsWithTitle({"一", "二", "三"}, normal, chosen, platform::Color::blackColor(), normal, 14, 0);
    auto listener = std::make_shared<TabListener>();
    tab->setDelegate(listener);
    // Item tags are 1000 plus the index, so 1002 is the third item. Three items share a width of
    // 300, so each is 100 wide and the third starts at 200.
    auto third = TestDriver::findViewWithTag(tab, 1002);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->frame(), (Rect {200, 0, 100, 40}));
    // The first item is selected from the start, before any tap.
    EXPECT_EQ(TestDriver::findViewWithTag(tab, 1000)->backgroundColor(), chosen);
    EXPECT_TRUE(TestDriver::tap(third));
    EXPECT_EQ(listener->picked, std::vector<int> {2});
    EXPECT_EQ(third->backgroundColor(), chosen);
    EXPECT_EQ(TestDriver::findViewWithTag(tab, 1000)->backgroundColor(), normal);
    // A selection made by code changes the colours but is not reported, so a listener may call
    // this without being called back.
    tab->setTabStateIndex(1);
    EXPECT_EQ(TestDriver::findViewWithTag(tab, 1001)->backgroundColor(), chosen);
    EXPECT_EQ(listener->picked.size(), 1u) << "no delegate call";
    EXPECT_EQ(tab->subviews()[3]->frame(), (Rect {99, 0, 2, 40})) << "the first separator";
}

// A width of zero means "use the image's size", and then the given height of 40 is dropped as
// well. With a width of 30 the given size stands even though the image is missing.
TEST_F(BaseControllersTest, BarItemWithZeroWidthTakesItsImageSize)
{
    int taps = 0;
    auto item = itemWithAction([&] { ++taps; }, "missing.png", "missing.png", {0, 40});
    EXPECT_EQ(item->customView()->frame().size, (platform::Size {0, 0})) << "no image: nothing to size to";
    auto sized = itemWithAction([&] { ++taps; }, "missing.png", "", {30, 40});
    EXPECT_EQ(sized->customView()->frame().size, (platform::Size {30, 40}));
    // The view has to be in a window before the tap. Only this second item is tapped, hence one
    // call in the counter that both handlers share.
    m_window->addSubview(sized->customView());
    EXPECT_TRUE(TestDriver::tap(sized->customView()));
    EXPECT_EQ(taps, 1);
}

// The class name is the key the factory looks a panel up by, so it must equal the name given to
// registerView.
class Panel : public View {
public:
    static constexpr const char* kClassName = "Panel";
};

TEST_F(BaseControllersTest, SceneFactoryMakesRegisteredScenesAndPanels)
{
    auto& factory = SceneFactory::shared();
    // The factory is shared, so this holds only while nobody has registered "Panel" before.
    EXPECT_FALSE(ViewFromXib<Panel>(channel::SceneFactory::shared()));
    factory.registerView("Panel", [] { return std::make_shared<Panel>(); });
    auto first = ViewFromXib<Panel>(channel::SceneFactory::shared());
    ASSERT_TRUE(first);
    EXPECT_NE(ViewFromXib<Panel>(channel::SceneFactory::shared()), first) << "a new panel each time";
    factory.registerScene("CVUserShow", "Page", [] { return std::make_shared<Page>(); });
    EXPECT_TRUE(std::dynamic_pointer_cast<Page>(factory.instantiate("CVUserShow", "Page")));
    // Scenes are found by both names together; "Page" registered under one storyboard is not found
    // under another.
    EXPECT_FALSE(factory.instantiate("CVPayVC", "Page"));
}

} // namespace
} // namespace ostrel::channel
