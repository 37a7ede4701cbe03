/*
 * Lets a test launch an AppDelegate and read back, in order, what it did to its surroundings. The
 * two recorders, the runtime factory and the sleep and exit hooks append strings to the one
 * m_events vector, so order can be checked across them. SetUp() prepares the process and a
 * temporary bundle, launch() hands the delegate to the application, and report() feeds it network
 * changes. callHandler() plays the page's side through the handlers registered with the runtime.
 * startGame() needs launch() first, and callHandler() needs the runtime factory to have run,
 * because m_delegate and m_runtime are filled in there.
 */
#pragma once

// The shell with stand-ins: a recording runtime facade and a recording account SDK
// that write into one event list, the main loop on a manual clock, the probe host's
// reachability set by the test, the application's sleep and exit recorded, a bundle
// of our own (build number 7 unless a test writes another Info.plist) and the log
// captured at INFO. Everything process-wide is put back afterwards.

#include "app/AccountSdk.h"
#include "app/AppDelegate.h"
#include "app/AppSettings.h"
#include "app/GameRuntime.h"
#include "app/PHView.h"
#include "platform/app/Application.h"
#include "platform/app/Bundle.h"
#include "platform/loop/RunLoop.h"
#include "platform/net/HostReachability.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "runtime/core/Log.h"
#include "tests/graphics/LogCapture.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

using Events = std::vector<std::string>;

// Holds the event list by reference, so the list has to outlive the runtime, which belongs to
// whoever called the factory in launch().
class RecordingRuntime : public app::GameRuntime {
public:
    explicit RecordingRuntime(Events& events)
        : m_events(events)
    {
    }
    OstrelNativeConfig& config() override { return m_config; }
    std::shared_ptr<platform::View> createEAGLView() override
    {
        m_events.push_back("createEAGLView");
        // Each call makes a new view; m_glView keeps the latest one alive so a test can compare it
        // with what the shell shows.
        m_glView = std::make_shared<platform::View>();
        return m_glView;
    }
    bool initWithViewController(const std::shared_ptr<platform::ViewController>&) override
    {
        m_events.push_back("initWithViewController");
        return initAnswer;
    }
    void startGame(const std::string& url) override { m_events.push_back("startGame " + url); }
    void pause() override { m_events.push_back("pause"); }
    void resume() override { m_events.push_back("resume"); }
    void setExternalInterface(const std::string& name, Handler handler) override
    {
        m_events.push_back("register " + name);
        // A second registration under the same name replaces the handler here, but adds another
        // entry to registrationOrder.
        handlers[name] = std::move(handler);
        registrationOrder.push_back(name);
    }
    void callExternalInterface(const std::string& name, const std::string& value) override
    {
        m_events.push_back("page " + name + " " + value);
    }
    // Answers from a field the test may change at any time, and leaves no event behind.
    std::string getNetworkState() override { return networkState; }
    void destroy() override { m_events.push_back("destroy"); }

    bool initAnswer = true;
    std::string networkState = "NotReachable";
    std::map<std::string, Handler> handlers;
    // The map sorts by name, so the order of the calls is kept separately here.
    std::vector<std::string> registrationOrder;
    std::shared_ptr<platform::View> m_glView;

private:
    Events& m_events;
    OstrelNativeConfig m_config;
};

