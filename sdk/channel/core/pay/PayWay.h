#pragma once

// The pay ways: the status, and one item per entry of "data".

#include "sdk/channel/core/net/CVBaseResponse.h"

#include <vector>

namespace ostrel::channel {

struct PayWay : ReplyModel<PayWay> {
    std::vector<PayWay> data;
    static std::span<const ReplyField<PayWay>> fields();
};

} // namespace ostrel::channel
