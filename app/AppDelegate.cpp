#include "app/AppDelegate.h"

#include "app/PHView.h"
#include "app/ViewController.h"
#include "platform/app/Application.h"
#include "platform/app/Bundle.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/net/HostReachability.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "runtime/core/Log.h"

#include <chrono>

namespace ostrel::app {

namespace {

constexpr std::chrono::duration<double> kLaunchWait {2.0};
constexpr std::chrono::seconds kLoginTimerInterval {5};

// The shell's progress lines stand out between 26 asterisks on each side.
void logFramed(const char* text)
{
    static constexpr const char* kStars = "**************************";
    nativeLog(LogLevel::Info, "%s%s%s", kStars, text, kStars);
}

// Page values may carry tokens: the runtime's own reports ("@" names) are logged whole,
// the page's values by their length only.
void logValue(const char* label, const std::string& value)
{
    nativeLog(LogLevel::Info, "%s: (%zu bytes)", label, value.size());
}

} // namespace

AppDelegate::AppDelegate(AppSettings settings, RuntimeFactory makeRuntime, std::shared_ptr<AccountSdk> accountSdk)
    : m_settings(std::move(settings))
    , m_makeRuntime(std::move(makeRuntime))
    , m_accountSdk(std::move(accountSdk))
{
}

AppDelegate::~AppDelegate()
{
    if (m_reachabilityObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_reachabilityObserver);
    if (auto monitor = m_reachability.lock())
        monitor->stopNotifier();
    if (m_timer)
        m_timer->invalidate();
    if (m_native)
        m_native->destroy();
}

bool AppDelegate::didFinishLaunchingWithOptions(platform::Application& application, const platform::UserInfo&)
{
    m_hasNetWork = 1;
    application.sleepFor(kLaunchWait);

    // The monitor keeps itself alive while it notifies; the delegate only listens.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    m_reachabilityObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::HostReachability::ChangedNotification, nullptr, [weak](const platform::Notification& note) {
            if (auto self = weak.lock())
                self->reachabilityChanged(note);
        });
    if (auto monitor = platform::HostReachability::reachabilityWithHostName(m_settings.probeHost)) {
        m_reachability = monitor;
        monitor->startNotifier();
    } else
        nativeLog(LogLevel::Error, "AppSettings has no probe host: the game cannot start");

    m_gameStarted = false;
    m_native = m_makeRuntime();
    OstrelNativeConfig& config = m_native->config();
    config.setShowFPS(false);
    config.setFpsLogTime(30);
    config.setDisableNativeRender(false);
    config.setClearCache(false);
    config.setUseCutout(true);

    m_viewController = ViewController::initWithEAGLView(m_native->createEAGLView());
    if (!m_native->initWithViewController(m_viewController))
        return false;

    if (!m_window)
        m_window = application.keyWindow();
    if (!m_window) {
        std::vector<std::shared_ptr<platform::Window>> windows = application.windows();
        if (!windows.empty())
            m_window = windows.front();
    }

    PHView::getInstance().Init(*m_viewController->view());
    application.setIdleTimerDisabled(true);
    m_timer = platform::RunLoopTimer::schedule(kLoginTimerInterval, true, [weak](platform::RunLoopTimer& timer) {
        if (auto self = weak.lock())
            self->removeLoading(timer);
    });
    return true;
}

void AppDelegate::reachabilityChanged(const platform::Notification& notification)
{
    const auto* monitor = static_cast<const platform::HostReachability*>(notification.object);
    if (!monitor || !monitor->isReachable()) {
        nativeLog(LogLevel::Info, "无网络连接");
        return;
    }
    if (m_hasNetWork != 1) {
        logFramed("网络监测只调用了0次");
        return;
    }
    m_hasNetWork = 0;
    logFramed("网络监测只调用了1次");
    m_finalGameURL = formateURL(m_settings.entryPage, 1);
    m_native->startGame(m_finalGameURL);
    m_gameStarted = true;
    setExternalInterfaces();
    m_accountSdk->initWithConfig(m_settings.appId, m_settings.appKey, weak_from_this());
}

std::string AppDelegate::formateURL(const std::string& url, std::uint8_t withNet) const
{
    platform::Bundle& bundle = platform::Bundle::main();
    std::string formatted = url + "?platform=IOS&sdktype=" + m_settings.packageNumber + "&g_name=";
    formatted += bundle.bundleIdentifier();
    if (withNet == 0)
        formatted += "&noNet=1";
    std::string version = bundle.bundleVersion();
    formatted += "&version=";
    formatted += version.empty() ? std::string("1") : version;
    return formatted;
}

