/*
 * Follows an iOSNativeContext from start to stop: the order in which its parts are made, what the
 * stop releases and what it keeps, when debug mode applies, and how the game's view is fitted to
 * the screen. All tests but the last use a TestContext whose factory methods return stubs; these
 * write to one journal, so the order of creation can be compared as a list of strings. The last
 * test takes the context of a real player instead. Options, log level, work directory, device,
 * screen and application state outlive a context, so the fixture puts them back after each test.
 */
#include "runtime/ios/iOSNativeContext.h"

#include "platform/app/Application.h"
#include "platform/app/Container.h"
#include "platform/device/Device.h"
#include "platform/loop/SerialQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/OstrelSplash.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/ios/OstrelRTRootView.h"
#include "runtime/ios/iOSGLContext.h"
#include "runtime/nr/NativeRendererLibrary.h"
#include "tests/ios/PlayerFixture.h"
#include "tests/support/RecordingCore.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// Only construction and init() are journaled, as separate entries, because other parts are made
// between the two. The remaining methods do nothing, so a context can start without running any
// script.
struct Engine final : IScriptEngine {
    explicit Engine(std::vector<std::string>& journal)
        : journal(journal)
    {
        journal.push_back("make scriptEngine");
    }
    void init() override { journal.push_back("init scriptEngine"); }
    void release() override { }
    void onTouch(int, int, const std::int64_t*, const float*, const float*) override { }
    void enableConsole(bool) override { }
    void requireScript(const std::string&) override { }
    void evaluateScript(const std::string&, const std::string&, std::int32_t) override { }
    void tickPendingReject(bool) override { }
    // Refers to the vector inside TestContext, which is destroyed before its base class. A stub
    // that the base still holds must therefore not write here from its destructor.
    std::vector<std::string>& journal;
};

// Making and creating are journaled apart, which shows that both come before the engine's init().
struct Input final : ITextInput {
    explicit Input(std::vector<std::string>& journal)
        : journal(journal)
    {
        journal.push_back("make textInput");
    }
    void create() override { journal.push_back("create textInput"); }
    std::vector<std::string>& journal;
};

struct Sensors final : ISensors {
    void pauseAll() override { }
    void resumeAll() override { }
};

// Replaces the factory methods that the base calls during start, and leaves the rest of the base's
// behaviour as it is.
class TestContext : public iOSNativeContext {
public:
    // All stubs get a reference to this one vector, so their entries interleave in the true order
    // of the calls.
    std::vector<std::string> journal;
    // Null: the base's choice (the application's first window).
    std::shared_ptr<platform::ViewController> controller;

protected:
    std::unique_ptr<IScriptEngine> makeScriptEngine() override { return std::make_unique<Engine>(journal); }
    std::shared_ptr<ITextInput> makeTextInput() override { return std::make_shared<Input>(journal); }
    std::unique_ptr<ISensors> makeSensors() override
    {
        // running() is sampled at the moment of the call, so the suffix records whether the
        // context already counted as started. Making the sensors too early would change the text
        // and not just its place.
        journal.push_back(std::string("make sensors") + (running() ? " after start" : ""));
        return std::make_unique<Sensors>();
    }
    std::shared_ptr<platform::ViewController> hostViewController() override
    {
        return controller ? controller : iOSNativeContext::hostViewController();
    }
};

class iOSNativeContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared on the way in as well as out, so options set elsewhere cannot influence a start.
        clearOptions();
        m_level = logLevel();
    }
    void TearDown() override
    {
        // A start in debug mode changes the log level, so the earlier one is restored here.
        setLogLevel(m_level);
        FileUtils::reset();
        platform::Device::resetForTesting();
        platform::Screen::main().resetForTesting();
        // Forgets the windows a test made; otherwise one of them could be taken for the
        // application's first window later.
        platform::Application::shared().resetForTesting();
        clearOptions();
    }

    test::TempContainer m_container;
    std::int32_t m_level = 0;
};

