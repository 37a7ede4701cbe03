/*
 * Maps a voucher balance reply to members; the table is static because the returned span only
 * points at it.
 */
#include "sdk/channel/core/pay/GetMyDiscountResult.h"

namespace ostrel::channel {

std::span<const ReplyField<GetMyDiscountResult>> GetMyDiscountResult::fields()
{
    static const ReplyField<GetMyDiscountResult> kFields[] = {
        {"z", &GetMyDiscountResult::code},
        {"b", &GetMyDiscountResult::discountNum},
        {"c", &GetMyDiscountResult::mesage},
    };
    return kFields;
}

} // namespace ostrel::channel
