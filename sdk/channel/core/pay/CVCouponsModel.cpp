#include "sdk/channel/core/pay/CVCouponsModel.h"

namespace ostrel::channel {

namespace {

// A value taken as it is: a text stays a text; a number shows as its "%@" text; nothing stays none.
std::optional<std::string> asIs(const Value& value)
{
    if (value.isNil() || value.type() == Value::Type::Null)
        return std::nullopt;
    if (auto text = value.string())
        return text;
    return value.description();
}

} // namespace

CVCouponsModel CVCouponsModel::initWithDictionary(const Value& dictionary)
{
    CVCouponsModel model;
    model.gamename = asIs(dictionary["gamename"]);
    // Formatted with "%@": a missing id reads "(null)".
    model.cid = dictionary["cid"].description();
    model.coupon_name = asIs(dictionary["coupon_name"]);
    model.pay_money = dictionary["pay_money"].description();
    model.coupon_money = dictionary["coupon_money"].description();
    model.av_time = asIs(dictionary["av_time"]);
    model.av = asIs(dictionary["av"]);
    model.gid = asIs(dictionary["gid"]);
    return model;
}

} // namespace ostrel::channel
