/*
 * Checks how the application's delegate turns launch, network reports, page calls and system
 * events into calls on the runtime, the SDK and the page. Those calls are recorded in one list, so
 * a test can check their order across all three. Most tests mark the list's length, act, and
 * compare what was added. Time moves only when a test advances it, which makes the timer steps
 * exact. A launch has to come before a network report, and the game must have started before page
 * handlers can be called.
 */
#include "tests/app/ShellFixture.h"

#include "app/ViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

using namespace ostrel;
using namespace std::chrono_literals;
using platform::Reachability;

namespace {

constexpr const char* kStars = "**************************";

// Puts a text between the rows of stars that the shell's log lines carry, so that a test matches
// the whole framed line and not just the words.
std::string framed(const std::string& text)
{
    return kStars + text + kStars;
}

// Adds nothing to the shared fixture. Launching is left to the tests, because some must prepare a
// refusing runtime or a window beforehand.
class AppDelegateTest : public test::ShellFixture { };

TEST_F(AppDelegateTest, LaunchWaitsThenWatchesThenBuildsTheRuntimeAndTheLoadingScreen)
{
    ASSERT_TRUE(launch());
    auto delegate = m_delegate.lock();
    // The sleep comes before the monitor, the monitor before the runtime.
    EXPECT_EQ(m_events,
              (test::Events {"sleep 2.0", "runtime created monitoring", "createEAGLView", "initWithViewController"}));
    // This stays 1 until the first reachable report brings it to 0, which is how later reports are
    // told from the first.
    EXPECT_EQ(delegate->hasNetWork(), 1);
    EXPECT_FALSE(delegate->gameStarted());

    const OstrelNativeConfig& config = m_runtime->config();
    EXPECT_FALSE(config.showFPS());
    EXPECT_EQ(config.fpsLogTime(), 30);
    EXPECT_FALSE(config.disableNativeRender());
    EXPECT_FALSE(config.clearCache());
    EXPECT_TRUE(config.useCutout());

    // The GL view first, the loading picture above it, fading in.
    const auto& subviews = delegate->viewController()->view()->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    EXPECT_EQ(subviews[0], m_runtime->m_glView);
    EXPECT_EQ(subviews[1], app::PHView::getInstance()._imageView());
    // The fade-in takes half a second, which the test of the loading screen waits out before
    // hiding it.
    EXPECT_EQ(platform::Animation::lastDuration(), 0.5);
    EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled());
    // Nothing starts before the network is there, however long it takes.
    advance(60s);
    // An hour would give the same result: the start hangs on a network report, not on a timer.
    EXPECT_EQ(countOf("startGame"), 0u);
}

TEST_F(AppDelegateTest, RuntimeRefusingTheControllerLeavesNoLoadingScreenAndNoTimer)
{
    // Makes the runtime turn the view controller down, so the launch itself reports failure.
    m_initAnswer = false;
    EXPECT_FALSE(launch());
    EXPECT_EQ(app::PHView::getInstance()._imageView(), nullptr);
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
    // The monitor still starts the game; a ready page is never logged in without the timer.
    startGame();
    callHandler("PHSDK_JsReady");
    advance(30s);
    // The game has started and the page is ready, yet 30 seconds pass without a login: the timer
    // that would ask for it was not set up.
    EXPECT_EQ(countOf("sdk logon"), 0u);
}

TEST_F(AppDelegateTest, UnreachableThenReachableTwiceStartsOnceWithTheExactURL)
{
    ASSERT_TRUE(launch());
    auto delegate = m_delegate.lock();
    std::size_t mark = m_events.size();

    // No flags means no connection. It is logged but does not use up the one start, so the next
    // report can still start the game.
    report(0);
    EXPECT_TRUE(m_log.contains("INFO:无网络连接"));
    EXPECT_TRUE(since(mark).empty());

    report(Reachability::Reachable);
    // The entry page is followed by the platform, the SDK type, the bundle's name and its build
    // number, here 7. There is no noNet field, because the network is there by now.
    const std::string url = std::string(kEntryPage) + "?platform=IOS&sdktype=77&g_name=com.example.game&version=7";
    EXPECT_EQ(delegate->finalGameURL(), url);
    EXPECT_TRUE(m_log.contains(framed("网络监测只调用了1次")));
    test::Events expected = {"startGame " + url};
    for (const char* name : {"sendToNative", "@onState", "@onError", "@onJSError", "checkNetWork", "queryGameURL",
                             "download", "exitApp", "PHSDK_Login", "PHSDK_DistroyLoading", "PHSDK_JsReady",
                             "PHSDK_LoginLog", "PHSDK_RegisterLog", "PHSDK_Pay", "PHSDK_OpenActPage"})
        expected.push_back(std::string("register ") + name);
    // The SDK is set up last, after the game has started and the handlers are registered, so its
    // results find a page that can be called.
    expected.push_back("sdk init 123 ABCDEF0123456789ABCDEF0123456789");
    EXPECT_EQ(since(mark), expected);
    EXPECT_EQ(m_sdk->lastDelegate.lock(), delegate);
    EXPECT_EQ(delegate->hasNetWork(), 0);

    // Another reachable report (Wi-Fi to cellular) only logs.
    mark = m_events.size();
    // The cellular flag comes along with the reachable one, so this counts as reachable, but the
    // start has been used up.
    report(Reachability::Reachable | Reachability::IsWWAN);
    EXPECT_TRUE(m_log.contains(framed("网络监测只调用了0次")));
    EXPECT_TRUE(since(mark).empty());
    // Nor does losing the network stop anything.
    report(0);
    EXPECT_TRUE(since(mark).empty());
    EXPECT_TRUE(delegate->gameStarted());
}

