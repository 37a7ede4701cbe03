/*
 * Drives the floating ball through its life: creation as one shared instance per facade state,
 * half-hiding when idle, dragging and docking, turning with the device, and opening a menu whose
 * entries build web pages. Time comes from a manual clock that idle() advances, so the four-second
 * idle delay is tested without waiting. Tests usually get the ball from shownBall(), which
 * attaches it to m_root, and the menu appears as a sibling in that same root. Page requests reach
 * a local HTTP server whose handler stores the query parameters under a mutex for the test to
 * read.
 */
#include "tests/sdk/account/AccountFixture.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "sdk/account/ball/SuspendBall.h"
#include "sdk/account/web/VIZeriVURWebView.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempContainer.h"

#include <chrono>
#include <filesystem>

namespace ostrel::test {
namespace {

using namespace std::chrono_literals;
using platform::Rect;

// Keeps the tags in the order they arrive, so a test can check both which entry was reported and
// how often.
class RecordingBallDelegate : public SuspendBallDelegte {
public:
    std::vector<int> tags;
    void suspendBallDidSelectTag(platform::View&, int tag) override { tags.push_back(tag); }
};

class SuspendBallTest : public AccountFixture {
protected:
    // The base set-up runs first because facade() is used at the end. The manual clock is
    // installed before a test can create a ball, so the ball's timers run on it.
    void SetUp() override
    {
        AccountFixture::SetUp();
        platform::Screen::main().resetForTesting();
        platform::DeviceOrientationState::resetForTesting();
        platform::Animation::resetForTesting();
        platform::RunLoop::main().useManualClockForTesting();
        // The handler runs on a server thread while the test reads from its own, so both sides
        // take m_paramsMutex. It answers any page below /view/html/ with the same small body.
        m_server.server().Get(R"(/view/html/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_paramsMutex);
            m_params.assign(request.params.begin(), request.params.end());
            response.set_content("<p>centre</p>", "text/html");
        });
        AccountSettings settings;
        settings.webBaseUrl = m_server.url("");
        settings.forumHost = "bbs.example.com";
        settings.productCodeSuffix = "_123_4";
        facade()->setSettings(settings);
    }
    void TearDown() override
    {
        platform::Screen::main().resetForTesting();
        platform::DeviceOrientationState::resetForTesting();
        AccountFixture::TearDown();
    }
    void setting(const std::string& key, const std::string& value)
    {
        platform::UserDefaults defaults("");
        defaults.setString(key, value);
        defaults.synchronize();
    }
    // Attaching matters: a new ball reports showFunction() as true, and it turns false once the
    // ball is in a view. Only then does the idle timer half-hide it.
    std::shared_ptr<SuspendBall> shownBall()
    {
        auto ball = SuspendBall::createBall(facade()->state());
        m_root->addSubview(ball);
        return ball;
    }
    void idle(std::chrono::milliseconds time) { platform::RunLoop::main().advanceClockForTesting(time); }
    bool menuShown(const std::shared_ptr<SuspendBall>& ball) { return ball->functionMenu()->superview() == m_root; }

    std::vector<std::pair<std::string, std::string>> params()
    {
        std::lock_guard lock(m_paramsMutex);
        return m_params;
    }

