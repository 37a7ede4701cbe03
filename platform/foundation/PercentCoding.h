#pragma once

// Percent escapes of web addresses and forms. Encoding leaves only the unreserved
// characters of RFC 3986 as they are, so an encoded value can never add a parameter
// or end a query. Decoding comes in two kinds: the lenient one keeps a broken escape
// ('%' not followed by two hexadecimal digits) as it stands, the strict one refuses it.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// 0-15 for a hexadecimal digit of either case, -1 for any other character.
int hexDigitValue(char c);

std::string percentEncodeUnreserved(std::string_view text);
// A form's values may write a blank as '+'; a query's may not.
std::string percentDecodeLenient(std::string_view text, bool plusIsSpace = false);
std::optional<std::string> percentDecodeStrict(std::string_view text);

} // namespace ostrel::platform
