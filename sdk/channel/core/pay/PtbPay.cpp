/*
 * Maps a flat reply of three one-letter keys onto the status, message and order number members.
 */
#include "sdk/channel/core/pay/PtbPay.h"

namespace ostrel::channel {

std::span<const ReplyField<PtbPay>> PtbPay::fields()
{
    static const ReplyField<PtbPay> kFields[] = {
        {"z", &PtbPay::code},
        {"c", &PtbPay::mesage},
        {"b", &PtbPay::orderID},
    };
    return kFields;
}

} // namespace ostrel::channel
