/*
 * Drives scroll views, touches, buttons and windows from code and checks the callbacks and
 * geometry that come out. The scroll tests build a pager whose callbacks append short strings to
 * one shared log, so a single vector comparison checks content, order and count together. Time
 * moves only when a test advances the main run loop's manual clock, and the animation tests then
 * step the loop once before they look at the log. The touch tests give TouchDriver points in
 * window coordinates and read back what the views heard or how often an action ran.
 */
#include "platform/app/Application.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class UiScrollAndTouchTest : public ::testing::Test {
protected:
    // The manual clock is on before each test body, so an animation's end comes from the advances
    // a test makes, not from how fast the machine is.
    void SetUp() override { RunLoop::main().useManualClockForTesting(); }

    // A 300-point-wide pager over three pages, recording its callbacks.
    std::shared_ptr<ScrollView> pager()
    {
        // The width is also the page length: with 900 points of content the page offsets are 0,
        // 300 and 600, and 600 is the furthest, since 900 - 300 = 600.
        auto view = std::make_shared<ScrollView>(Rect {10, 20, 300, 270});
        view->setContentSize({900, 0});
        view->setPagingEnabled(true);
        view->setBounces(false);
        view->didScroll = [this](ScrollView& v) {
            // The cast to int drops the decimals that std::to_string prints for a double, so the
            // entry reads "scroll 300" and not "scroll 300.000000".
            calls.push_back("scroll " + std::to_string(int(v.contentOffset().x)));
        };
        view->willBeginDragging = [this](ScrollView&) { calls.push_back("begin"); };
        view->didEndDragging = [this](ScrollView&, bool decelerate) {
            // The plus sign marks a drag that is followed by a deceleration, which lets the log
            // check the flag as well as the call.
            calls.push_back(decelerate ? "drag-end+" : "drag-end");
        };
        view->didEndDecelerating = [this](ScrollView& v) {
            calls.push_back("rest " + std::to_string(int(v.contentOffset().x)));
        };
        view->didEndScrollingAnimation = [this](ScrollView& v) {
            calls.push_back("anim-end " + std::to_string(int(v.contentOffset().x)));
        };
        return view;
    }

    ostrel::test::SteppedLoop m_loop;
    std::vector<std::string> calls;
};

TEST_F(UiScrollAndTouchTest, ContentOffsetMovesTheBoundsAndSubviewsWithIt)
{
    auto root = std::make_shared<View>(Rect {0, 0, 375, 667});
    auto view = pager();
    root->addSubview(view);
    auto page = std::make_shared<View>(Rect {300, 0, 300, 270});
    view->addSubview(page);
    // Without the animated argument the offset and its one callback are complete when the call
    // returns; no clock advance or loop step is needed.
    view->setContentOffset({300, 0});
    EXPECT_EQ(view->contentOffset(), (Point {300, 0}));
    EXPECT_EQ(view->frame(), (Rect {10, 20, 300, 270})) << "the frame stays";
    // The page starts at x 300 in the content and the offset takes 300 off again, so its corner
    // lands on the pager's own corner: 10 + 300 - 300 = 10, and y stays 20.
    EXPECT_EQ(page->convertRectToWindow({0, 0, 1, 1}).origin, (Point {10, 20})) << "the second page is in view";
    EXPECT_EQ(calls, (std::vector<std::string> {"scroll 300"}));
    EXPECT_FALSE(view->isScrollAnimating());
}

TEST_F(UiScrollAndTouchTest, AnimatedOffsetTellsItsEndOnceOnTheClockAndOnlyForTheLastChange)
{
    auto view = pager();
    view->setContentOffset({300, 0}, true);
    // An animated change stores its target offset at once; only the report of the end waits for
    // the clock.
    EXPECT_EQ(view->contentOffset(), (Point {300, 0}));
    EXPECT_TRUE(view->isScrollAnimating());
    RunLoop::main().advanceClockForTesting(100ms);
    m_loop.runOnce();
    // A second animated change replaces the first: only its end is told.
    view->setContentOffset({600, 0}, true);
    // This is 250ms into the second animation but 350ms after the first began. Both last 300ms or
    // less, so a leftover end of the first would show in the log by now. The 50ms that follow
    // complete the second.
    RunLoop::main().advanceClockForTesting(250ms);
    m_loop.runOnce();
    EXPECT_EQ(calls, (std::vector<std::string> {"scroll 300", "scroll 600"}));
    RunLoop::main().advanceClockForTesting(50ms);
    m_loop.runOnce();
    EXPECT_EQ(calls.back(), "anim-end 600");
    EXPECT_FALSE(view->isScrollAnimating());

    // An immediate change during an animation ends it untold.
    calls.clear();
    view->setContentOffset({0, 0}, true);
    view->setContentOffset({300, 0});
    // A full second is far past either end, so a report still pending from the animated move to 0
    // would have to appear here.
    RunLoop::main().advanceClockForTesting(1s);
    m_loop.runOnce();
    EXPECT_EQ(calls, (std::vector<std::string> {"scroll 0", "scroll 300"}));

    // A view that is gone before the end is not told.
    view->setContentOffset({600, 0}, true);
    // Drops the test's reference while the end is still pending. The last entry must then stay the
    // scroll itself, with no "anim-end 600" after it.
    view.reset();
    RunLoop::main().advanceClockForTesting(1s);
    m_loop.runOnce();
    EXPECT_EQ(calls.back(), "scroll 600");
}

