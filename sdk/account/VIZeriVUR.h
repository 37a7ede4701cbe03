#pragma once

// The single entry of the maker's account and payment SDK. The host
// initialises it, asks it to log in and forwards its application events; it
// drives the channel-aggregation SDK and reports every outcome to a delegate
// as one dictionary. One object per process, made on first use; its delegates
// are weak, so a released one hears nothing. Each aggregation notification is
// observed at most once, by registrations that live and die with the object.
// Main thread only, apart from shareInstance().
//
// A payment's success is information for the host, never a confirmation:
// nothing here grants anything on onCreatedOrderSuccess: or
// onPaySuccessCallback:. The game's server learns of a payment from the
// channel through the order's callback URL and alone checks the amount
// against the goods. The facade is its own delegate during a switch of
// account: the logout it asks for ends in its own onLogoutLoginSuccess:,
// which logs in again for the delegate the switch was asked by.

#include "platform/app/ApplicationDelegate.h"
#include "platform/app/NotificationCenter.h"
#include "sdk/account/VIZeriVURDelegate.h"
#include "sdk/account/VIZeriVURGameRoleInfo.h"
#include "sdk/account/VIZeriVURInitConfigure.h"
#include "sdk/account/VIZeriVURLogonModel.h"
#include "sdk/account/VIZeriVURPayOrderInfo.h"
#include "sdk/account/values/AccountDictionary.h"
#include "sdk/account/values/AccountState.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {
class Application;
class ViewController;
class Window;
}

namespace ostrel {

class VIZeriVURInit;
class VIZeriVURWebView;
class VIZeriVURRealNameView;
struct HttpClientResult;

class VIZeriVUR : public std::enable_shared_from_this<VIZeriVUR>, public VIZeriVURDelegate {
public:
    // Made once, whichever thread asks first.
    static std::shared_ptr<VIZeriVUR> shareInstance();
    // Drops the singleton with its registrations; the next shareInstance() makes a fresh one.
    static void resetForTesting();

    ~VIZeriVUR() override;
    VIZeriVUR(const VIZeriVUR&) = delete;
    VIZeriVUR& operator=(const VIZeriVUR&) = delete;

    // Given by the host before initialising, kept in the state the features share. A base
    // address that is neither https nor http on a loopback host is refused (an ERROR line) and
    // reads as unset below.
    void setSettings(const AccountSettings& settings) { m_state->setSettings(settings); }
    // As given, refused bases included; the signing key is for the signed requests alone.
    const AccountSettings& settings() const { return m_state->settings(); }
    const std::optional<std::string>& apiBaseUrl() const { return m_state->apiBaseUrl(); }
    const std::optional<std::string>& webBaseUrl() const { return m_state->webBaseUrl(); }
    // The state the facade made when it started, handed to the features that read it (the
    // floating ball's makers, the account web page).
    AccountState& state() { return *m_state; }

    // Observes the aggregation login and logout notifications and starts the aggregation SDK
    // through an initialiser whose delegate is the given one; the facade's own delegate stays.
    void initWithConfig(const VIZeriVURInitConfigure& config, const std::shared_ptr<VIZeriVURDelegate>& delegate);
    // The auto-logon flag is accepted and not used.
    void logonWithController(const std::shared_ptr<platform::ViewController>& controller, bool isAutoLogon,
                             const std::shared_ptr<VIZeriVURDelegate>& delegate);

    // Reports a role to the aggregation SDK and the maker's server, for the maker's user id of
    // the current login.
    void updateWithRoleInfo(const VIZeriVURGameRoleInfo& role);

    // Creates the order on the maker's server, then reports the role and pays through the
    // aggregation SDK; the recharge notification tells the delegate how the payment ended.
    // Each call keeps its own order and delegate: a second call before the first order's reply
    // changes nothing of the first, and each answer names the order it is about ("cpOrderId",
    // and "orderId" once the maker's server gave one). Only the login of the call may pay its
    // order: an order made without a login is answered as failed ("400"); one whose reply comes
    // after any logout, even when the same account is back, as cancelled ("401"); both unpaid.
    // A payment the aggregation SDK refuses to start is answered as failed ("400").
    void payWithOrderInfo(const VIZeriVURPayOrderInfo& order, const VIZeriVURGameRoleInfo& role,
                          const std::shared_ptr<VIZeriVURDelegate>& delegate);
    // The request of the latest pay call's order, for its delegate.
    void createOrderPayVTParamDict(const AccountDictionary& params, const VIZeriVURPayOrderInfo& order,
                                   const VIZeriVURGameRoleInfo& role);
    // The controller is not used. The activity page, if up, closes first.
    void logoutWithController(const std::shared_ptr<platform::ViewController>& controller,
                              const std::shared_ptr<VIZeriVURDelegate>& delegate);
    void synchronizeLogoutParamDict(const AccountDictionary& params);
    // A logout followed by a login for `delegate` over the last login's controller.
    void switchAccountWithController(const std::shared_ptr<platform::ViewController>& controller,
                                     const std::shared_ptr<VIZeriVURDelegate>& delegate);
    // The facade's own delegate side, used by a switch of account.
    void onLogoutLoginSuccess(const AccountDictionary& result) override;

