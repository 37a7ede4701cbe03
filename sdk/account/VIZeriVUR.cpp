/*
 * Runs login, real-name check, logout, account switch and payment on top of the aggregation SDK,
 * and passes the app's lifecycle calls on to it. The channel answers by notification; the facade
 * then posts a form to the maker's server and tells the host's delegate the outcome. A login fills
 * the account fields that later logout and order forms read. Logouts are counted and each order
 * remembers the count at its call, so an order made before a logout is not paid after it. Network
 * replies hold the facade weakly and do nothing once it is gone.
 */
#include "sdk/account/VIZeriVUR.h"

#include "platform/app/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/vendor/RelvoSDK.h"
#include "sdk/account/VIZeriVURDelegate.h"
#include "sdk/account/VIZeriVURInit.h"
#include "sdk/account/VIZeriVURRole.h"
#include "sdk/account/net/AccountHttpClient.h"
#include "sdk/account/realname/VIZeriVURRealNameView.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountToast.h"
#include "sdk/account/values/CharacterTools.h"
#include "sdk/account/values/GameInfo.h"
#include "sdk/account/values/TextValues.h"
#include "sdk/account/values/TokenStore.h"
#include "sdk/account/web/VIZeriVURWebView.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace ostrel {

namespace {

// The singleton's storage: the SDK's only process-wide state. The state the facade shares with
// the features (values/AccountState) is its own and goes with it. The mutex makes the
// singleton's creation once-only from any thread and lets tests start over. The facade's
// registrations live in the notification centre, so the storage is made after the centre:
// statics are destroyed in reverse order, and the facade left at exit then still finds the
// centre to leave.
struct InstanceStorage {
    std::mutex mutex;
    std::shared_ptr<VIZeriVUR> instance;
};

InstanceStorage& instanceStorage()
{
    platform::NotificationCenter::defaultCenter();
    static InstanceStorage storage;
    return storage;
}

// Portrait, upside down, landscape left and landscape right.
constexpr unsigned kAllOrientations = 30;

// A missing key gives no value, while a key with an empty text gives that empty text. The payment
// lookup depends on the difference: an absent order id and an empty one are tested separately.
std::optional<std::string> valueOf(const platform::UserInfo& info, const char* key)
{
    auto it = info.find(key);
    return it == info.end() ? std::nullopt : std::optional<std::string>(it->second);
}

platform::RelvoSDK& relvo()
{
    return platform::RelvoSDK::defaultInstance();
}

// apiUrl puts these paths straight after the base address and adds no slash, so each begins with
// its own.
constexpr const char* kUserInfoPath = "/api/mix/userInfoV2";
constexpr const char* kSecondRealNamePath = "/api/mix/vtSecondRealName";
constexpr const char* kRealNamePath = "/api/member/realName";
constexpr const char* kOrderInfoPath = "/api/mix/orderInfoV2";
constexpr const char* kLoginOutPath = "/api/member/loginOut";

// The order and logout forms carry Base64 values; an unset text leaves its key out.
void putEncoded(AccountDictionary& dictionary, const char* key, const std::optional<std::string>& value)
{
    if (value)
        dictionary.setValue(key, CharacterTools::encodeBase64(*value));
}

// The format keeps six significant digits and drops trailing zeros: 6.0 gives "6", 0.99 gives
// "0.99" and 1234567 gives "1.23457e+06". The text goes into log lines; the payment itself carries
// the numbers, so this rounding does not reach it.
std::string decimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Collects the host's order for the log. A field the game left unset is missing from the line,
// which tells it from one set to an empty text. The amount is still the host's text here.
std::string describeOrder(const VIZeriVURPayOrderInfo& order)
{
    AccountDictionary plain;
    plain.setValueIfSet("goodsID", order.goodsID());
    plain.setValueIfSet("productName", order.productName());
    plain.setValueIfSet("cpOrderID", order.cpOrderID());
    plain.setValue("count", std::to_string(order.count()));
    plain.setValueIfSet("amount", order.amount());
    plain.setValueIfSet("productDesc", order.productDesc());
    plain.setValueIfSet("callbackUrl", order.callbackUrl());
    plain.setValueIfSet("extrasParams", order.extrasParams());
    plain.setValue("price", decimal(order.price()));
    plain.setValueIfSet("quantifier", order.quantifier());
    plain.setValueIfSet("remarkInfo", order.remarkInfo());
    return describeDictionary(plain);
}

// Describes the order as the aggregation SDK gets it: cpOrderID is the joined order number and the
// amount has become a number. Set beside the line from describeOrder, it shows what was changed on
// the way.
std::string describeRelvoOrder(const platform::RelvoSDKPayOrderInfo& order)
{
    AccountDictionary plain;
    plain.setValueIfSet("goodsID", order.goodsID);
    plain.setValueIfSet("productName", order.productName);
    plain.setValueIfSet("cpOrderID", order.cpOrderID);
    plain.setValue("count", std::to_string(order.count));
    plain.setValue("amount", decimal(order.amount));
    plain.setValueIfSet("productDesc", order.productDesc);
    plain.setValueIfSet("callbackUrl", order.callbackUrl);
    plain.setValueIfSet("extrasParams", order.extrasParams);
    plain.setValue("price", decimal(order.price));
    plain.setValueIfSet("quantifier", order.quantifier);
    return describeDictionary(plain);
}

// Used for the role that goes with the payment, profession included, and not for the shortened
// role sent in the update before it.
std::string describeRelvoRole(const platform::RelvoSDKGameRoleInfo& role)
{
    AccountDictionary plain;
    plain.setValueIfSet("serverId", role.serverId);
    plain.setValueIfSet("serverName", role.serverName);
    plain.setValueIfSet("gameRoleName", role.gameRoleName);
    plain.setValueIfSet("gameRoleID", role.gameRoleID);
    plain.setValueIfSet("gameUserBalance", role.gameUserBalance);
    plain.setValueIfSet("vipLevel", role.vipLevel);
    plain.setValueIfSet("gameUserLevel", role.gameUserLevel);
    plain.setValueIfSet("partyName", role.partyName);
    plain.setValueIfSet("creatTime", role.creatTime);
    plain.setValueIfSet("fightPower", role.fightPower);
    plain.setValueIfSet("profession", role.profession);
    return describeDictionary(plain);
}

// Verified only on a JSON object whose "code" is the number 0 or the text "0": anything else,
// an error page or a reply without a code among them, counts as not verified.
bool isVerified(const HttpClientResult& query)
{
    const rapidjson::Value* code = query.reply ? query.reply->member("code") : nullptr;
    if (!code)
        return false;
    // A number is compared as a double, so 0 and 0.0 both pass. A text must be exactly one
    // character long: "0" passes, while "00" and "0.0" do not.
    if (code->IsNumber())
        return code->GetDouble() == 0;
    return code->IsString() && std::string_view(code->GetString(), code->GetStringLength()) == "0";
}

// A pay failure that names its order by the game's and the maker's order ids.
AccountDictionary payFailure(const char* code, const char* msg, const AccountDictionary& order)
{
    // The ids are added after make because make would end at the first unset one and lose what
    // follows. Both come from the result built in orderCreated, where cpOrderId is the game's id
    // and orderId the one the maker's server gave.
    AccountDictionary failure = AccountDictionary::make({{"code", code}, {"msg", msg}});
    failure.setValueIfSet("cpOrderId", order.valueForKey("cpOrderId"));
    failure.setValueIfSet("orderId", order.valueForKey("orderId"));
    return failure;
}

// More orders than a person could have waiting: the oldest, which will never hear, go.
constexpr std::size_t kMaxPaymentsAwaitingResult = 32;

} // namespace

