#include "sdk/account/VIZeriVURInit.h"

#include "platform/app/Application.h"
#include "platform/vendor/RelvoSDK.h"
#include "sdk/account/VIZeriVURDelegate.h"
#include "sdk/account/values/AccountDictionary.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountToast.h"
#include "sdk/account/values/GameInfo.h"
#include "sdk/account/values/TextValues.h"

#include <string_view>

namespace ostrel {

namespace {

// The aggregation SDK's init codes that are only logged: the delegate hears
// nothing for them, so a host never waits for an init result.
struct LoggedCode {
    int error;
    std::string_view text;
};
constexpr LoggedCode kLoggedCodes[] = {
    {-2, "网络连接错误"}, {-3, "登录校验失败"},  {-4, "正在校验登录"},   {-5, "渠道禁止登录"},
    {-10, "参数错误"},    {-20, "还没有初始化"}, {-100, "功能不被支持"},
};

std::optional<std::string> valueOf(const platform::UserInfo& info, const char* key)
{
    auto it = info.find(key);
    return it == info.end() ? std::nullopt : std::optional<std::string>(it->second);
}

} // namespace

std::shared_ptr<VIZeriVURInit> VIZeriVURInit::create(std::function<void(VIZeriVURInit&)> handled)
{
    return std::shared_ptr<VIZeriVURInit>(new VIZeriVURInit(std::move(handled)));
}

VIZeriVURInit::VIZeriVURInit(std::function<void(VIZeriVURInit&)> handled)
    : m_handled(std::move(handled))
{
}

VIZeriVURInit::~VIZeriVURInit()
{
    stopObserving();
}

void VIZeriVURInit::stopObserving()
{
    if (m_observer)
        platform::NotificationCenter::defaultCenter().removeObserver(std::exchange(m_observer, 0));
}

void VIZeriVURInit::initWithConfig(const std::optional<std::string>&, const std::optional<std::string>&,
                                   const std::shared_ptr<VIZeriVURDelegate>& delegate)
{
    // A notification posted inside the start-up call may make the owner let go of this object.
    auto self = shared_from_this();
    logStep("RelvoSDK开始初始化");
    m_initDelegate = delegate;

    if (!m_observer) {
        std::weak_ptr<VIZeriVURInit> weak = self;
        m_observer =
            platform::NotificationCenter::defaultCenter().addObserver(platform::RelvoSDK::InitDidFinishedNotification,
                                                                      nullptr, [weak](const platform::Notification& n) {
                                                                          if (auto init = weak.lock())
                                                                              init->relvoQpInitResult(n);
                                                                      });
    }

    GameInfo gameInfo = GameInfo::read();
    // The product key is a secret: the line says only whether there is one.
    logPlain(gameInfo.productKey ? "productKey:(set)" : "productKey:(null)");
    logPlain("productCode:" + describeText(gameInfo.productCode));

    platform::RelvoSDKInitConfigure config {gameInfo.productKey, gameInfo.productCode};
    int code = platform::RelvoSDK::defaultInstance().initWithConfig(config, platform::Application::shared(), nullptr);
    if (code != 0)
        logStep("RelvoSDK初始化失败", std::to_string(code));
    else
        logStep("RelvoSDK初始化成功");
}

void VIZeriVURInit::relvoQpInitResult(const platform::Notification& notification)
{
    auto self = shared_from_this();
    std::string userInfo = "userInfo:" + describeDictionary(notification.userInfo);
    logStep("渠道初始化成功1222", userInfo);
    int error = intValueOf(valueOf(notification.userInfo, "error"));

    for (const LoggedCode& logged : kLoggedCodes) {
        // These are no outcome: the channel may still finish its start-up, so the initialiser
        // goes on listening.
        if (logged.error == error) {
            logStep(logged.text, userInfo);
            return;
        }
    }

    stopObserving();
    if (error == 0) {
        logStep("渠道初始化成功", userInfo);
        if (auto delegate = initDelegate())
            delegate->onInitSuccess(AccountDictionary::make({{"code", "1"}, {"msg", "初始化成功"}}));
    } else {
        logStep("渠道初始化失败", userInfo);
        showAccountToast(valueOf(notification.userInfo, "msg"));
        // The failure carries code "1" like the success; only "msg" tells them apart.
        if (auto delegate = initDelegate())
            delegate->onInitFailure(AccountDictionary::make({{"code", "1"}, {"msg", "初始化失败"}}));
    }
    if (m_handled)
        m_handled(*this);
}

} // namespace ostrel
