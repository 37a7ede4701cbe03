#pragma once

// The application delegate: on launch it makes the runtime facade, the root view
// controller and the loading screen, then waits for the first report that the
// probe host is reachable; that report starts the game with its page URL,
// registers the page's bridge handlers and initialises the account SDK. A
// repeating 5-second timer starts the login once the page has said it is ready.
// Every application event goes to the account SDK first; entering the background
// and the foreground then pause and resume the game. The delegate is also the
// account SDK's delegate. Main thread only.

#include "app/AccountSdk.h"
#include "app/AppSettings.h"
#include "app/GameRuntime.h"
#include "platform/app/ApplicationDelegate.h"
#include "platform/app/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrel::platform {
class HostReachability;
class RunLoopTimer;
class Window;
}

namespace ostrel::app {

class ViewController;

class AppDelegate : public platform::ApplicationDelegate,
                    public AccountSdkDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    using RuntimeFactory = std::function<std::unique_ptr<GameRuntime>()>;

    // The delegate must be owned by a shared_ptr: the handlers, the timer and the SDK hold it weakly.
    AppDelegate(AppSettings settings, RuntimeFactory makeRuntime, std::shared_ptr<AccountSdk> accountSdk);
    // Destroys the runtime.
    ~AppDelegate() override;

    bool didFinishLaunchingWithOptions(platform::Application& application, const platform::UserInfo& options) override;
    void reachabilityChanged(const platform::Notification& notification);
    // The game page URL: the address with the query, by plain concatenation.
    std::string formateURL(const std::string& url, std::uint8_t withNet) const;
    void setExternalInterfaces();
    void removeLoading(platform::RunLoopTimer& timer);
    // The page's role report ("PHSDK_LoginLog", "PHSDK_RegisterLog") and payment ("PHSDK_Pay").
    void reportRole(const char* label, const std::string& value);
    void pay(const std::string& value);

    void applicationWillResignActive(platform::Application&) override;
    void applicationDidEnterBackground(platform::Application&) override;
    void applicationWillEnterForeground(platform::Application&) override;
    void applicationDidBecomeActive(platform::Application&) override;
    void applicationWillTerminate(platform::Application&) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(platform::Application&,
                                                          const std::vector<std::uint8_t>& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(platform::Application&, const std::string& error) override;
    void didReceiveRemoteNotification(platform::Application&, const platform::UserInfo& userInfo) override;
    std::uint32_t supportedInterfaceOrientationsForWindow(platform::Application&,
                                                          const std::shared_ptr<platform::Window>& window) override;
    bool continueUserActivity(platform::Application&, const platform::UserActivity& activity,
                              const platform::RestorationHandler& restoration) override;
    bool handleOpenURL(platform::Application&, const std::string& url) override;
    bool openURLSourceApplication(platform::Application&, const std::string& url, const std::string& sourceApplication,
                                  const platform::UserInfo& annotation) override;
    bool openURLOptions(platform::Application&, const std::string& url, const platform::UserInfo& options) override;
    void applicationDidReceiveMemoryWarning(platform::Application&) override;

    // The account SDK's results: each logs its framed line with the result; a login reaches
    // the page as "Plenth_Login", a logout as "Plenth_Logout" followed by a new login, an
    // opened activity page's recharge request as "Plenth_OpenRechargePage".
    void onInitSuccess(const AccountResult& result) override;
    void onInitFailure(const AccountResult& result) override;
    void onLoginSuccess(const AccountResult& result) override;
    void onLoginFailure(const AccountResult& result) override;
    void onCreatedOrderSuccess(const AccountResult& result) override;
    void onCreatedOrderFailure(const AccountResult& result) override;
    void onPaySuccessCallback(const AccountResult& result) override;
    void onPayFaildCallback(const AccountResult& result) override;
    void onLogoutLoginSuccess(const AccountResult& result) override;
    void onLogoutLoginFailure(const AccountResult& result) override;
    void onSwitchAccountSuccess(const AccountResult& result) override;
    void onSwitchAccountFailure(const AccountResult& result) override;
    void openRechargePageSuccess(const AccountResult& result) override;
    void openRechargePageFailure(const AccountResult& result) override;

    std::shared_ptr<platform::Window> window() const override { return m_window; }
    void setWindow(std::shared_ptr<platform::Window> window) { m_window = std::move(window); }

    std::uint8_t hasNetWork() const { return m_hasNetWork; }
    bool gameStarted() const { return m_gameStarted; }
    GameRuntime* native() const { return m_native.get(); }
    const std::shared_ptr<ViewController>& viewController() const { return m_viewController; }
    const std::string& finalGameURL() const { return m_finalGameURL; }
    bool pageReady() const { return m_pageReady; }

private:
    std::uint8_t m_hasNetWork = 0;
    bool m_gameStarted = false;
    std::unique_ptr<GameRuntime> m_native;
    std::shared_ptr<ViewController> m_viewController;
    std::shared_ptr<platform::Window> m_window;
    std::string m_finalGameURL;

    // Set once by "PHSDK_JsReady"; read by the 5-second timer.
    bool m_pageReady = false;
    AppSettings m_settings;
    RuntimeFactory m_makeRuntime;
    std::shared_ptr<AccountSdk> m_accountSdk;
    std::shared_ptr<platform::RunLoopTimer> m_timer;
    platform::NotificationCenter::Token m_reachabilityObserver = 0;
    // The monitor owns itself while it notifies; the delegate only stops it at its teardown.
    std::weak_ptr<platform::HostReachability> m_reachability;
};

} // namespace ostrel::app
