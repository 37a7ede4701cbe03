#pragma once

// Stands in for the closed channel-aggregation SDK, as far as the account SDK
// calls it: start-up, login and logout, the current user, role reports,
// payments, the application's URL, push and lifecycle events, and its four
// result notifications. Each notification carries "error" (decimal; 0 is
// success) and "msg", and is posted through the default notification centre
// on the main thread. Plain C++, no Linux library beneath it.
//
// On Linux there is no channel behind it, so tests and the demo decide what it
// does: the channel type, the user, what each call answers, and for each
// notification its outcome and when it is posted (inside the call, on a later
// turn of the main loop, or only when released). It records what it was given.
// By default every call answers 0 and every notification reports success on the
// next turn. Main thread only.

#include "platform/app/ApplicationDelegate.h"
#include "platform/app/NotificationCenter.h"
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
    int channelType() const { return m_channelType; }

    void updateRoleInfoWith(const RelvoSDKGameRoleInfo& role, bool isCreate);
    // 0: the payment started; the recharge notification follows.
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

    // --- What tests and the demo set. ---
    enum class Event { Init, Login, Logout, Recharge };
    enum class Call { Init, Login, Logout, Pay, Forward };
    enum class Timing { InsideCall, NextTurn, WhenReleased };

    // What one notification reports, and when. An outcome without an error code is never posted.
    struct Outcome {
        std::optional<int> error;
        std::string msg;
        Timing timing = Timing::NextTurn;

        static Outcome succeed(Timing timing = Timing::NextTurn) { return {0, "success", timing}; }
        static Outcome fail(int error, std::string msg, Timing timing = Timing::NextTurn)
        {
            return {error, std::move(msg), timing};
        }
        // A payment the user cancelled.
        static Outcome cancel(Timing timing = Timing::NextTurn) { return {-401, "cancel", timing}; }
        // A logout the channel refused.
        static Outcome logoutFailed(Timing timing = Timing::NextTurn) { return {-303, "logout failed", timing}; }
        static Outcome never() { return {std::nullopt, {}, Timing::NextTurn}; }
    };

    void setOutcomeForTesting(Event event, const Outcome& outcome);
    void setReturnCodeForTesting(Call call, int code);
    void setChannelTypeForTesting(int channelType) { m_channelType = channelType; }
    void setUserForTesting(std::optional<std::string> id, std::optional<std::string> nick,
                           std::optional<std::string> token);
    void setOrientationMaskForTesting(unsigned mask) { m_orientationMask = mask; }
    // Posts a notification now, as the channel does on its own (its user centre logs in and out).
    void postForTesting(Event event, int error, const std::string& msg);
    // Posts the notifications held back, in the order they were due; answers how many.
    std::size_t releaseHeldNotifications();
    std::size_t heldNotificationCount() const { return m_held.size(); }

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

    // Back to the defaults above, nothing recorded, nothing held; notifications
    // queued for a later turn are dropped.
    void resetForTesting();

private:
    RelvoSDK() { resetForTesting(); }
    void schedule(Event event);
    int recordForward(std::string operation, std::vector<std::string> arguments);

    std::map<Event, Outcome> m_outcomes;
    std::map<Call, int> m_returnCodes;
    std::map<Call, int> m_callCounts;
    int m_channelType = 0;
    std::optional<std::string> m_userId;
    std::optional<std::string> m_userNick;
    std::optional<std::string> m_userToken;
    unsigned m_orientationMask = 0;
    std::vector<std::pair<std::string, UserInfo>> m_held;
    // Tells a notification queued for a later turn whether a reset came in between.
    std::uint64_t m_generation = 0;

    std::optional<RelvoSDKInitConfigure> m_initConfig;
    std::optional<RoleReport> m_lastRole;
    std::optional<Payment> m_lastPayment;
    std::vector<Forward> m_forwards;
    RestorationHandler m_restorationHandler;
};

} // namespace ostrel::platform
