/*
 * Builds the operator's payment, order, top-up and account requests and sorts their replies into
 * success, refusal or failure. The public methods fill a dictionary from the order and the shared
 * session state, then mostly hand it to a helper: postDiscountPay where the outcome may stay
 * unknown, postCodedOrder for orders answered with a status in "z", postStatusQuery or postQuery
 * for lookups. The short keys change meaning between requests: "c" is the device identifier in one
 * and the user name in another. Check both the parameter keys and the status key before pointing a
 * helper at another endpoint.
 */
#include "sdk/channel/core/pay/CVPayAPI.h"

#include "platform/device/Device.h"
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ShareVale.h"

#include <algorithm>
#include <cstddef>

namespace ostrel::channel {

namespace {

// Literals, which matters because failWith keeps only the pointer until the request ends.
const char* kServerError = "服务器错误";
const char* kNoConnection = "无法连接服务器";

Value advertisingIdentifier()
{
    return Value(platform::Device::advertisingIdentifier());
}

// The status of a reply read as an integer (a missing reply reads 0).
int status(const Value& reply, const char* key)
{
    return reply[key].intValue();
}

// The uncalled queries compare the status with the text "1": a number never matches.
bool statusIsTextOne(const Value& reply, const char* key)
{
    // A missing status has no text to compare and so counts as a refusal, like a wrong one.
    return reply[key].string() == "1";
}

// The keys shared by the voucher and star-coin payments, in their order.
Value discountPayParameters(ShareVale& share, const CVPayRequest& order, const char* way)
{
    // The way goes under "z". Here the user name is "f" and the role "x"; externalOrderParameters
    // sends them as "c" and "d", so the two builders cannot stand in for each other.
    Value parameters = Value::dictionary();
    parameters.set("z", way);
    parameters.set("p", order.money);
    parameters.set("b", order.realMoney);
    parameters.set("cid", order.cid);
    parameters.set("xx", order.discount);
    parameters.set("sb", order.sb);
    parameters.set("c", share.idfaStr());
    parameters.set("d", share.appID());
    parameters.set("e", share.chanelid());
    parameters.set("f", share.userName());
    parameters.set("x", order.roleId);
    parameters.set("h", order.serverId);
    parameters.set("j", share.gameID());
    parameters.set("tr", share.subUserName());
    parameters.set("k", order.productName);
    parameters.set("l", order.productDesc);
    parameters.set("y", order.cpExtend);
    parameters.set("os", "ios");
    return parameters;
}

// The keys of the app-pay and WeChat H5 orders; they differ only in "h" and the way.
Value externalOrderParameters(ShareVale& share, const CVPayRequest& order, const char* way, Value h, bool withSubsidy)
{
    Value parameters = Value::dictionary();
    parameters.set("z", way);
    // Without the flag the key is left out altogether, not sent empty.
    if (withSubsidy)
        parameters.set("sb", order.sb);
    parameters.set("p", order.money);
    parameters.set("xx", order.discount);
    parameters.set("b", order.realMoney);
    parameters.set("cid", order.cid);
    parameters.set("c", share.userName());
    parameters.set("d", order.roleId);
    parameters.set("e", order.serverId);
    parameters.set("f", share.gameID());
    parameters.set("x", order.orderNumber);
    parameters.set("y", order.productDesc);
    parameters.set("j", share.appID());
    parameters.set("k", share.chanelid());
    parameters.set("tr", share.subUserName());
    parameters.set("h", std::move(h));
    parameters.set("l", order.productName);
    parameters.set("n", order.cpExtend);
    parameters.set("os", "ios");
    return parameters;
}

// Whether a failed payment request may have reached the server and been taken: it timed out,
// its connection broke, an answer came that could not be read, or an HTTP error status came in
// place of the operator's reply (its gateway may answer 500 after the payment was booked). Only
// a request that never left (no connection, an untrusted peer) surely took nothing.
bool mayHaveBeenTaken(const ChannelHttpError& error)
{
    using platform::UrlError;
    // An error code that is not listed falls to the default and counts as surely not taken, so a
    // new code that can occur after sending has to be added to the list.
    switch (error.code) {
    // For example, a 500 page with no transfer error gives true, while no error and status 0 gives
    // false.
    case UrlError::None:
        // An answered status outside 2xx: a page from whatever stood in front of the operator.
        return error.statusCode != 0;
    case UrlError::TimedOut:
    case UrlError::NetworkConnectionLost:
    case UrlError::BadServerResponse:
    case UrlError::CannotDecodeContent:
    case UrlError::DataLengthExceedsMaximum:
    case UrlError::Unknown:
        return true;
    default:
        return false;
    }
}

// The operator answers a payment with its status in "z", a number or the text of one: only such
// a reply can be its refusal.
bool isPayReply(const Value& reply)
{
    if (!reply.isDictionary())
        return false;
    const Value& code = reply["z"];
    // An integer is taken at once, whatever its value; anything else has to pass as text below.
    if (code.type() == Value::Type::Integer)
        return true;
    const std::string text = code.string().value_or("");
    // The index where the digits start, 1 after a minus sign. "1" and "-1" pass; "", "-", "1.5"
    // and "ok" do not, as the size test asks for at least one digit after the sign.
    const std::size_t digits = !text.empty() && text.front() == '-' ? 1 : 0;
    return text.size() > digits
        && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The coin and discount payments: "z": 1 success, else the refusal in "c" with its code. A
// payment whose outcome is not known goes to `unknown` when there is one.
template<typename Model>
void postDiscountPay(const ChannelServices& services, const char* path, const Value& parameters,
                     std::function<void(const Model&)> success, CVPayAPI::Failed2 failed, CVPayAPI::Unknown unknown)
{
    // Shared by both handlers below, so an uncertain outcome is told in the same way whether a
    // reply came or not. A caller that gave no unknown block hears it as an ordinary failure with
    // "501" and cannot tell the two apart.
    auto notKnown = [failed, unknown] {
        if (unknown)
            unknown();
        else if (failed)
            failed(kServerError, "501");
    };
    services.network.PostCouponURL(
        path, parameters,
        [success, failed, notKnown](const Value& reply) {
            // Must come before the status test: a nil reply reads status 0 and would otherwise be
            // told as a refusal, inviting a second payment for something already booked.
            if (!isPayReply(reply)) {
                // An answer that did not decode, none at all, or one that is not the operator's
                // reply: the payment may have been taken.
                notKnown();
            } else if (status(reply, "z") == 1) {
                if (success)
                    success(Model::responseWithDic(reply));
            } else if (failed) {
                // Both values go on as the server sent them, so the code may be an integer or a
                // text, while the local failures give the text "501".
                failed(reply["c"], reply["z"]);
            }
        },
        [failed, notKnown](const ChannelHttpError& error) {
            // A time-out, for instance, goes to notKnown, while a request that found no connection
            // is a plain failure that can be repeated.
            if (mayHaveBeenTaken(error))
                notKnown();
            else if (failed)
                failed(kServerError, "501");
        });
}

// An order whose reply carries "z": 1 success, 11 the free order, else the refusal in "b".
template<typename Model>
void postCodedOrder(const ChannelServices& services, const std::string& path, const Value& parameters,
                    std::function<Model(const Value&)> build, std::function<void(const Model&)> success,
                    CVPayAPI::Failed1 failed, bool freeOrder)
{
    // The callback is copied into the reply handler and again into failWith, since either a reply
    // or a transfer failure may need it.
    services.network.PostCouponURL(
        path, parameters,
        [build, success, failed, freeOrder](const Value& reply) {
            // A reply that did not decode reads 0 here and ends as a refusal with a nil message.
            int code = status(reply, "z");
            if (code == 1) {
                if (success)
                    success(build(reply));
            } else if (freeOrder && code == 11) {
                // The free order comes through failed, marked by kFreeOrder in place of a message,
                // so the caller has to compare with it before showing the text. Where freeOrder is
                // false, code 11 is an ordinary refusal.
                if (failed)
                    failed(CVPayAPI::kFreeOrder);
            } else if (failed) {
                failed(reply["b"]);
            }
        },
        NetWorkManager::failWith(failed, kServerError));
}

// The uncalled queries' common path: the full URL, any reply to the handler, "无法连接服务器" on failure.
void postQuery(const ChannelServices& services, const std::string& path, const Value& parameters,
               std::function<void(const Value&)> handle, CVPayAPI::Failed1 failed)
{
    // An undecodable reply still reaches the handler as nil, so a handler must take a missing
    // status as a refusal.
    services.network.POST(CVApiConstants::urlFor(services.settings, path), parameters, std::move(handle),
                          NetWorkManager::failWith(failed, kNoConnection));
}

NotifyServer notifyFromCoinTopUp(const Value& reply)
{
    // "b" is also where postCodedOrder finds the refusal text; under code 1 it is kept as the
    // message beside the address in "c".
    NotifyServer notify;
    notify.url = reply["c"];
    notify.messge = reply["b"];
    return notify;
}

Value dataOf(const Value& reply)
{
    return reply["data"];
}

// A query answered with the text "1" under statusKey, the refusal under messageKey.
template<typename Model>
void postStatusQuery(const ChannelServices& services, const std::string& path, const Value& parameters,
                     const char* statusKey, const char* messageKey, std::function<Model(const Value&)> build,
                     std::function<void(const Model&)> success, CVPayAPI::Failed1 failed)
{
    // Both keys are captured as bare pointers and read when the reply comes, so they have to be
    // literals or live as long as the request.
    postQuery(
        services, path, parameters,
        [statusKey, messageKey, build, success, failed](const Value& reply) {
            if (statusIsTextOne(reply, statusKey)) {
                if (success)
                    success(build(reply));
            } else if (failed) {
                failed(reply[messageKey]);
            }
        },
        failed);
}

// The coin top-up orders differ only in the way they pay.
Value coinTopUpParameters(ShareVale& share, const std::optional<std::string>& money, const char* way)
{
    // No role, server or coupon is sent: a top-up buys coins for the account and belongs to no
    // game order.
    Value parameters = Value::dictionary();
    parameters.set("z", way);
    parameters.set("b", money);
    parameters.set("c", share.userName());
    parameters.set("os", "ios");
    parameters.set("h", advertisingIdentifier());
    parameters.set("j", share.gameID());
    parameters.set("k", share.chanelid());
    return parameters;
}

} // namespace

void setObjectForField(Value& dictionary, const Value& value, std::string_view key)
{
    // A nil value is sent as an empty text, so the key stays in the request.
    dictionary.set(key, value.isNil() ? Value("") : value);
}

void setObjectForFKField(Value& dictionary, const Value& value, std::string_view key)
{
    // A nil value becomes an explicit Null, which the dictionary holds as a value of its own.
    dictionary.set(key, value.isNil() ? Value(Value::Null {}) : value);
}

void setObjectForTMField(Value& dictionary, const Value& value, std::string_view key)
{
    // A nil value becomes the number 0, for fields where nothing and zero mean the same.
    dictionary.set(key, value.isNil() ? Value(0) : value);
}

void setObjectForOPField(Value& dictionary, const Value& value, std::string_view key)
{
    // A nil value leaves the dictionary untouched: the key is not added, and an earlier value
    // under it stays.
    if (!value.isNil())
        dictionary.set(key, value);
}

void CVPayAPI::doPtbPayWithMoney(const CVPayRequest& order, std::function<void(const PtbPay&)> success, Failed2 failed,
                                 Unknown unknown) const
{
    // Sends the same keys from the same sources as discountPayParameters, set in another order and
    // with the way "ptb". Weigh a change to one of them for the other too.
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("z", "ptb");
    parameters.set("p", order.money);
    parameters.set("xx", order.discount);
    parameters.set("b", order.realMoney);
    parameters.set("cid", order.cid);
    parameters.set("sb", order.sb);
    parameters.set("c", share.idfaStr());
    parameters.set("d", share.appID());
    parameters.set("e", share.chanelid());
    parameters.set("f", share.userName());
    parameters.set("x", order.roleId);
    parameters.set("y", order.cpExtend);
    parameters.set("j", share.gameID());
    parameters.set("k", order.productName);
    parameters.set("tr", share.subUserName());
    parameters.set("h", order.serverId);
    parameters.set("l", order.productDesc);
    parameters.set("os", "ios");
    // All three coin and discount payments end in this helper, so they share its rules for an
    // unknown outcome.
    postDiscountPay<PtbPay>(m_services, "TtbpayBillion/ttbnew", parameters, std::move(success), std::move(failed),
                            std::move(unknown));
}

void CVPayAPI::doDjqPayWithMoney(const CVPayRequest& order, std::function<void(const DiscountPayWay&)> success,
                                 Failed2 failed, Unknown unknown) const
{
    // The way "djq" and the path have to change together; the rest of the request is the same as
    // for doStarsPayWithMoney.
    postDiscountPay<DiscountPayWay>(m_services, "TtbpayBillion/djqpay",
                                    discountPayParameters(m_services.share, order, "djq"), std::move(success),
                                    std::move(failed), std::move(unknown));
}

void CVPayAPI::doStarsPayWithMoney(const CVPayRequest& order, std::function<void(const DiscountPayWay&)> success,
                                   Failed2 failed, Unknown unknown) const
{
    // Pairs the way "xb" with its own path. The reply is read as for the voucher payment, into the
    // same DiscountPayWay.
    postDiscountPay<DiscountPayWay>(m_services, "TtbpayBillion/starcoinpay",
                                    discountPayParameters(m_services.share, order, "xb"), std::move(success),
                                    std::move(failed), std::move(unknown));
}

void CVPayAPI::doAlipayAppPayWithMoney(const CVPayRequest& order, std::function<void(const AlipayInfo&)> success,
                                       Failed1 failed) const
{
    ShareVale& share = m_services.share;
    // The path comes with the order instead of being fixed here. "h" carries idfaStr(), where the
    // WeChat order sends the advertising identifier, and the last argument lets code 11 mean a
    // free order.
    postCodedOrder<AlipayInfo>(m_services, order.url.value_or(""),
                               externalOrderParameters(share, order, "zfb", share.idfaStr(), true),
                               AlipayInfo::responseWithDic, std::move(success), std::move(failed), true);
}

void CVPayAPI::doWxPayWithMoney(const CVPayRequest& order, std::function<void(const NotifyServer&)> success,
                                Failed1 failed) const
{
    // Does not go through postCodedOrder, because this reply has its status in "code", its address
    // in "data" and its refusal in "msg".
    m_services.network.PostCouponURL(
        order.url.value_or(""), externalOrderParameters(m_services.share, order, "wx", advertisingIdentifier(), true),
        [success, failed](const Value& reply) {
            // Tested first so that an undecodable reply gives the server-error text; its status
            // would read 0 and lead to a refusal without a message.
            if (reply.isNil()) {
                if (failed)
                    failed(kServerError);
                return;
            }
            int code = status(reply, "code");
            if (code == 1) {
                // Only the address is filled in; messge keeps its default, as no text is read for
                // a successful order.
                NotifyServer notify;
                notify.url = reply["data"];
                if (success)
                    success(notify);
            } else if (code == 11) {
                // The same marker as in postCodedOrder, so callers recognise a free order in one
                // way for both.
                if (failed)
                    failed(kFreeOrder);
            } else if (failed) {
                failed(reply["msg"]);
            }
        },
        NetWorkManager::failWith(failed, kServerError));
}

void CVPayAPI::doBuyPtbByAlipayWithMoney(const std::optional<std::string>& money,
                                         std::function<void(const AlipayInfo&)> success, Failed1 failed) const
{
    // A top-up has no free order, hence the false: code 11 would be passed on as a refusal with
    // the text in "b".
    postCodedOrder<AlipayInfo>(m_services, "Alipay/alipay", coinTopUpParameters(m_services.share, money, "zfb"),
                               AlipayInfo::responseWithDic, std::move(success), std::move(failed), false);
}

void CVPayAPI::doBuyPtbByWxWithMoney(const std::optional<std::string>& money,
                                     std::function<void(const NotifyServer&)> success, Failed1 failed) const
{
    // Same request as the Alipay top-up but for the way and the path; the reply is built into an
    // address and a message instead of a signed order text.
    postCodedOrder<NotifyServer>(m_services, "Wxh5ptb/wxpay", coinTopUpParameters(m_services.share, money, "wx"),
                                 notifyFromCoinTopUp, std::move(success), std::move(failed), false);
}

void CVPayAPI::doGetSdkInfo(std::function<void(const Value& data)> success, Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("z", share.appID());
    parameters.set("x", "ios");
    parameters.set("v", std::string(CVApiConstants::kSdkVersion));
    parameters.set("g", share.gameID());
    parameters.set("f", share.chanelid());
    m_services.network.PostCouponURL(
        "Service/getkefu", parameters,
        [success](const Value& reply) {
            // A refused reply calls neither callback, and failed is kept for transfer failures. A
            // caller must not wait for one of the two to end a busy state.
            if (status(reply, "code") == 1 && success)
                success(reply["data"]);
        },
        NetWorkManager::failWith(failed, kServerError));
}

void CVPayAPI::GetMyPtbMoneyWithsuccess(std::function<void(const GetMyPtbResult&)> success, Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    // Unlike the payments, this and the next queries set their keys through setObjectForField, so
    // a nil app id or user name still goes out, as an empty text.
    setObjectForField(parameters, share.appID(), "z");
    setObjectForField(parameters, share.userName(), "b");
    postStatusQuery<GetMyPtbResult>(m_services, "Ttbpay/getTTB", parameters, "z", "c", GetMyPtbResult::responseWithDic,
                                    std::move(success), std::move(failed));
}

void CVPayAPI::GetMyDiscountMoneyWithsuccess(std::function<void(const GetMyDiscountResult&)> success,
                                             Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    setObjectForField(parameters, share.appID(), "z");
    setObjectForField(parameters, share.userName(), "b");
    setObjectForField(parameters, share.gameID(), "c");
    // "c" has two roles here: the game id in the request and the refusal text in the reply.
    postStatusQuery<GetMyDiscountResult>(m_services, "Ttbpay/getDJQ", parameters, "z", "c",
                                         GetMyDiscountResult::responseWithDic, std::move(success), std::move(failed));
}

void CVPayAPI::payRecordsWithStatus(const std::optional<std::string>& recordStatus,
                                    const std::optional<std::string>& page,
                                    std::function<void(const OrderRecords&)> success, Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    setObjectForField(parameters, share.userName(), "z");
    setObjectForField(parameters, share.appID(), "b");
    setObjectForField(parameters, recordStatus, "c");
    setObjectForField(parameters, page, "d");
    // The records are answered under "code" and "msg", not under the "z" and "c" of the two
    // balance queries.
    postStatusQuery<OrderRecords>(m_services, "pay/payRecords", parameters, "code", "msg",
                                  OrderRecords::responseWithDic, std::move(success), std::move(failed));
}

void CVPayAPI::GetPayWayssuccess(std::function<void(const Value& d)> success, Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    setObjectForField(parameters, share.appID(), "z");
    setObjectForField(parameters, share.gameID(), "b");
    setObjectForField(parameters, advertisingIdentifier(), "h");
    setObjectForField(parameters, Value("ios"), "os");
    // Uses postQuery directly, since the result is one entry picked from a list and not a model
    // built from the whole reply.
    postQuery(
        m_services, "PayBillion/getPayWayios", parameters,
        [success, failed](const Value& reply) {
            if (!statusIsTextOne(reply, "code")) {
                if (failed)
                    failed(reply["msg"]);
                return;
            }
            // An accepted reply whose "data" is not an array ends here without calling either
            // callback.
            const Value::Array* ways = reply["data"].asArray();
            if (!ways)
                return;
            for (const Value& way : *ways) {
                // The first entry whose "z" reads 2 wins: from entries with "z" 1, 2 and 2, the
                // "d" of the second is handed over. When none matches, neither callback runs.
                if (way["z"].intValue() == 2) {
                    if (success)
                        success(way["d"]);
                    // Leaves the whole handler, so success is called at most once even if several
                    // entries match.
                    return;
                }
            }
        },
        failed);
}

void CVPayAPI::getGameDetailInfosuccess(std::function<void(const Value& data)> success, Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    setObjectForField(parameters, share.appID(), "z");
    setObjectForField(parameters, share.gameID(), "b");
    // Here the model is a plain Value: dataOf hands on the "data" part unparsed, and the caller
    // reads its fields.
    postStatusQuery<Value>(m_services, "d", parameters, "code", "msg", dataOf, std::move(success), std::move(failed));
}

void CVPayAPI::doH5PayWithMoney(const CVPayRequest& order, const std::optional<std::string>& payType,
                                std::function<void(const NotifyServer&)> success, Failed1 failed) const
{
    // The empty way only fills the helper's parameter; the next line puts payType under "z", so
    // the two must stay in this order. The false leaves "sb" out of this order.
    Value parameters = externalOrderParameters(m_services.share, order, "", advertisingIdentifier(), false);
    parameters.set("z", payType);
    // Reads its reply like the WeChat top-up, but with the free order allowed, so code 11 reaches
    // failed as kFreeOrder.
    postCodedOrder<NotifyServer>(m_services, "H5pay/pay", parameters, notifyFromCoinTopUp, std::move(success),
                                 std::move(failed), true);
}

} // namespace ostrel::channel
