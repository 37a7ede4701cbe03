#pragma once

// One coupon of the coupon picker, all texts: numbers in the reply (cid, pay_money,
// coupon_money) become their "%@" texts, the rest is taken as it is.

#include "sdk/channel/core/state/ReplyField.h"
#include "sdk/channel/core/state/Value.h"

#include <optional>
#include <span>
#include <string>

namespace ostrel::channel {

struct CVCouponsModel {
    using Text = std::optional<std::string>;
    Text gamename;
    Text cid;
    Text coupon_name;
    // The least order amount the coupon applies to, and the amount it takes off, in yuan.
    Text pay_money;
    Text coupon_money;
    Text av_time;
    // "1" when the coupon can be used for this order.
    Text av;
    // The game of a game-specific coupon; 0 or empty for a general one.
    Text gid;

    static std::span<const ReplyField<CVCouponsModel>> fields();
    static CVCouponsModel initWithDictionary(const Value& dictionary);
};

} // namespace ostrel::channel
