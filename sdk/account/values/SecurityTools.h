#pragma once

// Base64 and MD5 of texts (no flow of the SDK calls them; kept for hosts).
// Stateless; any thread.

#include <string>
#include <string_view>

namespace ostrel {

class SecurityTools {
public:
    static std::string encodeBase64(std::string_view text);
    // MD5 (RFC 1321) of the UTF-8 bytes up to the first NUL, as 32
    // lower-case hexadecimal digits.
    static std::string encodeMD5(std::string_view text);
};

} // namespace ostrel
