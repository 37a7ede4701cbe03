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
#include "sdk/channel/core/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::platform {
class Application;
class Window;
}

namespace ostrel::channel {

// (log-in time, user name, sign, real-name status)
using CorvaneLoginSuccess = std::function<void(const std::string& loginTime, const std::string& userName,
                                               const std::string& sign, const std::string& rzStatus)>;
// Why a login gave no user. The SDK's own outcomes are kinds of their own, apart from a refused
// attempt, so no code that a server answers can pass for one of them.
struct CorvaneLoginFailure {
    enum class Kind {
        // An SDK update is pending (-10, "SDK需要更新"): no window opened, the update prompt stands.
        UpdateNeeded,
        // The user logged out in the user centre (-9, "注销"), maybe long after the window closed.
        LoggedOut,
        // A registration in the window failed (-8); the window stays open for another attempt.
        RegistrationFailed,
        // A login attempt in the window failed: the server's code, or 501 when no reply came;
        // the window stays open for another attempt.
        Refused,
    };
    Kind kind = Kind::Refused;
    int code = 0;
    std::string message;
};
using CorvaneLoginFailed = std::function<void(const CorvaneLoginFailure& failure)>;
using CorvanePaySuccess = std::function<void(const std::string& message, const std::string& money)>;
using CorvanePayFailed = std::function<void(const std::string& message, int code, const std::string& money)>;
// 0 failure, 1 success, 2 incomplete role values.
using CorvaneRoleBlock = std::function<void(int result)>;

// What the login window hands back: the same typed outcome.
using LoginWindowFailed = CorvaneLoginFailed;
// What the recharge centre hands back: codes as texts.
using PayCentreFailed =
    std::function<void(const std::string& message, const std::string& code, const std::string& money)>;

struct PayCentreOrder {
    std::string roleId;
    std::string serverId;
    std::string money;
    std::string cpExtend;
    std::string productName;
    std::string productDesc;
};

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

private:
    static void handleURL(const std::string& url, const std::optional<std::string>& sourceApplication);
};

} // namespace ostrel::channel