// The mutex stays locked while the constructor runs, so nothing the constructor calls may come
// back here: the mutex is not recursive. The facade has to be born inside a shared_ptr, since
// weak_from_this, on which the callbacks below rest, needs one.
std::shared_ptr<VIZeriVUR> VIZeriVUR::shareInstance()
{
    InstanceStorage& storage = instanceStorage();
    std::lock_guard lock(storage.mutex);
    if (!storage.instance)
        storage.instance = std::shared_ptr<VIZeriVUR>(new VIZeriVUR());
    return storage.instance;
}

void VIZeriVUR::resetForTesting()
{
    // Declared outside the locked block, so the storage's reference is dropped after the mutex is
    // free and the destructor does not run under the lock. A caller that still holds the old
    // facade keeps it alive beside the next one.
    std::shared_ptr<VIZeriVUR> old;
    {
        InstanceStorage& storage = instanceStorage();
        std::lock_guard lock(storage.mutex);
        old = std::move(storage.instance);
    }
}

VIZeriVUR::VIZeriVUR()
    : m_state(AccountState::create())
{
    // The ball's menu opens account web pages; the ball may not name the web page, so the
    // facade, which knows both, lends it the maker.
    m_state->setPageMaker(
        [](AccountState& state, const std::string& address, const std::shared_ptr<VIZeriVURDelegate>& delegate) {
            // The lambda captures nothing and works on the state it is handed, so the state that
            // stores it gains no reference back to the facade. The delegate is set before the
            // address is given to the page. An empty address gives a page with no address set.
            auto page = VIZeriVURWebView::create(state);
            page->setOutLoginDelegate(delegate);
            if (!address.empty())
                page->initWithUrl(address);
            return std::shared_ptr<platform::View>(page);
        });
}

// Takes the registrations out of the notification centre by the tokens kept for them. The handlers
// hold the facade weakly and would do nothing after its end, but without this step the centre
// would go on keeping them.
VIZeriVUR::~VIZeriVUR()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& [name, token] : m_observations)
        center.removeObserver(token);
}

// Registers at most one handler for each notification name; a repeated call changes nothing and
// the first handler stays. Several methods ask for the logout notification, and without this check
// one logout would be counted and sent to the server more than once. It relies on weak_from_this,
// so it can't be used from the constructor, where no shared_ptr owns the facade yet.
void VIZeriVUR::observe(const std::string& name, Handler handler)
{
    if (m_observations.contains(name))
        return;
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    m_observations[name] = platform::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [weak, handler](const platform::Notification& notification) {
            // The lock holds the facade until the handler returns, even if host code run by the
            // handler drops the last other reference.
            if (auto self = weak.lock())
                ((*self).*handler)(notification);
        });
}

