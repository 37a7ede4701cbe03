#pragma once

// How a reply of the maker's server becomes a model: each model has one table
// naming its text fields with the reply's key names, and one function reads a
// JSON object through any such table. The rule the models share for missing
// values: a member missing from the object (or no object at all) gives the
// empty text, null gives no value, any other value its text (JsonReply::textOf).

#include "sdk/account/net/JsonReply.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ostrel {

template<class Model>
struct ReplyField {
    const char* key;
    std::optional<std::string> Model::*field;
};

// The value a model stores for one member of the object, by the rule above.
inline std::optional<std::string> replyFieldValue(const rapidjson::Value* object, const char* key)
{
    if (!object || !object->IsObject())
        return std::string();
    auto it = object->FindMember(key);
    if (it == object->MemberEnd())
        return std::string();
    return JsonReply::textOf(it->value);
}

template<class Model, std::size_t N>
void readReplyFields(const rapidjson::Value* object, Model& model, const ReplyField<Model> (&fields)[N])
{
    for (const ReplyField<Model>& entry : fields)
        model.*(entry.field) = replyFieldValue(object, entry.key);
}

} // namespace ostrel
