#pragma once

// Reading the server's replies into what the pages keep: a JSON value as the SDK's
// Foundation-like value, for pages that hold the server's dictionaries as they came and read
// them with Foundation's rules, and an array of dictionaries as row models.

#include "sdk/channel/core/state/Value.h"

#include <rapidjson/document.h>

#include <vector>

namespace ostrel::channel {

inline std::optional<Value> valueFromReply(const rapidjson::Value& reply, int depth)
{
    if (depth > 256)
        return std::nullopt;
    if (reply.IsNull())
        return Value(Value::Null {});
    if (reply.IsBool())
        return Value(reply.GetBool());
    if (reply.IsInt64())
        return Value(reply.GetInt64());
    if (reply.IsNumber())
        return Value(reply.GetDouble());
    if (reply.IsString())
        return Value(std::string(reply.GetString(), reply.GetStringLength()));
    if (reply.IsArray()) {
        Value::Array items;
        for (const auto& item : reply.GetArray()) {
            auto value = valueFromReply(item, depth + 1);
            if (!value)
                return std::nullopt;
            items.push_back(std::move(*value));
        }
        return Value(std::move(items));
    }
    Value dictionary = Value::dictionary();
    for (const auto& member : reply.GetObject()) {
        auto value = valueFromReply(member.value, depth + 1);
        if (!value)
            return std::nullopt;
        dictionary.set(std::string_view(member.name.GetString(), member.name.GetStringLength()), std::move(*value));
    }
    return dictionary;
}

// A reply nested too deeply to be one reads as nil.
inline Value valueFromReply(const rapidjson::Value& reply)
{
    return valueFromReply(reply, 0).value_or(Value {});
}

// The array's dictionaries read by `Model::fromReply`, in order; entries that are no
// dictionary are skipped, and a null or non-array value gives no models.
template<typename Model>
std::vector<Model> modelsFromReplies(const rapidjson::Value* array)
{
    std::vector<Model> models;
    if (!array || !array->IsArray())
        return models;
    for (const auto& entry : array->GetArray()) {
        if (entry.IsObject())
            models.push_back(Model::fromReply(entry));
    }
    return models;
}

} // namespace ostrel::channel
