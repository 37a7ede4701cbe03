#pragma once

// Stands in for the payment service's app-pay library: its shared service, the
// payment of a server-signed order string with the application's return
// scheme, and the reading of the URL with which the payment app reopens the
// application into the result dictionary ("resultStatus": "9000" paid, "6001"
// cancelled, others failed; "memo").
//
// Paying switches to the payment app: the application resigns active and goes
// to the background. Nothing leaves the process, so tests play the payment app
// with the hooks below: it comes back with a result (the application enters
// the foreground, its delegate is handed "<scheme>://safepay/?resultStatus=..
// &memo=..", then it becomes active, in the order the system uses), or the
// user leaves it by hand (foreground and active, no URL). Main thread only.

#include "platform/app/NotificationCenter.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrel::platform {

class AppPayService {
public:
    using ResultCallback = std::function<void(const UserInfo& resultDic)>;

    struct Order {
        std::string orderString;
        std::string scheme;
        // False when the library could not start it (no order text or no scheme).
        bool started = false;
    };

    static AppPayService& defaultService();

    // Hands the order to the payment app. The completion is the library's own channel,
    // used only when no payment app takes the order; here the app always does, so the
    // result comes back through the return URL alone.
    void payOrder(const std::string& orderString, const std::string& fromScheme, const ResultCallback& callback);

    // Calls back at once with the fields of the URL's query.
    void processOrderWithPaymentResult(const std::string& url, const ResultCallback& callback);

    const std::vector<Order>& orders() const { return m_orders; }
    const std::vector<std::string>& handledUrls() const { return m_handledUrls; }
    void resetForTesting();

    // --- The payment app, as a test plays it. Each answers false when no order is
    // waiting in the payment app. ---
    // Returns to the application with this status and memo.
    bool returnWithResultForTesting(const std::string& resultStatus, const std::string& memo);
    bool succeedForTesting() { return returnWithResultForTesting("9000", "支付成功"); }
    bool failForTesting() { return returnWithResultForTesting("4000", "订单支付失败"); }
    bool cancelForTesting() { return returnWithResultForTesting("6001", "用户中途取消"); }
    // The user switches back by hand: no return URL.
    bool leaveForTesting();
    // The return URL a result would come back with, for the last order.
    std::string returnUrlForTesting(const std::string& resultStatus, const std::string& memo) const;

private:
    AppPayService() = default;
    std::vector<Order> m_orders;
    std::vector<std::string> m_handledUrls;
    bool m_waiting = false;
};

} // namespace ostrel::platform
