#include "sdk/channel/core/pay/CVPayVC.h"

#include "platform/app/Application.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/loop/Dispatch.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/pay/CVPayAPI.h"
#include "sdk/channel/core/pay/CVPayPlug.h"
#include "sdk/channel/core/pay/CVWebPayVC.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/KVDWindowManager.h"
#include "sdk/channel/core/ui/OutsideOpen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ostrel::channel {

namespace {

constexpr int kPollCountdown = 30;
constexpr double kPollInterval = 2;

std::string twoPlaces(double number)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", number);
    return buffer;
}

std::weak_ptr<CVPayVC> weakPage(CVPayVC& page)
{
    return std::static_pointer_cast<CVPayVC>(page.shared_from_this());
}

// Waiting for the server: the payment counts as failed until a poll confirms it.
PayError unconfirmed()
{
    return PayError {"支付失败", 1, {}};
}

// What the person reads when a payment's answer never came.
constexpr const char* kOutcomeUnknownNotice = "支付结果暂未确认，请勿重复支付，稍后在账单中查看";
constexpr const char* kBadAmount = "支付金额异常";

} // namespace

CVPayVC::~CVPayVC()
{
    if (m_activeToken)
        platform::NotificationCenter::defaultCenter().removeObserver(*m_activeToken);
    pause();
}

void CVPayVC::doPay()
{
    // A tap while a request runs or the payment app has the order does nothing; nor does one
    // after a payment whose outcome is not known, or on a page that has closed.
    if (!payBtn()->isEnabled() || m_outcomeUnknown || m_closed)
        return;
    // The centre pays for the account it was opened for and no other: once another one is in,
    // the order is not this person's to pay.
    if (!payerIsLoggedIn()) {
        channelLog("RVLog:the recharge centre's account is no longer the one logged in; nothing is paid");
        closeWithoutPaying();
        return;
    }
    switch (m_payStyle) {
    case 1:
        goToPtbPay();
        break;
    case 4:
        goToDjqPay();
        break;
    case 10:
        goToXinPay();
        break;
    case 5:
        goToAlipayAppPayWithUrl(CVPayAPI::kAlipayAppPath);
        break;
    case 31:
        goToAlipayAppPayWithUrl(CVPayAPI::kAlipayAppOtherPath);
        break;
    case 6:
        goToGFWxPayWithUrl(CVPayAPI::kWxH5Path);
        break;
    case 32:
        goToGFWxPayWithUrl(CVPayAPI::kWxH5OtherPath);
        break;
    default:
        break;
    }
}

CVPayRequest CVPayVC::requestValues(unsigned payStyle) const
{
    CVPayRequest values;
    const bool balance = payStyle == 4 || payStyle == 10;
    if (payStyle == 1) {
        values.money = std::to_string(URLEncode::coinsRoundedUp(m_order.money).value_or(0));
        values.realMoney = std::to_string(URLEncode::coinsRoundedUp(m_order.realMoney).value_or(0));
    } else if (balance) {
        values.money = m_order.money;
        values.realMoney = std::to_string(URLEncode::wholeYuanRoundedUp(m_order.realMoney).value_or(0));
    } else {
        values.money = m_order.money;
        values.realMoney = m_order.realMoney;
    }
    values.cid = m_order.cid;
    values.sb = m_billionBtn && m_billionBtn->isSelected() ? "1" : "0";
    if (!balance)
        values.orderNumber = URLEncode::getOrderNumber();
    values.discount = twoPlaces(m_finalDiscount);
    values.roleId = m_order.roleid;
    values.serverId = m_order.ServiceID;
    values.productName = m_order.productName;
    values.productDesc = m_order.productDesc;
    values.cpExtend = m_order.cpExtend;
    return values;
}

bool CVPayVC::amountsSendable(unsigned payStyle) const
{
    const CVPayRequest values = requestValues(payStyle);
    double price = std::strtod(values.money.value_or("").c_str(), nullptr);
    // Vouchers and star coins charge whole yuan: a price below one still pays one.
    if (payStyle == 4 || payStyle == 10)
        price = std::ceil(price);
    const double pay = std::strtod(values.realMoney.value_or("").c_str(), nullptr);
    if (!URLEncode::isNumber(values.realMoney) || pay > price)
        return false;
    return pay > 0 || (pay == 0 && m_order.cid.has_value());
}

