/*
 * Forwards the account SDK's percent coding to the platform layer, strict when decoding and
 * unreserved-only when encoding.
 */
#include "sdk/account/PercentCoding.h"

#include "platform/foundation/PercentCoding.h"

namespace ostrel {

std::optional<std::string> percentDecode(std::string_view text)
{
    return platform::percentDecodeStrict(text);
}

std::string percentEncode(std::string_view text)
{
    return platform::percentEncodeUnreserved(text);
}

} // namespace ostrel
