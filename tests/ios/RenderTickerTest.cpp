#include "tests/ios/PlayerFixture.h"

#include "platform/loop/DisplayLink.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelRenderTicker.h"

using namespace ostrel;

namespace {

TEST(RenderTickerIntervalTest, SecondsBecomeWholeRefreshes)
{
    test::SteppedLoop loop;
    auto ticker = OstrelRenderTicker::create();
    struct Case {
        double seconds;
        std::int32_t interval;
    };
    // The page's frame-rate setter passes 1 / fps in single precision.
    const Case cases[] = {
        {1.0f / 60, 1}, {1.0f / 30, 2}, {1.0f / 40, 1}, {1.0f / 20, 3}, {0.5, 30}, {1.0 / 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ticker->setAnimationInterval(c.seconds);
        EXPECT_EQ(ticker->interval(), c.interval);
        ASSERT_TRUE(ticker->isRunning());
        EXPECT_EQ(ticker->displayLink()->frameInterval(), std::max(c.interval, 1));
    }
    ticker->stopMainLoop();
    EXPECT_FALSE(ticker->isRunning());
}

class RenderTickerTest : public test::PlayerFixture { };

TEST_F(RenderTickerTest, FramesRunEveryIntervalAndOnlyWhileActive)
{
    useRecordingScripts();
    auto player = startPlayer();
    iOSNativeContext* context = player->getContext();
    player->setAnimationInterval(2.0f / 60);
    m_loop.step(6);
    EXPECT_EQ(context->frameCount(), 3u);

    platform::Application::shared().resignActive();
    m_loop.step(4);
    EXPECT_EQ(context->frameCount(), 3u);
    platform::Application::shared().becomeActive();
    m_loop.step(2);
    EXPECT_EQ(context->frameCount(), 4u);
}

TEST_F(RenderTickerTest, AReloadFromInsideATickRunsNoFrameOfTheOldContext)
{
    // The page asks for the reload in its third tick.
    std::size_t size = 0;
    m_block = test::makeScriptBlock("", "",
                                    "var ticks = 0; ostrel_native.onTick = function () {"
                                    "  if (++ticks == 3) ostrel_native.reload('http://example.test/next/');"
                                    "  return false; };",
                                    &size);
    BuiltinScriptBundle::setBlockForTesting(m_block.data(), m_block.size(), size);
    auto player = startPlayer({{"Entry", "http://example.test/first/"}});
    const platform::GLLayer& layer = *player->eaglView()->layer();

    m_loop.step(3);
    ASSERT_TRUE(player->getContext()->reloadRequested());
    EXPECT_EQ(test::evaluateText(player->getContext(), "ticks"), "3");
    // The page draws nothing: only its first frame, the cleared screen, was presented.
    EXPECT_EQ(layer.presentCount(), 1u);

    // The next refresh carries the reload out and nothing else: one last present of the old
    // context, no frame of either.
    m_loop.step(1);
    iOSNativeContext* fresh = player->getContext();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->reloadRequested());
    EXPECT_EQ(fresh->frameCount(), 0u);
    EXPECT_EQ(layer.presentCount(), 2u);
    EXPECT_EQ(getOptionString("Entry", ""), "http://example.test/next/");

    // The ticker, stopped and started inside its own call, drives the new context.
    m_loop.step(2);
    EXPECT_EQ(fresh->frameCount(), 2u);
    EXPECT_EQ(test::evaluateText(fresh, "ticks"), "2");
    // The new context shows its cleared screen once.
    EXPECT_EQ(layer.presentCount(), 3u);
}

} // namespace