    // Handlers of the aggregation notifications.
    void relvoQpLoginResult(const platform::Notification& notification);
    void vtLoginResult(const platform::Notification& notification);
    // The login's two requests to the maker's server. A transfer that gets no reply ends the
    // login in a failure whose code and msg are the transport's, so the host never waits.
    void synchronizeLogonParamDict(const AccountDictionary& params);
    void checkWithVerifiedParam(const AccountDictionary& params);
    void relvoQpLogoutResult(const platform::Notification& notification);
    // A result answers the call of the order it names, once: by the aggregation order ("orderId"),
    // which is its call's alone, or, without one, by the game's order ("cpOrderId"), the oldest
    // of that name first. One naming no order the facade waits for is dropped. A result naming no
    // order at all reports the latest order to the latest delegate.
    void relvoQpRechargeResult(const platform::Notification& notification);
    // The orders paid through the aggregation SDK and not yet answered.
    std::size_t paymentsAwaitingResult() const { return m_payments.size(); }

    // The application's events, each passed to the aggregation SDK with the same arguments.
    int openURL(const std::string& url, platform::Application& application);
    int openURL(const std::string& url, const std::string& sourceApplication, platform::Application& application,
                const std::string& annotation);
    int openURL(const std::string& url, platform::Application& application,
                const std::map<std::string, std::string>& options);
    int applicationDidRegisterForRemoteNotificationsWithDeviceToken(platform::Application& application,
                                                                    const std::vector<std::uint8_t>& deviceToken);
    int applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application& application,
                                                                    const std::string& error);
    int applicationDidReceiveRemoteNotification(platform::Application& application, const platform::UserInfo& userInfo);
    int applicationWillResignActive(platform::Application& application);
    int applicationDidEnterBackground(platform::Application& application);
    int applicationWillEnterForeground(platform::Application& application);
    int applicationDidBecomeActive(platform::Application& application);
    int applicationWillTerminate(platform::Application& application);
    // Always true, whatever the aggregation SDK answers.
    bool applicationContinueUserActivity(platform::Application& application, const std::string& activityType,
                                         const platform::RestorationHandler& restorationHandler);
    // The aggregation SDK's mask for channel types 39 and 1803; 30 (portrait, upside down and
    // both landscapes) for every other channel, though the aggregation SDK is still asked.
    unsigned applicationSupportedInterfaceOrientationsForWindow(platform::Application& application,
                                                                const std::shared_ptr<platform::Window>& window);

    // Fields.
    bool isSwitchAccount() const { return m_isSwitchAccount; }
    void setIsSwitchAccount(bool value) { m_isSwitchAccount = value; }
    bool isLogin() const { return m_isLogin; }
    void setIsLogin(bool value) { m_isLogin = value; }
    std::shared_ptr<VIZeriVURDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VIZeriVURDelegate>& delegate) { m_delegate = delegate; }
    std::shared_ptr<VIZeriVURDelegate> switchAccountDelegate() const { return m_switchAccountDelegate.lock(); }
    void setSwitchAccountDelegate(const std::shared_ptr<VIZeriVURDelegate>& delegate)
    {
        m_switchAccountDelegate = delegate;
    }
    const std::shared_ptr<platform::ViewController>& viewController() const { return m_viewController; }
    void setViewController(const std::shared_ptr<platform::ViewController>& controller)
    {
        m_viewController = controller;
    }
    const AccountDictionary& logonSuccesscallBack() const { return m_logonSuccesscallBack; }
    void setLogonSuccesscallBack(AccountDictionary value) { m_logonSuccesscallBack = std::move(value); }
    const AccountDictionary& creatSuccesscallBack() const { return m_creatSuccesscallBack; }
    void setCreatSuccesscallBack(AccountDictionary value) { m_creatSuccesscallBack = std::move(value); }
    const std::optional<std::string>& uid1() const { return m_uid1; }
    void setUid1(std::optional<std::string> value) { m_uid1 = std::move(value); }
    const std::optional<std::string>& thirdType1() const { return m_thirdType1; }
    void setThirdType1(std::optional<std::string> value) { m_thirdType1 = std::move(value); }
    const std::optional<std::string>& vtGameId1() const { return m_vtGameId1; }
    void setVtGameId1(std::optional<std::string> value) { m_vtGameId1 = std::move(value); }
    const std::optional<std::string>& productCode1() const { return m_productCode1; }
    void setProductCode1(std::optional<std::string> value) { m_productCode1 = std::move(value); }
    const std::optional<std::string>& cpOrderNo1() const { return m_cpOrderNo1; }
    void setCpOrderNo1(std::optional<std::string> value) { m_cpOrderNo1 = std::move(value); }
    const std::optional<std::string>& channelID() const { return m_channelID; }
    void setChannelID(std::optional<std::string> value) { m_channelID = std::move(value); }
    const std::optional<std::string>& username1() const { return m_username1; }
    void setUsername1(std::optional<std::string> value) { m_username1 = std::move(value); }
    const std::optional<std::string>& usertoken1() const { return m_usertoken1; }
    void setUsertoken1(std::optional<std::string> value) { m_usertoken1 = std::move(value); }

    const std::optional<VIZeriVURLogonModel>& logonModel() const { return m_logonModel; }
    void setLogonModel(std::optional<VIZeriVURLogonModel> model) { m_logonModel = std::move(model); }
    // The real-name dialog of the current login while it is shown.
    std::shared_ptr<VIZeriVURRealNameView> realNameView() const { return m_realNameView.lock(); }

    // The initialiser still waiting for its notification, if any.
    const std::shared_ptr<VIZeriVURInit>& pendingInitialiser() const { return m_initialiser; }

    // Opens the maker's activity page over the controller's view, in the application window's
    // bounds, reporting to the delegate; the page stays as viZeriVURWebView until the next one.
    // Every query value is percent-encoded; without a login the token reads "(null)".
    void openActPageWithController(const std::shared_ptr<platform::ViewController>& controller,
                                   const std::string& entryId, const std::string& entryType,
                                   const std::string& showScreen, const std::shared_ptr<VIZeriVURDelegate>& delegate);
    const std::shared_ptr<VIZeriVURWebView>& viZeriVURWebView() const { return m_viZeriVURWebView; }

    // The floating ball of the process, once a host made it.
    SuspendBallHolder& suspendBallHolder() { return m_state->suspendBallHolder(); }

