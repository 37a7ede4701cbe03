#pragma once

// The entry of the channel operator's SDK, with class methods only; its one
// caller is the channel adapter. It starts the SDK, opens the login window and
// the recharge centre with result blocks, logs out, reports roles, takes the
// URLs that opened the application and answers the orientation mask. All
// calls and blocks on the main thread.
//
// The screens and services it hands work to (start-up utility, login window,
// recharge centre, helper ball, app-pay bridge, account requests) are reached
// through CorvaneSDKParts, which the SDK's later pieces implement.

#include "platform/app/NotificationCenter.h"
#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/state/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::platform {
class Application;
class Window;
}

namespace ostrel::channel {

struct ChannelServices;

class CorvaneSDKParts {
public:
    virtual ~CorvaneSDKParts() = default;
    // The start-up utility.
    virtual void initDidFinishLaunchingWithOptions() = 0;
    virtual std::optional<std::string> updateUrl() = 0;
    virtual void showAlterView() = 0;
    // The login window and the recharge centre.
    virtual void loadAlterLoginVC(CorvaneLoginSuccess success, LoginWindowFailed failed) = 0;
    virtual void loadToPayVC(const PayCentreOrder& order, CorvanePaySuccess success, PayCentreFailed failed) = 0;
    // The helper ball: hidden, and its online-time timer cancelled.
    virtual void hideHelperBallAndStopTimer() = 0;
    // Every page of the SDK up over the game closes, a recharge centre answering its pay call.
    virtual void closePages() = 0;
    // The app-pay bridge's result from the payment library.
    virtual void setAlipayResultDic(const platform::UserInfo& result) = 0;
    // The account requests: the logout report (its answer is not awaited) and the role report.
    virtual void LonginOutSendToService() = 0;
    virtual void SetRoleInfoWithInfoDic(const Value& info, std::function<void()> success,
                                        std::function<void(const std::string& message)> failed) = 0;
};

class CorvaneSDK {
public:
    // Posted when the box app handed over a quick login; ShareVale holds the offer.
    static const std::string SendQuickLoginNotification;

    static void didFinishLaunching();
    static void loadLoginViewResultSuccess(CorvaneLoginSuccess success, CorvaneLoginFailed failed);
    static void loadToPayVCWithroleid(const std::string& roleId, const std::string& money, const std::string& serverId,
                                      const std::string& productName, const std::string& productDesc,
                                      const std::string& attach, CorvanePaySuccess success, CorvanePayFailed faild);
    static void LoginOut();
    static void SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                          const std::string& roleLevel, const std::string& zoneId,
                                          const std::string& zoneName, const std::string& attach,
                                          CorvaneRoleBlock block);

    // No source application: a quick login is never accepted this way.
    static void handleOpenURL(platform::Application* application, const std::string& url);
    static void openURL(platform::Application* application, const std::string& url,
                        const std::optional<std::string>& sourceApplication, const std::string& annotation);
    // The source application is read from "UIApplicationOpenURLOptionsSourceApplicationKey".
    static void openURL(platform::Application* application, const std::string& url,
                        const std::map<std::string, std::string>& options);

    // From Info.plist "UISupportedInterfaceOrientations": 26, 2 or 24.
    static unsigned supportedInterfaceOrientationsForWindow(platform::Application* application,
                                                            const std::shared_ptr<platform::Window>& window);

    // The parts the SDK's screens and requests provide; the host or a test sets them.
    // None goes back to the default parts: the SDK's own screens and the real account requests.
    static void setParts(std::shared_ptr<CorvaneSDKParts> parts);

    // The services the SDK's screens and requests run on (ChannelServices): the instances the
    // entry made of the settings, the shared store, the transports and the scene factory, and
    // the hand-overs the features reach one another through. Started on first use.
    static ChannelServices& services();
    // Makes the services anew; every entry call does it first when none are started.
    static void startServices();
    // Drops the services; the next entry call starts new ones (a test does it before it drops
    // the shared store the services hold).
    static void stopServices();

private:
    static void handleURL(const std::string& url, const std::optional<std::string>& sourceApplication);
};

} // namespace ostrel::channel
