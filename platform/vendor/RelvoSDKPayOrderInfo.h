/*
 * Holds one order as plain values, where a text left unset stays distinct from an empty one.
 */
#pragma once

// The channel-aggregation SDK's order record.

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel::platform {

struct RelvoSDKPayOrderInfo {
    std::optional<std::string> goodsID;
    std::optional<std::string> productName;
    std::optional<std::string> cpOrderID;
    std::optional<std::string> quantifier;
    std::optional<std::string> productDesc;
    std::optional<std::string> callbackUrl;
    std::optional<std::string> extrasParams;
    // Unlike the texts, the numbers have no unset state: zero can also mean not filled in.
    std::uint64_t count = 0;
    float amount = 0;
    float price = 0;
};

} // namespace ostrel::platform
