#pragma once

// The shell's view of the account and payment SDK: exactly the calls the
// application delegate makes of it, and the results it sends back to its
// delegate. The shell talks to the SDK only through this seam, so it can be
// bound to the SDK's facade in one place (and tests put a recording one in).
// The default, LoggingAccountSdk, only logs each call. Main thread only.

#include "platform/app/ApplicationDelegate.h"
#include "sdk/account/VIZeriVURGameRoleInfo.h"
#include "sdk/account/VIZeriVURPayOrderInfo.h"
#include "sdk/account/values/AccountDictionary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::platform {
class ViewController;
}

namespace ostrel::app {

// The SDK's result: texts in the SDK's order ("code", "msg", ...).
using AccountResult = AccountDictionary;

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
    // The page's own requests: log out (a new login follows the result), report the role,
    // pay an order, open the activity page.
    virtual void logoutWithController(const std::shared_ptr<platform::ViewController>& controller,
                                      const std::weak_ptr<AccountSdkDelegate>& delegate) = 0;
    virtual void updateWithRoleInfo(const VIZeriVURGameRoleInfo& role) = 0;
    virtual void payWithOrderInfo(const VIZeriVURPayOrderInfo& order, const VIZeriVURGameRoleInfo& role,
                                  const std::weak_ptr<AccountSdkDelegate>& delegate) = 0;
    virtual void openActPageWithController(const std::shared_ptr<platform::ViewController>& controller,
                                           const std::optional<std::string>& entryId,
                                           const std::optional<std::string>& entryType, const std::string& showScreen,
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
    // The handler is the platform's own, passed on to whoever continues the activity.
    virtual bool continueUserActivity(const platform::UserActivity& activity,
                                      const platform::RestorationHandler& restoration) = 0;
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
    void logoutWithController(const std::shared_ptr<platform::ViewController>& controller,
                              const std::weak_ptr<AccountSdkDelegate>& delegate) override;
    void updateWithRoleInfo(const VIZeriVURGameRoleInfo& role) override;
    void payWithOrderInfo(const VIZeriVURPayOrderInfo& order, const VIZeriVURGameRoleInfo& role,
                          const std::weak_ptr<AccountSdkDelegate>& delegate) override;
    void openActPageWithController(const std::shared_ptr<platform::ViewController>& controller,
                                   const std::optional<std::string>& entryId,
                                   const std::optional<std::string>& entryType, const std::string& showScreen,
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
    bool continueUserActivity(const platform::UserActivity& activity,
                              const platform::RestorationHandler& restoration) override;
    bool openURL(const std::string& url) override;
    bool openURLSourceApplication(const std::string& url, const std::string& sourceApplication,
                                  const platform::UserInfo& annotation) override;
    bool openURLOptions(const std::string& url, const platform::UserInfo& options) override;
};

} // namespace ostrel::app
