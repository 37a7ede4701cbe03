#pragma once

// What the host tells the account SDK before initialising it: where the maker's
// API and web pages are, the forum's host, the key that signs requests, and the
// suffix of product codes. A base address must be https, or http on a loopback
// host (for local test servers); anything else is refused when the settings are
// given, with an ERROR line, and requests needing it then fail. The signing key
// is a secret: it is never logged.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct AccountSettings {
    std::string apiBaseUrl;
    std::string webBaseUrl;
    std::string forumHost;
    std::string signingKey;
    std::string productCodeSuffix;

    static bool isAcceptableBaseUrl(std::string_view url);
};

} // namespace ostrel