// The order of steps matters. The token store's migration runs before anything in this method can
// lead to a login, and both observers are registered before the start-up, so a login or logout
// notification sent during it is not missed. Calling this again adds no observers but does start a
// new initialiser.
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
        // Lets go of the initialiser only while it is still the kept one. If initWithConfig ran
        // again in the meantime, the late end of the first initialiser must not drop the second.
        if (self && self->m_initialiser.get() == &done)
            self->m_initialiser.reset();
    });
    m_initialiser = initialiser;
    // The local reference keeps the initialiser alive through this call, even when its end comes
    // inside the call and empties m_initialiser.
    initialiser->initWithConfig(config.appKey(), config.appId(), delegate);
}

// Asks the channel for a login; the answer comes through relvoQpLoginResult. The fields are set
// before the channel is called, so they are ready if the notification arrives inside the call. The
// delegate is held weakly, but the view controller is kept alive, because the real-name dialog may
// need its view after two server replies. The bool is not read.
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
        // Cleared before the result is handled, so that a login started from inside the handling
        // can set it again and have its own notification accepted.
        m_isLogin = false;
        vtLoginResult(notification);
        logStep("调用了1次");
    } else {
        logStep("调用了0次");
    }
}

// Takes the channel's login into the facade and starts the server's side of it. The user id, name,
// token, channel and game ids are kept because the logout and order forms are built from them
// later. From here the login goes through synchronizeLogonParamDict and checkWithVerifiedParam
// and, for a user not yet verified, showRealNameDialog. A notification with an error leaves the
// kept fields as they were.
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
    // For channel type 39 this gives "RV39", while channelID above is the bare "39". The server
    // forms use the prefixed text and the host's login result the bare one.
    m_thirdType1 = "RV" + std::to_string(sdk.channelType());
    GameInfo gameInfo = GameInfo::read();
    m_vtGameId1 = gameInfo.vtGameId;
    m_productCode1 = gameInfo.productCode;

    // This form carries its values as they are, not in Base64 like the order and logout forms. Its
    // gameId is the product code; the maker's own game id goes separately as vtGameId.
    AccountDictionary params;
    params.setValueIfSet("thirdType", m_thirdType1);
    params.setValueIfSet("vtGameId", gameInfo.vtGameId);
    params.setValueIfSet("gameId", gameInfo.productCode);
    params.setValueIfSet("gameName", gameInfo.gameName);
    params.setValueIfSet("userId", m_uid1);
    params.setValueIfSet("userName", m_username1);
    params.setValueIfSet("token", m_usertoken1);
    params.setValue("pi", "");
    params.setValue("channelToken", "");
    logStep("VIZeriVUR原始同步登录数据请求参数", describeDictionary(params));
    synchronizeLogonParamDict(params);
}

// Without an accepted base address the result is an empty text rather than a path without a host.
std::string VIZeriVUR::apiUrl(const char* path) const
{
    return apiBaseUrl() ? *apiBaseUrl() + path : std::string();
}

// First server step of a login. The parameters are copied into the reply's handler because the
// second step sends the same ones. There are three ways on: a failed transfer ends the login with
// the transport's error and no toast, code 1 leads to the real-name check, and another code shows
// the server's message and ends the login with the server's reply.
void VIZeriVUR::synchronizeLogonParamDict(const AccountDictionary& params)
{
    logStep("VIZeriVUR同步登录数据请求参数", describeDictionary(params));
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    AccountHttpClient::postForm(apiUrl(kUserInfoPath), params, settings().requestTimeoutSeconds,
                                [weak, params](const HttpClientResult& result) {
                                    auto self = weak.lock();
                                    if (!self)
                                        return;
                                    if (result.transportFailed) {
                                        logStep("VIZeriVUR同步登录数据失败", result.describe());
                                        self->finishLoginFailure(result.errorDictionary());
                                        return;
                                    }
                                    VIZeriVURLogonModel model = VIZeriVURLogonModel::modelWithReply(result.reply);
                                    if (intValueOf(model.code()) == 1) {
                                        // Only a login the server accepted replaces the kept one: an
                                        // error page, a refusal or garbage leaves the stored token be.
                                        self->m_logonModel = model;
                                        // Both the model and the token are stored before the
                                        // real-name check. loginResult reads the user id and token
                                        // from the model, so the model has to be there first; the
                                        // stored token stays even if the check then fails the
                                        // login.
                                        TokenStore::setToken(model.token());
                                        logStep("VIZeriVUR同步登录数据成功", result.describe());
                                        self->checkWithVerifiedParam(params);
                                        return;
                                    }
                                    logStep("VIZeriVUR同步登录数据失败", result.describe());
                                    showAccountToast(model.msg());
                                    self->finishLoginFailure(result.dictionary());
                                });
}

// Second server step of a login, asking whether the user's real name is known. Mind the codes: the
// good answer here is 0, while the login, logout and order replies use 1. A user who is not
// verified is not refused at once; the dialog then decides how the login ends. A failed transfer
// ends the login without a dialog.
void VIZeriVUR::checkWithVerifiedParam(const AccountDictionary& params)
{
    logStep("VIZeriVUR查询实名认证请求参数", describeDictionary(params));
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    AccountHttpClient::postForm(apiUrl(kSecondRealNamePath), params, settings().requestTimeoutSeconds,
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
                                    showAccountToast(result.text("msg"));
                                    self->showRealNameDialog(result);
                                });
}

