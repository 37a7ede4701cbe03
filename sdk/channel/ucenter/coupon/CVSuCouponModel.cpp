/*
 * Maps reply keys to the string members of a coupon and reads the claim state from its text.
 */
#include "sdk/channel/ucenter/coupon/CVSuCouponModel.h"

namespace ostrel::channel {

bool CVSuCouponModel::isGet() const
{
    return boolValueOf(is_get);
}

std::span<const ReplyField<CVSuCouponModel>> CVSuCouponModel::fields()
{
    // Static, because the returned span merely points at this array, which must outlive the call.
    static const ReplyField<CVSuCouponModel> kFields[] = {
        {"gamename", &CVSuCouponModel::gamename, &textOf},
        {"time", &CVSuCouponModel::time, &textOf},
        {"cid", &CVSuCouponModel::cid, &textOf},
        {"coupon_money", &CVSuCouponModel::coupon_money, &textOf},
        {"pay_money", &CVSuCouponModel::pay_money, &textOf},
        {"is_get", &CVSuCouponModel::is_get, &textOf},
        {"end_time", &CVSuCouponModel::end_time, &textOf},
    };
    return kFields;
}

} // namespace ostrel::channel
