#include "tests/ios/PlayerFixture.h"

#include "platform/app/NotificationCenter.h"
#include "platform/device/Device.h"
#include "platform/gl/ScopedCurrentContext.h"
#include "runtime/core/SystemLog.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/iOSGLContext.h"
#include "tests/graphics/gl/GlCallLog.h"

#include <chrono>
#include <thread>

using namespace ostrel;

namespace {

// The screen's GL context as the decision sees it.
struct FakeGL final : IGLContext {
    bool submitted = false;
    ICanvasContext* context = nullptr;
    bool frameSubmitted() const override { return submitted; }
    ICanvasContext* renderContext() const override { return context; }
    void setRenderContext(ICanvasContext* c) override { context = c; }
    void setDrawingBufferSource(std::uint32_t, bool, std::int32_t, std::int32_t) override { submitted = true; }
    void presentDrawingBuffer() override { }
};

struct FakeCanvasContext final : ICanvasContext {
    std::int32_t kind() const override { return KindWebGL; }
    void commit() override { }
    std::uint32_t textureId() const override { return 0; }
};

// ostrel_native's onTick answers whether animation-frame callbacks ran.
struct FakeCore final : ICoreObject {
    bool ticked = false;
    void callMethod(const char*) override { }
    bool callBoolMethod(const char*, double) override { return ticked; }
};

class DecisionContext : public NativeContext {
public:
    FakeGL* gl = nullptr;
    DecisionContext()
    {
        auto fake = std::make_unique<FakeGL>();
        gl = fake.get();
        setGLContext(std::move(fake));
    }
};

TEST(FrameLoopDecisionTest, PresentDecisionTable)
{
    struct Case {
        std::int32_t state;
        bool renderContext;
        bool submitted;
        bool ticked;
        bool present;
        std::int32_t stateAfter;
    };
    // Before "running" and without a render context every frame is presented; in the running
    // state a frame whose callbacks ran but handed nothing to the screen keeps the old picture.
    const Case cases[] = {
        {2, false, false, false, true, 2}, {2, false, false, true, true, 2}, {2, true, false, true, true, 2},
        {2, true, true, true, true, 3},    {3, false, false, true, true, 3}, {3, false, true, true, true, 3},
        {3, true, false, false, true, 3},  {3, true, false, true, false, 3}, {3, true, true, false, true, 3},
        {3, true, true, true, true, 3},
    };
    FakeCanvasContext canvas;
    std::vector<std::string> reports;
    ExternalInterface::setSinkForTesting(
        [&reports](const std::string& handler, const std::string& value) { reports.push_back(handler + value); });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.state << c.renderContext << c.submitted << c.ticked);
        DecisionContext context;
        context.start();
        auto core = std::make_shared<FakeCore>();
        core->ticked = c.ticked;
        context.setCoreObject(core);
        context.setState(c.state);
        context.gl->context = c.renderContext ? &canvas : nullptr;
        context.gl->submitted = c.submitted;
        reports.clear();
        EXPECT_EQ(context.update(0.016f), c.present);
        EXPECT_EQ(context.state(), c.stateAfter);
        // The move to running is reported once, by the frame that made it.
        bool reportedRunning = std::count(reports.begin(), reports.end(), "@onState{\"state\":\"running\"}") == 1;
        EXPECT_EQ(reportedRunning, c.state == 2 && c.stateAfter == 3);
        context.stop(false);
    }
    ExternalInterface::setSinkForTesting({});
}

class FrameLoopTest : public test::PlayerFixture { };

std::size_t countCalls(const GlCallLog& log, const std::string& name)
{
    return static_cast<std::size_t>(std::count_if(log.calls().begin(), log.calls().end(), [&](const std::string& call) {
        return call == name || call.rfind(name + " ", 0) == 0;
    }));
}

TEST_F(FrameLoopTest, AnEmptyRuntimePresentsOnlyItsClearedFirstFrame)
{
    auto player = startPlayer();
    iOSNativeContext* context = player->getContext();
    const platform::GLLayer& layer = *player->eaglView()->layer();
    m_loop.step(1);
    // The first frame after a start measures nothing.
    EXPECT_EQ(context->frameTime(), 0.0);
    EXPECT_EQ(layer.presentCount(), 1u);

    // From then on frames that draw nothing make no GL clear and no present.
    GlCallLog log;
    m_loop.step(119);
    EXPECT_EQ(context->frameCount(), 120u);
    EXPECT_EQ(layer.presentCount(), 1u);
    EXPECT_EQ(countCalls(log, "glClear"), 0u);
    // The screen storage was laid out and the present showed the cleared screen.
    ASSERT_EQ(layer.screenImage().width(), 32);
    ASSERT_EQ(layer.screenImage().height(), 24);
    EXPECT_EQ(layer.screenImage().pixel(5, 5), 0x000000FFu);
}