template<typename Reply>
void CVPayVC::payFromBalance(unsigned payStyle,
                             void (CVPayAPI::*pay)(const CVPayRequest&, std::function<void(const Reply&)>,
                                                   CVPayAPI::Failed2, CVPayAPI::Unknown) const)
{
    if (!amountsSendable(payStyle)) {
        channelLog("RVLog:the amount to pay is outside the order's price; not sent");
        toast(kBadAmount);
        return;
    }
    payBtn()->setEnabled(false);
    m_paymentOutstanding = true;
    // The operator's reply is this call's answer even when the page has closed meanwhile (a
    // logout, the back button): the request holds the page until it comes, which the coded
    // transport's time-out bounds.
    auto self = std::static_pointer_cast<CVPayVC>(shared_from_this());
    (CVPayAPI(m_channel).*pay)(
        requestValues(payStyle), [self](const Reply& reply) { self->balancePaid(descriptionOrEmpty(reply.mesage)); },
        [self](const Value& message, const Value& code) {
            self->balanceRefused(descriptionOrEmpty(message), descriptionOrEmpty(code));
        },
        [self] { self->balanceUnknown(); });
}

void CVPayVC::goToPtbPay()
{
    payFromBalance(1, &CVPayAPI::doPtbPayWithMoney);
}

void CVPayVC::goToDjqPay()
{
    payFromBalance(4, &CVPayAPI::doDjqPayWithMoney);
}

void CVPayVC::goToXinPay()
{
    payFromBalance(10, &CVPayAPI::doStarsPayWithMoney);
}

void CVPayVC::balancePaid(const std::string& message)
{
    m_paymentOutstanding = false;
    reportSuccess(message);
    if (!m_closed)
        popAction();
}

void CVPayVC::balanceUnknown()
{
    // The server may have taken this payment: the pay button stays off so the order is not paid
    // twice, and the person learns to look at the bills before paying again.
    m_paymentOutstanding = false;
    m_outcomeUnknown = true;
    channelLog("RVLog:the payment's outcome is not known; the order is not sent again");
    if (!m_closed)
        KVDMessage::showMessage(kOutcomeUnknownNotice, view());
    reportFaild(kPayOutcomeUnknownMessage, kPayOutcomeUnknownCode);
}

void CVPayVC::balanceRefused(const std::string& message, const std::string& code)
{
    m_paymentOutstanding = false;
    if (m_closed) {
        // The centre closed while the operator weighed the payment: nobody can try again, and
        // the refusal is what happened to the order.
        reportFaild(message, code);
        return;
    }
    // The page stays for another try, so the call is not over: a refusal reported now would be
    // the game's only answer, and the payment of a later try would never reach it.
    channelLog("RVLog:the operator refused the payment; the centre stays for another try");
    KVDMessage::showMessage(message, view());
    payBtn()->setEnabled(true);
}

CVPayRequest CVPayVC::placeOrder(const std::string& path)
{
    payBtn()->setEnabled(false);
    CVPayRequest values = requestValues(m_payStyle);
    values.url = path;
    m_orderNumber = values.orderNumber.value_or("");
    return values;
}

void CVPayVC::goToAlipayAppPayWithUrl(const std::string& path)
{
    CVPayRequest values = placeOrder(path);
    auto weak = weakPage(*this);
    CVPayAPI(m_channel).doAlipayAppPayWithMoney(
        values,
        [weak](const AlipayInfo& info) {
            if (auto self = weak.lock())
                self->startAppPay(info);
        },
        [weak](const Value& message) {
            if (auto self = weak.lock())
                self->orderRefused(descriptionOrEmpty(message));
        });
}

void CVPayVC::startAppPay(const AlipayInfo& info)
{
    if (!m_activeToken) {
        auto weak = weakPage(*this);
        m_activeToken = platform::NotificationCenter::defaultCenter().addObserver(
            platform::Application::DidBecomeActiveNotification, nullptr, [weak](const platform::Notification&) {
                // The return URL, when there is one, comes before the application is active again;
                // a turn later the page knows whether the payment app answered.
                platform::dispatchMain([weak] {
                    if (auto self = weak.lock())
                        self->leftPaymentApp();
                });
            });
    }
    m_waitingForPayApp = true;
    CVPayPlug& plug = CVPayPlug::sharedInstance();
    plug.setAlipayInfo(info);
    plug.setPayWay(0);
    auto weak = weakPage(*this);
    plug.doPay(m_channel, [weak](unsigned, const std::string& message, const std::optional<PayError>& error) {
        if (auto self = weak.lock())
            self->appPayResult(message, error);
    });
}

