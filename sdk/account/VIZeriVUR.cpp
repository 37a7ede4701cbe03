#include "sdk/account/VIZeriVUR.h"

#include "platform/app/Application.h"
#include "platform/vendor/RelvoSDK.h"
#include "sdk/account/AccountLog.h"
#include "sdk/account/AccountToast.h"
#include "sdk/account/GameInfo.h"
#include "sdk/account/TextValues.h"
#include "sdk/account/VIZeriVURDelegate.h"
#include "sdk/account/VIZeriVURInit.h"

#include <mutex>

namespace ostrel {

namespace {

// The singleton is the SDK's only process-wide state; the mutex makes its creation once-only
// from any thread and lets tests start over.
std::mutex s_instanceMutex;
std::shared_ptr<VIZeriVUR> s_instance;

// Portrait, upside down, landscape left and landscape right.
constexpr unsigned kAllOrientations = 30;

std::optional<std::string> valueOf(const platform::UserInfo& info, const char* key)
{
    auto it = info.find(key);
    return it == info.end() ? std::nullopt : std::optional<std::string>(it->second);
}

platform::RelvoSDK& relvo()
{
    return platform::RelvoSDK::defaultInstance();
}

} // namespace

std::shared_ptr<VIZeriVUR> VIZeriVUR::shareInstance()
{
    std::lock_guard lock(s_instanceMutex);
    if (!s_instance)
        s_instance = std::shared_ptr<VIZeriVUR>(new VIZeriVUR());
    return s_instance;
}

void VIZeriVUR::resetForTesting()
{
    std::shared_ptr<VIZeriVUR> old;
    {
        std::lock_guard lock(s_instanceMutex);
        old = std::move(s_instance);
    }
}

VIZeriVUR::~VIZeriVUR()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& [name, token] : m_observations)
        center.removeObserver(token);
}

void VIZeriVUR::observe(const std::string& name, Handler handler)
{
    if (m_observations.contains(name))
        return;
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    m_observations[name] = platform::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [weak, handler](const platform::Notification& notification) {
            if (auto self = weak.lock())
                ((*self).*handler)(notification);
        });
}

void VIZeriVUR::setSettings(const AccountSettings& settings)
{
    m_settings = settings;
    // A deployment that names no key of its own keeps the SDK's default one.
    if (m_settings.signingKey.empty())
        m_settings.signingKey = std::string(kDefaultAccountSigningKey);
    auto accept = [](const char* what, const std::string& url) -> std::optional<std::string> {
        if (url.empty())
            return std::nullopt;
        if (AccountSettings::isAcceptableBaseUrl(url))
            return url;
        logError(std::string("VIZeriVUR: the ") + what + " base address " + url
                 + " is refused: it must be https, or http on a loopback host; its requests will fail");
        return std::nullopt;
    };
    m_apiBaseUrl = accept("API", settings.apiBaseUrl);
    m_webBaseUrl = accept("web", settings.webBaseUrl);
}

void VIZeriVUR::initWithConfig(const VIZeriVURInitConfigure& config, const std::shared_ptr<VIZeriVURDelegate>& delegate)
{
    observe(platform::RelvoSDK::LoginNotification, &VIZeriVUR::relvoQpLoginResult);
    observe(platform::RelvoSDK::LogoutNotification, &VIZeriVUR::relvoQpLogoutResult);

    // The facade keeps the initialiser until its notification is handled, which may happen
    // inside the start-up call or on a later turn.
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    auto initialiser = VIZeriVURInit::create([weak](VIZeriVURInit& done) {
        auto self = weak.lock();
        if (self && self->m_initialiser.get() == &done)
            self->m_initialiser.reset();
    });
    m_initialiser = initialiser;
    initialiser->initWithConfig(config.appKey(), config.appId(), delegate);
}

void VIZeriVUR::logonWithController(const std::shared_ptr<platform::ViewController>& controller, bool,
                                    const std::shared_ptr<VIZeriVURDelegate>& delegate)
{
    logStep("RelvoSDK开始拉起登录");
    m_isLogin = true;
    m_isSwitchAccount = false;
    m_delegate = delegate;
    m_viewController = controller;
    int code = relvo().login();
    if (code != 0)
        logStep("RelvoSDK拉起登录失败", std::to_string(code));
    else
        logStep("RelvoSDK拉起登录成功");
}

