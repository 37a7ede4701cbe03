#include "platform/vendor/RelvoSDK.h"

#include "platform/loop/RunLoop.h"

#include <cstdio>

namespace ostrel::platform {

namespace {

// Portrait, upside down, landscape left and right.
constexpr unsigned kAllOrientations = 2 | 4 | 8 | 16;

std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    char pair[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

} // namespace

// The channel-aggregation SDK's own names, which observers are written against.
const std::string RelvoSDK::InitDidFinishedNotification = "kRelvoQPInitDidFinishedNotification";
const std::string RelvoSDK::LoginNotification = "kRelvoQPLoginNotification";
const std::string RelvoSDK::LogoutNotification = "kRelvoQPLogoutNotification";
const std::string RelvoSDK::RechargeNotification = "kRelvoQPNotiRecharge";

RelvoSDK& RelvoSDK::defaultInstance()
{
    static RelvoSDK instance;
    return instance;
}

void RelvoSDK::resetForTesting()
{
    ++m_generation;
    m_outcomes.clear();
    m_returnCodes.clear();
    m_callCounts.clear();
    m_channelType = 1;
    m_userId = "100001";
    m_userNick = "RelvoPlayer";
    m_userToken = "relvo-session-token";
    m_orientationMask = kAllOrientations;
    m_held.clear();
    m_initConfig.reset();
    m_lastRole.reset();
    m_lastPayment.reset();
    m_forwards.clear();
    m_restorationHandler = nullptr;
}

void RelvoSDK::setOutcomeForTesting(Event event, const Outcome& outcome)
{
    m_outcomes[event] = outcome;
}

void RelvoSDK::setReturnCodeForTesting(Call call, int code)
{
    m_returnCodes[call] = code;
}

void RelvoSDK::setUserForTesting(std::optional<std::string> id, std::optional<std::string> nick,
                                 std::optional<std::string> token)
{
    m_userId = std::move(id);
    m_userNick = std::move(nick);
    m_userToken = std::move(token);
}

int RelvoSDK::callCount(Call call) const
{
    auto it = m_callCounts.find(call);
    return it == m_callCounts.end() ? 0 : it->second;
}

namespace {

const std::string& notificationName(RelvoSDK::Event event)
{
    switch (event) {
    case RelvoSDK::Event::Init:
        return RelvoSDK::InitDidFinishedNotification;
    case RelvoSDK::Event::Login:
        return RelvoSDK::LoginNotification;
    case RelvoSDK::Event::Logout:
        return RelvoSDK::LogoutNotification;
    case RelvoSDK::Event::Recharge:
        break;
    }
    return RelvoSDK::RechargeNotification;
}

} // namespace

void RelvoSDK::postForTesting(Event event, int error, const std::string& msg)
{
    NotificationCenter::defaultCenter().post(notificationName(event), this,
                                             {{"error", std::to_string(error)}, {"msg", msg}});
}

void RelvoSDK::schedule(Event event)
{
    auto found = m_outcomes.find(event);
    Outcome outcome = found == m_outcomes.end() ? Outcome::succeed() : found->second;
    if (!outcome.error)
        return;
    const std::string& name = notificationName(event);
    UserInfo info {{"error", std::to_string(*outcome.error)}, {"msg", outcome.msg}};
    switch (outcome.timing) {
    case Timing::InsideCall:
        NotificationCenter::defaultCenter().post(name, this, std::move(info));
        break;
    case Timing::NextTurn:
        dispatchMain([generation = m_generation, name, info = std::move(info)]() mutable {
            RelvoSDK& sdk = defaultInstance();
            if (sdk.m_generation == generation)
                NotificationCenter::defaultCenter().post(name, &sdk, std::move(info));
        });
        break;
    case Timing::WhenReleased:
        m_held.emplace_back(name, std::move(info));
        break;
    }
}

std::size_t RelvoSDK::releaseHeldNotifications()
{
    // Observers may make the SDK hold more while these are posted; those wait for the next release.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& [name, info] : held)
        NotificationCenter::defaultCenter().post(name, this, std::move(info));
    return held.size();
}

namespace {

int answer(const std::map<RelvoSDK::Call, int>& codes, RelvoSDK::Call call)
{
    auto it = codes.find(call);
    return it == codes.end() ? 0 : it->second;
}

} // namespace

int RelvoSDK::initWithConfig(const RelvoSDKInitConfigure& config, Application&,
                             const std::map<std::string, std::string>*)
{
    ++m_callCounts[Call::Init];
    m_initConfig = config;
    int code = answer(m_returnCodes, Call::Init);
    // The channel reports its start-up whatever the call answered, as the real one does.
    schedule(Event::Init);
    return code;
}

int RelvoSDK::login()
{
    ++m_callCounts[Call::Login];
    int code = answer(m_returnCodes, Call::Login);
    if (code == 0)
        schedule(Event::Login);
    return code;
}

int RelvoSDK::logout()
{
    ++m_callCounts[Call::Logout];
    int code = answer(m_returnCodes, Call::Logout);
    if (code == 0)
        schedule(Event::Logout);
    return code;
}

void RelvoSDK::updateRoleInfoWith(const RelvoSDKGameRoleInfo& role, bool isCreate)
{
    m_lastRole = RoleReport {role, isCreate};
}

int RelvoSDK::payOrderInfo(const RelvoSDKPayOrderInfo& order, const RelvoSDKGameRoleInfo& role)
{
    ++m_callCounts[Call::Pay];
    m_lastPayment = Payment {order, role};
    int code = answer(m_returnCodes, Call::Pay);
    if (code == 0)
        schedule(Event::Recharge);
    return code;
}

int RelvoSDK::recordForward(std::string operation, std::vector<std::string> arguments)
{
    ++m_callCounts[Call::Forward];
    m_forwards.push_back({std::move(operation), std::move(arguments)});
    return answer(m_returnCodes, Call::Forward);
}

int RelvoSDK::openURL(const std::string& url, Application&)
{
    return recordForward("openURL:application:", {url});
}

int RelvoSDK::openURL(const std::string& url, const std::string& sourceApplication, Application&,
                      const std::string& annotation)
{
    return recordForward("openURL:sourceApplication:application:annotation:", {url, sourceApplication, annotation});
}

int RelvoSDK::openURL(const std::string& url, Application&, const std::map<std::string, std::string>& options)
{
    std::vector<std::string> arguments {url};
    for (const auto& [key, value] : options)
        arguments.push_back(key + "=" + value);
    return recordForward("openURL:application:options:", std::move(arguments));
}

int RelvoSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                          const std::vector<std::uint8_t>& deviceToken)
{
    return recordForward("application:didRegisterForRemoteNotificationsWithDeviceToken:", {hex(deviceToken)});
}

int RelvoSDK::applicationDidFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& error)
{
    return recordForward("application:didFailToRegisterForRemoteNotificationsWithError:", {error});
}

