/*
 * Measures text and reads reply members without trusting their type. rapidjson asserts on access
 * with the wrong type, so each type is tested before its getter, and a missing key ends in 0 or
 * empty text.
 */
#include "sdk/channel/core/login/PageServices.h"

#include <cstdlib>

namespace ostrel::channel {

// A letter, a Chinese character and an emoji take 1 + 3 + 4 bytes and count 1 + 1 + 2 = 4 units.
std::size_t utf16Length(const std::string& text)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80)
            continue; // continuation byte
        // A four-byte sequence is a character outside the basic plane: two units.
        units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

long long replyInt(const rapidjson::Value& reply, const char* key)
{
    if (!reply.IsObject())
        return 0;
    auto found = reply.FindMember(key);
    if (found == reply.MemberEnd())
        return 0;
    const rapidjson::Value& value = found->value;
    if (value.IsInt64())
        return value.GetInt64();
    // Fractions are cut toward zero: 2.9 gives 2.
    if (value.IsNumber())
        return static_cast<long long>(value.GetDouble());
    // Leading digits count: "12ab" gives 12, "abc" gives 0.
    if (value.IsString())
        return std::strtoll(value.GetString(), nullptr, 10);
    if (value.IsBool())
        return value.GetBool() ? 1 : 0;
    return 0;
}

std::string replyText(const rapidjson::Value& reply, const char* key)
{
    if (!reply.IsObject())
        return {};
    auto found = reply.FindMember(key);
    if (found == reply.MemberEnd())
        return {};
    const rapidjson::Value& value = found->value;
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    if (value.IsInt64())
        return std::to_string(value.GetInt64());
    // Prints six decimals: 1.5 becomes "1.500000".
    if (value.IsNumber())
        return std::to_string(value.GetDouble());
    return {};
}

} // namespace ostrel::channel