// Answers nothing by itself: it keeps the latest delegate, so a test can lock lastDelegate and
// send the SDK's replies when it chooses.
class RecordingAccountSdk : public app::AccountSdk {
public:
    explicit RecordingAccountSdk(Events& events)
        : m_events(events)
    {
    }
    void initWithConfig(const std::string& appId, const std::string& appKey,
                        const std::weak_ptr<app::AccountSdkDelegate>& delegate) override
    {
        m_events.push_back("sdk init " + appId + " " + appKey);
        lastDelegate = delegate;
    }
    void logonWithController(const std::shared_ptr<platform::ViewController>& controller, bool isAutoLogon,
                             const std::weak_ptr<app::AccountSdkDelegate>& delegate) override
    {
        m_events.push_back(std::string("sdk logon ") + (isAutoLogon ? "YES" : "NO"));
        lastController = controller;
        lastDelegate = delegate;
    }
    void logoutWithController(const std::shared_ptr<platform::ViewController>& controller,
                              const std::weak_ptr<app::AccountSdkDelegate>& delegate) override
    {
        note("logout");
        lastController = controller;
        lastDelegate = delegate;
    }
    void updateWithRoleInfo(const VIZeriVURGameRoleInfo& role) override
    {
        note("role");
        roles.push_back(role);
    }
    void payWithOrderInfo(const VIZeriVURPayOrderInfo& order, const VIZeriVURGameRoleInfo& role,
                          const std::weak_ptr<app::AccountSdkDelegate>& delegate) override
    {
        // An order without an amount is recorded as "sdk pay (null)".
        note("pay " + order.amount().value_or("(null)"));
        orders.push_back(order);
        // Role updates and payments share this list, so its positions do not match those in
        // orders: one update followed by one payment leaves two roles and one order.
        roles.push_back(role);
        lastDelegate = delegate;
    }
    void openActPageWithController(const std::shared_ptr<platform::ViewController>& controller,
                                   const std::optional<std::string>& entryId,
                                   const std::optional<std::string>& entryType, const std::string& showScreen,
                                   const std::weak_ptr<app::AccountSdkDelegate>& delegate) override
    {
        // With entry id "5", no entry type and showScreen "1", the event reads "sdk actPage 5
        // (null) 1 with controller". The controller itself is not stored, only whether there was
        // one.
        note("actPage " + entryId.value_or("(null)") + " " + entryType.value_or("(null)") + " " + showScreen
             + (controller ? " with controller" : " without controller"));
        lastDelegate = delegate;
    }
    void applicationWillResignActive() override { note("willResignActive"); }
    void applicationDidEnterBackground() override { note("didEnterBackground"); }
    void applicationWillEnterForeground() override { note("willEnterForeground"); }
    void applicationDidBecomeActive() override { note("didBecomeActive"); }
    void applicationWillTerminate() override { note("willTerminate"); }
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token) override
    {
        // Only the token's length is recorded: 32 bytes give "sdk deviceToken 32".
        note("deviceToken " + std::to_string(token.size()));
    }
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) override
    {
        note("deviceTokenError " + error);
    }
    // The notification a test sends has to carry an "id" entry, since the event is built from it.
    void didReceiveRemoteNotification(const platform::UserInfo& info) override { note("remote " + info.at("id")); }
    std::uint32_t supportedInterfaceOrientationsForWindow(const std::shared_ptr<platform::Window>&) override
    {
        note("orientations");
        return orientations;
    }
    bool continueUserActivity(const platform::UserActivity& activity,
                              const platform::RestorationHandler& restoration) override
    {
        // The parameter hides the field of the same name, hence this->. The handler is kept so
        // that a test can call it later.
        this->restoration = restoration;
        // The comma operator records the event first and then yields false, so the recorder
        // reports the activity as not handled. The openURL methods below do the same.
        return note("activity " + activity.activityType), false;
    }
    bool openURL(const std::string& url) override { return note("openURL " + url), false; }
    bool openURLSourceApplication(const std::string& url, const std::string& source, const platform::UserInfo&) override
    {
        return note("openURL " + url + " from " + source), false;
    }
    bool openURLOptions(const std::string& url, const platform::UserInfo&) override
    {
        return note("openURL " + url + " with options"), false;
    }

    std::uint32_t orientations = 2;
    platform::RestorationHandler restoration;
    std::vector<VIZeriVURGameRoleInfo> roles;
    std::vector<VIZeriVURPayOrderInfo> orders;
    std::shared_ptr<platform::ViewController> lastController;
    // Weak, so the recorder does not prolong the delegate's life; lock() gives null once it is
    // gone.
    std::weak_ptr<app::AccountSdkDelegate> lastDelegate;