TEST_F(iOSNativeContextTest, StartMakesEngineQueueAndInputBeforeTheSystemsAndSensorsAfter)
{
    TestContext context;
    context.start();
    // The whole list is compared, so an extra or repeated call fails as surely as a wrong order.
    EXPECT_EQ(context.journal,
              (std::vector<std::string> {
                  "make scriptEngine",
                  "make textInput",
                  "create textInput",
                  "init scriptEngine",
                  "make sensors after start",
              }));
    ASSERT_NE(context.scriptQueue(), nullptr);
    EXPECT_EQ(context.scriptQueue()->label(), "com.ostrel.jsthread");
    EXPECT_NE(context.sensors(), nullptr);
    EXPECT_FALSE(context.debug());
    context.stop(false);
    // The queue and the sensors stay until the context is deleted.
    EXPECT_NE(context.scriptQueue(), nullptr);
    EXPECT_NE(context.sensors(), nullptr);
}

TEST_F(iOSNativeContextTest, GraphicsServicesAreMadeAtStartAndReleasedAtStop)
{
    setOptionValue("ostrel.logo", "3");
    TestContext context;
    ASSERT_NE(context.rootGLContext(), nullptr);
    // The root GL context exists before the start. Filling its counters with nonzero values makes
    // the zeros below prove that start() resets them.
    context.rootGLContext()->stats() = {9, 4};
    // The option has to be set before it is read here, and the result handed over before start(),
    // which makes the splash from it.
    context.setOptions(RuntimeOptions::read());
    context.start();
    EXPECT_EQ(context.rootGLContext()->stats().drawCalls, 0);
    EXPECT_EQ(context.rootGLContext()->stats().lastFrameDrawCalls, 0);
    ASSERT_NE(dynamic_cast<ImageCache*>(context.imageCache()), nullptr);
    auto* splash = dynamic_cast<OstrelSplash*>(context.splash());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->logoOption(), 3);

    // A kept splash that was paused fades out again after the resume.
    context.pause();
    EXPECT_TRUE(splash->paused());
    context.resume();
    EXPECT_TRUE(splash->fadingOut());

    // The page made a native renderer; the stop tears it down and clears the font caches.
    context.setUseNativeRenderer(true);
    // Makes a renderer exist first, so that the check after the stop shows a real teardown.
    context.nativeRenderer().createRenderer();
    EXPECT_TRUE(context.nativeRendererActive());
    EXPECT_TRUE(context.nativeRenderer().rendererExists());
    // Compared as a difference, because the start or the steps above may already have cleared the
    // caches.
    int clears = context.graphics().fontCacheClearCount();
    context.stop(false);
    EXPECT_FALSE(context.nativeRenderer().rendererExists());
    EXPECT_EQ(context.graphics().fontCacheClearCount(), clears + 1);
    EXPECT_EQ(context.imageCache(), nullptr);
    // The context no longer has a splash, so the raw pointer taken above must not be used after
    // the stop.
    EXPECT_EQ(context.splash(), nullptr);
}

TEST_F(iOSNativeContextTest, DebugModeNeedsTheDirectoryAndADevelopmentBuild)
{
    std::string documents = platform::Container::documentsDirectory();
    struct Case {
        bool development;
        bool directory;
        bool debug;
    };
    // Debug needs both conditions: a development build without the directory stays normal, and so
    // does the directory without a development build.
    for (Case c : {Case {true, true, true}, Case {true, false, false}, Case {false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.development) + std::to_string(c.directory));
        // Set anew for each case, since a debug start leaves the level at 0. Without debug the
        // expected level is this one, 2.
        setLogLevel(static_cast<std::int32_t>(LogLevel::Warning));
        // Given without a trailing slash; getWorkDirectory() returns it with one, as the expected
        // value shows.
        FileUtils::setWorkDirectory(m_container.path() + "/work");
        platform::Device::setDevelopmentBuildForTesting(c.development);
        // The directory made for an earlier case would otherwise still be there and count for this
        // one.
        std::filesystem::remove_all(documents + "/ostrel_internal");
        if (c.directory)
            std::filesystem::create_directories(documents + "/ostrel_internal");

        TestContext context;
        context.start();
        EXPECT_EQ(context.debug(), c.debug);
        EXPECT_EQ(logLevel(), c.debug ? 0 : 2);
        // Otherwise the work directory the player set stands.
        EXPECT_EQ(FileUtils::getWorkDirectory(), c.debug ? documents + "/games/" : m_container.path() + "/work/");
        context.stop(false);
    }
}

TEST_F(iOSNativeContextTest, ResizeCallsThePagesOnResizeWithWidthThenHeight)
{
    TestContext context;
    std::vector<std::string> calls;
    // The context is never started here: the resize needs only a core object to pass the call to.
    context.setCoreObject(std::make_shared<test::RecordingCore>(calls));
    context.onResize(375, 812);
    EXPECT_EQ(calls, (std::vector<std::string> {"onResize 375 812"}));
}

