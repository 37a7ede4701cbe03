/*
 * Maps one coupon dictionary of a reply to the model's optional texts. The table in fields() ties
 * each key to a member and a converter, and initWithDictionary reads through it.
 */
#include "sdk/channel/core/pay/CVCouponsModel.h"

namespace ostrel::channel {

namespace {

// Formatted with "%@": a missing value reads "(null)".
CVCouponsModel::Text described(const Value& value)
{
    return value.description();
}

} // namespace

std::span<const ReplyField<CVCouponsModel>> CVCouponsModel::fields()
{
    // Static, because the returned span only points at the table. The described fields get a text
    // even from a missing value, so an empty optional is no test for them.
    static const ReplyField<CVCouponsModel> kFields[] = {
        {"gamename", &CVCouponsModel::gamename, &optionalText},
        {"cid", &CVCouponsModel::cid, &described},
        {"coupon_name", &CVCouponsModel::coupon_name, &optionalText},
        {"pay_money", &CVCouponsModel::pay_money, &described},
        {"coupon_money", &CVCouponsModel::coupon_money, &described},
        {"av_time", &CVCouponsModel::av_time, &optionalText},
        {"av", &CVCouponsModel::av, &optionalText},
        {"gid", &CVCouponsModel::gid, &optionalText},
    };
    return kFields;
}

CVCouponsModel CVCouponsModel::initWithDictionary(const Value& dictionary)
{
    return readModel<CVCouponsModel>(dictionary);
}

} // namespace ostrel::channel
