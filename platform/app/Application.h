#pragma once

// Stands in for the shared application object: its active/inactive/background
// state, the lifecycle and memory-warning notifications, the status-bar
// orientation and the list of windows. On Linux nothing drives these from
// outside, so the host and tests move them by hand. Main thread, except
// state(), which any thread may read.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class ApplicationDelegate;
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

    static Application& shared();

    State state() const { return m_state.load(); }

    // Each step posts its notification as the phone does: "will" ones before
    // the state changes, "did" ones after. Steps that do not apply to the
    // current state do nothing.
    void resignActive();    // Active -> Inactive
    void enterBackground(); // Inactive (resigning first when Active) -> Background
    void enterForeground(); // Background -> Inactive
    void becomeActive();    // Inactive (entering the foreground first when in Background) -> Active
    // Walks the steps above to the given state.
    void setStateForTesting(State state);
    void postMemoryWarningForTesting();

    Orientation statusBarOrientation() const { return m_orientation; }
    // Posts DidChangeStatusBarFrameNotification when the orientation changes.
    void setStatusBarOrientationForTesting(Orientation orientation);

    // Live windows in the order they were made; windows register themselves.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    void registerWindow(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);

    // The delegate the process entry made and keeps; the application only
    // points at it, as the phone's application does. Null while there is none.
    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ApplicationDelegate>& delegate) { m_delegate = delegate; }

    // Active, portrait, no windows, no delegate.
    void resetForTesting();

private:
    Application() = default;
    void post(const std::string& name);

    std::atomic<State> m_state {State::Active};
    Orientation m_orientation = Orientation::Portrait;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_keyWindow;
    std::weak_ptr<ApplicationDelegate> m_delegate;
};

} // namespace ostrel::platform