TEST_F(iOSNativeContextTest, FitViewToScreenShowsTheSwappedAspectCentred)
{
    struct Case {
        double screenWidth, screenHeight;
        double x, y, width, height;
    };
    // The frame has the screen's aspect turned round and is as large as fits. For 375 x 812 the
    // width stays 375 and the height is 375 * 375 / 812 = 173.184, which leaves (812 - 173.184) /
    // 2 = 319.408 above it. A square screen is filled completely.
    const Case cases[] = {
        {375, 812, 0, 319.408, 375, 173.184},
        {812, 375, 319.408, 0, 173.184, 375},
        {500, 500, 0, 0, 500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenWidth);
        platform::Screen::main().setBoundsForTesting({0, 0, c.screenWidth, c.screenHeight});
        TestContext context;
        // Given directly, so the context needs no window to find a view.
        context.controller = std::make_shared<platform::ViewController>();
        // The numbers passed do not shape the result: the next test passes zeros for the same 375
        // x 812 screen and expects the same height.
        context.fitViewToScreen(1, 2);
        platform::Rect frame = context.controller->view()->frame();
        EXPECT_NEAR(frame.x(), c.x, 1e-3);
        EXPECT_NEAR(frame.y(), c.y, 1e-3);
        EXPECT_NEAR(frame.width(), c.width, 1e-3);
        EXPECT_NEAR(frame.height(), c.height, 1e-3);
    }
}

TEST_F(iOSNativeContextTest, FitViewToScreenSizesTheFirstWindowsController)
{
    platform::Screen::main().setBoundsForTesting({0, 0, 375, 812});
    auto window = platform::Window::create();
    auto controller = std::make_shared<platform::ViewController>();
    window->setRootViewController(controller);
    TestContext context;
    // No controller was set on this context, so the base's own choice, the first window's, is what
    // gets sized.
    context.fitViewToScreen(0, 0);
    EXPECT_NEAR(controller->view()->frame().height(), 173.184, 1e-3);

    // Without a window there is nothing to size.
    platform::Application::shared().resetForTesting();
    TestContext alone;
    // There is no value to compare; the test passes if the call returns.
    alone.fitViewToScreen(0, 0);
}

class iOSNativeContextPlayerTest : public test::PlayerFixture { };

// The player's GL view may sit in a window other than the application's first: the view sized
// is the one of the controller that shows the game, and the first window is left alone.
TEST_F(iOSNativeContextPlayerTest, FitViewToScreenSizesThePlayersController)
{
    std::shared_ptr<OstrelNativePlayer_ios> player = startPlayer();
    // Created before the game's window, so it is the application's first and the wrong one to
    // size.
    auto firstWindow = platform::Window::create();
    auto firstController = std::make_shared<platform::ViewController>();
    firstWindow->setRootViewController(firstController);
    // Kept so that the check at the end can tell whether the first window's view was touched.
    platform::Rect untouched = firstController->view()->frame();

    auto gameWindow = platform::Window::create();
    auto gameController = std::make_shared<platform::ViewController>();
    gameWindow->setRootViewController(gameController);
    // From here on the player finds gameController through its root view's place in the view tree.
    gameController->view()->addSubview(player->rtRootView());
    ASSERT_EQ(player->getViewController(), gameController);

    // The fixture's screen is 32 x 24 points: the frame becomes 18 x 24, centred.
    player->getContext()->fitViewToScreen(0, 0);
    // The turned aspect is 24 / 32 = 0.75, so a full height of 24 gives a width of 18, and (32 -
    // 18) / 2 = 7 is left on each side.
    platform::Rect frame = gameController->view()->frame();
    EXPECT_NEAR(frame.x(), 7, 1e-3);
    EXPECT_NEAR(frame.y(), 0, 1e-3);
    EXPECT_NEAR(frame.width(), 18, 1e-3);
    EXPECT_NEAR(frame.height(), 24, 1e-3);
    EXPECT_EQ(firstController->view()->frame(), untouched);
    // Undoes the addSubview above, so the player's view is not left attached to a controller that
    // belongs to this test.
    player->rtRootView()->removeFromSuperview();
}

} // namespace
