#pragma once

// The voucher balance; nothing asks for it.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct GetMyDiscountResult : ReplyModel<GetMyDiscountResult> {
    Value discountNum;
    static std::span<const ReplyField<GetMyDiscountResult>> fields();
};

} // namespace ostrel::channel