// Puts the real-name form over the view of the login's controller and lets its answer end the
// login. A view counts as visible only if it is in a window; a controller that is missing or off
// screen takes the failure path with the server's reply.
void VIZeriVUR::showRealNameDialog(const HttpClientResult& query)
{
    std::shared_ptr<platform::View> over = m_viewController ? m_viewController->view() : nullptr;
    if (!over || !over->window()) {
        // Nobody could see the dialog, so nothing would ever end the login: it fails now.
        logError("VIZeriVUR: the login's view controller has no view on screen; the real-name dialog cannot show");
        finishLoginFailure(query.dictionary());
        return;
    }
    auto dialog = VIZeriVURRealNameView::create(apiUrl(kRealNamePath), settings());
    // The facade owns the dialog through m_realNameView, so the dialog's callbacks must hold the
    // facade weakly. A strong capture would make a cycle and keep both alive for good. The
    // callbacks are set before initWithView puts the dialog up.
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
        // A failure that comes without a reply reaches the host as an empty dictionary, and the
        // toast then has no message to show.
        AccountDictionary result = reply ? reply->dictionary() : AccountDictionary();
        logStep("VIZeriVUR实名认证失败", describeDictionary(result));
        showAccountToast(result.valueForKey("msg"));
        self->finishLoginFailure(result);
    });
    m_realNameView = dialog;
    dialog->initWithView(over);
}

// The order of the pairs is part of the result, since what follows an unset value is lost. For a
// login whose reply has a user id and token but no age, the host gets code, msg, userId, username
// and token; channelID, channelUserId, isAuthenticated and pi are missing. A new key that must
// survive this has to stand before the values that can be unset.
AccountDictionary VIZeriVUR::loginResult() const
{
    std::optional<std::string> data = m_logonModel ? m_logonModel->data() : std::nullopt;
    std::optional<std::string> token = m_logonModel ? m_logonModel->token() : std::nullopt;
    std::optional<std::string> age = m_logonModel && m_logonModel->realNameInfo() ? m_logonModel->realNameInfo()->age()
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
    // The facade does not own the host's delegate, so one destroyed while the server was being
    // asked is simply not told. The lock keeps a living one from being destroyed during the call.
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
    VIZeriVURRole report(apiBaseUrl(), settings());
    // The role report names the user by the server's id, which the login model holds as its data,
    // and not by the channel's id in m_uid1. Before a login, and after a logout the server
    // confirmed, there is no such id to set.
    report.setVtUserId1(m_logonModel ? m_logonModel->data() : std::nullopt);
    report.updateWithRoleInfo(role);
}

// Starts a logout at the channel; relvoQpLogoutResult takes it on to the server and then to the
// delegate. Clearing m_isLogin makes a login notification that is still on its way count as one
// nobody asked for. The delegate is set before the channel is called, in case the answer comes
// inside the call. The controller is not used.
void VIZeriVUR::logoutWithController(const std::shared_ptr<platform::ViewController>&,
                                     const std::shared_ptr<VIZeriVURDelegate>& delegate)
{
    logStep("RelvoSDK开始退出");
    closeActivityPage();
    m_isLogin = false;
    m_isSwitchAccount = false;
    m_delegate = delegate;
    // Changes nothing after initWithConfig, which registers the same handler. It matters for a
    // logout asked for without that call, whose result would otherwise reach nobody.
    observe(platform::RelvoSDK::LogoutNotification, &VIZeriVUR::relvoQpLogoutResult);
    relvo().logout();
}

// Switches accounts by logging out and then in again. The facade makes itself the delegate of the
// logout, so a successful one reaches its own onLogoutLoginSuccess, which opens the next login.
// The host's delegate waits in m_switchAccountDelegate meanwhile. Both delegate fields are weak,
// so the facade pointing at itself does not keep itself alive.
void VIZeriVUR::switchAccountWithController(const std::shared_ptr<platform::ViewController>&,
                                            const std::shared_ptr<VIZeriVURDelegate>& delegate)
{
    closeActivityPage();
    m_isSwitchAccount = true;
    m_delegate = std::static_pointer_cast<VIZeriVURDelegate>(shared_from_this());
    m_switchAccountDelegate = delegate;
    observe(platform::RelvoSDK::LogoutNotification, &VIZeriVUR::relvoQpLogoutResult);
    relvo().logout();
}

// A page that has already been taken off its parent view is left alone, and so is the case of no
// page at all. Both logout paths call this before the channel is asked to log out.
void VIZeriVUR::closeActivityPage()
{
    // The page was opened with the token of the account going out; the channel closes its own
    // pages with the aggregation logout.
    if (m_viZeriVURWebView && m_viZeriVURWebView->superview())
        m_viZeriVURWebView->closeView();
}

// Reached when the facade is its own delegate, that is after the logout that
// switchAccountWithController began. The new login uses the controller of the previous one and
// puts the host's delegate back into m_delegate, so later results go to the host again.
void VIZeriVUR::onLogoutLoginSuccess(const AccountDictionary&)
{
    logonWithController(m_viewController, false, m_switchAccountDelegate.lock());
}

