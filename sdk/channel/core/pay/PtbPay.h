#pragma once

// What a platform-coin payment answers.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct PtbPay : ReplyModel<PtbPay> {
    Value orderID;
    static std::span<const ReplyField<PtbPay>> fields();
};

} // namespace ostrel::channel
