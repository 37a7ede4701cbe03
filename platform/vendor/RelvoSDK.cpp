/*
 * Sits between the account code and one channel adapter: calls go down to the adapter, and its
 * notifications come back up translated into this class's own. The adapter is looked up on demand
 * and observed from that moment, so public calls go through adapter() before they use m_adapter. A
 * login asked for too early is held by a flag and released by the init handler. Start-up, login,
 * logout, payment and forwarded events are counted before the configured return code is applied,
 * so a refused call leaves its trace too.
 */
#include "platform/vendor/RelvoSDK.h"

#include "platform/loop/RunLoop.h"
#include "platform/vendor/ChannelAdapterDriver.h"
#include "platform/vendor/ChannelAdapterRegistry.h"
#include "platform/vendor/ChannelPluginDriver.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include <cstdio>

namespace ostrel::platform {

namespace {

// Portrait, upside down, landscape left and right.
constexpr unsigned kAllOrientations = 2 | 4 | 8 | 16;

// Two lower-case digits for each byte with the leading zero kept: 0x0a 0xff gives "0aff". The
// third character of the buffer is for the terminator.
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

const std::string RelvoSDK::AdapterClassName = "RelvoChannel";

RelvoSDK& RelvoSDK::defaultInstance()
{
    static RelvoSDK instance;
    return instance;
}

void RelvoSDK::resetForTesting()
{
    // The tokens must be handed back before the list is cleared, or the old observers would stay
    // and handle each notification a second time. The empty list is also what lets observeAdapter
    // register again.
    for (auto token : m_observations)
        NotificationCenter::defaultCenter().removeObserver(token);
    m_observations.clear();
    m_adapter = nullptr;
    m_initialised = false;
    m_loginPending = false;
    m_orderSequence = 0;
    m_orderId.clear();
    m_returnCodes.clear();
    m_callCounts.clear();
    m_userId.reset();
    m_userNick.reset();
    m_userToken.reset();
    m_initConfig.reset();
    m_lastRole.reset();
    m_lastPayment.reset();
    m_forwards.clear();
    m_restorationHandler = nullptr;
}

void RelvoSDK::setReturnCodeForTesting(Call call, int code)
{
    m_returnCodes[call] = code;
}

int RelvoSDK::callCount(Call call) const
{
    auto it = m_callCounts.find(call);
    return it == m_callCounts.end() ? 0 : it->second;
}

namespace {

// A call with no code set answers 0, which the callers take as leave to go on.
int answer(const std::map<RelvoSDK::Call, int>& codes, RelvoSDK::Call call)
{
    auto it = codes.find(call);
    return it == codes.end() ? 0 : it->second;
}

// A missing key and an empty value look the same to the caller.
std::string valueOf(const UserInfo& info, const std::string& key)
{
    auto it = info.find(key);
    return it == info.end() ? std::string() : it->second;
}

RelvoRoleInfo adapterRole(const RelvoSDKGameRoleInfo& role)
{
    RelvoRoleInfo info;
    info.serverId = role.serverId;
    info.serverName = role.serverName;
    info.gameRoleName = role.gameRoleName;
    info.gameRoleID = role.gameRoleID;
    info.gameUserBalance = role.gameUserBalance;
    info.vipLevel = role.vipLevel;
    info.gameUserLevel = role.gameUserLevel;
    // A missing text becomes nil, so the setter's default applies: without a fightPower the
    // adapter sees "0", without a partyName the empty text. The fields copied directly above stay
    // nullopt when missing.
    auto object = [](const std::optional<std::string>& text) { return text ? ChannelObject(*text) : ChannelObject(); };
    info.setPartyName(object(role.partyName));
    info.setRoleCreatTime(object(role.creatTime));
    info.setFightPower(object(role.fightPower));
    info.setProfession(object(role.profession));
    return info;
}

} // namespace

// An empty error is sent as "0", so an adapter notification that carries no code is passed on as a
// success.
void RelvoSDK::post(const std::string& name, const std::string& error, const std::string& msg)
{
    NotificationCenter::defaultCenter().post(name, this, {{"error", error.empty() ? "0" : error}, {"msg", msg}});
}

// A failed lookup is not remembered: the registry is asked again at the next call, so an adapter
// registered later is found. Once found, the pointer is kept, and a new registration under the
// same name has no effect until resetForTesting.
ChannelAdapterInterface* RelvoSDK::adapter()
{
    // Looked up when first needed: a call that comes before the start-up still reaches the
    // channel (a login then waits for the start-up).
    if (!m_adapter) {
        m_adapter = ChannelAdapterRegistry::adapterNamed(AdapterClassName);
        if (m_adapter)
            observeAdapter();
    }
    return m_adapter;
}

void RelvoSDK::observeAdapter()
{
    if (!m_observations.empty())
        return;
    using Handler = void (RelvoSDK::*)(const Notification&);
    // Pairs each adapter notification with the member that handles it. The lambda below copies the
    // member pointer, because this table is gone when the function returns.
    const std::pair<const std::string*, Handler> handlers[] = {
        {&ChannelAdapterDriver::InitNotification, &RelvoSDK::onAdapterInit},
        {&ChannelAdapterDriver::LoginNotification, &RelvoSDK::onAdapterLogin},
        {&ChannelAdapterDriver::LogoutNotification, &RelvoSDK::onAdapterLogout},
        {&ChannelAdapterDriver::RechargeNotification, &RelvoSDK::onAdapterRecharge}};
    for (const auto& [name, handler] : handlers) {
        m_observations.push_back(NotificationCenter::defaultCenter().addObserver(
            *name, nullptr, [this, handler](const Notification& notification) { (this->*handler)(notification); }));
    }
}

void RelvoSDK::onAdapterInit(const Notification& notification)
{
    std::string error = valueOf(notification.userInfo, "error");
    // Set before the post, so an observer that calls login() from the init notification reaches
    // the adapter at once. A failed start-up leaves a held login in place, and a later successful
    // one starts it.
    m_initialised = error.empty() || error == "0";
    post(InitDidFinishedNotification, error, valueOf(notification.userInfo, "msg"));
    if (m_initialised && m_loginPending) {
        // Cleared before the call, so that another init notification arriving during login() does
        // not start a second login.
        m_loginPending = false;
        m_adapter->login();
    }
}

void RelvoSDK::onAdapterLogin(const Notification& notification)
{
    std::string error = valueOf(notification.userInfo, "error");
    // A missing code counts as success here, as it does for start-up. On a failure the user values
    // of an earlier login are left as they are.
    if (!error.empty() && error != "0") {
        post(LoginNotification, error, valueOf(notification.userInfo, "msg"));
        return;
    }
    // The login is verified with the aggregation service, which hands the verified values
    // back; on Linux there is no such service, so the channel's values are the verified ones.
    std::string id = m_adapter->userId();
    std::string nick = m_adapter->userNick();
    // A user without a nick goes by the id: id "42" and an empty nick give the nick "42", here and
    // in the adapter.
    if (nick.empty())
        nick = id;
    m_adapter->updateUserId(id);
    m_adapter->updateUserNick(nick);
    m_adapter->updateUserDict({{"userId", id}, {"userNick", nick}});
    // The user is stored before the plugins and observers are told, so both can already read
    // userId() and its companions.
    m_userId = id;
    m_userNick = nick;
    m_userToken = m_adapter->sessionId();
    // The plugins hear of the verified login; with no service there is no reply to show them.
    rapidjson::Value config(rapidjson::kObjectType);
    // A new driver reads the plugin list again at each login. With the empty config and no reply
    // the plugins receive [{},{}], and they do so before the login notification goes out.
    ChannelPluginDriver().checkLoginResult(config, nullptr);
    post(LoginNotification, "0", "login success");
}

void RelvoSDK::onAdapterLogout(const Notification& notification)
{
    // The user is dropped whatever error the adapter gives, and before the post, so observers no
    // longer find one.
    m_userId.reset();
    m_userNick.reset();
    m_userToken.reset();
    post(LogoutNotification, valueOf(notification.userInfo, "error"), valueOf(notification.userInfo, "msg"));
}

void RelvoSDK::onAdapterRecharge(const Notification& notification)
{
    const UserInfo& adapterInfo = notification.userInfo;
    const std::string error = valueOf(adapterInfo, "error");
    UserInfo info;
    // Codes are compared as text and only an exact "0" is a success; a missing code ends in the
    // last branch as -400, unlike for start-up and login. That branch alone keeps the adapter's
    // own message.
    if (error == "0")
        info = {{"error", "0"}, {"msg", "success"}};
    else if (error == "-32")
        info = {{"error", "-401"}, {"msg", "cancel"}};
    else if (error == "-33")
        info = {{"error", "-402"}, {"msg", "unknown"}};
    else
        info = {{"error", "-400"}, {"msg", valueOf(adapterInfo, "msg")}};
    // The result names its order, as the game's and the aggregation service's ids: quick pay
    // calls are answered about their own orders, whichever ends first.
    for (const char* key : {"orderId", "cpOrderId"}) {
        // An id the adapter did not give stays absent instead of becoming an empty text.
        if (auto it = adapterInfo.find(key); it != adapterInfo.end())
            info[key] = it->second;
    }
    // Posted directly, because post() carries only the code and the message and would lose the
    // order ids.
    NotificationCenter::defaultCenter().post(RechargeNotification, this, info);
}

int RelvoSDK::initWithConfig(const RelvoSDKInitConfigure& config, Application& application,
                             const std::map<std::string, std::string>* launchOptions)
{
    ++m_callCounts[Call::Init];
    // Recorded before the code is checked, so lastInitConfig() also shows a refused start-up.
    m_initConfig = config;
    int code = answer(m_returnCodes, Call::Init);
    if (code != 0)
        return code;
    if (!adapter()) {
        std::fprintf(stderr, "RelvoSDK: no channel adapter named %s\n", AdapterClassName.c_str());
        // The caller still gets 0: a missing adapter is reported by the init notification, which
        // carries -100, and not by the return value.
        dispatchMain([this] { post(InitDidFinishedNotification, std::to_string(kNoAdapter), "no channel adapter"); });
        return 0;
    }
    // The aggregation service's own settings are not the channel's: nothing of them is passed.
    m_adapter->initWithDictionary({}, application, launchOptions);
    return 0;
}

int RelvoSDK::login()
{
    ++m_callCounts[Call::Login];
    int code = answer(m_returnCodes, Call::Login);
    // A configured code wins over kNoAdapter, and the adapter is then not even looked up.
    if (code != 0 || !adapter())
        return code != 0 ? code : kNoAdapter;
    if (!m_initialised) {
        // A flag and not a counter: two logins before start-up has finished lead to one adapter
        // login.
        m_loginPending = true;
        return 0;
    }
    m_adapter->login();
    return 0;
}

int RelvoSDK::logout()
{
    ++m_callCounts[Call::Logout];
    int code = answer(m_returnCodes, Call::Logout);
    if (code != 0 || !adapter())
        return code != 0 ? code : kNoAdapter;
    // Withdraws a held login, so a start-up that finishes after the logout does not begin one. The
    // user values are cleared only when the adapter's logout notification arrives.
    m_loginPending = false;
    m_adapter->logout();
    return 0;
}

int RelvoSDK::channelType()
{
    if (!adapter())
        return 0;
    std::optional<std::string> code = m_adapter->channelCode();
    // Reads the leading digits: "12a" gives 12 and "a12" gives 0, the same answer as for no code
    // or no adapter.
    return code ? std::atoi(code->c_str()) : 0;
}

void RelvoSDK::updateRoleInfoWith(const RelvoSDKGameRoleInfo& role, bool isCreate)
{
    // Kept even when no adapter is there to receive it. Role reports have no return code and are
    // not counted.
    m_lastRole = RoleReport {role, isCreate};
    if (adapter())
        m_adapter->updateRoleInfoWith(adapterRole(role), isCreate);
}

int RelvoSDK::payOrderInfo(const RelvoSDKPayOrderInfo& order, const RelvoSDKGameRoleInfo& role)
{
    ++m_callCounts[Call::Pay];
    // Recorded before the checks, so lastPayment() may show a refused order, while lastOrderId()
    // changes only for an order that passes them.
    m_lastPayment = Payment {order, role};
    int code = answer(m_returnCodes, Call::Pay);
    if (code != 0 || !adapter())
        return code != 0 ? code : kNoAdapter;
    // Written as "not greater than 0" so that NaN, for which every comparison is false, is refused
    // as well; isfinite then stops infinity. A missing adapter is answered first, so kInvalidOrder
    // implies there is one.
    if (!(order.amount > 0) || !std::isfinite(order.amount)) {
        std::fprintf(stderr, "RelvoSDK: an order of amount %g is not paid\n", static_cast<double>(order.amount));
        return kInvalidOrder;
    }
    RelvoProductInfo product;
    product.goodsID = order.goodsID;
    product.productName = order.productName;
    product.productOrderID = order.cpOrderID;
    product.count = order.count;
    product.amount = order.amount;
    product.callbackUrl = order.callbackUrl;
    product.extrasParams = order.extrasParams;
    product.price = order.price;
    product.quantifier = order.quantifier;
    product.productDesc = order.productDesc;
    // The aggregation service's order number: unique within the process, as the service's
    // own numbers are unique on its side.
    m_orderId = "RV" + std::to_string(std::time(nullptr)) + "_" + std::to_string(++m_orderSequence);
    char amount[32];
    // Two decimals, rounded: 6 becomes "6.00".
    std::snprintf(amount, sizeof amount, "%.2f", static_cast<double>(order.amount));
    // A missing game order id goes in as the empty text here, though the product keeps it as
    // nullopt.
    m_adapter->updatePayDict({{"orderId", m_orderId}, {"cpOrderId", order.cpOrderID.value_or("")}, {"amount", amount}});
    // The plugins see the order before the channel does; no service, so no reply.
    rapidjson::Value config(rapidjson::kObjectType);
    ChannelPluginDriver().getOrderResult(config, nullptr);
    // Has to come last: the adapter may post the result before this call returns, and by then the
    // order id and the pay dictionary must be in place.
    m_adapter->buyOrderId(m_orderId, product, adapterRole(role));
    return 0;
}

// Records the event first and then answers the Forward code, which is one setting shared by all
// forwarded events. The list grows with each event until resetForTesting.
int RelvoSDK::recordForward(std::string operation, std::vector<std::string> arguments)
{
    ++m_callCounts[Call::Forward];
    m_forwards.push_back({std::move(operation), std::move(arguments)});
    return answer(m_returnCodes, Call::Forward);
}

int RelvoSDK::openURL(const std::string& url, Application& application)
{
    int code = recordForward("openURL:application:", {url});
    // With no adapter the answer is the recorded 0 and not kNoAdapter; with one, its own answer is
    // returned.
    return code == 0 && adapter() ? m_adapter->openURL(url, application) : code;
}

int RelvoSDK::openURL(const std::string& url, const std::string& sourceApplication, Application& application,
                      const std::string& annotation)
{
    int code = recordForward("openURL:sourceApplication:application:annotation:", {url, sourceApplication, annotation});
    return code == 0 && adapter() ? m_adapter->openURL(url, sourceApplication, application, annotation) : code;
}

int RelvoSDK::openURL(const std::string& url, Application& application,
                      const std::map<std::string, std::string>& options)
{
    // Flattened to the URL followed by "key=value" texts in key order, since the map is sorted:
    // options a=1 and b=2 give [url, "a=1", "b=2"].
    std::vector<std::string> arguments {url};
    for (const auto& [key, value] : options)
        arguments.push_back(key + "=" + value);
    int code = recordForward("openURL:application:options:", std::move(arguments));
    return code == 0 && adapter() ? m_adapter->openURL(url, application, options) : code;
}

// Push and lifecycle events are recorded and answered with the Forward code; the adapter is not
// called for them. The token is kept as hex text.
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
    // Stored even when the Forward code is a refusal, and replaced by the next activity's handler.
    m_restorationHandler = restorationHandler;
    return recordForward("application:continueUserActivity:restorationHandler:", {activityType});
}

unsigned RelvoSDK::applicationSupportedInterfaceOrientationsForWindow(Application& application,
                                                                      const std::shared_ptr<Window>& window)
{
    // The returned code is ignored because this method answers a mask and not a status, so a
    // configured refusal does not keep the adapter from being asked. Without an adapter the mask
    // is 2 + 4 + 8 + 16 = 30.
    recordForward("application:supportedInterfaceOrientationsForWindow:", {});
    return adapter() ? m_adapter->applicationSupportedInterfaceOrientationsForWindow(application, window)
                     : kAllOrientations;
}

} // namespace ostrel::platform
