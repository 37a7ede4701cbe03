#pragma once

// The recharge centre: one order of the game, the pay ways the server allows this user
// with their balances, the discount, the subsidy switch and the coupon choice, and the
// amount to pay. Every figure comes from the decimal texts through exact arithmetic, and
// what the page shows for a pay way is what that way charges. Paying is the pay button's
// action, doPay. One page at a time; main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/loop/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "sdk/channel/core/pay/AlipayInfo.h"
#include "sdk/channel/core/pay/CVCouponsModel.h"
#include "sdk/channel/core/pay/CVPayAPI.h"
#include "sdk/channel/core/pay/CVPayNoticeView.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/CVBaseVC.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::channel {

struct ChannelServices;
class CVWebPayVC;

// The order values of one open page.
struct CVPayOrder {
    std::string roleid;
    std::string ServiceID;
    std::string cpExtend;
    std::string productName;
    std::string productDesc;
    // The order amount in yuan, as the game passed it.
    std::string money;
    // The order amount less the chosen coupon (never below 0).
    std::string couponMoney;
    // The amount to pay in yuan: the amount after coupon times the rate in force, rounded
    // down to the cent.
    std::string realMoney;
    std::optional<std::string> cid;
};

class CVPayVC : public CVBaseVC, public platform::TableViewDataSource {
public:
    static constexpr const char* kClassName = "CVPayVC";
    static constexpr const char* kStoryboard = "CVPayVC";
    // The subsidy row's height when the server offers the subsidy.
    static constexpr double kBillionRowHeight = 42;

    using Success = std::function<void(const std::string& message, const std::string& money)>;
    using Faild = std::function<void(const std::string& message, const std::string& code, const std::string& money)>;

    // Opens the page for the order over the top window's root controller, in its own stack.
    // An amount that is no plain decimal opens nothing: a toast "金额格式异常" and one faild
    // call with that text and code "1". Nor does a call while the root controller already
    // presents a page (the user centre, the recharge centre of an earlier order) or when there
    // is no window: a toast and one faild call with kPayCentreBusyMessage and kPayCentreBusyCode,
    // so every call is answered once. Answers the page, or null.
    static std::shared_ptr<CVPayVC> loadToPayVCWithroleid(ChannelServices& services, const std::string& roleid,
                                                          const std::string& ServiceID, const std::string& aliPayMoney,
                                                          const std::string& cpExtend, const std::string& productName,
                                                          const std::string& productDesc, Success success, Faild faild);
    // The recharge centre's scenes, registered with the services' scene factory; the pages
    // they make run on those services.
    static void registerScenes(ChannelServices& services);

    explicit CVPayVC(ChannelServices& services);

    void initUI();
    void loadData();
    void setPayViewWithPayStyle(unsigned code, bool isSupprotBillion);
    void doBillionBtnClick();
    void goToCoupons();
    void setLinePrice(const std::string& text);
    ~CVPayVC() override;

    // Pays the order in the selected pay way. Each opening reports one result: a payment, an
    // outcome not known (the button stays off), the notice being left, or the page's close (a
    // cancelled payment; not known while the payment app or WeChat's page has the order; the
    // operator's reply when a balance payment is on the wire). A refusal reports nothing: the
    // page stays for another try, whose result is the call's. The server decides whether an
    // external payment went through: the payment app's "paid" and a return from the web pay
    // page only start the poll, which asks about this page's order.
    void doPay();
    void goToPtbPay();
    void goToDjqPay();
    void goToXinPay();
    void goToAlipayAppPayWithUrl(const std::string& path);
    void goToGFWxPayWithUrl(const std::string& path);
    // The discounts cover the whole order: the notice shows it paid.
    void payWithFree();
    // The poll of the server for the external order: at once, then every 2 seconds, 31 at most.
    void loadTimer();
    void pause();
    void resume();
    bool isPolling() const;
    // The order number the external order went out with, which the poll asks about.
    const std::string& orderNumber() const { return m_orderNumber; }
    // Closes the page; from the back button it reports a cancelled payment.
    void popAction() override;
    // Ends the page and whatever is up over it, when its account is no longer the one logged in
    // (a logout, a switch of account): a notice up reports what it says, else the payment is
    // cancelled. Once only; a closed page stays closed.
    void closeWithoutPaying();
    std::shared_ptr<CVPayNoticeView> noticeView();
    std::shared_ptr<platform::View> coverView();
    // The values a request of the pay way carries, with a new order number where one is sent.
    CVPayRequest requestValues(unsigned payStyle) const;
    bool shouldAutorotate() const override { return false; }

    const CVPayOrder& order() const { return m_order; }
    const Value::Array& dataSource() const { return m_dataSource; }
    unsigned payStyle() const { return m_payStyle; }
    int selectedIndex() const { return m_selectedIndex; }
    double djq() const { return m_djq; }
    double ptb() const { return m_ptb; }
    double xin() const { return m_xin; }
    double discount() const { return m_discount; }
    double billionDiscount() const { return m_billionDiscount; }
    bool isBillionSupportCoupon() const { return m_isBillionSupportCoupon; }
    double finalDiscount() const { return m_finalDiscount; }
    bool isShowCoupon() const { return m_isShowCoupon; }

