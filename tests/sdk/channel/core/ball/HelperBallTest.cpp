/*
 * Checks a floating ball that snaps to the edges of its window, first as plain rules and then
 * live. The two rule tests feed tables to static functions and need no window. The HelperBallTest
 * cases reach the ball through shared(), drive it with touches or the test clock, and read back
 * its centre, look and timer, while the fake server counts the online-time requests the timer
 * sends. A last test covers the insets of a button that carries its image above its title.
 */
#include "platform/ui/Touch.h"
#include "sdk/channel/core/ball/CVGameOverView.h"
#include "sdk/channel/core/ui/KVDImageTitleBtn.h"
#include "tests/sdk/channel/core/login/LoginWindowFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using channel::KVDHelperBtn;
using platform::Point;
using platform::Size;

// The sides take in a drop exactly 60 points from their edge: x 60 on the left, and 315 = 375 - 60
// on the right, while x 61 is already free. The bottom does not: y 607 is also 60 away from 667,
// yet it gives None.
TEST(HelperBallRulesTest, DirectionOfADrop)
{
    const Size portrait {375, 667};
    // The corner rows lie within 60 points of two edges. {350, 650} is 25 from the right and 17
    // from the bottom and counts as Bottom; in the other corner rows, too, the top or bottom is
    // the nearer edge and wins.
    struct Case {
        Point centre;
        KVDHelperBtn::Direction direction;
    } cases[] = {
        {{350, 300}, KVDHelperBtn::Right}, {{350, 650}, KVDHelperBtn::Bottom}, {{350, 10}, KVDHelperBtn::Top},
        {{315, 300}, KVDHelperBtn::Right}, // 60 from the right edge still counts
        {{20, 300}, KVDHelperBtn::Left},   {{60, 300}, KVDHelperBtn::Left},    {{20, 10}, KVDHelperBtn::Top},
        {{30, 650}, KVDHelperBtn::Bottom}, {{200, 640}, KVDHelperBtn::Bottom}, {{200, 40}, KVDHelperBtn::Top},
        {{200, 300}, KVDHelperBtn::None},  {{61, 300}, KVDHelperBtn::None},    {{200, 607}, KVDHelperBtn::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVDHelperBtn::checkingDirection(c.centre, portrait), c.direction) << c.centre.x << "," << c.centre.y;
}

// The window stays 667 x 375 even in the rows marked portrait, so the flag that is passed in
// decides, not the shape of the window.
TEST(HelperBallRulesTest, WhereASnapPutsTheBall)
{
    const Size window {667, 375};
    const Point at {100, 200};
    struct Case {
        KVDHelperBtn::Direction direction;
        bool portrait;
        bool insetLeft;
        Point centre;
        // 0 goes with a centre on the edge itself, which leaves half the ball outside; 1 goes with
        // a ball that is fully visible, whether free or held 60 points inside.
        int status;
        // The numbers are those of the directions, with 4 for None. A portrait Top snap reports 4
        // although it was sent to the top, whereas a Left snap held inside by the inset keeps 0.
        int animations;
        const char* image;
        double insetsLeft;
        double insetsRight;
    } cases[] = {
        {KVDHelperBtn::None, false, false, {100, 200}, 1, 4, nullptr, 0, 0},
        {KVDHelperBtn::Left, false, false, {0, 200}, 0, 0, "cv_suIcon_left.png", 30, 0},
        {KVDHelperBtn::Left, false, true, {60, 200}, 1, 0, nullptr, 0, 0},             // landscape with a bottom inset
        {KVDHelperBtn::Left, true, true, {0, 200}, 0, 0, "cv_suIcon_left.png", 30, 0}, // portrait ignores it
        {KVDHelperBtn::Top, true, false, {100, 60}, 1, 4, nullptr, 0, 0},
        {KVDHelperBtn::Top, false, false, {100, 0}, 0, 1, nullptr, 0, 0},
        {KVDHelperBtn::Right, false, false, {667, 200}, 0, 2, "cv_suIcon_right.png", 0, 30},
        {KVDHelperBtn::Bottom, false, false, {100, 375}, 0, 3, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        auto target = KVDHelperBtn::snapTarget(c.direction, at, window, c.portrait, c.insetLeft);
        SCOPED_TRACE(testing::Message() << c.direction << " portrait " << c.portrait << " inset " << c.insetLeft);
        EXPECT_EQ(target.centre, c.centre);
        EXPECT_EQ(target.status, c.status);
        EXPECT_EQ(target.btnAnimations, c.animations);
        EXPECT_EQ(target.image.has_value(), c.image != nullptr);
        // Only the rows on a side edge bring an image, and with it the insets and the half alpha.
        // In the other rows the two inset columns are fillers that nothing compares.
        if (c.image) {
            EXPECT_EQ(*target.image, c.image);
            EXPECT_EQ(target.imageInsets->left, c.insetsLeft);
            EXPECT_EQ(target.imageInsets->right, c.insetsRight);
            EXPECT_EQ(target.alpha, 0.5);
        }
    }
    // The ball travels at 600 points a second, so 300 points take half a second.
    EXPECT_EQ(KVDHelperBtn::moveDuration(300), 0.5);
}

class HelperBallTest : public LoginWindowTest {
protected:
    std::shared_ptr<KVDHelperBtn> shownBall()
    {
        KVDHelperBtn::show(services());
        return KVDHelperBtn::shared();
    }
    // Looks at the direct children of the game window only. The cast gives null for a view of
    // another type, so each view adds 0 or 1.
    int gameOverViews() const
    {
        int count = 0;
        for (const auto& view : game->subviews())
            count += std::dynamic_pointer_cast<channel::CVGameOverView>(view) != nullptr;
        return count;
    }
};

TEST_F(HelperBallTest, MadeHalfOutsideTheRightEdgeOfTheTopWindow)
{
    auto ball = shownBall();
    EXPECT_EQ(ball->superview(), game);
    // A ball 60 wide that starts at x 345 has its centre at 375, the window's right edge. The
    // right image inset of 30 below is the look a snap to that edge gives.
    EXPECT_EQ(ball->frame(), (platform::Rect {345, 30, 60, 90}));
    EXPECT_EQ(ball->alpha(), 0.5);
    EXPECT_EQ(ball->imageEdgeInsets(), (platform::EdgeInsets {0, 0, 0, 30}));
    EXPECT_EQ(ball->screenFlag(), 1);
    KVDHelperBtn::hide();
    EXPECT_FALSE(platform::TestDriver::isShown(*ball));
}

TEST_F(HelperBallTest, ATapOrAShortMoveOpensTheUserCentreAndItsLogoutReachesTheFailureBlock)
{
    auto ball = shownBall();
    std::vector<std::pair<std::string, std::string>> reported;
    ball->FailedBlock = [&](const channel::CorvaneLoginFailure& failure) {
        EXPECT_EQ(failure.kind, channel::CorvaneLoginFailure::Kind::LoggedOut);
        reported.push_back({failure.message, std::to_string(failure.code)});
    };
    server->answerJson("login/setTime", R"({"z":1})");
    ball->startTimer();
    Point c = ball->center();
    // The farthest point is 25 left and 10 down from the start, about 27 points, which stays under
    // the limit of 30.
    ASSERT_TRUE(platform::TouchDriver::drag(ball, {c, {c.x - 10, c.y}, {c.x - 25, c.y + 10}, {c.x - 25, c.y + 10}}));
    auto centre = userCentre();
    ASSERT_NE(centre, nullptr) << "a move of less than 30 points is a tap";
    EXPECT_EQ(centre->modalPresentationStyle(), platform::ViewController::ModalPresentationStyle::FullScreen);
    EXPECT_FALSE(platform::TestDriver::isShown(*ball));
    EXPECT_EQ(ball->center(), c) << "a tap does not move the ball";

    ASSERT_TRUE(centre->logoutBlock);
    // Starts from 1 so that the 2 checked below can only come from the logout block.
    channel::ShareVale::sharedInstance().setLoginStyle(1);
    centre->logoutBlock();
    EXPECT_EQ(reported, (std::vector<std::pair<std::string, std::string>> {{"注销", "-9"}}));
    EXPECT_EQ(channel::ShareVale::sharedInstance().loginStyle(), 2u) << "no automatic login after a logout";
    EXPECT_EQ(ball->timer(), nullptr);
    // Covers two reporting intervals. A timer that had survived the logout would have sent at
    // least one request by then, and the short run after it gives that request time to arrive.
    advance(240);
    platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(requestsFor("login/setTime"), 0u);

    // Without a failure block a logout only stops the timer.
    gameRoot->dismissViewControllerAnimated(false);
    // Opening the user centre hid the ball, so it is shown again before the second tap.
    KVDHelperBtn::show(services());
    ball->FailedBlock = nullptr;
    ball->startTimer();
    ASSERT_TRUE(platform::TouchDriver::tap(ball));
    ASSERT_NE(userCentre(), nullptr);
    userCentre()->logoutBlock();
    EXPECT_EQ(ball->timer(), nullptr);
    EXPECT_EQ(reported.size(), 1u);
}

// The steps build on each other: every drag starts where the one before left the ball, so a
// changed drop point also changes the start of the next drag.
TEST_F(HelperBallTest, DragsAndDrops)
{
    auto ball = shownBall();
    Point c = ball->center();
    // Into the middle: it stays where it was dropped, fully visible and free.
    ASSERT_TRUE(platform::TouchDriver::drag(ball, {c, {c.x - 5, c.y}, {200, 300}}));
    EXPECT_EQ(userCentre(), nullptr);
    EXPECT_EQ(ball->center(), (Point {200, 300}));
    EXPECT_EQ(ball->status(), 1);
    EXPECT_EQ(ball->btnAnimations(), KVDHelperBtn::None);
    // A free ball ends at 0.51 and a snapped one at 0.5, so these exact comparisons tell the two
    // looks apart.
    EXPECT_EQ(ball->alpha(), 0.51);
    EXPECT_EQ(ball->imageEdgeInsets(), (platform::EdgeInsets {}));
    // The ball started at (375, 75), so the way is 175 across and 225 down, about 285 points or
    // 0.475 seconds. A snap takes the fixed kSnapDuration instead, as the next drag shows.
    EXPECT_DOUBLE_EQ(platform::Animation::lastDuration(), std::hypot(200 - c.x, 300 - c.y) / 600)
        << "from where the ball was";

    // Near the right edge: half hidden at x = W with the right-edge look.
    ASSERT_TRUE(platform::TouchDriver::drag(ball, {{200, 300}, {210, 300}, {340, 320}}));
    EXPECT_EQ(ball->center(), (Point {375, 320}));
    EXPECT_EQ(ball->status(), 0);
    EXPECT_EQ(ball->btnAnimations(), KVDHelperBtn::Right);
    EXPECT_EQ(ball->alpha(), 0.5);
    EXPECT_EQ(ball->imageEdgeInsets(), (platform::EdgeInsets {0, 0, 0, 30}));
    EXPECT_EQ(platform::Animation::lastDuration(), KVDHelperBtn::kSnapDuration);

    // Near the top in portrait: fully visible at y = 60.
    ASSERT_TRUE(platform::TouchDriver::drag(ball, {{375, 320}, {370, 320}, {200, 20}}));
    EXPECT_EQ(ball->center(), (Point {200, 60}));
    EXPECT_EQ(ball->status(), 1);

    // The window turned after the ball was made: the new size counts.
    game->setFrame({0, 0, 667, 375});
    // x 640 is 27 from the new right edge. With the old width of 375 the drop would also count as
    // Right, but the ball would land at 375 instead of 667.
    ASSERT_TRUE(platform::TouchDriver::drag(ball, {{200, 60}, {210, 60}, {640, 200}}));
    EXPECT_EQ(ball->center(), (Point {667, 200}));
    ASSERT_TRUE(platform::TouchDriver::drag(ball, {{667, 200}, {660, 200}, {300, 20}}));
    EXPECT_EQ(ball->center(), (Point {300, 0})) << "landscape: the top edge";
    game->setSafeAreaInsetsForTesting({0, 44, 21, 44});
    // x 30 is close enough for a Left snap, which without the bottom inset of 21 would put the
    // centre at x 0.
    ASSERT_TRUE(platform::TouchDriver::drag(ball, {{300, 0}, {300, 10}, {30, 200}}));
    EXPECT_EQ(ball->center(), (Point {60, 200})) << "left in landscape with a bottom inset stays visible";
    EXPECT_EQ(ball->status(), 1);
}

TEST_F(HelperBallTest, OnlineTimeReportsEveryTwoMinutesOncePerTickAndStopOnceWhenTold)
{
    server->answerJson("login/setTime", R"({"z":1})");
    auto ball = KVDHelperBtn::shared();
    // As a login hands the ball over: it reports through the entry's services.
    ball->setServices(services());
    ball->startTimer();
    EXPECT_TRUE(logContains("开启定时器"));
    // Runs the tick that is due at once without moving the clock. The 119 seconds after it stop
    // one second short of the first report.
    advance(0);
    advance(119);
    platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(requestsFor("login/setTime"), 0u) << "the first tick only counts";
    advance(1, [&] { return requestsFor("login/setTime") == 1; });
    advance(120, [&] { return requestsFor("login/setTime") == 2; });

    // A second login replaces the timer; the old one must not keep reporting.
    ball->startTimer();
    advance(0);
    // The first timer would fall due at this same moment, 360 seconds after its start, so if it
    // were still alive a fourth request would show up.
    advance(120, [&] { return requestsFor("login/setTime") == 3; });
    platform::RunLoop::main().runFor(std::chrono::milliseconds(150));
    EXPECT_EQ(requestsFor("login/setTime"), 3u) << "one report per tick";

    server->answerJson("login/setTime", R"({"z":-2,"b":"今日游戏时间已用完"})");
    // Waiting for the view rather than the request makes sure the answer has been handled before
    // the timer is looked at.
    advance(120, [&] { return gameOverViews() == 1; });
    // A stop from the server leaves the cancelled timer in place, whereas a logout clears the
    // pointer.
    EXPECT_TRUE(ball->timer()->isCancelled());
    advance(240);
    platform::RunLoop::main().runFor(std::chrono::milliseconds(150));
    // Three reports from before and the one that was told to stop; the two further intervals added
    // none.
    EXPECT_EQ(requestsFor("login/setTime"), 4u);
    EXPECT_EQ(gameOverViews(), 1);
}

} // namespace
} // namespace ostrel::test

namespace ostrel::test {
namespace {

TEST(KVDImageTitleBtnTest, PutsTheImageAboveTheTitle)
{
    channel::KVDImageTitleBtn button({0, 0, 80, 80});
    button.setImage(platform::Image::imageWithPixels(24, 20, 1, std::vector<std::uint8_t>(24 * 20 * 4, 0)));
    button.setTitle("福利");
    // The insets are worked out from the image and the title, so both must be set before this
    // call.
    button.awakeFromNib();
    platform::Size title = button.titleIntrinsicSize();
    // With an empty title the expected right inset would be zero and the check below would prove
    // little.
    ASSERT_GT(title.width, 0);
    // The title moves left by the image's width, 24, and down by its height plus a gap of 5, 20 +
    // 5 = 25. The image moves the other way by the title's size, which is measured because it
    // depends on the font.
    EXPECT_EQ(button.titleEdgeInsets(), (platform::EdgeInsets {0, -24, -25, 0}));
    EXPECT_EQ(button.imageEdgeInsets(), (platform::EdgeInsets {-5 - title.height, 0, 0, -title.width}));
}

} // namespace
} // namespace ostrel::test