// Handles a logout the channel reports, whether the host asked for it, a switch did, or the
// channel began it by itself. With an error of -303, or another error, the account fields and the
// logout count stay as they were. On success the form is built from the fields kept at login, and
// the outcome goes to whichever delegate is set at the time.
void VIZeriVUR::relvoQpLogoutResult(const platform::Notification& notification)
{
    logPlain("Relvo退出回调：relvoQpLogoutResult:");
    const platform::UserInfo& info = notification.userInfo;
    int error = intValueOf(valueOf(info, "error"));
    if (error == -303) {
        logStep("RelvoSDK退出失败", describeDictionary(info));
        return;
    }
    if (error != 0)
        return;
    logStep("RelvoSDK退出成功", describeDictionary(info));
    // Counted before the server is told and whatever the server answers, because the channel's
    // session is over already. An order asked for at count 2 finds 3 in orderCreated and is not
    // paid.
    ++m_logouts;
    std::optional<std::string> token = m_logonModel ? m_logonModel->token() : std::nullopt;
    AccountDictionary params;
    putEncoded(params, "token", token);
    putEncoded(params, "thirdType", m_thirdType1);
    putEncoded(params, "vtGameId", m_vtGameId1);
    putEncoded(params, "from", std::string("5"));
    putEncoded(params, "gameId", m_productCode1);
    putEncoded(params, "userId", m_uid1);
    // The form names the user twice: userId above is the channel's id, and this is the id the
    // maker's server gave at login.
    putEncoded(params, "vtuuid", m_logonModel ? m_logonModel->data() : std::nullopt);
    putEncoded(params, "imei", CharacterTools::identifierStr());
    // The empty text counts as a token: only a login never synchronised, or one whose logout
    // was synchronised already, has nothing to tell the server.
    if (token) {
        synchronizeLogoutParamDict(params);
        return;
    }
    // No request is sent in this case, so the answer is made here with the same code 1 that the
    // server uses. For a switch of account this call is what leads on to the new login.
    if (auto delegate = m_delegate.lock())
        delegate->onLogoutLoginSuccess(AccountDictionary::make({{"code", "1"}, {"msg", "退出成功"}}));
}

// Tells the server that the login is over; the values arrive here already in Base64. On code 1 the
// token is taken out of the login model, so a repeated logout notification finds none and sends no
// second request. After a failure the token stays, and the next logout tries the server again.
void VIZeriVUR::synchronizeLogoutParamDict(const AccountDictionary& params)
{
    logStep("VIZeriVUR同步退出数据请求参数", describeDictionary(params));
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    AccountHttpClient::postForm(apiUrl(kLoginOutPath), params, settings().requestTimeoutSeconds,
                                [weak](const HttpClientResult& result) {
                                    auto self = weak.lock();
                                    if (!self)
                                        return;
                                    if (result.transportFailed) {
                                        // Told as a failure, or the host would wait for an answer
                                        // that never comes.
                                        logStep("VIZeriVUR同步退出失败", result.describe());
                                        if (auto delegate = self->m_delegate.lock())
                                            delegate->onLogoutLoginFailure(result.errorDictionary());
                                        return;
                                    }
                                    std::optional<std::string> code = result.text("code");
                                    // Looked up when the reply arrives and not when the request
                                    // left, so a delegate set in between is the one that gets the
                                    // answer.
                                    auto delegate = self->m_delegate.lock();
                                    if (intValueOf(code) == 1) {
                                        logStep("VIZeriVUR同步退出成功", result.describe());
                                        // The real-name part stays; so does the keychain's token.
                                        if (self->m_logonModel) {
                                            self->m_logonModel->setToken(std::nullopt);
                                            self->m_logonModel->setCode(std::nullopt);
                                            self->m_logonModel->setData(std::nullopt);
                                            self->m_logonModel->setMsg(std::nullopt);
                                            self->m_logonModel->setThirdData(std::nullopt);
                                        }
                                        if (delegate)
                                            delegate->onLogoutLoginSuccess(result.dictionary());
                                        return;
                                    }
                                    logStep("VIZeriVUR同步退出失败", result.describe());
                                    showAccountToast(result.text("msg"));
                                    if (delegate)
                                        delegate->onLogoutLoginFailure(result.dictionary());
                                });
}

