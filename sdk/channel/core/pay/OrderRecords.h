#pragma once

// The pay records: one item per entry of "data" when it is an array; the outer model's other fields stay nil.

#include "sdk/channel/core/net/CVBaseResponse.h"

#include <optional>
#include <vector>

namespace ostrel::channel {

struct OrderRecords : ReplyModel<OrderRecords> {
    Value orderID;
    Value amount;
    Value Paytype;
    Value creatSinceTime;
    Value creatTime;
    // Set only when the reply's "data" is an array.
    std::optional<std::vector<OrderRecords>> dataArray;
    static std::span<const ReplyField<OrderRecords>> fields();
};

} // namespace ostrel::channel
