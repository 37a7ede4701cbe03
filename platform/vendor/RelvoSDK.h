#pragma once

// Stands in for the closed channel-aggregation SDK, as far as the account SDK
// calls it: start-up, login and logout, the current user, role reports,
// payments, the application's URL, push and lifecycle events, and its four
// result notifications. Each notification carries "error" (decimal; 0 is
// success) and "msg", and is posted through the default notification centre
// on the main thread. Plain C++, no Linux library beneath it.
//
// As the real one does, it answers nothing by itself: it finds the channel
// adapter registered under its class name ("RelvoChannel"), hands it start-up,
// login, logout, role reports, orders and opened URLs, and turns the adapter's
// notifications into its own: the user it reads from the adapter after a
// login, and a recharge result of -32 (cancelled) as -401, one whose outcome
// the channel does not know (-33) as -402, any other failure as -400; a recharge result names
// its order with the adapter's "orderId" (the aggregation order) and "cpOrderId" (the game's
// order id it was given). With no
// adapter registered, start-up fails with -100 and no login or payment starts. Tests may make its own calls refuse
// (their return codes); what each call leads to is the adapter's. It records what it was given. Main thread only.

#include "platform/app/ApplicationDelegate.h"
#include "platform/app/NotificationCenter.h"
#include "platform/vendor/ChannelAdapterInterface.h"
#include "platform/vendor/RelvoSDKGameRoleInfo.h"
#include "platform/vendor/RelvoSDKInitConfigure.h"
#include "platform/vendor/RelvoSDKPayOrderInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

class Application;
class Window;

class RelvoSDK {
public:
    static const std::string InitDidFinishedNotification;
    static const std::string LoginNotification;
    static const std::string LogoutNotification;
    static const std::string RechargeNotification;

    static RelvoSDK& defaultInstance();

    RelvoSDK(const RelvoSDK&) = delete;
    RelvoSDK& operator=(const RelvoSDK&) = delete;

    // 0: started; the init notification follows.
    int initWithConfig(const RelvoSDKInitConfigure& config, Application& application,
                       const std::map<std::string, std::string>* launchOptions);
    // 0: the login window is shown; the login notification follows.
    int login();
    // The logout notification follows.
    int logout();

    const std::optional<std::string>& userId() const { return m_userId; }
    const std::optional<std::string>& userNick() const { return m_userNick; }
    const std::optional<std::string>& userToken() const { return m_userToken; }
    // The adapter's channel code read as an integer; 0 before start-up.
    int channelType();

    void updateRoleInfoWith(const RelvoSDKGameRoleInfo& role, bool isCreate);
    // 0: the payment started; the recharge notification follows, naming the order by
    // lastOrderId(). An order of no amount (0, less, or not a number) is refused with
    // kInvalidOrder and reaches no channel: there is nothing to pay.
    int payOrderInfo(const RelvoSDKPayOrderInfo& order, const RelvoSDKGameRoleInfo& role);

    // The application's events, passed on to the channel.
    int openURL(const std::string& url, Application& application);
    int openURL(const std::string& url, const std::string& sourceApplication, Application& application,
                const std::string& annotation);
    int openURL(const std::string& url, Application& application, const std::map<std::string, std::string>& options);
    int applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application& application,
                                                                    const std::vector<std::uint8_t>& deviceToken);
    int applicationDidFailToRegisterForRemoteNotificationsWithError(Application& application, const std::string& error);
    int applicationDidReceiveRemoteNotification(Application& application, const UserInfo& userInfo);
    int applicationWillResignActive(Application& application);
    int applicationDidEnterBackground(Application& application);
    int applicationWillEnterForeground(Application& application);
    int applicationDidBecomeActive(Application& application);
    int applicationWillTerminate(Application& application);
    // The handler is kept for the channel, which calls it when it takes the activity over.
    int applicationContinueUserActivity(Application& application, const std::string& activityType,
                                        const RestorationHandler& restorationHandler);
    const RestorationHandler& lastRestorationHandler() const { return m_restorationHandler; }
    // The orientations the channel supports, as the system's mask (portrait 2,
    // upside down 4, landscape right 8, landscape left 16).
    unsigned applicationSupportedInterfaceOrientationsForWindow(Application& application,
                                                                const std::shared_ptr<Window>& window);

    // The adapter class it looks up at start-up.
    static const std::string AdapterClassName;
    // The code of the start-up notification when no adapter is registered.
    static constexpr int kNoAdapter = -100;
    // What payOrderInfo answers for an order it will not start.
    static constexpr int kInvalidOrder = -101;

    // --- What tests set: the codes its own calls answer (0 by default); a call answering
    // other than 0 does not reach the adapter. ---
    enum class Call { Init, Login, Logout, Pay, Forward };
    void setReturnCodeForTesting(Call call, int code);

    // --- What it was given. ---
    struct RoleReport {
        RelvoSDKGameRoleInfo role;
        bool isCreate = false;
    };
    struct Payment {
        RelvoSDKPayOrderInfo order;
        RelvoSDKGameRoleInfo role;
    };
    struct Forward {
        std::string operation;
        std::vector<std::string> arguments;
    };
    const std::optional<RelvoSDKInitConfigure>& lastInitConfig() const { return m_initConfig; }
    const std::optional<RoleReport>& lastRole() const { return m_lastRole; }
    const std::optional<Payment>& lastPayment() const { return m_lastPayment; }
    const std::vector<Forward>& forwards() const { return m_forwards; }
    int callCount(Call call) const;

    // The aggregation order id of the payment last started, unique within the process: its
    // recharge result names it as "orderId" (the result may come before payOrderInfo returns).
    const std::string& lastOrderId() const { return m_orderId; }

    // Back to the start: no adapter, no user, nothing recorded, codes back to 0.
    void resetForTesting();

private:
    RelvoSDK() { resetForTesting(); }
    int recordForward(std::string operation, std::vector<std::string> arguments);
    // The registered adapter, looked up once; null while none is registered.
    ChannelAdapterInterface* adapter();
    void observeAdapter();
    void onAdapterInit(const Notification& notification);
    void onAdapterLogin(const Notification& notification);
    void onAdapterLogout(const Notification& notification);
    void onAdapterRecharge(const Notification& notification);
    void post(const std::string& name, const std::string& error, const std::string& msg);

    ChannelAdapterInterface* m_adapter = nullptr;
    std::vector<NotificationCenter::Token> m_observations;
    bool m_initialised = false;
    // A login asked for before the adapter finished its start-up starts then.
    bool m_loginPending = false;
    std::uint64_t m_orderSequence = 0;
    std::string m_orderId;
    std::map<Call, int> m_returnCodes;
    std::map<Call, int> m_callCounts;
    std::optional<std::string> m_userId;
    std::optional<std::string> m_userNick;
    std::optional<std::string> m_userToken;

    std::optional<RelvoSDKInitConfigure> m_initConfig;
    std::optional<RoleReport> m_lastRole;
    std::optional<Payment> m_lastPayment;
    std::vector<Forward> m_forwards;
    RestorationHandler m_restorationHandler;
};

} // namespace ostrel::platform
