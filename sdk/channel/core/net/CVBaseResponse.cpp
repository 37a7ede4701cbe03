/*
 * Copies parsed replies of the operator API into their models, with one responseWithDic for each
 * reply shape. The functions share no state and judge nothing: a refusal is filled in like a
 * success, and the caller has to look at the fields itself. Short keys are not shared between
 * shapes, so "b" is a user name in one reply and a message or an order id in another, and a key
 * can't be carried over from a neighbour. Some replies keep their fields under "data" instead of
 * the top level, and several models read from there leave code untouched.
 */
#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

LoginResult LoginResult::responseWithDic(const Value& reply)
{
    LoginResult model;
    model.code = reply["z"];
    model.userName = reply["b"];
    model.urserPwd = reply["c"];
    model.sign = reply["d"];
    model.sinceTime = reply["e"];
    model.mesage = reply["x"];
    model.sid = reply["sid"];
    model.rz = reply["rz"];
    model.isCancel = reply["ic"];
    model.isck = reply["isck"];
    // This one becomes a plain bool, so the form the value came in is lost here, while the fields
    // around it keep theirs.
    model.isMustRZ = reply["frz"].boolValue();
    model.rzStatus = reply["nrz"];
    model.lmitTime = reply["lmit"];
    return model;
}

RegisterResult RegisterResult::responseWithDic(const Value& reply)
{
    RegisterResult model;
    model.code = reply["z"];
    model.userName = reply["b"];
    model.userPwd = reply["c"];
    // The message sits under "d" here, the key that holds sign in a login reply.
    model.mesage = reply["d"];
    return model;
}

rzResult rzResult::responseWithDic(const Value& reply)
{
    rzResult model;
    model.code = reply["z"];
    model.mesage = reply["b"];
    model.isMustRZ = reply["frz"].boolValue();
    model.rzStatus = reply["nrz"];
    model.lmitTime = reply["lmit"];
    return model;
}

GetNotice GetNotice::responseWithDic(const Value& reply)
{
    GetNotice model;
    model.code = reply["code"];
    model.mesage = reply["msg"];
    const Value& data = reply["data"];
    model.content = data["content"];
    // Stored as text, so a reader of status needs no separate case for a number; code above keeps
    // the form it came in.
    model.status = data["status"].description();
    model.noticeId = data["id"];
    return model;
}

// The order id is under "b" and the message under "c". DiscountPayWay reads the same layout, but
// QuickPay has its url under "b" and the order id under "d".
PtbPay PtbPay::responseWithDic(const Value& reply)
{
    PtbPay model;
    model.code = reply["z"];
    model.mesage = reply["c"];
    model.orderID = reply["b"];
    return model;
}

DiscountPayWay DiscountPayWay::responseWithDic(const Value& reply)
{
    DiscountPayWay model;
    model.code = reply["z"];
    model.mesage = reply["c"];
    model.orderID = reply["b"];
    return model;
}

AlipayInfo AlipayInfo::responseWithDic(const Value& reply)
{
    AlipayInfo model;
    model.signStr = reply["c"];
    // Only "c" is read, so code and mesage stay as constructed and can't tell a caller that the
    // request was refused.
    return model;
}

NotifyServer NotifyServer::responseWithDic(const Value& reply)
{
    NotifyServer model;
    model.messge = reply["b"];
    model.code = reply["z"];
    model.url = reply["c"];
    return model;
}

GetMyPtbResult GetMyPtbResult::responseWithDic(const Value& reply)
{
    GetMyPtbResult model;
    model.code = reply["z"];
    model.ptb = reply["b"];
    model.mesage = reply["c"];
    return model;
}

GetMyDiscountResult GetMyDiscountResult::responseWithDic(const Value& reply)
{
    GetMyDiscountResult model;
    model.code = reply["z"];
    model.discountNum = reply["b"];
    model.mesage = reply["c"];
    return model;
}

OrderRecords OrderRecords::responseWithDic(const Value& reply)
{
    OrderRecords model;
    if (const auto* entries = reply["data"].asArray()) {
        // Created only once "data" has proved to be an array, so a caller can tell an empty list
        // (present, no entries) from a reply without one (absent).
        model.dataArray.emplace();
        for (const Value& entry : *entries) {
            OrderRecords item;
            item.orderID = entry["z"];
            item.amount = entry["b"];
            item.Paytype = entry["paytype"];
            item.creatSinceTime = entry["create_time"];
            item.creatTime = entry["d"];
            model.dataArray->push_back(std::move(item));
        }
    }
    return model;
}

LoginOut LoginOut::responseWithDic(const Value& reply)
{
    LoginOut model;
    model.code = reply["z"];
    model.mesage = reply["b"];
    return model;
}

// One type serves two levels with different keys: the outer reply uses "code" and "msg", its
// entries "z" and "b". Without an array under "data" the list is simply empty, the same as for an
// empty array.
PayWay PayWay::responseWithDic(const Value& reply)
{
    PayWay model;
    model.code = reply["code"];
    model.mesage = reply["msg"];
    if (const auto* entries = reply["data"].asArray()) {
        for (const Value& entry : *entries) {
            PayWay item;
            item.code = entry["z"];
            item.mesage = entry["b"];
            model.data.push_back(std::move(item));
        }
    }
    return model;
}

HelpQQAndTel HelpQQAndTel::responseWithDic(const Value& reply)
{
    HelpQQAndTel model;
    const Value& data = reply["data"];
    model.QQ = data["b"];
    model.TEL = data["z"];
    model.mesage = data["d"];
    model.ttbRate = data["c"];
    model.libaoShow = data["e"];
    return model;
}

QuickPay QuickPay::responseWithDic(const Value& reply)
{
    QuickPay model;
    model.code = reply["z"];
    model.url = reply["b"];
    model.mesage = reply["c"];
    model.orderID = reply["d"];
    return model;
}

GameDetail GameDetail::responseWithDic(const Value& reply)
{
    GameDetail model;
    const Value& data = reply["data"];
    model.iconURL = data["z"];
    model.desc = data["b"];
    model.downLoadURL = data["e"];
    model.gameName = data["f"];
    return model;
}

WeiXinInfo WeiXinInfo::responseWithDic(const Value& reply)
{
    WeiXinInfo model;
    const Value& data = reply["data"];
    model.appid = data["appid"];
    model.noncestr = data["noncestr"];
    model.package = data["package"];
    model.partnerid = data["partnerid"];
    model.prepayid = data["prepayid"];
    model.sign = data["sign"];
    model.timestamp = data["timestamp"].description();
    return model;
}

} // namespace ostrel::channel
