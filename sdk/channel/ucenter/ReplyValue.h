#pragma once

// Reading the server's replies into what the pages keep: a JSON value as the SDK's
// Foundation-like value, for pages that hold the server's dictionaries as they came and read
// them with Foundation's rules, and an array of dictionaries as row models.

#include "sdk/channel/core/state/Value.h"

#include <rapidjson/document.h>

#include <vector>

namespace ostrel::channel {

// A reply nested too deeply to be one reads as nil.
inline Value valueFromReply(const rapidjson::Value& reply)
{
    return Value::fromDocument(reply).value_or(Value {});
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
