#pragma once

// What the channel-aggregation SDK calls on a channel adapter: start-up,
// channel identity, login and logout, the user's values, real-name
// information, role reports, orders, opened URLs and the orientation mask.
// Results come back as the adapter's notifications on the default centre
// ("kRelvoQCInitDidFinishedNotification", "kRelvoQCLoginNotification",
// "kRelvoQCLogoutNotification", "kRelvoQCRechargeResultNotification"), each
// with "error" (decimal; 0 is success) and "msg". Main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/vendor/ChannelObject.h"
#include "platform/vendor/RelvoProductInfo.h"
#include "platform/vendor/RelvoRoleInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::platform {

class Application;
class Window;

using ChannelDictionary = std::map<std::string, std::string>;

// The real-name dictionary's values: "realName", "age", "realResumeGame", "other".
struct RealNameInfo {
    bool realName = false;
    int age = -1;
    bool realResumeGame = true;
    std::string other;
};

class ChannelAdapterInterface {
public:
    virtual ~ChannelAdapterInterface() = default;

    virtual void initWithDictionary(const ChannelDictionary& config, Application& application,
                                    const ChannelDictionary* launchOptions) = 0;

    virtual std::string channelName() = 0;
    virtual std::string channelVersion() = 0;
    virtual std::string frameworkVersion() = 0;
    // Read as an integer: the channel's type code. None when the configuration names none.
    virtual std::optional<std::string> channelCode() = 0;
    virtual std::string appId() = 0;
    virtual std::string appKey() = 0;
    virtual std::string appName() = 0;
    virtual int loginCheckLevel() = 0;

    // The outcome arrives as the login or logout notification; the result is ignored.
    virtual int login() = 0;
    virtual int logout() = 0;
    virtual int isLogined(const std::function<void(bool)>& block) = 0;
    virtual std::string userId() = 0;
    virtual std::string userNick() = 0;
    virtual std::string sessionId() = 0;
    virtual RealNameInfo realNameInfo() = 0;
    virtual void updateUserId(const ChannelObject& userId) = 0;
    virtual void updateUserNick(const ChannelObject& userNick) = 0;
    virtual void updateUserDict(const ChannelDictionary& userDict) = 0;
    virtual void updatePayDict(const ChannelDictionary& payDict) = 0;

    // The outcome arrives as the recharge notification; the result is ignored.
    virtual int buyOrderId(const std::string& orderId, const RelvoProductInfo& product, const RelvoRoleInfo& role) = 0;
    virtual void updateRoleInfoWith(const RelvoRoleInfo& role, bool isCreate) = 0;
    virtual void updateRoleInfoWith(const RelvoRoleInfo& role) = 0;

    // 0 = handled.
    virtual int openURL(const std::string& url, Application& application) = 0;
    virtual int openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                        Application& application, const std::string& annotation) = 0;
    virtual int openURL(const std::string& url, Application& application, const ChannelDictionary& options) = 0;
    // Portrait 2, upside down 4, landscape right 8, landscape left 16.
    virtual unsigned applicationSupportedInterfaceOrientationsForWindow(Application& application,
                                                                        const std::shared_ptr<Window>& window) = 0;
};

} // namespace ostrel::platform