TEST_F(AppDelegateTest, GameURLCarriesNoNetOnlyWithoutNetworkAndVersionOneWithoutBuildNumber)
{
    ASSERT_TRUE(launch());
    auto delegate = m_delegate.lock();
    // A second argument of 0 adds noNet=1 ahead of the version; with 1, as below, the field is
    // left out.
    EXPECT_EQ(delegate->formateURL("http://h/p?", 0),
              "http://h/p??platform=IOS&sdktype=77&g_name=com.example.game"
              "&noNet=1&version=7");
    // The bundle is rewritten after the launch and the next address already shows the change, so
    // the build number is read when the address is made and not kept from the launch.
    writeBundle("", false);
    EXPECT_EQ(delegate->formateURL("u", 1), "u?platform=IOS&sdktype=77&g_name=com.example.game&version=1");
}

TEST_F(AppDelegateTest, ReadyPageIsLoggedInAtTheNextTickAndOnlyOnce)
{
    ASSERT_TRUE(launch());
    startGame();
    auto delegate = m_delegate.lock();
    // A tick before the page is ready does nothing.
    advance(5s);
    EXPECT_EQ(countOf("sdk logon"), 0u);

    advance(1s);
    callHandler("PHSDK_JsReady", "ready");
    EXPECT_TRUE(delegate->pageReady());
    // The timer ticks every 5 seconds. The page became ready at 6 seconds, so 3999 ms more stops
    // at 9.999, just short of the tick at 10; the next millisecond reaches it.
    advance(3999ms);
    EXPECT_EQ(countOf("sdk logon"), 0u);
    advance(1ms);
    EXPECT_EQ(countOf("sdk logon YES"), 1u);
    EXPECT_EQ(m_sdk->lastController, delegate->viewController());
    EXPECT_TRUE(m_log.contains(framed("VIZeriVUR开始登录")));

    callHandler("PHSDK_JsReady", "again");
    // A minute holds twelve intervals, and a second ready call in front of them still brings no
    // further login.
    advance(60s);
    EXPECT_EQ(countOf("sdk logon"), 1u);
}

TEST_F(AppDelegateTest, BackgroundAndForegroundPauseAndResumeOnlyAfterTheStartAndAfterTheForward)
{
    ASSERT_TRUE(launch());
    platform::Application& application = platform::Application::shared();
    std::size_t mark = m_events.size();
    application.enterBackground();
    application.becomeActive();
    // Before the game starts there is nothing to pause, so only the forwarded events appear.
    EXPECT_EQ(since(mark),
              (test::Events {"sdk willResignActive", "sdk didEnterBackground", "sdk willEnterForeground",
                             "sdk didBecomeActive"}));

    startGame();
    report(0); // a lost network changes nothing here
    mark = m_events.size();
    application.enterBackground();
    application.becomeActive();
    // The SDK hears of each change before the runtime is paused or resumed. The resume belongs to
    // entering the foreground and therefore comes before the application is active.
    EXPECT_EQ(since(mark),
              (test::Events {"sdk willResignActive", "sdk didEnterBackground", "pause", "sdk willEnterForeground",
                             "resume", "sdk didBecomeActive"}));
}

