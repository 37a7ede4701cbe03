#pragma once

// The channel-aggregation SDK's start-up record: the product's key and code.
// Unset is not the empty text.

#include <optional>
#include <string>

namespace ostrel::platform {

struct RelvoSDKInitConfigure {
    std::optional<std::string> productKey;
    std::optional<std::string> productCode;
};

} // namespace ostrel::platform
