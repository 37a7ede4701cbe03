#pragma once

// One bookable game of the booking lists.

#include <rapidjson/document.h>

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

    // "id" becomes `gid`; every other key fills the member of its name.
    static CVSuOrderModel fromReply(const rapidjson::Value& dictionary);
};

} // namespace ostrel::channel