// First half of a payment: it builds the order form and asks the maker's server for an order. The
// channel's payment starts in orderCreated, after the server has agreed. The form takes the
// account from the fields kept at login, while the game id is read afresh. The latest delegate is
// also kept in m_delegate, where a payment result that names no order looks for it.
void VIZeriVUR::payWithOrderInfo(const VIZeriVURPayOrderInfo& order, const VIZeriVURGameRoleInfo& role,
                                 const std::shared_ptr<VIZeriVURDelegate>& delegate)
{
    logStep("VIZeriVUR开始创建订单");
    m_delegate = delegate;
    std::optional<std::string> vtGameId = GameInfo::read().vtGameId;
    // For the game's order "A7" and the game id "12" this gives "A7_12". It is the number the
    // channel gets with the payment, and paymentOf compares it with the one a result names.
    m_cpOrderNo1 = describeText(order.cpOrderID()) + "_" + describeText(vtGameId);
    // What the replies of this call need is the call's own: a second call before the first
    // order's reply changes the fields above and nothing of this order.
    PayCall call {*m_cpOrderNo1, relvo().userId(), m_logouts, delegate};
    logStep("VIZeriVUR原始创建订单请求参数", describeOrder(order));

    AccountDictionary params;
    putEncoded(params, "thirdType", m_thirdType1);
    putEncoded(params, "vtGameId", vtGameId);
    putEncoded(params, "token", m_logonModel ? m_logonModel->token() : std::nullopt);
    putEncoded(params, "tradeMoney", order.amount());
    putEncoded(params, "thirdOrderNo", std::string());
    putEncoded(params, "productName", order.productName());
    putEncoded(params, "productDesc", order.productDesc());
    putEncoded(params, "memId", m_uid1);
    putEncoded(params, "gameServerInfo", role.serverName());
    putEncoded(params, "roleName", role.gameRoleName());
    // The game's own order id, not the order's remark.
    putEncoded(params, "remarkInfo", order.cpOrderID());
    // The game id inside this one is encoded twice, as the server expects.
    std::optional<std::string> encodedGameId = vtGameId
        ? std::optional<std::string>(CharacterTools::encodeBase64(*vtGameId))
        : std::nullopt;
    // For "A7" and "12" the inner text is "A7_MTI=", which is then encoded as a whole. The channel
    // gets "A7_12" instead, so this value can't stand in for m_cpOrderNo1 or the other way round.
    putEncoded(params, "cpOrderNo", describeText(order.cpOrderID()) + "_" + describeText(encodedGameId));
    putEncoded(params, "gameServerId", role.serverId());
    putEncoded(params, "roleId", role.gameRoleID());
    logStep("VIZeriVUR创建订单加密请求参数", describeDictionary(params));
    createOrder(params, order, role, call);
}

// Entry for a form the caller has already built. The order number is the one of the last
// payWithOrderInfo, or empty if there was none; the payer, the logout count and the delegate are
// taken as they are at this moment.
void VIZeriVUR::createOrderPayVTParamDict(const AccountDictionary& params, const VIZeriVURPayOrderInfo& order,
                                          const VIZeriVURGameRoleInfo& role)
{
    createOrder(params, order, role, PayCall {m_cpOrderNo1.value_or(""), relvo().userId(), m_logouts, m_delegate});
}

// Posts the order form and splits on the reply: code 1 goes on to orderCreated, everything else
// ends as a failure for the delegate of this call. The order, the role and the call are copied
// into the handler, because the caller's references may be gone by the time the reply comes. A
// refusal by the server shows its message as a toast; a failed transfer does not.
void VIZeriVUR::createOrder(const AccountDictionary& params, const VIZeriVURPayOrderInfo& order,
                            const VIZeriVURGameRoleInfo& role, const PayCall& call)
{
    std::weak_ptr<VIZeriVUR> weak = weak_from_this();
    AccountHttpClient::postForm(apiUrl(kOrderInfoPath), params, settings().requestTimeoutSeconds,
                                [weak, order, role, call](const HttpClientResult& result) {
                                    auto self = weak.lock();
                                    if (!self)
                                        return;
                                    if (result.transportFailed || intValueOf(result.text("code")) != 1) {
                                        logStep("VIZeriVUR创建订单失败", result.describe());
                                        if (!result.transportFailed)
                                            showAccountToast(result.text("msg"));
                                        // Told as a failure, or the host would wait for an answer that never comes; the
                                        // failure names the order it is about.
                                        AccountDictionary failure = result.transportFailed ? result.errorDictionary()
                                                                                           : result.dictionary();
                                        // An id the server put into its reply is kept; the game's
                                        // own fills the gap when there is none.
                                        if (!failure.valueForKey("cpOrderId"))
                                            failure.setValueIfSet("cpOrderId", order.cpOrderID());
                                        if (auto delegate = call.delegate.lock())
                                            delegate->onCreatedOrderFailure(failure);
                                        return;
                                    }
                                    self->orderCreated(result, order, role, call);
                                });
}

