#include "sdk/account/VIZeriVUR.h"

#include "platform/app/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/vendor/RelvoSDK.h"
#include "sdk/account/AccountHttpClient.h"
#include "sdk/account/AccountLog.h"
#include "sdk/account/AccountToast.h"
#include "sdk/account/GameInfo.h"
#include "sdk/account/TextValues.h"
#include "sdk/account/TokenStore.h"
#include "sdk/account/VIZeriVURDelegate.h"
#include "sdk/account/VIZeriVURInit.h"
#include "sdk/account/VIZeriVURRealNameView.h"
#include "sdk/account/VIZeriVURRole.h"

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

constexpr const char* kUserInfoPath = "/api/mix/userInfoV2";
constexpr const char* kSecondRealNamePath = "/api/mix/vtSecondRealName";
constexpr const char* kRealNamePath = "/api/member/realName";

void put(AccountDictionary& dictionary, const char* key, const std::optional<std::string>& value)
{
    if (value)
        dictionary.setValue(key, *value);
}

// Verified only on a JSON object whose "code" is the number 0 or the text "0": anything else,
// an error page or a reply without a code among them, counts as not verified.
bool isVerified(const HttpClientResult& query)
{
    const rapidjson::Value* code = query.reply ? query.reply->member("code") : nullptr;
    if (!code)
        return false;
    if (code->IsNumber())
        return code->GetDouble() == 0;
    return code->IsString() && std::string_view(code->GetString(), code->GetStringLength()) == "0";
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
    TokenStore::migrateFromDefaults();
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

    AccountDictionary params;
    put(params, "thirdType", m_thirdType1);
    put(params, "vtGameId", gameInfo.vtGameId);
    put(params, "gameId", gameInfo.productCode);
    put(params, "gameName", gameInfo.gameName);
    put(params, "userId", m_uid1);
    put(params, "userName", m_username1);
    put(params, "token", m_usertoken1);
    params.setValue("pi", "");
    params.setValue("channelToken", "");
    logStep("VIZeriVUR原始同步登录数据请求参数", describeDictionary(params));
    synchronizeLogonParamDict(params);
}

std::string VIZeriVUR::apiUrl(const char* path) const
{
    return m_apiBaseUrl ? *m_apiBaseUrl + path : std::string();
}

void VIZeriVUR::synchronizeLogonParamDict(const AccountDictionary& params)
{
    logStep("VIZeriVUR同步登录数据请求参数", describeDictionary(params));
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    AccountHttpClient::postForm(
        apiUrl(kUserInfoPath), params, m_settings.requestTimeoutSeconds, [weak, params](const HttpClientResult& result) {
            auto self = weak.lock();
            if (!self)
                return;
            if (result.transportFailed) {
                logStep("VIZeriVUR同步登录数据失败", result.describe());
                self->finishLoginFailure(result.errorDictionary());
                return;
            }
            VIZeriVURLogonModel model = VIZeriVURLogonModel::modelWithReply(result.reply);
            self->m_logonModel = model;
            // Kept before the code is looked at, whatever the reply holds; no token removes it.
            TokenStore::setToken(model.token());
            if (intValueOf(model.code()) == 1) {
                logStep("VIZeriVUR同步登录数据成功", result.describe());
                self->checkWithVerifiedParam(params);
                return;
            }
            logStep("VIZeriVUR同步登录数据失败", result.describe());
            showAccountToast(model.msg());
            self->finishLoginFailure(result.dictionary());
        });
}

void VIZeriVUR::checkWithVerifiedParam(const AccountDictionary& params)
{
    logStep("VIZeriVUR查询实名认证请求参数", describeDictionary(params));
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    AccountHttpClient::postForm(apiUrl(kSecondRealNamePath), params, m_settings.requestTimeoutSeconds,
                                [weak](const HttpClientResult& result) {
                                    auto self = weak.lock();
                                    if (!self)
                                        return;
                                    if (result.transportFailed) {
                                        logStep("VIZeriVUR查询实名认证失败", result.describe());
                                        self->finishLoginFailure(result.errorDictionary());
                                        return;
                                    }
                                    if (isVerified(result)) {
                                        logStep("VIZeriVUR查询用户已实名认证", result.describe());
                                        AccountDictionary login = self->loginResult();
                                        self->m_logonSuccesscallBack = login;
                                        self->finishLoginSuccess(login);
                                        return;
                                    }
                                    logStep("VIZeriVUR查询用户未实名认证", result.describe());
                                    showAccountToast(result.reply ? result.reply->text("msg") : std::nullopt);
                                    self->showRealNameDialog(result);
                                });
}

void VIZeriVUR::showRealNameDialog(const HttpClientResult& query)
{
    std::shared_ptr<platform::View> over = m_viewController ? m_viewController->view() : nullptr;
    if (!over || !over->window()) {
        // Nobody could see the dialog, so nothing would ever end the login: it fails now.
        logError("VIZeriVUR: the login's view controller has no view on screen; the real-name dialog cannot show");
        finishLoginFailure(query.dictionary());
        return;
    }
    auto dialog = VIZeriVURRealNameView::create(apiUrl(kRealNamePath), m_settings);
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    dialog->setSuccess([weak](const JsonReply& reply) {
        auto self = weak.lock();
        if (!self)
            return;
        logStep("VIZeriVUR实名认证成功", describeDictionary(reply.dictionary()));
        AccountDictionary login = self->loginResult();
        self->m_logonSuccesscallBack = login;
        self->finishLoginSuccess(login);
    });
    dialog->setFailure([weak](const std::optional<JsonReply>& reply) {
        auto self = weak.lock();
        if (!self)
            return;
        AccountDictionary result = reply ? reply->dictionary() : AccountDictionary();
        logStep("VIZeriVUR实名认证失败", describeDictionary(result));
        showAccountToast(result.valueForKey("msg"));
        self->finishLoginFailure(result);
    });
    m_realNameView = dialog;
    dialog->initWithView(over);
}

AccountDictionary VIZeriVUR::loginResult() const
{
    std::optional<std::string> data = m_logonModel ? m_logonModel->data() : std::nullopt;
    std::optional<std::string> token = m_logonModel ? m_logonModel->token() : std::nullopt;
    std::optional<std::string> age = m_logonModel && m_logonModel->realNameInfo()
        ? m_logonModel->realNameInfo()->age()
        : std::nullopt;
    // Ends at the first value without content, as the delegate protocol's results do.
    return AccountDictionary::make({{"code", "1"},
                                    {"msg", m_isSwitchAccount ? "切换账号成功" : "登录成功"},
                                    {"userId", data},
                                    {"username", m_username1},
                                    {"token", token},
                                    {"age", age},
                                    {"channelID", m_channelID},
                                    {"channelUserId", m_uid1},
                                    {"isAuthenticated", "YES"},
                                    {"pi", ""}});
}

void VIZeriVUR::finishLoginSuccess(const AccountDictionary& result)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    if (m_isSwitchAccount)
        delegate->onSwitchAccountSuccess(result);
    else
        delegate->onLoginSuccess(result);
}

void VIZeriVUR::finishLoginFailure(const AccountDictionary& result)
{
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    if (m_isSwitchAccount)
        delegate->onSwitchAccountFailure(result);
    else
        delegate->onLoginFailure(result);
}

void VIZeriVUR::updateWithRoleInfo(const VIZeriVURGameRoleInfo& role)
{
    VIZeriVURRole report(m_apiBaseUrl, m_settings);
    report.setVtUserId1(m_logonModel ? m_logonModel->data() : std::nullopt);
    report.updateWithRoleInfo(role);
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