// The frame's time is how far the display link's timestamp moved: stepped refreshes are
// sixtieths of a second however long the machine takes, while the board's counter goes on
// measuring real time. A pause never reaches the frame as one long step.
TEST_F(FrameLoopTest, FrameTimeFollowsTheDisplayLinkAndSkipsPauses)
{
    useRecordingScripts();
    auto player = startPlayer();
    iOSNativeContext* context = player->getContext();
    // What the frame hands to timers, media, touches and the splash.
    auto dt = [context] { return static_cast<float>(context->frameTime()); };
    m_loop.step(1);
    EXPECT_EQ(context->frameTime(), 0.0) << "the first frame after a start measures nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    m_loop.step(1);
    EXPECT_FLOAT_EQ(dt(), 1.0f / 60);
    FpsCounter::Time real = context->nativeFpsCounter().delta();
    EXPECT_GE(real.seconds * 1000000 + real.microseconds, 40000) << "the board's rate is real time";

    // Two refreshes a frame: twice the time.
    player->setAnimationInterval(1.0 / 30);
    m_loop.step(2);
    EXPECT_FLOAT_EQ(dt(), 2.0f / 60);

    player->pause();
    m_loop.step(1800);
    player->resume();
    player->setAnimationInterval(1.0 / 60);
    m_loop.step(1);
    EXPECT_FLOAT_EQ(dt(), 2.0f / 60) << "the first frame after a resume keeps the last time";
    m_loop.step(1);
    EXPECT_FLOAT_EQ(dt(), 1.0f / 60);
}

// Fills the screen's colour renderbuffer between frames, as a page's drawing would: through
// the state record, which counts the clear as drawing.
void fillScreen(iOSGLContext* root, float r, float g, float b)
{
    platform::ScopedCurrentContext scope(root->eaglContext());
    glBindFramebuffer(GL_FRAMEBUFFER, root->getDefaultFramebuffer());
    glClearColor(r, g, b, 1);
    GlStateShadow::clear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, root->stateShadow()->boundFramebuffer());
}

TEST_F(FrameLoopTest, FramesThatDrewNothingAfterCallbacksKeepThePicture)
{
    // A page whose onTick ran callbacks: in the running state with a render context and
    // nothing handed over, the frame is not presented.
    useRecordingScripts();
    // No page: a failed Entry download would put the runtime into its error state mid-test.
    OstrelNativePlayer_ios::launchServices().requestEntryPage = nullptr;
    auto player = startPlayer();
    iOSNativeContext* context = player->getContext();
    test::evaluateText(context, "ostrel_native.onTick = function () { return true; }");
    FakeCanvasContext canvas;
    context->rootGLContext()->setRenderContext(&canvas);
    context->setState(NativeContext::StateRunning);
    const platform::GLLayer& layer = *player->eaglView()->layer();
    m_loop.step(5);
    EXPECT_EQ(context->frameCount(), 5u);
    EXPECT_EQ(layer.presentCount(), 0u);
    // Without callbacks a frame is presented when something drew, and only then.
    test::evaluateText(context, "ostrel_native.onTick = function () { return false; }");
    for (int frame = 0; frame < 2; ++frame) {
        fillScreen(context->rootGLContext(), 0, 1, 0);
        m_loop.step(1);
    }
    EXPECT_EQ(layer.presentCount(), 2u);
    m_loop.step(3);
    EXPECT_EQ(layer.presentCount(), 2u);
    EXPECT_EQ(layer.screenImage().pixel(3, 3), 0x00FF00FFu);
    context->rootGLContext()->setRenderContext(nullptr);
}

