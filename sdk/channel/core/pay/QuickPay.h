#pragma once

// A quick-pay order; nothing builds it.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct QuickPay : ReplyModel<QuickPay> {
    Value url;
    Value orderID;
    static std::span<const ReplyField<QuickPay>> fields();
};

} // namespace ostrel::channel
