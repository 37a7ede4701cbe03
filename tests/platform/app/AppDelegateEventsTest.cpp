/*
 * Drives the shared Application through its test hooks and compares one log of what the delegate,
 * the observer and the exit function were told. RecordingDelegate and the test lambdas append to
 * the fixture's m_log, so the order of entries is the order of calls. Application is a singleton
 * and is reset on both sides of each test. Work put off until after the current call runs when the
 * test steps m_loop.
 */
#include "platform/app/Application.h"
#include "platform/app/NotificationCenter.h"
#include "platform/loop/RunLoop.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel::platform;

namespace {

// Notes each event as "name" or "name:argument"; answers from fields.
class RecordingDelegate : public ApplicationDelegate {
public:
    explicit RecordingDelegate(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    // Puts the moment of destruction in the same log as the events, so a test can check what came
    // before and after it.
    ~RecordingDelegate() override { m_log.push_back("released"); }

    // The comma operator runs note() first, drops its void result and returns the answer. The
    // other handlers that return true work the same way.
    bool didFinishLaunchingWithOptions(Application&, const UserInfo&) override { return note("launch"), launchAnswer; }
    void applicationWillResignActive(Application&) override { note("willResignActive"); }
    void applicationDidEnterBackground(Application&) override { note("didEnterBackground"); }
    void applicationWillEnterForeground(Application&) override { note("willEnterForeground"); }
    void applicationDidBecomeActive(Application&) override { note("didBecomeActive"); }
    void applicationWillTerminate(Application&) override { note("willTerminate"); }
    void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::vector<std::uint8_t>& token) override
    {
        note("token:" + std::to_string(token.size()));
    }
    void didFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& error) override
    {
        note("tokenError:" + error);
    }
    // at() throws when "k" is absent, so a remote notification sent to this delegate has to carry
    // that key.
    void didReceiveRemoteNotification(Application&, const UserInfo& info) override { note("remote:" + info.at("k")); }
    std::uint32_t supportedInterfaceOrientationsForWindow(Application&, const std::shared_ptr<Window>&) override
    {
        note("orientations");
        return InterfaceOrientationMaskPortrait;
    }
    bool continueUserActivity(Application&, const UserActivity& activity,
                              const std::function<void(const std::vector<std::string>&)>&) override
    {
        return note("activity:" + activity.activityType), true;
    }
    bool handleOpenURL(Application&, const std::string& url) override { return note("handleOpenURL:" + url), true; }
    bool openURLSourceApplication(Application&, const std::string& url, const std::string& source,
                                  const UserInfo&) override
    {
        return note("openURL:" + url + "@" + source), true;
    }
    bool openURLOptions(Application&, const std::string& url, const UserInfo&) override
    {
        return note("openURLOptions:" + url), true;
    }
    void applicationDidReceiveMemoryWarning(Application&) override { note("memoryWarning"); }

    bool launchAnswer = true;

private:
    void note(const std::string& event) { m_log.push_back(event); }
    // Held by reference, so the log has to outlive the delegate, even when the Application holds
    // the last owner.
    std::vector<std::string>& m_log;
};

class AppDelegateEventsTest : public ::testing::Test {
protected:
    void SetUp() override { Application::shared().resetForTesting(); }
    void TearDown() override { Application::shared().resetForTesting(); }
    Application& app() { return Application::shared(); }

    ostrel::test::SteppedLoop m_loop;
    // Fixture members are destroyed after TearDown(), so the log still exists while the
    // Application is being reset.
    std::vector<std::string> m_log;
};

