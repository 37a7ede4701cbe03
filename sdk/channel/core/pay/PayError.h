#pragma once

// A failed payment as the pay flows hand it on: a domain text, a code and
// user information (the payment app's memo under "ErrorInfo").

#include <cstdint>
#include <map>
#include <string>

namespace ostrel::channel {

struct PayError {
    std::string domain;
    std::int64_t code = 0;
    std::map<std::string, std::string> userInfo;

    bool operator==(const PayError&) const = default;
};

} // namespace ostrel::channel