private:
    // The prefix keeps SDK events apart from the runtime's and the application's in the shared
    // list.
    void note(const std::string& what) { m_events.push_back("sdk " + what); }
    Events& m_events;
};

class ShellFixture : public ::testing::Test {
protected:
    // settings(), report() and the monitoring checks have to use this same name, or the flags
    // would be set for a host the delegate does not watch.
    static constexpr const char* kProbeHost = "probe.test";
    static constexpr const char* kEntryPage = "https://entry.test/game/index.html";

    void SetUp() override
    {
        platform::RunLoop::main().useManualClockForTesting();
        // Read before the level is changed, otherwise TearDown() would put back INFO instead of
        // the earlier level.
        m_logLevel = logLevel();
        setLogLevel(static_cast<std::int32_t>(LogLevel::Info));
        // The resets come before the hooks are installed, so they cannot undo them.
        platform::Application::shared().resetForTesting();
        platform::HostReachability::resetForTesting();
        platform::Animation::resetForTesting();
        platform::Screen::main().resetForTesting();
        app::PHView::resetForTesting();
        // Records the sleep instead of waiting. The text is cut to three characters, not rounded:
        // 2 seconds gives "sleep 2.0" and 0.25 gives "sleep 0.2". The suffix tells whether the
        // probe host was being monitored at that moment.
        platform::Application::shared().setSleepForTesting([this](std::chrono::duration<double> d) {
            m_events.push_back("sleep " + std::to_string(d.count()).substr(0, 3)
                               + (platform::HostReachability::isMonitoringForTesting(kProbeHost) ? " monitoring" : ""));
        });
        // The hook returns to its caller instead of ending the process, so the test can go on to
        // check the status.
        platform::Application::shared().setExitFunction(
            [this](int status) { m_events.push_back("exit " + std::to_string(status)); });
        writeBundle("7", true);
    }

    void TearDown() override
    {
        // Drops only a weak reference; launch() left ownership with the application.
        m_delegate.reset();
        platform::Application::shared().resetForTesting();
        platform::HostReachability::resetForTesting();
        platform::Animation::resetForTesting();
        app::PHView::resetForTesting();
        // Cleared before the bundle is reset, so that a lookup after the reset cannot find the
        // temporary directory through it.
        unsetenv("OSTREL_BUNDLE");
        platform::Bundle::main().resetForTesting();
        std::error_code ec;
        // The path is empty when no directory could be made. The error code overload keeps a
        // failed removal from throwing.
        if (!m_bundle.empty())
            std::filesystem::remove_all(m_bundle, ec);
        setLogLevel(m_logLevel);
    }

    // A bundle with the given build number (none: an Info.plist without one) and, when
    // asked, the loading screen's pictures from the source tree.
    void writeBundle(const std::string& buildNumber, bool pictures)
    {
        // One directory serves the whole test: later calls rewrite Info.plist in place, and
        // TearDown() has a single path to remove.
        if (m_bundle.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-shell-XXXXXX").string();
            // mkdtemp replaces the X's inside the string, so pattern then holds the real path. A
            // failed ASSERT leaves only this function, but when SetUp() made the call, gtest also
            // skips the test body.
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            m_bundle = pattern;
        }
        std::ofstream info(m_bundle + "/Info.plist");
        info << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             << "<key>CFBundleIdentifier</key><string>com.example.game</string>";
        if (!buildNumber.empty())
            info << "<key>CFBundleVersion</key><string>" << buildNumber << "</string>";
        info << "</dict></plist>\n";
        // Closed here so that the text is on file before the bundle is reset below; the destructor
        // would run only after that.
        info.close();
        if (pictures) {
            const char* source = std::getenv("OSTREL_SOURCE_DIR");
            ASSERT_TRUE(source && *source);
            // Overwriting is needed because a second call with pictures finds the first call's
            // files already there, and the copy would throw.
            std::filesystem::copy(std::string(source) + "/resources/bundle/Resources.bundle",
                                  m_bundle + "/Resources.bundle",
                                  std::filesystem::copy_options::overwrite_existing
                                      | std::filesystem::copy_options::recursive);
        }
        // Set before the reset, so that whatever the bundle looks up afterwards finds this
        // directory.
        setenv("OSTREL_BUNDLE", m_bundle.c_str(), 1);
        platform::Bundle::main().resetForTesting();
    }

