#pragma once

// The one place where the SDK talks to the app-pay library: a caller hands it a
// server-signed order and a result block, the bridge passes the order to the
// library (which switches to the payment app), and the result that comes back
// through the application's return URL (CorvaneSDK's "safepay" hand-over)
// becomes one call of that block. One shared bridge; main thread only.
//
// The block is used once: it is cleared before it is called, so a second
// return URL (any app may open the scheme) reaches no one. "9000" is only the
// payment app's word that it paid; callers let the server confirm.

#include "platform/app/NotificationCenter.h"
#include "sdk/channel/core/pay/AlipayInfo.h"
#include "sdk/channel/core/pay/PayError.h"

#include <functional>
#include <optional>
#include <string>

namespace ostrel::channel {

struct ChannelServices;

class CVPayPlug {
public:
    // (pay way, message, error): "充值成功" with no error, "取消充值" or "充值失败" with one.
    using Block =
        std::function<void(unsigned payWay, const std::string& message, const std::optional<PayError>& error)>;

    static constexpr const char* kSuccessStatus = "9000";
    static constexpr const char* kCancelStatus = "6001";

    static CVPayPlug& sharedInstance();

    // 0 is app pay, the only way the bridge pays.
    unsigned payWay() const { return m_payWay; }
    void setPayWay(unsigned payWay) { m_payWay = payWay; }
    const AlipayInfo& alipayInfo() const { return m_alipayInfo; }
    void setAlipayInfo(AlipayInfo info) { m_alipayInfo = std::move(info); }
    // The last result the library delivered.
    const platform::UserInfo& alipayResultDic() const { return m_alipayResultDic; }

    // Keeps the block (replacing an earlier one) and, for app pay, starts the payment.
    void doPay(const ChannelServices& services, Block block);
    // Hands alipayInfo's signed order to the library with the return scheme
    // "CorvaneAliPayScheme" + the game id of the services' store.
    void Alipay(const ChannelServices& services);
    // The library's answer: "resultStatus" and "memo".
    void setAlipayResultDic(const platform::UserInfo& result);

    bool hasBlock() const { return static_cast<bool>(m_block); }
    void resetForTesting();

private:
    CVPayPlug() = default;

    unsigned m_payWay = 0;
    AlipayInfo m_alipayInfo;
    platform::UserInfo m_alipayResultDic;
    Block m_block;
};

} // namespace ostrel::channel
