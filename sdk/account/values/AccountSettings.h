#pragma once

// What the host tells the account SDK before initialising it: where the maker's
// API and web pages are, the forum's host, the key that signs requests, and the
// suffix of product codes. A base address must be https, or http on a loopback
// host (for local test servers); anything else is refused when the settings are
// given, with an ERROR line, and requests needing it then fail. The signing key
// is a secret: it is never logged and never sent; its default is our own, shared
// by the demo and the tests' fake server, and a deployment replaces it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

inline constexpr std::string_view kDefaultAccountSigningKey = "4f7ac2e19b3d58a06c1e7f24d9b0a3c5";
// Reply bodies are read up to this many bytes; a longer one ends its request as a transport
// failure. The maker's replies are small dictionaries.
inline constexpr std::int64_t kAccountMaxReplyBody = 4 << 20;

struct AccountSettings {
    std::string apiBaseUrl;
    std::string webBaseUrl;
    std::string forumHost;
    std::string signingKey {kDefaultAccountSigningKey};
    std::string productCodeSuffix;
    // Seconds without progress before a request of the SDK fails as timed out.
    double requestTimeoutSeconds = 15;

    static bool isAcceptableBaseUrl(std::string_view url);
};

} // namespace ostrel
