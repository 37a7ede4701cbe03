#pragma once

// What a voucher or star-coin payment answers.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct DiscountPayWay : ReplyModel<DiscountPayWay> {
    Value orderID;
    static std::span<const ReplyField<DiscountPayWay>> fields();
};

} // namespace ostrel::channel