int RelvoSDK::applicationDidReceiveRemoteNotification(Application&, const UserInfo& userInfo)
{
    std::vector<std::string> arguments;
    for (const auto& [key, value] : userInfo)
        arguments.push_back(key + "=" + value);
    return recordForward("application:didReceiveRemoteNotification:", std::move(arguments));
}

int RelvoSDK::applicationWillResignActive(Application&)
{
    return recordForward("applicationWillResignActive:", {});
}

int RelvoSDK::applicationDidEnterBackground(Application&)
{
    return recordForward("applicationDidEnterBackground:", {});
}

int RelvoSDK::applicationWillEnterForeground(Application&)
{
    return recordForward("applicationWillEnterForeground:", {});
}

int RelvoSDK::applicationDidBecomeActive(Application&)
{
    return recordForward("applicationDidBecomeActive:", {});
}

int RelvoSDK::applicationWillTerminate(Application&)
{
    return recordForward("applicationWillTerminate:", {});
}

int RelvoSDK::applicationContinueUserActivity(Application&, const std::string& activityType,
                                              const RestorationHandler& restorationHandler)
{
    m_restorationHandler = restorationHandler;
    return recordForward("application:continueUserActivity:restorationHandler:", {activityType});
}

unsigned RelvoSDK::applicationSupportedInterfaceOrientationsForWindow(Application&, const std::shared_ptr<Window>&)
{
    recordForward("application:supportedInterfaceOrientationsForWindow:", {});
    return m_orientationMask;
}

} // namespace ostrel::platform