TEST_F(AppDelegateTest, EveryOtherEventIsForwardedAndURLsAreAlwaysTaken)
{
    ASSERT_TRUE(launch());
    platform::Application& application = platform::Application::shared();
    std::size_t mark = m_events.size();
    application.willTerminateForTesting();
    application.registerForRemoteNotificationsForTesting({1, 2});
    application.failToRegisterForRemoteNotificationsForTesting("denied");
    application.receiveRemoteNotificationForTesting({{"id", "n1"}});
    // The SDK's orientation mask must come back unchanged, so the delegate may not replace it with
    // one of its own.
    m_sdk->orientations = 24;
    EXPECT_EQ(application.supportedInterfaceOrientationsForWindow(nullptr), 24u);
    // The SDK takes none of these; the delegate answers yes all the same.
    EXPECT_TRUE(application.continueUserActivityForTesting({"browsing", ""}));
    // The three ways of opening a URL reach the SDK as three different calls, keeping the source
    // application or the options where there are any.
    EXPECT_TRUE(application.handleOpenURLForTesting("app://a"));
    EXPECT_TRUE(application.openURLForTesting("app://b", "com.pay", {}));
    EXPECT_TRUE(application.openURLForTesting("app://c", platform::UserInfo {}));
    EXPECT_EQ(since(mark),
              (test::Events {"sdk willTerminate", "sdk deviceToken 2", "sdk deviceTokenError denied", "sdk remote n1",
                             "sdk orientations", "sdk activity browsing", "sdk openURL app://a",
                             "sdk openURL app://b from com.pay", "sdk openURL app://c with options"}));
}

TEST_F(AppDelegateTest, MemoryWarningCallsThePageAndIsNotForwarded)
{
    ASSERT_TRUE(launch());
    startGame();
    std::size_t mark = m_events.size();
    platform::Application::shared().postMemoryWarningForTesting();
    // The list holds the page call alone, which also proves that the SDK was not told.
    EXPECT_EQ(since(mark), (test::Events {"page onMemoryWarning "}));
    EXPECT_TRUE(m_log.contains("applicationDidReceiveMemoryWarning..."));
}

TEST_F(AppDelegateTest, PageHandlersAnswerTheNetworkStateAndTheURLAndHideTheLoadingScreen)
{
    ASSERT_TRUE(launch());
    startGame();
    auto delegate = m_delegate.lock();
    std::size_t mark = m_events.size();
    // The state's text is passed to the page as the runtime gives it.
    m_runtime->networkState = "NotReachable";
    callHandler("checkNetWork", "{}");
    callHandler("queryGameURL");
    // These two handlers are registered but cause no call to the page or the SDK, so the list
    // below has no entry for them.
    callHandler("sendToNative", "anything");
    callHandler("download", "anything");
    EXPECT_EQ(since(mark),
              (test::Events {"page onNetSate NotReachable", "page onQueryGameURL " + delegate->finalGameURL()}));

    callHandler("@onState", "{\"state\":\"running\"}");
    callHandler("@onError", "{\"error\":\"load\"}");
    callHandler("@onJSError", "boom");
    EXPECT_TRUE(m_log.contains("Get @onState: {\"state\":\"running\"}"));
    EXPECT_TRUE(m_log.contains("Get @onError: {\"error\":\"load\"}"));
    EXPECT_TRUE(m_log.contains("Get @onJSError: boom"));

    // The page's own values may carry tokens: only their size is logged.
    callHandler("PHSDK_JsReady", "secret-token");
    EXPECT_FALSE(m_log.contains("secret-token"));

    // The picture is held here so that it can still be examined after it has been hidden.
    auto picture = app::PHView::getInstance()._imageView();
    advance(500ms);
    callHandler("PHSDK_DistroyLoading");
    // The page may ask twice; the second call must do no harm while the first fade is still
    // running.
    callHandler("PHSDK_DistroyLoading");
    advance(500ms);
    EXPECT_TRUE(m_log.contains("PHSDK HideLoading"));
    EXPECT_EQ(picture->alpha(), 0);
    // Hiding only fades the picture out: it stays in the view tree, fully transparent.
    EXPECT_EQ(picture->superview(), delegate->viewController()->view());
}

TEST_F(AppDelegateTest, ExitAppEndsWithStatusZeroAfterTheHandlerWithTheRuntimeDestroyed)
{
    ASSERT_TRUE(launch());
    startGame();
    std::size_t mark = m_events.size();
    callHandler("exitApp", "bye");
    // The handler only schedules the end, so that it can return to the runtime before that runtime
    // is destroyed. One turn of the loop then does the rest.
    EXPECT_TRUE(since(mark).empty()) << "the process ended inside the handler";
    m_loop.runOnce();
    EXPECT_EQ(since(mark), (test::Events {"destroy", "exit 0"}));
    // The fixture's pointer is weak, so its expiry shows that nothing else keeps the delegate
    // alive after the exit.
    EXPECT_TRUE(m_delegate.expired());
}

TEST_F(AppDelegateTest, WindowIsTheApplicationsKeyWindowUnlessOneWasSet)
{
    // This window is never made key, so the check fails if the delegate simply takes the first
    // window it finds.
    auto other = platform::Window::create();
    auto key = platform::Window::create();
    key->makeKeyAndVisible();
    ASSERT_TRUE(launch());
    EXPECT_EQ(m_delegate.lock()->window(), key);
}

} // namespace
