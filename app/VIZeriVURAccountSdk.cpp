/*
 * Passes the shell's account calls on to the instance that VIZeriVUR::shareInstance() returns and
 * carries the SDK's callbacks back to the shell's delegate. Calls that take a delegate first turn
 * it into a DelegateBridge through bridgeFor, which keeps the latest bridge in m_bridge and reuses
 * it while the delegate stays the same. The constructor only stores the settings; they reach the
 * SDK in initWithConfig, ahead of the SDK's own init. App events such as lifecycle changes, push
 * messages and opened links need no bridge and go on with the shared Application added.
 */
#include "app/VIZeriVURAccountSdk.h"

#include "platform/app/Application.h"
#include "sdk/account/VIZeriVUR.h"
#include "sdk/account/VIZeriVURDelegate.h"

namespace ostrel::app {

// Stands between two delegate interfaces whose callbacks have the same names: the SDK calls the
// VIZeriVURDelegate side, and each override hands its dictionary to the AccountSdkDelegate method
// of that name through pass(). A callback added to one interface needs its counterpart here to get
// across.
class VIZeriVURAccountSdk::DelegateBridge : public VIZeriVURDelegate {
public:
    explicit DelegateBridge(std::weak_ptr<AccountSdkDelegate> target)
        : m_target(std::move(target))
    {
    }
    // Compares owners, not addresses: two weak pointers match when neither orders before the
    // other. This also works once the delegate is gone, when lock() would give null for any
    // expired pointer and make different delegates look alike. m_target keeps the old control
    // block allocated, so a new delegate created at the same address is still told apart from the
    // old one.
    bool standsFor(const std::weak_ptr<AccountSdkDelegate>& other) const
    {
        return !m_target.owner_before(other) && !other.owner_before(m_target);
    }

    void onLoginSuccess(const AccountDictionary& d) override { pass(&AccountSdkDelegate::onLoginSuccess, d); }
    void onLoginFailure(const AccountDictionary& d) override { pass(&AccountSdkDelegate::onLoginFailure, d); }
    void onInitSuccess(const AccountDictionary& d) override { pass(&AccountSdkDelegate::onInitSuccess, d); }
    void onInitFailure(const AccountDictionary& d) override { pass(&AccountSdkDelegate::onInitFailure, d); }
    void onPaySuccessCallback(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::onPaySuccessCallback, d);
    }
    void onPayFaildCallback(const AccountDictionary& d) override { pass(&AccountSdkDelegate::onPayFaildCallback, d); }
    void onCreatedOrderSuccess(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::onCreatedOrderSuccess, d);
    }
    void onCreatedOrderFailure(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::onCreatedOrderFailure, d);
    }
    void onLogoutLoginSuccess(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::onLogoutLoginSuccess, d);
    }
    void onLogoutLoginFailure(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::onLogoutLoginFailure, d);
    }
    void onSwitchAccountSuccess(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::onSwitchAccountSuccess, d);
    }
    void onSwitchAccountFailure(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::onSwitchAccountFailure, d);
    }
    void openRechargePageSuccess(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::openRechargePageSuccess, d);
    }
    void openRechargePageFailure(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::openRechargePageFailure, d);
    }
    void onChangeActStateSuccess(const AccountDictionary& d) override
    {
        pass(&AccountSdkDelegate::onChangeActStateSuccess, d);
    }

private:
    // The one place where the target is reached. The locked pointer is held until the call
    // returns, so the delegate outlives its own callback even if that callback drops its last
    // other owner.
    void pass(void (AccountSdkDelegate::*method)(const AccountResult&), const AccountDictionary& result)
    {
        // A shell delegate released meanwhile hears nothing, as with the facade's own.
        if (auto target = m_target.lock())
            ((*target).*method)(result);
    }
    // Weak, so that neither the bridge nor whoever holds the bridge prolongs the delegate's life.
    std::weak_ptr<AccountSdkDelegate> m_target;
};

VIZeriVURAccountSdk::VIZeriVURAccountSdk(AccountSettingsValues settings)
    : m_settings(std::move(settings))
{
}

VIZeriVURAccountSdk::~VIZeriVURAccountSdk() = default;

// Gives the bridge for a delegate, making a new one only when there is none yet or the last one
// stands for another owner. Only the latest is remembered: calls with delegates A, A, B, A make
// three bridges, the second call reusing the first's and the last getting a fresh one. A replaced
// bridge lives on only while someone else still holds it.
std::shared_ptr<VIZeriVURAccountSdk::DelegateBridge>
VIZeriVURAccountSdk::bridgeFor(const std::weak_ptr<AccountSdkDelegate>& delegate)
{
    if (!m_bridge || !m_bridge->standsFor(delegate))
        m_bridge = std::make_shared<DelegateBridge>(delegate);
    return m_bridge;
}

void VIZeriVURAccountSdk::initWithConfig(const std::string& appId, const std::string& appKey,
                                         const std::weak_ptr<AccountSdkDelegate>& delegate)
{
    std::shared_ptr<VIZeriVUR> sdk = VIZeriVUR::shareInstance();
    AccountSettings settings;
    settings.apiBaseUrl = m_settings.apiBase;
    settings.webBaseUrl = m_settings.webBase;
    settings.forumHost = m_settings.forumHost;
    settings.signingKey = m_settings.signingKey;
    settings.productCodeSuffix = m_settings.productCodeSuffix;
    // The settings must be in place before initWithConfig below, so that the SDK starts with these
    // hosts and this key.
    sdk->setSettings(settings);
    VIZeriVURInitConfigure config;
    config.setAppId(appId);
    config.setAppKey(appKey);
    sdk->initWithConfig(config, bridgeFor(delegate));
}

