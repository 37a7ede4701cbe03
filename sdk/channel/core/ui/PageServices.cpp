#include "sdk/channel/core/ui/PageServices.h"

#include <charconv>
#include <cstdlib>

namespace ostrel::channel {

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
    if (value.IsNumber())
        return static_cast<long long>(value.GetDouble());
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
    if (value.IsNumber()) {
        // The shortest text that reads back as the same number, as the SDK prints a number.
        char text[32];
        auto result = std::to_chars(text, text + sizeof text, value.GetDouble());
        return std::string(text, result.ptr);
    }
    return {};
}

} // namespace ostrel::channel
