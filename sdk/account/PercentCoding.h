#pragma once

// Percent escapes of the account SDK's web addresses. Decoding refuses a
// broken escape ('%' not followed by two hexadecimal digits) rather than guess;
// encoding leaves only the unreserved characters of RFC 3986 as they are, so an
// encoded value can never add a parameter or end the query.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

std::optional<std::string> percentDecode(std::string_view text);
std::string percentEncode(std::string_view text);

} // namespace ostrel
