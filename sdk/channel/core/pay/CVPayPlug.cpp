/*
 * Starts an Alipay payment and reports its outcome to one stored block. The pay way and order info
 * must be set before doPay, which stores the block and launches the order; the result arrives
 * separately through setAlipayResultDic, which turns its status into a text and an optional error.
 * All of this state lives in one shared instance, so a second doPay replaces a block still
 * waiting.
 */
#include "sdk/channel/core/pay/CVPayPlug.h"

#include "platform/vendor/AppPayService.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ShareVale.h"

namespace ostrel::channel {

namespace {

std::string valueOr(const platform::UserInfo& dictionary, const char* key, std::string fallback = {})
{
    auto found = dictionary.find(key);
    return found == dictionary.end() ? std::move(fallback) : found->second;
}

} // namespace

CVPayPlug& CVPayPlug::sharedInstance()
{
    static CVPayPlug plug;
    return plug;
}

void CVPayPlug::doPay(const ChannelServices& services, Block block)
{
    m_block = std::move(block);
    if (m_payWay == 0)
        Alipay(services);
}

void CVPayPlug::Alipay(const ChannelServices& services)
{
    const std::string scheme = "CorvaneAliPayScheme" + describe(services.share.gameID());
    const std::string order = m_alipayInfo.signStr.string().value_or("");
    // This callback only logs; the stored block waits for setAlipayResultDic.
    platform::AppPayService::defaultService().payOrder(order, scheme, [](const platform::UserInfo& result) {
        channelLog("回调 = " + valueOr(result, "resultStatus", "(null)"));
    });
}

void CVPayPlug::setAlipayResultDic(const platform::UserInfo& result)
{
    m_alipayResultDic = result;
    // Taken before the call: the block may start the next payment, and a repeated
    // return URL must not report this one again.
    Block block = std::move(m_block);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    m_block = nullptr;
    const std::string status = valueOr(result, "resultStatus");
    if (status == kSuccessStatus) {
        if (block)
            block(m_payWay, "充值成功", std::nullopt);
        return;
    }
    // A status that is neither success nor cancel ends as a plain failure, its number kept in the
    // error.
    const bool cancelled = status == kCancelStatus;
    // A missing memo is kept as the empty text.
    PayError error {cancelled ? "支付失败,用户取消支付" : "支付失败",
                    intValueOf(status),
                    {{"ErrorInfo", valueOr(result, "memo")}}};
    if (block)
        block(m_payWay, cancelled ? "取消充值" : "充值失败", error);
}

void CVPayPlug::resetForTesting()
{
    m_payWay = 0;
    m_alipayInfo = {};
    m_alipayResultDic.clear();
    m_block = nullptr;
}

} // namespace ostrel::channel