// Second half of a payment. It tells the host that the order exists, checks that the payer is
// still logged in, notes the payment in m_payments and then starts it at the channel. The note
// must come before the start, because the channel may answer inside the call and
// relvoQpRechargeResult looks the payment up in that list. It must be called with a reply present,
// since the order id is read from it unchecked; createOrder calls it after reading code 1.
void VIZeriVUR::orderCreated(const HttpClientResult& result, const VIZeriVURPayOrderInfo& order,
                             const VIZeriVURGameRoleInfo& role, const PayCall& call)
{
    logStep("VIZeriVUR创建订单成功", result.describe());
    // The texts stay as they are: hosts may compare them. Nothing is granted on this result.
    AccountDictionary orderResult = AccountDictionary::make({{"code", "1"},
                                                             {"msg", "创建订单成功&支付成功"},
                                                             {"orderId", result.reply->text("data")},
                                                             {"gameRole", role.gameRoleID()},
                                                             {"gameArea", role.gameAreaId()},
                                                             {"productName", order.productName()},
                                                             {"productDesc", order.productDesc()},
                                                             {"remark", order.remarkInfo()},
                                                             {"cpOrderId", order.cpOrderID()}});
    // Kept for a payment result that names no order. The pairs end at the first unset value here
    // too: a role without an area gives code, msg, orderId and gameRole, and the product texts,
    // remark and cpOrderId are missing.
    m_creatSuccesscallBack = orderResult;
    auto delegate = call.delegate.lock();
    if (delegate)
        delegate->onCreatedOrderSuccess(orderResult);
    // Has to be registered before the payment starts, or an answer given inside the start would be
    // missed. Later orders add no second observer.
    observe(platform::RelvoSDK::RechargeNotification, &VIZeriVUR::relvoQpRechargeResult);

    // The order was made for the login of the call. Without one, or after any logout since (a
    // switch of account, a kick, the same account logging in again), nobody may pay it: the next
    // account's coins would pay for the first account's role, and the same account, which the
    // logout told the call was over, would pay twice.
    const bool hadPayer = call.payer && !call.payer->empty();
    // Tested after onCreatedOrderSuccess has run, so a logout completed inside the host's callback
    // counts as well. The count catches what the user id can't: the same account logged out and in
    // again has an equal id but a higher count. An order without a payer fails with "400", one
    // whose payer has left with "401", and neither enters the waiting list.
    if (!hadPayer || m_logouts != call.logouts || relvo().userId() != call.payer) {
        logStep(hadPayer ? "VIZeriVUR订单的账号已退出，不再支付" : "VIZeriVUR未登录，订单不支付",
                describeText(order.cpOrderID()));
        if (delegate)
            delegate->onPayFaildCallback(hadPayer ? payFailure("401", "取消支付", orderResult)
                                                  : payFailure("400", "支付失败", orderResult));
        return;
    }
    // New payments are added at the back, so the front one is the oldest. With 32 waiting, one
    // goes before the next is added and the list stays at 32.
    if (m_payments.size() >= kMaxPaymentsAwaitingResult)
        m_payments.erase(m_payments.begin());
    // A number of its own for each payment started, since two of them may share the same
    // cpOrderNo. It serves to find this very entry again after the channel was called.
    const std::uint64_t number = ++m_paymentsStarted;
    // The empty third value is the aggregation SDK's order id, filled in after the start. It is
    // not the orderId inside orderResult, which came from the maker's server. The delegate stored
    // is the one of this call, so a later payment with another delegate does not take over this
    // one's result.
    m_payments.push_back({number, call.cpOrderNo, std::nullopt, orderResult, call.delegate});

    // The role update before a payment leaves the profession out; the payment itself carries it.
    platform::RelvoSDKGameRoleInfo payer = relvoRoleInfo(role);
    platform::RelvoSDKGameRoleInfo update = payer;
    update.profession.reset();
    relvo().updateRoleInfoWith(update, false);

    platform::RelvoSDKPayOrderInfo payment;
    payment.goodsID = order.goodsID();
    payment.productName = order.productName();
    payment.cpOrderID = call.cpOrderNo;
    payment.count = order.count();
    // The aggregation SDK takes the amount as a 32-bit float.
    payment.amount = floatValueOf(order.amount());
    payment.productDesc = order.productDesc();
    payment.callbackUrl = order.callbackUrl();
    payment.extrasParams = order.extrasParams();
    payment.price = order.price();
    payment.quantifier = order.quantifier();
    logStep("RelvoSDK订单数据", describeRelvoOrder(payment));
    logStep("RelvoSDK角色数据", describeRelvoRole(payer));
    // On this channel type a fixed goods id replaces the order's own. The log line above was
    // written before the change and still shows the id the game gave.
    if (relvo().channelType() == 9999)
        payment.goodsID = "productlist.name";
    // No iterator into m_payments is held across this call. The result may arrive inside it and
    // erase the entry, and host code run by that result may add others, which can move the whole
    // list. The entry is therefore searched for afterwards by its number.
    int answer = relvo().payOrderInfo(payment, payer);
    // The result may have come inside the call (a page of the channel already up refuses at
    // once); then the payment is answered and gone.
    auto waiting = std::find_if(m_payments.begin(), m_payments.end(),
                                [number](const Payment& started) { return started.number == number; });
    if (answer != 0) {
        logStep("RelvoSDK拉起支付失败", std::to_string(answer));
        // The result has already come and taken the entry with it, so the host has its answer.
        // Going on would report the same order twice.
        if (waiting == m_payments.end())
            return;
        // No result will come for a payment that never started, and the game waits for one.
        m_payments.erase(waiting);
        if (delegate)
            delegate->onPayFaildCallback(payFailure("400", "支付失败", orderResult));
        return;
    }
    logStep("RelvoSDK拉起支付成功");
    // An empty id is not stored. The entry then keeps no id, and paymentOf can still match it by
    // cpOrderNo; an empty text would count as a known id and shut that way.
    if (waiting != m_payments.end() && !relvo().lastOrderId().empty())
        waiting->orderId = relvo().lastOrderId();
}