TEST_F(FrameLoopTest, ScreenshotsShowTheLastPresentedPicture)
{
    useRecordingScripts();
    OstrelNativePlayer_ios::launchServices().requestEntryPage = nullptr;
    auto player = startPlayer();
    iOSNativeContext* context = player->getContext();
    iOSGLContext* root = context->rootGLContext();
    FakeCanvasContext canvas;
    root->setRenderContext(&canvas);
    context->setState(NativeContext::StateRunning);
    const platform::GLLayer& layer = *player->eaglView()->layer();
    auto drawNothing = [&] { test::evaluateText(context, "ostrel_native.onTick = function () { return true; }"); };
    auto presentAll = [&] { test::evaluateText(context, "ostrel_native.onTick = function () { return false; }"); };

    // A frame that is not presented leaves the screen storage as it is, so a picture put
    // there before the next presented frame is what that frame shows.
    drawNothing();
    m_loop.step(1);
    fillScreen(root, 1, 0, 0);
    presentAll();
    m_loop.step(1);
    std::uint64_t presents = layer.presentCount();

    // Frames that drew nothing clear the storage and present nothing; the screenshot taken
    // only now still holds the drawn picture.
    drawNothing();
    m_loop.step(3);
    EXPECT_EQ(layer.presentCount(), presents);
    ASSERT_EQ(layer.screenImage().width(), 32);
    for (auto [x, y] : {std::pair {0, 0}, {31, 0}, {0, 23}, {31, 23}})
        EXPECT_EQ(layer.screenImage().pixel(x, y), 0xFF0000FFu) << x << "," << y;

    // The next drawn picture replaces it in the same image, and asking twice reads the same.
    fillScreen(root, 0, 0, 1);
    presentAll();
    m_loop.step(1);
    EXPECT_EQ(layer.screenImage().pixel(7, 7), 0x0000FFFFu);
    drawNothing();
    m_loop.step(2);
    EXPECT_EQ(layer.screenImage().pixel(7, 7), 0x0000FFFFu);
    root->setRenderContext(nullptr);
}

TEST_F(FrameLoopTest, TheScreenClearLeavesThePagesGLStateAndClearsTheWholeScreen)
{
    useRecordingScripts();
    OstrelNativePlayer_ios::launchServices().requestEntryPage = nullptr;
    auto player = startPlayer();
    iOSNativeContext* context = player->getContext();
    iOSGLContext* root = context->rootGLContext();
    const platform::GLLayer& layer = *player->eaglView()->layer();
    m_loop.step(1);
    // The page set its clear colour once, scissors a corner and masks alpha, as a WebGL game may.
    {
        platform::ScopedCurrentContext scope(root->eaglContext());
        root->makeCurrent();
        GlStateShadow::clearColor(0, 1, 0, 1);
        GlStateShadow::enable(GL_SCISSOR_TEST);
        GlStateShadow::scissor(0, 0, 4, 4);
        GlStateShadow::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    }
    fillScreen(root, 1, 0, 0);
    m_loop.step(1);
    // Only the bottom-left corner was filled; the next drawn frame starts from a wholly cleared screen.
    EXPECT_EQ(layer.screenImage().pixel(1, 22), 0xFF0000FFu);
    EXPECT_EQ(layer.screenImage().pixel(10, 10), 0x000000FFu);
    {
        platform::ScopedCurrentContext scope(root->eaglContext());
        GLfloat color[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
        EXPECT_EQ(color[1], 1.0f);
        EXPECT_EQ(color[0], 0.0f);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        GLboolean mask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_FALSE(mask[3]);
        // The page's clear: the colour it set, in its corner, on storage the frame loop cleared.
        glBindFramebuffer(GL_FRAMEBUFFER, root->getDefaultFramebuffer());
        GlStateShadow::clear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, root->stateShadow()->boundFramebuffer());
    }
    m_loop.step(1);
    EXPECT_EQ(layer.screenImage().pixel(1, 22), 0x00FF00FFu);
    EXPECT_EQ(layer.screenImage().pixel(10, 10), 0x000000FFu);
}

std::vector<std::string>* s_lines = nullptr;

void captureLine(std::string_view line)
{
    if (s_lines)
        s_lines->emplace_back(line);
}

TEST_F(FrameLoopTest, MemoryWarningIsLoggedOncePerLowPeriodAndReachesTheImageCache)
{
    platform::Device::setPhysicalMemoryForTesting(1000ull << 20);
    platform::Device::setResidentMemoryForTesting(900ull << 20);
    useRecordingScripts();
    // The script memory limit reads the same made-up figures; it is not what this test watches.
    auto player = startPlayer({{"script.memoryLimitMB", "4096"}});
    auto* cache = dynamic_cast<ImageCache*>(player->getContext()->imageCache());
    ASSERT_NE(cache, nullptr);

    std::vector<std::string> lines;
    s_lines = &lines;
    SystemLogSink previous = setSystemLogSink(&captureLine);
    auto warnings = [&lines] {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find(":WARNING:getMemoryWarning") != std::string::npos;
        });
    };
    platform::Application::shared().postMemoryWarningForTesting();
    m_loop.step(4);
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(cache->lowMemory());
    // A warning during the period begins it again: one more line.
    platform::Application::shared().postMemoryWarningForTesting();
    m_loop.step(3);
    EXPECT_EQ(warnings(), 2);
    // Resident memory under 40 % of physical ends the period.
    platform::Device::setResidentMemoryForTesting(100ull << 20);
    m_loop.step(1);
    EXPECT_FALSE(cache->lowMemory());
    setSystemLogSink(previous);
    s_lines = nullptr;
    platform::Device::resetForTesting();
}

} // namespace
