#pragma once

// The pay requests of the operator's SDK: the recharge centre's five ways of
// paying an order, the coin top-up of the user centre, the SDK information
// query made at start-up, and the balance, pay-way, record and game queries
// nothing calls yet. Each builds its keys in a fixed order (a missing value is
// left out unless a tolerant setter says otherwise), posts through the coded
// transport and turns the reply into a model or a failure call.
//
// The client sends what it computed (money, realMoney, discount, coupon); the
// server decides what is charged. Main thread; blocks run on the main thread.

#include "sdk/channel/core/pay/AlipayInfo.h"
#include "sdk/channel/core/pay/DiscountPayWay.h"
#include "sdk/channel/core/pay/GetMyDiscountResult.h"
#include "sdk/channel/core/pay/GetMyPtbResult.h"
#include "sdk/channel/core/pay/NotifyServer.h"
#include "sdk/channel/core/pay/OrderRecords.h"
#include "sdk/channel/core/pay/PtbPay.h"
#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace ostrel::channel {

// The values of one order payment as the recharge centre has them, all texts.
// None leaves the key out of the request.
struct CVPayRequest {
    using Text = std::optional<std::string>;
    Text money;
    Text realMoney;
    Text cid;
    Text sb;
    Text orderNumber;
    Text discount;
    Text roleId;
    Text serverId;
    Text productName;
    Text productDesc;
    Text cpExtend;
    // For app pay and WeChat H5: the path the order goes to.
    Text url;
};

// The four setters that tolerate a missing value, each (dictionary, value, key):
// with a value all store it; without one, forField stores "", forFKField the
// null object, forTMField the number 0, forOPField nothing.
void setObjectForField(Value& dictionary, const Value& value, std::string_view key);
void setObjectForFKField(Value& dictionary, const Value& value, std::string_view key);
void setObjectForTMField(Value& dictionary, const Value& value, std::string_view key);
void setObjectForOPField(Value& dictionary, const Value& value, std::string_view key);

struct ChannelServices;

class CVPayAPI {
public:
    // Posts through the services' coded transport with the values of their store.
    explicit CVPayAPI(const ChannelServices& services)
        : m_services(services)
    {
    }

    // (message, code): the reply's values as they came, or "服务器错误" and "501".
    using Failed2 = std::function<void(const Value& message, const Value& code)>;
    using Failed1 = std::function<void(const Value& message)>;

    // The order paths of the two external ways.
    static constexpr const char* kAlipayAppPath = "AlipayappBillion/apppay";
    static constexpr const char* kAlipayAppOtherPath = "AlipayappotherBillion/apppay";
    static constexpr const char* kWxH5Path = "Wxh5Billion/h5pay";
    static constexpr const char* kWxH5OtherPath = "Wxh5otherBillion/h5pay";
    // The fixed failure text of an order the discounts cover whole.
    static constexpr const char* kFreeOrder = "11";

    // A payment that went out and whose answer was not the operator's (it timed out, its
    // connection broke, an HTTP error status came, or what came could not be read or carried no
    // status): the server may have taken it. Without this callback such a payment fails as an
    // unreachable server does.
    using Unknown = std::function<void()>;

    // Platform coins ("TtbpayBillion/ttbnew"); the order number is not sent.
    void doPtbPayWithMoney(const CVPayRequest& order, std::function<void(const PtbPay&)> success, Failed2 failed,
                           Unknown unknown = nullptr) const;
    // Vouchers ("TtbpayBillion/djqpay") and star coins ("TtbpayBillion/starcoinpay").
    void doDjqPayWithMoney(const CVPayRequest& order, std::function<void(const DiscountPayWay&)> success,
                           Failed2 failed, Unknown unknown = nullptr) const;
    void doStarsPayWithMoney(const CVPayRequest& order, std::function<void(const DiscountPayWay&)> success,
                             Failed2 failed, Unknown unknown = nullptr) const;
    // App pay and WeChat H5 orders to order.url. A reply status 11 fails with "11".
    void doAlipayAppPayWithMoney(const CVPayRequest& order, std::function<void(const AlipayInfo&)> success,
                                 Failed1 failed) const;
    void doWxPayWithMoney(const CVPayRequest& order, std::function<void(const NotifyServer&)> success,
                          Failed1 failed) const;

    // Coin top-up of the user centre.
    void doBuyPtbByAlipayWithMoney(const std::optional<std::string>& money,
                                   std::function<void(const AlipayInfo&)> success, Failed1 failed) const;
    void doBuyPtbByWxWithMoney(const std::optional<std::string>& money,
                               std::function<void(const NotifyServer&)> success, Failed1 failed) const;

    // Success with the reply's "data" when its "code" reads 1; any other
    // status calls neither block; a transport failure gives "服务器错误".
    void doGetSdkInfo(std::function<void(const Value& data)> success, Failed1 failed) const;

    // Queries nothing calls yet. Missing values go as ""; success needs the
    // status as the text "1"; a transport failure gives "无法连接服务器".
    void GetMyPtbMoneyWithsuccess(std::function<void(const GetMyPtbResult&)> success, Failed1 failed) const;
    void GetMyDiscountMoneyWithsuccess(std::function<void(const GetMyDiscountResult&)> success, Failed1 failed) const;
    void payRecordsWithStatus(const std::optional<std::string>& status, const std::optional<std::string>& page,
                              std::function<void(const OrderRecords&)> success, Failed1 failed) const;
    // Success with the "d" of the first pay way whose "z" reads 2; nothing when none does.
    void GetPayWayssuccess(std::function<void(const Value& d)> success, Failed1 failed) const;
    void getGameDetailInfosuccess(std::function<void(const Value& data)> success, Failed1 failed) const;
    // An H5 order of a pay type to "H5pay/pay"; answers like the app-pay order,
    // with the pay page in the NotifyServer.
    void doH5PayWithMoney(const CVPayRequest& order, const std::optional<std::string>& payType,
                          std::function<void(const NotifyServer&)> success, Failed1 failed) const;

private:
    const ChannelServices& m_services;
};

} // namespace ostrel::channel
