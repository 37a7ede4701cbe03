#pragma once

// One coupon of the coupon centre and of my coupons.

#include "sdk/channel/core/state/ReplyField.h"

#include <span>
#include <string>

namespace ostrel::channel {

struct CVSuCouponModel {
    std::string gamename;
    std::string time;
    std::string cid;
    std::string coupon_money;
    std::string pay_money;
    // Claimed when its text reads true; "1" after a claim.
    std::string is_get;
    std::string end_time;

    bool isGet() const;
    // Every member from the key of its name; numbers and booleans as their text, anything else
    // empty.
    static std::span<const ReplyField<CVSuCouponModel>> fields();
};

} // namespace ostrel::channel
