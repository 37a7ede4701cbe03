#pragma once

// The shell's account seam bound to the account SDK: every call goes to the SDK's
// facade, and the facade's results come back to the shell's delegate. The facade
// holds its delegates weakly, so this object owns the one it hands over. Main
// thread only.

#include "app/AccountSdk.h"
#include "app/AppSettings.h"

#include <memory>

namespace ostrel {
class VIZeriVUR;
}

namespace ostrel::app {

class VIZeriVURAccountSdk : public AccountSdk {
public:
    // The SDK's addresses and keys, handed to the facade before its initialisation.
    explicit VIZeriVURAccountSdk(AccountSettingsValues settings);
    ~VIZeriVURAccountSdk() override;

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

private:
    class DelegateBridge;
    // The facade's delegate standing for the shell's; one per shell delegate, kept here.
    std::shared_ptr<DelegateBridge> bridgeFor(const std::weak_ptr<AccountSdkDelegate>& delegate);

    AccountSettingsValues m_settings;
    std::shared_ptr<DelegateBridge> m_bridge;
};

} // namespace ostrel::app