    // Declared before m_server, so the mutex and m_params outlive it: members are destroyed in
    // reverse order, and the server's handler uses both.
    std::mutex m_paramsMutex;
    std::vector<std::pair<std::string, std::string>> m_params;
    TempContainer m_container;
    HttpTestServer m_server;
    std::shared_ptr<platform::View> m_root = std::make_shared<platform::View>(Rect {0, 0, 375, 667});
};

TEST_F(SuspendBallTest, OneSharedBallMadeAtItsDefaultFrame)
{
    SuspendBall::removeSuspendBall(facade()->state());
    EXPECT_FALSE(facade()->suspendBallHolder().ball()) << "removing before any ball makes none";

    auto ball = SuspendBall::createBall(facade()->state());
    EXPECT_EQ(ball->frame(), (Rect {0, 150, 60, 60}));
    EXPECT_TRUE(ball->showFunction());
    EXPECT_TRUE(ball->stickToScreen());
    EXPECT_EQ(ball->titleArr(), (std::vector<std::string> {"用户", "礼包", "客服"}));
    EXPECT_EQ(ball->layer().cornerRadius, 30);
    // A later call hands back the existing ball and ignores the frame passed with it.
    EXPECT_EQ(SuspendBall::suspendBallWithFrame(facade()->state(), {5, 5, 10, 10}, nullptr), ball);
    EXPECT_EQ(ball->frame(), (Rect {0, 150, 60, 60})) << "the first call's frame stays";

    idle(10s);
    EXPECT_EQ(ball->qev_x(), 0) << "timers of the initialisation find the flag set and do nothing";
    m_root->addSubview(ball);
    SuspendBall::removeSuspendBall(facade()->state());
    EXPECT_EQ(ball->superview(), nullptr);
}

TEST_F(SuspendBallTest, BallAndMenuShowTheImagesTheBundleShips)
{
    // The images must be in the bundle directory before the ball and its menu are built.
    std::filesystem::copy(sourceDirectory() + "/resources/bundle/VIZERIVUR.bundle", m_bundle + "/VIZERIVUR.bundle");
    auto ball = shownBall();
    EXPECT_TRUE(ball->imageForState(platform::Button::State::Normal));
    const auto& entries = ball->functionMenu()->subviews();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries) {
        // Each entry holds its icon first and its title second; with another order the casts give
        // null and the assertion below stops the test.
        auto icon = std::dynamic_pointer_cast<platform::ImageView>(entry->subviews().at(0));
        auto title = std::dynamic_pointer_cast<platform::Label>(entry->subviews().at(1));
        ASSERT_TRUE(icon && title);
        EXPECT_TRUE(icon->image()) << title->text();
        EXPECT_EQ(title->textAlignment(), 1);
        EXPECT_EQ(title->layer().cornerRadius, 8);
        EXPECT_TRUE(title->layer().masksToBounds);
    }
}

TEST_F(SuspendBallTest, RestingBallHalfHidesAndTapsBringItBackThenOpenTheMenu)
{
    auto ball = shownBall();
    EXPECT_FALSE(ball->showFunction());
    // The two steps bracket the delay: nothing has moved at 3.9 s, and the ball is half hidden at
    // exactly 4 s.
    idle(3900ms);
    EXPECT_EQ(ball->qev_x(), 0);
    idle(100ms);
    // At x = -25 a ball 60 wide still shows 35 points, enough to tap.
    EXPECT_EQ(ball->qev_x(), -25);
    EXPECT_EQ(platform::Animation::lastDuration(), 0.5);

    ASSERT_TRUE(ball->press());
    EXPECT_EQ(ball->qev_x(), 0);
    EXPECT_FALSE(menuShown(ball)) << "the first tap only brings the ball back";
    ASSERT_TRUE(ball->press());
    ASSERT_TRUE(menuShown(ball));
    // The menu starts 5 points right of the ball, 0 + 60 + 5 = 65, and is 41 wide per entry: 3 *
    // 41 = 123.
    EXPECT_EQ(ball->functionMenu()->frame(), (Rect {65, 150, 123, 60}));
    EXPECT_EQ(ball->functionMenu()->subviews().size(), 3u);
    EXPECT_EQ(ball->functionMenu()->subviews()[2]->frame(), (Rect {100, 0, 45, 60})) << "entries 50 apart";
    idle(10s);
    EXPECT_EQ(ball->qev_x(), 0) << "an open menu keeps the ball in place";

    ASSERT_TRUE(ball->press());
    EXPECT_FALSE(menuShown(ball));
    // Closing the menu starts the idle delay afresh, so the ball hides four seconds after the tap.
    idle(4s);
    EXPECT_EQ(ball->qev_x(), -25);
}

TEST_F(SuspendBallTest, ForumEntryWidensTheMenuAndARightBallOpensItToTheLeft)
{
    setting("bbsSwitch", "1");
    auto ball = shownBall();
    ball->setQev_x(375 - 60);
    ASSERT_TRUE(ball->press());
    ASSERT_TRUE(menuShown(ball));
    // The fourth entry makes the width 4 * 41 = 164. On the right side the menu ends 20 points
    // before the ball, so it starts at 315 - 20 - 164 = 131.
    EXPECT_EQ(ball->functionMenu()->frame(), (Rect {315 - 20 - 164, 150, 164, 60}));
}

