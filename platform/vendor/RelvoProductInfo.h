#pragma once

// The channel-aggregation SDK's product record as it hands it to a channel
// adapter for an order. Amounts are yuan in single precision.

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel::platform {

struct RelvoProductInfo {
    std::optional<std::string> goodsID;
    std::optional<std::string> productName;
    // The game's order id.
    std::optional<std::string> productOrderID;
    std::uint64_t count = 0;
    float amount = 0;
    std::optional<std::string> callbackUrl;
    std::optional<std::string> extrasParams;
    float price = 0;
    std::optional<std::string> quantifier;
    std::optional<std::string> productDesc;
};

} // namespace ostrel::platform
