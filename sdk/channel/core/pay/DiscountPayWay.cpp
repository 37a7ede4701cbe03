/*
 * Ties the keys of a payment reply to the members they fill; code and mesage come from the base.
 */
#include "sdk/channel/core/pay/DiscountPayWay.h"

namespace ostrel::channel {

std::span<const ReplyField<DiscountPayWay>> DiscountPayWay::fields()
{
    static const ReplyField<DiscountPayWay> kFields[] = {
        {"z", &DiscountPayWay::code},
        {"c", &DiscountPayWay::mesage},
        {"b", &DiscountPayWay::orderID},
    };
    return kFields;
}

} // namespace ostrel::channel
