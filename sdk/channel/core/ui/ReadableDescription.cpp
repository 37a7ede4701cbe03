#include "sdk/channel/core/ui/ReadableDescription.h"

#include <charconv>

namespace ostrel::channel {

namespace {

std::string numberText(const rapidjson::Value& value)
{
    if (value.IsInt64())
        return std::to_string(value.GetInt64());
    if (value.IsUint64())
        return std::to_string(value.GetUint64());
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value.GetDouble());
    return std::string(buffer, result.ptr);
}

// Searched from the end, the last "," is always the last entry's own; an empty collection has none.
std::string dropLastComma(std::string text)
{
    std::size_t comma = text.rfind(',');
    if (comma != std::string::npos)
        text.erase(comma, 1);
    return text;
}

} // namespace

std::string readableDescription(const rapidjson::Value& value)
{
    if (value.IsObject()) {
        std::string text = "{\n";
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
            text += "\t" + readableDescription(it->name) + " : " + readableDescription(it->value) + ",\n";
        }
        text += "}";
        return dropLastComma(std::move(text));
    }
    if (value.IsArray()) {
        std::string text = "[\n";
        for (const auto& element : value.GetArray())
            text += "\t" + readableDescription(element) + ",\n";
        text += "]";
        return dropLastComma(std::move(text));
    }
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    if (value.IsBool())
        return value.GetBool() ? "1" : "0";
    if (value.IsNumber())
        return numberText(value);
    return "<null>";
}

} // namespace ostrel::channel