TEST_F(UiScrollAndTouchTest, SwipesComeToRestOnAPageAtMostOnePageAway)
{
    // Each case holds the starting offset, the finger's travel and the offset at rest. A finger
    // moving left has a negative dx and raises the offset: from 0, -200 drags to 200, which is
    // past the half page of 150, so the view settles on 300.
    struct Case {
        double from;
        double dx;
        double rest;
    } cases[] = {
        {0, -200, 300},   // past half a page: the next page
        {0, -100, 0},     // short of half: back where it began
        {0, -800, 300},   // a long swipe still moves one page
        {300, 200, 0},    // back to the first page
        {600, -300, 600}, // the last page holds
        {0, 300, 0},      // nothing before the first page
    };
    for (const Case& c : cases) {
        auto view = pager();
        view->setContentOffset({c.from, 0});
        // The log is emptied after the starting offset is set; otherwise a "scroll" entry from the
        // setup could come before "begin" and fail the check of the first entry.
        calls.clear();
        ASSERT_TRUE(view->swipeForTesting({c.dx, 0}));
        EXPECT_EQ(view->contentOffset().x, c.rest) << c.from << " by " << c.dx;
        // Only the two ends of the log are compared, because the scroll entries between them
        // differ from case to case.
        EXPECT_EQ(calls.front(), "begin");
        EXPECT_EQ(calls.back(), "rest " + std::to_string(int(c.rest))) << "the rest is always told";
    }
}

TEST_F(UiScrollAndTouchTest, SwipeCallbackOrderAndRefusals)
{
    auto view = pager();
    ASSERT_TRUE(view->swipeForTesting({-250, 0}));
    // The drag itself reaches 250, past the half page of 150, so the finger lifts with a
    // deceleration to follow and the view goes on to 300. The whole sequence is told inside the
    // swipe call, without a clock advance.
    EXPECT_EQ(calls, (std::vector<std::string> {"begin", "scroll 250", "drag-end+", "scroll 300", "rest 300"}));

    view->setScrollEnabled(false);
    EXPECT_FALSE(view->swipeForTesting({-250, 0}));
    // Scrolling is turned on again before the view is hidden, so the second refusal can come only
    // from the hidden state. The offset check at the end shows that neither refused swipe moved
    // the view.
    view->setScrollEnabled(true);
    view->setHidden(true);
    EXPECT_FALSE(view->swipeForTesting({-250, 0}));
    EXPECT_EQ(view->contentOffset().x, 300);
}

// Records what a view hears of a finger.
class TouchRecorder : public View {
public:
    using View::View;
    // Entries stand in the order heard, but their points do not share one coordinate system: began
    // and ended are stored in this view's coordinates, moved in the window's.
    std::vector<std::pair<Touch::Phase, Point>> seen;
    void touchesBegan(const Touch& t) override { seen.push_back({t.phase(), t.locationInView(this)}); }
    // Passing a null view asks for the location in window coordinates, so a move recorded here
    // equals the point given to the driver.
    void touchesMoved(const Touch& t) override { seen.push_back({t.phase(), t.locationInView(nullptr)}); }
    void touchesEnded(const Touch& t) override { seen.push_back({t.phase(), t.locationInView(this)}); }
};

