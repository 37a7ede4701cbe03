/*
 * Moves the one application object between active, inactive and background, and passes the other
 * events on to the delegate. The steps build on each other: going to the background resigns first,
 * becoming active enters the foreground first, and each checks the state so that a step that does
 * not apply tells nobody. Methods that call the delegate hold their own reference to it during the
 * call, so a delegate that replaces itself lives until it returns. Ending the process goes through
 * a block dispatched to the main loop, which drops the delegate before the exit function runs.
 */
#include "platform/app/Application.h"

#include "platform/app/NotificationCenter.h"
#include "platform/loop/RunLoop.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace ostrel::platform {

// The system's own notification names, kept so observers written against them match.
const std::string Application::DidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const std::string Application::WillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const std::string Application::DidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const std::string Application::WillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const std::string Application::DidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
const std::string Application::DidChangeStatusBarFrameNotification = "UIApplicationDidChangeStatusBarFrameNotification";
const std::string Application::WillTerminateNotification = "UIApplicationWillTerminateNotification";

Application& Application::shared()
{
    // Made on the first call, which the language keeps to one thread, and destroyed with the
    // program's other statics; a delegate still set then loses this reference.
    static Application application;
    return application;
}

void Application::post(const std::string& name)
{
    NotificationCenter::defaultCenter().post(name, this);
}

bool Application::finishLaunching(const UserInfo& options)
{
    // A copy: the delegate may replace itself while it runs.
    std::shared_ptr<ApplicationDelegate> delegate = m_delegate;
    return delegate ? delegate->didFinishLaunchingWithOptions(*this, options) : true;
}

void Application::resignActive()
{
    // Also lets enterBackground call this from any state: when already Inactive or in the
    // Background nothing is told or changed.
    if (state() != State::Active)
        return;
    if (auto delegate = m_delegate)
        delegate->applicationWillResignActive(*this);
    post(WillResignActiveNotification);
    // Last, so the delegate and the observers above still read Active from state().
    m_state = State::Inactive;
}

void Application::enterBackground()
{
    resignActive();
    // Active has become Inactive by now and goes on; Background was left alone by resignActive and
    // stops here, so a second call is not announced twice.
    if (state() != State::Inactive)
        return;
    // Before the delegate and the observers are told, so both read Background.
    m_state = State::Background;
    if (auto delegate = m_delegate)
        delegate->applicationDidEnterBackground(*this);
    post(DidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    if (state() != State::Background)
        return;
    if (auto delegate = m_delegate)
        delegate->applicationWillEnterForeground(*this);
    post(WillEnterForegroundNotification);
    // The foreground step ends in Inactive, not Active; becomeActive does the other half.
    m_state = State::Inactive;
}

void Application::becomeActive()
{
    // From Background this delivers the "will enter foreground" pair first, then the "did become
    // active" pair below; from Inactive it returns at its own check.
    enterForeground();
    if (state() != State::Inactive)
        return;
    m_state = State::Active;
    if (auto delegate = m_delegate)
        delegate->applicationDidBecomeActive(*this);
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
        // Inactive lies between the other two, so the way there depends on the side: Active
        // resigns, Background enters the foreground. When already Inactive, enterForeground does
        // nothing.
        if (state() == State::Active)
            resignActive();
        else
            enterForeground();
        break;
    }
}

void Application::postMemoryWarningForTesting()
{
    if (auto delegate = m_delegate)
        delegate->applicationDidReceiveMemoryWarning(*this);
    post(DidReceiveMemoryWarningNotification);
}

void Application::willTerminateForTesting()
{
    // Reaches the delegate only; the notification for observers is posted by terminate.
    if (auto delegate = m_delegate)
        delegate->applicationWillTerminate(*this);
}

void Application::registerForRemoteNotificationsForTesting(const std::vector<std::uint8_t>& deviceToken)
{
    if (auto delegate = m_delegate)
        delegate->didRegisterForRemoteNotificationsWithDeviceToken(*this, deviceToken);
}

void Application::failToRegisterForRemoteNotificationsForTesting(const std::string& error)
{
    if (auto delegate = m_delegate)
        delegate->didFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::receiveRemoteNotificationForTesting(const UserInfo& userInfo)
{
    if (auto delegate = m_delegate)
        delegate->didReceiveRemoteNotification(*this, userInfo);
}

std::uint32_t Application::supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window)
{
    auto delegate = m_delegate;
    return delegate ? delegate->supportedInterfaceOrientationsForWindow(*this, window)
                    : std::uint32_t {InterfaceOrientationMaskAll};
}