void VIZeriVUR::relvoQpLoginResult(const platform::Notification& notification)
{
    // Each login request handles exactly one login notification; those nobody asked for (the
    // channel's own user centre logs in too) are ignored.
    if (m_isLogin) {
        m_isLogin = false;
        vtLoginResult(notification);
        logStep("调用了1次");
    } else {
        logStep("调用了0次");
    }
}

void VIZeriVUR::vtLoginResult(const platform::Notification& notification)
{
    const platform::UserInfo& info = notification.userInfo;
    if (intValueOf(valueOf(info, "error")) != 0) {
        // This line has one asterisk fewer after the text than every other framed line.
        logPlain("**************************渠道登录失败*************************" + describeDictionary(info));
        showAccountToast(valueOf(info, "msg"));
        return;
    }
    logStep("渠道登录成功", describeDictionary(info));
    platform::RelvoSDK& sdk = relvo();
    m_uid1 = sdk.userId();
    m_username1 = sdk.userNick();
    m_usertoken1 = sdk.userToken();
    m_channelID = std::to_string(sdk.channelType());
    m_thirdType1 = "RV" + std::to_string(sdk.channelType());
    GameInfo gameInfo = GameInfo::read();
    m_vtGameId1 = gameInfo.vtGameId;
    m_productCode1 = gameInfo.productCode;
}

void VIZeriVUR::relvoQpLogoutResult(const platform::Notification& notification)
{
    logPlain("Relvo退出回调：relvoQpLogoutResult:");
    const platform::UserInfo& info = notification.userInfo;
    int error = intValueOf(valueOf(info, "error"));
    if (error == -303)
        logStep("RelvoSDK退出失败", describeDictionary(info));
    else if (error == 0)
        logStep("RelvoSDK退出成功", describeDictionary(info));
}

int VIZeriVUR::openURL(const std::string& url, platform::Application& application)
{
    return relvo().openURL(url, application);
}

int VIZeriVUR::openURL(const std::string& url, const std::string& sourceApplication, platform::Application& application,
                       const std::string& annotation)
{
    return relvo().openURL(url, sourceApplication, application, annotation);
}

int VIZeriVUR::openURL(const std::string& url, platform::Application& application,
                       const std::map<std::string, std::string>& options)
{
    return relvo().openURL(url, application, options);
}

int VIZeriVUR::applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application& application,
                                                                           const std::vector<std::uint8_t>& deviceToken)
{
    return relvo().applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, deviceToken);
}

int VIZeriVUR::applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application& application,
                                                                           const std::string& error)
{
    return relvo().applicationDidFailToRegisterForRemoteNotificationsWithError(application, error);
}

int VIZeriVUR::applicationDidReceiveRemoteNotification(platform::Application& application,
                                                       const platform::UserInfo& userInfo)
{
    return relvo().applicationDidReceiveRemoteNotification(application, userInfo);
}

int VIZeriVUR::applicationWillResignActive(platform::Application& application)
{
    return relvo().applicationWillResignActive(application);
}

int VIZeriVUR::applicationDidEnterBackground(platform::Application& application)
{
    return relvo().applicationDidEnterBackground(application);
}

int VIZeriVUR::applicationWillEnterForeground(platform::Application& application)
{
    return relvo().applicationWillEnterForeground(application);
}

int VIZeriVUR::applicationDidBecomeActive(platform::Application& application)
{
    return relvo().applicationDidBecomeActive(application);
}

int VIZeriVUR::applicationWillTerminate(platform::Application& application)
{
    return relvo().applicationWillTerminate(application);
}

bool VIZeriVUR::applicationContinueUserActivity(platform::Application& application, const std::string& activityType,
                                                const std::function<void()>& restorationHandler)
{
    relvo().applicationContinueUserActivity(application, activityType, restorationHandler);
    return true;
}

unsigned VIZeriVUR::applicationSupportedInterfaceOrientationsForWindow(platform::Application& application,
                                                                       const std::shared_ptr<platform::Window>& window)
{
    unsigned mask = relvo().applicationSupportedInterfaceOrientationsForWindow(application, window);
    int channelType = relvo().channelType();
    // Only these two channels decide the orientations themselves.
    if (channelType == 39 || channelType == 1803)
        return mask;
    return kAllOrientations;
}

} // namespace ostrel