TEST_F(UiScrollAndTouchTest, DragHandsPhasesAndLocationsToTheViewAndPassesUpFromPlainViews)
{
    auto root = std::make_shared<TouchRecorder>(Rect {0, 0, 375, 667});
    auto child = std::make_shared<TouchRecorder>(Rect {100, 200, 60, 90});
    auto plain = std::make_shared<View>(Rect {0, 0, 10, 10});
    root->addSubview(child);
    child->addSubview(plain);
    ASSERT_TRUE(TouchDriver::drag(child, {{130, 245}, {150, 260}, {170, 300}}));
    // Three points give four entries: the finger goes down at the first, moves, and lifts at the
    // last, which is why the end is read at index 3.
    ASSERT_EQ(child->seen.size(), 4u);
    // The child's origin in the window is (100, 200), so (130, 245) becomes (30, 45) here, and the
    // lift at (170, 300) becomes (70, 100).
    EXPECT_EQ(child->seen[0], std::make_pair(Touch::Phase::Began, Point {30, 45}));
    EXPECT_EQ(child->seen[1], std::make_pair(Touch::Phase::Moved, Point {150, 260}));
    EXPECT_EQ(child->seen[3], std::make_pair(Touch::Phase::Ended, Point {70, 100}));
    // The child's overrides handle the touch without calling the base class, so nothing travels on
    // to the root.
    EXPECT_TRUE(root->seen.empty());

    // A plain view passes the finger up the chain.
    ASSERT_TRUE(TouchDriver::tap(plain));
    ASSERT_EQ(child->seen.size(), 6u);
    EXPECT_EQ(child->seen[4].first, Touch::Phase::Began);
    // The plain view fills the child's first 10 by 10 points, so its middle is (5, 5) in the
    // child's coordinates too. The child, not the plain view, is the one that records it.
    EXPECT_EQ(child->seen[5], std::make_pair(Touch::Phase::Ended, Point {5, 5}));

    plain->setUserInteractionEnabled(false);
    EXPECT_FALSE(TouchDriver::tap(plain));
    child->setHidden(true);
    EXPECT_FALSE(TouchDriver::drag(child, {{1, 1}}));
    // The root is visible and takes touches, so this refusal comes from the empty list of points
    // alone.
    EXPECT_FALSE(TouchDriver::drag(root, {}));
}

TEST_F(UiScrollAndTouchTest, ButtonRunsItsActionWhenTheFingerLiftsNearIt)
{
    auto root = std::make_shared<View>(Rect {0, 0, 375, 667});
    auto button = std::make_shared<Button>(Rect {100, 100, 60, 40});
    root->addSubview(button);
    int taps = 0;
    button->addTouchUpInside([&] { ++taps; });
    EXPECT_TRUE(TouchDriver::tap(button));
    EXPECT_EQ(taps, 1);
    // The button covers x 100 to 160 and y 100 to 140. Lifting at (225, 205) is 65 points past
    // both the right and the bottom edge, which still counts.
    EXPECT_TRUE(TouchDriver::drag(button, {{120, 120}, {225, 205}}));
    EXPECT_EQ(taps, 2) << "within 70 points of the edges";
    // The drag reports success although the action does not run: the result tells that the touch
    // was delivered, not that the button fired.
    EXPECT_TRUE(TouchDriver::drag(button, {{120, 120}, {240, 120}}));
    EXPECT_EQ(taps, 2) << "lifted 80 points right of the button";
    button->setEnabled(false);
    TouchDriver::tap(button);
    EXPECT_EQ(taps, 2);
}

TEST_F(UiScrollAndTouchTest, AWindowShownOverTheKeyWindowLeavesItKey)
{
    auto& app = Application::shared();
    // The application object is shared by the whole process, so it is cleared here and again at
    // the end to keep windows from carrying over between tests.
    app.resetForTesting();
    auto game = Window::create();
    game->makeKeyAndVisible();
    auto over = Window::create();
    // Unhiding puts the window in front without making it key; only makeKeyAndVisible was used to
    // pass that role, and the first window keeps it.
    over->setHidden(false);
    EXPECT_TRUE(game->isKeyWindow());
    EXPECT_FALSE(over->isKeyWindow());
    EXPECT_EQ(app.windows().back(), over) << "the newer window is in front";
    auto button = std::make_shared<Button>(Rect {0, 0, 50, 50});
    over->addSubview(button);
    int taps = 0;
    button->addTouchUpInside([&] { ++taps; });
    EXPECT_TRUE(TouchDriver::tap(button)) << "a window that is not key still takes touches";
    EXPECT_EQ(taps, 1);
    over.reset();
    EXPECT_EQ(app.keyWindow(), game);
    app.resetForTesting();
}

} // namespace
