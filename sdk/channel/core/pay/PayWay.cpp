/*
 * Maps one type at two levels: the outer reply fills code and mesage from "code" and "msg", its
 * "data" items from "z" and "b".
 */
#include "sdk/channel/core/pay/PayWay.h"

namespace ostrel::channel {

std::span<const ReplyField<PayWay>> PayWay::fields()
{
    static const ReplyField<PayWay> kItemFields[] = {
        {"z", &PayWay::code},
        {"b", &PayWay::mesage},
    };
    static const ReplyField<PayWay> kFields[] = {
        {"code", &PayWay::code},
        {"msg", &PayWay::mesage},
        {"data", &PayWay::data, kItemFields},
    };
    return kFields;
}

} // namespace ostrel::channel
