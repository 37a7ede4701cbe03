#pragma once

// Stands in for the shared application object: its active/inactive/background
// state and the lifecycle and memory-warning notifications. On Linux nothing
// drives these from outside, so the host and tests move the state by hand.

#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

class Window;

class Application {
public:
    enum class State { Active, Inactive, Background };

    static const std::string DidBecomeActiveNotification;
    static const std::string WillResignActiveNotification;
    static const std::string DidEnterBackgroundNotification;
    static const std::string WillEnterForegroundNotification;
    static const std::string DidReceiveMemoryWarningNotification;

    static Application& shared();

    State state() const { return m_state; }

    // Moves through the same steps the phone takes, posting each notification
    // on the way: Active -> Inactive -> Background and back.
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void setStateForTesting(State state);
    void postMemoryWarningForTesting();

    // Windows register themselves when made key and visible.
    const std::vector<std::weak_ptr<Window>>& windows() const { return m_windows; }
    std::shared_ptr<Window> keyWindow() const;
    void registerWindow(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void resetForTesting();

private:
    Application() = default;
    void post(const std::string& name);

    State m_state = State::Active;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_keyWindow;
};

} // namespace ostrel::platform