void CVPayVC::appPayResult(const std::string& message, const std::optional<PayError>& error)
{
    if (m_closed)
        return;
    m_waitingForPayApp = false;
    if (!error) {
        // "9000" is the payment app's word only; the server confirms.
        waitForServer();
        return;
    }
    pause();
    auto notice = noticeView();
    notice->statusL()->setText(message);
    notice->payError = error;
    notice->payStatus = message;
    showNotice();
}

void CVPayVC::leftPaymentApp()
{
    if (!m_waitingForPayApp || m_closed)
        return;
    m_waitingForPayApp = false;
    waitForServer();
}

void CVPayVC::goToGFWxPayWithUrl(const std::string& path)
{
    CVPayRequest values = placeOrder(path);
    auto weak = weakPage(*this);
    CVPayAPI(m_channel).doWxPayWithMoney(
        values,
        [weak](const NotifyServer& reply) {
            auto self = weak.lock();
            if (!self || self->m_closed)
                return;
            // From here the person may pay on WeChat's page.
            self->m_webPayOpen = true;
            CVWebPayVC::pushWxH5(self->m_channel, *self, reply.url.string().value_or(""),
                                 [weak](const std::shared_ptr<CVWebPayVC>& page) {
                                     if (auto owner = weak.lock())
                                         owner->webPayReturned(page);
                                 });
        },
        [weak](const Value& message) {
            if (auto self = weak.lock())
                self->orderRefused(descriptionOrEmpty(message));
        });
}

void CVPayVC::webPayReturned(const std::shared_ptr<CVWebPayVC>& page)
{
    m_webPayOpen = false;
    payBtn()->setEnabled(true);
    if (auto navigation = page->navigationController())
        navigation->popViewControllerAnimated(true);
    if (!m_closed)
        waitForServer();
}

void CVPayVC::orderRefused(const std::string& message)
{
    if (m_closed)
        return;
    payBtn()->setEnabled(true);
    if (message == CVPayAPI::kFreeOrder) {
        payWithFree();
        return;
    }
    // Nothing was paid and the page stays for another try: the call goes on, as after a
    // refused balance payment.
    channelLog("RVLog:the operator refused the order; the centre stays for another try");
    KVDMessage::showMessage(message, view());
}

void CVPayVC::payWithFree()
{
    auto notice = noticeView();
    notice->payError.reset();
    notice->payStatus = "支付成功";
    notice->statusL()->setText("支付成功");
    showNotice();
}

void CVPayVC::waitForServer()
{
    auto notice = noticeView();
    notice->payError = unconfirmed();
    notice->payStatus = "支付失败";
    notice->statusL()->setText("支付中...");
    showNotice();
    loadTimer();
}

void CVPayVC::loadTimer()
{
    pause();
    m_countdown = kPollCountdown;
    auto weak = weakPage(*this);
    m_timer = std::make_shared<platform::DispatchTimer>(platform::DispatchTimer::Queue::Main,
                                                        platform::DispatchDuration::zero(),
                                                        platform::dispatchSeconds(kPollInterval), [weak] {
                                                            if (auto self = weak.lock())
                                                                self->poll();
                                                        });
    m_timer->resume();
}

void CVPayVC::poll()
{
    if (m_countdown < 0) {
        pause();
        return;
    }
    Value parameters = Value::dictionary();
    parameters.set("z", m_channel.share.userName());
    // The order this page waits for: another payment of the same user confirms nothing here.
    parameters.set("x", m_orderNumber);
    auto weak = weakPage(*this);
    m_channel.network.PostCouponURL(
        "Pay/getUserSuccess", parameters,
        [weak, order = m_orderNumber](const Value& reply) {
            auto self = weak.lock();
            if (!self || self->m_closed || order != self->m_orderNumber || reply["z"].intValue() != 1)
                return;
            auto notice = self->noticeView();
            notice->payError.reset();
            notice->payStatus = "支付成功";
            notice->statusL()->setText("支付成功");
            self->pause();
        },
        [](const ChannelHttpError& error) { channelLog("error = " + error.description()); });
    --m_countdown;
}

void CVPayVC::pause()
{
    if (!m_timer)
        return;
    m_timer->cancel();
    // The timer may be the one whose tick runs now: it goes away on a later turn.
    platform::dispatchMain([timer = std::move(m_timer)] {});
    m_timer.reset();
}

void CVPayVC::resume()
{
    loadTimer();
}

bool CVPayVC::isPolling() const
{
    return m_timer && !m_timer->isCancelled();
}