void AppDelegate::setExternalInterfaces()
{
    // The handlers hold the delegate weakly (it owns the runtime that holds them) and keep
    // the game URL as it was at registration.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    GameRuntime& native = *m_native;
    auto account = [](const char* name) {
        // Filled in when the account SDK is bound; until then the call is only noted.
        return [name](const std::string& value) { logValue(name, value); };
    };

    native.setExternalInterface("sendToNative", [](const std::string&) {});
    native.setExternalInterface("@onState", [](const std::string& value) {
        nativeLog(LogLevel::Info, "Get @onState: %s", value.c_str());
    });
    native.setExternalInterface("@onError", [](const std::string& value) {
        nativeLog(LogLevel::Info, "Get @onError: %s", value.c_str());
    });
    native.setExternalInterface("@onJSError", [](const std::string& value) {
        nativeLog(LogLevel::Info, "Get @onJSError: %s", value.c_str());
    });
    native.setExternalInterface("checkNetWork", [weak](const std::string& value) {
        logValue("checkNetWork", value);
        if (auto self = weak.lock())
            self->m_native->callExternalInterface("onNetSate", self->m_native->getNetworkState());
    });
    native.setExternalInterface("queryGameURL", [weak, url = m_finalGameURL](const std::string& value) {
        logValue("queryGameURL", value);
        if (auto self = weak.lock())
            self->m_native->callExternalInterface("onQueryGameURL", url);
    });
    native.setExternalInterface("download", [](const std::string&) {});
    native.setExternalInterface("exitApp", [](const std::string& value) {
        logValue("exitApp", value);
        // The process ends once this handler has returned: the delegate is released (the
        // runtime stops and writes what it keeps), then the program ends with status 0.
        platform::Application::shared().exitAfterCurrentCall(0);
    });
    native.setExternalInterface("PHSDK_Login", account("PHSDK_Login"));
    native.setExternalInterface("PHSDK_DistroyLoading",
                                [](const std::string&) { PHView::getInstance().HideLoading(); });
    native.setExternalInterface("PHSDK_JsReady", [weak](const std::string& value) {
        logValue("PHSDK_JsReady", value);
        if (auto self = weak.lock())
            self->m_pageReady = true;
    });
    native.setExternalInterface("PHSDK_LoginLog", account("PHSDK_LoginLog"));
    native.setExternalInterface("PHSDK_RegisterLog", account("PHSDK_RegisterLog"));
    native.setExternalInterface("PHSDK_Pay", account("PHSDK_Pay"));
    native.setExternalInterface("PHSDK_OpenActPage", account("PHSDK_OpenActPage"));
}

void AppDelegate::removeLoading(platform::RunLoopTimer& timer)
{
    if (!m_pageReady)
        return;
    timer.invalidate();
    logFramed("VIZeriVUR开始登录");
    m_accountSdk->logonWithController(m_viewController, true, weak_from_this());
}

void AppDelegate::applicationWillResignActive(platform::Application&)
{
    m_accountSdk->applicationWillResignActive();
}

void AppDelegate::applicationDidEnterBackground(platform::Application&)
{
    m_accountSdk->applicationDidEnterBackground();
    if (m_gameStarted)
        m_native->pause();
}

void AppDelegate::applicationWillEnterForeground(platform::Application&)
{
    m_accountSdk->applicationWillEnterForeground();
    if (m_gameStarted)
        m_native->resume();
}

void AppDelegate::applicationDidBecomeActive(platform::Application&)
{
    m_accountSdk->applicationDidBecomeActive();
}

void AppDelegate::applicationWillTerminate(platform::Application&)
{
    m_accountSdk->applicationWillTerminate();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(platform::Application&,
                                                                   const std::vector<std::uint8_t>& token)
{
    m_accountSdk->didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(platform::Application&, const std::string& error)
{
    m_accountSdk->didFailToRegisterForRemoteNotificationsWithError(error);
}

void AppDelegate::didReceiveRemoteNotification(platform::Application&, const platform::UserInfo& userInfo)
{
    m_accountSdk->didReceiveRemoteNotification(userInfo);
}

std::uint32_t AppDelegate::supportedInterfaceOrientationsForWindow(platform::Application&,
                                                                   const std::shared_ptr<platform::Window>& window)
{
    return m_accountSdk->supportedInterfaceOrientationsForWindow(window);
}

bool AppDelegate::continueUserActivity(platform::Application&, const platform::UserActivity& activity,
                                       const std::function<void(const std::vector<std::string>&)>&)
{
    m_accountSdk->continueUserActivity(activity);
    return true;
}

bool AppDelegate::handleOpenURL(platform::Application&, const std::string& url)
{
    m_accountSdk->openURL(url);
    return true;
}

bool AppDelegate::openURLSourceApplication(platform::Application&, const std::string& url,
                                           const std::string& sourceApplication, const platform::UserInfo& annotation)
{
    m_accountSdk->openURLSourceApplication(url, sourceApplication, annotation);
    return true;
}

bool AppDelegate::openURLOptions(platform::Application&, const std::string& url, const platform::UserInfo& options)
{
    m_accountSdk->openURLOptions(url, options);
    return true;
}

void AppDelegate::applicationDidReceiveMemoryWarning(platform::Application&)
{
    nativeLog(LogLevel::Info, "applicationDidReceiveMemoryWarning...");
    if (m_native)
        m_native->callExternalInterface("onMemoryWarning", "");
}

} // namespace ostrel::app