private:
    VIZeriVUR();
    using Handler = void (VIZeriVUR::*)(const platform::Notification&);
    // A second registration for a notification already observed changes nothing.
    void observe(const std::string& name, Handler handler);
    // The API address of a path; empty without an acceptable base.
    std::string apiUrl(const char* path) const;
    AccountDictionary loginResult() const;
    void finishLoginSuccess(const AccountDictionary& result);
    void finishLoginFailure(const AccountDictionary& result);
    void showRealNameDialog(const HttpClientResult& query);
    // A logout or a switch of account takes the activity page of the account going out away.
    void closeActivityPage();
    // One pay call: the aggregation order's cpOrderID, the aggregation user it was made for (none
    // without a login), the logouts seen before it, and its delegate.
    struct PayCall {
        std::string cpOrderNo;
        std::optional<std::string> payer;
        std::uint64_t logouts = 0;
        std::weak_ptr<VIZeriVURDelegate> delegate;
    };
    // An order paid through the aggregation SDK, waiting for its recharge result. The game may
    // give two calls one order id (a double tap); the aggregation order id tells them apart once
    // the aggregation SDK has given it, when the payment has started.
    struct Payment {
        std::uint64_t number = 0;
        std::string cpOrderNo;
        std::optional<std::string> orderId;
        AccountDictionary result;
        std::weak_ptr<VIZeriVURDelegate> delegate;
    };
    // The waiting payment a recharge result is about; end() when none.
    std::vector<Payment>::iterator paymentOf(const platform::UserInfo& info);
    void createOrder(const AccountDictionary& params, const VIZeriVURPayOrderInfo& order,
                     const VIZeriVURGameRoleInfo& role, const PayCall& call);
    void orderCreated(const HttpClientResult& result, const VIZeriVURPayOrderInfo& order,
                      const VIZeriVURGameRoleInfo& role, const PayCall& call);

    bool m_isSwitchAccount = false;
    bool m_isLogin = false;
    std::weak_ptr<VIZeriVURDelegate> m_delegate;
    std::weak_ptr<VIZeriVURDelegate> m_switchAccountDelegate;
    std::shared_ptr<platform::ViewController> m_viewController;
    AccountDictionary m_logonSuccesscallBack;
    AccountDictionary m_creatSuccesscallBack;
    std::optional<std::string> m_uid1;
    std::optional<std::string> m_thirdType1;
    std::optional<std::string> m_vtGameId1;
    std::optional<std::string> m_productCode1;
    std::optional<std::string> m_cpOrderNo1;
    std::optional<std::string> m_channelID;
    std::optional<std::string> m_username1;
    std::optional<std::string> m_usertoken1;
    std::optional<VIZeriVURLogonModel> m_logonModel;
    std::weak_ptr<VIZeriVURRealNameView> m_realNameView;
    std::vector<Payment> m_payments;
    std::uint64_t m_paymentsStarted = 0;
    // Every logout the aggregation SDK reported: a pay call's order reply after one pays nothing,
    // whoever logs in next, the same account included.
    std::uint64_t m_logouts = 0;

    const std::shared_ptr<AccountState> m_state;
    std::map<std::string, platform::NotificationCenter::Token> m_observations;
    std::shared_ptr<VIZeriVURInit> m_initialiser;
    std::shared_ptr<VIZeriVURWebView> m_viZeriVURWebView;
};

} // namespace ostrel
