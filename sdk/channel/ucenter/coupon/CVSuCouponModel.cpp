#include "sdk/channel/ucenter/coupon/CVSuCouponModel.h"

#include "sdk/channel/core/state/ModelMapper.h"

namespace ostrel::channel {

bool CVSuCouponModel::isGet() const
{
    return textBoolValue(is_get);
}

CVSuCouponModel CVSuCouponModel::fromReply(const rapidjson::Value& dictionary)
{
    ModelRecord record = mapModel(dictionary);
    CVSuCouponModel model;
    model.gamename = record["gamename"];
    model.time = record["time"];
    model.cid = record["cid"];
    model.coupon_money = record["coupon_money"];
    model.pay_money = record["pay_money"];
    model.is_get = record["is_get"];
    model.end_time = record["end_time"];
    return model;
}

} // namespace ostrel::channel