TEST_F(SuspendBallTest, ReleasedBallKeepsClearOfTheEdgesAndDocks)
{
    auto ball = shownBall();
    ASSERT_TRUE(ball->panRecognizer()->panForTesting({{30, 180}, {120, 300}, {10, 50}}));
    // The ball's centre follows the finger, so releasing at (10, 50) asks for the origin (-20,
    // 20). The x is docked to the left edge at 0 and the y is held at the upper limit of 64.
    EXPECT_EQ(ball->frame(), (Rect {0, 64, 60, 60}));
    EXPECT_EQ(ball->endX(), 0);
    EXPECT_EQ(ball->endY(), 64);
    ASSERT_TRUE(ball->timer());
    EXPECT_TRUE(ball->timer()->isValid());
    idle(4s);
    EXPECT_EQ(ball->qev_x(), -25);

    // Exactly at half the width the ball docks nowhere. Docking starts no timer then, but the
    // drag's own tap step has; the ball rests on the side its last docking says.
    ASSERT_TRUE(ball->panRecognizer()->panForTesting({{0, 100}, {187.5, 300}}));
    EXPECT_EQ(ball->frame(), (Rect {157.5, 270, 60, 60}));
    EXPECT_EQ(ball->endX(), 157.5);
    idle(4s);
    // Resting on the right leaves 25 points of the ball visible at x = 350, while resting on the
    // left leaves 35.
    EXPECT_EQ(ball->qev_x(), 375 - 25);

    ASSERT_TRUE(ball->panRecognizer()->panForTesting({{100, 100}, {370, 660}}));
    // The release asks for y = 660 - 30 = 630, which is held at 667 - 60 = 607 so that the whole
    // ball stays on the screen; x docks to 375 - 60 = 315.
    EXPECT_EQ(ball->frame(), (Rect {315, 607, 60, 60}));
    EXPECT_EQ(platform::Animation::lastDuration(), 0.3) << "docking to the right takes 0.3 s";
    idle(4s);
    EXPECT_EQ(ball->qev_x(), 375 - 25);
}

TEST_F(SuspendBallTest, ANewIdleTimerCancelsThePendingOne)
{
    auto ball = shownBall();
    idle(2s);
    // Called twice at 2 s: each call replaces the pending timer, so only the last one may fire, at
    // 2 + 4 = 6 s. The checks below look at 5 s and at 6 s.
    ball->timerEnd();
    ball->timerEnd();
    idle(3s);
    EXPECT_EQ(ball->qev_x(), 0) << "the older timer would have hidden the ball by now";
    // Counted just before the remaining timer fires, so a timer left over from the first
    // timerEnd() would show as a second animation.
    int before = platform::Animation::count();
    idle(1s);
    EXPECT_EQ(ball->qev_x(), -25);
    idle(10s);
    EXPECT_EQ(platform::Animation::count(), before + 1) << "one half-hide";
}

// One row: the orientation turned to, the screen bounds in force, the point where the drag is
// released, and the frame expected after the turn.
struct OrientationCase {
    platform::DeviceOrientation orientation;
    Rect screen;
    // Where the ball was docked, and where it ends.
    platform::Point docked;
    Rect expected;
};

TEST_F(SuspendBallTest, OrientationChangesMoveTheBallByTheTable)
{
    // A drag to (370, 600) docks at (315, 570). Turning to portrait then moves x to 375 - 50 = 325
    // and y to 667 / 2 = 333.5. In landscape x becomes 667 - 50 = 617 while y stays at 200 - 30 =
    // 170. FaceUp leaves the docked frame alone.
    const OrientationCase cases[] = {
        // Portrait, docked right and low: to the right edge, then to half the height.
        {platform::DeviceOrientation::Portrait, {0, 0, 375, 667}, {370, 600}, {325, 333.5, 60, 60}},
        // Portrait, docked left and high: nothing moves.
        {platform::DeviceOrientation::Portrait, {0, 0, 375, 667}, {10, 200}, {0, 170, 60, 60}},
        // Landscape, docked right: to the right edge only.
        {platform::DeviceOrientation::LandscapeRight, {0, 0, 667, 375}, {660, 200}, {617, 170, 60, 60}},
        {platform::DeviceOrientation::FaceUp, {0, 0, 375, 667}, {370, 600}, {315, 570, 60, 60}},
    };
    auto ball = shownBall();
    for (const OrientationCase& c : cases) {
        platform::DeviceOrientationState::resetForTesting();
        platform::Screen::main().setBoundsForTesting(c.screen);
        ASSERT_TRUE(ball->panRecognizer()->panForTesting({{100, 300}, c.docked}));
        platform::DeviceOrientationState::setForTesting(platform::DeviceOrientation::LandscapeLeft);
        // The turn to LandscapeLeft may itself have moved the ball, so it is docked again. The
        // expected frame then depends on the last turn alone.
        ball->panRecognizer()->panForTesting({{100, 300}, c.docked});
        platform::DeviceOrientationState::setForTesting(c.orientation);
        EXPECT_EQ(ball->frame(), c.expected) << "docked at " << c.docked.x << "," << c.docked.y;
        EXPECT_TRUE(ball->timer() && ball->timer()->isValid());
    }
}

