#pragma once

// The reply models the account and pay requests hand their callers. Each
// copies fixed reply keys into named fields and keeps every value as it came
// (a status may be the number 1 or the text "1"); a missing key leaves its
// field nil. LoginResult's urserPwd echoes the password: never log a model.

#include "sdk/channel/core/state/Value.h"

#include <vector>

namespace ostrel::channel {

struct CVBaseResponse {
    Value code;
    Value mesage;

    // Always an empty model, whatever it is given.
    static CVBaseResponse responseWithDic(const Value&) { return {}; }
};

struct LoginResult : CVBaseResponse {
    Value userName;
    Value urserPwd;
    Value sign;
    Value sinceTime;
    Value sid;
    Value rz;
    Value isCancel;
    Value isck;
    bool isMustRZ = false;
    Value rzStatus;
    Value lmitTime;
    static LoginResult responseWithDic(const Value& reply);
};

struct RegisterResult : CVBaseResponse {
    Value userName;
    Value userPwd;
    Value sign;
    Value sinceTime;
    static RegisterResult responseWithDic(const Value& reply);
};

struct rzResult : CVBaseResponse {
    bool isMustRZ = false;
    Value rzStatus;
    Value lmitTime;
    static rzResult responseWithDic(const Value& reply);
};

struct GetNotice : CVBaseResponse {
    Value content;
    // "data"."status" by "%@": "(null)" when missing.
    std::string status;
    Value noticeId;
    static GetNotice responseWithDic(const Value& reply);
};

struct PtbPay : CVBaseResponse {
    Value orderID;
    static PtbPay responseWithDic(const Value& reply);
};

struct DiscountPayWay : CVBaseResponse {
    Value orderID;
    static DiscountPayWay responseWithDic(const Value& reply);
};

struct AlipayInfo : CVBaseResponse {
    Value signStr;
    static AlipayInfo responseWithDic(const Value& reply);
};

struct NotifyServer : CVBaseResponse {
    Value messge;
    Value url;
    static NotifyServer responseWithDic(const Value& reply);
};

struct GetMyPtbResult : CVBaseResponse {
    Value ptb;
    static GetMyPtbResult responseWithDic(const Value& reply);
};

struct GetMyDiscountResult : CVBaseResponse {
    Value discountNum;
    static GetMyDiscountResult responseWithDic(const Value& reply);
};

struct OrderRecords : CVBaseResponse {
    Value orderID;
    Value amount;
    Value Paytype;
    Value creatSinceTime;
    Value creatTime;
    // Set only when the reply's "data" is an array.
    std::optional<std::vector<OrderRecords>> dataArray;
    static OrderRecords responseWithDic(const Value& reply);
};

struct LoginOut : CVBaseResponse {
    static LoginOut responseWithDic(const Value& reply);
};

struct PayWay : CVBaseResponse {
    std::vector<PayWay> data;
    static PayWay responseWithDic(const Value& reply);
};

struct HelpQQAndTel : CVBaseResponse {
    Value QQ;
    Value TEL;
    Value ttbRate;
    Value libaoShow;
    static HelpQQAndTel responseWithDic(const Value& reply);
};

struct QuickPay : CVBaseResponse {
    Value url;
    Value orderID;
    static QuickPay responseWithDic(const Value& reply);
};

struct GameDetail : CVBaseResponse {
    Value iconURL;
    Value desc;
    Value downLoadURL;
    Value gameName;
    static GameDetail responseWithDic(const Value& reply);
};

struct WeiXinInfo : CVBaseResponse {
    Value appid;
    Value noncestr;
    Value package;
    Value partnerid;
    Value prepayid;
    Value sign;
    std::string timestamp;
    static WeiXinInfo responseWithDic(const Value& reply);
};

} // namespace ostrel::channel
