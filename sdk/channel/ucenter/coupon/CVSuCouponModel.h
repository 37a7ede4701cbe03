#pragma once

// One coupon of the coupon centre and of my coupons.

#include <rapidjson/document.h>

#include <string>
#include <vector>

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
    static CVSuCouponModel fromReply(const rapidjson::Value& dictionary);
};

} // namespace ostrel::channel
