#pragma once

// Stands in for the shared application object: its active/inactive/background
// state, the lifecycle and memory-warning notifications, the status-bar
// orientation and the list of windows; its delegate and the events handed to it,
// the idle-timer flag, the main thread's sleep and the end of the process. On
// Linux nothing drives these from outside, so the host and tests move them by
// hand. Main thread, except state(), which any thread may read.

#include "platform/app/ApplicationDelegate.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class Window;

class Application {
public:
    enum class State { Active, Inactive, Background };
    enum class Orientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

    static const std::string DidBecomeActiveNotification;
    static const std::string WillResignActiveNotification;
    static const std::string DidEnterBackgroundNotification;
    static const std::string WillEnterForegroundNotification;
    static const std::string DidReceiveMemoryWarningNotification;
    static const std::string DidChangeStatusBarFrameNotification;
    static const std::string WillTerminateNotification;

    static Application& shared();

    State state() const { return m_state.load(); }

    // The delegate the application hands its events to; the application owns it until
    // the process ends (or a reset), so the delegate's teardown is the program's.
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return m_delegate; }
    // The delegate's launch answer; true without a delegate.
    bool finishLaunching(const UserInfo& options = {});

    // Each step tells the delegate, then posts its notification as the phone does:
    // "will" ones before the state changes, "did" ones after. Steps that do not
    // apply to the current state do nothing.
    void resignActive();    // Active -> Inactive
    void enterBackground(); // Inactive (resigning first when Active) -> Background
    void enterForeground(); // Background -> Inactive
    void becomeActive();    // Inactive (entering the foreground first when in Background) -> Active
    // Walks the steps above to the given state.
    void setStateForTesting(State state);
    // Tells the delegate, then posts the notification.
    void postMemoryWarningForTesting();

    // The remaining events of the delegate, as the system delivers them; each answers what
    // the delegate answered (without a delegate: nothing, all orientations, false).
    void willTerminateForTesting();
    void registerForRemoteNotificationsForTesting(const std::vector<std::uint8_t>& deviceToken);
    void failToRegisterForRemoteNotificationsForTesting(const std::string& error);
    void receiveRemoteNotificationForTesting(const UserInfo& userInfo);
    std::uint32_t supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window);
    // With no handler given, one that does nothing.
    bool continueUserActivityForTesting(const UserActivity& activity, RestorationHandler restoration = {});
    bool handleOpenURLForTesting(const std::string& url);
    bool openURLForTesting(const std::string& url, const std::string& sourceApplication, const UserInfo& annotation);
    bool openURLForTesting(const std::string& url, const UserInfo& options);

    // The screen never dims while set.
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

    // Blocks the calling thread; tests replace the wait (an empty function restores it).
    void sleepFor(std::chrono::duration<double> duration);
    void setSleepForTesting(std::function<void(std::chrono::duration<double>)> sleep);

    // Ends the process with the status once the current call has returned: the delegate
    // is released first (its teardown stops what it runs), then the exit function runs.
    // The default exit function is std::exit; a host that ends by returning from main, and
    // tests, set their own (an empty function restores the default).
    void exitAfterCurrentCall(int status);
    // Ends the application the way the system does when it quits it: the delegate and the
    // observers hear it will terminate, then the process exits after the current call (as
    // above). Code that must end the application asks here instead of exiting on the spot.
    void terminate(int status);
    void setExitFunction(std::function<void(int)> exit);

    Orientation statusBarOrientation() const { return m_orientation; }
    // Posts DidChangeStatusBarFrameNotification when the orientation changes.
    void setStatusBarOrientationForTesting(Orientation orientation);

    // Live windows in the order they were made; windows register themselves.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    void registerWindow(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);

    // Active, portrait, no windows, no delegate, idle timer on, real sleep and exit.
    void resetForTesting();

private:
    Application() = default;
    void post(const std::string& name);

    std::atomic<State> m_state {State::Active};
    Orientation m_orientation = Orientation::Portrait;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_keyWindow;
    std::shared_ptr<ApplicationDelegate> m_delegate;
    bool m_idleTimerDisabled = false;
    std::function<void(std::chrono::duration<double>)> m_sleep;
    std::function<void(int)> m_exit;
};

} // namespace ostrel::platform
