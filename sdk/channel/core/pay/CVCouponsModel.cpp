#include "sdk/channel/core/pay/CVCouponsModel.h"

namespace ostrel::channel {

CVCouponsModel CVCouponsModel::initWithDictionary(const Value& dictionary)
{
    CVCouponsModel model;
    model.gamename = optionalText(dictionary["gamename"]);
    // Formatted with "%@": a missing id reads "(null)".
    model.cid = dictionary["cid"].description();
    model.coupon_name = optionalText(dictionary["coupon_name"]);
    model.pay_money = dictionary["pay_money"].description();
    model.coupon_money = dictionary["coupon_money"].description();
    model.av_time = optionalText(dictionary["av_time"]);
    model.av = optionalText(dictionary["av"]);
    model.gid = optionalText(dictionary["gid"]);
    return model;
}

} // namespace ostrel::channel
