#pragma once

// The shell's view of the account and payment SDK: exactly the calls the
// application delegate makes of it, and the results it sends back to its
// delegate. The shell talks to the SDK only through this seam, so it can be
// bound to the SDK's facade in one place (and tests put a recording one in).
// The default, LoggingAccountSdk, only logs each call. Main thread only.

#include "platform/app/ApplicationDelegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::platform {
class ViewController;
}

namespace ostrel::app {

// The SDK's result: texts in the SDK's order ("code", "msg", ...).
using AccountResult = std::vector<std::pair<std::string, std::string>>;

// The results the SDK reports; the shell's side of the SDK's delegate protocol.
class AccountSdkDelegate {
public:
    virtual ~AccountSdkDelegate() = default;
    virtual void onInitSuccess(const AccountResult&) { }
    virtual void onInitFailure(const AccountResult&) { }
    virtual void onLoginSuccess(const AccountResult&) { }
    virtual void onLoginFailure(const AccountResult&) { }
    virtual void onCreatedOrderSuccess(const AccountResult&) { }
    virtual void onCreatedOrderFailure(const AccountResult&) { }
    virtual void onPaySuccessCallback(const AccountResult&) { }
    virtual void onPayFaildCallback(const AccountResult&) { }
    virtual void onLogoutLoginSuccess(const AccountResult&) { }
    virtual void onLogoutLoginFailure(const AccountResult&) { }
    virtual void onSwitchAccountSuccess(const AccountResult&) { }
    virtual void onSwitchAccountFailure(const AccountResult&) { }
    virtual void openRechargePageSuccess(const AccountResult&) { }
    virtual void openRechargePageFailure(const AccountResult&) { }
    virtual void onChangeActStateSuccess(const AccountResult&) { }
};

class AccountSdk {
public:
    virtual ~AccountSdk() = default;

    // Starts the SDK with the maker's app id and app key; the init result goes to the delegate.
    virtual void initWithConfig(const std::string& appId, const std::string& appKey,
                                const std::weak_ptr<AccountSdkDelegate>& delegate) = 0;
    virtual void logonWithController(const std::shared_ptr<platform::ViewController>& controller, bool isAutoLogon,
                                     const std::weak_ptr<AccountSdkDelegate>& delegate) = 0;

    // The application's events, forwarded before the shell acts on them.
    virtual void applicationWillResignActive() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationDidBecomeActive() = 0;
    virtual void applicationWillTerminate() = 0;
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token) = 0;
    virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) = 0;
    virtual void didReceiveRemoteNotification(const platform::UserInfo& userInfo) = 0;
    virtual std::uint32_t supportedInterfaceOrientationsForWindow(const std::shared_ptr<platform::Window>& window) = 0;
    virtual bool continueUserActivity(const platform::UserActivity& activity) = 0;
    virtual bool openURL(const std::string& url) = 0;
    virtual bool openURLSourceApplication(const std::string& url, const std::string& sourceApplication,
                                          const platform::UserInfo& annotation) = 0;
    virtual bool openURLOptions(const std::string& url, const platform::UserInfo& options) = 0;
};

// Logs each call as "account: <call>" and answers as an SDK that handles nothing: all
// orientations, no URL taken. The app key is never logged.
class LoggingAccountSdk : public AccountSdk {
public:
    void initWithConfig(const std::string& appId, const std::string& appKey,
                        const std::weak_ptr<AccountSdkDelegate>& delegate) override;
    void logonWithController(const std::shared_ptr<platform::ViewController>& controller, bool isAutoLogon,
                             const std::weak_ptr<AccountSdkDelegate>& delegate) override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token) override;
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) override;
    void didReceiveRemoteNotification(const platform::UserInfo& userInfo) override;
    std::uint32_t supportedInterfaceOrientationsForWindow(const std::shared_ptr<platform::Window>& window) override;
    bool continueUserActivity(const platform::UserActivity& activity) override;
    bool openURL(const std::string& url) override;
    bool openURLSourceApplication(const std::string& url, const std::string& sourceApplication,
                                  const platform::UserInfo& annotation) override;
    bool openURLOptions(const std::string& url, const platform::UserInfo& options) override;
};

} // namespace ostrel::app
