/*
 * Connects three parties that do not call each other directly: the game runtime with its page, the
 * account SDK, and the platform's application events. Page requests arrive as named handlers, are
 * turned into SDK calls, and the SDK's results come back through the on... callbacks, a few of
 * which are passed on to the page. Two flags gate the start: m_hasNetWork lets one reachable
 * report start the game, and m_pageReady lets the timer begin the login. Callbacks that can
 * outlive the delegate capture it weakly and do nothing once it is gone. Launch must have made the
 * runtime before the game can be started, paused or resumed.
 */
#include "app/AppDelegate.h"

#include "app/PHView.h"
#include "app/PageValues.h"
#include "app/ViewController.h"
#include "platform/app/Application.h"
#include "platform/app/Bundle.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/net/HostReachability.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "runtime/core/Log.h"
#include "runtime/core/Options.h"
#include "sdk/account/values/AccountLog.h"

#include <chrono>

namespace ostrel::app {

namespace {

constexpr std::chrono::duration<double> kLaunchWait {2.0};
// The page's readiness is polled at this interval, so login can lag behind it by up to one period:
// a page ready 6 seconds after scheduling is noticed at the 10-second tick.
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

// A result's framed line: the text, then the result with its secrets masked.
void logResult(const char* text, const AccountResult& result)
{
    logStep(text, describeDictionary(result));
}

} // namespace

// Only stores its arguments. Nothing that needs weak_from_this() may run here, because no
// shared_ptr owns the object until construction has finished.
AppDelegate::AppDelegate(AppSettings settings, RuntimeFactory makeRuntime, std::shared_ptr<AccountSdk> accountSdk)
    : m_settings(std::move(settings))
    , m_makeRuntime(std::move(makeRuntime))
    , m_accountSdk(std::move(accountSdk))
{
}

// Stops the sources of callbacks first and the runtime last. By now the weak pointers to this
// delegate no longer lock, so a handler that fires during the teardown finds no delegate and
// returns. Each step is guarded because launch may not have run, or may have ended early.
AppDelegate::~AppDelegate()
{
    // Zero is the token's initial value and means that no observer was registered.
    if (m_reachabilityObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(m_reachabilityObserver);
    // The delegate does not own the monitor, so it may already be gone; then there is nothing to
    // stop.
    if (auto monitor = m_reachability.lock())
        monitor->stopNotifier();
    // removeLoading may have invalidated this timer already; m_timer is not cleared there, so
    // invalidate() can be called a second time here.
    if (m_timer)
        m_timer->invalidate();
    if (m_native)
        m_native->destroy();
}

// The order matters: the flag and the observer are in place before the monitor starts, so that its
// first report is not missed, and the runtime is configured before its view is created. The launch
// options are ignored. Returns false only when the runtime rejects the view controller.
bool AppDelegate::didFinishLaunchingWithOptions(platform::Application& application, const platform::UserInfo&)
{
    // 1 means that the first reachable report is still awaited, not that there is a network;
    // reachabilityChanged sets it to 0 when it starts the game.
    m_hasNetWork = 1;
    // The SDK then signs with its built-in key, which is no secret of this deployment.
    if (m_settings.account.signingKey.empty())
        nativeLog(LogLevel::Warning,
                  "AppSettings: AccountSettings.SigningKey is empty, so signed requests use the account SDK's "
                  "built-in key; set the key shared with the account server in AppSettings.plist or with "
                  "--set AccountSettings.SigningKey=KEY");
    // Holds the launch for two seconds before anything below is set up.
    application.sleepFor(kLaunchWait);

    // The monitor keeps itself alive while it notifies; the delegate only listens.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The token is kept for the destructor, which needs it to remove the observer. The lambda
    // holds a weak pointer so that the registration does not keep the delegate alive.
    m_reachabilityObserver =
        platform::NotificationCenter::defaultCenter().addObserver(platform::HostReachability::ChangedNotification,
                                                                  nullptr, [weak](const platform::Notification& note) {
                                                                      if (auto self = weak.lock())
                                                                          self->reachabilityChanged(note);
                                                                  });
    // Without a monitor launch still carries on and can return true, but the game is started only
    // from reachabilityChanged, so no monitor means no start.
    if (auto monitor = platform::HostReachability::reachabilityWithHostName(m_settings.probeHost)) {
        m_reachability = monitor;
        monitor->startNotifier();
    } else
        nativeLog(LogLevel::Error, "AppSettings has no probe host: the game cannot start");

    // Stays false until startGame has been called, which keeps the background and foreground
    // events from using the runtime too early.
    m_gameStarted = false;
    m_native = m_makeRuntime();
    OstrelNativeConfig& config = m_native->config();
    config.setShowFPS(false);
    config.setFpsLogTime(30);
    config.setDisableNativeRender(false);
    // The one switch here taken from the settings; it is stored as text and converted by
    // optionTextIsTrue.
    config.setEnableGLBatch(optionTextIsTrue(m_settings.nativeGLBatch));
    config.setClearCache(false);
    config.setUseCutout(true);

    m_viewController = ViewController::initWithEAGLView(m_native->createEAGLView());
    // A failure leaves before the window, the loading screen and the login timer are set up, so
    // m_timer stays null.
    if (!m_native->initWithViewController(m_viewController))
        return false;

    // A window given earlier through setWindow wins, then the key window, then the first in the
    // application's list. If the list is empty too, m_window stays null and launch goes on.
    if (!m_window)
        m_window = application.keyWindow();
    if (!m_window) {
        std::vector<std::shared_ptr<platform::Window>> windows = application.windows();
        if (!windows.empty())
            m_window = windows.front();
    }

    // The loading screen goes onto the controller's view, so the controller must exist by now. It
    // is hidden later, when the page calls "PHSDK_DistroyLoading".
    PHView::getInstance().Init(*m_viewController->view());
    application.setIdleTimerDisabled(true);
    // Repeats until removeLoading finds the page ready and invalidates it.
    m_timer = platform::RunLoopTimer::schedule(kLoginTimerInterval, true, [weak](platform::RunLoopTimer& timer) {
        if (auto self = weak.lock())
            self->removeLoading(timer);
    });
    return true;
}

// Starts the game on the first reachable report and ignores later ones. An unreachable report
// returns before the flag is touched, so the sequence unreachable, reachable, reachable starts the
// game at the second report and only logs the third. Uses m_native unchecked, so the runtime must
// exist by then.
void AppDelegate::reachabilityChanged(const platform::Notification& notification)
{
    // The cast is unchecked: whoever posts this notification must pass a HostReachability as its
    // object, or null.
    const auto* monitor = static_cast<const platform::HostReachability*>(notification.object);
    if (!monitor || !monitor->isReachable()) {
        nativeLog(LogLevel::Info, "无网络连接");
        return;
    }
    if (m_hasNetWork != 1) {
        logFramed("网络监测只调用了0次");
        return;
    }
    // Cleared before the start work, so that a further report cannot start the game or register
    // the handlers again.
    m_hasNetWork = 0;
    logFramed("网络监测只调用了1次");
    // Must be stored before setExternalInterfaces, whose "queryGameURL" handler copies it at
    // registration.
    m_finalGameURL = formateURL(m_settings.entryPage, 1);
    m_native->startGame(m_finalGameURL);
    m_gameStarted = true;
    setExternalInterfaces();
    m_accountSdk->initWithConfig(m_settings.appId, m_settings.appKey, weak_from_this());
}

// Always adds "?", so the address must not carry a query of its own, and the values are not
// escaped. With address E, package number 7, bundle a.b, withNet 0 and no bundle version, the
// result is E?platform=IOS&sdktype=7&g_name=a.b&noNet=1&version=1. With withNet 1, as the game
// start passes, the noNet part is left out.
std::string AppDelegate::formateURL(const std::string& url, std::uint8_t withNet) const
{
    platform::Bundle& bundle = platform::Bundle::main();
    std::string formatted = url + "?platform=IOS&sdktype=" + m_settings.packageNumber + "&g_name=";
    formatted += bundle.bundleIdentifier();
    if (withNet == 0)
        formatted += "&noNet=1";
    std::string version = bundle.bundleVersion();
    formatted += "&version=";
    // An empty bundle version is sent as "1", so the page always finds a value there.
    formatted += version.empty() ? std::string("1") : version;
    return formatted;
}

// Called once, from reachabilityChanged, after the game has started. Handlers that need the
// delegate lock the weak pointer on each call and skip their work if it fails.
void AppDelegate::setExternalInterfaces()
{
    // The handlers hold the delegate weakly (it owns the runtime that holds them) and keep
    // the game URL as it was at registration.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    GameRuntime& native = *m_native;
    // Registered with an empty body, as is "download" below: the page may call the name, but
    // nothing happens.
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
    // Replies through a separate call into the page, "onNetSate", rather than through a return
    // value.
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
    // The page's login request begins with a logout. Its success reaches onLogoutLoginSuccess,
    // which sends "Plenth_Logout" and asks for a new login; that success sends "Plenth_Login". If
    // the logout fails, the chain ends with a log line.
    native.setExternalInterface("PHSDK_Login", [weak](const std::string& value) {
        logValue("PHSDK_Login", value);
        nativeLog(LogLevel::Info, "退出登录123");
        if (auto self = weak.lock())
            self->m_accountSdk->logoutWithController(self->m_viewController, self->weak_from_this());
    });
    native.setExternalInterface("PHSDK_DistroyLoading",
                                [](const std::string&) { PHView::getInstance().HideLoading(); });
    // Only sets the flag; the login itself begins at the timer's next tick.
    native.setExternalInterface("PHSDK_JsReady", [weak](const std::string& value) {
        logValue("PHSDK_JsReady", value);
        if (auto self = weak.lock())
            self->m_pageReady = true;
    });
    native.setExternalInterface("PHSDK_LoginLog", [weak](const std::string& value) {
        if (auto self = weak.lock())
            self->reportRole("PHSDK_LoginLog", value);
    });
    native.setExternalInterface("PHSDK_RegisterLog", [weak](const std::string& value) {
        if (auto self = weak.lock())
            self->reportRole("PHSDK_RegisterLog", value);
    });
    native.setExternalInterface("PHSDK_Pay", [weak](const std::string& value) {
        if (auto self = weak.lock())
            self->pay(value);
    });
    // The controller is held weakly: a controller gone by then reaches the SDK as none.
    std::weak_ptr<ViewController> controller = m_viewController;
    native.setExternalInterface("PHSDK_OpenActPage", [weak, controller](const std::string& value) {
        PageFields fields = PageFields::parse(value);
        nativeLog(LogLevel::Info, "PHSDK_OpenActPage:%s", fields.describe().c_str());
        if (auto self = weak.lock())
            self->m_accountSdk->openActPageWithController(controller.lock(), fields.text("entryId"),
                                                          fields.text("entryType"), "1", self->weak_from_this());
    });
}

// Serves both the login and the register report; the label changes only the log line. Server, role
// names and ids, and level come from the page, while balance, VIP level, party, creation time,
// power and profession are fixed here.
void AppDelegate::reportRole(const char* label, const std::string& value)
{
    PageFields fields = PageFields::parse(value);
    nativeLog(LogLevel::Info, "%s:%s", label, fields.describe().c_str());
    VIZeriVURGameRoleInfo role;
    role.setServerName(fields.text("serverName"));
    role.setGameRoleName(fields.text("roleName"));
    role.setServerId(fields.text("serverID"));
    role.setGameRoleID(fields.text("roleID"));
    role.setGameUserBalance("0");
    role.setVipLevel("0");
    role.setGameUserLevel(fields.text("roleLevel"));
    role.setPartyName("");
    role.setCreatTime("1580105921");
    role.setFightPower("战力值通常为数值");
    role.setProfession("法师");
    logStep("VIZeriVUR开始更新角色数据", "gameRoleInfo:" + describeRole(role));
    m_accountSdk->updateWithRoleInfo(role);
}

// Builds the role and the order from one page value and hands both to the SDK. The outcome comes
// back later through the onCreatedOrder and onPay callbacks, which only log it.
void AppDelegate::pay(const std::string& value)
{
    // Records the raw value's length alone; the fields are logged further down through
    // describeRole and describeOrder.
    logValue("data", value);
    PageFields fields = PageFields::parse(value);
    // The page gives the price in fen, a hundredth of a yuan, so 600 stands for 6 yuan; the
    // conversion must happen before the amount goes into the order.
    std::string amount = amountFromFen(fields.text("rmb"));

    VIZeriVURGameRoleInfo role;
    role.setServerId(fields.text("serverID"));
    role.setServerName(fields.text("serverName"));
    role.setGameRoleName(fields.text("roleName"));
    role.setGameRoleID(fields.text("roleID"));
    role.setGameUserBalance("0");
    role.setVipLevel("1");
    // Unlike reportRole, this ignores any level sent by the page and uses a constant.
    role.setGameUserLevel("1");
    role.setPartyName("ios");
    role.setCreatTime("0");
    role.setGameAreaId("150");
    role.setFightPower("10000");
    role.setProfession("法师");

    VIZeriVURPayOrderInfo order;
    order.setGoodsID(fields.text("goodsID"));
    order.setProductName(fields.text("goodsName"));
    // The page's order id goes into three fields, here and as the extras and the remark, so a
    // change to it has to cover all three.
    order.setCpOrderID(fields.text("orderID"));
    order.setCount(1);
    order.setAmount(amount);
    order.setProductDesc(fields.text("goodsName"));
    // The notify address comes from the settings, so the page cannot choose where payment notices
    // go.
    order.setCallbackUrl(m_settings.payNotifyURL());
    order.setExtrasParams(fields.text("orderID"));
    // The sum to pay travels in the amount, set above; the unit price is left at zero.
    order.setPrice(0.0f);
    order.setQuantifier("");
    order.setRemarkInfo(fields.text("orderID"));

    logStep("VIZeriVUR开始拉起支付", "roleInfo:" + describeRole(role) + ",orderInfo:" + describeOrder(order));
    m_accountSdk->payWithOrderInfo(order, role, weak_from_this());
}

void AppDelegate::onInitSuccess(const AccountResult& result)
{
    logResult("VIZeriVUR初始化成功", result);
}

void AppDelegate::onInitFailure(const AccountResult& result)
{
    logResult("VIZeriVUR初始化失败", result);
}

// Passes the login on to the page. The user id and token stay optional up to loginValue, so a
// missing key is still distinguishable from an empty text there.
void AppDelegate::onLoginSuccess(const AccountResult& result)
{
    logResult("VIZeriVUR登录成功", result);
    std::optional<std::string> uid = result.valueForKey("userId");
    std::optional<std::string> token = result.valueForKey("token");
    // The token is a credential: only its length reaches the log, and the built value not at all.
    nativeLog(LogLevel::Info, "userId: %s", describeText(uid).c_str());
    nativeLog(LogLevel::Info, "username: %s", describeText(result.valueForKey("username")).c_str());
    // A missing token is logged as 0 chars, the same as an empty one.
    nativeLog(LogLevel::Info, "token: (%zu chars)", token ? token->size() : 0);
    if (m_native)
        m_native->callExternalInterface("Plenth_Login", loginValue(uid, token));
}

void AppDelegate::onLoginFailure(const AccountResult& result)
{
    logResult("VIZeriVUR登录失败", result);
}

void AppDelegate::onCreatedOrderSuccess(const AccountResult& result)
{
    logResult("VIZeriVUR创建订单成功", result);
}

void AppDelegate::onCreatedOrderFailure(const AccountResult& result)
{
    logResult("VIZeriVUR创建订单失败", result);
}

void AppDelegate::onPaySuccessCallback(const AccountResult& result)
{
    logResult("VIZeriVUR支付成功", result);
}

void AppDelegate::onPayFaildCallback(const AccountResult& result)
{
    logResult("VIZeriVUR支付失败", result);
}

// Tells the page about the logout before asking for the new login, so "Plenth_Logout" comes ahead
// of the next "Plenth_Login" even if the SDK answers at once. Without a runtime the page message
// is skipped, but the login is still requested.
void AppDelegate::onLogoutLoginSuccess(const AccountResult& result)
{
    logResult("VIZeriVUR退出登录成功", result);
    if (m_native)
        m_native->callExternalInterface("Plenth_Logout", "");
    m_accountSdk->logonWithController(m_viewController, true, weak_from_this());
}

void AppDelegate::onLogoutLoginFailure(const AccountResult& result)
{
    logResult("VIZeriVUR退出登录失败", result);
}

void AppDelegate::onSwitchAccountSuccess(const AccountResult& result)
{
    logResult("VIZeriVUR切换账号成功", result);
}

void AppDelegate::onSwitchAccountFailure(const AccountResult& result)
{
    logResult("VIZeriVUR切换账号失败", result);
}

void AppDelegate::openRechargePageSuccess(const AccountResult& result)
{
    logResult("VIZeriVUR拉起活动页面成功", result);
    if (m_native)
        m_native->callExternalInterface("Plenth_OpenRechargePage", "");
}

void AppDelegate::openRechargePageFailure(const AccountResult& result)
{
    logResult("VIZeriVUR拉起活动页面失败", result);
}

// Despite its name this does not touch the loading screen: it is the timer's tick, which waits for
// the page and then starts the automatic login.
void AppDelegate::removeLoading(platform::RunLoopTimer& timer)
{
    if (!m_pageReady)
        return;
    // Stopped before the login call, so this timer requests a login once only; later ones come
    // from onLogoutLoginSuccess.
    timer.invalidate();
    logFramed("VIZeriVUR开始登录");
    m_accountSdk->logonWithController(m_viewController, true, weak_from_this());
}

void AppDelegate::applicationWillResignActive(platform::Application&)
{
    m_accountSdk->applicationWillResignActive();
}

// Before the game has started there is nothing to pause and m_native may still be null;
// m_gameStarted covers both cases.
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

// The SDK alone decides the orientations; its mask goes back to the platform unchanged.
std::uint32_t AppDelegate::supportedInterfaceOrientationsForWindow(platform::Application&,
                                                                   const std::shared_ptr<platform::Window>& window)
{
    return m_accountSdk->supportedInterfaceOrientationsForWindow(window);
}

// The SDK's answer is dropped and the platform is told true. The three URL entry points below do
// the same, so a false from LoggingAccountSdk does not reach the platform.
bool AppDelegate::continueUserActivity(platform::Application&, const platform::UserActivity& activity,
                                       const platform::RestorationHandler& restoration)
{
    m_accountSdk->continueUserActivity(activity, restoration);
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

// A warning may arrive before launch has made the runtime, hence the null check. The page gets the
// event with an empty value, and the account SDK is not told.
void AppDelegate::applicationDidReceiveMemoryWarning(platform::Application&)
{
    nativeLog(LogLevel::Info, "applicationDidReceiveMemoryWarning...");
    if (m_native)
        m_native->callExternalInterface("onMemoryWarning", "");
}

} // namespace ostrel::app
