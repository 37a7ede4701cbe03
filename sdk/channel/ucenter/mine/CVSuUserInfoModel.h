#pragma once

// The account overview the mine page shows: the data ("c") of a "sdkhomexiao/index" reply,
// the user's own entries under "uinfo" and the coupon summary under "coupon".

#include "sdk/channel/core/state/ReplyField.h"

#include <span>
#include <string>

namespace ostrel::channel {

struct CVSuUserInfoModel {
    std::string avatar;
    std::string vippic;
    std::string paypic;
    std::string nicename;
    std::string user_login;
    std::string mobile;
    // Balances: platform coins, vouchers, stars.
    std::string money;
    std::string djq;
    std::string starcoin;
    bool ismobile = false;
    bool id_card = false;
    // Unread messages, as shown and as a count.
    std::string weidu;
    long long unread = 0;
    std::string couponMoney;
    std::string couponCount;

    // The texts as the page shows them through "%@" (see shownText); the switches read as the
    // platform reads a value as yes; "unread" is "uinfo.weidu" as a whole number.
    static std::span<const ReplyField<CVSuUserInfoModel>> fields();
};

// A reply value as the page shows it through "%@": text as it is, a whole number without a
// fraction, other numbers in their shortest form; anything else is empty.
std::string shownText(const Value& value);

} // namespace ostrel::channel