TEST_F(SuspendBallTest, MenuEntryTellsTheDelegateAndBuildsItsPageWithEncodedValues)
{
    // The token holds a space, an ampersand and an equals sign, which would break the query if
    // sent raw. They must appear as %20, %26 and %3D in the address and come back unchanged on the
    // server.
    setting("token", "t k&x=1");
    setting("VTGAMEappId", "77");
    auto listener = std::make_shared<RecordingBallDelegate>();
    auto ball = SuspendBall::suspendBallWithFrame(facade()->state(), {0, 150, 60, 60}, listener);
    auto host = std::make_shared<RecordingAccountDelegate>();
    ball->setVTDelegate(host);
    m_root->addSubview(ball);
    ASSERT_TRUE(ball->press());
    auto entry = ball->functionMenu()->subviews()[1];
    ASSERT_EQ(entry->tag(), 61);
    auto tap = std::dynamic_pointer_cast<platform::TapGestureRecognizer>(entry->gestureRecognizers().at(0));
    ASSERT_TRUE(tap);
    // The handler is called directly because its return value is the page. The delegate is told of
    // the tag in the same call.
    auto page = std::dynamic_pointer_cast<VIZeriVURWebView>(ball->menuBtnClicked(*tap));
    EXPECT_EQ(listener->tags, std::vector<int> {61});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->outLoginDelegate(), host);
    EXPECT_EQ(page->superview(), nullptr) << "the host decides where the page goes";
    EXPECT_EQ(page->webUrl(),
              m_server.url("/view/html/giftCenter.html?appType=ios&token=t%20k%26x%3D1&appInfo=77_123_4"));
    // The server counts a request before its handler has read the parameters: wait for those.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !params().empty(); }, 60s));
    using Param = std::pair<std::string, std::string>;
    // The address has the order appType, token, appInfo, but httplib keeps parameters in a map
    // sorted by key, so they arrive alphabetically.
    EXPECT_EQ(params(), (std::vector<Param> {{"appInfo", "77_123_4"}, {"appType", "ios"}, {"token", "t k&x=1"}}));

    // The forum page uses forumHost instead of webBaseUrl but the same three parameters. A tag
    // without a page, such as 64, gives an empty address.
    EXPECT_EQ(SuspendBall::pageAddressForTag(facade()->state(), 63),
              "https://bbs.example.com/?appType=ios&token=t%20k%26x%3D1&appInfo=77_123_4");
    EXPECT_EQ(SuspendBall::pageAddressForTag(facade()->state(), 64), "");
    EXPECT_EQ(platform::UserDefaults("").stringForKey("token"), "t k&x=1") << "only read";
}

TEST_F(SuspendBallTest, BallKeptPastItsFacadeOpensNoPageAndTheNextFacadeMakesANewBall)
{
    auto ball = shownBall();
    ASSERT_TRUE(ball->press());
    auto entry = ball->functionMenu()->subviews()[0];
    auto tap = std::dynamic_pointer_cast<platform::TapGestureRecognizer>(entry->gestureRecognizers().at(0));
    ASSERT_TRUE(tap);
    // This first call proves that the entry does open a page, so the null result after the reset
    // can only come from the lost state.
    ASSERT_TRUE(ball->menuBtnClicked(*tap)) << "the ball's pages come from its facade's state";

    // The host still shows the ball while the SDK starts over: the ball may not reach into the
    // state that went with the old facade.
    VIZeriVUR::resetForTesting();
    EXPECT_EQ(ball->menuBtnClicked(*tap), nullptr);
    EXPECT_FALSE(facade()->suspendBallHolder().ball());
    // The old ball is still held here, so its address cannot be reused and comparing the pointers
    // is meaningful.
    EXPECT_NE(SuspendBall::createBall(facade()->state()), ball);
}

} // namespace
} // namespace ostrel::test