TEST_F(AppDelegateEventsTest, EveryEventReachesTheDelegateBeforeItsNotification)
{
    auto delegate = std::make_shared<RecordingDelegate>(m_log);
    app().setDelegate(delegate);
    // The empty name matches notifications of any name, while the object limits them to those sent
    // by the app. The callback cuts 13 characters, so "UIApplicationDidBecomeActiveNotification"
    // is logged as "note:DidBecomeActiveNotification".
    auto token = NotificationCenter::defaultCenter().addObserver("", &app(), [this](const Notification& n) {
        m_log.push_back("note:" + n.name.substr(13)); // past "UIApplication"
    });

    EXPECT_TRUE(app().finishLaunching());
    // Going to the background from the active state takes two steps, resigning active and then
    // entering the background, so this one call adds four entries to the log.
    app().enterBackground();
    // The way back also has two steps: willEnterForeground and its notification come before
    // didBecomeActive and its own.
    app().becomeActive();
    app().postMemoryWarningForTesting();
    app().willTerminateForTesting();
    app().registerForRemoteNotificationsForTesting({1, 2, 3});
    app().failToRegisterForRemoteNotificationsForTesting("no service");
    app().receiveRemoteNotificationForTesting({{"k", "v"}});
    EXPECT_EQ(app().supportedInterfaceOrientationsForWindow(nullptr), InterfaceOrientationMaskPortrait);
    EXPECT_TRUE(app().continueUserActivityForTesting({"browsing", ""}));
    EXPECT_TRUE(app().handleOpenURLForTesting("a://1"));
    EXPECT_TRUE(app().openURLForTesting("a://2", "com.source", {}));
    EXPECT_TRUE(app().openURLForTesting("a://3", UserInfo {}));
    // The callback captures this and the center is shared, so the observer must go before the
    // fixture does.
    NotificationCenter::defaultCenter().removeObserver(token);

    const std::vector<std::string> expected = {
        "launch",
        "willResignActive",
        "note:WillResignActiveNotification",
        "didEnterBackground",
        "note:DidEnterBackgroundNotification",
        "willEnterForeground",
        "note:WillEnterForegroundNotification",
        "didBecomeActive",
        "note:DidBecomeActiveNotification",
        "memoryWarning",
        "note:DidReceiveMemoryWarningNotification",
        "willTerminate",
        "token:3",
        "tokenError:no service",
        "remote:v",
        "orientations",
        "activity:browsing",
        "handleOpenURL:a://1",
        "openURL:a://2@com.source",
        "openURLOptions:a://3",
    };
    EXPECT_EQ(m_log, expected);

    // Changed after the log was compared, so the second "launch" entry doesn't disturb the
    // expected list.
    delegate->launchAnswer = false;
    EXPECT_FALSE(app().finishLaunching());
}

TEST_F(AppDelegateEventsTest, WithoutADelegateTheSystemDefaultsAnswer)
{
    // With no delegate set, launching counts as accepted, every orientation is allowed and a URL
    // is reported as not handled.
    EXPECT_TRUE(app().finishLaunching());
    EXPECT_EQ(app().supportedInterfaceOrientationsForWindow(nullptr), InterfaceOrientationMaskAll);
    EXPECT_FALSE(app().handleOpenURLForTesting("a://1"));
    EXPECT_FALSE(app().isIdleTimerDisabled());
}

TEST_F(AppDelegateEventsTest, SleepAndIdleTimerAreTheTestsToSet)
{
    std::vector<double> slept;
    // Takes the place of the real sleep. duration<double> counts in seconds, so sleepFor(2.0) is
    // recorded as 2.0.
    app().setSleepForTesting([&slept](std::chrono::duration<double> d) { slept.push_back(d.count()); });
    app().sleepFor(std::chrono::duration<double>(2.0));
    EXPECT_EQ(slept, (std::vector<double> {2.0}));

    app().setIdleTimerDisabled(true);
    EXPECT_TRUE(app().isIdleTimerDisabled());
    app().resetForTesting();
    EXPECT_FALSE(app().isIdleTimerDisabled());
}

TEST_F(AppDelegateEventsTest, ExitRunsAfterTheCurrentCallWithTheDelegateReleasedFirst)
{
    // A weak pointer lets the test see whether the delegate is gone without keeping it alive.
    std::weak_ptr<RecordingDelegate> weak;
    {
        // The local owner ends with this scope, leaving the Application to hold the delegate. Were
        // it still alive at runOnce(), "released" would be missing from the log.
        auto delegate = std::make_shared<RecordingDelegate>(m_log);
        weak = delegate;
        app().setDelegate(delegate);
    }
    // Set before the exit is requested, so the status lands in the log and the test process goes
    // on.
    app().setExitFunction([this](int status) { m_log.push_back("exit:" + std::to_string(status)); });
    // Only schedules the exit, which is why "call returned" is logged first. The single loop turn
    // below then releases the delegate and calls the exit function with 0.
    app().exitAfterCurrentCall(0);
    m_log.push_back("call returned");
    m_loop.runOnce();
    EXPECT_EQ(m_log, (std::vector<std::string> {"call returned", "released", "exit:0"}));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(app().delegate(), nullptr);
}

} // namespace