    std::shared_ptr<platform::TableView> tableView()
    {
        view();
        return m_tableView;
    }
    double tableViewH()
    {
        view();
        return m_tableView->frame().height();
    }
    std::shared_ptr<platform::Label> productNameL()
    {
        view();
        return m_productNameL;
    }
    std::shared_ptr<platform::Label> moneyL()
    {
        view();
        return m_moneyL;
    }
    std::shared_ptr<platform::Label> realMoneyL()
    {
        view();
        return m_realMoneyL;
    }
    std::shared_ptr<platform::Label> discountL()
    {
        view();
        return m_discountL;
    }
    std::shared_ptr<platform::Button> couponBtn()
    {
        view();
        return m_couponBtn;
    }
    std::shared_ptr<platform::Button> payBtn()
    {
        view();
        return m_payBtn;
    }
    double billionViewH()
    {
        view();
        return m_billionView->frame().height();
    }
    std::shared_ptr<platform::View> billionView()
    {
        view();
        return m_billionView;
    }
    std::shared_ptr<platform::Button> billionBtn()
    {
        view();
        return m_billionBtn;
    }
    std::shared_ptr<platform::Label> billionShowL()
    {
        view();
        return m_billionShowL;
    }

    int numberOfRows(platform::TableView& table) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void didSelectRow(platform::TableView& table, int row) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

    // The result blocks of the open order.
    Success m_success;
    Faild m_faild;
    CVPayOrder m_order;
    // The account and sub-account logged in when the page opened, whose order it is.
    std::optional<std::string> m_payer;
    std::optional<std::string> m_subPayer;

private:
    ChannelServices& m_channel;

    // Whether the account and sub-account logged in are those the page was opened for.
    bool payerIsLoggedIn() const;

    // No page opened for the call: the person is told and the game hears a failure.
    static void refuseWhileBusy(const std::string& reason, const std::string& money, const Faild& faild);

    void chooseCoupon(const CVCouponsModel& model);
    void showSelection();
    void setTableHeight(double height);
    void setBillionRowHeight(double height);
    void toast(const std::string& text);
    // The entry of the selected pay way, or null before the pay ways arrived.
    const Value* selectedEntry() const;

    // The coin, voucher and star-coin payments answer alike; only the call and its reply type differ.
    template<typename Reply>
    void payFromBalance(unsigned payStyle,
                        void (CVPayAPI::*pay)(const CVPayRequest&, std::function<void(const Reply&)>, CVPayAPI::Failed2,
                                              CVPayAPI::Unknown) const);
    void balancePaid(const std::string& message);
    void balanceRefused(const std::string& message, const std::string& code);
    // The payment went out and its answer never came whole.
    void balanceUnknown();
    // Whether the amounts of a request are ones to send: the amount to pay within (0, price],
    // or 0 when a coupon covers the order.
    bool amountsSendable(unsigned payStyle) const;
    // The app-pay and WeChat orders: the button waits, the order number is kept for the server's check.
    CVPayRequest placeOrder(const std::string& path);
    void orderRefused(const std::string& message);
    void startAppPay(const AlipayInfo& info);
    void appPayResult(const std::string& message, const std::optional<PayError>& error);
    void leftPaymentApp();
    void webPayReturned(const std::shared_ptr<CVWebPayVC>& page);
    void waitForServer();
    void poll();
    void showNotice();
    void leaveNotice(const std::optional<PayError>& error, const std::string& status, bool apply);
    void reportSuccess(const std::string& message, std::optional<std::string> money = std::nullopt);
    void reportFaild(const std::string& message, const std::string& code,
                     std::optional<std::string> money = std::nullopt);

    Value::Array m_dataSource;
    unsigned m_payStyle = 0;
    int m_selectedIndex = -1;
    double m_djq = 0;
    double m_ptb = 0;
    double m_xin = 0;
    double m_discount = 1;
    double m_billionDiscount = 1;
    bool m_isBillionSupportCoupon = false;
    double m_finalDiscount = 1;
    bool m_isShowCoupon = false;

    std::shared_ptr<platform::TableView> m_tableView;
    std::shared_ptr<platform::Label> m_productNameL;
    std::shared_ptr<platform::Label> m_moneyL;
    std::shared_ptr<platform::Label> m_realMoneyL;
    std::shared_ptr<platform::Label> m_discountL;
    std::shared_ptr<platform::Button> m_couponBtn;
    std::shared_ptr<platform::Button> m_payBtn;
    std::shared_ptr<platform::View> m_billionView;
    std::shared_ptr<platform::Button> m_billionBtn;
    std::shared_ptr<platform::Label> m_billionShowL;

    // Paying and its result.
    std::shared_ptr<CVPayNoticeView> m_noticeView;
    std::shared_ptr<platform::View> m_coverView;
    std::shared_ptr<platform::DispatchTimer> m_timer;
    int m_countdown = 0;
    std::string m_orderNumber;
    bool m_waitingForPayApp = false;
    bool m_reported = false;
    bool m_closed = false;
    // A payment of this order went out and its outcome is not known: the order is not sent again.
    bool m_outcomeUnknown = false;
    // A balance payment is with the operator and its reply has not come.
    bool m_paymentOutstanding = false;
    // WeChat's pay page is up over the centre.
    bool m_webPayOpen = false;
    std::optional<platform::NotificationCenter::Token> m_activeToken;
};

} // namespace ostrel::channel
