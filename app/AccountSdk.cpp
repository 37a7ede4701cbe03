/*
 * Stands in for the account SDK by logging each call and doing nothing else. No method keeps state
 * or touches the delegate it is given, so no init, login, logout or payment result ever comes
 * back, and a flow that waits for one stops there. The calls that must answer return fixed values,
 * so the order of calls makes no difference.
 */
#include "app/AccountSdk.h"

#include "runtime/core/Log.h"

namespace ostrel::app {

namespace {

// Prints the name through "%s" rather than as the format itself, so a percent sign in it could not
// be read as a conversion.
void note(const char* call)
{
    nativeLog(LogLevel::Info, "account: %s", call);
}

} // namespace

// The key and delegate parameters stay unnamed because neither is used; the app id is the one
// argument that reaches the log.
void LoggingAccountSdk::initWithConfig(const std::string& appId, const std::string&,
                                       const std::weak_ptr<AccountSdkDelegate>&)
{
    nativeLog(LogLevel::Info, "account: initWithConfig appId %s", appId.c_str());
}

// With no onLoginSuccess to follow, AppDelegate sends the page no "Plenth_Login" when this SDK is
// bound.
void LoggingAccountSdk::logonWithController(const std::shared_ptr<platform::ViewController>&, bool isAutoLogon,
                                            const std::weak_ptr<AccountSdkDelegate>&)
{
    nativeLog(LogLevel::Info, "account: logonWithController isAutoLogon %s", isAutoLogon ? "YES" : "NO");
}

void LoggingAccountSdk::logoutWithController(const std::shared_ptr<platform::ViewController>&,
                                             const std::weak_ptr<AccountSdkDelegate>&)
{
    note("logoutWithController");
}

void LoggingAccountSdk::updateWithRoleInfo(const VIZeriVURGameRoleInfo&)
{
    note("updateWithRoleInfo");
}

// Neither the order nor the role is written out, and no order or payment callback follows.
void LoggingAccountSdk::payWithOrderInfo(const VIZeriVURPayOrderInfo&, const VIZeriVURGameRoleInfo&,
                                         const std::weak_ptr<AccountSdkDelegate>&)
{
    note("payWithOrderInfo");
}

void LoggingAccountSdk::openActPageWithController(const std::shared_ptr<platform::ViewController>&,
                                                  const std::optional<std::string>&, const std::optional<std::string>&,
                                                  const std::string&, const std::weak_ptr<AccountSdkDelegate>&)
{
    note("openActPageWithController");
}

void LoggingAccountSdk::applicationWillResignActive()
{
    note("applicationWillResignActive");
}

void LoggingAccountSdk::applicationDidEnterBackground()
{
    note("applicationDidEnterBackground");
}

void LoggingAccountSdk::applicationWillEnterForeground()
{
    note("applicationWillEnterForeground");
}

void LoggingAccountSdk::applicationDidBecomeActive()
{
    note("applicationDidBecomeActive");
}

void LoggingAccountSdk::applicationWillTerminate()
{
    note("applicationWillTerminate");
}

// The token bytes are left out of the log; the line shows just that registration succeeded.
void LoggingAccountSdk::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>&)
{
    note("didRegisterForRemoteNotificationsWithDeviceToken");
}

void LoggingAccountSdk::didFailToRegisterForRemoteNotificationsWithError(const std::string&)
{
    note("didFailToRegisterForRemoteNotificationsWithError");
}

void LoggingAccountSdk::didReceiveRemoteNotification(const platform::UserInfo&)
{
    note("didReceiveRemoteNotification");
}

// Answers with the full mask, so this SDK puts no limit on rotation; AppDelegate returns this
// value unchanged.
std::uint32_t LoggingAccountSdk::supportedInterfaceOrientationsForWindow(const std::shared_ptr<platform::Window>&)
{
    note("supportedInterfaceOrientationsForWindow");
    return platform::InterfaceOrientationMaskAll;
}

// False means the activity was not taken, and the restoration handler is not called.
bool LoggingAccountSdk::continueUserActivity(const platform::UserActivity&, const platform::RestorationHandler&)
{
    note("continueUserActivity");
    return false;
}

// AppDelegate drops this false and reports the URL as handled all the same.
bool LoggingAccountSdk::openURL(const std::string&)
{
    note("openURL");
    return false;
}

bool LoggingAccountSdk::openURLSourceApplication(const std::string&, const std::string&, const platform::UserInfo&)
{
    note("openURLSourceApplication");
    return false;
}

bool LoggingAccountSdk::openURLOptions(const std::string&, const platform::UserInfo&)
{
    note("openURLOptions");
    return false;
}

} // namespace ostrel::app
