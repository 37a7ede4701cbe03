/*
 * Maps four one-letter reply keys onto the model, where "b" is the address and "c" the message.
 */
#include "sdk/channel/core/pay/QuickPay.h"

namespace ostrel::channel {

std::span<const ReplyField<QuickPay>> QuickPay::fields()
{
    static const ReplyField<QuickPay> kFields[] = {
        {"z", &QuickPay::code},
        {"b", &QuickPay::url},
        {"c", &QuickPay::mesage},
        {"d", &QuickPay::orderID},
    };
    return kFields;
}

} // namespace ostrel::channel
