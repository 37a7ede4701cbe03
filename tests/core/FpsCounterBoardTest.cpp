// The FPS board and its log panel, over the platform's labels.

#include "runtime/core/FPSBoardIos.h"

#include "platform/text/TextLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "runtime/core/FpsCounter.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"

#include <gtest/gtest.h>

using namespace ostrel;
using platform::Color;
using platform::Rect;

namespace {

// Starts each case with empty options, a reset screen and no leftover static board state. What the
// board code sends to the host is recorded in order as name=value.
class FpsBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOptions();
        platform::Screen::main().resetForTesting();
        FPSBoardIos::resetForTesting();
        // The callback writes into this fixture, so it must not be called once the test object is
        // gone.
        FPSBoardIos::setHostCall(
            [this](const std::string& name, const std::string& value) { hostCalls.push_back(name + "=" + value); });
    }
    void TearDown() override
    {
        FPSBoardIos::resetForTesting();
        clearOptions();
    }

    // At the default height the unit is 15, as in the 450 and 800 rows of the geometry test. That
    // gives the 12-point text and the log offset of 45 (3 * 15) which later cases rely on.
    std::shared_ptr<platform::View> container(double height = 667)
    {
        return std::make_shared<platform::View>(Rect(0, 0, 375, height));
    }

    // A counter whose whole-number rate is `rate`.
    static FpsCounter counterAt(int rate)
    {
        // The first tick only takes the time, so it is not one of the counted frames.
        FpsCounter counter;
        std::int64_t t = 0;
        counter.tick({0, 0});
        for (int i = 0; i < rate; ++i) {
            // Spreads the remainder of the division so that the frames add up to exactly one
            // second. For 59 the quotient is 16949 and 9 us are left over, so the first 9 frames
            // last 16950 us. Without them the sum would be 999991 us, short of the whole second at
            // which the counter computes a rate, and fps() would still be 0.
            t += 1000000 / rate + (i < 1000000 % rate ? 1 : 0);
            counter.tick({t / 1000000, static_cast<std::int32_t>(t % 1000000)});
        }
        return counter;
    }

    std::vector<std::string> hostCalls;
};

} // namespace