void VIZeriVURAccountSdk::logonWithController(const std::shared_ptr<platform::ViewController>& controller,
                                              bool isAutoLogon, const std::weak_ptr<AccountSdkDelegate>& delegate)
{
    VIZeriVUR::shareInstance()->logonWithController(controller, isAutoLogon, bridgeFor(delegate));
}

void VIZeriVURAccountSdk::logoutWithController(const std::shared_ptr<platform::ViewController>& controller,
                                               const std::weak_ptr<AccountSdkDelegate>& delegate)
{
    VIZeriVUR::shareInstance()->logoutWithController(controller, bridgeFor(delegate));
}

// Takes no delegate, so the current bridge stays as it is.
void VIZeriVURAccountSdk::updateWithRoleInfo(const VIZeriVURGameRoleInfo& role)
{
    VIZeriVUR::shareInstance()->updateWithRoleInfo(role);
}

void VIZeriVURAccountSdk::payWithOrderInfo(const VIZeriVURPayOrderInfo& order, const VIZeriVURGameRoleInfo& role,
                                           const std::weak_ptr<AccountSdkDelegate>& delegate)
{
    VIZeriVUR::shareInstance()->payWithOrderInfo(order, role, bridgeFor(delegate));
}

// Only an unset entryId or entryType is replaced: a field the page gave as an empty text goes on
// as "", not as "(null)".
void VIZeriVURAccountSdk::openActPageWithController(const std::shared_ptr<platform::ViewController>& controller,
                                                    const std::optional<std::string>& entryId,
                                                    const std::optional<std::string>& entryType,
                                                    const std::string& showScreen,
                                                    const std::weak_ptr<AccountSdkDelegate>& delegate)
{
    // A field the page left out reaches the SDK as the phone's text of nothing.
    VIZeriVUR::shareInstance()->openActPageWithController(controller, entryId.value_or("(null)"),
                                                          entryType.value_or("(null)"), showScreen,
                                                          bridgeFor(delegate));
}

void VIZeriVURAccountSdk::applicationWillResignActive()
{
    VIZeriVUR::shareInstance()->applicationWillResignActive(platform::Application::shared());
}

void VIZeriVURAccountSdk::applicationDidEnterBackground()
{
    VIZeriVUR::shareInstance()->applicationDidEnterBackground(platform::Application::shared());
}

void VIZeriVURAccountSdk::applicationWillEnterForeground()
{
    VIZeriVUR::shareInstance()->applicationWillEnterForeground(platform::Application::shared());
}

void VIZeriVURAccountSdk::applicationDidBecomeActive()
{
    VIZeriVUR::shareInstance()->applicationDidBecomeActive(platform::Application::shared());
}

void VIZeriVURAccountSdk::applicationWillTerminate()
{
    VIZeriVUR::shareInstance()->applicationWillTerminate(platform::Application::shared());
}

void VIZeriVURAccountSdk::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token)
{
    VIZeriVUR::shareInstance()->applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        platform::Application::shared(), token);
}

void VIZeriVURAccountSdk::didFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    VIZeriVUR::shareInstance()->applicationDidFailToRegisterForRemoteNotificationsWithError(
        platform::Application::shared(), error);
}

void VIZeriVURAccountSdk::didReceiveRemoteNotification(const platform::UserInfo& userInfo)
{
    VIZeriVUR::shareInstance()->applicationDidReceiveRemoteNotification(platform::Application::shared(), userInfo);
}

std::uint32_t
VIZeriVURAccountSdk::supportedInterfaceOrientationsForWindow(const std::shared_ptr<platform::Window>& window)
{
    return VIZeriVUR::shareInstance()->applicationSupportedInterfaceOrientationsForWindow(
        platform::Application::shared(), window);
}

// Of the activity only its activityType is handed on; whatever else it carries cannot affect the
// answer.
bool VIZeriVURAccountSdk::continueUserActivity(const platform::UserActivity& activity,
                                               const platform::RestorationHandler& restoration)
{
    return VIZeriVUR::shareInstance()->applicationContinueUserActivity(platform::Application::shared(),
                                                                       activity.activityType, restoration);
}

// Any result of the SDK other than 0 counts as opened, here and in the two variants below.
bool VIZeriVURAccountSdk::openURL(const std::string& url)
{
    return VIZeriVUR::shareInstance()->openURL(url, platform::Application::shared()) != 0;
}

bool VIZeriVURAccountSdk::openURLSourceApplication(const std::string& url, const std::string& sourceApplication,
                                                   const platform::UserInfo& annotation)
{
    // The annotation is flattened to one text in the map's own order: a=1 and b=2 become "a = 1; b
    // = 2", and an empty map gives "". Each pair adds at least " = ", so the text is empty only
    // before the first pair, which therefore gets no separator.
    std::string shown;
    for (const auto& [key, value] : annotation)
        shown += (shown.empty() ? "" : "; ") + key + " = " + value;
    return VIZeriVUR::shareInstance()->openURL(url, sourceApplication, platform::Application::shared(), shown) != 0;
}

// Unlike the annotation above, the options go on as the map they came in.
bool VIZeriVURAccountSdk::openURLOptions(const std::string& url, const platform::UserInfo& options)
{
    return VIZeriVUR::shareInstance()->openURL(url, platform::Application::shared(), options) != 0;
}

} // namespace ostrel::app