// Finds the waiting payment a result belongs to, or the end of the list. Take two payments with
// cpOrderNo "A7_12" and the ids "R1" and "R2". A result naming "R2" gets the second. One naming
// "R9" gets neither, although the number fits, because both ids are known and differ. Had the
// second no id yet, "R9" with that number would get it.
std::vector<VIZeriVUR::Payment>::iterator VIZeriVUR::paymentOf(const platform::UserInfo& info)
{
    const std::optional<std::string> orderId = valueOf(info, "orderId");
    const std::optional<std::string> cpOrderNo = valueOf(info, "cpOrderId");
    if (orderId && !orderId->empty()) {
        auto it = std::find_if(m_payments.begin(), m_payments.end(),
                               [&](const Payment& payment) { return payment.orderId == orderId; });
        if (it != m_payments.end())
            return it;
        // A result inside the payment's own start, before the aggregation SDK's id is known here.
        // A payment whose id is known is never another's: two calls may share the game's order id.
        return std::find_if(m_payments.begin(), m_payments.end(), [&](const Payment& payment) {
            return !payment.orderId && (!cpOrderNo || payment.cpOrderNo == *cpOrderNo);
        });
    }
    // Without a usable order id the number alone decides. Payments that share it are then answered
    // in the order in which they were started, and a result with neither name matches nothing.
    if (!cpOrderNo)
        return m_payments.end();
    return std::find_if(m_payments.begin(), m_payments.end(),
                        [&](const Payment& payment) { return payment.cpOrderNo == *cpOrderNo; });
}

// Turns one recharge notification into at most one call on a delegate. Error codes other than 0,
// -401, -400 and -402 are dropped at the start, and the payment goes on waiting. A result that
// names an order goes to the delegate of that order's call, even if another payment has set a
// newer delegate since.
void VIZeriVUR::relvoQpRechargeResult(const platform::Notification& notification)
{
    const platform::UserInfo& info = notification.userInfo;
    const int error = intValueOf(valueOf(info, "error"));
    if (error != 0 && error != -401 && error != -400 && error != -402)
        return;
    // The order the result is about: the one it names; without a name, the latest order, for the
    // latest delegate.
    AccountDictionary order = m_creatSuccesscallBack;
    std::weak_ptr<VIZeriVURDelegate> to = m_delegate;
    bool named = false;
    if (valueOf(info, "cpOrderId") || valueOf(info, "orderId")) {
        auto it = paymentOf(info);
        // The order is named but not waiting: it was answered before, or pushed out by newer ones.
        // Stopping here keeps a repeated notification from telling the host of the same payment
        // twice, and it does not fall back to the latest order.
        if (it == m_payments.end()) {
            logStep("VIZeriVUR充值结果的订单不在等待中", describeDictionary(info));
            return;
        }
        // The result and the delegate are taken out before the erase destroys the entry. The entry
        // goes before the delegate is told, so a payment that the host starts from its callback
        // meets a list without the finished one.
        order = std::move(it->result);
        to = it->delegate;
        named = true;
        m_payments.erase(it);
    }
    auto delegate = to.lock();
    // Captures by reference, which is sound because it is used only within this call, after the
    // order has been chosen. A result without a name gives just the code and message: the latest
    // order may not be the one meant, so a failure does not name it.
    auto failure = [&](const char* code, const char* msg) {
        return named ? payFailure(code, msg, order) : AccountDictionary::make({{"code", code}, {"msg", msg}});
    };
    // The test at the top let four codes through, so the default branch stands for -402. The host
    // sees the codes as positive texts: -401 becomes "401", -400 becomes "400" and -402 becomes
    // "402".
    switch (error) {
    case 0:
        logStep("用户充值成功", describeDictionary(info));
        if (delegate)
            delegate->onPaySuccessCallback(order);
        break;
    case -401:
        logStep("用户取消充值", describeDictionary(info));
        if (delegate)
            delegate->onPayFaildCallback(failure("401", "取消支付"));
        break;
    case -400:
        logStep("用户充值失败", describeDictionary(info));
        if (delegate)
            delegate->onPayFaildCallback(failure("400", "支付失败"));
        break;
    default:
        // Neither paid nor refused: the game asks its own server before it offers the order again.
        logStep("用户充值结果未知", describeDictionary(info));
        if (delegate)
            delegate->onPayFaildCallback(failure("402", "支付结果未知"));
        break;
    }
}

// From here on the app's own events are handed to the aggregation SDK, and this method and the
// ones like it return its answer unchanged. They touch no state of the facade, so they need
// neither a login nor initWithConfig on this side.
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

// Unlike the calls above, the SDK's answer is not passed on: the app is told that the activity was
// handled whatever the SDK made of it.
bool VIZeriVUR::applicationContinueUserActivity(platform::Application& application, const std::string& activityType,
                                                const platform::RestorationHandler& restorationHandler)
{
    relvo().applicationContinueUserActivity(application, activityType, restorationHandler);
    return true;
}

unsigned VIZeriVUR::applicationSupportedInterfaceOrientationsForWindow(platform::Application& application,
                                                                       const std::shared_ptr<platform::Window>& window)
{
    // The SDK is asked on each channel, though its mask is used on two of them. Elsewhere the
    // result is 30, the sum of the platform's four orientation bits 2, 4, 8 and 16.
    unsigned mask = relvo().applicationSupportedInterfaceOrientationsForWindow(application, window);
    int channelType = relvo().channelType();
    // Only these two channels decide the orientations themselves.
    if (channelType == 39 || channelType == 1803)
        return mask;
    return kAllOrientations;
}

} // namespace ostrel