std::shared_ptr<CVPayNoticeView> CVPayVC::noticeView()
{
    if (!m_noticeView) {
        m_noticeView = CVPayNoticeView::make();
        const platform::Rect bounds = view()->bounds();
        m_noticeView->setCenter({bounds.width() / 2, bounds.height() / 2});
        auto weak = weakPage(*this);
        m_noticeView->goToGameBlock = [weak](const std::optional<PayError>& error, const std::string& status) {
            if (auto self = weak.lock())
                self->leaveNotice(error, status, false);
        };
        m_noticeView->goToApplyBlock = [weak](const std::optional<PayError>& error, const std::string& status) {
            if (auto self = weak.lock())
                self->leaveNotice(error, status, true);
        };
    }
    return m_noticeView;
}

std::shared_ptr<platform::View> CVPayVC::coverView()
{
    if (!m_coverView) {
        m_coverView = std::make_shared<platform::View>(view()->bounds());
        m_coverView->setBackgroundColor({0, 0, 0, 0.2f});
    }
    return m_coverView;
}

void CVPayVC::showNotice()
{
    coverView()->addSubview(noticeView());
    if (auto window = KVDWindowManager::topWindow())
        window->addSubview(coverView());
}

void CVPayVC::leaveNotice(const std::optional<PayError>& error, const std::string& status, bool apply)
{
    auto keep = shared_from_this();
    coverView()->removeFromSuperview();
    m_reported = true;
    const std::string money = m_order.money;
    popAction();
    if (error)
        reportFaild(status, "1", money);
    else
        reportSuccess(status, money);
    if (!apply)
        return;
    const std::string rebate = std::string(CVApiConstants::kBoxScheme) + std::string(CVApiConstants::kBoxRebatePage);
    if (platform::UrlOpener::shared().canOpenURL(rebate))
        openOutside(rebate);
    else
        openOutside(CVApiConstants::boxDownloadPage(m_channel.settings)
                    + "?ag=" + percentEncode(describe(m_channel.share.chanelid())));
}

void CVPayVC::reportSuccess(const std::string& message, std::optional<std::string> money)
{
    m_reported = true;
    if (auto success = m_success)
        success(message, money.value_or(m_order.money));
}

void CVPayVC::reportFaild(const std::string& message, const std::string& code, std::optional<std::string> money)
{
    m_reported = true;
    if (auto faild = m_faild)
        faild(message, code, money.value_or(m_order.money));
}

void CVPayVC::popAction()
{
    auto keep = shared_from_this();
    // A balance payment the operator still weighs is answered by its reply.
    const bool report = !m_reported && !m_paymentOutstanding;
    // The payment app or WeChat's page has the order: the person may have paid there.
    const bool mayBePaid = m_waitingForPayApp || m_webPayOpen;
    const std::string money = m_order.money;
    m_closed = true;
    m_webPayOpen = false;
    m_waitingForPayApp = false;
    pause();
    platform::ProgressIndicator::hideOn(view());
    const auto& showBall = m_channel.showHelperBall;
    if (!m_channel.share.isHideSuspend && showBall)
        showBall();
    m_order.realMoney.clear();
    m_order.couponMoney.clear();
    m_order.cid.reset();
    CVBaseVC::popAction();
    // Every opening reports once: leaving with the back button is a cancelled payment, unless a
    // payment of this order may have been made.
    if (report && mayBePaid)
        reportFaild(kPayOutcomeUnknownMessage, kPayOutcomeUnknownCode, money);
    else if (report)
        reportFaild(kPayCancelledMessage, kPayCancelledCode, money);
}

void CVPayVC::closeWithoutPaying()
{
    if (m_closed)
        return;
    auto keep = shared_from_this();
    auto navigation = navigationController();
    auto presenter = navigation ? navigation->presentingViewController() : nullptr;
    if (m_coverView && m_coverView->superview()) {
        // The notice was up: its word is the result, as if the person had left it.
        auto notice = noticeView();
        leaveNotice(notice->payError, notice->payStatus, false);
    } else {
        popAction();
    }
    // A page over the centre (the coupon picker, the web pay page) goes with it.
    if (presenter && presenter->presentedViewController() == navigation)
        presenter->dismissViewControllerAnimated(false);
}

bool CVPayVC::payerIsLoggedIn() const
{
    return m_channel.share.userName() == m_payer && m_channel.share.subUserName() == m_subPayer;
}

} // namespace ostrel::channel
