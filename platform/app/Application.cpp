#include "platform/app/Application.h"

#include "platform/app/NotificationCenter.h"

#include <algorithm>

namespace ostrel::platform {

// The system's own notification names, kept so observers written against them match.
const std::string Application::DidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const std::string Application::WillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const std::string Application::DidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const std::string Application::WillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const std::string Application::DidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
const std::string Application::DidChangeStatusBarFrameNotification = "UIApplicationDidChangeStatusBarFrameNotification";

Application& Application::shared()
{
    static Application application;
    return application;
}

void Application::post(const std::string& name)
{
    NotificationCenter::defaultCenter().post(name, this);
}

void Application::resignActive()
{
    if (state() != State::Active)
        return;
    post(WillResignActiveNotification);
    m_state = State::Inactive;
}

void Application::enterBackground()
{
    resignActive();
    if (state() != State::Inactive)
        return;
    m_state = State::Background;
    post(DidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    if (state() != State::Background)
        return;
    post(WillEnterForegroundNotification);
    m_state = State::Inactive;
}

void Application::becomeActive()
{
    enterForeground();
    if (state() != State::Inactive)
        return;
    m_state = State::Active;
    post(DidBecomeActiveNotification);
}

void Application::setStateForTesting(State target)
{
    switch (target) {
    case State::Active:
        becomeActive();
        break;
    case State::Background:
        enterBackground();
        break;
    case State::Inactive:
        if (state() == State::Active)
            resignActive();
        else
            enterForeground();
        break;
    }
}

void Application::postMemoryWarningForTesting()
{
    post(DidReceiveMemoryWarningNotification);
}

void Application::setStatusBarOrientationForTesting(Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    post(DidChangeStatusBarFrameNotification);
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::vector<std::shared_ptr<Window>> live;
    for (const auto& weak : m_windows) {
        if (auto window = weak.lock())
            live.push_back(std::move(window));
    }
    return live;
}

void Application::registerWindow(const std::shared_ptr<Window>& window)
{
    // Drop windows that have gone away so the list does not grow with every test.
    std::erase_if(m_windows, [](const std::weak_ptr<Window>& w) { return w.expired(); });
    for (const auto& weak : m_windows) {
        if (weak.lock() == window)
            return;
    }
    m_windows.push_back(window);
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window)
{
    m_keyWindow = window;
}

void Application::resetForTesting()
{
    m_state = State::Active;
    m_orientation = Orientation::Portrait;
    m_windows.clear();
    m_keyWindow.reset();
    m_delegate.reset();
}

} // namespace ostrel::platform