TEST_F(FpsBoardTest, GeometryFollowsTheViewHeight)
{
    // Heights 400 and 449 give units 13 and 14, the height over 30 rounded down, with text at 0.75
    // of the unit. From 450 the unit stays at 15 and the text is 12, not 11.25, so 449 and 450 pin
    // the boundary. The width is ten units in each row.
    struct Case {
        double height;
        int unit;
        float textSize;
        int width;
    } cases[] = {
        {400, 13, 9.75f, 130},
        {449, 14, 10.5f, 140},
        {450, 15, 12, 150},
        {800, 15, 12, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        auto view = container(c.height);
        FPSBoardIos::initWithEnabled(true, view, RuntimeOptions::read());
        FPSBoardIos* board = FPSBoardIos::board();
        // Stops the test here, as the lines below dereference the board.
        ASSERT_NE(board, nullptr);
        EXPECT_FLOAT_EQ(board->textSize(), c.textSize);
        EXPECT_EQ(board->fpsLabel()->frame(), Rect(0, 0, c.width, 2 * c.unit));
        EXPECT_EQ(board->versionLabel()->frame(), Rect(0, 2 * c.unit, c.width, c.unit));
        // The log starts below the two-line rate label and the version line, and has no size until
        // a line arrives.
        EXPECT_EQ(board->fpsLog().label()->frame(), Rect(0, 3 * c.unit, 0, 0));
        EXPECT_EQ(board->fpsLabel()->text(), "FPS: 0\nDraw: 0");
        EXPECT_EQ(board->fpsLabel()->numberOfLines(), 2);
        EXPECT_DOUBLE_EQ(board->fpsLabel()->fontSize(), c.textSize);
        EXPECT_EQ(board->fpsLabel()->textColor(), Color::whiteColor());
        EXPECT_EQ(board->fpsLabel()->backgroundColor(), (Color {1, 0, 0, 0.25f}));
        EXPECT_EQ(board->fpsLabel()->superview(), view);
        EXPECT_EQ(view->subviews().size(), 3u);
    }
}

TEST_F(FpsBoardTest, VersionLine)
{
    FPSBoardIos::initWithEnabled(true, container(), RuntimeOptions::read());
    EXPECT_EQ(FPSBoardIos::board()->versionLabel()->text(), "[1.1.2.24082931]");
    // Set before the options are read again and a new board is made. With a framework version
    // present the first bracket holds just 1.1.2 and the second holds that version.
    setOptionValue("ostrel.frameworkVersion", "5.2.1");
    FPSBoardIos::initWithEnabled(true, container(), RuntimeOptions::read());
    EXPECT_EQ(FPSBoardIos::board()->versionLabel()->text(), "[1.1.2][5.2.1]");
}

TEST_F(FpsBoardTest, RateTextAndColour)
{
    auto view = container();
    FPSBoardIos::initWithEnabled(true, view, RuntimeOptions::read());
    FPSBoardIos* board = FPSBoardIos::board();
    // The colour follows the native rate alone: 58 stays white although the script rate is 20, and
    // 40 is orange whether the script rate is 50 or 40.
    struct Case {
        int native, script, draws;
        const char* text;
        Color color;
    } cases[] = {
        {60, 59, 12, "FPS: 60 / 59\nDraw: 12", Color::whiteColor()},
        {58, 20, 12, "FPS: 58 / 20\nDraw: 12", Color::whiteColor()},
        {50, 40, 3, "FPS: 50 / 40\nDraw: 3", Color::yellowColor()},
        {40, 50, 3, "FPS: 40 / 50\nDraw: 3", Color::orangeColor()},
        {40, 40, 3, "FPS: 40 / 40\nDraw: 3", Color::orangeColor()},
        // Outside debug mode the native rate is -1: always orange.
        {-1, 59, 12, "FPS: 59\nDraw: 12", Color::orangeColor()},
    };
    for (const Case& c : cases) {
        board->updateFPS(c.native, c.script, c.draws);
        EXPECT_EQ(board->fpsLabel()->text(), c.text);
        EXPECT_EQ(board->fpsLabel()->textColor(), c.color) << c.text;
    }

    // The same three values leave the label alone.
    board->fpsLabel()->setText("untouched");
    // These are the values of the last row above, so that row has to stay last for this call to
    // count as unchanged.
    board->updateFPS(-1, 59, 12);
    EXPECT_EQ(board->fpsLabel()->text(), "untouched");
}

TEST_F(FpsBoardTest, FrameUpdateShowsNativeRateOnlyInDebugMode)
{
    FPSBoardIos::initWithEnabled(true, container(), RuntimeOptions::read());
    FpsCounter native = counterAt(60);
    FpsCounter script = counterAt(59);
    // Guards the helper: the texts below mean nothing unless the two counters really differ.
    ASSERT_EQ(native.fps(), 60);
    ASSERT_EQ(script.fps(), 59);
    FPSBoardIos::update(true, native, script, 12, 0.016);
    EXPECT_EQ(FPSBoardIos::board()->fpsLabel()->text(), "FPS: 60 / 59\nDraw: 12");
    EXPECT_EQ(FPSBoardIos::board()->fpsLabel()->textColor(), Color::whiteColor());
    // Outside debug mode the native 60 is replaced by -1, which removes the first number and turns
    // white into orange.
    FPSBoardIos::update(false, native, script, 12, 0.016);
    EXPECT_EQ(FPSBoardIos::board()->fpsLabel()->text(), "FPS: 59\nDraw: 12");
    EXPECT_EQ(FPSBoardIos::board()->fpsLabel()->textColor(), Color::orangeColor());
}

TEST_F(FpsBoardTest, GameStartIsReportedOncePerProcessEvenWithoutBoard)
{
    // Never ticked, so its rate is 0. As the script counter it holds the report back, even though
    // the native one already runs at 30.
    FpsCounter idle;
    FpsCounter running = counterAt(30);
    FPSBoardIos::update(false, running, idle, 0, 0.016);
    EXPECT_TRUE(hostCalls.empty());
    FPSBoardIos::update(false, running, running, 0, 0.016);
    // The value is the native rate as the board would get it, hence -1 outside debug mode.
    EXPECT_EQ(hostCalls, std::vector<std::string>({"@ostrelGameStarted=-1"}));
    FPSBoardIos::initWithEnabled(true, container(), RuntimeOptions::read());
    // Neither a new board nor debug mode causes a second report.
    FPSBoardIos::update(true, running, running, 0, 0.016);
    EXPECT_EQ(hostCalls.size(), 1u);
    EXPECT_TRUE(FPSBoardIos::gameStartedReported());

    // Clears the reported flag, which lets this process report once more, now with the native rate
    // of 30. The host call is set again afterwards, with a list of its own.
    FPSBoardIos::resetForTesting();
    std::vector<std::string> calls;
    FPSBoardIos::setHostCall(
        [&](const std::string& name, const std::string& value) { calls.push_back(name + "=" + value); });
    FPSBoardIos::update(true, running, running, 0, 0.016);
    EXPECT_EQ(calls, std::vector<std::string>({"@ostrelGameStarted=30"}));
}

TEST_F(FpsBoardTest, ReplacingDestroyingAndGreenBackground)
{
    auto first = container();
    FPSBoardIos::initWithEnabled(true, first, RuntimeOptions::read());
    // A disabled init leaves the existing board in its view instead of removing it.
    FPSBoardIos::initWithEnabled(false, container(), RuntimeOptions::read());
    EXPECT_EQ(FPSBoardIos::board()->fpsLabel()->superview(), first);

    auto second = container();
    FPSBoardIos::initWithEnabled(true, second, RuntimeOptions::read());
    // The replaced board takes its labels out of the old view.
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(second->subviews().size(), 3u);

    fpsBoardNativeRenderInitialized();
    EXPECT_EQ(FPSBoardIos::board()->fpsLabel()->backgroundColor(), (Color {0, 1, 0, 0.25f}));
    EXPECT_EQ(FPSBoardIos::board()->versionLabel()->backgroundColor(), (Color {0, 1, 0, 0.25f}));

    FPSBoardIos::destroy();
    EXPECT_EQ(FPSBoardIos::board(), nullptr);
    EXPECT_TRUE(second->subviews().empty());
    // Without a board, lines and the renderer's note are dropped.
    fpsBoardLog("lost", 2);
    fpsBoardNativeRenderInitialized();
}

TEST_F(FpsBoardTest, LogLineLivesThirtySecondsOfFrameTime)
{
    FPSBoardIos::initWithEnabled(true, container(), RuntimeOptions::read());
    // Obtained through the current board, so it must not be used after that board is replaced or
    // destroyed.
    FPSLog& log = FPSBoardIos::board()->fpsLog();
    // Sent without a line break; the label text below shows that one is added.
    fpsBoardLog("load a.js error", 2);
    auto label = log.label();
    EXPECT_EQ(label->text(), "load a.js error\n");
    EXPECT_EQ(label->colorAt(0), Color::redColor());
    platform::Size size = platform::TextLayout::measure("load a.js error\n", 12,
                                                        platform::Screen::main().bounds().size);
    EXPECT_EQ(label->frame(), Rect(0, 45, size.width, size.height));
    EXPECT_EQ(label->backgroundColor(), (Color {0, 0, 0, 0.5f}));

    // A long stall still counts one second.
    FpsCounter counter;
    FPSBoardIos::update(false, counter, counter, 0, 100);
    EXPECT_EQ(log.timeStamp(), 1);
    // Adds 28 seconds to the one already counted, which makes 29.
    for (int second = 2; second < 30; ++second)
        log.update(1.0);
    EXPECT_EQ(log.timeStamp(), 29);
    EXPECT_EQ(label->text(), "load a.js error\n");
    // Half seconds add up.
    log.update(0.5);
    // At 29.5 seconds the line is still there; the next half second reaches 30 and removes it.
    EXPECT_EQ(log.itemCount(), 1u);
    log.update(0.5);
    EXPECT_EQ(log.itemCount(), 0u);
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(label->frame(), Rect(0, 45, 0, 0));
}

TEST_F(FpsBoardTest, LogTimeOption)
{
    // Leading digits are used, so "2s" gives 2, and text without a number gives 0.
    struct Case {
        const char* value;
        int lifetime;
    } cases[] = {{"5", 5}, {"2s", 2}, {"soon", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setOptionValue("fps.logTime", c.value);
        FPSBoardIos::initWithEnabled(true, container(), RuntimeOptions::read());
        FPSLog& log = FPSBoardIos::board()->fpsLog();
        FPSBoardIos::sendFpsLog("line\n", 0);
        int seconds = 0;
        // The limit of 100 ends the loop if a line never expires.
        while (log.itemCount() > 0 && seconds < 100) {
            log.update(1);
            ++seconds;
        }
        // Expiry is checked in update, so a line with lifetime 0 still needs one call to go.
        EXPECT_EQ(seconds, std::max(c.lifetime, 1));
    }
}

TEST_F(FpsBoardTest, LinesThatDoNotFitWaitAndTheTextMatchesTheLinesShown)
{
    // Room for 2 lines under the 45-point offset.
    double line = platform::TextLayout::lineHeight(12);
    // The extra half point keeps rounding from deciding whether the second line fits.
    auto view = container(45 + 2 * line + 0.5);
    FPSBoardIos::initWithEnabled(true, view, RuntimeOptions::read());
    // A small view shrinks the board, so make the room explicit.
    FPSLog log(view, 12, 45, 3);
    log.sendLog("one\n", 0);
    log.sendLog("two\nlines\n", 1); // two lines high: waits
    log.sendLog("three\n", 2);      // fits beside "one"
    EXPECT_EQ(log.displayCount(), 2);
    EXPECT_EQ(log.label()->text(), "one\nthree\n");
    // "one\n" takes indexes 0 to 3, so 4 is the first letter of "three".
    EXPECT_EQ(log.label()->colorAt(4), Color::redColor());

    // Three seconds match the lifetime given to the log. The waiting line ages along with the
    // shown ones, so it expires without having been displayed.
    log.update(1);
    log.update(1);
    log.update(1);
    // All three expire together; nothing is shown and nothing is cut wrongly.
    EXPECT_EQ(log.itemCount(), 0u);
    EXPECT_EQ(log.label()->text(), "");

    log.sendLog("a\n", 0);
    // This second of difference matters: "a" ends at 3, while "b c", sent at 1, lasts until 4 and
    // has one second left once there is room.
    log.update(1);
    log.sendLog("b\nc\n", 1); // waits behind "a"
    EXPECT_EQ(log.label()->text(), "a\n");
    log.update(1);
    log.update(1);
    // "a" expires three seconds after it came; then "b c" fits and is shown.
    EXPECT_EQ(log.label()->text(), "b\nc\n");
    EXPECT_EQ(log.label()->colorAt(0), Color::yellowColor());
    EXPECT_EQ(log.displayCount(), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(log.label()->frame().height()), static_cast<float>(2 * line));
}