    app::AppSettings settings() const
    {
        app::AppSettings s;
        s.entryPage = kEntryPage;
        s.packageNumber = "77";
        s.probeHost = kProbeHost;
        s.appId = "123";
        s.appKey = "ABCDEF0123456789ABCDEF0123456789";
        s.payNotifyHost = "notify.test";
        s.payNotifyToken = "Tok0123456789abc";
        s.payNotifyServer = "12";
        s.payNotifyProduct = "34";
        return s;
    }

    // Makes the delegate (owned by the application, as in the program) and launches it, with
    // the recording SDK unless another is given.
    bool launch(std::shared_ptr<app::AccountSdk> sdk = nullptr)
    {
        // Made even when the test passes its own SDK; in that case it is not given to the delegate
        // and records nothing.
        m_sdk = std::make_shared<RecordingAccountSdk>(m_events);
        if (!sdk)
            sdk = m_sdk;
        auto delegate = std::make_shared<app::AppDelegate>(
            settings(),
            [this] {
                // Marks when the delegate asks for its runtime, and whether the probe host was
                // already being monitored by then.
                m_events.push_back(
                    std::string("runtime created")
                    + (platform::HostReachability::isMonitoringForTesting(kProbeHost) ? " monitoring" : ""));
                auto runtime = std::make_unique<RecordingRuntime>(m_events);
                // Copied when the runtime is made, so a test has to set m_initAnswer before that.
                runtime->initAnswer = m_initAnswer;
                // A plain pointer beside the unique_ptr that is handed over: null until the
                // factory runs, and valid only while the new owner keeps the runtime.
                m_runtime = runtime.get();
                return runtime;
            },
            sdk);
        // Weak, so the fixture does not keep the delegate alive and a test can see it go.
        m_delegate = delegate;
        platform::Application::shared().setDelegate(delegate);
        return platform::Application::shared().finishLaunching();
    }

    // The probe host's next report, delivered on the main queue.
    void report(std::uint32_t flags)
    {
        platform::HostReachability::setHostFlagsForTesting(kProbeHost, flags);
        m_loop.runOnce();
    }
    void startGame()
    {
        report(platform::Reachability::Reachable);
        // The delegate has to be alive here, because the result of lock() is used unchecked.
        ASSERT_TRUE(m_delegate.lock()->gameStarted());
    }
    void callHandler(const std::string& name, const std::string& value = {})
    {
        // Names the missing handler in the failure and returns before at() could throw. The
        // runtime must already exist.
        ASSERT_TRUE(m_runtime->handlers.count(name)) << name;
        m_runtime->handlers.at(name)(value);
    }
    void advance(std::chrono::milliseconds time) { platform::RunLoop::main().advanceClockForTesting(time); }
    std::size_t countOf(const std::string& prefix) const
    {
        // Matches by prefix: "sdk openURL" counts all three forms of that event, and an empty
        // prefix counts every event.
        return std::count_if(m_events.begin(), m_events.end(),
                             [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
    }
    // The events since the given position.
    Events since(std::size_t position) const { return Events(m_events.begin() + position, m_events.end()); }

    SteppedLoop m_loop;
    LogCapture m_log;
    // Declared before m_sdk, so it is destroyed after the fixture's own hold on that recorder,
    // which refers to it. Its size at some moment is the position to give since().
    Events m_events;
    std::string m_bundle;
    bool m_initAnswer = true;
    std::shared_ptr<RecordingAccountSdk> m_sdk;
    RecordingRuntime* m_runtime = nullptr;
    std::weak_ptr<app::AppDelegate> m_delegate;
    std::int32_t m_logLevel = 0;
};

} // namespace ostrel::test
