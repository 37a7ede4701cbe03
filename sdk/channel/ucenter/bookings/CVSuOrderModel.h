#pragma once

// One bookable game of the booking lists.

#include "sdk/channel/core/state/ReplyField.h"

#include <span>
#include <string>
#include <vector>

namespace ostrel::channel {

struct CVSuOrderModel {
    std::string gid;
    std::string pic1;
    std::string welfare;
    std::string booking;
    std::string box_discount;
    std::string downloadnum;
    std::string gamesize;
    std::string gamename;
    // The welfare tags; entries that are not texts are left out.
    std::vector<std::string> fuli;

    // `gid` from "id", every other member from the key of its name; numbers and booleans as
    // their text, anything else empty.
    static std::span<const ReplyField<CVSuOrderModel>> fields();
};

} // namespace ostrel::channel