bool Application::continueUserActivityForTesting(const UserActivity& activity, RestorationHandler restoration)
{
    // Calling an empty std::function throws, so the delegate is always given one it can call
    // without checking.
    if (!restoration)
        restoration = [](const std::vector<std::string>&) {};
    auto delegate = m_delegate;
    return delegate && delegate->continueUserActivity(*this, activity, restoration);
}

bool Application::handleOpenURLForTesting(const std::string& url)
{
    auto delegate = m_delegate;
    return delegate && delegate->handleOpenURL(*this, url);
}

bool Application::openURLForTesting(const std::string& url, const std::string& sourceApplication,
                                    const UserInfo& annotation)
{
    auto delegate = m_delegate;
    return delegate && delegate->openURLSourceApplication(*this, url, sourceApplication, annotation);
}

bool Application::openURLForTesting(const std::string& url, const UserInfo& options)
{
    auto delegate = m_delegate;
    return delegate && delegate->openURLOptions(*this, url, options);
}

void Application::sleepFor(std::chrono::duration<double> duration)
{
    // The replacement gets the duration in seconds as a double, so a test can note 0.5 and return
    // at once.
    if (m_sleep)
        m_sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

void Application::setSleepForTesting(std::function<void(std::chrono::duration<double>)> sleep)
{
    m_sleep = std::move(sleep);
}

void Application::exitAfterCurrentCall(int status)
{
    // Dispatched, not run here: the caller may be the delegate itself, and releasing it now could
    // destroy it in the middle of its own method. Capturing this is fine because the application
    // is a static object.
    dispatchMain([this, status] {
        // Released before the exit, so what the delegate owns ends the normal way.
        std::shared_ptr<ApplicationDelegate> delegate = std::move(m_delegate);
        // The move above has already emptied m_delegate, so teardown code that asks the
        // application for its delegate finds none. The delegate is destroyed here only if nobody
        // else holds it.
        delegate.reset();
        // Read after the teardown, so an exit function set during it still counts. The copy also
        // stays valid if the function replaces m_exit while it runs.
        std::function<void(int)> exit = m_exit;
        if (exit)
            exit(status);
        else
            std::exit(status);
    });
}

void Application::terminate(int status)
{
    // Both are told within this call, while the delegate still exists; its release and the exit
    // wait for the dispatched block. The state is left as it was.
    if (auto delegate = m_delegate)
        delegate->applicationWillTerminate(*this);
    post(WillTerminateNotification);
    exitAfterCurrentCall(status);
}

void Application::setExitFunction(std::function<void(int)> exit)
{
    m_exit = std::move(exit);
}

void Application::setStatusBarOrientationForTesting(Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    // Stored before the post, so observers read the new orientation.
    m_orientation = orientation;
    post(DidChangeStatusBarFrameNotification);
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::vector<std::shared_ptr<Window>> live;
    for (const auto& weak : m_windows) {
        // The list holds weak references and does not keep windows alive. Locking gives a strong
        // one, so a window cannot vanish between the check and its use; expired entries are
        // skipped here and removed at the next registerWindow.
        if (auto window = weak.lock())
            live.push_back(std::move(window));
    }
    return live;
}

void Application::registerWindow(const std::shared_ptr<Window>& window)
{
    // Drop windows that have gone away so the list does not grow with every test.
    std::erase_if(m_windows, [](const std::weak_ptr<Window>& w) { return w.expired(); });
    // A window registered again keeps its first place, so the order stays that of the first
    // registration.
    for (const auto& weak : m_windows) {
        if (weak.lock() == window)
            return;
    }
    m_windows.push_back(window);
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window)
{
    // Held weakly: once the window is gone, keyWindow() gives null.
    m_keyWindow = window;
}

void Application::resetForTesting()
{
    // Set directly and not through the steps, so no delegate or observer hears of it. The delegate
    // goes before the sleep and exit functions, so its teardown still meets the replacements a
    // test has set.
    m_state = State::Active;
    m_orientation = Orientation::Portrait;
    m_windows.clear();
    m_keyWindow.reset();
    m_delegate.reset();
    m_idleTimerDisabled = false;
    m_sleep = nullptr;
    m_exit = nullptr;
}

} // namespace ostrel::platform
